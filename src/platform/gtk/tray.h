#pragma once

#include "app/tray_menu.h"
#include "core/config/environment.h"
#include "core/result.h"
#include "core/system/glib_ptr.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

typedef struct _AppIndicator AppIndicator;

namespace quarn::shell {

// The notification-area icon: a StatusNotifierItem with a D-Bus menu, which the
// desktop's panel shows. Menu items reach the handler with their ids.
class Tray {
public:
    // `identifier` names the item on the bus; `icon_png` is the tray image, which
    // is written once to a folder of the user's where the panel can read it.
    static std::unique_ptr<Tray> create(TrayDescription const&, std::string const& identifier,
        std::string_view icon_png, Environment const&, std::function<void(TrayEvent const&)> handler);
    Tray(Tray const&) = delete;
    Tray& operator=(Tray const&) = delete;
    ~Tray();

private:
    explicit Tray(std::function<void(TrayEvent const&)> handler);
    static void on_activate(GtkMenuItem*, gpointer self);

    std::function<void(TrayEvent const&)> m_handler;
    GObjectPtr<GtkWidget> m_menu;
    GObjectPtr<GDBusConnection> m_bus;
    GObjectPtr<AppIndicator> m_indicator;
};

// Where the tray image goes: the user's runtime folder, else the cache folder, under
// the identifier; the file is named after a hash of its bytes, so that every
// running copy of a build shares it and a new image never meets a stale one.
Result<std::filesystem::path> write_tray_icon(
    std::string_view icon_png, std::string const& identifier, Environment const&);

}
