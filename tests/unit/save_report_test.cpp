/*
 * Tests the download reports shown to the user. Failure messages are in English or Chinese
 * according to LANG. The progress figure is a percentage when the total is known and a byte count
 * otherwise. A pacer decides when progress is shown.
 */
#include "core/downloads/save_report.h"
#include "environment_fixture.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

using namespace std::chrono_literals;

TEST(SaveReport, AFailureSaysWhatFailed)
{
    struct Case {
        // A failure is a kind, a detail text and, for a server status, a status code. An empty
        // detail leaves the colon and the detail out of the body.
        SaveFailure failure;
        std::string english;
        std::string chinese;
    } const cases[] = {
        { { SaveFailureKind::ServerStatus, "", 404 }, "The server answered with status 404",
            "服务器返回了错误状态 404" },
        { { SaveFailureKind::Transfer, "Connection reset by peer" },
            "The server or the network broke the download off: Connection reset by peer",
            "服务器或网络中断了下载：Connection reset by peer" },
        { { SaveFailureKind::Disk, "No space left on device" },
            "The file could not be written: No space left on device",
            "无法写入文件：No space left on device" },
        { { SaveFailureKind::Disk, "" }, "The file could not be written", "无法写入文件" },
        { { SaveFailureKind::Request, "The file name holds a NUL character" },
            "The address or the file name could not be used: The file name holds a NUL character",
            "无法使用该地址或文件名：The file name holds a NUL character" },
    };
    auto const english = testing::fixed_environment({ { "LANG", "en_US.UTF-8" } });
    auto const chinese = testing::fixed_environment({ { "LANG", "zh_CN.UTF-8" } });
    for (auto const& c : cases) {
        auto const message = failed_message("report.pdf", c.failure, english);
        EXPECT_EQ(message.summary, "Could not save report.pdf");
        EXPECT_EQ(message.body, c.english);
        auto const chinese_message = failed_message("report.pdf", c.failure, chinese);
        EXPECT_EQ(chinese_message.summary, "无法保存 report.pdf");
        EXPECT_EQ(chinese_message.body, c.chinese);
    }
    // The body of the saved report is only the name the file was saved under.
    EXPECT_EQ(saved_message("report-1.pdf", english).body, "report-1.pdf");
}

TEST(SaveReport, ProgressFigure)
{
    struct Case {
        SaveProgress progress;
        std::string figure;
    } const cases[] = {
        { { 0, 200 }, "0 %" },
        { { 99, 200 }, "49 %" },
        { { 200, 200 }, "100 %" },
        { { 300, 200 }, "300 B" }, // more than announced: the size was wrong
        { { 5, 0 }, "5 B" },
        { { 999, std::nullopt }, "999 B" },
        { { 17'400, std::nullopt }, "17 kB" },
        { { 3'250'000, std::nullopt }, "3.2 MB" },
        { { 7'000'000'000, std::nullopt }, "7.0 GB" },
    };
    // 99 of 200 gives 49 %, so the percentage rounds down. A total of zero, or more received than
    // announced, falls back to a byte count. Units step by 1000: kB shows no decimal, while MB and
    // GB show one.
    for (auto const& c : cases)
        EXPECT_EQ(progress_figure(c.progress), c.figure) << c.progress.received;
}

TEST(SaveReport, ProgressIsShownAfterTheDelayAndAtMostOncePerInterval)
{
    auto const start = ProgressPacer::Clock::time_point {};
    // Nothing is due before the 2 s delay. After a due reading, the next is due only once 100 ms
    // have passed, so 2,001 and 2,099 ms are not due while 2,100 and 5,000 are, and 5,050 is too
    // close to 5,000.
    ProgressPacer pacer(start, 2s, 100ms);
    struct Reading {
        std::chrono::milliseconds at;
        bool due;
    } const readings[] = {
        { 0ms, false },
        { 1'999ms, false },
        { 2'000ms, true },
        { 2'001ms, false },
        { 2'099ms, false },
        { 2'100ms, true },
        { 5'000ms, true },
        { 5'050ms, false },
    };
    for (auto const& reading : readings)
        EXPECT_EQ(pacer.due(start + reading.at), reading.due) << reading.at.count() << " ms";
}

}
}
