/*
 * Builds the find bar as a revealer holding a search entry, previous and next buttons, a match
 * count and a close button, all driving the web view's `WebKitFindController`. Each change of the
 * text reruns `search()`, which asks the controller both to count and to highlight. The count
 * comes back later through `counted-matches` into the label. `open()` shows the bar and searches
 * again with the text it already holds; `close()` ends the search and gives focus back to the web
 * view.
 */
#include "platform/gtk/find_bar.h"

#include "app/window_keys.h"

#include <string>

namespace quarn::shell {

namespace {

// Matches ignore case, and stepping past the last match wraps to the first.
constexpr guint32 find_options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
// As far as the bar counts: past it, it says "more than".
constexpr guint most_counted = 1000;

GtkWidget* icon_button(char const* icon, char const* tooltip, GCallback on_click, gpointer data)
{
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_tooltip_text(button, tooltip);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    // The buttons never take focus, so typing stays in the entry.
    gtk_widget_set_can_focus(button, FALSE);
    g_signal_connect_swapped(button, "clicked", on_click, data);
    return button;
}

}

FindBar::FindBar(WebKitWebView* web_view)
    : m_web_view(web_view)
    , m_finder(webkit_web_view_get_find_controller(web_view))
    , m_revealer(GObjectPtr<GtkWidget>::retain(gtk_revealer_new()))
{
    gtk_revealer_set_transition_type(GTK_REVEALER(m_revealer.get()), GTK_REVEALER_TRANSITION_TYPE_NONE);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(row), 4);
    m_entry = gtk_search_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(m_entry), 28);
    m_count = gtk_label_new("");
    gtk_box_pack_start(GTK_BOX(row), m_entry, FALSE, FALSE, 0);
    // The swapped connection passes `m_finder` as the first argument, so the button calls the
    // controller's function directly.
    gtk_box_pack_start(GTK_BOX(row),
        icon_button(
            "go-up-symbolic", "Previous match", G_CALLBACK(webkit_find_controller_search_previous), m_finder),
        FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row),
        icon_button(
            "go-down-symbolic", "Next match", G_CALLBACK(webkit_find_controller_search_next), m_finder),
        FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), m_count, FALSE, FALSE, 6);
    // The unary plus turns the captureless lambda into a plain function pointer that `G_CALLBACK`
    // can cast.
    gtk_box_pack_end(GTK_BOX(row),
        icon_button(
            "window-close-symbolic", "Close", G_CALLBACK(+[](FindBar* self) { self->close(); }), this),
        FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(m_revealer.get()), row);
    // The children are shown once here; no-show-all then keeps a later show-all on the window from
    // revealing the bar, and only `open()` shows it.
    gtk_widget_show_all(m_revealer.get());
    gtk_revealer_set_reveal_child(GTK_REVEALER(m_revealer.get()), FALSE);
    gtk_widget_set_no_show_all(m_revealer.get(), TRUE);
    gtk_widget_hide(m_revealer.get());

    g_signal_connect(m_entry, "search-changed", G_CALLBACK(on_changed), this);
    g_signal_connect(m_entry, "key-press-event", G_CALLBACK(on_key), this);
    g_signal_connect(m_finder, "counted-matches", G_CALLBACK(on_counted), this);
}

// The bar's widgets may outlive it in the window until the window goes.
FindBar::~FindBar()
{
    g_signal_handlers_disconnect_by_data(m_finder, this);
    g_signal_handlers_disconnect_by_data(m_entry, this);
}

void FindBar::open()
{
    gtk_widget_show(m_revealer.get());
    gtk_revealer_set_reveal_child(GTK_REVEALER(m_revealer.get()), TRUE);
    gtk_widget_grab_focus(m_entry);
    gtk_editable_select_region(GTK_EDITABLE(m_entry), 0, -1);
    search();
}

void FindBar::close()
{
    // Clears the page's highlights, so Escape leaves the page as it was.
    webkit_find_controller_search_finish(m_finder);
    gtk_revealer_set_reveal_child(GTK_REVEALER(m_revealer.get()), FALSE);
    gtk_widget_hide(m_revealer.get());
    gtk_widget_grab_focus(GTK_WIDGET(m_web_view));
}

void FindBar::search()
{
    char const* text = gtk_entry_get_text(GTK_ENTRY(m_entry));
    // Empty text ends the search and blanks the count instead of searching for nothing.
    if (!*text) {
        webkit_find_controller_search_finish(m_finder);
        gtk_label_set_text(GTK_LABEL(m_count), "");
        return;
    }
    webkit_find_controller_count_matches(m_finder, text, find_options, most_counted);
    webkit_find_controller_search(m_finder, text, find_options, most_counted);
}

void FindBar::on_changed(GtkSearchEntry*, gpointer data)
{
    static_cast<FindBar*>(data)->search();
}

gboolean FindBar::on_key(GtkWidget*, GdkEventKey* event, gpointer data)
{
    auto* self = static_cast<FindBar*>(data);
    switch (event->keyval) {
    case GDK_KEY_Escape:
        self->close();
        return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        // Shift+Enter steps back; plain or keypad Enter steps forward.
        if (event->state & GDK_SHIFT_MASK)
            webkit_find_controller_search_previous(self->m_finder);
        else
            webkit_find_controller_search_next(self->m_finder);
        return TRUE;
    default:
        // Every other key goes on to the entry for typing.
        return FALSE;
    }
}

void FindBar::on_counted(WebKitFindController*, guint count, gpointer data)
{
    auto* self = static_cast<FindBar*>(data);
    // The controller reports `G_MAXUINT` when there are more matches than `most_counted`. For
    // example, 1500 matches show as `matches_text(1000, true)`.
    bool const more = count == G_MAXUINT;
    gtk_label_set_text(GTK_LABEL(self->m_count), matches_text(more ? most_counted : count, more).c_str());
}

}
