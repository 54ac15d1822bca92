/*
 * Test doubles for the shell, its windows and the HTTP client. They record what the code under
 * test asks of them and let a test script failures. FakeApplication owns every FakeWindow it
 * creates, copies the shell-wide show failure into each one, then passes it to the
 * on_create_window hook, so a test can shape a window before the code under test uses it. Scripts
 * posted to a window label are appended to posted under a mutex. Work queued with after_first_load
 * runs only when the test calls finish_first_load. FakeHttpClient answers each address from a
 * table and feeds a body to the caller's sink piece by piece.
 */
#pragma once

#include "app/desktop.h"
#include "app/platform.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quarn::testing {

// Keeps each requested state in a public field that tests read and set directly, and the getters
// return those fields, so a test can stage maximized, fullscreen, scale or monitors before the
// code under test asks.
class FakeWindow final : public Window {
public:
    // access is built from this->options.label, the member, because the parameter has just been
    // moved from; this holds only while options is declared before access, since members are
    // initialized in declaration order.
    explicit FakeWindow(WindowOptions options)
        : options(std::move(options))
        , access({}, this->options.label)
    {
    }
    std::string const& label() const override { return options.label; }
    Result<void> show() override
    {
        // A test sets show_failure to make show fail with that message, and the window then stays
        // hidden.
        if (show_failure)
            return fail(*show_failure);
        visible = true;
        return {};
    }
    void hide() override { visible = false; }
    void minimize() override { minimized = true; }
    void unminimize() override { minimized = false; }
    void focus() override
    {
        // A plain focus has no effect while minimized, so focused stays false unless unminimize
        // came first; focus_with_token below focuses regardless.
        if (!minimized)
            focused = true;
    }
    void focus_with_token(std::string const& token) override
    {
        focused = true;
        focus_token = token;
    }
    bool is_visible() const override { return visible; }
    void close() override { closed = true; }

    bool is_maximized() const override { return maximized; }
    bool is_fullscreen() const override { return fullscreen; }
    bool is_decorated() const override { return decorated; }
    PhysicalSize inner_size() const override { return size; }
    PhysicalPosition outer_position() const override { return position; }
    std::optional<double> scale_factor() const override { return scale; }
    std::vector<MonitorArea> monitors() const override { return attached_monitors; }
    void set_decorated(bool flag) override { decorated = flag; }
    void set_inner_size(LogicalSize logical) override
    {
        // A missing scale factor counts as 1. The physical size is the logical one times the
        // factor, cut toward zero: 1200 by 780 at scale 1.5 gives 1800 by 1170, and a width of
        // 333.5 at 1.0 gives 333.
        double const factor = scale.value_or(1.0);
        size = { static_cast<std::uint32_t>(logical.width * factor),
            static_cast<std::uint32_t>(logical.height * factor) };
        size_set = logical;
    }
    void set_outer_position(PhysicalPosition where) override
    {
        position = where;
        // placed keeps the requested position even if a test later changes position, so the two
        // can differ.
        placed = where;
    }
    void maximize() override { maximized = true; }
    void set_fullscreen(bool flag, FullScreenCause cause) override
    {
        fullscreen = flag;
        // Only the cause of the most recent call is kept, whether that call turned fullscreen on
        // or off.
        fullscreen_cause = cause;
    }
    void start_dragging() override { ++drags; }
    PageAccess const& page_access() const override { return access; }

    WindowOptions options;
    PageAccess access;
    std::optional<std::string> show_failure;
    // Counts start_dragging calls.
    int drags { 0 };
    bool visible { false };
    bool minimized { false };
    bool focused { false };
    std::optional<std::string> focus_token; // of the last focus with a token
    bool closed { false };
    bool maximized { false };
    bool fullscreen { false };
    std::optional<FullScreenCause> fullscreen_cause; // of the last set_fullscreen
    bool decorated { true };
    PhysicalSize size {};
    PhysicalPosition position {};
    // Starts at 1.0; set to nullopt, scale_factor reports none and set_inner_size uses a factor of
    // 1.
    std::optional<double> scale { 1.0 };
    // One 1920 by 1080 monitor at the origin with scale 1, unless a test replaces the list.
    std::vector<MonitorArea> attached_monitors { { { 0, 0 }, { 1920, 1080 }, 1.0 } };
    // What the window was asked for, apart from what it is.
    std::optional<LogicalSize> size_set;
    std::optional<PhysicalPosition> placed;
};

// Records windows and the scripts that command tasks post to them, and what start-up
// hands the shell.
class FakeApplication final : public Shell {
public:
    std::string const& package_name() const override { return name; }
    Result<Window*> create_window(WindowOptions options) override
    {
        // With refuse_windows set, nothing is created or recorded, and the error is just
        // "refused".
        if (refuse_windows)
            return fail("refused");
        // Windows are held by unique_ptr, so the raw pointers returned here stay valid as the
        // vector grows, until the application is destroyed.
        windows.push_back(std::make_unique<FakeWindow>(std::move(options)));
        // The shell-wide show failure is copied in before the hook runs, so the hook can still
        // override it for one window.
        windows.back()->show_failure = window_show_failure;
        if (on_create_window)
            on_create_window(*windows.back());
        return static_cast<Window*>(windows.back().get());
    }
    Window* window(std::string_view label) override
    {
        // Linear search by label: the first window with that label wins, and an unknown label
        // gives nullptr.
        for (auto& window : windows) {
            if (window->label() == label)
                return window.get();
        }
        return nullptr;
    }
    Result<void> post_script(std::string_view label, std::string script) override
    {
        // The lock is held while appending, so posts from several threads do not race; a test that
        // reads posted while posts may still arrive should take the same mutex.
        std::lock_guard lock(mutex);
        // With accepts_scripts cleared, the post fails as if no window had that label, and nothing
        // is recorded.
        if (!accepts_scripts)
            return fail("no window `" + std::string(label) + "`");
        posted.emplace_back(std::string(label), std::move(script));
        return {};
    }
    void open_in_browser(std::string const& url) override { opened.push_back(url); }
    SaveDisplay* save_display() override { return display; }
    SessionAbilities session_abilities() const override { return session; }
    void set_command_handler(std::function<void(Invocation)> handler) override
    {
        command_handler = std::move(handler);
    }
    void set_window_event_handler(WindowEventHandler handler) override
    {
        window_event_handler = std::move(handler);
    }
    void add_window_listener(std::function<void(Window&, WindowEvent)> listener) override
    {
        window_listeners.push_back(std::move(listener));
    }
    void run() override
    {
        // run returns at once unless a test set on_run, which then stands in for the event loop.
        if (on_run)
            on_run();
    }
    void after_first_load(std::function<void()> work) override
    {
        waiting_for_load.push_back(std::move(work));
    }
    // What a shell does once the first page has loaded: runs what waits for that.
    void finish_first_load()
    {
        // The queue is moved out and cleared before any step runs. A step that calls
        // after_first_load again therefore adds to a fresh queue, not to the vector being
        // iterated, and that work waits for the next call.
        auto work = std::move(waiting_for_load);
        waiting_for_load.clear();
        for (auto& step : work)
            step();
    }

    std::string name { "Corvana" };
    bool refuse_windows { false };
    SessionAbilities session {};
    std::optional<std::string> window_show_failure;
    bool accepts_scripts { true };
    std::vector<std::unique_ptr<FakeWindow>> windows;
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> posted;
    std::vector<std::string> opened;
    SaveDisplay* display { nullptr };
    std::function<void(Invocation)> command_handler;
    WindowEventHandler window_event_handler;
    std::vector<std::function<void(Window&, WindowEvent)>> window_listeners;
    std::function<void(FakeWindow&)> on_create_window;
    std::function<void()> on_run;
    std::vector<std::function<void()>> waiting_for_load;
};

}

#include "app/http_client.h"

namespace quarn::testing {

// Serves bodies from a table; a missing address fails like an unreachable host.
class FakeHttpClient final : public HttpClient {
public:
    // One body as the sink sees it: each piece is one sink call, in order. failure_after_pieces,
    // when set, fails the request once every piece has been delivered.
    struct Response {
        std::vector<std::string> pieces;
        std::optional<std::string> failure_after_pieces;
    };

    Result<void> get(std::string const& url, std::function<bool(std::string_view)> const& sink,
        std::atomic<bool> const&) override
    {
        // The lookup is an exact string match, so an address that differs only by case or a
        // trailing slash counts as missing.
        auto found = responses.find(url);
        if (found == responses.end())
            return fail("Could not resolve host");
        for (auto const& piece : found->second.pieces) {
            // A sink that returns false stops delivery at once, so later pieces and
            // failure_after_pieces are not reached.
            if (!sink(piece))
                return fail("Failure writing output to destination");
        }
        if (found->second.failure_after_pieces)
            return fail(*found->second.failure_after_pieces);
        return {};
    }

    std::map<std::string, Response> responses;
};

}
