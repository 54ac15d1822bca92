#include "notification_service.h"

namespace e2e {

namespace {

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
              static GDBusInterfaceVTable const vtable { on_call, nullptr, nullptr, {} };
              return BusService::Object { "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                  service_xml, &vtable, this };
          }(),
          where)
{
}

std::vector<Notification> NotificationService::notifications() const
{
    std::lock_guard lock(m_mutex);
    return m_notifications;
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
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ssss)", "e2e", "corvana", "1", "1.2"));
    } else {
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

}
