// Start-up: reads the two built-in documents, prepares the data dir, builds the
// shell with its handlers, creates and shows the main window, and hands the main
// thread to the event loop. Every failure on the way is a fatal stop: one message on
// stderr (and, when nobody watches stderr in a terminal, a desktop notification)
// and a non-zero exit status.

#include "app/activation.h"
#include "app/command_dispatcher.h"
#include "app/main_window.h"
#include "app/tray_menu.h"
#include "app/window_state_store.h"
#include "core/config/accelerator.h"
#include "core/config/app_config.h"
#include "core/config/app_config_check.h"
#include "core/config/data_dir.h"
#include "core/config/shell_config.h"
#include "core/downloads/downloads_dir.h"
#include "core/embedded.h"
#include "core/start_failure_notice.h"
#include "core/task_runtime.h"
#include "platform/gtk/curl_http_client.h"
#include "platform/gtk/desktop_notification.h"
#include "platform/gtk/global_shortcut.h"
#include "platform/gtk/main_loop.h"
#include "platform/gtk/tray.h"
#include "platform/gtk/web_shell.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The product name for messages to the desktop: the shell config's, or the
// program's file name when that document itself is at fault.
std::string product_name()
{
    auto shell_config = quarn::parse_shell_config(quarn::embedded::shell_config);
    if (shell_config && !shell_config->product_name.empty())
        return shell_config->product_name;
    return program_invocation_short_name;
}

int fatal_stop(std::string const& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    auto const standard_error
        = isatty(STDERR_FILENO) ? quarn::StandardError::Terminal : quarn::StandardError::Elsewhere;
    if (auto notification = quarn::start_failure_notification(product_name(), message, standard_error)) {
        // The program ends either way: a desktop without a notification service
        // has only the message on standard error.
        (void)quarn::shell::send_desktop_notification(
            *notification, quarn::process_environment(), std::chrono::seconds(2));
    }
    return 1;
}

// What the set-up hook takes over from start-up.
struct SetupState {
    quarn::QuarnConfig config;
    std::filesystem::path data_dir;
    std::string activation_shortcut;
};

using ActivationShortcut = std::unique_ptr<quarn::shell::GlobalShortcut>;

// An empty text registers nothing. Otherwise the shortcut hides and shows the main
// window, which outlives it: the window's close ends the event loop that delivers
// the key presses.
quarn::Result<ActivationShortcut> register_activation_shortcut(
    quarn::Window& main_window, std::string const& text)
{
    if (text.empty())
        return ActivationShortcut {};
    auto registered = [&]() -> quarn::Result<ActivationShortcut> {
        auto accelerator = QUARN_TRY(quarn::parse_accelerator(text));
        return quarn::shell::GlobalShortcut::create(
            accelerator, [&main_window] { quarn::toggle_main_window(main_window); });
    }();
    if (!registered)
        return quarn::fail("Error registering global evoke shortcuts!: " + registered.error());
    return registered;
}

// Builds and shows the main window and registers the activation shortcut, which it
// hands back to keep for the rest of the run.
quarn::Result<ActivationShortcut> setup(quarn::Application& application, SetupState state)
{
    auto* window = QUARN_TRY(
        quarn::build_main_window(application, std::move(state.config), std::move(state.data_dir)));
    if (auto shown = window->show(); !shown)
        return quarn::fail("Failed to show the main window: " + shown.error());
    return register_activation_shortcut(*window, state.activation_shortcut);
}

// The program's only window closes for good on a close request; as it was the last
// one, the event loop then ends.
bool handle_window_event(quarn::Window& window, quarn::WindowEvent event)
{
    if (event != quarn::WindowEvent::CloseRequested)
        return false;
    window.close();
    return true;
}

}

int main()
{
    auto config = quarn::load_app_config();
    if (!config)
        return fatal_stop(config.error());

    auto shell_config = quarn::parse_shell_config(quarn::embedded::shell_config);
    if (!shell_config)
        return fatal_stop(quarn::shell_config_fatal_message(shell_config.error()));

    auto environment = quarn::process_environment();
    auto data_dir = quarn::prepare_data_dir(shell_config->product_name, environment);
    if (!data_dir)
        return fatal_stop(data_dir.error());

    // The tray exists only when the app config asks for it on this platform.
    auto tray_description = quarn::build_system_tray();
    bool const tray_on = config->system_tray.linux;

    // What the reader leaves open (a first window entry, its url_type, size and
    // shortcut) is checked before anything is built from it.
    if (auto valid = quarn::validate_app_config(*config); !valid)
        return fatal_stop(valid.error());
    std::string activation_shortcut = config->windows.front().activation_shortcut;
    SetupState state { std::move(*config), std::move(*data_dir), std::move(activation_shortcut) };

    // The window-state store reads its file before any window exists. The OAuth
    // loopback listener is not registered: nothing in the program uses it.
    std::string const identifier = shell_config->identifier;
    quarn::WindowStateStore store(
        quarn::window_state_folder(environment, identifier), quarn::WindowAspects::all());

    quarn::shell::CurlHttpClient http;
    auto shell = quarn::shell::WebShell::create(std::move(*shell_config), environment);
    if (!shell)
        return fatal_stop("An error occurred while running the application: " + shell.error());
    quarn::shell::WebShell& application = **shell;

    // Saves that an earlier run could not finish, stopped by a crash or a power cut,
    // left their temporary files behind.
    quarn::remove_abandoned_downloads(environment);

    quarn::TaskRuntime runtime;
    quarn::TrayQuit const quit {
        [&] { (void)store.persist_window_states(application, quarn::WindowAspects::all()); },
        [&] {
            // Downloads still running stop and remove their temporary files; the
            // user asked to quit, so they get a moment, not the time to finish.
            runtime.cancel();
            (void)runtime.wait_idle_for(std::chrono::seconds(2));
            _exit(0);
        },
    };
    // Stopped by the session ending or from a terminal, the program ends as Quit ends it.
    quarn::shell::on_stop_signals([&quit] {
        quit.save_window_state();
        quit.end_process();
    });
    quarn::CommandDispatcher dispatcher(runtime, application, http, environment);
    application.set_command_handler(
        [&dispatcher](quarn::Invocation invocation) { dispatcher.dispatch(std::move(invocation)); });
    application.add_window_listener(
        [&store](quarn::Window& window, quarn::WindowEvent event) { store.window_event(window, event); });
    application.set_window_event_handler(handle_window_event);

    auto shortcut = setup(application, std::move(state));
    if (!shortcut)
        return fatal_stop(shortcut.error());

    // The tray comes once the main window has started loading its page: its session-bus
    // work then overlaps the load instead of delaying it, and a start-up that stops in
    // the set-up hook never shows an icon.
    std::unique_ptr<quarn::shell::Tray> tray;
    if (tray_on) {
        auto on_event
            = [&](quarn::TrayEvent const& event) { quarn::handle_tray_event(application, event, quit); };
        tray = quarn::shell::Tray::create(
            tray_description, identifier, quarn::embedded::tray_icon, environment, std::move(on_event));
    }

    application.run();
    // The main window is gone: its record is as its close request left it.
    (void)store.persist_window_states(application, quarn::WindowAspects::all());

    // Downloads still running are abandoned; each removes its temporary file.
    runtime.cancel();
    runtime.wait_idle();
    return 0;
}
