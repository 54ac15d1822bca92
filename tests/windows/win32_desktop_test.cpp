/*
 * Tests Win32Desktop against the real process state: where standard error goes, how a taken
 * shortcut fails, the tray's fallback when its image can't be read, and the program's name.
 * Several tests replace the process-wide standard error handle, and each puts the saved one back
 * before it ends, so later tests see the runner's own handle.
 */
#include "platform/win32/win32_desktop.h"

#include "app/tray_menu.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarn::win32 {
namespace {

// Standard error as a pipe whose other end the test reads, for as long as it lives.
class RedirectedStandardError {
public:
    // Saves the current handle first so the destructor can restore it; the pipe's requested buffer
    // of 1 << 16 = 65536 bytes bounds what a test can write before a write, with no reader, could
    // block.
    RedirectedStandardError()
        : m_saved(GetStdHandle(STD_ERROR_HANDLE))
    {
        EXPECT_TRUE(CreatePipe(&m_read, &m_write, nullptr, 1 << 16));
        SetStdHandle(STD_ERROR_HANDLE, m_write);
    }
    ~RedirectedStandardError()
    {
        // Restored before the pipe's handles close, so standard error never names a closed handle.
        SetStdHandle(STD_ERROR_HANDLE, m_saved);
        CloseHandle(m_read);
        CloseHandle(m_write);
    }

    std::string written()
    {
        DWORD available = 0;
        // Peeks first, because a ReadFile on an empty pipe would block while this object still
        // holds the write end open.
        PeekNamedPipe(m_read, nullptr, 0, nullptr, &available, nullptr);
        std::string text(available, '\0');
        DWORD read = 0;
        if (available > 0)
            ReadFile(m_read, text.data(), available, &read, nullptr);
        // Trims to what ReadFile delivered; with nothing available, read stays 0 and the result is
        // empty.
        text.resize(read);
        return text;
    }

private:
    HANDLE m_saved;
    HANDLE m_read { nullptr };
    HANDLE m_write { nullptr };
};

TEST(Win32Desktop, PrintsOneLineOfUtf8OnARedirectedStandardError)
{
    Win32Desktop desktop;
    RedirectedStandardError error;
    EXPECT_EQ(desktop.standard_error(), StandardError::Elsewhere);
    desktop.print_error("Can't create dir C:\\Users\\Zoë\\Corvana \xe2\x9c\x93");
    // The ë leaves as its two UTF-8 bytes C3 AB, the check mark's three bytes pass through as
    // given, and the line ends in CR LF.
    EXPECT_EQ(error.written(), "Can't create dir C:\\Users\\Zo\xc3\xab\\Corvana \xe2\x9c\x93\r\n");
}

TEST(Win32Desktop, AStandardErrorThatIsNoneOrAConsoleIsNoPipe)
{
    Win32Desktop desktop;
    HANDLE const saved = GetStdHandle(STD_ERROR_HANDLE);
    // A GUI program started from Explorer has none: nothing is written, nothing fails.
    SetStdHandle(STD_ERROR_HANDLE, nullptr);
    EXPECT_EQ(desktop.standard_error(), StandardError::Elsewhere);
    desktop.print_error("nobody reads this");

    // Detached first, since AllocConsole fails while the process already has a console.
    FreeConsole();
    ASSERT_TRUE(AllocConsole()) << GetLastError();
    // CONOUT$ opens the new console's screen buffer, a handle that is a console, unlike the pipe
    // or the null handle above.
    HANDLE const console = CreateFileW(
        L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(console, INVALID_HANDLE_VALUE);
    SetStdHandle(STD_ERROR_HANDLE, console);
    EXPECT_EQ(desktop.standard_error(), StandardError::Terminal);
    SetStdHandle(STD_ERROR_HANDLE, saved);
    CloseHandle(console);
}

TEST(Win32Desktop, ATakenShortcutFailsWithTheSystemsCause)
{
    Win32Desktop desktop;
    auto const accelerator = parse_accelerator("Ctrl+Shift+F11");
    ASSERT_TRUE(accelerator.ok());
    auto registered = desktop.register_shortcut(*accelerator, [] {});
    ASSERT_TRUE(registered.ok()) << registered.error();
    // The same accelerator, registered again in the same process, must fail with the system's own
    // reason.
    auto again = desktop.register_shortcut(*accelerator, [] {});
    ASSERT_FALSE(again.ok());
    EXPECT_THAT(again.error(), ::testing::HasSubstr("already registered"));
}

TEST(Win32Desktop, ATrayImageThatCannotBeReadLeavesTheTrayWithTheProgramsIcon)
{
    Win32Desktop desktop;
    RedirectedStandardError error;
    auto tray = desktop.show_tray(
        build_system_tray(), "com.quarn.test", "not a png", process_environment(), [](TrayEvent const&) {});
    EXPECT_NE(tray, nullptr);
    EXPECT_THAT(error.written(), ::testing::HasSubstr("the tray shows the program's icon: the tray image "));
}

TEST(Win32Desktop, TheProgramsNameIsItsFileName)
{
    EXPECT_EQ(Win32Desktop().program_name(), "win32_desktop_tests");
}

}
}
