#include "platform/win32/win32_desktop.h"

#include "platform/win32/hot_key.h"
#include "platform/win32/png_icon.h"
#include "platform/win32/stop_signals.h"
#include "platform/win32/tray_icon.h"
#include "platform/win32/webview2_shell.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/winhttp_client.h"

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

namespace quarn::win32 {

namespace {

// Keeps a system object in place for as long as start-up holds the registration.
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

// A standard stream as the starter left it: none at all for a GUI program started
// from Explorer or a shortcut.
HANDLE standard_handle(DWORD which)
{
    HANDLE const handle = GetStdHandle(which);
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

struct HandleClose {
    void operator()(HANDLE handle) const
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};
using HandlePtr = std::unique_ptr<void, HandleClose>;

// Writes UTF-8 text with Windows' line ends: as UTF-16 to a console, which shows it
// as it is whatever its code page, as UTF-8 bytes to a file or a pipe.
void write_text(HANDLE handle, std::string const& text)
{
    std::string lines;
    for (char c : text) {
        if (c == '\n')
            lines += '\r';
        lines += c;
    }
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        std::wstring const wide = to_wide(lines);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::size_t done = 0;
    while (done < lines.size()) {
        DWORD written = 0;
        if (!WriteFile(
                handle, lines.data() + done, static_cast<DWORD>(lines.size() - done), &written, nullptr)
            || written == 0)
            return;
        done += written;
    }
}

int small_icon_size()
{
    return GetSystemMetrics(SM_CXSMICON);
}

// Runs the thread's messages for `duration`, so that the notification area can
// take what it was handed.
void pump_messages_for(std::chrono::milliseconds duration)
{
    auto const end = std::chrono::steady_clock::now() + duration;
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

}

Win32Desktop::Win32Desktop()
    : m_http(std::make_unique<WinHttpClient>())
{
}

Win32Desktop::~Win32Desktop() = default;

Result<std::unique_ptr<Shell>> Win32Desktop::open_shell(
    ShellConfig config, std::span<Asset const> assets, Environment environment)
{
    auto shell = QUARN_TRY(open_webview2_shell(
        std::move(config), assets, std::move(environment), [this] { m_shell = nullptr; }));
    m_shell = shell.get();
    return std::unique_ptr<Shell>(std::move(shell));
}

HttpClient& Win32Desktop::http_client()
{
    return *m_http;
}

void Win32Desktop::on_stop_signals(std::function<void()> handler)
{
    m_stop_signals.reset();
    auto signals = StopSignals::create(std::move(handler));
    if (!signals) {
        // The program runs on; it ends as the system ends it.
        print_error(program_name() + ": the end of the session is not followed: " + signals.error());
        return;
    }
    m_stop_signals = std::move(*signals);
}

Result<std::unique_ptr<Registration>> Win32Desktop::register_shortcut(
    Accelerator const& accelerator, std::function<void()> on_press)
{
    auto hot_key = QUARN_TRY(HotKey::create(accelerator, std::move(on_press)));
    return std::unique_ptr<Registration>(std::make_unique<Held<HotKey>>(std::move(hot_key)));
}

std::unique_ptr<Registration> Win32Desktop::show_tray(TrayDescription const& description, std::string const&,
    std::string_view image_png, Environment const&, std::function<void(TrayEvent const&)> handler)
{
    // Without the tray image the program's icon stands in: a missing image is no
    // reason to go without the menu.
    auto image = icon_from_png(image_png, small_icon_size());
    if (!image)
        print_error(program_name() + ": the tray shows the program's icon: " + image.error());
    auto tray = TrayIcon::create(
        description, image ? std::move(*image) : program_icon(small_icon_size()), std::move(handler));
    if (!tray) {
        print_error(program_name() + ": no tray icon: " + tray.error());
        return nullptr;
    }
    if (!(*tray)->shown())
        print_error(program_name() + ": the notification area is not there yet: the tray icon comes with it");
    return std::make_unique<Held<TrayIcon>>(std::move(*tray));
}

void Win32Desktop::end_process(int status)
{
    if (m_shell)
        m_shell->close_web_views(web_view_close_limit);
    ExitProcess(static_cast<UINT>(status));
}

void Win32Desktop::print_output(std::string const& text)
{
    // A GUI program started from a console (cmd.exe, PowerShell) has no standard
    // output of its own: the answer goes to the console of the program that started
    // it. Started from Explorer or a shortcut there is none, and it goes nowhere.
    HANDLE handle = standard_handle(STD_OUTPUT_HANDLE);
    HandlePtr console;
    if (!handle && AttachConsole(ATTACH_PARENT_PROCESS)) {
        console.reset(CreateFileW(
            L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        if (console.get() != INVALID_HANDLE_VALUE)
            handle = console.get();
    }
    if (handle)
        write_text(handle, text);
}

void Win32Desktop::print_error(std::string const& line)
{
    if (HANDLE const handle = standard_handle(STD_ERROR_HANDLE))
        write_text(handle, line + "\n");
}

StandardError Win32Desktop::standard_error() const
{
    DWORD mode = 0;
    HANDLE const handle = standard_handle(STD_ERROR_HANDLE);
    return handle && GetConsoleMode(handle, &mode) ? StandardError::Terminal : StandardError::Elsewhere;
}

void Win32Desktop::notify(DesktopNotification const& notification)
{
    auto tray
        = TrayIcon::create(TrayDescription {}, program_icon(small_icon_size()), [](TrayEvent const&) {});
    if (!tray || !(*tray)->show_balloon(notification.summary, notification.body))
        return;
    // The balloon goes with the icon, and the icon with the process.
    pump_messages_for(std::chrono::seconds(3));
}

std::string Win32Desktop::program_name() const
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD const length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return "program";
        if (length < buffer.size())
            return path_to_utf8(std::filesystem::path(std::wstring(buffer.data(), length)).stem());
        buffer.resize(buffer.size() * 2);
    }
}

}
