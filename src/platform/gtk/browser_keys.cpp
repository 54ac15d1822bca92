#include "platform/gtk/browser_keys.h"

#include "app/window_keys.h"
#include "core/system/glib_ptr.h"
#include "platform/gtk/find_bar.h"
#include "platform/gtk/web_extension/file_messages.h"

#include <optional>

namespace quarn::shell {

namespace {

// The shortcut a key press makes, for the keys a window answers: letters, arrows and
// function keys; others are no shortcut of the window's.
std::optional<Accelerator> accelerator_of(GdkEventKey const* event)
{
    std::uint8_t modifiers = 0;
    auto const add = [&](GdkModifierType mask, Modifier modifier) {
        if (event->state & mask)
            modifiers |= static_cast<std::uint8_t>(modifier);
    };
    add(GDK_SHIFT_MASK, Modifier::Shift);
    add(GDK_CONTROL_MASK, Modifier::Control);
    add(GDK_MOD1_MASK, Modifier::Alt);
    add(GDK_SUPER_MASK, Modifier::Super);
    guint const key = gdk_keyval_to_upper(event->keyval);
    if (key >= GDK_KEY_A && key <= GDK_KEY_Z)
        return Accelerator { modifiers, static_cast<char>('A' + (key - GDK_KEY_A)) };
    if (key >= GDK_KEY_F1 && key <= GDK_KEY_F12)
        return Accelerator { modifiers,
            static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (key - GDK_KEY_F1)) };
    if (key == GDK_KEY_Left)
        return Accelerator { modifiers, NamedKey::Left };
    if (key == GDK_KEY_Right)
        return Accelerator { modifiers, NamedKey::Right };
    if (key == GDK_KEY_Escape)
        return Accelerator { modifiers, NamedKey::Escape };
    return std::nullopt;
}

void print(GtkWindow* window, WebKitWebView* web_view)
{
    auto operation = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(web_view));
    webkit_print_operation_run_dialog(operation.get(), window);
}

}

BrowserKeys::BrowserKeys(GtkWindow* window, WebKitWebView* web_view, FindBar& find_bar)
    : m_window(window)
    , m_web_view(web_view)
    , m_find_bar(find_bar)
{
    // Back and forward before the web view, which claims Alt and an arrow for itself
    // (as a scroll) whatever the page does with them, as browsers take them before
    // their pages. The rest after the window's own handling, which first offers the
    // press to the web view: only a press that the page did not take comes this far.
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(on_key_before_page), this);
    g_signal_connect_after(m_window, "key-press-event", G_CALLBACK(on_key), this);
    g_signal_connect(m_web_view, "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(m_window, "window-state-event", G_CALLBACK(on_window_state), this);
}

BrowserKeys::~BrowserKeys()
{
    g_signal_handlers_disconnect_by_data(m_window, this);
    g_signal_handlers_disconnect_by_data(m_web_view, this);
}

gboolean BrowserKeys::on_key_before_page(GtkWidget*, GdkEventKey* event, gpointer data)
{
    auto* self = static_cast<BrowserKeys*>(data);
    auto const pressed = accelerator_of(event);
    auto const action = pressed ? window_action(*pressed, self->m_full_screen) : std::nullopt;
    if (action != WindowAction::Back && action != WindowAction::Forward)
        return FALSE;
    self->act(*action);
    return TRUE;
}

gboolean BrowserKeys::on_key(GtkWidget*, GdkEventKey* event, gpointer data)
{
    auto* self = static_cast<BrowserKeys*>(data);
    auto const pressed = accelerator_of(event);
    auto const action = pressed ? window_action(*pressed, self->m_full_screen) : std::nullopt;
    if (!action)
        return FALSE;
    self->act(*action);
    return TRUE;
}

void BrowserKeys::act(WindowAction action)
{
    switch (action) {
    case WindowAction::Back:
        webkit_web_view_go_back(m_web_view);
        break;
    case WindowAction::Forward:
        webkit_web_view_go_forward(m_web_view);
        break;
    case WindowAction::Reload:
        webkit_web_view_reload(m_web_view);
        break;
    case WindowAction::Print:
        print(m_window, m_web_view);
        break;
    case WindowAction::Find:
        m_find_bar.open();
        break;
    case WindowAction::ToggleFullScreen:
        set_full_screen(!m_full_screen.full_screen(), FullScreenCause::Key);
        break;
    case WindowAction::LeaveFullScreen:
        set_full_screen(false, FullScreenCause::Key);
        break;
    }
}

void BrowserKeys::set_full_screen(bool full_screen, FullScreenCause cause)
{
    if (full_screen) {
        m_full_screen.asked(cause);
        gtk_window_fullscreen(m_window);
    } else {
        // The web view ends an element's full screen when it sees the window leave its
        // own, but misses it while it is still settling the element in; the document is
        // told plainly. Run in the bridge's world, where the page can't replace the call.
        static constexpr char leave_element[] = "if (document.fullscreenElement) document.exitFullscreen();";
        webkit_web_view_evaluate_javascript(m_web_view, leave_element, -1, file_messages::bridge_world,
            "platform/gtk/browser_keys.cpp", nullptr, nullptr, nullptr);
        gtk_window_unfullscreen(m_window);
    }
}

gboolean BrowserKeys::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data)
{
    if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN)
        static_cast<BrowserKeys*>(data)->m_full_screen.changed(
            event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN);
    return FALSE;
}

// The mouse's back and forward buttons (8 and 9 under X).
gboolean BrowserKeys::on_button(GtkWidget*, GdkEventButton* event, gpointer data)
{
    if (event->type != GDK_BUTTON_PRESS || (event->button != 8 && event->button != 9))
        return FALSE;
    static_cast<BrowserKeys*>(data)->act(event->button == 8 ? WindowAction::Back : WindowAction::Forward);
    return TRUE;
}

}
