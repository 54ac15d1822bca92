/*
 * Tests download_file and download_file_by_binary end to end against a FakeApplication, a
 * FakeHttpClient and a temporary home folder. Each test judges three results: the files left in
 * the Downloads folder, the toast scripts posted to the application, and the ends a SaveDisplay
 * records. The Downloads fixture builds every CommandContext with a callback that creates
 * home/Downloads on demand, one cancel flag and a TransferGate. Queue tests use a gate with one
 * place instead and run the download on a thread of its own. The test thread can then hold the
 * place, watch the save wait, and release, cancel or close the gate.
 */
#include "app/download_commands.h"
#include "core/downloads/download_names.h"
#include "core/path_text.h"
#include "environment_fixture.h"
#include "fake_application.h"

#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace quarn {
namespace {

using testing::FakeApplication;
using testing::FakeHttpClient;
using testing::TemporaryFolder;

// The toasts expected under an English LANG: the first is posted when any download attempt begins,
// then one of the other two when it ends.
std::string const started = "quarnToast(\"Start downloading~\");";
std::string const saved = "quarnToast(\"Download successful, saved to download directory~\");";
std::string const failed = "quarnToast(\"Download failed, please check your network connection~\");";

// How the saves ended, as the desktop would show them. Saves end on any thread; the
// test reads `ends` once they have.
class RecordedSaves final : public SaveDisplay {
public:
    // Progress is left out, so `ends` holds only waiting states and final outcomes, and tests can
    // compare the whole vector.
    void show_progress(SaveId, std::string const&, SaveProgress, std::function<void()>) override { }
    // Keeps the Cancel callback so a test can press it as the desktop would. It writes under the
    // mutex because the save runs on another thread while the test polls waiting_cancel.
    void show_waiting(SaveId, std::string const& name, std::function<void()> cancel) override
    {
        std::lock_guard const lock(m_mutex);
        ends.push_back("waiting " + name);
        waiting_cancel = std::move(cancel);
    }
    void saved(SaveId, std::filesystem::path const& file) override { record("saved " + file.string()); }
    // The failure kind is written as its integer value, so expectations can build the same text
    // from SaveFailureKind, for example "failed x.bin <kind> Could not resolve host".
    void failed(SaveId, std::string const& name, SaveFailure const& failure) override
    {
        record(
            "failed " + name + " " + std::to_string(static_cast<int>(failure.kind)) + " " + failure.detail);
    }
    void cancelled(SaveId) override { record("cancelled"); }

    // Appended under m_mutex. Tests read it directly only once the save has returned, or after its
    // thread has been joined.
    std::vector<std::string> ends;
    std::function<void()> waiting_cancel; // the Cancel of the last save shown waiting
    // Lets a polling test read waiting_cancel under the same lock the saving thread writes it
    // with.
    std::mutex& mutex() { return m_mutex; }

private:
    void record(std::string end)
    {
        std::lock_guard const lock(m_mutex);
        ends.push_back(std::move(end));
    }

    std::mutex m_mutex;
};

class Downloads : public ::testing::Test {
protected:
    // Every save end the fake application reports goes to `saves`. The pointer is set in the body,
    // once all members exist.
    Downloads() { application.display = &saves; }

    // The downloads callback creates home/Downloads only when a save asks for it. A save that
    // fails before that leaves no folder, and files() then reads as empty. The default LANG
    // selects the English notices.
    CommandContext context(std::string lang = "en_US.UTF-8")
    {
        return { application, http, testing::fixed_environment({ { "LANG", std::move(lang) } }),
            [this]() -> Result<std::filesystem::path> {
                std::filesystem::create_directories(folder());
                return folder();
            },
            cancelled, transfers };
    }
    // A download of a.bin on a thread of its own, through `gate`; `outcome` tells how it ended.
    std::thread download_behind(TransferGate& gate, std::promise<Result<void>>& outcome)
    {
        // Captures gate and outcome by reference, so the caller must keep both alive until it
        // joins the thread.
        return std::thread([this, &gate, &outcome] {
            auto const plain = context();
            // Only the transfer gate differs from context(), so the environment and downloads
            // callback are taken from the plain context.
            CommandContext ctx { application, http, plain.environment, plain.downloads, cancelled, gate };
            // Fulfils the future the test blocks on. The test still joins the thread afterwards.
            outcome.set_value(download_file(ctx, { "https://files.test/a.bin", "a.bin" }));
        });
    }

    std::filesystem::path folder() const { return home.path() / "Downloads"; }
    // Reads each entry of the Downloads folder as bytes, keyed by name. A missing folder gives an
    // empty map, which is how tests see that nothing was saved.
    std::map<std::string, std::string> files() const
    {
        std::map<std::string, std::string> found;
        if (!std::filesystem::exists(folder()))
            return found;
        for (auto const& entry : std::filesystem::directory_iterator(folder())) {
            std::ifstream file(entry.path(), std::ios::binary);
            // path_to_name turns the file name into text, so the keys compare against UTF-8
            // literals.
            found[path_to_name(entry.path().filename())] = { std::istreambuf_iterator<char>(file), {} };
        }
        return found;
    }
    // Returns every posted script in posting order and checks each was posted under the label
    // "quarn". `posted` accumulates across calls until a test clears it.
    std::vector<std::string> notices()
    {
        std::vector<std::string> scripts;
        for (auto const& [label, script] : application.posted) {
            EXPECT_EQ(label, "quarn");
            scripts.push_back(script);
        }
        return scripts;
    }
    // Places a file in advance so a save of the same name has to take the next free name.
    void put(std::string const& name, std::string const& content)
    {
        std::filesystem::create_directories(folder());
        std::ofstream(folder() / name) << content;
    }

    TemporaryFolder home;
    RecordedSaves saves;
    FakeApplication application;
    FakeHttpClient http;
    // One cancel flag is handed to every context; no test here sets it.
    std::atomic<bool> cancelled { false };
    // The gate that context() uses. The queue tests build a gate of their own with a single place.
    TransferGate transfers;
};

// "folder/../a.pdf" is reduced to a.pdf. That name is taken by the file put() made, so the body
// goes to a-1.pdf and the old file is kept. The two chunks arrive joined as "%PDF-body".
TEST_F(Downloads, FileIsStreamedAndSavedUnderAFreeName)
{
    // Each response is the list of chunks to deliver plus an error text; an empty error means the
    // transfer completes.
    http.responses["https://files.test/a.pdf"] = { { "%PDF", "-body" }, {} };
    put("a.pdf", "old");
    auto ctx = context();
    auto outcome = download_file(ctx, { "https://files.test/a.pdf", "folder/../a.pdf" });
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(
        files(), (std::map<std::string, std::string> { { "a.pdf", "old" }, { "a-1.pdf", "%PDF-body" } }));
    EXPECT_EQ(notices(), (std::vector<std::string> { started, saved }));
    EXPECT_EQ(saves.ends, (std::vector<std::string> { "saved " + (folder() / "a-1.pdf").string() }));
}

TEST_F(Downloads, FailuresLeaveNoFileAndSayWhy)
{
    // "cut" delivers a chunk and then fails, so the partial file must be removed. "missing" fails
    // before any byte arrives.
    http.responses["https://files.test/cut"] = { { "half of it" }, "Connection reset by peer" };
    http.responses["https://files.test/missing"] = { {}, "The requested URL returned error: 404" };
    // Each outcome error carries the "Network Error: " prefix, while the display gets only the raw
    // detail with its failure kind.
    auto const transfer = std::to_string(static_cast<int>(SaveFailureKind::Transfer));
    auto const request = std::to_string(static_cast<int>(SaveFailureKind::Request));
    struct Case {
        DownloadFileParams params;
        std::string error;
        std::string shown; // the desktop's notification: the name, what failed and its words
    } const cases[] = {
        { { "https://unreachable.test/x", "x.bin" }, "Network Error: Could not resolve host",
            "failed x.bin " + transfer + " Could not resolve host" },
        { { "https://files.test/cut", "x.bin" }, "Network Error: Connection reset by peer",
            "failed x.bin " + transfer + " Connection reset by peer" },
        { { "https://files.test/missing", "x.bin" }, "Network Error: The requested URL returned error: 404",
            "failed x.bin " + transfer + " The requested URL returned error: 404" },
        { { "not an address", "x.bin" }, "", "failed x.bin " + request }, // the address parser's own words
        { { "https://files.test/cut", std::string("x\0.exe", 6) }, "The file name holds a NUL character",
            "failed " + save_name(std::string("x\0.exe", 6)) + " " + request
                + " The file name holds a NUL character" },
    };
    // posted and ends are cleared each round so every case is judged on its own. The folder may
    // persist between rounds, but it must hold no file.
    for (auto const& c : cases) {
        application.posted.clear();
        saves.ends.clear();
        auto ctx = context();
        auto outcome = download_file(ctx, c.params);
        ASSERT_FALSE(outcome.ok()) << c.params.url;
        // An empty expected error leaves the outcome text unchecked. The invalid address case ends
        // with the address parser's wording, which the test does not fix.
        if (!c.error.empty()) {
            EXPECT_EQ(outcome.error(), c.error);
        }
        EXPECT_EQ(notices(), (std::vector<std::string> { started, failed })) << c.params.url;
        ASSERT_EQ(saves.ends.size(), 1u) << c.params.url;
        // `shown` is compared as a prefix so the parser case can leave out its detail.
        EXPECT_TRUE(saves.ends[0].starts_with(c.shown)) << saves.ends[0];
        // The streamed name is only evaluated when the expectation fails, that is when the map
        // holds an entry.
        EXPECT_TRUE(files().empty()) << c.params.url << ": " << files().begin()->first;
    }
}

// The downloads callback is replaced with one that fails. Both the address path and the byte path
// must then report a Disk failure carrying the callback's message.
TEST_F(Downloads, AFolderThatCantBeWrittenIsADiskFailure)
{
    http.responses["https://files.test/a.pdf"] = { { "%PDF" }, {} };
    auto ctx = context();
    ctx.downloads = []() -> Result<std::filesystem::path> { return fail("Permission denied"); };
    ASSERT_FALSE(download_file(ctx, { "https://files.test/a.pdf", "a.pdf" }).ok());
    ASSERT_FALSE(download_file_by_binary(ctx, { "b.txt", { 1 } }).ok());
    auto const disk = std::to_string(static_cast<int>(SaveFailureKind::Disk));
    EXPECT_EQ(saves.ends,
        (std::vector<std::string> {
            "failed a.pdf " + disk + " Permission denied", "failed b.txt " + disk + " Permission denied" }));
}

// hi.txt and hi-1.txt already exist, so the first save lands in hi-2.txt. "C:\\temp\\zero.bin"
// keeps only its last component. The NUL and 0xff bytes must survive as they are. Five files are
// the two placed ones plus three saves.
TEST_F(Downloads, BinaryBytesAreSavedExactly)
{
    put("hi.txt", "1");
    put("hi-1.txt", "2");
    auto ctx = context();
    ASSERT_TRUE(download_file_by_binary(ctx, { "hi.txt", { 104, 105 } }).ok());
    ASSERT_TRUE(download_file_by_binary(ctx, { "empty", {} }).ok());
    ASSERT_TRUE(download_file_by_binary(ctx, { "C:\\temp\\zero.bin", { 0, 255 } }).ok());
    auto saved_files = files();
    EXPECT_EQ(saved_files["hi-2.txt"], "hi");
    EXPECT_EQ(saved_files["empty"], "");
    EXPECT_EQ(saved_files["zero.bin"], std::string("\0\xff", 2));
    EXPECT_EQ(saved_files.size(), 5u);
}

// Under a zh_CN LANG the notices come in Chinese. A failed download still posts its start notice
// first.
TEST_F(Downloads, NoticesFollowTheLanguage)
{
    auto ctx = context("zh_CN.UTF-8");
    ASSERT_TRUE(download_file_by_binary(ctx, { "a.txt", { 1 } }).ok());
    // No response is registered for this address, so the fake client fails it.
    ASSERT_FALSE(download_file(ctx, { "https://unreachable.test/", "b.txt" }).ok());
    EXPECT_EQ(notices(),
        (std::vector<std::string> { "quarnToast(\"开始下载中~\");",
            "quarnToast(\"下载成功，已保存到下载目录~\");", "quarnToast(\"开始下载中~\");",
            "quarnToast(\"下载失败，请检查你的网络连接~\");" }));
}

// With a main window that takes no scripts, the save reports failure and no file appears.
TEST_F(Downloads, WithoutAMainWindowNothingIsSaved)
{
    application.accepts_scripts = false;
    auto ctx = context();
    EXPECT_FALSE(download_file_by_binary(ctx, { "a.txt", { 1 } }).ok());
    EXPECT_TRUE(files().empty());
}

// Twenty threads save "same.bin" at once, each with distinct bytes: byte i repeated 1000 + i
// times. Every save must succeed into a file of its own. The local `saves` count shadows the
// fixture member within this test.
TEST_F(Downloads, OverlappingSavesOfOneNameNeverMeet)
{
    constexpr int saves = 20;
    std::vector<std::thread> threads;
    std::atomic<int> succeeded { 0 };
    for (int i = 0; i < saves; ++i) {
        threads.emplace_back([&, i] {
            auto ctx = context();
            std::vector<std::uint8_t> bytes(1000 + i, static_cast<std::uint8_t>(i));
            if (download_file_by_binary(ctx, { "same.bin", bytes }).ok())
                ++succeeded;
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(succeeded, saves);
    auto saved_files = files();
    ASSERT_EQ(saved_files.size(), static_cast<std::size_t>(saves));
    std::set<std::size_t> sizes;
    for (auto const& [name, content] : saved_files) {
        ASSERT_FALSE(content.empty()) << name;
        // A file filled with one byte, whose length matches that byte, came whole from a single
        // save. It is neither mixed with another save nor cut short.
        EXPECT_EQ(content, std::string(content.size(), content.front())) << name;
        EXPECT_EQ(content.size(), 1000u + static_cast<unsigned char>(content.front())) << name;
        sizes.insert(content.size());
    }
    // Twenty distinct sizes mean every thread's bytes appear in exactly one file.
    EXPECT_EQ(sizes.size(), static_cast<std::size_t>(saves));
}

// Holds the gate's only place, starts a download behind it, and waits until the download is
// queued. By then the start notice is already posted and no file exists. Releasing the place lets
// the download finish normally.
TEST_F(Downloads, AQueuedDownloadShowsStartedAtOnceAndRunsWhenAPlaceFrees)
{
    http.responses["https://files.test/a.bin"] = { { "body" }, {} };
    TransferGate one_at_a_time(1);
    // enter returns a handle that tests true when a place was granted; resetting it gives the
    // place back.
    auto held = one_at_a_time.enter();
    ASSERT_TRUE(held);
    std::promise<Result<void>> outcome;
    std::thread waiting = download_behind(one_at_a_time, outcome);
    // Polls every millisecond until the download thread is queued on the gate.
    while (one_at_a_time.waiting() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(notices(), (std::vector<std::string> { started }));
    EXPECT_TRUE(files().empty());
    // Releasing the held place wakes the queued save.
    held.reset();
    auto result = outcome.get_future().get();
    waiting.join();
    EXPECT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(files(), (std::map<std::string, std::string> { { "a.bin", "body" } }));
    EXPECT_EQ(notices(), (std::vector<std::string> { started, saved }));
    // It waited less than a running save takes to show: the desktop never showed it waiting.
    ASSERT_EQ(saves.ends.size(), 1u);
    // rfind with position 0 is a prefix check: the only end is a "saved " line, with no "waiting"
    // line before it.
    EXPECT_EQ(saves.ends[0].rfind("saved ", 0), 0u) << saves.ends[0];
}

// A save that still waits for its turn when a running one would show its progress
// shows that it waits; its Cancel ends the wait, and the save ends as a running save
// that the user cancelled does: the Failed notice, no file, nothing more on the desktop.
TEST_F(Downloads, AWaitingDownloadShowsItWaitsAndItsCancelEndsIt)
{
    // Polls under the display's mutex every 10 ms until the queued save has been shown waiting.
    // That happens while it still waits at the gate.
    http.responses["https://files.test/a.bin"] = { { "body" }, {} };
    TransferGate one_at_a_time(1);
    auto held = one_at_a_time.enter();
    ASSERT_TRUE(held);
    std::promise<Result<void>> outcome;
    std::thread waiting = download_behind(one_at_a_time, outcome);
    auto const shown = [&] {
        std::lock_guard const lock(saves.mutex());
        return saves.waiting_cancel != nullptr;
    };
    while (!shown())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(saves.ends, (std::vector<std::string> { "waiting a.bin" }));
    EXPECT_EQ(one_at_a_time.waiting(), 1u);

    // Presses Cancel from the test thread, as the desktop would.
    saves.waiting_cancel();
    auto result = outcome.get_future().get();
    waiting.join();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Network Error: the download was cancelled");
    EXPECT_EQ(notices(), (std::vector<std::string> { started, failed }));
    EXPECT_EQ(saves.ends, (std::vector<std::string> { "waiting a.bin", "cancelled" }));
    EXPECT_TRUE(files().empty());
    // The cancelled save has left the gate's queue.
    EXPECT_EQ(one_at_a_time.waiting(), 0u);
    // The place it gave up is there for the next save.
    held.reset();
    // Entering succeeds once the held place is released, so the cancelled save kept no place.
    EXPECT_TRUE(one_at_a_time.enter());
}

// No response is registered because the transfer must never start. Closing the gate ends the
// queued wait with its own error, yet the notices are those of any failure.
TEST_F(Downloads, AQueuedDownloadEndsWhenTheProgramEnds)
{
    TransferGate one_at_a_time(1);
    auto held = one_at_a_time.enter();
    std::promise<Result<void>> outcome;
    std::thread waiting = download_behind(one_at_a_time, outcome);
    while (one_at_a_time.waiting() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    one_at_a_time.close();
    auto result = outcome.get_future().get();
    waiting.join();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Network Error: the download was stopped as the program ended");
    EXPECT_EQ(notices(), (std::vector<std::string> { started, failed }));
    EXPECT_TRUE(files().empty());
}

}
}
