#pragma once

#include "app/bridge/bridge_handler.h"
#include "app/command_dispatcher.h"
#include "app/desktop.h"
#include "app/platform.h"
#include "app/unread_badge.h"
#include "core/config/environment.h"
#include "core/config/shell_config.h"
#include "core/program_documents.h"
#include "core/system/glib_ptr.h"
#include "core/task_runtime.h"
#include "platform/gtk/colour_scheme.h"
#include "platform/gtk/file_channel.h"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace quarn::shell {

class ByteUploads;
class DesktopSaves;
class WebDownloads;
class WebWindow;

// The desktop shell over GTK and WebKitGTK: owns the windows and the web context,
// serves the asset store, carries page-bridge calls to the command handler and window
// events to the program's handler, and runs the main loop until the last window is gone.
class WebShell final : public Shell {
public:
    // Opens the display; the error describes why it could not. The assets stay where
    // they are for the shell's lifetime.
    static Result<std::unique_ptr<WebShell>> create(ShellConfig, std::span<Asset const> assets, Environment);
    WebShell(WebShell const&) = delete;
    WebShell& operator=(WebShell const&) = delete;
    ~WebShell() override;

    std::string const& package_name() const override { return m_config.product_name; }
    Result<Window*> create_window(WindowOptions) override;
    Window* window(std::string_view label) override;
    Result<void> post_script(std::string_view label, std::string script) override;
    void open_in_browser(std::string const& url) override;
    SaveDisplay* save_display() override;
    SessionAbilities session_abilities() const override { return m_session; }

    void set_command_handler(std::function<void(Invocation)>) override;
    void set_window_event_handler(WindowEventHandler) override;
    void add_window_listener(std::function<void(Window&, WindowEvent)>) override;
    void run() override;
    void after_first_load(std::function<void()>) override;

    // The main window's page tells its unread count in its title: the count, paced as
    // UnreadBadge paces it, and the tray's tooltip for it.
    using UnreadListener = std::function<void(std::optional<std::uint32_t>, std::string const& tooltip)>;
    void set_unread_listener(UnreadListener);

    // For WebWindow.
    void first_load_done();
    // The user clicked in a page or pressed a key in a window.
    void user_input();
    Environment const& environment() const { return m_environment; }
    void title_changed(WebWindow&, std::string const& title);
    bool window_event(WebWindow&, WindowEvent);
    void window_destroyed(WebWindow&);
    BridgeHandler& bridge_handler() { return *m_bridge; }
    FileChannel::Services file_services();
    // Made with the web context, before the first window.
    WebDownloads& downloads() { return *m_downloads; }

private:
    WebShell(ShellConfig, std::span<Asset const> assets, Environment);
    WebKitWebContext* context_for(std::filesystem::path const& profile_dir);
    BridgeServices bridge_services();
    void enable_spell_checking();
    void wake_unread_after(UnreadBadge::Clock::duration);

    ShellConfig m_config;
    SessionAbilities m_session; // of the display, opened before the shell exists
    // The desktop's colour scheme, followed from before the first window.
    DesktopColourScheme m_colour_scheme;
    std::span<Asset const> m_assets;
    Environment m_environment;
    GObjectPtr<WebKitWebContext> m_context;
    std::unique_ptr<WebDownloads> m_downloads;
    std::unique_ptr<ByteUploads> m_uploads;
    std::unique_ptr<DesktopSaves> m_saves;
    UnreadListener m_unread_listener;
    UnreadBadge m_unread;
    guint m_unread_timeout { 0 };
    std::filesystem::path m_context_profile;
    std::vector<std::unique_ptr<WebWindow>> m_windows;
    std::vector<std::unique_ptr<WebWindow>> m_closed;
    std::function<void(Invocation)> m_command_handler;
    WindowEventHandler m_window_event_handler;
    std::vector<std::function<void(Window&, WindowEvent)>> m_window_listeners;
    // What waits for the first page's load, and the timer that ends the wait.
    std::vector<std::function<void()>> m_after_first_load;
    bool m_first_load_done { false };
    guint m_first_load_timeout { 0 };
    // Spell checking waits for the user's first click or key press.
    bool m_spelling_requested { false };
    guint m_spelling_source { 0 };

    // Labels of the live windows, for worker threads that post scripts.
    std::mutex m_labels_mutex;
    std::set<std::string, std::less<>> m_labels;

    std::unique_ptr<BridgeHandler> m_bridge;
    // The page's file reads and writes; last, so that it waits for them before
    // anything they answer through goes.
    TaskRuntime m_file_tasks;
};

}
