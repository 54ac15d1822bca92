#include "platform/gtk/tray_indicator.h"

#include "core/system/glib_ptr.h"

#include <libayatana-appindicator/app-indicator.h>

// The old system tray's icon is a GtkStatusIcon, which GTK deprecates but which is
// the only way to reach that tray.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

struct QuarnTrayIndicator {
    AppIndicator parent;
};

struct QuarnTrayIndicatorClass {
    AppIndicatorClass parent_class;
};

G_DEFINE_TYPE(QuarnTrayIndicator, quarn_tray_indicator, APP_INDICATOR_TYPE)

namespace {

// Both buttons open the menu, as the panels that take the item do.
void pop_up_menu(AppIndicator* indicator)
{
    if (GtkMenu* menu = app_indicator_get_menu(indicator))
        gtk_menu_popup_at_pointer(menu, nullptr);
}

void on_activate(GtkStatusIcon*, gpointer indicator)
{
    pop_up_menu(APP_INDICATOR(indicator));
}

void on_popup_menu(GtkStatusIcon*, guint, guint, gpointer indicator)
{
    pop_up_menu(APP_INDICATOR(indicator));
}

// The icon is made visible from the start: the tray embeds it once. The program
// never changes the indicator's image or status after creating it, so the icon
// needs to follow neither.
GtkStatusIcon* fall_back(AppIndicator* indicator)
{
    // The indicator's image is a file's absolute path, or an icon name of the theme.
    char const* image = app_indicator_get_icon(indicator);
    GtkStatusIcon* icon = g_path_is_absolute(image) ? gtk_status_icon_new_from_file(image)
                                                    : gtk_status_icon_new_from_icon_name(image);
    gtk_status_icon_set_title(icon, app_indicator_get_id(indicator));
    gtk_status_icon_set_tooltip_text(icon, app_indicator_get_id(indicator));
    g_signal_connect(icon, "activate", G_CALLBACK(on_activate), indicator);
    g_signal_connect(icon, "popup-menu", G_CALLBACK(on_popup_menu), indicator);
    return icon;
}

// A panel that takes the item appeared: the icon in the old tray goes.
void unfall_back(AppIndicator* indicator, GtkStatusIcon* icon)
{
    // The icon that fall_back made is handed back to be released.
    auto const owned = quarn::GObjectPtr<GtkStatusIcon>::adopt(icon);
    g_signal_handlers_disconnect_by_data(icon, indicator);
    gtk_status_icon_set_visible(icon, FALSE);
}

}

static void quarn_tray_indicator_class_init(QuarnTrayIndicatorClass* klass)
{
    APP_INDICATOR_CLASS(klass)->fallback = fall_back;
    APP_INDICATOR_CLASS(klass)->unfallback = unfall_back;
}

static void quarn_tray_indicator_init(QuarnTrayIndicator*) { }

G_GNUC_END_IGNORE_DEPRECATIONS

namespace quarn::shell {

AppIndicator* new_tray_indicator(char const* id, char const* icon)
{
    return APP_INDICATOR(g_object_new(quarn_tray_indicator_get_type(), "id", id, "category",
        "ApplicationStatus", "icon-name", icon, nullptr));
}

}
