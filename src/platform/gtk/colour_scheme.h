#pragma once

#include "core/system/glib_ptr.h"

#include <gio/gio.h>

#include <cstdint>
#include <optional>

namespace quarn::shell {

// Follows the desktop's colour scheme: reads the Settings portal's
// org.freedesktop.appearance color-scheme once the session bus is there, and again
// each time the portal says it changed, and has GTK prefer its theme's dark variant,
// or not, or as its own settings have it (app/colour_scheme.h). Every window follows
// GTK's settings: the program's own parts, the title bar GTK draws and the pages'
// `prefers-color-scheme`, which the web view takes from them. Nothing is waited for;
// without a bus or a portal the theme stays as it is.
class DesktopColourScheme {
public:
    DesktopColourScheme();
    DesktopColourScheme(DesktopColourScheme const&) = delete;
    DesktopColourScheme& operator=(DesktopColourScheme const&) = delete;
    ~DesktopColourScheme();

private:
    enum class Method { ReadOne, Read };

    void read(Method);
    void apply(std::optional<std::uint32_t> colour_scheme);
    static void on_bus(GObject*, GAsyncResult*, gpointer self);
    static void on_read_one(GObject*, GAsyncResult*, gpointer self);
    static void on_read(GObject*, GAsyncResult*, gpointer self);
    void take_reading(GObject* bus, GAsyncResult*, Method);
    static void on_setting_changed(GDBusConnection*, char const* sender, char const* path,
        char const* interface, char const* signal, GVariant* parameters, gpointer self);

    GObjectPtr<GCancellable> m_cancellable;
    GObjectPtr<GDBusConnection> m_bus;
    guint m_subscription { 0 };
    // A change the portal told of is newer than the answer to a read still on its way.
    bool m_changed { false };
    // Whether this program has set GTK's preference, which "no preference" undoes.
    bool m_set { false };
};

}
