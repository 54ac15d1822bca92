#pragma once

// A stand-in for the desktop's notification service: owns
// org.freedesktop.Notifications on the test's session bus, on a thread of its own,
// and records every notification it is asked to show.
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

struct Notification {
    std::string app_name;
    std::string icon;
    std::string summary;
    std::string body;
    std::vector<std::string> actions; // keys and labels, in turn
    std::uint32_t id { 0 };
};

class NotificationService {
public:
    // `capabilities` is what GetCapabilities answers, e.g. "body", "body-markup".
    explicit NotificationService(
        std::vector<std::string> capabilities, std::source_location where = std::source_location::current());
    NotificationService(NotificationService const&) = delete;
    NotificationService& operator=(NotificationService const&) = delete;

    std::vector<Notification> notifications() const;
    // Waits until `count` notifications have come; throws when they do not within the timeout.
    std::vector<Notification> wait_notifications(std::size_t count, std::chrono::milliseconds timeout = 30s,
        std::source_location where = std::source_location::current());
    // What the service says when the user chooses an action of a notification ("default"
    // for a click on the notification itself).
    void invoke_action(std::uint32_t id, std::string const& action,
        std::source_location where = std::source_location::current());

private:
    static void on_call(GDBusConnection*, char const* sender, char const* path, char const* interface,
        char const* method, GVariant* parameters, GDBusMethodInvocation*, gpointer self);

    std::vector<std::string> m_capabilities;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Notification> m_notifications;
    quarn::GObjectPtr<GDBusConnection> m_connection; // the service's own, once called
    // Last: it stops answering calls before the records above go.
    BusService m_service;
};

}
