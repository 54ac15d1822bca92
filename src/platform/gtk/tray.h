#pragma once

#include "app/tray_menu.h"
#include "core/config/environment.h"
#include "core/result.h"
#include "core/system/glib_ptr.h"

#include <gtk/gtk.h>

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

typedef struct _AppIndicator AppIndicator;

namespace quarn::shell {

using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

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

    // The page's unread count on the image (a badge in a corner) and in the tooltip;
    // the image as it was once the count has gone.
    void show_unread(std::optional<std::uint32_t> count, std::string const& tooltip);

private:
    Tray(std::function<void(TrayEvent const&)> handler, std::string icon_png, std::string identifier,
        Environment environment);
    static void on_activate(GtkMenuItem*, gpointer self);
    static GDBusMessage* take_activation_token(GDBusConnection*, GDBusMessage*, gboolean incoming, gpointer);
    Result<std::string> badge_file(std::string const& label);

    std::function<void(TrayEvent const&)> m_handler;
    std::string m_icon_png;
    std::string m_identifier;
    Environment m_environment;
    std::string m_icon; // what the indicator shows without a count
    CairoSurfacePtr m_badge_base { nullptr, cairo_surface_destroy }; // the image as badges are drawn on it
    std::string m_badge_label; // of the badge the indicator shows, if any
    std::string m_badge_icon; // the file of that badge
    GObjectPtr<GtkWidget> m_menu;
    GObjectPtr<GDBusConnection> m_bus;
    // The panel's latest activation token, taken off the bus on its thread.
    struct Token {
        std::mutex mutex;
        std::string value;
    };
    std::shared_ptr<Token> m_token { std::make_shared<Token>() };
    guint m_token_filter { 0 };
    GObjectPtr<AppIndicator> m_indicator;
};

// The tray image as badges are drawn on it: no larger than panels show it, since each
// new count is drawn anew.
inline constexpr int badge_image_size = 128;
Result<CairoSurfacePtr> badge_base(std::string_view icon_png);

// The image with `label` in a round badge in its bottom-right corner, as a PNG.
Result<std::string> badged_tray_icon(cairo_surface_t* base, std::string const& label);

// Where the tray image goes: the user's runtime folder, else the cache folder, under
// the identifier; the file is named after a hash of its bytes, so that every
// running copy of a build shares it and a new image never meets a stale one.
Result<std::filesystem::path> write_tray_icon(
    std::string_view icon_png, std::string const& identifier, Environment const&);

}
