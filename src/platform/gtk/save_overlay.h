#pragma once

#include "app/save_display.h"
#include "core/system/glib_ptr.h"

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace quarn::shell {

// The window's own view of its saves, over the web view rather than in the page: a
// small panel in the bottom-left corner with one row per save (its name, how far it
// has come or that it waits for its turn, Cancel), shown while any save is listed.
class SaveOverlay {
public:
    explicit SaveOverlay(std::string cancel_label);
    SaveOverlay(SaveOverlay const&) = delete;
    SaveOverlay& operator=(SaveOverlay const&) = delete;
    ~SaveOverlay();

    // The panel, to be laid over the web view (a GtkOverlay's overlay child).
    GtkWidget* widget() const { return m_revealer.get(); }

    // Lists the save or updates its row; Cancel calls `cancel` and takes the row
    // away for good.
    void show(SaveDisplay::SaveId, std::string const& name, std::string const& figure,
        std::function<void()> cancel);
    // The save has ended.
    void remove(SaveDisplay::SaveId);

private:
    struct Row {
        GtkWidget* box; // owned by the list
        GtkWidget* label;
        std::function<void()> cancel;
    };
    void drop_row(SaveDisplay::SaveId);
    static void on_cancel(GtkButton*, gpointer self);

    std::string m_cancel_label;
    GObjectPtr<GtkWidget> m_revealer;
    GtkWidget* m_list; // owned by the revealer
    std::map<SaveDisplay::SaveId, std::unique_ptr<Row>> m_rows;
    std::set<SaveDisplay::SaveId> m_dismissed; // cancelled, not ended yet
};

}
