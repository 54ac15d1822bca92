#pragma once

#include "app/desktop.h"
#include "core/system/glib_ptr.h"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

namespace quarn::shell {

// The activation shortcut through the desktop portal's global shortcuts, for a
// session where no program takes a key itself. Every call of the portal answers with
// a request object, whose Response signal brings the result later: the signal is
// subscribed to before each call, and only from the portal's own connection. In
// turn: the application id (where the portal has a registry of them; this also
// starts a portal not running yet), the portal's version (which tells whether it
// has global shortcuts at all), the owner of its name, a session, the shortcuts the
// session lists, and a bind only when the program's shortcut is not listed yet. It
// talks to the portal on a connection of its own, which closes with the object (and
// the portal's session with it); an answer that comes after that is dropped.
class PortalShortcut {
public:
    static std::unique_ptr<PortalShortcut> create(
        std::string application_id, PortalShortcutRequest, Desktop::PortalShortcutEvents);
    PortalShortcut(PortalShortcut const&) = delete;
    PortalShortcut& operator=(PortalShortcut const&) = delete;
    ~PortalShortcut();

private:
    using Step = void (PortalShortcut::*)(GVariant* reply);
    using Failed = void (PortalShortcut::*)(GError*);
    using Answer = void (PortalShortcut::*)(guint32 response, GVariant* results);

    struct Call;

    PortalShortcut(std::string application_id, PortalShortcutRequest, Desktop::PortalShortcutEvents);
    // Calls the portal; `next` gets the reply, a failure goes to `failed`.
    void call(char const* interface, char const* method, GVariant* parameters, char const* reply_type,
        Step next, Failed failed);
    // A call that answers through a request object: `answer` gets its Response.
    void request(char const* method, GVariant* parameters, std::string const& token, Answer answer);
    std::string next_token();
    void fail(std::string const& cause);
    void subscribe_response(std::string const& path);
    void unsubscribe_response();

    void registered(GVariant*);
    void unregistered(GError*);
    void found_version(GVariant*);
    void no_portal(GError*);
    void found_owner(GVariant*);
    void create_session();
    void requested(GVariant*);
    void request_failed(GError*);
    void session_created(guint32, GVariant*);
    void listed(guint32, GVariant*);
    void bound(guint32, GVariant*);
    void bind();

    static void on_reply(GObject* source, GAsyncResult*, gpointer call);
    static void on_response(GDBusConnection*, char const*, char const*, char const*, char const*,
        GVariant* parameters, gpointer self);
    static void on_activated(GDBusConnection*, char const*, char const*, char const*, char const*,
        GVariant* parameters, gpointer self);

    std::string m_application_id;
    PortalShortcutRequest m_request;
    Desktop::PortalShortcutEvents m_events;
    GObjectPtr<GDBusConnection> m_bus;
    GObjectPtr<GCancellable> m_cancellable;
    std::string m_portal; // the unique name that owns the portal's name
    std::string m_response_path; // where the Response of the request on its way comes
    std::string m_session; // the session's object path, once there is one
    guint m_response_subscription { 0 };
    guint m_activated_subscription { 0 };
    Answer m_answer { nullptr };
    unsigned m_tokens { 0 };
    bool m_failed { false };
};

// The shortcuts of a ListShortcuts or BindShortcuts answer (a(sa{sv})).
std::vector<ListedShortcut> listed_shortcuts(GVariant* results);

}
