#pragma once

#include "core/config/accelerator.h"
#include "core/result.h"
#include "core/system/glib_ptr.h"

#include <gdk/gdk.h>

#include <functional>
#include <memory>
#include <vector>

struct _XDisplay;

namespace quarn::shell {

// A key combination that reaches the program whichever window has the focus: a
// passive grab of the key on the X root window, once for each state of Num Lock and
// Caps Lock, so that neither lock gets in the way. Holding the keys down counts as
// one press. The grab ends with the object.
class GlobalShortcut {
public:
    // Fails, saying why, when the display is not X11, when no key of the keyboard
    // types the key, or when another client already holds the combination.
    static Result<std::unique_ptr<GlobalShortcut>> create(Accelerator const&, std::function<void()> on_press);
    GlobalShortcut(GlobalShortcut const&) = delete;
    GlobalShortcut& operator=(GlobalShortcut const&) = delete;
    ~GlobalShortcut();

private:
    GlobalShortcut(GdkDisplay*, std::function<void()> on_press);
    static GdkFilterReturn filter(GdkXEvent*, GdkEvent*, gpointer self);
    void ungrab();

    GdkDisplay* m_display;
    _XDisplay* m_xdisplay;
    unsigned long m_root { 0 };
    GObjectPtr<GdkWindow> m_root_window;
    std::function<void()> m_on_press;
    unsigned m_keycode { 0 };
    unsigned m_modifiers { 0 };
    std::vector<unsigned> m_grabbed; // modifier masks of the grabs in place
    unsigned m_ignored { 0 }; // Num Lock and Caps Lock
    bool m_held { false };
    bool m_filtering { false };
};

}
