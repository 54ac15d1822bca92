#include "platform/gtk/tray.h"

#include "core/attention/unread_count.h"
#include "core/downloads/pending_file.h"
#include "platform/gtk/tray_indicator.h"

#include <libayatana-appindicator/app-indicator.h>

#include <algorithm>
#include <cairo.h>
#include <cstdio>
#include <pango/pangocairo.h>
#include <system_error>
#include <utility>

namespace quarn::shell {

namespace {

constexpr char const* item_id_key = "quarn-tray-item-id";

std::optional<std::filesystem::path> icon_folder(
    Environment const& environment, std::string const& identifier)
{
    if (auto runtime = environment("XDG_RUNTIME_DIR");
        runtime && std::filesystem::path(*runtime).is_absolute())
        return std::filesystem::path(*runtime) / identifier;
    if (auto cache = xdg_base_dir(environment, "XDG_CACHE_HOME", ".cache"))
        return *cache / identifier;
    return std::nullopt;
}

}

Result<std::filesystem::path> write_tray_icon(
    std::string_view icon_png, std::string const& identifier, Environment const& environment)
{
    auto folder = icon_folder(environment, identifier);
    if (!folder)
        return fail("neither XDG_RUNTIME_DIR nor a cache folder is known");
    GCharPtr hash(g_compute_checksum_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<guchar const*>(icon_png.data()), icon_png.size()));
    std::string const name = "tray-" + std::string(hash.get(), 16) + ".png";
    auto const path = *folder / name;
    std::error_code error;
    if (std::filesystem::exists(path, error))
        return path;

    std::filesystem::create_directories(*folder, error);
    if (error)
        return fail("Can't create the folder `" + folder->string() + "`: " + error.message());
    // Another copy of the program may be writing the same bytes: whichever comes last
    // replaces a file with an identical one.
    if (auto written = replace_file(*folder, name, icon_png, FileUse::Program); !written)
        return fail("Can't write the tray icon `" + path.string() + "`: " + written.error());
    return path;
}

Result<CairoSurfacePtr> badge_base(std::string_view icon_png)
{
    auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    GErrorPtr error;
    if (!gdk_pixbuf_loader_write(
            loader.get(), reinterpret_cast<guchar const*>(icon_png.data()), icon_png.size(), error.out())
        || !gdk_pixbuf_loader_close(loader.get(), error.out()))
        return fail("the tray image can't be read: " + error.message());
    GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader.get());
    int const width = gdk_pixbuf_get_width(image);
    int const height = gdk_pixbuf_get_height(image);
    double const scale = std::min(1.0, static_cast<double>(badge_image_size) / std::max(width, height));
    int const scaled_width = std::max(1, static_cast<int>(width * scale + 0.5));
    int const scaled_height = std::max(1, static_cast<int>(height * scale + 0.5));
    auto const scaled = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_scale_simple(image, scaled_width, scaled_height, GDK_INTERP_HYPER));
    if (!scaled)
        return fail("the tray image can't be scaled");

    CairoSurfacePtr surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, scaled_width, scaled_height), cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cairo(cairo_create(surface.get()), cairo_destroy);
    gdk_cairo_set_source_pixbuf(cairo.get(), scaled.get(), 0, 0);
    cairo_paint(cairo.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return fail("the tray image can't be drawn");
    return surface;
}

Result<std::string> badged_tray_icon(cairo_surface_t* base, std::string const& label)
{
    int const width = cairo_image_surface_get_width(base);
    int const height = cairo_image_surface_get_height(base);
    CairoSurfacePtr surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cairo(cairo_create(surface.get()), cairo_destroy);
    cairo_set_source_surface(cairo.get(), base, 0, 0);
    cairo_paint(cairo.get());

    // A red disc over the bottom-right corner, the count in white across it.
    double const size = std::min(width, height);
    double const radius = size * (label.size() > 1 ? 0.34 : 0.3);
    double const x = width - radius;
    double const y = height - radius;
    cairo_arc(cairo.get(), x, y, radius, 0, 2 * G_PI);
    cairo_set_source_rgb(cairo.get(), 0.86, 0.11, 0.14);
    cairo_fill(cairo.get());

    auto const layout = GObjectPtr<PangoLayout>::adopt(pango_cairo_create_layout(cairo.get()));
    std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> font(
        pango_font_description_from_string("Sans Bold"), pango_font_description_free);
    double const text_height = radius * (label.size() > 2 ? 0.8 : label.size() > 1 ? 1.0 : 1.3);
    pango_font_description_set_absolute_size(font.get(), text_height * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font.get());
    pango_layout_set_text(layout.get(), label.c_str(), -1);
    PangoRectangle ink {};
    pango_layout_get_pixel_extents(layout.get(), &ink, nullptr);
    cairo_set_source_rgb(cairo.get(), 1, 1, 1);
    cairo_move_to(cairo.get(), x - ink.x - ink.width / 2.0, y - ink.y - ink.height / 2.0);
    pango_cairo_show_layout(cairo.get(), layout.get());

    std::string png;
    auto const append = [](void* target, unsigned char const* data, unsigned int length) {
        static_cast<std::string*>(target)->append(reinterpret_cast<char const*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    };
    if (cairo_surface_write_to_png_stream(surface.get(), append, &png) != CAIRO_STATUS_SUCCESS)
        return fail("the badged tray image can't be written");
    return png;
}

Tray::Tray(std::function<void(TrayEvent const&)> handler, std::string icon_png, std::string identifier,
    Environment environment)
    : m_handler(std::move(handler))
    , m_icon_png(std::move(icon_png))
    , m_identifier(std::move(identifier))
    , m_environment(std::move(environment))
{
}

void Tray::show_unread(std::optional<std::uint32_t> count, std::string const& tooltip)
{
    std::string icon = m_icon;
    if (count) {
        auto const label = badge_label(*count);
        if (label != m_badge_label) {
            if (auto written = badge_file(label)) {
                m_badge_label = label;
                m_badge_icon = *written;
            } else {
                m_badge_label.clear();
                g_warning("The tray shows no count: %s", written.error().c_str());
            }
        }
        if (!m_badge_label.empty())
            icon = m_badge_icon;
    }
    app_indicator_set_icon_full(m_indicator.get(), icon.c_str(), tooltip.c_str());
    app_indicator_set_title(m_indicator.get(), tooltip.c_str());
}

// Written beside the plain image and named by its bytes like it, so that the folder
// holds one file for each label, however many counts come and go.
Result<std::string> Tray::badge_file(std::string const& label)
{
    if (!m_badge_base)
        m_badge_base = QUARN_TRY(badge_base(m_icon_png));
    auto const badged = QUARN_TRY(badged_tray_icon(m_badge_base.get(), label));
    auto const written = QUARN_TRY(write_tray_icon(badged, m_identifier, m_environment));
    return written.string();
}

std::unique_ptr<Tray> Tray::create(TrayDescription const& description, std::string const& identifier,
    std::string_view icon_png, Environment const& environment, std::function<void(TrayEvent const&)> handler)
{
    std::unique_ptr<Tray> tray(new Tray(std::move(handler), std::string(icon_png), identifier, environment));

    GtkWidget* menu = gtk_menu_new();
    tray->m_menu = GObjectPtr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(menu)));
    for (auto const& item : description.menu) {
        // Labels are shown as they are: no mnemonic underscores.
        GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
        g_object_set_data_full(G_OBJECT(widget), item_id_key, g_strdup(item.id.c_str()), g_free);
        g_signal_connect(widget, "activate", G_CALLBACK(on_activate), tray.get());
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
    gtk_widget_show_all(menu);

    // The panel reads the image from the file's absolute path, which the indicator
    // takes in place of an icon name. (Not through an icon theme path: the indicator's
    // fallback to the old system tray, where no panel takes the item, reads past the
    // end of the search path list when one is set.) Without the file the installed
    // application icon stands in: a missing image is no reason to go without the menu.
    std::string icon = identifier;
    if (auto written = write_tray_icon(icon_png, identifier, environment)) {
        icon = written->string();
    } else {
        std::fprintf(stderr, "%s: the tray shows the application icon: %s\n", identifier.c_str(),
            written.error().c_str());
    }
    // The indicator asks for the session bus and for the panel's watcher at once, and
    // takes the watcher's answer with the bus it has by then: one that came first
    // would leave the item unregistered for good. A bus that is connected already
    // answers its own request first.
    GErrorPtr bus_error;
    tray->m_bus
        = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, bus_error.out()));
    if (tray->m_bus)
        tray->m_token_filter = g_dbus_connection_add_filter(tray->m_bus.get(), take_activation_token,
            new std::shared_ptr<Token>(tray->m_token),
            [](gpointer token) { delete static_cast<std::shared_ptr<Token>*>(token); });
    tray->m_icon = icon;
    tray->m_indicator = GObjectPtr<AppIndicator>::adopt(new_tray_indicator(identifier.c_str(), icon.c_str()));
    app_indicator_set_menu(tray->m_indicator.get(), GTK_MENU(menu));
    app_indicator_set_status(tray->m_indicator.get(), APP_INDICATOR_STATUS_ACTIVE);
    return tray;
}

Tray::~Tray()
{
    // The indicator leaves the bus first; then the menu can go without a click
    // arriving for a tray that is gone.
    m_indicator = {};
    if (m_token_filter)
        g_dbus_connection_remove_filter(m_bus.get(), m_token_filter);
    gtk_container_foreach(
        GTK_CONTAINER(m_menu.get()),
        [](GtkWidget* item, gpointer self) { g_signal_handlers_disconnect_by_data(item, self); }, this);
    gtk_widget_destroy(m_menu.get());
}

void Tray::on_activate(GtkMenuItem* item, gpointer data)
{
    auto* self = static_cast<Tray*>(data);
    auto const* id = static_cast<char const*>(g_object_get_data(G_OBJECT(item), item_id_key));
    std::string token;
    {
        std::lock_guard lock(self->m_token->mutex);
        token = std::exchange(self->m_token->value, {});
    }
    self->m_handler(TrayEvent { TrayEvent::Kind::MenuItemClick, id ? id : "", std::move(token) });
}

// A panel on Wayland hands the item a token before it passes on a click
// (ProvideXdgActivationToken), so that the window the click shows may come to the
// front. The indicator library does not know the call: the tray takes it off the
// bus, on the bus's own thread, before the library would refuse it, and answers it.
// The click comes after it on the same connection.
GDBusMessage* Tray::take_activation_token(
    GDBusConnection* bus, GDBusMessage* message, gboolean incoming, gpointer data)
{
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL
        || g_strcmp0(g_dbus_message_get_interface(message), "org.kde.StatusNotifierItem") != 0
        || g_strcmp0(g_dbus_message_get_member(message), "ProvideXdgActivationToken") != 0)
        return message;
    GVariant* body = g_dbus_message_get_body(message);
    if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(s)")))
        return message; // the library answers a call of the wrong shape with an error
    char const* token = nullptr;
    g_variant_get(body, "(&s)", &token);
    {
        auto& held = **static_cast<std::shared_ptr<Token>*>(data);
        std::lock_guard lock(held.mutex);
        held.value = token;
    }
    auto const reply = GObjectPtr<GDBusMessage>::adopt(g_dbus_message_new_method_reply(message));
    g_dbus_connection_send_message(bus, reply.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    g_object_unref(message);
    return nullptr;
}

}
