#include "platform/win32/stop_signals.h"

#include "message_pump.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarn::win32 {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;

struct Stop : ::testing::Test {
    void SetUp() override
    {
        auto created = StopSignals::create([this] { threads.push_back(GetCurrentThreadId()); });
        ASSERT_TRUE(created.ok()) << created.error();
        signals = std::move(*created);
    }

    std::vector<DWORD> threads; // of each call of the handler
    std::unique_ptr<StopSignals> signals;
};

TEST_F(Stop, TheSessionsEndCallsTheHandlerOnceItIsCertain)
{
    // The system asks first; the program lets the session end.
    EXPECT_EQ(SendMessageW(signals->window(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    // Another program refused: the session goes on.
    SendMessageW(signals->window(), WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
    EXPECT_TRUE(threads.empty());
    SendMessageW(signals->window(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_EQ(threads, std::vector<DWORD> { GetCurrentThreadId() });
}

TEST_F(Stop, CtrlCAtTheConsoleCallsTheHandlerOnTheWindowsThread)
{
    // The console's handler runs on a thread of the system's, and the handler then
    // runs here, from the message loop. The test gets a console of its own, whatever
    // its starter gave it.
    FreeConsole();
    ASSERT_TRUE(AllocConsole()) << GetLastError();
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
    EXPECT_TRUE(pump_until([this] { return !threads.empty(); }, 5s));
    EXPECT_EQ(threads, std::vector<DWORD> { GetCurrentThreadId() });
}

}
}
