#pragma once

#include "app/window_keys.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quarn::shell {

class FindBar;

// The keys and mouse buttons a browser window answers by itself, on a window of the
// program: back and forward, reload, print, find, full screen (F11, and Escape to leave
// it). All but back and forward act only on a press that the page has left alone (the
// web view hands back the presses its page did not take), so the page's own shortcuts
// come first. An element's own full screen (its requestFullscreen) is the web view's:
// it takes Escape before the page does then, and ends the element's full screen as the
// window leaves its own.
class BrowserKeys {
public:
    BrowserKeys(GtkWindow*, WebKitWebView*, FindBar&);
    BrowserKeys(BrowserKeys const&) = delete;
    BrowserKeys& operator=(BrowserKeys const&) = delete;
    ~BrowserKeys();

    // Puts the window in full screen for `cause`, or takes it out.
    void set_full_screen(bool, FullScreenCause);

private:
    static gboolean on_key_before_page(GtkWidget*, GdkEventKey*, gpointer self);
    static gboolean on_key(GtkWidget*, GdkEventKey*, gpointer self);
    void act(WindowAction);
    static gboolean on_button(GtkWidget*, GdkEventButton*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);

    GtkWindow* m_window;
    WebKitWebView* m_web_view;
    FindBar& m_find_bar;
    FullScreenState m_full_screen;
};

}
