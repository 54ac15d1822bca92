#include "app/start_up.h"

#include "app/activation.h"
#include "app/command_dispatcher.h"
#include "app/main_window.h"
#include "app/portal_shortcut.h"
#include "app/single_instance.h"
#include "app/this_system.h"
#include "app/tray_menu.h"
#include "app/unavailable_shortcut.h"
#include "app/window_state_store.h"
#include "core/config/app_config.h"
#include "core/config/app_config_check.h"
#include "core/config/shell_config.h"
#include "core/downloads/pending_file.h"
#include "core/start_failure_notice.h"
#include "core/task_runtime.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>

namespace quarn {

namespace {

// The product name for messages to the desktop: the shell config's, or the
// program's file name when that document itself is at fault.
std::string product_name(Desktop const& desktop, ProgramDocuments const& documents)
{
    auto shell_config = parse_shell_config(documents.shell_config);
    if (shell_config && !shell_config->product_name.empty())
        return shell_config->product_name;
    return desktop.program_name();
}

std::string shortcut_refused_message(std::string const& cause)
{
    return "Error registering global evoke shortcuts!: " + cause;
}

int fatal_stop(Desktop& desktop, ProgramDocuments const& documents, std::string const& message)
{
    desktop.print_error(message);
    if (auto notification
        = start_failure_notification(product_name(desktop, documents), message, desktop.standard_error()))
        desktop.notify(*notification);
    return fatal_stop_status;
}

// What the set-up hook takes over from start-up.
struct SetupState {
    MainWindowPlan plan;
    std::filesystem::path data_dir;
    ProgramDocuments const& documents;
    SessionAbilities session;
    WindowStart window_start;
};

// Without a shortcut nothing is registered, nor on a desktop that lets no program take
// a key itself: there the portal is asked once the page is there (start-up says so).
// Otherwise the shortcut hides and shows the main window, which outlives it: the
// window's close ends the event loop that delivers the key presses.
Result<std::unique_ptr<Registration>> register_activation_shortcut(Desktop& desktop, Window& main_window,
    std::optional<Accelerator> const& shortcut, SessionAbilities session)
{
    if (!shortcut || !session.global_shortcuts)
        return std::unique_ptr<Registration> {};
    auto registered
        = desktop.register_shortcut(*shortcut, [&main_window] { toggle_main_window(main_window); });
    if (!registered)
        return fail(shortcut_refused_message(registered.error()));
    return registered;
}

// The main window, and the activation shortcut to keep for the rest of the run.
struct SetUp {
    Window* main_window;
    std::unique_ptr<Registration> shortcut;
};

// Builds the main window, shows it unless it starts hidden, and registers the
// activation shortcut.
Result<SetUp> setup(Desktop& desktop, Application& application, SetupState state)
{
    auto* window
        = QUARN_TRY(build_main_window(application, state.plan, std::move(state.data_dir), state.documents));
    if (state.window_start == WindowStart::Shown) {
        if (auto shown = window->show(); !shown)
            return fail("Failed to show the main window: " + shown.error());
    }
    auto shortcut = QUARN_TRY(
        register_activation_shortcut(desktop, *window, state.plan.activation_shortcut, state.session));
    return SetUp { window, std::move(shortcut) };
}

// The program's only window closes for good on a close request; as it was the last
// one, the event loop then ends.
bool handle_window_event(Window& window, WindowEvent event)
{
    if (event != WindowEvent::CloseRequested)
        return false;
    window.close();
    return true;
}

}

int start_up(Desktop& desktop, DataFolders& folders, ProgramDocuments const& documents,
    Environment environment, WindowStart window_start)
{
    auto config = load_app_config(documents.app_config);
    if (!config)
        return fatal_stop(desktop, documents, config.error());

    auto shell_config = parse_shell_config(documents.shell_config);
    if (!shell_config)
        return fatal_stop(desktop, documents, shell_config_fatal_message(shell_config.error()));

    auto data_dir = folders.prepare_data_dir(shell_config->product_name);
    if (!data_dir)
        return fatal_stop(desktop, documents, data_dir.error());
    folders.prepare_cache_dir(shell_config->product_name);

    // The tray exists only when the app config asks for it on this platform.
    auto tray_description = build_system_tray();
    bool const tray_on = for_system(config->system_tray);

    // What the reader leaves open (a first window entry, its url_type, size and
    // shortcut) is checked before anything is built from it.
    auto plan = validate_app_config(*config);
    if (!plan)
        return fatal_stop(desktop, documents, plan.error().message);
    std::filesystem::path const data_dir_path = *data_dir;

    std::string const identifier = shell_config->identifier;
    std::string const product = shell_config->product_name;

    // The program runs once per user. A later start hands its launcher's token to the
    // run that is there, which brings its window back, and ends: before it opens the
    // display, and before the shortcut's grab, which that run holds. A hidden start
    // (at login) leaves that run as it is. The shell exists
    // before the main loop delivers any later start.
    Shell* running = nullptr;
    auto const later
        = window_start == WindowStart::Hidden ? LaterStart::LeavesItAsItIs : LaterStart::BringsBackTheWindow;
    auto instance = claim_single_instance(
        desktop, identifier, product, environment, later, [&running](ActivationRequest const& request) {
            if (running)
                bring_back_main_window(*running, request);
        });
    if (!instance)
        return fatal_stop(desktop, documents, instance.error());
    if (instance->handed_over)
        return 0;

    auto opened = desktop.open_shell(std::move(*shell_config), documents.assets, environment);
    if (!opened)
        return fatal_stop(
            desktop, documents, "An error occurred while running the application: " + opened.error());
    Shell& shell = **opened;
    running = &shell;
    SessionAbilities const session = shell.session_abilities();

    // The window-state store reads its file before any window exists, and keeps what
    // this session can tell of a window. The OAuth loopback listener is not
    // registered: nothing in the program uses it.
    WindowAspects const aspects = saved_window_aspects(session);
    auto const state_folder = folders.window_state_folder(identifier);
    WindowStateStore store(state_folder, aspects);
    if (!tray_on)
        window_start = WindowStart::Shown;
    if (window_start == WindowStart::Hidden)
        store.open_hidden(std::string(main_window_label));

    // Where the session lets no program take a key, the desktop portal is asked for the
    // shortcut once the page is there; a desktop without one is told of then.
    std::optional<PortalShortcutRequest> portal_request;
    std::optional<UnavailableShortcutNotice> shortcut_notice;
    std::optional<UnavailableShortcutNotice> declined_notice;
    if (plan->activation_shortcut && !session.global_shortcuts) {
        auto const tray = tray_on ? TrayIcon::Shown : TrayIcon::None;
        portal_request = portal_shortcut_request(*plan->activation_shortcut);
        shortcut_notice = unavailable_shortcut_notice(product, plan->window.activation_shortcut, tray);
        declined_notice = declined_shortcut_notice(product, plan->window.activation_shortcut, tray);
    }
    SetupState state { std::move(*plan), std::move(*data_dir), documents, session, window_start };

    TaskRuntime runtime;
    TrayQuit const quit {
        [&] { (void)store.persist_window_states(shell, aspects); },
        [&] {
            // Downloads still running stop and remove their temporary files; the
            // user asked to quit, so they get a moment, not the time to finish.
            runtime.cancel();
            (void)runtime.wait_idle_for(std::chrono::seconds(2));
            desktop.end_process(0);
        },
    };
    // Stopped by the session ending or from a terminal, the program ends as Quit ends it.
    desktop.on_stop_signals([&quit] {
        quit.save_window_state();
        quit.end_process();
    });
    CommandDispatcher dispatcher(runtime, shell, desktop.http_client(), environment,
        [&folders] { return folders.downloads_folder(); });
    shell.set_command_handler(
        [&dispatcher](Invocation invocation) { dispatcher.dispatch(std::move(invocation)); });
    shell.add_window_listener(
        [&store](Window& window, WindowEvent event) { store.window_event(window, event); });
    shell.set_window_event_handler(handle_window_event);

    auto set_up = setup(desktop, shell, std::move(state));
    if (!set_up)
        return fatal_stop(desktop, documents, set_up.error());
    Window& main_window = *set_up->main_window;

    // What the user needs only once the page is there waits for its first load: the
    // tray's session-bus work, the notice of a shortcut the desktop can't give (which
    // points to the tray) and the sweeps of the folders then no longer hold up the
    // first paint. (The shortcut's grab is a few requests to the X server, and a
    // shortcut that can't be had stops the program before it runs.) The portal's
    // answers come later still: a refusal then stops the program as a refusal at
    // start does, with the message and the fatal status, after the window showed; a
    // user who declined the desktop's question keeps the program, without the key.
    std::unique_ptr<Registration> tray;
    std::unique_ptr<Registration> portal_shortcut;
    shell.after_first_load([&] {
        if (tray_on) {
            auto on_event = [&](TrayEvent const& event) { handle_tray_event(shell, event, quit); };
            tray = desktop.show_tray(
                tray_description, identifier, documents.tray_image, environment, std::move(on_event));
        }
        if (portal_request) {
            Desktop::PortalShortcutEvents events {
                .unavailable =
                    [&] {
                        desktop.print_error(shortcut_notice->line);
                        desktop.notify(shortcut_notice->notification);
                    },
                .bound =
                    [&, said = false](std::string const& trigger) mutable {
                        if (std::exchange(said, true))
                            return;
                        desktop.print_error(portal_shortcut_line(product, trigger));
                        desktop.add_tray_note(portal_shortcut_tooltip(trigger));
                    },
                .declined =
                    [&] {
                        desktop.print_error(declined_notice->line);
                        desktop.notify(declined_notice->notification);
                    },
                .refused =
                    [&](std::string const& cause) {
                        int const status = fatal_stop(desktop, documents, shortcut_refused_message(cause));
                        runtime.cancel();
                        desktop.end_process(status);
                    },
                .activated
                = [&main_window](std::string const& token) { toggle_main_window(main_window, token); },
            };
            portal_shortcut = desktop.bind_portal_shortcut(identifier, *portal_request, std::move(events));
        }
        // What earlier runs, ended in the middle of a save, left: in the Downloads
        // folder, and beside the program's own files (the window state, the answers
        // to sites' permission requests).
        folders.remove_abandoned_downloads();
        remove_abandoned_pending_files(data_dir_path);
        if (state_folder)
            remove_abandoned_pending_files(*state_folder);
    });

    shell.run();
    // A start from now on is a new run: this one has no window left to bring back.
    instance->held.reset();
    // The main window is gone: its record is as its close request left it.
    (void)store.persist_window_states(shell, aspects);

    // Downloads still running are abandoned; each removes its temporary file.
    runtime.cancel();
    runtime.wait_idle();
    return 0;
}

}
