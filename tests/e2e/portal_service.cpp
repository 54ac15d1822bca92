/*
 * A fake desktop portal that serves GlobalShortcuts, and in registry mode the application-id
 * registry, over D-Bus, and records what the program under test asks of it. on_call and
 * on_property run on the bus service's thread and write the shared records under m_mutex; the test
 * thread reads copies through the accessors, and wait_call wakes on m_changed. Each method call is
 * answered with a request path, and then a Response signal is emitted on that path. activate
 * relies on state that earlier calls left: the caller's connection and name, the session from
 * CreateSession, and a shortcut id from BindShortcuts or ListShortcuts.
 */
#include "portal_service.h"

#include "harness/failure.h"

#include <algorithm>
#include <utility>

namespace e2e {

namespace {

// The interface the program introspects; its version property is served by on_property.
char const* const shortcuts_xml = R"xml(
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>)xml";

// Joined into the node only when the behaviour asks for a registry.
char const* const registry_xml = R"xml(
  <interface name="org.freedesktop.host.portal.Registry">
    <method name="Register"><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/></method>
  </interface>)xml";

constexpr char const* portal_path = "/org/freedesktop/portal/desktop";

// The sender's unique name as the portal writes it in paths: ":1.42" -> "1_42".
std::string path_element(char const* sender)
{
    std::string element(sender[0] == ':' ? sender + 1 : sender);
    std::replace(element.begin(), element.end(), '.', '_');
    return element;
}

// Missing keys come back as "", and the borrowed "&s" string is copied out before the dictionary
// could go.
std::string option(GVariant* options, char const* key)
{
    char const* value = nullptr;
    return g_variant_lookup(options, key, "&s", &value) ? value : "";
}

// Only description and trigger_description are listed, so preferred_trigger never reaches the
// caller.
GVariant* listed(std::vector<PortalShortcutRecord> const& shortcuts)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(sa{sv})"));
    for (auto const& shortcut : shortcuts) {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(
            &properties, "{sv}", "description", g_variant_new_string(shortcut.description.c_str()));
        g_variant_builder_add(&properties, "{sv}", "trigger_description",
            g_variant_new_string(shortcut.trigger_description.c_str()));
        // Passing the properties builder to an a{sv} slot ends it, so it needs no separate clear.
        g_variant_builder_add(&builder, "(sa{sv})", shortcut.id.c_str(), &properties);
    }
    return g_variant_builder_end(&builder);
}

}

// m_xml is declared before m_service, so its c_str() is already built when the object is
// registered.
PortalService::PortalService(Behaviour behaviour, std::source_location where)
    : m_behaviour(std::move(behaviour))
    , m_xml(std::string("<node>") + shortcuts_xml + (m_behaviour.registry ? registry_xml : "") + "</node>")
    , m_service(
          [this] {
              // Static, so it outlives every instance; the `this` user data routes each call to
              // its own service.
              static GDBusInterfaceVTable const vtable { on_call, on_property, nullptr, {} };
              return BusService::Object { "org.freedesktop.portal.Desktop", portal_path, m_xml.c_str(),
                  &vtable, this };
          }(),
          where)
{
}

std::vector<std::string> PortalService::calls() const
{
    // A copy under the lock, because on_call appends from the service thread.
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<PortalShortcutRecord> PortalService::bind_requests() const
{
    std::lock_guard lock(m_mutex);
    return m_bind_requests;
}

std::string PortalService::registered_id() const
{
    std::lock_guard lock(m_mutex);
    return m_registered_id;
}

std::string PortalService::session() const
{
    std::lock_guard lock(m_mutex);
    return m_session;
}

void PortalService::wait_call(
    std::string const& method, std::chrono::milliseconds timeout, std::source_location where)
{
    std::unique_lock lock(m_mutex);
    // Any recorded call counts, including one made before the wait began.
    auto const called = [&] { return std::find(m_calls.begin(), m_calls.end(), method) != m_calls.end(); };
    if (!m_changed.wait_for(lock, timeout, called)) {
        std::string seen;
        for (auto const& call : m_calls)
            seen += " " + call;
        // For example: "ListShortcuts was not called within 30000 ms; the calls: CreateSession".
        throw HarnessFailure(method + " was not called within " + std::to_string(timeout.count())
                + " ms; the calls:" + (seen.empty() ? " none" : seen),
            where);
    }
}

void PortalService::activate(std::source_location where)
{
    quarn::GObjectPtr<GDBusConnection> connection;
    std::string client, session, id;
    {
        std::lock_guard lock(m_mutex);
        connection = m_connection;
        client = m_client;
        session = m_session;
        id = m_shortcut_id;
    }
    // This needs at least one call (for the connection), a CreateSession, and a bound or listed
    // shortcut.
    if (!connection || session.empty() || id.empty())
        throw HarnessFailure("the program has no shortcut of the portal to activate", where);
    quarn::GErrorPtr error;
    // As portals of version 2 and later do, with a token for the press (which the
    // headless compositor does not check).
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "activation_token", g_variant_new_string("portal-press"));
    // Sent only to the program's unique name, with timestamp 0.
    if (!g_dbus_connection_emit_signal(connection.get(), client.c_str(), portal_path,
            "org.freedesktop.portal.GlobalShortcuts", "Activated",
            g_variant_new("(osta{sv})", session.c_str(), id.c_str(), guint64 { 0 }, &options), error.out()))
        throw HarnessFailure("Activated could not be sent: " + error.message(), where);
    // Flushed so the signal is on the bus before the test goes on to check its effect.
    g_dbus_connection_flush_sync(connection.get(), nullptr, nullptr);
}

GVariant* PortalService::on_property(GDBusConnection*, char const*, char const*, char const*,
    char const* property, GError** error, gpointer data)
{
    {
        auto* self = static_cast<PortalService*>(data);
        std::lock_guard lock(self->m_mutex);
        // Even a property read counts as asking, so a Register after it is refused.
        self->m_asked = true;
    }
    if (g_strcmp0(property, "version") == 0)
        return g_variant_new_uint32(1);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s", property);
    return nullptr;
}

// Answers the call with its request's path, then sends the request's Response there.
void PortalService::respond(GDBusConnection* connection, char const* sender,
    GDBusMethodInvocation* invocation, GVariant* options, std::uint32_t response, GVariant* results)
{
    // The path follows the portal's request handle rule, so it matches the one the caller builds
    // from its own handle_token.
    std::string const request = std::string(portal_path) + "/request/" + path_element(sender) + "/"
        + option(options, "handle_token");
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    // This is emitted after the reply, so the caller has its request path before the Response
    // reaches it.
    g_dbus_connection_emit_signal(connection, sender, request.c_str(), "org.freedesktop.portal.Request",
        "Response", g_variant_new("(u@a{sv})", response, results), nullptr);
}

void PortalService::on_call(GDBusConnection* connection, char const* sender, char const*, char const*,
    char const* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    auto* self = static_cast<PortalService*>(data);
    std::unique_lock lock(self->m_mutex);
    self->m_calls.emplace_back(method);
    // Kept for activate, which has no connection of its own.
    self->m_connection = quarn::GObjectPtr<GDBusConnection>::retain(connection);
    self->m_client = sender;
    if (g_strcmp0(method, "Register") == 0) {
        // The id names the caller for every call after: it comes first or not at all.
        if (std::exchange(self->m_asked, true)) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.Failed",
                "Connection already associated with an application ID");
            return;
        }
        char const* id = nullptr;
        // A null pointer for the a{sv} argument skips the options.
        g_variant_get(parameters, "(&sa{sv})", &id, nullptr);
        self->m_registered_id = id;
        self->m_changed.notify_all();
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    self->m_asked = true;
    // The refused call stays recorded and waiters are woken, so a test can wait for the refusal.
    if (self->m_behaviour.registry && self->m_registered_id.empty()) {
        self->m_changed.notify_all();
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.portal.Error.NotAllowed", "An app id is required");
        return;
    }
    GVariantDict results;
    g_variant_dict_init(&results, nullptr);
    // 0 is success; only BindShortcuts can answer otherwise.
    std::uint32_t response = 0;
    GVariant* options = nullptr;
    if (g_strcmp0(method, "CreateSession") == 0) {
        // @a{sv} hands back a reference of its own, which is released after respond.
        g_variant_get(parameters, "(@a{sv})", &options);
        self->m_session = std::string(portal_path) + "/session/" + path_element(sender) + "/"
            + option(options, "session_handle_token");
        g_variant_dict_insert(&results, "session_handle", "s", self->m_session.c_str());
    } else if (g_strcmp0(method, "ListShortcuts") == 0) {
        g_variant_get(parameters, "(&o@a{sv})", nullptr, &options);
        g_variant_dict_insert_value(&results, "shortcuts", listed(self->m_behaviour.bound_before));
        // The first previously bound shortcut becomes the one activate presses.
        if (!self->m_behaviour.bound_before.empty())
            self->m_shortcut_id = self->m_behaviour.bound_before.front().id;
    } else {
        GVariantIter* shortcuts = nullptr;
        g_variant_get(parameters, "(&oa(sa{sv})&s@a{sv})", nullptr, &shortcuts, nullptr, &options);
        std::vector<PortalShortcutRecord> asked;
        char const* id = nullptr;
        GVariant* properties = nullptr;
        while (g_variant_iter_next(shortcuts, "(&s@a{sv})", &id, &properties)) {
            asked.push_back({ id, option(properties, "description"), option(properties, "preferred_trigger"),
                self->m_behaviour.trigger_description });
            g_variant_unref(properties);
        }
        g_variant_iter_free(shortcuts);
        // Records accumulate over every BindShortcuts call, including refused ones.
        self->m_bind_requests.insert(self->m_bind_requests.end(), asked.begin(), asked.end());
        response = self->m_behaviour.bind_response;
        // A cancel (1) or another end (2) sends no shortcuts and leaves the activatable id
        // unchanged.
        if (response == 0) {
            if (!asked.empty())
                self->m_shortcut_id = asked.front().id;
            g_variant_dict_insert_value(&results, "shortcuts", listed(asked));
        }
    }
    self->m_changed.notify_all();
    // The lock is released before the reply and the signal go out on the bus.
    lock.unlock();
    // The floating dictionary from g_variant_dict_end is consumed by the @a{sv} of the Response.
    self->respond(connection, sender, invocation, options, response, g_variant_dict_end(&results));
    g_variant_unref(options);
}

}
