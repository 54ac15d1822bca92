/*
 * Implements the desktop interface by handing each request to a GTK-side helper: shells, global
 * and portal shortcuts, the tray, the instance name, stop signals and notifications. The one
 * shared state is the Unread record, held through a shared pointer by the desktop, by each shell's
 * unread listener and by the tray's registration, so the count and the note may arrive before or
 * after the tray exists. Whoever writes to it last calls show(), which does nothing until a tray
 * is attached. The registrations returned here keep their toolkit object alive until start-up
 * drops them.
 */
#include "platform/gtk/gtk_desktop.h"

#include "platform/gtk/curl_http_client.h"
#include "platform/gtk/desktop_notification.h"
#include "platform/gtk/global_shortcut.h"
#include "platform/gtk/instance_name.h"
#include "platform/gtk/main_loop.h"
#include "platform/gtk/portal_shortcut.h"
#include "platform/gtk/tray.h"
#include "platform/gtk/web_shell.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace quarn::shell {

namespace {

// Keeps a toolkit object in place for as long as start-up holds the registration.
template<typename T>
class Held final : public Registration {
public:
    explicit Held(std::unique_ptr<T> held)
        : m_held(std::move(held))
    {
    }

private:
    std::unique_ptr<T> m_held;
};

// The tray, which hears of the unread count for as long as it is there.
class HeldTray final : public Registration {
public:
    HeldTray(std::unique_ptr<Tray> tray, std::shared_ptr<GtkDesktop::Unread> unread)
        : m_tray(std::move(tray))
        , m_unread(std::move(unread))
    {
        // Attaching replays what arrived before the tray: a count or note set earlier is shown at
        // once instead of waiting for the next change.
        m_unread->tray = m_tray.get();
        if (m_unread->count || !m_unread->note.empty())
            m_unread->show();
    }
    // Detaching here matters because the shell's listener still holds the shared Unread after the
    // tray is gone; without it, show() would call into a destroyed tray.
    ~HeldTray() override { m_unread->tray = nullptr; }

private:
    std::unique_ptr<Tray> m_tray;
    std::shared_ptr<GtkDesktop::Unread> m_unread;
};

}

GtkDesktop::GtkDesktop(Environment environment)
    : m_environment(std::move(environment))
    , m_http(std::make_unique<CurlHttpClient>())
    , m_unread(std::make_shared<Unread>())
{
}

GtkDesktop::~GtkDesktop() = default;

Result<std::unique_ptr<Shell>> GtkDesktop::open_shell(
    ShellConfig config, std::span<Asset const> assets, Environment environment)
{
    auto shell = QUARN_TRY(WebShell::create(std::move(config), assets, std::move(environment)));
    shell->set_unread_listener(
        [unread = m_unread](std::optional<std::uint32_t> count, std::string const& tooltip) {
            unread->count = count;
            unread->tooltip = tooltip;
            unread->show();
        });
    return std::unique_ptr<Shell>(std::move(shell));
}

HttpClient& GtkDesktop::http_client()
{
    return *m_http;
}

void GtkDesktop::on_stop_signals(std::function<void()> handler)
{
    shell::on_stop_signals(std::move(handler));
}

Result<std::unique_ptr<Registration>> GtkDesktop::register_shortcut(
    Accelerator const& accelerator, std::function<void()> on_press)
{
    auto shortcut = QUARN_TRY(GlobalShortcut::create(accelerator, std::move(on_press)));
    return std::unique_ptr<Registration>(std::make_unique<Held<GlobalShortcut>>(std::move(shortcut)));
}

std::unique_ptr<Registration> GtkDesktop::bind_portal_shortcut(
    std::string const& application_id, PortalShortcutRequest const& request, PortalShortcutEvents events)
{
    auto shortcut = PortalShortcut::create(application_id, request, std::move(events));
    return std::make_unique<Held<PortalShortcut>>(std::move(shortcut));
}

void GtkDesktop::add_tray_note(std::string const& note)
{
    m_unread->note = note;
    m_unread->show();
}

void GtkDesktop::Unread::show() const
{
    if (!tray)
        return;
    // Tooltip "3 unread" with note "offline" shows "3 unread\noffline"; with an empty tooltip only
    // "offline" is shown, with no leading newline.
    std::string shown = tooltip;
    if (!note.empty())
        shown += (shown.empty() ? "" : "\n") + note;
    tray->show_unread(count, shown);
}

std::unique_ptr<Registration> GtkDesktop::show_tray(TrayDescription const& description,
    std::string const& identifier, std::string_view image_png, Environment const& environment,
    std::function<void(TrayEvent const&)> handler)
{
    auto tray = Tray::create(description, identifier, image_png, environment, std::move(handler));
    return std::make_unique<HeldTray>(std::move(tray), m_unread);
}

void GtkDesktop::end_process(int status)
{
    // _exit skips atexit handlers and does not flush stdio buffers, which is why print_output
    // flushes after every write.
    _exit(status);
}

void GtkDesktop::print_output(std::string const& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void GtkDesktop::print_error(std::string const& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
}

StandardError GtkDesktop::standard_error() const
{
    return isatty(STDERR_FILENO) ? StandardError::Terminal : StandardError::Elsewhere;
}

void GtkDesktop::notify(DesktopNotification const& notification)
{
    // The program ends either way: a desktop without a notification service has
    // only the message on standard error.
    (void)send_desktop_notification(notification, m_environment, std::chrono::seconds(2));
}

std::string GtkDesktop::program_name() const
{
    // The GNU variable holds the last path component of argv[0].
    return program_invocation_short_name;
}

Result<InstanceHold> GtkDesktop::claim_instance(
    std::string const& identifier, std::function<void(ActivationRequest const&)> on_activate)
{
    return InstanceName::claim(identifier, std::move(on_activate));
}

Result<HandOver> GtkDesktop::activate_instance(
    std::string const& identifier, ActivationRequest const& request)
{
    return shell::activate_instance(identifier, request);
}

}
