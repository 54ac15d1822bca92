#pragma once

// A stand-in for the desktop portal's global shortcuts: owns
// org.freedesktop.portal.Desktop on the test's session bus, on a thread of its own,
// serves org.freedesktop.portal.GlobalShortcuts (and, if asked, the registry of
// application ids) at /org/freedesktop/portal/desktop,
// records what it is asked, answers each request with its Response signal, and
// sends Activated when the test presses the shortcut.
#include "bus_service.h"

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <source_location>
#include <string>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// A shortcut as BindShortcuts is asked for it, and as the portal lists it.
struct PortalShortcutRecord {
    std::string id;
    std::string description;
    std::string preferred_trigger;
    std::string trigger_description;
};

class PortalService {
public:
    struct Behaviour {
        // What ListShortcuts answers: the shortcuts an earlier run bound.
        std::vector<PortalShortcutRecord> bound_before {};
        // The Response of BindShortcuts: 0 binds, 1 is the user's cancel, 2 another end.
        std::uint32_t bind_response { 0 };
        // The key the desktop says it gave, whatever was asked for.
        std::string trigger_description { "Ctrl+Shift+P" };
        // The portal keeps a registry of application ids
        // (org.freedesktop.host.portal.Registry) and serves only a caller that said
        // its id first, as newer portals do for a program outside a sandbox.
        bool registry { false };
    };

    explicit PortalService(Behaviour, std::source_location where = std::source_location::current());
    PortalService(PortalService const&) = delete;
    PortalService& operator=(PortalService const&) = delete;

    // The methods called so far, in order.
    std::vector<std::string> calls() const;
    // The shortcuts of every BindShortcuts call.
    std::vector<PortalShortcutRecord> bind_requests() const;
    // The application id the program registered, if it did.
    std::string registered_id() const;
    // The path of the session the program made, once it made one.
    std::string session() const;
    // Waits for a call of `method`; throws when none comes within the timeout.
    void wait_call(std::string const& method, std::chrono::milliseconds timeout = 30s,
        std::source_location where = std::source_location::current());
    // Sends Activated for the session and shortcut that the program bound (or found bound).
    void activate(std::source_location where = std::source_location::current());

private:
    static void on_call(GDBusConnection*, char const* sender, char const* path, char const* interface,
        char const* method, GVariant* parameters, GDBusMethodInvocation*, gpointer self);
    static GVariant* on_property(GDBusConnection*, char const* sender, char const* path,
        char const* interface, char const* property, GError**, gpointer self);
    void respond(GDBusConnection*, char const* sender, GDBusMethodInvocation*, GVariant* options,
        std::uint32_t response, GVariant* results);

    Behaviour m_behaviour;
    std::string m_xml;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_calls;
    std::vector<PortalShortcutRecord> m_bind_requests;
    std::string m_client; // the program's unique name
    std::string m_registered_id;
    bool m_asked { false }; // the program asked something of the portal already
    std::string m_session;
    std::string m_shortcut_id;
    quarn::GObjectPtr<GDBusConnection> m_connection; // the service's own, once called
    // Last: it stops answering calls before the records above go.
    BusService m_service;
};

}
