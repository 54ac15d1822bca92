#pragma once

#include "app/desktop.h"

#include <memory>

namespace quarn::win32 {

class StopSignals;
class WebViewShell;
class WinHttpClient;

// Start-up's desktop on Windows: the WebView2 shell, WinHTTP, the notification
// area, RegisterHotKey, the session's end and the console's events. A GUI program
// has standard error only when its starter redirected it. Create and use it on the
// thread that runs the message loop.
class Win32Desktop final : public Desktop {
public:
    Win32Desktop();
    Win32Desktop(Win32Desktop const&) = delete;
    Win32Desktop& operator=(Win32Desktop const&) = delete;
    ~Win32Desktop() override;

    Result<std::unique_ptr<Shell>> open_shell(
        ShellConfig, std::span<Asset const> assets, Environment) override;
    HttpClient& http_client() override;
    void on_stop_signals(std::function<void()> handler) override;
    Result<std::unique_ptr<Registration>> register_shortcut(
        Accelerator const&, std::function<void()> on_press) override;
    std::unique_ptr<Registration> show_tray(TrayDescription const&, std::string const& identifier,
        std::string_view image_png, Environment const&,
        std::function<void(TrayEvent const&)> handler) override;
    // After closing the web views, for a second at most, so that the profile's last
    // writes are kept.
    [[noreturn]] void end_process(int status) override;
    void print_output(std::string const& text) override;
    void print_error(std::string const& line) override;
    StandardError standard_error() const override;
    // A balloon from a notification-area icon of its own, with the program's icon,
    // left in place for a few seconds.
    void notify(DesktopNotification const&) override;
    std::string program_name() const override;

private:
    std::unique_ptr<WinHttpClient> m_http;
    WebViewShell* m_shell { nullptr }; // while the shell is there
    std::unique_ptr<StopSignals> m_stop_signals;
};

}
