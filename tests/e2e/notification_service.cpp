#include "notification_service.h"

#include "harness/failure.h"
#include "harness/glib_ptr.h"

#include <memory>

namespace e2e {

namespace {

using namespace std::chrono_literals;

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

struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

}

NotificationService::NotificationService(std::vector<std::string> capabilities, std::source_location where)
    : m_capabilities(std::move(capabilities))
    , m_context(g_main_context_new())
    , m_loop(g_main_loop_new(m_context, FALSE))
{
    m_thread = std::thread([this, where] { run(where); });
    std::unique_lock lock(m_mutex);
    bool const settled = m_changed.wait_for(lock, 10s, [this] { return m_ready || !m_failure.empty(); });
    if (m_ready)
        return;
    lock.unlock();
    g_main_loop_quit(m_loop);
    m_thread.join();
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
    throw HarnessFailure(
        settled ? m_failure : "the notification service did not get its bus name within 10 s", where);
}

NotificationService::~NotificationService()
{
    g_main_loop_quit(m_loop);
    m_thread.join();
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
}

std::vector<Notification> NotificationService::notifications() const
{
    std::lock_guard lock(m_mutex);
    return m_notifications;
}

void NotificationService::run(std::source_location)
{
    g_main_context_push_thread_default(m_context);
    auto fail = [this](std::string text) {
        std::lock_guard lock(m_mutex);
        m_failure = std::move(text);
        m_changed.notify_all();
    };
    GErrorOut error;
    GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    GDBusConnection* connection = address
        ? g_dbus_connection_new_for_address_sync(address.get(),
              static_cast<GDBusConnectionFlags>(
                  G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
              nullptr, nullptr, error.out())
        : nullptr;
    if (!connection) {
        fail("cannot connect to the session bus: " + error.message());
        g_main_context_pop_thread_default(m_context);
        return;
    }

    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(service_xml, error.out());
    static GDBusInterfaceVTable const vtable { on_call, nullptr, nullptr, {} };
    guint const registration = info ? g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                   info->interfaces[0], &vtable, this, nullptr, error.out())
                                    : 0;
    if (registration == 0) {
        fail("cannot export the notification service: " + error.message());
    } else {
        // DBUS_NAME_FLAG_DO_NOT_QUEUE: the name now, or a failure.
        VariantPtr reply(g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, error.out()));
        guint32 result = 0;
        if (reply)
            g_variant_get(reply.get(), "(u)", &result);
        if (result != 1) {
            fail("cannot own org.freedesktop.Notifications: "
                + (reply ? "RequestName answered " + std::to_string(result) : error.message()));
        } else {
            {
                std::lock_guard lock(m_mutex);
                m_ready = true;
                m_changed.notify_all();
            }
            g_main_loop_run(m_loop);
        }
        g_dbus_connection_unregister_object(connection, registration);
    }
    if (info)
        g_dbus_node_info_unref(info);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    g_main_context_pop_thread_default(m_context);
}

void NotificationService::on_call(GDBusConnection*, char const*, char const*, char const*, char const* method,
    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    auto* self = static_cast<NotificationService*>(data);
    if (g_strcmp0(method, "Notify") == 0) {
        char const *app_name = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        g_variant_get_child(parameters, 0, "&s", &app_name);
        g_variant_get_child(parameters, 2, "&s", &icon);
        g_variant_get_child(parameters, 3, "&s", &summary);
        g_variant_get_child(parameters, 4, "&s", &body);
        guint32 id = 0;
        {
            std::lock_guard lock(self->m_mutex);
            self->m_notifications.push_back({ app_name, icon, summary, body });
            id = static_cast<guint32>(self->m_notifications.size());
            self->m_changed.notify_all();
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (g_strcmp0(method, "GetCapabilities") == 0) {
        GVariantBuilder capabilities;
        g_variant_builder_init(&capabilities, G_VARIANT_TYPE("as"));
        for (auto const& capability : self->m_capabilities)
            g_variant_builder_add(&capabilities, "s", capability.c_str());
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &capabilities));
    } else if (g_strcmp0(method, "GetServerInformation") == 0) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "e2e", "corvana", "1", "1.2"));
    } else {
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

}
