#include "platform/win32/webview2_shell.h"

#include "app/bridge/bridge_handler.h"
#include "core/config/app_location.h"
#include "core/downloads/downloads_dir.h"
#include "core/downloads/downloads_scope.h"
#include "core/downloads/notices.h"
#include "core/task_runtime.h"
#include "core/web_address.h"
#include "generated/webview2_scripts.h"
#include "platform/win32/com_callback.h"
#include "platform/win32/com_result.h"
#include "platform/win32/message_loop.h"
#include "platform/win32/web_downloads.h"
#include "platform/win32/webview2_loader.h"
#include "platform/win32/webview2_window.h"
#include "platform/win32/wide_text.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>

namespace quarn::win32 {

namespace {

using Microsoft::WRL::ComPtr;

// `script` with `value` in place of its placeholder.
std::string filled_in(std::string_view script, std::string_view placeholder, std::string const& value)
{
    std::string filled(script);
    if (auto const at = filled.find(placeholder); at != std::string::npos)
        filled.replace(at, placeholder.size(), value);
    return filled;
}

// COM for the UI thread, single-threaded as WebView2 asks, for the shell's lifetime.
class ComApartment {
public:
    static Result<ComApartment> enter()
    {
        HRESULT const result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (FAILED(result))
            return fail("cannot set up COM on the window thread (it is in another mode)");
        return ComApartment();
    }
    ComApartment(ComApartment&& other) noexcept
        : m_entered(std::exchange(other.m_entered, false))
    {
    }
    ComApartment& operator=(ComApartment&&) = delete;
    ~ComApartment()
    {
        if (m_entered)
            CoUninitialize();
    }

private:
    ComApartment() = default;
    bool m_entered { true };
};

// The desktop shell over Win32 and WebView2: owns the windows and the web view
// environment, serves the asset store, carries page-bridge calls to the command
// handler and window events to the program's handler, and runs the message loop
// until the last window is gone.
class WebView2Shell final : public WebViewShell, WebView2Host {
public:
    WebView2Shell(ShellConfig config, std::span<Asset const> assets, Environment environment,
        ComApartment com, WebView2Loader loader, std::unique_ptr<MessageLoop> loop,
        std::function<void()> on_gone)
        : m_on_gone(std::move(on_gone))
        , m_thread(GetCurrentThreadId())
        , m_config(std::move(config))
        , m_assets(assets)
        , m_environment(std::move(environment))
        , m_com(std::move(com))
        , m_loader(std::move(loader))
        , m_loop(std::move(loop))
        , m_ui(m_loop->poster())
        , m_downloads(*this, m_environment,
              [ui = m_ui](std::chrono::milliseconds delay, std::function<void()> work) {
                  ui.post_after(delay, std::move(work));
              })
        , m_bridge(std::make_unique<BridgeHandler>(*this, bridge_services()))
    {
    }
    WebView2Shell(WebView2Shell const&) = delete;
    WebView2Shell& operator=(WebView2Shell const&) = delete;
    ~WebView2Shell() override
    {
        // Windows first: they hold the environment's web views.
        m_windows.clear();
        m_closed.clear();
        m_web_environment.Reset();
        if (m_on_gone)
            m_on_gone();
    }

    // Closing the web views ends the browser process once its last web view is gone;
    // the environment says so when its resources, the profile folder among them, are
    // released. A runtime without that event is given no wait. The web views' own
    // downloads still under way are given up then, their temporary files removed.
    void close_web_views(std::chrono::milliseconds limit) override
    {
        if (GetCurrentThreadId() != m_thread || !m_web_environment)
            return;
        auto ended = std::make_shared<bool>(false);
        ComPtr<ICoreWebView2Environment5> watched;
        EventRegistrationToken token {};
        bool const watching
            = SUCCEEDED(m_web_environment->QueryInterface(IID_ICoreWebView2Environment5, &watched))
            && SUCCEEDED(watched->add_BrowserProcessExited(
                com_callback<ICoreWebView2BrowserProcessExitedEventHandler>(
                    IID_ICoreWebView2BrowserProcessExitedEventHandler,
                    [ended](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) {
                        *ended = true;
                        return S_OK;
                    })
                    .Get(),
                &token));
        for (auto const& window : m_windows)
            window->close_web_view();
        if (watching) {
            (void)pump_until([&] { return *ended; }, limit);
            watched->remove_BrowserProcessExited(token);
        }
        m_downloads.abandon();
    }

    std::string const& package_name() const override { return m_config.product_name; }

    Result<Window*> create_window(WindowOptions options) override
    {
        auto address = QUARN_TRY(resolve_app_location(options.location));
        auto* environment = QUARN_TRY(environment_for(options.profile_dir));
        std::string const bridge_script
            = filled_in(embedded::page_bridge_js, "@FILE_LIMIT@", std::to_string(max_scoped_file_size));
        // The bridge's two scripts come before the page scripts, which use it.
        options.initialization_scripts.insert(
            options.initialization_scripts.begin(), { bridge_script, std::string(embedded::carrier_js) });
        auto window = QUARN_TRY(WebView2Window::create(
            *this, environment, options, address, PageAccess(m_config.remote_access, options.label)));
        WebView2Window* created = window.get();
        m_windows.push_back(std::move(window));
        {
            std::lock_guard lock(m_labels_mutex);
            m_labels.insert(created->label());
        }
        window_event(*created, WindowEvent::Created);
        return static_cast<Window*>(&created->window());
    }

    Window* window(std::string_view label) override
    {
        auto* found = find(label);
        return found ? &found->window() : nullptr;
    }

    Result<void> post_script(std::string_view label, std::string script) override
    {
        {
            std::lock_guard lock(m_labels_mutex);
            if (!m_labels.contains(label))
                return fail("no window `" + std::string(label) + "`");
        }
        if (!m_ui.post([this, label = std::string(label), script = std::move(script)] {
                if (auto* target = find(label))
                    target->evaluate(script);
            }))
            return fail("the program is ending");
        return {};
    }

    // Only web, mail and telephone addresses, and only through the "open" verb: never
    // something that would start a program or open a local file.
    void open_in_browser(std::string const& url) override
    {
        if (!opens_in_browser(url))
            return;
        HINSTANCE const result
            = ShellExecuteW(nullptr, L"open", to_wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        if (reinterpret_cast<INT_PTR>(result) <= 32)
            std::fprintf(stderr, "%s: the default browser did not take %s\n", m_config.product_name.c_str(),
                url.c_str());
    }

    void set_command_handler(std::function<void(Invocation)> handler) override
    {
        m_command_handler = std::move(handler);
    }
    void set_window_event_handler(WindowEventHandler handler) override
    {
        m_window_event_handler = std::move(handler);
    }
    void add_window_listener(std::function<void(Window&, WindowEvent)> listener) override
    {
        m_window_listeners.push_back(std::move(listener));
    }

    void run() override
    {
        if (!m_windows.empty())
            m_loop->run();
    }

    // WebView2Host
    bool window_event(WebView2Window& window, WindowEvent event) override
    {
        for (auto const& listener : m_window_listeners)
            listener(window.window(), event);
        bool const handled = m_window_event_handler && m_window_event_handler(window.window(), event);
        if (event == WindowEvent::Destroyed)
            window_destroyed(window);
        return handled;
    }

    void bridge_call(WebView2Window& window, Result<bridge::Call> call, BridgeReply reply) override
    {
        m_bridge->handle(window.window(), std::move(call), std::move(reply));
    }

    void deliver_reply(std::string label, std::uint64_t page, std::string json) override
    {
        m_ui.post([this, label = std::move(label), page, json = std::move(json)] {
            if (auto* target = find(label))
                target->post_reply(page, json);
        });
    }

    void download_starting(WebView2Window& window, ICoreWebView2DownloadStartingEventArgs* args) override
    {
        m_downloads.start(args, window.label(),
            [this, label = window.label()](std::int64_t id, std::string const& address) {
                if (auto* asked = find(label))
                    asked->ask_claim(id, address);
            });
    }

    void page_replaced(WebView2Window& window) override { m_downloads.page_replaced(window.label()); }

    // Shown once the document has been read, when the page's own scripts are there.
    void page_recovered(WebView2Window& window) override
    {
        (void)post_script(window.label(),
            "(() => { const show = () => { " + toast_call(recovery_notice(m_environment))
                + " }; if (document.readyState === \"loading\") "
                  "document.addEventListener(\"DOMContentLoaded\", "
                  "show, { once: true }); else show(); })();");
    }

    void claim_answered(std::int64_t id, bool saved) override { m_downloads.claim_answered(id, saved); }

    void run_later(std::function<void()> work) override { m_ui.post(std::move(work)); }
    std::span<Asset const> assets() const override { return m_assets; }

private:
    WebView2Window* find(std::string_view label)
    {
        for (auto& window : m_windows) {
            if (window->label() == label)
                return window.get();
        }
        return nullptr;
    }

    // One environment serves every window: the first window's profile folder holds
    // the web view's data.
    Result<ICoreWebView2Environment*> environment_for(std::filesystem::path const& profile_dir)
    {
        if (m_web_environment) {
            if (profile_dir != m_profile)
                std::fprintf(stderr, "%s: one web view profile serves every window; %s is not used\n",
                    m_config.product_name.c_str(), path_to_utf8(profile_dir).c_str());
            return m_web_environment.Get();
        }
        m_web_environment
            = QUARN_TRY((await_created<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                ICoreWebView2Environment>(IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                "start the web view with its profile in " + path_to_utf8(profile_dir),
                [&](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
                    return m_loader.create_environment()(nullptr, profile_dir.c_str(), nullptr, handler);
                })));
        m_profile = profile_dir;
        return m_web_environment.Get();
    }

    BridgeServices bridge_services()
    {
        BridgeServices services;
        services.config = &m_config;
        services.invoke = [this](Invocation invocation) {
            if (m_command_handler)
                m_command_handler(std::move(invocation));
            else
                invocation.reply(fail("command " + invocation.command + " not found"));
        };
        services.downloads_dir = [this] { return ensure_downloads_dir(m_environment); };
        services.run_file_task = [this](std::function<void()> task) { m_file_tasks.spawn(std::move(task)); };
        services.run_later = [ui = m_ui](std::chrono::milliseconds delay, std::function<void()> task) {
            ui.post_after(delay, std::move(task));
        };
        // The WebView2 carrier sends bytes beside the call as base64, never ahead of it.
        services.claim_upload = [](std::string_view) -> Result<std::vector<std::uint8_t>> {
            return fail("No uploads are taken here: the bytes come with the call");
        };
        return services;
    }

    void window_destroyed(WebView2Window& destroyed)
    {
        {
            std::lock_guard lock(m_labels_mutex);
            m_labels.erase(destroyed.label());
        }
        // The window object goes at the next turn (or with the shell): its own window
        // procedure is running now.
        auto found = std::find_if(m_windows.begin(), m_windows.end(),
            [&](auto const& window) { return window.get() == &destroyed; });
        if (found != m_windows.end()) {
            m_closed.push_back(std::move(*found));
            m_windows.erase(found);
            m_ui.post([this] { clear_closed(); });
        }
        if (m_windows.empty())
            m_loop->quit();
    }

    // A window whose web view is being made again waits for the creation's end: it
    // runs the thread's messages meanwhile, this among them.
    void clear_closed()
    {
        std::erase_if(m_closed, [](auto const& window) { return !window->recreating(); });
        if (!m_closed.empty())
            m_ui.post_after(std::chrono::milliseconds(50), [this] { clear_closed(); });
    }

    std::function<void()> m_on_gone;
    DWORD m_thread; // the UI thread
    ShellConfig m_config;
    std::span<Asset const> m_assets;
    Environment m_environment;
    ComApartment m_com;
    WebView2Loader m_loader;
    std::unique_ptr<MessageLoop> m_loop;
    UiPoster m_ui;
    ComPtr<ICoreWebView2Environment> m_web_environment;
    std::filesystem::path m_profile;
    WebDownloads m_downloads;
    std::vector<std::unique_ptr<WebView2Window>> m_windows;
    std::vector<std::unique_ptr<WebView2Window>> m_closed;
    std::function<void(Invocation)> m_command_handler;
    WindowEventHandler m_window_event_handler;
    std::vector<std::function<void(Window&, WindowEvent)>> m_window_listeners;

    // Labels of the live windows, for task threads that post scripts.
    std::mutex m_labels_mutex;
    std::set<std::string, std::less<>> m_labels;

    std::unique_ptr<BridgeHandler> m_bridge;
    // The page's file reads and writes; last, so that it waits for them before
    // anything they answer through goes.
    TaskRuntime m_file_tasks;
};

}

Result<std::unique_ptr<WebViewShell>> open_webview2_shell(
    ShellConfig config, std::span<Asset const> assets, Environment environment, std::function<void()> on_gone)
{
    auto folder = QUARN_TRY(executable_folder());
    auto loader = QUARN_TRY(WebView2Loader::load(folder, config.product_name));
    auto com = QUARN_TRY(ComApartment::enter());
    auto loop = QUARN_TRY(MessageLoop::create());
    return std::unique_ptr<WebViewShell>(new WebView2Shell(std::move(config), assets, std::move(environment),
        std::move(com), std::move(loader), std::move(loop), std::move(on_gone)));
}

}
