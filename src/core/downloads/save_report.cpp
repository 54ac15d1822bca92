/*
 * Builds the notification texts for a finished or failed save and formats progress as a percentage
 * or a byte count. Each text function asks wants_chinese once and then picks Chinese or English
 * strings. failed_message pairs a summary naming the file with a reason from failure_reason.
 * ProgressPacer holds a single next-due time that each successful due() call moves forward.
 */
#include "core/downloads/save_report.h"

#include "core/downloads/notices.h"

#include <cstdio>

namespace quarn {

namespace {

std::string failure_reason(SaveFailure const& failure, bool chinese)
{
    auto with_detail = [&](std::string text) {
        if (!failure.detail.empty())
            text += (chinese ? "：" : ": ") + failure.detail;
        return text;
    };
    // Only ServerStatus leaves out the detail and shows the status number instead. The other kinds
    // append the detail after a colon, and only when the detail is not empty.
    switch (failure.kind) {
    case SaveFailureKind::ServerStatus:
        return (chinese ? "服务器返回了错误状态 " : "The server answered with status ")
            + std::to_string(failure.status);
    case SaveFailureKind::Transfer:
        return with_detail(
            chinese ? "服务器或网络中断了下载" : "The server or the network broke the download off");
    case SaveFailureKind::Disk:
        return with_detail(chinese ? "无法写入文件" : "The file could not be written");
    case SaveFailureKind::Request:
        return with_detail(
            chinese ? "无法使用该地址或文件名" : "The address or the file name could not be used");
    }
    // Reached only for a kind value outside the listed enumerators; the reason is then empty.
    return {};
}

}

SaveMessage saved_message(std::string_view file_name, Environment const& environment)
{
    bool const chinese = wants_chinese(environment);
    return { chinese ? "下载完成" : "Download complete", std::string(file_name) };
}

SaveMessage failed_message(
    std::string_view file_name, SaveFailure const& failure, Environment const& environment)
{
    bool const chinese = wants_chinese(environment);
    auto const name = std::string(file_name);
    return { chinese ? "无法保存 " + name : "Could not save " + name, failure_reason(failure, chinese) };
}

SaveActionLabels save_action_labels(Environment const& environment)
{
    if (wants_chinese(environment))
        return { "打开", "在文件夹中显示", "取消", "等待中" };
    return { "Open", "Show in folder", "Cancel", "waiting" };
}

std::string byte_count(std::uint64_t bytes)
{
    if (bytes < 1000)
        return std::to_string(bytes) + " B";
    // Worked: 999999 bytes gives "999 kB" because the division truncates, 1500000 gives "1.5 MB",
    // and 2500000000 becomes 2500 megabytes and so prints "2.5 GB".
    if (bytes < 1'000'000)
        return std::to_string(bytes / 1000) + " kB";
    char text[32];
    double const megabytes = static_cast<double>(bytes) / 1e6;
    if (megabytes < 1000)
        std::snprintf(text, sizeof text, "%.1f MB", megabytes);
    else
        std::snprintf(text, sizeof text, "%.1f GB", megabytes / 1000);
    return text;
}

std::string progress_figure(SaveProgress const& progress)
{
    // A percentage needs a known, nonzero size that has not been exceeded, which also rules out a
    // division by zero. Worked: 450 of 1000 bytes gives "45 %". An overrun such as 1200 of 1000
    // falls back to the byte count.
    if (progress.expected && *progress.expected > 0 && progress.received <= *progress.expected)
        return std::to_string(progress.received * 100 / *progress.expected) + " %";
    return byte_count(progress.received);
}

ProgressPacer::ProgressPacer(
    Clock::time_point start, std::chrono::milliseconds delay, std::chrono::milliseconds interval)
    : m_next(start + delay)
    , m_interval(interval)
{
}

bool ProgressPacer::due(Clock::time_point now)
{
    if (now < m_next)
        return false;
    // The next slot is measured from this call rather than from the missed slot, so a late caller
    // gets one update, not a burst of catch-up ones.
    m_next = now + m_interval;
    return true;
}

}
