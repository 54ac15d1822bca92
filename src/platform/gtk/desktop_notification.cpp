#include "platform/gtk/desktop_notification.h"

#include "core/system/glib_ptr.h"

#include <gio/gio.h>

#include <filesystem>
#include <optional>
#include <string>

namespace quarn::shell {

namespace {

constexpr char const* service = "org.freedesktop.Notifications";
constexpr char const* object_path = "/org/freedesktop/Notifications";

// The session bus as the desktop announces it. Unlike GLib's own lookup, this never
// launches a bus of its own for a program that is about to end.
std::optional<std::string> session_bus_address(Environment const& environment)
{
    if (auto address = environment("DBUS_SESSION_BUS_ADDRESS"); address && !address->empty())
        return address;
    if (auto runtime = environment("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
        std::error_code error;
        auto const socket = std::filesystem::path(*runtime) / "bus";
        if (std::filesystem::exists(socket, error))
            return "unix:path=" + socket.string();
    }
    return std::nullopt;
}

int milliseconds(std::chrono::milliseconds timeout)
{
    return static_cast<int>(timeout.count());
}

// Whether the service reads markup in bodies. No answer means no service.
Result<BodyMarkup> body_markup(GDBusConnection* bus, std::chrono::milliseconds timeout)
{
    GErrorPtr error;
    GPtr<GVariant> reply(
        g_dbus_connection_call_sync(bus, service, object_path, service, "GetCapabilities", nullptr,
            G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, milliseconds(timeout), nullptr, error.out()));
    if (!reply)
        return fail(std::string("no notification service: ") + error.message());
    GVariantIter* iter = nullptr;
    g_variant_get(reply.get(), "(as)", &iter);
    GPtr<GVariantIter> const capabilities(iter);
    BodyMarkup markup = BodyMarkup::Plain;
    char const* capability = nullptr;
    while (g_variant_iter_next(capabilities.get(), "&s", &capability)) {
        if (g_strcmp0(capability, "body-markup") == 0)
            markup = BodyMarkup::Markup;
    }
    return markup;
}

}

Result<void> send_desktop_notification(DesktopNotification const& notification,
    Environment const& environment, std::chrono::milliseconds timeout)
{
    auto const address = session_bus_address(environment);
    if (!address)
        return fail("no session bus");
    GErrorPtr error;
    auto const bus
        = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(address->c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, error.out()));
    if (!bus)
        return fail(std::string("cannot connect to the session bus: ") + error.message());

    auto const markup = body_markup(bus.get(), timeout);
    if (!markup) {
        g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
        return fail(markup.error());
    }
    auto const body = notification_body(notification.body, *markup);
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    GPtr<GVariant> reply(g_dbus_connection_call_sync(bus.get(), service, object_path, service, "Notify",
        g_variant_new("(susssasa{sv}i)", notification.app_name.c_str(), 0u, notification.icon.c_str(),
            notification.summary.c_str(), body.c_str(), &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, milliseconds(timeout), nullptr, error.out()));
    g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    if (!reply)
        return fail(
            std::string("the notification service did not take the notification: ") + error.message());
    return {};
}

}
