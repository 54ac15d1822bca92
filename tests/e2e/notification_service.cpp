/*
 * Answers the desktop notification interface on the test's session bus from a GDBus vtable and
 * records what the program asks to show. The constructor describes the object (interface XML, a
 * static vtable and `this` as user data) and hands it to BusService; on_call then handles each
 * method call, appends every Notify to m_notifications under m_mutex and wakes waiters through
 * m_changed. Tests read the records with notifications() or block in wait_notifications().
 * invoke_action needs the connection that an earlier Notify left behind and emits ActionInvoked on
 * it.
 */
#include "notification_service.h"

#include "harness/failure.h"

namespace e2e {

namespace {

// on_call reads Notify's children by position in this order: 0 app name, 2 icon, 3 summary, 4
// body, 5 actions; children 1, 6 and 7 are never read.
char const* const service_xml = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

}

NotificationService::NotificationService(std::vector<std::string> capabilities, std::source_location where)
    : m_capabilities(std::move(capabilities))
    , m_service(
          [this] {
              // Static, so it outlives every registration and is shared by all instances; the
              // user-data pointer tells them apart. Only method calls are handled, with no
              // property getter or setter.
              static GDBusInterfaceVTable const vtable { on_call, nullptr, nullptr, {} };
              // Built inside a lambda so the m_service initializer can pass `this`; m_service is
              // declared last, so every other member exists before a call can come in.
              return BusService::Object { "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                  service_xml, &vtable, this };
          }(),
          where)
{
}

std::vector<Notification> NotificationService::notifications() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy taken under the lock, so the caller can iterate while on_call keeps
    // appending.
    return m_notifications;
}

std::vector<Notification> NotificationService::wait_notifications(
    std::size_t count, std::chrono::milliseconds timeout, std::source_location where)
{
    std::unique_lock lock(m_mutex);
    // The predicate is checked first, so a count already reached (or a count of 0) returns at
    // once; on timeout the message reads e.g. "1 notifications came, not 2, within 30000 ms".
    if (!m_changed.wait_for(lock, timeout, [&] { return m_notifications.size() >= count; }))
        throw HarnessFailure(std::to_string(m_notifications.size()) + " notifications came, not "
                + std::to_string(count) + ", within " + std::to_string(timeout.count()) + " ms",
            where);
    // May hold more than `count` records if more arrived before the wake-up.
    return m_notifications;
}

void NotificationService::invoke_action(
    std::uint32_t id, std::string const& action, std::source_location where)
{
    quarn::GObjectPtr<GDBusConnection> connection;
    {
        std::lock_guard lock(m_mutex);
        // Only the pointer is copied under the lock; the emit and flush below run without it, so
        // on_call is never blocked behind them.
        connection = m_connection;
    }
    // m_connection is set only by Notify, so choosing an action before any notification throws.
    if (!connection)
        throw HarnessFailure("the notification service was never called", where);
    quarn::GErrorPtr error;
    // A null destination broadcasts the signal; the floating variant from g_variant_new is
    // consumed by the call.
    if (!g_dbus_connection_emit_signal(connection.get(), nullptr, "/org/freedesktop/Notifications",
            "org.freedesktop.Notifications", "ActionInvoked", g_variant_new("(us)", id, action.c_str()),
            error.out()))
        throw HarnessFailure("ActionInvoked could not be sent: " + error.message(), where);
    // Flushes so the signal is written out before the test checks how the program reacted.
    g_dbus_connection_flush_sync(connection.get(), nullptr, nullptr);
}

void NotificationService::on_call(GDBusConnection* connection, char const*, char const*, char const*,
    char const* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    auto* self = static_cast<NotificationService*>(data);
    if (g_strcmp0(method, "Notify") == 0) {
        char const *app_name = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        // "&s" borrows strings from `parameters`; they are copied into std::string when the record
        // is built.
        g_variant_get_child(parameters, 0, "&s", &app_name);
        g_variant_get_child(parameters, 2, "&s", &icon);
        g_variant_get_child(parameters, 3, "&s", &summary);
        g_variant_get_child(parameters, 4, "&s", &body);
        std::vector<std::string> actions;
        GVariantIter* iter = nullptr;
        // "as" yields a new iterator, freed below after the flat key/label list is read.
        g_variant_get_child(parameters, 5, "as", &iter);
        char const* action = nullptr;
        while (g_variant_iter_next(iter, "&s", &action))
            actions.emplace_back(action);
        g_variant_iter_free(iter);
        guint32 id = 0;
        {
            std::lock_guard lock(self->m_mutex);
            self->m_connection = quarn::GObjectPtr<GDBusConnection>::retain(connection);
            // Ids count from 1 in arrival order: the first Notify gets 1, the second 2; since
            // child 1 is ignored, a replacement also makes a new record.
            id = static_cast<guint32>(self->m_notifications.size() + 1);
            self->m_notifications.push_back({ app_name, icon, summary, body, std::move(actions), id });
            self->m_changed.notify_all();
        }
        // The reply goes out after the lock is released.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (g_strcmp0(method, "GetCapabilities") == 0) {
        GVariantBuilder capabilities;
        g_variant_builder_init(&capabilities, G_VARIANT_TYPE("as"));
        for (auto const& capability : self->m_capabilities)
            g_variant_builder_add(&capabilities, "s", capability.c_str());
        // An empty capabilities vector answers an empty array.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &capabilities));
    } else if (g_strcmp0(method, "GetServerInformation") == 0) {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ssss)", "e2e", "corvana", "1", "1.2"));
    } else {
        // CloseNotification and any other method get an empty reply.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

}
