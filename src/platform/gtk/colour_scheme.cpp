/*
 * Follows the desktop's colour scheme without ever blocking. The constructor asks GIO for the
 * session bus asynchronously; on_bus then subscribes to the portal's SettingChanged signal and
 * reads the setting. Both the read's answer and each signal reach apply, which sets or resets
 * GTK's prefer-dark property. Every asynchronous call shares m_cancellable, which the destructor
 * cancels so that late answers stop at their cancelled check. m_changed lets a signal win over a
 * read answer that arrives after it, and m_set tells whether the property is this program's to
 * reset.
 */
#include "platform/gtk/colour_scheme.h"

#include "app/colour_scheme.h"

#include <gtk/gtk.h>

namespace quarn::shell {

namespace {

constexpr char const* portal = "org.freedesktop.portal.Desktop";
constexpr char const* portal_path = "/org/freedesktop/portal/desktop";
constexpr char const* settings_interface = "org.freedesktop.portal.Settings";
constexpr char const* appearance = "org.freedesktop.appearance";
constexpr char const* colour_scheme_key = "color-scheme";
constexpr char const* prefer_dark_property = "gtk-application-prefer-dark-theme";

// The colour scheme in a setting's value: a uint32, which the portal's older Read
// wraps in one more variant. A value of another type tells nothing.
std::optional<std::uint32_t> colour_scheme_of(GVariant* value)
{
    // The extra reference lets the loop swap inner for each unwrapped level while the caller's
    // value stays as it was. ReadOne's child is v holding u and is unwrapped once; Read's is v
    // holding v holding u and is unwrapped twice.
    GPtr<GVariant> inner(g_variant_ref(value));
    while (g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT))
        inner.reset(g_variant_get_variant(inner.get()));
    if (!g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32))
        return std::nullopt;
    return g_variant_get_uint32(inner.get());
}

}

DesktopColourScheme::DesktopColourScheme()
    : m_cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new()))
{
    // on_bus gets this object as its data; the cancellable passed with it is what keeps that
    // callback from reaching a destroyed object.
    g_bus_get(G_BUS_TYPE_SESSION, m_cancellable.get(), on_bus, this);
}

DesktopColourScheme::~DesktopColourScheme()
{
    // Answers still on their way must not come back to this object.
    g_cancellable_cancel(m_cancellable.get());
    // A zero subscription means on_bus never got a bus, so m_bus may be empty and there is nothing
    // to unsubscribe.
    if (m_subscription)
        g_dbus_connection_signal_unsubscribe(m_bus.get(), m_subscription);
}

void DesktopColourScheme::on_bus(GObject*, GAsyncResult* result, gpointer data)
{
    GErrorPtr error;
    auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
    // Checked before data is used: a cancelled answer arrives after the destructor has run, when
    // data no longer points to a live object.
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return;
    if (!bus) {
        g_debug("The theme is GTK's own: no session bus: %s", error.message().c_str());
        return;
    }
    auto* self = static_cast<DesktopColourScheme*>(data);
    self->m_bus = std::move(bus);
    // Listening first, so that no change between the read and its answer is missed.
    self->m_subscription
        = g_dbus_connection_signal_subscribe(self->m_bus.get(), portal, settings_interface, "SettingChanged",
            portal_path, appearance, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, self, nullptr);
    // ReadOne is tried first; take_reading falls back to Read when the portal answers with an
    // unknown-method error.
    self->read(Method::ReadOne);
}

void DesktopColourScheme::read(Method method)
{
    // Both methods take the same (ss) arguments and reply (v); only the callback differs, so
    // take_reading knows which method answered.
    bool const one = method == Method::ReadOne;
    g_dbus_connection_call(m_bus.get(), portal, portal_path, settings_interface, one ? "ReadOne" : "Read",
        g_variant_new("(ss)", appearance, colour_scheme_key), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        -1, m_cancellable.get(), one ? on_read_one : on_read, this);
}

void DesktopColourScheme::on_read_one(GObject* bus, GAsyncResult* result, gpointer data)
{
    static_cast<DesktopColourScheme*>(data)->take_reading(bus, result, Method::ReadOne);
}

void DesktopColourScheme::on_read(GObject* bus, GAsyncResult* result, gpointer data)
{
    static_cast<DesktopColourScheme*>(data)->take_reading(bus, result, Method::Read);
}

// Runs only while the object lives: a cancelled call's answer is not taken.
void DesktopColourScheme::take_reading(GObject* bus, GAsyncResult* result, Method method)
{
    GErrorPtr error;
    GPtr<GVariant> reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
    // A signal's value is newer than any read still in flight, so once a SettingChanged has been
    // applied, a later read answer carrying the older value is dropped.
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED) || m_changed)
        return;
    if (!reply) {
        // A portal older than ReadOne has only Read.
        if (method == Method::ReadOne
            && g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
            // The fallback keeps the same cancellable and m_changed checks, and can happen only
            // once, since its own failure is not a ReadOne.
            read(Method::Read);
            return;
        }
        g_debug(
            "The theme is GTK's own: the desktop's colour scheme is unknown: %s", error.message().c_str());
        return;
    }
    // The reply is (v); its first child is the boxed setting that colour_scheme_of unwraps.
    GPtr<GVariant> value(g_variant_get_child_value(reply.get(), 0));
    apply(colour_scheme_of(value.get()));
}

void DesktopColourScheme::on_setting_changed(
    GDBusConnection*, char const*, char const*, char const*, char const*, GVariant* parameters, gpointer data)
{
    // g_variant_get below expects exactly this shape, so any other is turned away before it.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
        return;
    char const* name_space = nullptr;
    char const* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
    // The v format hands over a new reference to the value, which held releases on every return;
    // the two &s strings point into parameters and need no freeing.
    GPtr<GVariant> const held(value);
    // The subscription already matches the appearance namespace as its first argument, but other
    // keys of that namespace come through the same signal.
    if (g_strcmp0(name_space, appearance) != 0 || g_strcmp0(key, colour_scheme_key) != 0)
        return;
    auto* self = static_cast<DesktopColourScheme*>(data);
    // Set before apply, so that any read answer still in flight is dropped in take_reading.
    self->m_changed = true;
    self->apply(colour_scheme_of(value));
}

void DesktopColourScheme::apply(std::optional<std::uint32_t> colour_scheme)
{
    // Without default GTK settings nothing changes, and m_set keeps its value.
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return;
    DarkVariant const variant = dark_variant_for(colour_scheme);
    switch (variant) {
    case DarkVariant::Prefer:
    case DarkVariant::Avoid:
        g_object_set(
            settings, prefer_dark_property, static_cast<gboolean>(variant == DarkVariant::Prefer), nullptr);
        m_set = true;
        break;
    case DarkVariant::ThemeDefault:
        // Back to what the desktop's GTK settings say, as if this program had never set it.
        if (m_set)
            gtk_settings_reset_property(settings, prefer_dark_property);
        m_set = false;
        break;
    }
}

}
