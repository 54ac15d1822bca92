// The view window over a real headless Chromium, under wine: the page's pixels read
// back from the window, and keys and mouse sent with SendInput through wine's input
// to the page's own event handlers. with_chromium.py starts the browser and hands
// its endpoint over in WEBVIEW2_STANDIN_DEVTOOLS.
#include "accelerator_key_args.h"
#include "devtools.h"
#include "key_names.h"
#include "ui_queue.h"
#include "view_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace standin {
namespace {

using namespace std::chrono_literals;

// The names a page reads of keys whose name, code or side the virtual key alone does
// not give, with the keyboard as the message found it (US layout).
TEST(KeyNames, NameTheKeyItsCodeAndItsSide)
{
    // Each case pairs a key message (virtual key, scan code, extended bit and the modifiers held)
    // with the key, code and location a page should read; the cases pair location 1 with left-hand
    // keys, 2 with right-hand keys and 3 with numpad keys.
    struct Case {
        UINT key;
        UINT scan_code;
        bool extended;
        std::vector<int> held;
        KeyNames names;
    };
    // Examples: VK_RETURN with scan 0x1C reads as Enter, but with the extended bit as NumpadEnter
    // at location 3. Ctrl leaves VK_OEM_PLUS as "=", while Ctrl+Shift makes it "+", so only Shift
    // changes the key name.
    Case const cases[] = {
        { 'A', 0x1E, false, {}, { "a", "KeyA", 0 } },
        { 'A', 0x1E, false, { VK_SHIFT }, { "A", "KeyA", 0 } },
        { 'A', 0x1E, false, { VK_CONTROL }, { "a", "KeyA", 0 } },
        { 'A', 0x1E, false, { VK_CONTROL, VK_MENU, VK_SHIFT }, { "A", "KeyA", 0 } },
        { '7', 0x08, false, { VK_SHIFT }, { "&", "Digit7", 0 } },
        { VK_OEM_PLUS, 0x0D, false, { VK_CONTROL }, { "=", "Equal", 0 } },
        { VK_OEM_PLUS, 0x0D, false, { VK_CONTROL, VK_SHIFT }, { "+", "Equal", 0 } },
        { VK_OEM_2, 0x35, false, {}, { "/", "Slash", 0 } },
        { VK_SPACE, 0x39, false, {}, { " ", "Space", 0 } },
        { VK_NUMPAD7, 0x47, false, {}, { "7", "Numpad7", 3 } },
        { VK_ADD, 0x4E, false, {}, { "+", "NumpadAdd", 3 } },
        { VK_RETURN, 0x1C, false, {}, { "Enter", "Enter", 0 } },
        { VK_RETURN, 0x1C, true, {}, { "Enter", "NumpadEnter", 3 } },
        { VK_SHIFT, 0x2A, false, {}, { "Shift", "ShiftLeft", 1 } },
        { VK_SHIFT, 0x36, false, {}, { "Shift", "ShiftRight", 2 } },
        { VK_CONTROL, 0x1D, true, {}, { "Control", "ControlRight", 2 } },
        { VK_MENU, 0x38, false, {}, { "Alt", "AltLeft", 1 } },
        { VK_LWIN, 0x5B, true, {}, { "Meta", "MetaLeft", 1 } },
        { VK_LEFT, 0x4B, true, { VK_MENU }, { "ArrowLeft", "ArrowLeft", 0 } },
        { VK_F11, 0x57, false, {}, { "F11", "F11", 0 } },
        { VK_ESCAPE, 0x01, false, {}, { "Escape", "Escape", 0 } },
    };
    for (auto const& [key, scan_code, extended, held, expected] : cases) {
        // A keyboard state as GetKeyboardState fills it: the high bit 0x80 marks a key as down,
        // and every other key reads as up.
        BYTE keyboard[256] {};
        for (int modifier : held)
            keyboard[modifier] = 0x80;
        // The lparam is laid out as a WM_KEYDOWN's: repeat count 1 in the low word, scan code in
        // bits 16 to 23 and the extended flag in bit 24. For example, 'A' with scan 0x1E gives
        // 0x001E0001, and right Control (0x1D, extended) gives 0x011D0001.
        LPARAM const lparam = 1 | (static_cast<LPARAM>(scan_code) << 16) | (extended ? 1 << 24 : 0);
        KeyNames const names = key_names(key, lparam, keyboard);
        // Streaming the virtual key shows which case failed.
        EXPECT_EQ(names.key, expected.key) << key;
        EXPECT_EQ(names.code, expected.code) << key;
        EXPECT_EQ(names.location, expected.location) << key;
    }
}

// The same size goes to Emulation.setDeviceMetricsOverride in SetUp, so the page's frames match
// the view exactly.
constexpr int view_width = 400;
constexpr int view_height = 300;
// The view sits inside the program's window, away from its corner.
constexpr RECT view_bounds { 10, 20, 10 + view_width, 20 + view_height };

// Runs this thread's messages for at least `time`. call(), eventually() and shows() depend on it
// for answers and painting to get through while they wait.
void pump(std::chrono::milliseconds time)
{
    auto const end = std::chrono::steady_clock::now() + time;
    // A do-while loop, so even a zero time drains the queue once.
    do {
        // With no handles and a 10 ms timeout, this sleeps until any message arrives or 10 ms
        // pass, instead of spinning.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // TranslateMessage makes the WM_CHAR messages that the view types characters from.
            // Without it, the text field would get key downs but no text.
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    } while (std::chrono::steady_clock::now() < end);
}

// Every key the page sees, as "down KEY CODE MODIFIERS", "up KEY" and "press KEY",
// and its mouse events; a text field that has the focus.
constexpr char logging_page[] = R"(data:text/html,<!doctype html>
<body style="margin:0;height:3000px"><input id=field autofocus>
<script>
var log = [];
function mods(e) { return (e.ctrlKey ? "C" : "") + (e.altKey ? "A" : "") + (e.shiftKey ? "S" : "") + (e.metaKey ? "M" : ""); }
addEventListener("keydown", e => log.push("down " + e.key + " " + e.code + " " + mods(e)));
addEventListener("keyup", e => log.push("up " + e.key));
addEventListener("keypress", e => log.push("press " + e.key));
for (let type of ["mousedown", "mouseup", "click", "dblclick", "contextmenu"])
  addEventListener(type, e => log.push(type + " " + e.button + " " + e.clientX + "," + e.clientY + " " + e.detail + " " + mods(e)));
addEventListener("wheel", e => log.push("wheel " + e.deltaY + " " + mods(e)));
addEventListener("contextmenu", e => e.preventDefault());
// The browser goes back on the mouse's back button unless the page stops it.
addEventListener("mouseup", e => e.button == 3 && e.preventDefault());
</script>)";

// One browser connection serves the whole suite. Each test gets a fresh program window, page
// target, session and view.
class ViewWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The view decodes frames with WIC, which needs COM on this thread.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        s_queue = UiQueue::create();
        // The queue is made first because connect takes it; TearDownTestSuite drops them in
        // reverse order.
        s_devtools = DevTools::connect(DevTools::endpoint_from_environment(), s_queue);
    }
    static void TearDownTestSuite()
    {
        s_devtools.reset();
        s_queue.reset();
    }

    void SetUp() override
    {
        // Checked per test, so each test fails with the reason when no browser answered.
        ASSERT_TRUE(s_devtools && s_devtools->connected()) << "no browser at WEBVIEW2_STANDIN_DEVTOOLS";
        WNDCLASSEXW window_class {};
        window_class.cbSize = sizeof window_class;
        // The program's window does nothing of its own. AltF4ClosesTheProgramsWindow swaps in
        // close_recorder to see the close.
        window_class.lpfnWndProc = DefWindowProcW;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
        window_class.lpszClassName = L"ViewWindowTestProgram";
        // From the second test on, the class is already registered and this call fails. The first
        // registration, with the same values, stays in use.
        RegisterClassExW(&window_class);
        m_program = CreateWindowExW(0, window_class.lpszClassName, L"view window test", WS_OVERLAPPEDWINDOW,
            50, 50, 480, 400, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(m_program);
        // SendInput goes to the foreground window's focus, so the program must be shown and in
        // front.
        ShowWindow(m_program, SW_SHOWNORMAL);
        SetForegroundWindow(m_program);

        // A fresh tab for each test, so a page's log, zoom and history never carry over to the
        // next test.
        Json const target = call("Target.createTarget", { { "url", "about:blank" } });
        m_target = target.value("targetId", "");
        Json const attached
            = call("Target.attachToTarget", { { "targetId", m_target }, { "flatten", true } });
        m_session = attached.value("sessionId", "");
        ASSERT_FALSE(m_session.empty());
        // What the controller does with its bounds.
        call("Emulation.setDeviceMetricsOverride",
            { { "width", view_width }, { "height", view_height }, { "deviceScaleFactor", 1 },
                { "mobile", false } },
            m_session);
        m_view = std::make_unique<ViewWindow>(m_program, s_devtools, m_session);
        ASSERT_TRUE(m_view->handle());
        // Bounds are set first, so the screencast that showing starts has the view's size.
        m_view->set_bounds(view_bounds);
        m_view->set_visible(true);
    }

    void TearDown() override
    {
        // The view goes before its parent window and its target, while both still exist.
        m_view.reset();
        // Guarded because SetUp may have stopped at an ASSERT before these were set.
        if (!m_target.empty())
            call("Target.closeTarget", { { "targetId", m_target } });
        if (m_program)
            DestroyWindow(m_program);
    }

    // The call's result, with the thread's messages run meanwhile; an error fails the
    // test.
    Json call(std::string const& method, Json params, std::string const& session = {})
    {
        // The reply callback writes to these locals; the loop below pumps messages until it has
        // run or 10 s pass.
        bool answered = false;
        Json answer;
        s_devtools->call(
            method, std::move(params), session, [&](Json const& result, std::string const& error) {
                EXPECT_EQ(error, "") << method;
                answer = result;
                answered = true;
            });
        auto const end = std::chrono::steady_clock::now() + 10s;
        while (!answered && std::chrono::steady_clock::now() < end)
            pump(5ms);
        EXPECT_TRUE(answered) << method << " had no answer";
        return answer;
    }

    Json evaluate(std::string const& expression)
    {
        Json const result = call(
            "Runtime.evaluate", { { "expression", expression }, { "returnByValue", true } }, m_session);
        // With returnByValue, the page's value sits in result.value. A missing value, such as
        // undefined, gives a null Json.
        return result.contains("result") ? result["result"].value("value", Json()) : Json();
    }

    // True once the expression gives `expected`, within a few seconds.
    bool eventually(std::string const& expression, Json const& expected)
    {
        // Polls every 50 ms for up to 8 s, pumping messages in between so the page and the view
        // keep running.
        auto const end = std::chrono::steady_clock::now() + 8s;
        while (std::chrono::steady_clock::now() < end) {
            if (evaluate(expression) == expected)
                return true;
            pump(50ms);
        }
        return false;
    }

    void load(std::string const& address)
    {
        call("Page.navigate", { { "url", address } }, m_session);
        // An ASSERT here ends only load(); the calling test goes on with the failure recorded.
        ASSERT_TRUE(eventually("document.readyState", "complete"));
    }

    // The page's key log, from its start.
    std::vector<std::string> key_log()
    {
        Json const log = evaluate("log");
        // An empty list when the page has no array named log.
        return log.is_array() ? log.get<std::vector<std::string>>() : std::vector<std::string> {};
    }

    // Logs the marker key "m" and waits until the page has it: every key sent before
    // it has then reached the page or never will.
    void settle()
    {
        // Keys reach the page in the order sent, so once M's release is logged, every earlier key
        // has been handled.
        press({ 'M' });
        ASSERT_TRUE(eventually("log.includes('up m')", true));
    }

    // The pixel of the view at x, y of its client area, as the window shows it.
    COLORREF pixel(int x, int y)
    {
        // Pending frames are handled first. UpdateWindow then paints any invalid area at once, so
        // GetPixel reads what the window shows now.
        pump(20ms);
        UpdateWindow(m_view->handle());
        HDC const dc = GetDC(m_view->handle());
        COLORREF const colour = GetPixel(dc, x, y);
        ReleaseDC(m_view->handle(), dc);
        return colour;
    }

    bool shows(int x, int y, COLORREF colour)
    {
        auto const end = std::chrono::steady_clock::now() + 8s;
        while (std::chrono::steady_clock::now() < end) {
            if (pixel(x, y) == colour)
                return true;
            pump(50ms);
        }
        return false;
    }

    // Presses the keys in order and releases them in reverse, through the system's
    // input, as a keyboard would.
    static void press(std::vector<WORD> const& keys)
    {
        // All downs and ups go in one SendInput, so no other input can fall between them.
        std::vector<INPUT> inputs;
        auto add = [&inputs](WORD key, DWORD flags) {
            INPUT input {};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = key;
            // Real scan codes go with each key, because key names and PhysicalKeyStatus read them;
            // the Escape check expects 0x01.
            input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
            // The extended bit tells the arrows and the right Ctrl and Alt keys apart from the
            // keys that share their scan codes, such as numpad 4 for Left.
            bool const extended = key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN
                || key == VK_RCONTROL || key == VK_RMENU;
            input.ki.dwFlags = flags | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
            inputs.push_back(input);
        };
        for (auto key : keys)
            add(key, 0);
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            add(*key, KEYEVENTF_KEYUP);
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
        // Gives the view time to handle the messages before the next step.
        pump(30ms);
    }

    // A mouse event at x, y of the view's client area.
    void mouse(int x, int y, DWORD flags, DWORD data = 0)
    {
        POINT at { x, y };
        // SetCursorPos takes screen coordinates. The event itself has no move or absolute flag, so
        // it happens where the cursor now is.
        ClientToScreen(m_view->handle(), &at);
        SetCursorPos(at.x, at.y);
        INPUT input {};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = flags;
        // For X buttons this is XBUTTON1 or XBUTTON2; for the wheel, the signed delta in
        // WHEEL_DELTA steps.
        input.mi.mouseData = data;
        SendInput(1, &input, sizeof input);
        pump(30ms);
    }

    // The program's window procedure while a test waits for its close.
    static LRESULT CALLBACK close_recorder(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        // The low four bits of a WM_SYSCOMMAND's wparam are for the system, so they are masked off
        // before comparing with SC_CLOSE.
        if (message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_CLOSE) {
            s_close_asked = true;
            // Returning 0 keeps the window alive, so TearDown can still destroy it.
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    // Static, because the window procedure has no fixture to reach. close_recorder only ever sets
    // it.
    static inline bool s_close_asked { false };
    static inline std::shared_ptr<UiQueue> s_queue;
    static inline std::shared_ptr<DevTools> s_devtools;
    HWND m_program { nullptr };
    std::string m_target;
    std::string m_session;
    std::unique_ptr<ViewWindow> m_view;
};

TEST_F(ViewWindowTest, ShowsThePagesPixelsAndFollowsItsChanges)
{
    load("data:text/html,<body style='margin:0;background:rgb(10,200,60)'>"
         "<div "
         "style='position:absolute;left:100px;top:50px;width:40px;height:30px;background:rgb(200,20,20)'>");
    // The green body at a corner, the inside of the red box (100 to 140 across, 50 to 80 down),
    // and the view's last pixel, 399 by 299, which shows the frame fills the whole view.
    EXPECT_TRUE(shows(5, 5, RGB(10, 200, 60)));
    EXPECT_TRUE(shows(120, 65, RGB(200, 20, 20)));
    EXPECT_TRUE(shows(view_width - 1, view_height - 1, RGB(10, 200, 60)));

    evaluate("document.body.style.background = 'rgb(0,0,255)'");
    EXPECT_TRUE(shows(5, 5, RGB(0, 0, 255)));

    // Hidden, the screencast stops; shown again, the page as it now is.
    m_view->set_visible(false);
    EXPECT_FALSE(IsWindowVisible(m_view->handle()));
    // The page changes while the view is hidden. Yellow, rather than the old blue, then proves a
    // new frame came after showing.
    evaluate("document.body.style.background = 'rgb(250,250,0)'");
    m_view->set_visible(true);
    EXPECT_TRUE(IsWindowVisible(m_view->handle()));
    EXPECT_TRUE(shows(5, 5, RGB(250, 250, 0)));

    // Larger bounds: the window grows and frames of the new size fill it.
    m_view->set_bounds({ 10, 20, 10 + view_width + 40, 20 + view_height + 30 });
    // The view does not resize the page itself; as in SetUp, the test does what the controller
    // would.
    call("Emulation.setDeviceMetricsOverride",
        { { "width", view_width + 40 }, { "height", view_height + 30 }, { "deviceScaleFactor", 1 },
            { "mobile", false } },
        m_session);
    // The point 435 by 325 lies outside the old 400 by 300 area, so only a frame of the new size
    // can paint it.
    EXPECT_TRUE(shows(view_width + 35, view_height + 25, RGB(250, 250, 0)));
    evaluate("document.body.style.background = 'rgb(0,250,250)'");
    EXPECT_TRUE(shows(view_width + 35, view_height + 25, RGB(0, 250, 250)));
}

TEST_F(ViewWindowTest, KeepsShowingThePageAcrossNavigations)
{
    // The second page replaces the first under the same session, and its colour must still come
    // through.
    load("data:text/html,<body style='background:rgb(30,60,90)'>");
    EXPECT_TRUE(shows(50, 50, RGB(30, 60, 90)));
    load("data:text/html,<body style='background:rgb(90,30,60)'>");
    EXPECT_TRUE(shows(50, 50, RGB(90, 30, 60)));
}

TEST_F(ViewWindowTest, TypingReachesTheFocusedField)
{
    load(logging_page);
    m_view->focus();
    press({ 'A' });
    press({ 'B' });
    press({ 'X' });
    press({ VK_BACK });
    press({ VK_SHIFT, 'C' });
    press({ VK_LEFT });
    press({ VK_OEM_PERIOD });
    press({ VK_SPACE });
    // Traced: a, b and x give "abx"; Backspace leaves "ab"; Shift+C gives "abC"; Left puts the
    // caret before C; the period gives "ab.C"; Space gives "ab. C".
    EXPECT_TRUE(eventually("field.value", "ab. C")) << evaluate("field.value");
    settle();
    std::vector<std::string> const log = key_log();
    // Each down entry ends in a space, as no modifier is held. Space's key is " ", hence three
    // spaces between "down" and "Space".
    for (char const* seen : { "down a KeyA ", "press a", "down C KeyC S", "press C", "down Shift ShiftLeft S",
             "down Backspace Backspace ", "down ArrowLeft ArrowLeft ", "down . Period ", "down   Space " })
        EXPECT_NE(std::find(log.begin(), log.end(), seen), log.end()) << seen;
}

// With the browser's own keys off, as the program sets them, every shortcut reaches
// the page's handlers with its key, code and modifiers.
TEST_F(ViewWindowTest, ShortcutsReachThePageWithTheirKeyCodeAndModifiers)
{
    // Zoom control, browser keys and developer tools are all off, so the view keeps no key for the
    // browser.
    m_view->set_browser_key_settings({ [] { return false; }, [] { return false; }, [] { return false; } });
    load(logging_page);
    m_view->focus();
    struct Case {
        std::vector<WORD> keys;
        char const* seen;
    };
    Case const cases[] = {
        { { VK_CONTROL, VK_OEM_PLUS }, "down = Equal C" },
        { { VK_CONTROL, VK_OEM_MINUS }, "down - Minus C" },
        { { VK_CONTROL, '0' }, "down 0 Digit0 C" },
        { { VK_CONTROL, 'F' }, "down f KeyF C" },
        { { VK_CONTROL, VK_SHIFT, 'I' }, "down I KeyI CS" },
        { { VK_CONTROL, 'R' }, "down r KeyR C" },
        { { VK_F5 }, "down F5 F5 " },
        { { VK_F11 }, "down F11 F11 " },
        { { VK_F12 }, "down F12 F12 " },
        { { VK_ESCAPE }, "down Escape Escape " },
        { { VK_MENU, VK_LEFT }, "down ArrowLeft ArrowLeft A" },
        { { VK_RETURN }, "down Enter Enter " },
    };
    // Each shortcut is waited for before the next one is pressed.
    for (auto const& [keys, seen] : cases) {
        press(keys);
        EXPECT_TRUE(eventually("log.includes('" + std::string(seen) + "')", true)) << seen;
    }
    // Enter also yields a keypress, unlike the shortcuts.
    EXPECT_TRUE(eventually("log.includes('press Enter')", true));
    // Ctrl+R and F5 did not reload: the log is still there.
    settle();
}

TEST_F(ViewWindowTest, TheAcceleratorHandlerSeesAcceleratorKeysFirstAndHandledKeysStopThere)
{
    m_view->set_browser_key_settings({ [] { return false; }, [] { return false; }, [] { return false; } });
    load(logging_page);
    m_view->focus();
    struct Seen {
        COREWEBVIEW2_KEY_EVENT_KIND kind;
        UINT key;
        COREWEBVIEW2_PHYSICAL_KEY_STATUS status;
    };
    std::vector<Seen> seen;
    m_view->set_accelerator_handler([&seen](AcceleratorKeyArgs* args) {
        Seen one {};
        UINT key = 0;
        args->get_KeyEventKind(&one.kind);
        args->get_VirtualKey(&key);
        args->get_PhysicalKeyStatus(&one.status);
        one.key = key;
        seen.push_back(one);
        // The handler runs inside the key's message, so GetKeyState shows Ctrl as held for that
        // very press.
        if (key == 'F' && (GetKeyState(VK_CONTROL) & 0x8000))
            args->put_Handled(TRUE);
    });
    press({ 'A' }); // types a character: no accelerator
    press({ VK_SHIFT }); // never one
    press({ VK_ESCAPE }); // always one
    press({ VK_F11 }); // types nothing
    press({ VK_CONTROL, 'F' }); // handled: the page never sees it
    press({ VK_MENU, VK_LEFT });
    settle();

    auto const count = [&seen](UINT key, COREWEBVIEW2_KEY_EVENT_KIND kind) {
        return std::count_if(
            seen.begin(), seen.end(), [&](Seen const& one) { return one.key == key && one.kind == kind; });
    };
    // Character keys and lone modifiers never reach the handler. Escape, F11, Ctrl+F and Alt+Left
    // reach it once per down, with Alt making the kinds system keys.
    EXPECT_EQ(count('A', COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN), 0);
    EXPECT_EQ(count(VK_SHIFT, COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN), 0);
    EXPECT_EQ(count(VK_ESCAPE, COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN), 1);
    EXPECT_EQ(count(VK_ESCAPE, COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP), 1);
    EXPECT_EQ(count(VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN), 1);
    EXPECT_EQ(count('F', COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN), 1);
    EXPECT_EQ(count(VK_LEFT, COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN), 1);
    EXPECT_EQ(count(VK_LEFT, COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP), 1);
    // Escape's scan code comes from MapVirtualKeyW in press(). IsKeyReleased is true only for its
    // key up.
    for (Seen const& one : seen) {
        if (one.key == VK_ESCAPE) {
            EXPECT_EQ(one.status.ScanCode, 0x01u);
            EXPECT_EQ(one.status.IsKeyReleased, one.kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP);
        }
    }

    std::vector<std::string> const log = key_log();
    auto const saw
        = [&log](char const* line) { return std::find(log.begin(), log.end(), line) != log.end(); };
    EXPECT_TRUE(saw("down Escape Escape "));
    EXPECT_TRUE(saw("down F11 F11 "));
    // Ctrl+F was marked handled, so its key down never reached the page.
    EXPECT_FALSE(saw("down f KeyF C"));
    EXPECT_TRUE(saw("down ArrowLeft ArrowLeft A"));
}

// A handler may close the controller, and with it the view window, inside the event.
TEST_F(ViewWindowTest, AHandlerThatClosesTheViewEndsTheKeyThere)
{
    load(logging_page);
    m_view->focus();
    HWND const view = m_view->handle();
    // Destroys the view, and its window, while the view is still handling the key's message.
    m_view->set_accelerator_handler([this](AcceleratorKeyArgs*) { m_view.reset(); });
    press({ VK_ESCAPE });
    pump(300ms);
    EXPECT_FALSE(m_view);
    EXPECT_FALSE(IsWindow(view));
    // evaluate uses the session, not the view, so it still works; an empty log means Escape went
    // no further.
    EXPECT_EQ(evaluate("log.length"), 0);
}

// Alt+F4 passes the handler, then goes to the program's window as a close.
TEST_F(ViewWindowTest, AltF4ClosesTheProgramsWindow)
{
    load(logging_page);
    m_view->focus();
    bool seen = false;
    m_view->set_accelerator_handler([&seen](AcceleratorKeyArgs* args) {
        UINT key = 0;
        args->get_VirtualKey(&key);
        seen = seen || key == VK_F4;
    });
    // The class's DefWindowProcW would destroy the window on SC_CLOSE. close_recorder records the
    // close instead and is swapped back before TearDown.
    SetWindowLongPtrW(m_program, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&close_recorder));
    press({ VK_MENU, VK_F4 });
    pump(300ms);
    SetWindowLongPtrW(m_program, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
    EXPECT_TRUE(seen);
    // The view passes Alt+F4 on to DefWindowProcW, which asks the top-level program window to
    // close.
    EXPECT_TRUE(s_close_asked);
}

// The runtime's zoom keys, on by default, change the page's scale on key down and keep
// the press from the page; the key's release still reaches it. Off in the settings or
// for one key, the page has the key and the scale stays.
TEST_F(ViewWindowTest, ZoomKeysZoomWhileTheZoomControlAndTheBrowserKeysAreOn)
{
    bool zoom_control = true;
    bool browser_keys = true;
    m_view->set_browser_key_settings(
        { [&] { return zoom_control; }, [&] { return browser_keys; }, [] { return true; } });
    bool enable_this_key = true;
    // Sets IsBrowserAcceleratorKeyEnabled on every key, so a single key can be taken from the
    // browser.
    m_view->set_accelerator_handler(
        [&](AcceleratorKeyArgs* args) { args->put_IsBrowserAcceleratorKeyEnabled(enable_this_key); });
    load(logging_page);
    m_view->focus();

    press({ VK_CONTROL, VK_OEM_PLUS });
    // Each Ctrl+= moves one of the runtime's zoom levels up, 100 to 110 to 125; Ctrl+0 goes back
    // to 100.
    EXPECT_TRUE(eventually("Math.round(visualViewport.scale * 100)", 110));
    press({ VK_CONTROL, VK_OEM_PLUS });
    EXPECT_TRUE(eventually("Math.round(visualViewport.scale * 100)", 125));
    press({ VK_CONTROL, '0' });
    EXPECT_TRUE(eventually("Math.round(visualViewport.scale * 100)", 100));
    settle();
    std::vector<std::string> const log = key_log();
    // The zoom key's down is kept from the page, but its release still arrives as "up =".
    EXPECT_EQ(std::find(log.begin(), log.end(), "down = Equal C"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "up ="), log.end());

    // In each case the zoom control, the browser keys or this key's own switch is off. Ctrl+Minus
    // must then reach the page, and the scale must stay at 100.
    for (auto const& [zoom, all, this_key] : { std::tuple { false, true, true },
             std::tuple { true, false, false }, std::tuple { true, true, false } }) {
        zoom_control = zoom;
        browser_keys = all;
        enable_this_key = this_key;
        // Clears the log, so an earlier case's entry cannot pass this one.
        evaluate("log = []");
        press({ VK_CONTROL, VK_OEM_MINUS });
        EXPECT_TRUE(eventually("log.includes('down - Minus C')", true)) << zoom << all << this_key;
        EXPECT_EQ(evaluate("Math.round(visualViewport.scale * 100)"), 100);
    }
}

TEST_F(ViewWindowTest, ReloadAndDeveloperToolsKeysFollowTheirSettings)
{
    bool browser_keys = true;
    bool dev_tools = true;
    m_view->set_browser_key_settings(
        { [] { return false; }, [&] { return browser_keys; }, [&] { return dev_tools; } });
    load(logging_page);
    m_view->focus();

    // F12 opens the developer tools, which the stand-in says on standard error; the
    // page does not have the key.
    testing::internal::CaptureStderr();
    press({ VK_F12 });
    press({ VK_CONTROL, VK_SHIFT, 'I' });
    settle();
    std::string const said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said,
        "webview2-standin: the developer tools would open\n"
        "webview2-standin: the developer tools would open\n");
    EXPECT_EQ(evaluate("log.some(l => l.startsWith('down F12') || l.startsWith('down I'))"), false);

    // A reload drops window.kept, so waiting for it to be undefined on a complete document shows a
    // reload happened.
    evaluate("window.kept = true");
    press({ VK_CONTROL, 'R' });
    EXPECT_TRUE(eventually("window.kept === undefined && document.readyState == 'complete'", true));
    evaluate("window.kept = true");
    press({ VK_F5 });
    EXPECT_TRUE(eventually("window.kept === undefined && document.readyState == 'complete'", true));

    dev_tools = false;
    press({ VK_F12 });
    // With developer tools off, F12 goes to the page.
    EXPECT_TRUE(eventually("log.includes('down F12 F12 ')", true));
    browser_keys = false;
    dev_tools = true;
    evaluate("window.kept = true");
    press({ VK_CONTROL, 'R' });
    press({ VK_F12 });
    press({ VK_MENU, VK_LEFT });
    // With browser keys off, F12 reaches the page even with developer tools on. Two F12 downs are
    // counted: the one from the press with developer tools off and this one, since nothing
    // reloaded in between.
    EXPECT_TRUE(
        eventually("log.includes('down r KeyR C') && log.filter(l => l == 'down F12 F12 ').length == 2 "
                   "&& log.includes('down ArrowLeft ArrowLeft A')",
            true));
    // Ctrl+R went to the page, and the page was not reloaded.
    EXPECT_EQ(evaluate("window.kept"), true);

    // Alt+Left is the browser's Back, which Chromium itself does when the page lets
    // the key pass.
    browser_keys = true;
    press({ VK_MENU, VK_LEFT });
    // Reloads add no history entry, so Back leads from the logging page to the tab's first
    // address, about:blank.
    EXPECT_TRUE(eventually("location.href", "about:blank"));
}

TEST_F(ViewWindowTest, MouseButtonsAndTheWheelReachThePageAtTheirPlace)
{
    m_view->set_browser_key_settings({ [] { return true; }, [] { return true; }, [] { return true; } });
    load(logging_page);
    // Two quick presses at one point count as a double click: the second mousedown has detail 2,
    // and a dblclick follows.
    mouse(150, 120, MOUSEEVENTF_LEFTDOWN);
    mouse(150, 120, MOUSEEVENTF_LEFTUP);
    mouse(150, 120, MOUSEEVENTF_LEFTDOWN);
    mouse(150, 120, MOUSEEVENTF_LEFTUP);
    mouse(60, 70, MOUSEEVENTF_RIGHTDOWN);
    mouse(60, 70, MOUSEEVENTF_RIGHTUP);
    mouse(60, 70, MOUSEEVENTF_XDOWN, XBUTTON1);
    mouse(60, 70, MOUSEEVENTF_XUP, XBUTTON1);
    // The X button, which the page reads as button 3, is the last event sent, so its release shows
    // that every earlier one has arrived.
    EXPECT_TRUE(eventually("log.includes('mouseup 3 60,70 1 ')", true)) << evaluate("JSON.stringify(log)");
    std::vector<std::string> const log = key_log();
    for (char const* seen : { "mousedown 0 150,120 1 ", "click 0 150,120 1 ", "mousedown 0 150,120 2 ",
             "dblclick 0 150,120 2 ", "mousedown 2 60,70 1 ", "contextmenu 2 60,70 0 " })
        EXPECT_NE(std::find(log.begin(), log.end(), seen), log.end()) << seen;
    // The click focused the view: keys go to the page.
    press({ 'Q' });
    EXPECT_TRUE(eventually("log.includes('up q')", true));

    // Two notches toward the user, -240, give the page a deltaY of 200 and scroll it by 200; the
    // body's 3000 px height leaves room for that.
    mouse(100, 100, MOUSEEVENTF_WHEEL, static_cast<DWORD>(-2 * WHEEL_DELTA));
    EXPECT_TRUE(eventually("scrollY", 200)) << evaluate("scrollY + JSON.stringify(log)");
    EXPECT_TRUE(eventually("log.includes('wheel 200 ')", true));
    // Ctrl with the wheel is the runtime's zoom.
    INPUT control {};
    // Ctrl is sent down and up on its own, so it is held only during the wheel event.
    control.type = INPUT_KEYBOARD;
    control.ki.wVk = VK_CONTROL;
    SendInput(1, &control, sizeof control);
    mouse(100, 100, MOUSEEVENTF_WHEEL, WHEEL_DELTA);
    control.ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(1, &control, sizeof control);
    EXPECT_TRUE(eventually("Math.round(visualViewport.scale * 100)", 110));
    settle();
    // Only the earlier wheel entry is logged: the runtime took the Ctrl+wheel for zoom and kept it
    // from the page.
    EXPECT_EQ(evaluate("log.filter(l => l.startsWith('wheel')).length"), 1);
}

}
}
