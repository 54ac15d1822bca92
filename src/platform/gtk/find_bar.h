#pragma once

#include "core/system/glib_ptr.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quarn::shell {

// The window's find bar under the web view: what to look for, the count of its
// matches, previous and next. Enter and Shift+Enter step through the matches, Escape
// closes the bar and leaves the page as it was.
class FindBar {
public:
    explicit FindBar(WebKitWebView*);
    FindBar(FindBar const&) = delete;
    FindBar& operator=(FindBar const&) = delete;
    ~FindBar();

    // The bar's widget, for the window to hold.
    GtkWidget* widget() const { return m_revealer.get(); }

    // Shows the bar with the text to look for selected, ready to type over.
    void open();
    void close();

private:
    void search();
    static void on_changed(GtkSearchEntry*, gpointer self);
    static gboolean on_key(GtkWidget*, GdkEventKey*, gpointer self);
    static void on_counted(WebKitFindController*, guint count, gpointer self);

    WebKitWebView* m_web_view;
    WebKitFindController* m_finder; // the web view's
    GObjectPtr<GtkWidget> m_revealer;
    GtkWidget* m_entry { nullptr }; // held by m_revealer
    GtkWidget* m_count { nullptr }; // held by m_revealer
};

}
