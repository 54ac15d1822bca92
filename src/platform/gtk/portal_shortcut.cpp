#include "platform/gtk/portal_shortcut.h"

#include <utility>

namespace quarn::shell {

namespace {

constexpr char const* portal_name = "org.freedesktop.portal.Desktop";
constexpr char const* portal_path = "/org/freedesktop/portal/desktop";
constexpr char const* shortcuts_interface = "org.freedesktop.portal.GlobalShortcuts";
constexpr char const* registry_interface = "org.freedesktop.host.portal.Registry";
constexpr int call_timeout_ms = 30000;

// The portal's answer when the user said no to the desktop's question.
constexpr guint32 user_cancelled = 1;

// The portal's words for a request that did not succeed.
std::string response_cause(guint32 response)
{
    return response == user_cancelled ? "the user cancelled the desktop's question"
                                      : "the desktop ended the request";
}

// The bus's unique name as the portal writes it in a request's path: ":1.42" -> "1_42".
std::string path_element(char const* unique_name)
{
    std::string element(unique_name[0] == ':' ? unique_name + 1 : unique_name);
    for (char& c : element) {
        if (c == '.')
            c = '_';
    }
    return element;
}

}

std::vector<ListedShortcut> listed_shortcuts(GVariant* results)
{
    std::vector<ListedShortcut> listed;
    GPtr<GVariant> const shortcuts(g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")));
    if (!shortcuts)
        return listed;
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts.get());
    char const* id = nullptr;
    GVariant* properties = nullptr;
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
        GPtr<GVariant> const held(properties);
        char const* trigger = nullptr;
        if (!g_variant_lookup(properties, "trigger_description", "&s", &trigger))
            trigger = "";
        listed.push_back({ id, trigger });
    }
    return listed;
}

PortalShortcut::PortalShortcut(
    std::string application_id, PortalShortcutRequest request, Desktop::PortalShortcutEvents events)
    : m_application_id(std::move(application_id))
    , m_request(std::move(request))
    , m_events(std::move(events))
    , m_cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new()))
{
}

std::unique_ptr<PortalShortcut> PortalShortcut::create(
    std::string application_id, PortalShortcutRequest request, Desktop::PortalShortcutEvents events)
{
    std::unique_ptr<PortalShortcut> shortcut(
        new PortalShortcut(std::move(application_id), std::move(request), std::move(events)));
    // A connection of its own: the toolkit asks the portal of its settings on the
    // shared one before the program runs, and a portal that wants the id first would
    // then refuse it there.
    GErrorPtr error;
    GCharPtr const address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (address)
        shortcut->m_bus
            = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(address.get(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                    | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, error.out()));
    if (!shortcut->m_bus) {
        shortcut->m_events.unavailable();
        return shortcut;
    }
    // Newer portals serve a program outside a sandbox only once it has said its
    // application id, and only as the first thing it asks of them; older ones have
    // no registry and need none. The call also starts a portal not running yet.
    shortcut->call(registry_interface, "Register",
        g_variant_new("(sa{sv})", shortcut->m_application_id.c_str(), nullptr), "()",
        &PortalShortcut::registered, &PortalShortcut::unregistered);
    return shortcut;
}

PortalShortcut::~PortalShortcut()
{
    g_cancellable_cancel(m_cancellable.get());
    if (!m_bus)
        return;
    unsubscribe_response();
    if (m_activated_subscription)
        g_dbus_connection_signal_unsubscribe(m_bus.get(), m_activated_subscription);
    // The portal closes the session of a connection that has gone.
    g_dbus_connection_close_sync(m_bus.get(), nullptr, nullptr);
}

// One call on its way: what comes of its reply. It outlives a PortalShortcut that
// is gone, whose cancelled calls it then answers without touching it.
struct PortalShortcut::Call {
    PortalShortcut* self;
    Step next;
    Failed failed;
};

void PortalShortcut::call(char const* interface, char const* method, GVariant* parameters,
    char const* reply_type, Step next, Failed failed)
{
    bool const to_bus = g_strcmp0(interface, "org.freedesktop.DBus") == 0;
    g_dbus_connection_call(m_bus.get(), to_bus ? "org.freedesktop.DBus" : portal_name,
        to_bus ? "/org/freedesktop/DBus" : portal_path, interface, method, parameters,
        G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, call_timeout_ms, m_cancellable.get(), on_reply,
        new Call { this, next, failed });
}

void PortalShortcut::on_reply(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Call> const call(static_cast<Call*>(data));
    GErrorPtr error;
    GPtr<GVariant> const reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (!reply && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return;
    if (reply)
        (call->self->*call->next)(reply.get());
    else
        (call->self->*call->failed)(error.get());
}

std::string PortalShortcut::next_token()
{
    return "quarn_" + std::to_string(++m_tokens);
}

void PortalShortcut::subscribe_response(std::string const& path)
{
    unsubscribe_response();
    m_response_path = path;
    m_response_subscription
        = g_dbus_connection_signal_subscribe(m_bus.get(), m_portal.c_str(), "org.freedesktop.portal.Request",
            "Response", path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response, this, nullptr);
}

void PortalShortcut::unsubscribe_response()
{
    if (m_response_subscription)
        g_dbus_connection_signal_unsubscribe(m_bus.get(), std::exchange(m_response_subscription, 0));
}

void PortalShortcut::request(
    char const* method, GVariant* parameters, std::string const& token, Answer answer)
{
    // Subscribed before the call, so that no Response can come before the program listens.
    subscribe_response(std::string(portal_path) + "/request/"
        + path_element(g_dbus_connection_get_unique_name(m_bus.get())) + "/" + token);
    m_answer = answer;
    call(shortcuts_interface, method, parameters, "(o)", &PortalShortcut::requested,
        &PortalShortcut::request_failed);
}

void PortalShortcut::fail(std::string const& cause)
{
    if (std::exchange(m_failed, true))
        return;
    unsubscribe_response();
    m_events.refused(cause);
}

void PortalShortcut::unregistered(GError*)
{
    // A portal that needs the id and refused it refuses the session next, and says
    // why there; one without a registry goes on as well.
    registered(nullptr);
}

void PortalShortcut::registered(GVariant*)
{
    // A portal without global shortcuts has no such property.
    call("org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", shortcuts_interface, "version"),
        "(v)", &PortalShortcut::found_version, &PortalShortcut::no_portal);
}

void PortalShortcut::found_version(GVariant*)
{
    call("org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", portal_name), "(s)",
        &PortalShortcut::found_owner, &PortalShortcut::no_portal);
}

void PortalShortcut::no_portal(GError*)
{
    m_events.unavailable();
}

void PortalShortcut::found_owner(GVariant* reply)
{
    char const* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    m_portal = owner;
    // Key presses count only from the portal itself, never from another client of the bus.
    m_activated_subscription
        = g_dbus_connection_signal_subscribe(m_bus.get(), m_portal.c_str(), shortcuts_interface, "Activated",
            portal_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_activated, this, nullptr);
    create_session();
}

void PortalShortcut::create_session()
{
    auto const token = next_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(
        &options, "{sv}", "session_handle_token", g_variant_new_string(next_token().c_str()));
    request("CreateSession", g_variant_new("(a{sv})", &options), token, &PortalShortcut::session_created);
}

void PortalShortcut::requested(GVariant* reply)
{
    // Portals before version 0.9 answered at a path of their own choosing. (A Response
    // that came already has ended the subscription.)
    char const* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    if (m_response_subscription != 0 && m_response_path != path)
        subscribe_response(path);
}

void PortalShortcut::request_failed(GError* error)
{
    g_dbus_error_strip_remote_error(error);
    fail(std::string("the desktop portal refused it: ") + error->message);
}

void PortalShortcut::on_response(
    GDBusConnection*, char const*, char const*, char const*, char const*, GVariant* parameters, gpointer data)
{
    auto* self = static_cast<PortalShortcut*>(data);
    guint32 response = 2;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    GPtr<GVariant> const held(results);
    self->unsubscribe_response();
    if (auto const answer = std::exchange(self->m_answer, nullptr))
        (self->*answer)(response, results);
}

void PortalShortcut::session_created(guint32 response, GVariant* results)
{
    if (response != 0) {
        fail("the desktop portal gave no session: " + response_cause(response));
        return;
    }
    // A text in the portal's documents, an object path in some portals.
    GPtr<GVariant> const handle(g_variant_lookup_value(results, "session_handle", nullptr));
    if (!handle
        || !(g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_STRING)
            || g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_OBJECT_PATH))) {
        fail("the desktop portal gave no session");
        return;
    }
    m_session = g_variant_get_string(handle.get(), nullptr);
    auto const token = next_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    request("ListShortcuts", g_variant_new("(oa{sv})", m_session.c_str(), &options), token,
        &PortalShortcut::listed);
}

void PortalShortcut::listed(guint32 response, GVariant* results)
{
    if (response == 0) {
        auto const listed = listed_shortcuts(results);
        if (auto const found = bound_shortcut(listed, m_request.id)) {
            m_events.bound(found->trigger_description);
            return;
        }
    }
    bind();
}

void PortalShortcut::bind()
{
    auto const token = next_token();
    GVariantBuilder shortcut;
    g_variant_builder_init(&shortcut, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(
        &shortcut, "{sv}", "description", g_variant_new_string(m_request.description.c_str()));
    g_variant_builder_add(
        &shortcut, "{sv}", "preferred_trigger", g_variant_new_string(m_request.preferred_trigger.c_str()));
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&shortcuts, "(sa{sv})", m_request.id.c_str(), &shortcut);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    request("BindShortcuts", g_variant_new("(oa(sa{sv})sa{sv})", m_session.c_str(), &shortcuts, "", &options),
        token, &PortalShortcut::bound);
}

void PortalShortcut::bound(guint32 response, GVariant* results)
{
    if (response == user_cancelled) {
        unsubscribe_response();
        m_events.declined();
        return;
    }
    if (response != 0) {
        fail("the desktop portal did not bind it: " + response_cause(response));
        return;
    }
    auto const listed = listed_shortcuts(results);
    auto const found = bound_shortcut(listed, m_request.id);
    m_events.bound(found ? found->trigger_description : std::string());
}

void PortalShortcut::on_activated(
    GDBusConnection*, char const*, char const*, char const*, char const*, GVariant* parameters, gpointer data)
{
    auto* self = static_cast<PortalShortcut*>(data);
    char const* session = nullptr;
    char const* id = nullptr;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})")))
        return;
    GVariant* options = nullptr;
    g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, &options);
    GPtr<GVariant> const held(options);
    if (self->m_session != session || self->m_request.id != id)
        return;
    // Portals from version 2 on hand the compositor's token for the press along.
    char const* token = nullptr;
    if (!g_variant_lookup(options, "activation_token", "&s", &token))
        token = "";
    self->m_events.activated(token);
}

}
