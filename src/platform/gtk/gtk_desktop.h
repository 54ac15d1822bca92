#pragma once

#include "app/desktop.h"
#include "core/config/environment.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quarn::shell {

class CurlHttpClient;
class Tray;

// Start-up's desktop over GTK, WebKitGTK, X11, the session bus and libcurl.
class GtkDesktop final : public Desktop {
public:
    // Sets libcurl up for the process: create it before any worker thread runs.
    explicit GtkDesktop(Environment);
    GtkDesktop(GtkDesktop const&) = delete;
    GtkDesktop& operator=(GtkDesktop const&) = delete;
    ~GtkDesktop() override;

    Result<std::unique_ptr<Shell>> open_shell(
        ShellConfig, std::span<Asset const> assets, Environment) override;
    HttpClient& http_client() override;
    void on_stop_signals(std::function<void()> handler) override;
    Result<std::unique_ptr<Registration>> register_shortcut(
        Accelerator const&, std::function<void()> on_press) override;
    std::unique_ptr<Registration> bind_portal_shortcut(
        std::string const& application_id, PortalShortcutRequest const&, PortalShortcutEvents) override;
    void add_tray_note(std::string const& note) override;
    std::unique_ptr<Registration> show_tray(TrayDescription const&, std::string const& identifier,
        std::string_view image_png, Environment const&,
        std::function<void(TrayEvent const&)> handler) override;
    [[noreturn]] void end_process(int status) override;
    void print_output(std::string const& text) override;
    void print_error(std::string const& line) override;
    StandardError standard_error() const override;
    void notify(DesktopNotification const&) override;
    std::string program_name() const override;
    Result<InstanceHold> claim_instance(
        std::string const& identifier, std::function<void(ActivationRequest const&)> on_activate) override;
    Result<HandOver> activate_instance(std::string const& identifier, ActivationRequest const&) override;

    // The page's unread count, from the shell to the tray, whichever comes first and
    // whichever goes first.
    struct Unread {
        std::optional<std::uint32_t> count;
        std::string tooltip;
        std::string note; // a line below the tooltip's own
        Tray* tray { nullptr };

        // What the tray shows: the count, and the tooltip with the note.
        void show() const;
    };

private:
    Environment m_environment;
    std::unique_ptr<CurlHttpClient> m_http;
    std::shared_ptr<Unread> m_unread;
};

}
