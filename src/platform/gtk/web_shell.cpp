#include "platform/gtk/web_shell.h"

#include "app/main_window.h"
#include "app/spelling_languages.h"
#include "core/config/app_location.h"
#include "core/config/data_dir.h"
#include "core/downloads/downloads_dir.h"
#include "platform/gtk/asset_scheme.h"
#include "platform/gtk/byte_uploads.h"
#include "platform/gtk/default_handler.h"
#include "platform/gtk/desktop_saves.h"
#include "platform/gtk/display_session.h"
#include "platform/gtk/main_loop.h"
#include "platform/gtk/start_trace.h"
#include "platform/gtk/web_downloads.h"
#include "platform/gtk/web_process_extension.h"
#include "platform/gtk/web_window.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>

namespace quarn::shell {

Result<std::unique_ptr<WebShell>> WebShell::create(
    ShellConfig config, std::span<Asset const> assets, Environment environment)
{
    g_set_prgname(config.identifier.c_str());
    g_set_application_name(config.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr))
        return fail("cannot open the display");
    trace_start_step("display");
    // The window manager and the desktop find the installed icons under the identifier.
    gtk_window_set_default_icon_name(config.identifier.c_str());
    return std::unique_ptr<WebShell>(new WebShell(std::move(config), assets, std::move(environment)));
}

WebShell::WebShell(ShellConfig config, std::span<Asset const> assets, Environment environment)
    : m_config(std::move(config))
    , m_session(display_session_abilities(gdk_display_get_default()))
    , m_assets(assets)
    , m_environment(std::move(environment))
    , m_unread(m_config.product_name, m_environment,
          { [this](std::optional<std::uint32_t> count, std::string const& tooltip) {
               if (m_unread_listener)
                   m_unread_listener(count, tooltip);
           },
              [this](UnreadBadge::Clock::duration delay) { wake_unread_after(delay); } })
    , m_bridge(std::make_unique<BridgeHandler>(*this, bridge_services()))
{
    auto main_window = [this] { return static_cast<WebWindow*>(window(main_window_label)); };
    m_saves = std::make_unique<DesktopSaves>(
        SaveNotifications::Identity { m_config.product_name, m_config.identifier, m_config.identifier },
        m_environment,
        [main_window]() -> SaveOverlay* {
            auto* window = main_window();
            return window ? &window->save_overlay() : nullptr;
        },
        [main_window] {
            if (auto* window = main_window())
                window->bring_back();
        });
}

WebShell::~WebShell()
{
    if (m_first_load_timeout)
        g_source_remove(m_first_load_timeout);
    if (m_spelling_source)
        g_source_remove(m_spelling_source);
    if (m_unread_timeout)
        g_source_remove(m_unread_timeout);
    // Windows first: they hold the context's web views.
    m_windows.clear();
    m_closed.clear();
    m_downloads.reset();
    m_saves.reset();
}

WebKitWebContext* WebShell::context_for(std::filesystem::path const& profile_dir)
{
    if (m_context) {
        if (profile_dir != m_context_profile)
            g_warning("One web context serves every window; %s is not used", profile_dir.c_str());
        return m_context.get();
    }
    std::string const data = profile_dir.native();
    std::string cache;
    if (auto folder = web_cache_dir(m_config.product_name, m_environment))
        cache = folder->native();
    // Something else in the profile's place (a file of that name, which start-up
    // leaves alone) cannot hold a profile; the web content would not even start in
    // it. The web view then keeps its data in memory for this run.
    std::error_code error;
    bool const usable = std::filesystem::is_directory(profile_dir, error);
    if (!usable)
        std::fprintf(stderr, "%s: %s is not a folder; nothing of this session is kept\n",
            m_config.product_name.c_str(), display_path(profile_dir).c_str());
    auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(usable
            ? webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                cache.empty() ? nullptr : cache.c_str(), nullptr)
            : webkit_website_data_manager_new_ephemeral());
    m_context = GObjectPtr<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(manager.get()));
    // The data manager keeps local storage and the cache on disk but cookies only in
    // memory: cookies with a lifetime (a sign-in) go to a database of their own in the
    // profile, so that they outlive the program as they do in a browser. Session cookies
    // are never written there and end with the program. The store is named once the
    // context exists (a store named before makes creating the context some 200 ms
    // slower) and before any web view, so the first request already sends its cookies.
    if (usable) {
        std::string const cookies = (profile_dir / "cookies.sqlite").native();
        webkit_cookie_manager_set_persistent_storage(
            webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
            WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    m_context_profile = profile_dir;

    // Web content runs in a sandbox where one can be set up, so that a compromised
    // renderer does not see the user's files. It needs a runtime folder and bubblewrap.
    auto runtime_dir = m_environment("XDG_RUNTIME_DIR");
    GCharPtr bubblewrap(g_find_program_in_path("bwrap"));
    if (runtime_dir && !runtime_dir->empty() && bubblewrap) {
        webkit_web_context_set_sandbox_enabled(m_context.get(), TRUE);
    } else {
        std::fprintf(stderr, "%s: web content runs without a sandbox: %s\n", m_config.product_name.c_str(),
            bubblewrap ? "XDG_RUNTIME_DIR is not set" : "bwrap is not installed");
    }
    load_web_process_extension(m_context.get(), m_config.product_name);
    register_asset_scheme(m_context.get(), m_assets);
    m_uploads
        = std::make_unique<ByteUploads>(m_context.get(), [this](WebKitWebView* view) -> PageAccess const* {
              for (auto const& window : m_windows) {
                  if (window->web_view() == view)
                      return &window->page_access();
              }
              return nullptr;
          });
    m_downloads = std::make_unique<WebDownloads>(m_context.get(), *this, m_environment);
    trace_start_step("web-context");
    return m_context.get();
}

// Spell checking in the desktop's languages. Reading the dictionaries takes a while
// and some 7 MiB, which a user who only reads never needs: they are read when the user
// first clicks in a page or types, once that event has gone on to the page.
void WebShell::user_input()
{
    if (m_spelling_requested)
        return;
    m_spelling_requested = true;
    m_spelling_source = g_idle_add(
        [](gpointer self) -> gboolean {
            auto* shell = static_cast<WebShell*>(self);
            shell->m_spelling_source = 0;
            shell->enable_spell_checking();
            return G_SOURCE_REMOVE;
        },
        this);
}

void WebShell::enable_spell_checking()
{
    std::vector<std::string_view> names;
    for (char const* const* name = g_get_language_names(); *name; ++name)
        names.emplace_back(*name);
    auto const languages = spelling_languages(names);
    std::vector<char const*> list;
    for (auto const& language : languages)
        list.push_back(language.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_spell_checking_languages(m_context.get(), list.data());
    webkit_web_context_set_spell_checking_enabled(m_context.get(), TRUE);
}

namespace {

// The network process looks up the host name of a web address while the window is
// built and the web process starts, instead of when the page is asked for. Addresses
// of the asset store and address literals need no look-up.
void prefetch_host_name(WebKitWebContext* context, std::string const& address)
{
    GPtr<GUri> const uri(g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!uri)
        return;
    std::string_view const scheme = g_uri_get_scheme(uri.get());
    char const* host = g_uri_get_host(uri.get());
    if ((scheme == "https" || scheme == "http") && host && *host && !g_hostname_is_ip_address(host))
        webkit_web_context_prefetch_dns(context, host);
}

}

Result<Window*> WebShell::create_window(WindowOptions options)
{
    auto address = QUARN_TRY(resolve_app_location(options.location));
    WebKitWebContext* context = context_for(options.profile_dir);
    prefetch_host_name(context, address);
    auto window = QUARN_TRY(WebWindow::create(
        *this, context, options, address, PageAccess(m_config.remote_access, options.label)));
    WebWindow* created = window.get();
    m_windows.push_back(std::move(window));
    {
        std::lock_guard lock(m_labels_mutex);
        m_labels.insert(created->label());
    }
    window_event(*created, WindowEvent::Created);
    return static_cast<Window*>(created);
}

Window* WebShell::window(std::string_view label)
{
    for (auto& window : m_windows) {
        if (window->label() == label)
            return window.get();
    }
    return nullptr;
}

BridgeServices WebShell::bridge_services()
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
    services.run_later = [](std::chrono::milliseconds delay, std::function<void()> task) {
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(task)),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    };
    services.claim_upload = [this](std::string_view token) -> Result<std::vector<std::uint8_t>> {
        if (!m_uploads)
            return fail("No uploads are taken before the first window");
        return m_uploads->claim(token);
    };
    return services;
}

FileChannel::Services WebShell::file_services()
{
    return { [this] { return ensure_downloads_dir(m_environment); },
        [this](std::function<void()> task) { m_file_tasks.spawn(std::move(task)); } };
}

Result<void> WebShell::post_script(std::string_view label, std::string script)
{
    {
        std::lock_guard lock(m_labels_mutex);
        if (!m_labels.contains(label))
            return fail("no window `" + std::string(label) + "`");
    }
    run_on_main([this, label = std::string(label), script = std::move(script)] {
        if (auto* target = static_cast<WebWindow*>(window(label)))
            target->evaluate(script);
    });
    return {};
}

void WebShell::open_in_browser(std::string const& url)
{
    open_with_default_handler(url);
}

void WebShell::set_command_handler(std::function<void(Invocation)> handler)
{
    m_command_handler = std::move(handler);
}

void WebShell::set_window_event_handler(WindowEventHandler handler)
{
    m_window_event_handler = std::move(handler);
}

void WebShell::add_window_listener(std::function<void(Window&, WindowEvent)> listener)
{
    m_window_listeners.push_back(std::move(listener));
}

SaveDisplay* WebShell::save_display()
{
    return m_saves.get();
}

void WebShell::set_unread_listener(UnreadListener listener)
{
    m_unread_listener = std::move(listener);
}

void WebShell::title_changed(WebWindow& window, std::string const& title)
{
    m_unread.title_changed(window, title, UnreadBadge::Clock::now());
}

void WebShell::wake_unread_after(UnreadBadge::Clock::duration delay)
{
    // Rounded up, so that the count is due when the timer fires.
    auto const milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
    m_unread_timeout = g_timeout_add(
        static_cast<guint>(std::max<std::int64_t>(milliseconds, 0)),
        [](gpointer self) -> gboolean {
            auto* shell = static_cast<WebShell*>(self);
            shell->m_unread_timeout = 0;
            shell->m_unread.due(UnreadBadge::Clock::now());
            return G_SOURCE_REMOVE;
        },
        this);
}

bool WebShell::window_event(WebWindow& window, WindowEvent event)
{
    for (auto const& listener : m_window_listeners)
        listener(window, event);
    return m_window_event_handler && m_window_event_handler(window, event);
}

void WebShell::window_destroyed(WebWindow& destroyed)
{
    window_event(destroyed, WindowEvent::Destroyed);
    {
        std::lock_guard lock(m_labels_mutex);
        m_labels.erase(destroyed.label());
    }
    // The window object goes at the next turn (or with the shell): its own signal
    // handler is running now.
    auto found = std::find_if(
        m_windows.begin(), m_windows.end(), [&](auto const& window) { return window.get() == &destroyed; });
    if (found != m_windows.end()) {
        m_closed.push_back(std::move(*found));
        m_windows.erase(found);
        g_idle_add(
            [](gpointer self) -> gboolean {
                static_cast<WebShell*>(self)->m_closed.clear();
                return G_SOURCE_REMOVE;
            },
            this);
    }
    if (m_windows.empty()) {
        // Nothing waits for a page that no window shows any more.
        m_after_first_load.clear();
        gtk_main_quit();
    }
}

// A page that takes long to load (a slow or unreachable site) keeps what waits for it
// no longer than this.
constexpr guint first_load_patience_ms = 2000;

void WebShell::after_first_load(std::function<void()> work)
{
    if (m_first_load_done) {
        work();
        return;
    }
    m_after_first_load.push_back(std::move(work));
    if (!m_first_load_timeout) {
        m_first_load_timeout = g_timeout_add_full(
            G_PRIORITY_DEFAULT, first_load_patience_ms,
            [](gpointer self) -> gboolean {
                auto* shell = static_cast<WebShell*>(self);
                shell->m_first_load_timeout = 0;
                shell->first_load_done();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }
}

void WebShell::first_load_done()
{
    if (m_first_load_done)
        return;
    m_first_load_done = true;
    trace_start_step("first-load-done");
    if (m_first_load_timeout) {
        g_source_remove(m_first_load_timeout);
        m_first_load_timeout = 0;
    }
    auto work = std::move(m_after_first_load);
    m_after_first_load.clear();
    for (auto& step : work)
        step();
    trace_start_step("after-first-load");
}

void WebShell::run()
{
    trace_start_step("main-loop");
    gtk_main();
}

}
