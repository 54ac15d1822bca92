/*
 * Checks how CommandDispatcher routes commands by name. A name that matches no command exactly is
 * answered "not found" at once, on the calling thread, with no task started. Known names run as
 * tasks on the TaskRuntime and report argument errors through their reply. Replies gathers each
 * outcome and its thread under one mutex so the test can wait for a count of them.
 */
#include "app/command_dispatcher.h"
#include "environment_fixture.h"
#include "fake_application.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <thread>

namespace quarn {
namespace {

// Collects replies from whichever thread delivers them.
class Replies {
public:
    // Each call returns a new callback that appends to this object's lists, so the object must
    // outlive every reply. Success is stored as an empty optional and failure as its error text.
    CommandReply make()
    {
        return [this](Result<void> outcome) {
            std::lock_guard lock(m_mutex);
            m_outcomes.push_back(outcome.ok() ? std::optional<std::string>() : outcome.error());
            m_threads.push_back(std::this_thread::get_id());
            m_changed.notify_all();
        };
    }
    std::vector<std::optional<std::string>> wait(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        // The wait gives up after ten seconds and returns whatever arrived, so a lost reply shows
        // as a short vector in the size check rather than a hung test.
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_outcomes.size() >= count; });
        return m_outcomes;
    }
    std::vector<std::thread::id> threads()
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::optional<std::string>> m_outcomes;
    std::vector<std::thread::id> m_threads;
};

TEST(CommandDispatcher, AnswersUnknownNamesAtOnceWithTheNameAsSent)
{
    TaskRuntime runtime;
    testing::FakeApplication application;
    testing::FakeHttpClient http;
    CommandDispatcher dispatcher(runtime, application, http, testing::fixed_environment({}),
        []() -> Result<std::filesystem::path> { return fail("No Downloads folder in this test"); });
    Replies replies;
    // These names differ from known commands only by case, a trailing space, being empty or a
    // newline. Matching is exact, and the reply repeats each name byte for byte.
    for (std::string_view name : { "Download_File", "download_file ", "", "download_file_by_binary\n" })
        dispatcher.dispatch({ std::string(name), "{}", replies.make() });
    auto outcomes = replies.wait(4);
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(outcomes[0], "command Download_File not found");
    EXPECT_EQ(outcomes[1], "command download_file  not found");
    EXPECT_EQ(outcomes[2], "command  not found");
    EXPECT_EQ(outcomes[3], "command download_file_by_binary\n not found");
    // No task is running, so unknown names were answered without going through the runtime.
    EXPECT_EQ(runtime.running(), 0u);
    for (auto id : replies.threads())
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(CommandDispatcher, KnownCommandsRunAsTasksAndReportArgumentErrors)
{
    TaskRuntime runtime;
    testing::FakeApplication application;
    testing::FakeHttpClient http;
    CommandDispatcher dispatcher(runtime, application, http, testing::fixed_environment({}),
        []() -> Result<std::filesystem::path> { return fail("No Downloads folder in this test"); });
    Replies replies;
    dispatcher.dispatch({ "download_file", R"({"other":1})", replies.make() });
    dispatcher.dispatch(
        { "download_file_by_binary", R"({"params":{"filename":"a","binary":[256]}})", replies.make() });
    // Lets both tasks finish before their replies are counted.
    runtime.wait_idle();
    auto outcomes = replies.wait(2);
    ASSERT_EQ(outcomes.size(), 2u);
    for (auto const& outcome : outcomes)
        EXPECT_TRUE(outcome && outcome->starts_with("invalid args `params` for command `download_file"))
            << *outcome;
    // Both replies were delivered on runtime threads, not on the test thread.
    for (auto id : replies.threads())
        EXPECT_NE(id, std::this_thread::get_id());
    // An argument error shows no notice.
    EXPECT_TRUE(application.posted.empty());
}

}
}
