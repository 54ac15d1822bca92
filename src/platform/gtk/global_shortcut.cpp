/*
 * Turns an `Accelerator` into an X keycode and modifier mask, grabs that combination on the root
 * window once for each lock state, and watches the root window's X events through a GDK filter.
 * `create()` works in order: it checks that the display is X11, maps the key, builds the
 * modifiers, asks for detectable auto-repeat, grabs under an error trap, and then installs the
 * filter. `filter()` swallows the grabbed key's matching presses and its releases, calling
 * `on_press` once per hold. The destructor removes the filter if one was installed and ungrabs
 * each mask that was asked for.
 */
#include "platform/gtk/global_shortcut.h"

#include <gdk/gdkx.h>

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <string>

namespace quarn::shell {

namespace {

KeySym keysym_of(ShortcutKey const& key)
{
    if (auto const* character = std::get_if<char>(&key)) {
        // The keysyms of the ASCII characters are their codes; a letter key is named
        // by its lower-case letter.
        char const c = *character;
        return (c >= 'A' && c <= 'Z') ? static_cast<KeySym>(c - 'A' + 'a') : static_cast<KeySym>(c);
    }
    NamedKey const named = std::get<NamedKey>(key);
    // Relies on `NamedKey` listing F1 to F24 and Num0 to Num9 with consecutive values. For
    // example, F5 gives `XK_F1 + 4` and Num3 gives `XK_KP_0 + 3`.
    auto const offset
        = [named](NamedKey first) { return static_cast<KeySym>(named) - static_cast<KeySym>(first); };
    switch (named) {
    case NamedKey::Space:
        return XK_space;
    case NamedKey::Enter:
        return XK_Return;
    case NamedKey::Tab:
        return XK_Tab;
    case NamedKey::Escape:
        return XK_Escape;
    case NamedKey::Backspace:
        return XK_BackSpace;
    case NamedKey::Insert:
        return XK_Insert;
    case NamedKey::Delete:
        return XK_Delete;
    case NamedKey::Home:
        return XK_Home;
    case NamedKey::End:
        return XK_End;
    case NamedKey::PageUp:
        return XK_Page_Up;
    case NamedKey::PageDown:
        return XK_Page_Down;
    case NamedKey::Up:
        return XK_Up;
    case NamedKey::Down:
        return XK_Down;
    case NamedKey::Left:
        return XK_Left;
    case NamedKey::Right:
        return XK_Right;
    case NamedKey::Plus:
        return XK_plus;
    case NamedKey::CapsLock:
        return XK_Caps_Lock;
    case NamedKey::NumLock:
        return XK_Num_Lock;
    case NamedKey::ScrollLock:
        return XK_Scroll_Lock;
    case NamedKey::PrintScreen:
        return XK_Print;
    case NamedKey::Pause:
        return XK_Pause;
    // The function keys and the keypad digits have consecutive keysyms.
    case NamedKey::F1:
    case NamedKey::F2:
    case NamedKey::F3:
    case NamedKey::F4:
    case NamedKey::F5:
    case NamedKey::F6:
    case NamedKey::F7:
    case NamedKey::F8:
    case NamedKey::F9:
    case NamedKey::F10:
    case NamedKey::F11:
    case NamedKey::F12:
    case NamedKey::F13:
    case NamedKey::F14:
    case NamedKey::F15:
    case NamedKey::F16:
    case NamedKey::F17:
    case NamedKey::F18:
    case NamedKey::F19:
    case NamedKey::F20:
    case NamedKey::F21:
    case NamedKey::F22:
    case NamedKey::F23:
    case NamedKey::F24:
        return XK_F1 + offset(NamedKey::F1);
    case NamedKey::Num0:
    case NamedKey::Num1:
    case NamedKey::Num2:
    case NamedKey::Num3:
    case NamedKey::Num4:
    case NamedKey::Num5:
    case NamedKey::Num6:
    case NamedKey::Num7:
    case NamedKey::Num8:
    case NamedKey::Num9:
        return XK_KP_0 + offset(NamedKey::Num0);
    case NamedKey::NumAdd:
        return XK_KP_Add;
    case NamedKey::NumSubtract:
        return XK_KP_Subtract;
    case NamedKey::NumMultiply:
        return XK_KP_Multiply;
    case NamedKey::NumDivide:
        return XK_KP_Divide;
    case NamedKey::NumDecimal:
        return XK_KP_Decimal;
    case NamedKey::VolumeUp:
        return XF86XK_AudioRaiseVolume;
    case NamedKey::VolumeDown:
        return XF86XK_AudioLowerVolume;
    case NamedKey::VolumeMute:
        return XF86XK_AudioMute;
    case NamedKey::MediaPlayPause:
        return XF86XK_AudioPlay;
    case NamedKey::MediaStop:
        return XF86XK_AudioStop;
    case NamedKey::MediaNext:
        return XF86XK_AudioNext;
    case NamedKey::MediaPrevious:
        return XF86XK_AudioPrev;
    }
    // `NoSymbol` for a value that the switch does not name.
    return NoSymbol;
}

// The modifier bit that a modifier key sets in this keyboard map, or the usual one
// when the map binds the key to none.
unsigned modifier_mask(Display* display, KeySym key, unsigned usual)
{
    // Asks the keyboard map which modifier bits the keycode of this keysym sets. For example,
    // Super_L bound to Mod4 gives `Mod4Mask`, and an unbound Super_L gives 0, so `usual` is used.
    unsigned const mask = XkbKeysymToModifiers(display, key);
    return mask ? mask : usual;
}

// `LockMask` is not among these bits, so Caps Lock never takes part in the comparison in
// `filter()`.
constexpr unsigned modifier_bits
    = ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

}

GlobalShortcut::GlobalShortcut(GdkDisplay* display, std::function<void()> on_press)
    : m_display(display)
    , m_xdisplay(GDK_DISPLAY_XDISPLAY(display))
    , m_on_press(std::move(on_press))
{
}

Result<std::unique_ptr<GlobalShortcut>> GlobalShortcut::create(
    Accelerator const& accelerator, std::function<void()> on_press)
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) {
        std::string const name = display ? gdk_display_get_name(display) : "none";
        return fail("the display `" + name + "` is not X11, and a global shortcut here is a key grab of X11");
    }
    // The constructor is private, so `make_unique` cannot reach it.
    std::unique_ptr<GlobalShortcut> shortcut(new GlobalShortcut(display, std::move(on_press)));
    Display* x = shortcut->m_xdisplay;
    shortcut->m_root = DefaultRootWindow(x);

    KeySym const keysym = keysym_of(accelerator.key);
    // 0 means no key of the current keyboard map types this keysym.
    shortcut->m_keycode = XKeysymToKeycode(x, keysym);
    if (shortcut->m_keycode == 0) {
        char const* name = XKeysymToString(keysym);
        return fail(std::string("no key of the keyboard types `") + (name ? name : "?") + "`");
    }

    unsigned modifiers = 0;
    if (accelerator.has(Modifier::Shift))
        modifiers |= ShiftMask;
    if (accelerator.has(Modifier::Control))
        modifiers |= ControlMask;
    if (accelerator.has(Modifier::Alt))
        modifiers |= modifier_mask(x, XK_Alt_L, Mod1Mask);
    if (accelerator.has(Modifier::Super))
        modifiers |= modifier_mask(x, XK_Super_L, Mod4Mask);
    shortcut->m_modifiers = modifiers;
    // 0 when the map binds Num Lock to no modifier; then only Caps Lock is ignored.
    unsigned const num_lock = XkbKeysymToModifiers(x, XK_Num_Lock);
    shortcut->m_ignored = LockMask | num_lock;

    // Without detectable auto-repeat a held key would arrive as a release and a press
    // again and again; with it, repeats are presses without releases in between.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(x, True, &detectable);

    // With Num Lock on Mod2 this gives four grabs: none, Lock, Mod2 and Mod2|Lock. Without Num
    // Lock it gives two.
    std::vector<unsigned> locks { 0, LockMask };
    if (num_lock) {
        locks.push_back(num_lock);
        locks.push_back(num_lock | LockMask);
    }
    // A grab that another client holds is refused with BadAccess, which arrives
    // later, as an error event: the trap waits for the server's answer to all of them.
    gdk_x11_display_error_trap_push(display);
    for (unsigned lock : locks) {
        XGrabKey(x, static_cast<int>(shortcut->m_keycode), modifiers | lock, shortcut->m_root, False,
            GrabModeAsync, GrabModeAsync);
        // Recorded before the server's answer is known. On a failed return, destroying `shortcut`
        // ungrabs these masks, and the filter is left alone because `m_filtering` is still false.
        shortcut->m_grabbed.push_back(modifiers | lock);
    }
    int const error = gdk_x11_display_error_trap_pop(display);
    if (error != 0) {
        if (error == BadAccess)
            return fail("another X client has already taken this key combination");
        return fail("the X server refused the key grab (X error " + std::to_string(error) + ")");
    }

    // A foreign `GdkWindow` wraps the X root window so GDK can filter its events; `adopt` takes
    // over the returned reference.
    shortcut->m_root_window
        = GObjectPtr<GdkWindow>::adopt(gdk_x11_window_foreign_new_for_display(display, shortcut->m_root));
    gdk_window_add_filter(shortcut->m_root_window.get(), filter, shortcut.get());
    shortcut->m_filtering = true;
    return shortcut;
}

GlobalShortcut::~GlobalShortcut()
{
    if (m_filtering)
        gdk_window_remove_filter(m_root_window.get(), filter, this);
    ungrab();
}

void GlobalShortcut::ungrab()
{
    if (m_grabbed.empty())
        return;
    // Errors are ignored here, since some of the recorded grabs may never have been granted.
    gdk_x11_display_error_trap_push(m_display);
    for (unsigned mask : m_grabbed)
        XUngrabKey(m_xdisplay, static_cast<int>(m_keycode), mask, m_root);
    gdk_x11_display_error_trap_pop_ignored(m_display);
    m_grabbed.clear();
}

GdkFilterReturn GlobalShortcut::filter(GdkXEvent* native, GdkEvent*, gpointer data)
{
    auto* self = static_cast<GlobalShortcut*>(data);
    auto const* event = static_cast<XEvent const*>(native);
    // Other events, and other keys, go on to GDK unchanged.
    if ((event->type != KeyPress && event->type != KeyRelease) || event->xkey.keycode != self->m_keycode)
        return GDK_FILTER_CONTINUE;
    // Any release of the keycode ends the hold and is swallowed, whatever the modifiers.
    if (event->type == KeyRelease) {
        self->m_held = false;
        return GDK_FILTER_REMOVE;
    }
    // Lock bits are masked off before comparing. For example, Ctrl+Alt pressed with Num Lock on
    // Mod2 has state Control|Mod1|Mod2, which leaves Control|Mod1 and matches. An extra Shift does
    // not match.
    if ((event->xkey.state & modifier_bits & ~self->m_ignored) != self->m_modifiers)
        return GDK_FILTER_CONTINUE;
    // With detectable auto-repeat, repeats arrive as presses with no release in between and are
    // swallowed here.
    if (self->m_held)
        return GDK_FILTER_REMOVE;
    self->m_held = true;
    // Runs inside GDK's event processing for the root window, once per hold.
    self->m_on_press();
    return GDK_FILTER_REMOVE;
}

}
