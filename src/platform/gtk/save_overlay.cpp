#include "platform/gtk/save_overlay.h"

#include <iterator>

namespace quarn::shell {

namespace {

constexpr char const* save_id_key = "quarn-save-id";

}

SaveOverlay::SaveOverlay(std::string cancel_label)
    : m_cancel_label(std::move(cancel_label))
    , m_revealer(GObjectPtr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(gtk_revealer_new()))))
    , m_list(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4))
{
    GtkWidget* revealer = m_revealer.get();
    gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_SLIDE_UP);
    // The bottom left: the page's notices show in the bottom right.
    gtk_widget_set_halign(revealer, GTK_ALIGN_START);
    gtk_widget_set_valign(revealer, GTK_ALIGN_END);
    gtk_widget_set_margin_start(revealer, 12);
    gtk_widget_set_margin_bottom(revealer, 12);
    // A frame of the theme's own, so that the panel stands out from any page.
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_style_context_add_class(gtk_widget_get_style_context(frame), "app-notification");
    gtk_container_set_border_width(GTK_CONTAINER(m_list), 6);
    gtk_container_add(GTK_CONTAINER(frame), m_list);
    gtk_container_add(GTK_CONTAINER(revealer), frame);
    gtk_widget_show_all(frame);
    // The panel takes no room and no clicks while it is folded away.
    gtk_widget_set_no_show_all(revealer, TRUE);
}

// The rows, and their buttons, go with the panel: no click comes after. A
// window that was destroyed has taken the panel with it already.
SaveOverlay::~SaveOverlay()
{
    if (gtk_widget_get_parent(m_revealer.get()))
        gtk_widget_destroy(m_revealer.get());
}

void SaveOverlay::show(
    SaveDisplay::SaveId id, std::string const& name, std::string const& figure, std::function<void()> cancel)
{
    // Progress already on its way when the user cancelled.
    if (m_dismissed.contains(id))
        return;
    auto found = m_rows.find(id);
    if (found == m_rows.end()) {
        auto row = std::make_unique<Row>();
        row->box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        row->label = gtk_label_new(nullptr);
        gtk_label_set_ellipsize(GTK_LABEL(row->label), PANGO_ELLIPSIZE_MIDDLE);
        gtk_label_set_max_width_chars(GTK_LABEL(row->label), 40);
        GtkWidget* button = gtk_button_new_with_label(m_cancel_label.c_str());
        g_object_set_data(G_OBJECT(button), save_id_key, GSIZE_TO_POINTER(static_cast<gsize>(id)));
        g_signal_connect(button, "clicked", G_CALLBACK(on_cancel), this);
        gtk_box_pack_start(GTK_BOX(row->box), row->label, TRUE, TRUE, 0);
        gtk_box_pack_end(GTK_BOX(row->box), button, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(m_list), row->box, FALSE, FALSE, 0);
        gtk_widget_show_all(row->box);
        found = m_rows.emplace(id, std::move(row)).first;
        // In the order the saves started, whichever shows first: one that waited
        // its turn may show before those that run ahead of it.
        gtk_box_reorder_child(
            GTK_BOX(m_list), found->second->box, static_cast<gint>(std::distance(m_rows.begin(), found)));
    }
    auto const text = name + " \u2014 " + figure;
    gtk_label_set_text(GTK_LABEL(found->second->label), text.c_str());
    found->second->cancel = std::move(cancel);
    gtk_widget_show(m_revealer.get());
    gtk_revealer_set_reveal_child(GTK_REVEALER(m_revealer.get()), TRUE);
}

void SaveOverlay::remove(SaveDisplay::SaveId id)
{
    m_dismissed.erase(id);
    drop_row(id);
}

void SaveOverlay::drop_row(SaveDisplay::SaveId id)
{
    auto found = m_rows.find(id);
    if (found == m_rows.end())
        return;
    gtk_widget_destroy(found->second->box);
    m_rows.erase(found);
    if (m_rows.empty()) {
        gtk_revealer_set_reveal_child(GTK_REVEALER(m_revealer.get()), FALSE);
        gtk_widget_hide(m_revealer.get());
    }
}

void SaveOverlay::on_cancel(GtkButton* button, gpointer data)
{
    auto* self = static_cast<SaveOverlay*>(data);
    auto const id = static_cast<SaveDisplay::SaveId>(
        GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(button), save_id_key)));
    auto found = self->m_rows.find(id);
    if (found == self->m_rows.end())
        return;
    auto cancel = std::move(found->second->cancel);
    self->m_dismissed.insert(id);
    self->drop_row(id);
    if (cancel)
        cancel();
}

}
