#include "platform/gtk/tray.h"

#include "core/downloads/pending_file.h"
#include "platform/gtk/tray_indicator.h"

#include <libayatana-appindicator/app-indicator.h>

#include <cstdio>
#include <system_error>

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
    if (auto written = replace_file(*folder, name, icon_png); !written)
        return fail("Can't write the tray icon `" + path.string() + "`: " + written.error());
    return path;
}

Tray::Tray(std::function<void(TrayEvent const&)> handler)
    : m_handler(std::move(handler))
{
}

std::unique_ptr<Tray> Tray::create(TrayDescription const& description, std::string const& identifier,
    std::string_view icon_png, Environment const& environment, std::function<void(TrayEvent const&)> handler)
{
    std::unique_ptr<Tray> tray(new Tray(std::move(handler)));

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
    gtk_container_foreach(
        GTK_CONTAINER(m_menu.get()),
        [](GtkWidget* item, gpointer self) { g_signal_handlers_disconnect_by_data(item, self); }, this);
    gtk_widget_destroy(m_menu.get());
}

void Tray::on_activate(GtkMenuItem* item, gpointer data)
{
    auto* self = static_cast<Tray*>(data);
    auto const* id = static_cast<char const*>(g_object_get_data(G_OBJECT(item), item_id_key));
    self->m_handler(TrayEvent { TrayEvent::Kind::MenuItemClick, id ? id : "" });
}

}
