#pragma once

#include "app/command_dispatcher.h"
#include "app/http_client.h"
#include "app/platform.h"
#include "app/portal_shortcut.h"
#include "app/tray_menu.h"
#include "core/config/accelerator.h"
#include "core/config/environment.h"
#include "core/config/shell_config.h"
#include "core/program_documents.h"
#include "core/result.h"
#include "core/start_failure_notice.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// What start-up needs of a platform beyond the windows of app/platform.h. Each
// toolkit implements it once (src/platform/<toolkit>); the unit tests pass fakes.
namespace quarn {

// The toolkit's shell as start-up drives it: the windows, the handlers start-up
// installs before the first window exists, and the main loop.
class Shell : public Application {
public:
    // The page's calls of the program's own native commands.
    virtual void set_command_handler(std::function<void(Invocation)>) = 0;
    // The program's answer to every window's events (see WindowEventHandler).
    virtual void set_window_event_handler(WindowEventHandler) = 0;
    // Components that follow every window's events (the window-state store) hear
    // each event before the program's handler, whatever that handler answers.
    virtual void add_window_listener(std::function<void(Window&, WindowEvent)>) = 0;
    // Runs the main loop until no window is left.
    virtual void run() = 0;
    // Runs `work` once, on the main loop, when the first page of the main window has
    // finished loading (or failed to), or after a short while if its load takes long:
    // start-up leaves there what the user does not need before the page appears, so
    // that it does not hold up the first paint. A shell that cannot tell when its page
    // appears runs `work` at once. Work still waiting when the loop ends never runs.
    virtual void after_first_load(std::function<void()> work) { work(); }
};

// Something the desktop keeps in place for as long as this object lives: a
// system-wide shortcut, the notification-area icon, the program's claim to run once.
class Registration {
public:
    virtual ~Registration() = default;
};

// What a later start of the program hands the run that is there already: the token
// with which the desktop lets that run's window come to the front (a Wayland
// compositor raises a window only with one); empty when its launcher gave none.
struct ActivationRequest {
    std::string activation_token;
};

// Another run holds the program's identifier.
struct HeldElsewhere { };

// A start's claim on the identifier: held for this run, or another run's.
using InstanceHold = std::variant<std::unique_ptr<Registration>, HeldElsewhere>;

// Whether the run that held the identifier took the request: a run that ended just
// now no longer holds it.
enum class HandOver { Taken, NobodyThere };

class Desktop {
public:
    virtual ~Desktop() = default;

    // Opens the display and builds the shell, which serves `assets` under the
    // program's own origin; the error says why it could not.
    virtual Result<std::unique_ptr<Shell>> open_shell(ShellConfig, std::span<Asset const> assets, Environment)
        = 0;

    // The client of the download commands; it lives as long as the desktop.
    virtual HttpClient& http_client() = 0;

    // Calls `handler` on the main loop when the session ends or the user stops the
    // process from a terminal, instead of the process ending at once.
    virtual void on_stop_signals(std::function<void()> handler) = 0;

    // A key combination that reaches the program whichever window has the focus;
    // fails, saying why, when the desktop cannot grab it.
    virtual Result<std::unique_ptr<Registration>> register_shortcut(
        Accelerator const&, std::function<void()> on_press)
        = 0;

    // A shortcut asked of the desktop portal (org.freedesktop.portal.GlobalShortcuts),
    // for a session that lets no program take a key itself. The answer comes later,
    // on the main loop, to one of `events`' functions; the shortcut is given up with
    // the registration. `application_id` names the program to portals that ask.
    struct PortalShortcutEvents {
        // The session bus offers no portal shortcuts: the shortcut can't be had here.
        std::function<void()> unavailable;
        // The desktop bound it, to the key its words describe (empty: none yet).
        std::function<void(std::string const& trigger_description)> bound;
        // The user declined the desktop's question about it.
        std::function<void()> declined;
        // The portal refused it; the cause in plain words.
        std::function<void(std::string const& cause)> refused;
        // The key was pressed; the desktop's activation token with it, where it gave one.
        std::function<void(std::string const& activation_token)> activated;
    };
    // A desktop without such a portal says so at once.
    virtual std::unique_ptr<Registration> bind_portal_shortcut(
        std::string const& /*application_id*/, PortalShortcutRequest const&, PortalShortcutEvents events)
    {
        events.unavailable();
        return {};
    }
    // A line of the tray icon's tooltip below what it says of the page, for the
    // rest of the run, whether the tray is there yet or comes later.
    virtual void add_tray_note(std::string const&) { }

    // The notification-area icon with the tray image and the menu; events reach
    // `handler`. A desktop without a tray shows nothing and says so on its own.
    virtual std::unique_ptr<Registration> show_tray(TrayDescription const&, std::string const& identifier,
        std::string_view image_png, Environment const&, std::function<void(TrayEvent const&)> handler)
        = 0;

    // Ends the process at once with `status`, without unwinding: for Quit, which
    // does not wait for anything the event loop holds.
    virtual void end_process(int status) = 0;

    // The program's answer to a command-line option (--help, --version): `text` as it
    // is on standard output, or where the platform shows what a program without a
    // console prints.
    virtual void print_output(std::string const& text) = 0;
    // What the program tells the user outside its window (a fatal stop, a shortcut
    // the desktop can't give): one line on standard error, and a desktop
    // notification where nobody watches that stream.
    virtual void print_error(std::string const& line) = 0;
    virtual StandardError standard_error() const = 0;
    // Hands the notification to the desktop and waits a moment for it to be taken;
    // a desktop without a notification service has only standard error.
    virtual void notify(DesktopNotification const&) = 0;
    // The file name the program was started under: the product's name in messages
    // when the shell config cannot give it.
    virtual std::string program_name() const = 0;

    // Claims `identifier` for this run in the user's session, for as long as the
    // registration lives; later starts reach `on_activate`, on the main loop, once
    // it runs. Answers HeldElsewhere when another run has it, and an error when the
    // desktop can't tell. A desktop that runs each start on its own claims nothing.
    virtual Result<InstanceHold> claim_instance(
        std::string const& /*identifier*/, std::function<void(ActivationRequest const&)> /*on_activate*/)
    {
        return InstanceHold { std::make_unique<Registration>() };
    }
    // Hands `request` to the run that holds `identifier`, and waits for its answer.
    virtual Result<HandOver> activate_instance(std::string const& /*identifier*/, ActivationRequest const&)
    {
        return HandOver::NobodyThere;
    }
};

}
