/*
 * Serves a fake Settings portal on the session bus by registering one object whose method calls
 * all go to on_call. on_call answers reads of the colour scheme, counts each read and keeps the
 * caller's connection. wait_reads blocks on that count. change_colour_scheme reuses the kept
 * connection to emit SettingChanged, so at least one read must come first. m_mutex guards the
 * scheme, the count and the connection, which the bus thread and the test thread share.
 */
#include "settings_portal_service.h"

#include "harness/failure.h"

#include <string>

namespace e2e {

namespace {

// Read and ReadOne take the same namespace and key and return a variant. SettingChanged carries
// the same namespace, key and variant.
char const* const portal_xml = R"(
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
    </method>
    <method name="ReadOne">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s"/><arg type="s"/><arg type="v"/>
    </signal>
  </interface>
</node>)";

constexpr char const* settings_interface = "org.freedesktop.portal.Settings";

}

SettingsPortal::SettingsPortal(std::uint32_t colour_scheme, Version version, std::source_location where)
    : m_version(version)
    , m_colour_scheme(colour_scheme)
    , m_service(
          [this] {
              // Static, so the pointer handed to BusService outlives the lambda. Only the
              // method-call handler is set.
              static GDBusInterfaceVTable const vtable { on_call, nullptr, nullptr, {} };
              return BusService::Object { "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                  portal_xml, &vtable, this };
          }(),
          where)
{
}

void SettingsPortal::wait_reads(
    std::size_t count, std::chrono::milliseconds timeout, std::source_location where)
{
    std::unique_lock lock(m_mutex);
    // The predicate also counts reads that happened before the wait began, and it guards against
    // spurious wakeups.
    if (!m_changed.wait_for(lock, timeout, [&] { return m_reads >= count; }))
        throw HarnessFailure("the colour scheme was read " + std::to_string(m_reads) + " times, not "
                + std::to_string(count) + ", within " + std::to_string(timeout.count()) + " ms",
            where);
}

void SettingsPortal::change_colour_scheme(std::uint32_t colour_scheme, std::source_location where)
{
    quarn::GObjectPtr<GDBusConnection> connection;
    {
        std::lock_guard lock(m_mutex);
        m_colour_scheme = colour_scheme;
        // The connection is copied under the lock so the signal is emitted without holding
        // m_mutex.
        connection = m_connection;
    }
    if (!connection)
        throw HarnessFailure("the settings portal was never called", where);
    quarn::GErrorPtr error;
    if (!g_dbus_connection_emit_signal(connection.get(), nullptr, "/org/freedesktop/portal/desktop",
            settings_interface, "SettingChanged",
            g_variant_new(
                "(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(colour_scheme)),
            error.out()))
        throw HarnessFailure("SettingChanged could not be sent: " + error.message(), where);
    // Flushing sends the signal before this returns.
    g_dbus_connection_flush_sync(connection.get(), nullptr, nullptr);
}

void SettingsPortal::on_call(GDBusConnection* connection, char const*, char const*, char const*,
    char const* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    auto* self = static_cast<SettingsPortal*>(data);
    // A first-version portal rejects ReadOne with UnknownMethod, so a client has to fall back to
    // Read.
    if (self->m_version == Version::First && g_strcmp0(method, "ReadOne") == 0) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.UnknownMethod", "No such method ReadOne");
        return;
    }
    char const* name_space = nullptr;
    char const* key = nullptr;
    g_variant_get(parameters, "(&s&s)", &name_space, &key);
    // Any other setting gets NotFound and is not counted as a read.
    if (g_strcmp0(name_space, "org.freedesktop.appearance") != 0 || g_strcmp0(key, "color-scheme") != 0) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.portal.Error.NotFound", "Requested setting not found");
        return;
    }
    std::uint32_t colour_scheme = 0;
    {
        std::lock_guard lock(self->m_mutex);
        // Retained, so the connection outlives this call.
        self->m_connection = quarn::GObjectPtr<GDBusConnection>::retain(connection);
        colour_scheme = self->m_colour_scheme;
        ++self->m_reads;
        // Wakes wait_reads.
        self->m_changed.notify_all();
    }
    GVariant* value = g_variant_new_uint32(colour_scheme);
    // Read, the portal's first method, wraps the value in one more variant.
    if (g_strcmp0(method, "Read") == 0)
        value = g_variant_new_variant(value);
    // For example, a scheme of 1 comes back as (v) holding u 1 from ReadOne, and as (v) holding v
    // holding u 1 from Read.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

}
