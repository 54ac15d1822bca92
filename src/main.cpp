// Start-up: reads the two built-in documents, prepares the data dir, builds the
// shell with its handlers, creates and shows the main window, and hands the main
// thread to the event loop. Every failure on the way is a fatal stop: one message on
// stderr and a non-zero exit status.

#include "app/command_dispatcher.h"
#include "app/window.h"
#include "shell/curl_http_client.h"
#include "shell/web_shell.h"
#include "util/app_config.h"
#include "util/data_dir.h"
#include "util/embedded.h"
#include "util/shell_config.h"
#include "util/task_runtime.h"

#include <cstdio>
#include <string>

namespace {

int fatal_stop(std::string const& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

// What the set-up hook takes over from start-up.
struct SetupState {
    quarn::QuarnConfig config;
    std::filesystem::path data_dir;
    std::string activation_shortcut;
};

quarn::Result<void> setup(quarn::Application& application, SetupState state)
{
    auto* window = QUARN_TRY(quarn::build_main_window(application, std::move(state.config), std::move(state.data_dir)));
    if (auto shown = window->show(); !shown)
        return quarn::fail("Failed to show the main window: " + shown.error());
    // FIXME: the activation shortcut is registered here once the desktop integration
    // lands; until then a configured shortcut stops start-up instead of being ignored.
    if (!state.activation_shortcut.empty())
        return quarn::fail("Error registering global evoke shortcuts!: global shortcuts are not supported yet");
    return {};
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

    // FIXME: the tray is attached here when system_tray is on, once it exists.

    if (config->windows.empty())
        return fatal_stop("At least one window configuration is required");
    std::string activation_shortcut = config->windows.front().activation_shortcut;
    SetupState state { std::move(*config), std::move(*data_dir), std::move(activation_shortcut) };

    // FIXME: the window-state store is registered here, once it exists. The OAuth
    // loopback listener is not registered: nothing in the program uses it.

    quarn::shell::CurlHttpClient http;
    auto shell = quarn::shell::WebShell::create(std::move(*shell_config), environment);
    if (!shell)
        return fatal_stop("An error occurred while running the application: " + shell.error());

    quarn::TaskRuntime runtime;
    quarn::CommandDispatcher dispatcher(runtime, **shell, http, environment);
    (*shell)->set_command_handler([&dispatcher](quarn::Invocation invocation) { dispatcher.dispatch(std::move(invocation)); });
    (*shell)->set_window_event_handler(handle_window_event);

    if (auto done = setup(**shell, std::move(state)); !done)
        return fatal_stop(done.error());

    (*shell)->run();
    // FIXME: the window-state store writes its file here, at the end of the loop.

    // Downloads still running are abandoned; each removes its temporary file.
    runtime.cancel();
    runtime.wait_idle();
    return 0;
}
