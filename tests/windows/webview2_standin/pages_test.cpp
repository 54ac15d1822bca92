// The stand-in's downloads, script dialogs and new windows on page targets of a real
// headless Chromium, driven through the stand-in's own DevTools client, with pages and
// files from the loopback server of pages_test.py.

#include "devtools.h"
#include "download_paths.h"
#include "downloads.h"
#include "new_windows.h"
#include "script_dialogs.h"
#include "text.h"
#include "ui_queue.h"

#include "message_pump.h"
#include "platform/win32/com_callback.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

using Microsoft::WRL::ComPtr;
using quarn::win32::com_callback;
using quarn::win32::testing::pump_until;
using standin::Json;
using namespace std::chrono_literals;

// The server's /attachment and /stall bodies.
std::string attachment_bytes(std::size_t size)
{
    // Byte i is i modulo 251, so bytes 0 to 250 run 0 to 250, byte 251 starts again at 0 and byte
    // 300 is 49; saved files are compared against this whole pattern.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

std::string read_file(std::filesystem::path const& path)
{
    // Opened in binary so no newline translation changes the bytes compared with attachment_bytes;
    // a file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

std::filesystem::path downloads_folder()
{
    // KF_FLAG_CREATE asks the shell to create the folder when it is absent; a null result becomes
    // an empty path below.
    PWSTR path = nullptr;
    EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_CREATE, nullptr, &path), S_OK);
    std::filesystem::path folder(path ? path : L"");
    // The shell hands out the string from the COM allocator, so it is freed with CoTaskMemFree
    // once copied into the path.
    CoTaskMemFree(path);
    return folder;
}

// Runs one of the COM getters that hand out a CoTaskMem string, expects S_OK, copies the text and
// frees the original; a null string gives an empty one.
std::wstring text_of(std::function<HRESULT(LPWSTR*)> const& get)
{
    LPWSTR text = nullptr;
    EXPECT_EQ(get(&text), S_OK);
    std::wstring copy(text ? text : L"");
    CoTaskMemFree(text);
    return copy;
}

// One page target of the browser per test, attached with a flattened session.
class Browser : public testing::Test {
protected:
    // Runs once for the suite: one UI queue and one DevTools connection, to the browser the
    // environment names, serve every test, and each test opens only its own page target.
    static void SetUpTestSuite()
    {
        queue = standin::UiQueue::create();
        devtools = standin::DevTools::connect(standin::DevTools::endpoint_from_environment(), queue);
        ASSERT_TRUE(devtools) << "no browser at WEBVIEW2_STANDIN_DEVTOOLS";
    }
    static void TearDownTestSuite()
    {
        // Released in the reverse of their creation, the connection before the queue it was given.
        devtools.reset();
        queue.reset();
    }

    void SetUp() override
    {
        // A failed assertion in SetUpTestSuite only ends that function, so each test checks the
        // connection again here.
        ASSERT_TRUE(devtools);
        // The loopback server's base address, to which every page path is appended.
        char const* server_address = std::getenv("STANDIN_TEST_SERVER");
        ASSERT_TRUE(server_address) << "pages_test.py sets STANDIN_TEST_SERVER";
        server = server_address;
        // Created and attached through the browser itself (empty destination); the flattened
        // session id then routes this test's calls and events to the new about:blank page.
        target = call("Target.createTarget", { { "url", "about:blank" } }, {})["targetId"];
        session
            = call("Target.attachToTarget", { { "targetId", target }, { "flatten", true } }, {})["sessionId"];
        // A folder unique to this process and moment, such as standin-pages-4242-123456789 under
        // the temp folder, for the files a download saves; TearDown removes it with everything in
        // it.
        result_folder = std::filesystem::temp_directory_path()
            / ("standin-pages-" + std::to_string(GetCurrentProcessId()) + "-"
                + std::to_string(GetTickCount64()));
        std::filesystem::create_directories(result_folder);
    }
    void TearDown() override
    {
        // Closing the target ends the page and its session; remove_all also clears whatever a test
        // saved.
        call("Target.closeTarget", { { "targetId", target } }, {});
        std::filesystem::remove_all(result_folder);
    }

    // The reply's result; a protocol error fails the test.
    static Json call(std::string const& method, Json params, std::string const& to)
    {
        // The reply comes through the DevTools client's callback on the pumped queue, so this
        // pumps messages until an answer or ten seconds pass; with no reply an empty object is
        // returned.
        std::optional<Json> answer;
        std::string failure;
        devtools->call(method, std::move(params), to, [&](Json const& result, std::string const& error) {
            answer = result;
            failure = error;
        });
        EXPECT_TRUE(pump_until([&] { return answer.has_value(); }, 10s)) << method << " had no answer";
        EXPECT_EQ(failure, "") << method;
        return answer.value_or(Json::object());
    }
    // The same call sent into this test's page session; the static form with an empty destination
    // addresses the browser itself.
    Json call(std::string const& method, Json params = Json::object())
    {
        return call(method, std::move(params), session);
    }

    // returnByValue makes the browser send the value itself, read from result.value; an expression
    // with no value, such as undefined, gives a null Json. userGesture lets the evaluation count
    // as a user action.
    Json evaluate(std::string const& expression, bool user_gesture = false)
    {
        return call("Runtime.evaluate",
            { { "expression", expression }, { "returnByValue", true },
                { "userGesture", user_gesture } })["result"]
            .value("value", Json());
    }
    void open(std::string const& path)
    {
        call("Page.navigate", { { "url", server + path } });
        // Page.navigate only starts the load; the page counts as open once its document reports
        // readyState complete.
        ASSERT_TRUE(pump_until([&] { return evaluate("document.readyState") == "complete"; }, 10s));
    }
    // A real click of the mouse in the middle of the element.
    void click(std::string const& selector, int modifiers = 0)
    {
        // The box is stringified in the page and parsed here, giving x, y, width and height in the
        // viewport's CSS pixels.
        Json const box
            = evaluate("JSON.stringify(document.querySelector('" + selector + "').getBoundingClientRect())");
        Json const rect = Json::parse(box.get<std::string>());
        // The centre of the box: one at x 10 with width 80 is pressed at 50.
        double const x = rect["x"].get<double>() + rect["width"].get<double>() / 2;
        double const y = rect["y"].get<double>() + rect["height"].get<double>() / 2;
        // A press and a release at the same point make one click; modifiers is the protocol's bit
        // mask, where the tests pass 8 for Shift and 2 for Ctrl.
        for (char const* type : { "mousePressed", "mouseReleased" })
            call("Input.dispatchMouseEvent",
                { { "type", type }, { "x", x }, { "y", y }, { "button", "left" }, { "clickCount", 1 },
                    { "modifiers", modifiers } });
    }
    // The browser's page targets at that address.
    std::vector<std::string> pages_at(std::string const& path)
    {
        // Only page targets whose URL is exactly the server address plus the path count, so
        // /popup?script matches nothing else; the list is empty once the browser has closed them.
        std::vector<std::string> found;
        Json const targets = call("Target.getTargets", Json::object(), {});
        for (Json const& info : targets["targetInfos"])
            if (info.value("type", "") == "page" && info.value("url", "") == server + path)
                found.push_back(info.value("targetId", ""));
        return found;
    }

    // Shared by every test of the suite and set in SetUpTestSuite.
    static inline std::shared_ptr<standin::UiQueue> queue;
    static inline std::shared_ptr<standin::DevTools> devtools;
    std::string server;
    // This test's page target, closed in TearDown.
    std::string target;
    // The flattened session on that target; calls with no explicit destination go to it.
    std::string session;
    std::filesystem::path result_folder;
};

// What the program saw of one download.
struct Seen {
    // DownloadStarting events seen; each test expects exactly one per download it starts.
    int starting { 0 };
    std::wstring uri;
    std::wstring default_path;
    // Held so the test can still read the operation after the event returned.
    ComPtr<ICoreWebView2DownloadOperation> operation;
    // Set only for the deferred decisions; the download waits until the test calls Complete on it.
    ComPtr<ICoreWebView2Deferral> deferral;
    // Each StateChanged event's state in order; empty means the operation has reported no end yet.
    std::vector<COREWEBVIEW2_DOWNLOAD_STATE> states;
    int bytes_events { 0 };
    // True only while the test is inside the deferral's Complete; a state change raised then sets
    // raised_inside_complete.
    bool inside_complete { false };
    bool raised_inside_complete { false };

    // A download counts as ended once any state change was raised.
    bool ended() const { return !states.empty(); }
};

// How the handler answers DownloadStarting: Save uses the test folder, SaveAtDefault keeps the
// runtime's path and defers, SaveDeferred defers a save to the test folder, Cancel cancels in the
// event, CancelWhileRunning cancels at the first bytes event.
enum class Decision { Save, SaveAtDefault, SaveDeferred, Cancel, CancelWhileRunning };

class Downloads : public Browser {
protected:
    void SetUp() override
    {
        Browser::SetUp();
        // Built in place so a test can end it early; the sender is null, and no web view is
        // involved.
        downloads.emplace(devtools, session, nullptr);
        downloads->add_download_starting(
            com_callback<ICoreWebView2DownloadStartingEventHandler>(
                IID_ICoreWebView2DownloadStartingEventHandler,
                [this](
                    ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) { return starting(args); })
                .Get(),
            &token);
        // The browser's own word that a download has finished, for what happens before
        // the program decided.
        listener
            = devtools->listen([this](std::string const& method, Json const& params, std::string const&) {
                  if (method == "Browser.downloadProgress" && params.value("state", "") == "completed")
                      ++browser_completed;
              });
    }
    void TearDown() override
    {
        // The reverse of SetUp: the listener goes first, then the downloads object, then the page.
        devtools->unlisten(listener);
        downloads.reset();
        Browser::TearDown();
    }

    // The DownloadStarting handler: records the operation, the URI and the runtime's default path,
    // sets the result path by decision, hooks the operation's events and, for the deferred
    // decisions, takes a deferral so the download waits.
    HRESULT starting(ICoreWebView2DownloadStartingEventArgs* args)
    {
        ++seen.starting;
        EXPECT_EQ(args->get_DownloadOperation(&seen.operation), S_OK);
        seen.uri = text_of([&](LPWSTR* text) { return seen.operation->get_Uri(text); });
        seen.default_path = text_of([&](LPWSTR* text) { return args->get_ResultFilePath(text); });
        // A relative path is refused with E_INVALIDARG, which leaves the default path in place for
        // SaveAtDefault.
        EXPECT_EQ(args->put_ResultFilePath(L"saved.bin"), E_INVALIDARG) << "a relative path";
        if (decision != Decision::SaveAtDefault) {
            // Every decision but SaveAtDefault puts the file in the test's own folder, where its
            // bytes can be compared.
            EXPECT_EQ(args->put_ResultFilePath((result_folder / "saved.bin").c_str()), S_OK);
        }
        EventRegistrationToken added {};
        seen.operation->add_StateChanged(
            com_callback<ICoreWebView2StateChangedEventHandler>(IID_ICoreWebView2StateChangedEventHandler,
                [this](ICoreWebView2DownloadOperation* operation, IUnknown*) {
                    COREWEBVIEW2_DOWNLOAD_STATE state {};
                    // The state is read at the moment of each event, so states records the
                    // sequence the operation went through.
                    operation->get_State(&state);
                    seen.states.push_back(state);
                    // Marks any state change raised while Complete is still on the stack.
                    seen.raised_inside_complete |= seen.inside_complete;
                    return S_OK;
                })
                .Get(),
            &added);
        seen.operation->add_BytesReceivedChanged(
            com_callback<ICoreWebView2BytesReceivedChangedEventHandler>(
                IID_ICoreWebView2BytesReceivedChangedEventHandler,
                [this](ICoreWebView2DownloadOperation* operation, IUnknown*) {
                    ++seen.bytes_events;
                    // Cancelling from inside the first bytes event stops the /stall download while
                    // the server still sends it.
                    if (decision == Decision::CancelWhileRunning)
                        operation->Cancel();
                    return S_OK;
                })
                .Get(),
            &added);
        // Cancel in the arguments ends the download before anything is saved.
        if (decision == Decision::Cancel)
            args->put_Cancel(TRUE);
        // Both deferred decisions hold the answer: the download stays undecided until the test
        // completes the deferral.
        if (decision == Decision::SaveDeferred || decision == Decision::SaveAtDefault) {
            EXPECT_EQ(args->GetDeferral(&seen.deferral), S_OK);
        }
        return S_OK;
    }

    // Waits up to 15 seconds for any state change; with none, in-progress is reported.
    COREWEBVIEW2_DOWNLOAD_STATE final_state()
    {
        EXPECT_TRUE(pump_until([&] { return seen.ended(); }, 15s)) << "the download did not end";
        return seen.states.empty() ? COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS : seen.states.back();
    }
    // Nothing of a finished download stays where the browser wrote it.
    bool stand_in_folder_empty()
    {
        auto const folder = standin::DownloadFolder::shared();
        return pump_until(
            [&] { return std::filesystem::is_empty(std::filesystem::path(folder->path())); }, 5s);
    }

    // Optional so a test can end the downloads object before the fixture ends.
    std::optional<standin::Downloads> downloads;
    EventRegistrationToken token {};
    // The id from listen, needed to unlisten in TearDown.
    int listener { 0 };
    int browser_completed { 0 };
    // Read by the handler at DownloadStarting, so tests set it before starting the download.
    Decision decision { Decision::Save };
    Seen seen;
};

TEST_F(Downloads, AnAttachmentIsSavedAtThePathTheProgramChose)
{
    open("/page");
    // A scripted click on the page's attachment link starts the download.
    evaluate("document.querySelector('#attachment').click()");
    EXPECT_EQ(final_state(), COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED);
    EXPECT_EQ(seen.starting, 1);
    EXPECT_EQ(standin::to_utf8(seen.uri), server + "/attachment");
    // The runtime's default: the user's Downloads folder and the server's name (or the
    // next free one when an earlier run left that name taken).
    std::filesystem::path const default_path(seen.default_path);
    EXPECT_EQ(default_path.parent_path(), downloads_folder());
    EXPECT_TRUE(default_path.filename().wstring().starts_with(L"report")) << default_path;
    EXPECT_EQ(default_path.extension(), ".bin");
    // The server's /attachment body is 100,000 bytes of the i mod 251 pattern, and the whole file
    // must match.
    EXPECT_EQ(read_file(result_folder / "saved.bin"), attachment_bytes(100'000));
    INT64 received = 0;
    INT64 total = 0;
    seen.operation->get_BytesReceived(&received);
    seen.operation->get_TotalBytesToReceive(&total);
    EXPECT_EQ(received, 100'000);
    EXPECT_EQ(total, 100'000);
    // At least one progress event, however the browser splits the 100,000 bytes.
    EXPECT_GE(seen.bytes_events, 1);
    EXPECT_EQ(text_of([&](LPWSTR* text) { return seen.operation->get_ResultFilePath(text); }),
        (result_folder / "saved.bin").wstring());
    // The browser's own copy must be gone once the download completed.
    EXPECT_TRUE(stand_in_folder_empty());
}

// The runtime's default path never replaces a file, not even one that took the name
// while the download ran.
TEST_F(Downloads, TheDefaultPathNeverReplacesAFile)
{
    // SaveAtDefault keeps the runtime's path and defers, so the test can take that name before the
    // download may finish.
    decision = Decision::SaveAtDefault;
    open("/page");
    evaluate("document.querySelector('#attachment').click()");
    // Waits until the handler has run and taken its deferral.
    ASSERT_TRUE(pump_until([&] { return seen.deferral != nullptr; }, 10s));
    std::filesystem::path const taken(seen.default_path);
    EXPECT_EQ(taken.parent_path(), downloads_folder());
    EXPECT_FALSE(std::filesystem::exists(taken));
    // A file now occupies the default name while the download is still undecided.
    std::ofstream(taken) << "there before";
    seen.deferral->Complete();
    EXPECT_EQ(final_state(), COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED);
    std::filesystem::path const saved(
        text_of([&](LPWSTR* text) { return seen.operation->get_ResultFilePath(text); }));
    EXPECT_EQ(saved.parent_path(), downloads_folder());
    // The download must get another free name in the same folder, and the occupying file keeps its
    // contents.
    EXPECT_NE(saved, taken);
    EXPECT_EQ(read_file(saved), attachment_bytes(100'000));
    EXPECT_EQ(read_file(taken), "there before");
    // Both files are in the user's real Downloads folder, so they are removed here.
    std::filesystem::remove(saved);
    std::filesystem::remove(taken);
}

// The browser completes the download while the program has not decided: the
// operation says nothing until the deferral completes, and nothing inside Complete.
TEST_F(Downloads, ADeferredDownloadWaitsForTheProgram)
{
    decision = Decision::SaveDeferred;
    open("/page");
    evaluate("document.querySelector('#attachment').click()");
    // The browser's own completion arrives while the deferral is still held.
    ASSERT_TRUE(pump_until([&] { return browser_completed == 1; }, 10s));
    // A predicate that is never true just pumps messages for 300 ms, giving any early event time
    // to arrive.
    pump_until([] { return false; }, 300ms);
    ASSERT_TRUE(seen.deferral);
    EXPECT_TRUE(seen.states.empty());
    EXPECT_EQ(seen.bytes_events, 0);
    EXPECT_FALSE(std::filesystem::exists(result_folder / "saved.bin"));

    // Brackets Complete so the StateChanged handler can tell an event raised from within it.
    seen.inside_complete = true;
    EXPECT_EQ(seen.deferral->Complete(), S_OK);
    seen.inside_complete = false;
    // The completion event has to come after Complete returned, on a later turn of the pump.
    EXPECT_EQ(final_state(), COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED);
    EXPECT_FALSE(seen.raised_inside_complete);
    EXPECT_EQ(read_file(result_folder / "saved.bin"), attachment_bytes(100'000));
    EXPECT_TRUE(stand_in_folder_empty());
}

// Cancelled as it starts (the arguments' Cancel) or while the server still sends it
// (the operation's Cancel): no file anywhere.
TEST_F(Downloads, ACancelledDownloadLeavesNoFile)
{
    struct Case {
        Decision decision;
        char const* link;
    };
    for (Case const& each :
        { Case { Decision::Cancel, "#attachment" }, Case { Decision::CancelWhileRunning, "#stall" } }) {
        SCOPED_TRACE(each.link);
        // Each case starts from a fresh record; the same fixture and page serve both.
        seen = {};
        decision = each.decision;
        open("/page");
        // #attachment is cancelled in DownloadStarting; #stall, which the server is still sending,
        // at its first bytes event.
        evaluate(std::string("document.querySelector('") + each.link + "').click()");
        EXPECT_EQ(final_state(), COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
        COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason {};
        seen.operation->get_InterruptReason(&reason);
        // Both ways report the user's cancellation as the reason.
        EXPECT_EQ(reason, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED);
        EXPECT_FALSE(std::filesystem::exists(result_folder / "saved.bin"));
        EXPECT_TRUE(stand_in_folder_empty());
    }
}

// The web view's downloads end with it, and leave no file.
TEST_F(Downloads, AWebViewThatGoesEndsItsDownloads)
{
    bool cancelled = false;
    // A listener of the test's own watches for the browser reporting the download cancelled.
    int const watching
        = devtools->listen([&](std::string const& method, Json const& params, std::string const&) {
              cancelled |= method == "Browser.downloadProgress" && params.value("state", "") == "canceled";
          });
    open("/page");
    evaluate("document.querySelector('#stall').click()");
    // Waits until bytes flow, so the download is under way when the downloads object goes.
    ASSERT_TRUE(pump_until([&] { return seen.bytes_events > 0; }, 10s));
    // Destroying the downloads object is the web view going away; the browser's download is
    // cancelled.
    downloads.reset();
    EXPECT_TRUE(pump_until([&] { return cancelled; }, 5s));
    devtools->unlisten(watching);
    // No StateChanged reaches the program after that, yet the operation, still held in seen,
    // reports itself interrupted.
    EXPECT_TRUE(seen.states.empty()) << "an event after the web view went";
    COREWEBVIEW2_DOWNLOAD_STATE state {};
    seen.operation->get_State(&state);
    EXPECT_EQ(state, COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
    EXPECT_FALSE(std::filesystem::exists(result_folder / "saved.bin"));
    EXPECT_TRUE(stand_in_folder_empty());
}

// A download of a frame of the page is the web view's; one of another page of the
// browser is not.
TEST_F(Downloads, OnlyThePagesOwnFramesDownloadsAreRaised)
{
    open("/page");
    // Navigating the page's iframe to the attachment makes a download of a frame of this page.
    evaluate("document.querySelector('iframe').contentWindow.location = '/attachment'");
    EXPECT_EQ(final_state(), COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED);
    EXPECT_EQ(seen.starting, 1);

    // The browser closes a page that only downloads once the download has begun.
    call("Target.createTarget", { { "url", server + "/attachment" } }, {});
    // A second browser completion comes from the other page, yet seen.starting has to stay at one.
    EXPECT_TRUE(pump_until([&] { return browser_completed == 2; }, 10s));
    pump_until([] { return false; }, 300ms);
    EXPECT_EQ(seen.starting, 1);
    // Nobody moves the other page's download: it is taken out of the way here.
    auto const folder = standin::DownloadFolder::shared();
    // The other page's file stays in the shared folder, so it is deleted here and later tests find
    // the folder empty.
    for (auto const& left : std::filesystem::directory_iterator(std::filesystem::path(folder->path())))
        std::filesystem::remove(left.path());
}

TEST(DownloadNames, AServersSuggestionStaysOneNameInTheFolder)
{
    struct Case {
        wchar_t const* suggested;
        wchar_t const* name;
    };
    // The last path component is kept, forbidden and control characters become underscores,
    // reserved device names such as CON and LPT1 get a leading underscore while console stays,
    // trailing dots and spaces go, and nothing left gives download.
    for (Case const& each : {
             Case { L"report.pdf", L"report.pdf" },
             Case { L"../../up.txt", L"up.txt" },
             Case { L"C:\\Windows\\win.ini", L"win.ini" },
             Case { L"a:b*c?.txt", L"a_b_c_.txt" },
             Case { L"tab\there.txt", L"tab_here.txt" },
             Case { L"con.txt", L"_con.txt" },
             Case { L"LPT1", L"_LPT1" },
             Case { L"console.txt", L"console.txt" },
             Case { L"name. . ", L"name" },
             Case { L"..", L"download" },
             Case { L"", L"download" },
         }) {
        EXPECT_EQ(standin::safe_file_name(each.suggested), each.name) << standin::to_utf8(each.suggested);
    }
}

TEST(DownloadNames, TheDefaultPathTakesAFreeName)
{
    std::filesystem::path const folder = downloads_folder();
    // A name unique to this process, so runs in other processes do not share it.
    std::wstring const stem = L"standin-free-" + std::to_wstring(GetCurrentProcessId());
    std::filesystem::path const taken = folder / (stem + L".txt");
    // Takes the .txt name, so the default path must become stem (1).txt; the .zip name is free and
    // comes back unchanged.
    std::ofstream(taken).put('x');
    EXPECT_EQ(
        std::filesystem::path(standin::default_result_path(stem + L".txt")), folder / (stem + L" (1).txt"));
    EXPECT_EQ(std::filesystem::path(standin::default_result_path(stem + L".zip")), folder / (stem + L".zip"));
    std::filesystem::remove(taken);
}

// What the program answers to one dialog.
struct Answer {
    // Whether the handler calls Accept, and the text it puts as the result.
    bool accept;
    wchar_t const* text;
};

class ScriptDialogs : public Browser {
protected:
    void make(bool default_dialogs_enabled)
    {
        dialogs.emplace(
            devtools, session, nullptr, [default_dialogs_enabled] { return default_dialogs_enabled; });
        dialogs->add_script_dialog_opening(
            com_callback<ICoreWebView2ScriptDialogOpeningEventHandler>(
                IID_ICoreWebView2ScriptDialogOpeningEventHandler,
                [this](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
                    ++raised;
                    args->get_Kind(&kind);
                    message = text_of([&](LPWSTR* text) { return args->get_Message(text); });
                    default_text = text_of([&](LPWSTR* text) { return args->get_DefaultText(text); });
                    uri = text_of([&](LPWSTR* text) { return args->get_Uri(text); });
                    // put_ResultText is called either way, but only an accepted prompt gives the
                    // page its text; a declined one reads null.
                    if (answer.accept)
                        args->Accept();
                    args->put_ResultText(answer.text);
                    // Answered later, as the program does after its own message box.
                    return args->GetDeferral(&deferral);
                })
                .Get(),
            &token);
    }
    void TearDown() override
    {
        dialogs.reset();
        Browser::TearDown();
    }
    // The page's script opens the dialog after this call and keeps what it gave, as text.
    // The page waits while its dialog is open, and so does a script evaluated in it.
    std::string run(std::string const& dialog)
    {
        // Reset per dialog so each run sees only its own event and deferral.
        raised = 0;
        deferral.Reset();
        bool opened = false;
        int const listener
            = devtools->listen([&](std::string const& method, Json const&, std::string const&) {
                  opened |= method == "Page.javascriptDialogOpening";
              });
        // setTimeout lets this evaluate return before the dialog opens; String() turns undefined,
        // true or null into text to compare.
        evaluate("window.answer = undefined; setTimeout(() => { window.answer = String(" + dialog + "); })");
        // Waits for the browser's own word that the dialog is open.
        EXPECT_TRUE(pump_until([&] { return opened; }, 5s));
        devtools->unlisten(listener);
        pump_until([] { return false; }, 200ms);
        if (raised > 0) {
            EXPECT_TRUE(deferral);
            if (deferral)
                deferral->Complete();
        }
        Json value;
        // Until the page's timeout callback has stored its answer, window.answer is undefined, not
        // a string, so polling goes on.
        EXPECT_TRUE(pump_until([&] { return (value = evaluate("window.answer")).is_string(); }, 5s));
        return value.is_string() ? value.get<std::string>() : std::string();
    }

    std::optional<standin::ScriptDialogs> dialogs;
    EventRegistrationToken token {};
    Answer answer { false, L"" };
    int raised { 0 };
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind {};
    std::wstring message;
    std::wstring default_text;
    std::wstring uri;
    ComPtr<ICoreWebView2Deferral> deferral;
};

TEST_F(ScriptDialogs, ThePageGetsTheProgramsAnswer)
{
    struct Case {
        char const* dialog;
        Answer answer;
        COREWEBVIEW2_SCRIPT_DIALOG_KIND kind;
        char const* page_gets;
    };
    make(false);
    open("/page");
    // An alert gives undefined whatever the answer, a confirm gives the acceptance, a prompt gives
    // the result text when accepted and null when not.
    for (Case const& each :
        {
            Case { "alert('Saved')", { false, L"" }, COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, "undefined" },
            Case { "confirm('Delete?')", { true, L"" }, COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, "true" },
            Case { "confirm('Delete?')", { false, L"" }, COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, "false" },
            Case { "prompt('Name?', 'Bo')", { true, L"Ann" }, COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, "Ann" },
            Case {
                "prompt('Name?', 'Bo')", { false, L"Ann" }, COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, "null" },
        }) {
        SCOPED_TRACE(each.dialog);
        answer = each.answer;
        EXPECT_EQ(run(each.dialog), each.page_gets);
        EXPECT_EQ(raised, 1);
        EXPECT_EQ(kind, each.kind);
        EXPECT_EQ(standin::to_utf8(uri), server + "/page");
    }
    // message and default_text hold the last case's dialog, the declined prompt.
    EXPECT_EQ(message, L"Name?");
    EXPECT_EQ(default_text, L"Bo");
}

// With the runtime's own dialogs on, the program hears of none.
TEST_F(ScriptDialogs, TheRuntimesOwnDialogsRaiseNothing)
{
    make(true);
    open("/page");
    EXPECT_EQ(run("confirm('Delete?')"), "false");
    EXPECT_EQ(raised, 0);
}

class NewWindows : public Browser {
protected:
    void SetUp() override
    {
        Browser::SetUp();
        windows.emplace(devtools, session, nullptr);
        windows->add_new_window_requested(
            com_callback<ICoreWebView2NewWindowRequestedEventHandler>(
                IID_ICoreWebView2NewWindowRequestedEventHandler,
                [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                    ++raised;
                    uri = text_of([&](LPWSTR* text) { return args->get_Uri(text); });
                    args->get_IsUserInitiated(&user_initiated);
                    // handle is TRUE unless a test clears it; the request's outcome follows when
                    // the deferral completes.
                    args->put_Handled(handle);
                    return args->GetDeferral(&deferral);
                })
                .Get(),
            &token);
        // Every test starts on /page, whose links and scripts open the pop-ups.
        open("/page");
    }
    void TearDown() override
    {
        windows.reset();
        Browser::TearDown();
    }

    std::optional<standin::NewWindows> windows;
    EventRegistrationToken token {};
    BOOL handle { TRUE };
    int raised { 0 };
    std::wstring uri;
    BOOL user_initiated { FALSE };
    ComPtr<ICoreWebView2Deferral> deferral;
};

// window.open, a _blank link and links opened in a new window with Shift or Ctrl:
// each is one request, and the browser's window for it lasts until the program has
// handled it.
TEST_F(NewWindows, AHandledRequestClosesTheBrowsersWindow)
{
    struct Case {
        char const* how;
        char const* path;
        std::function<void()> open;
        BOOL user_initiated;
    };
    // window.open counts as user initiated only with a gesture; clicks dispatched as mouse input
    // do; modifier 8 is Shift and 2 is Ctrl, on the same link.
    for (Case const& each : {
             Case { "window.open", "/popup?script",
                 [&] { evaluate("window.open('/popup?script'); 0", true); }, TRUE },
             Case { "window.open without a gesture", "/popup?timer",
                 [&] { evaluate("window.open('/popup?timer'); 0"); }, FALSE },
             Case { "_blank link", "/popup?blank", [&] { click("#blank"); }, TRUE },
             Case { "Shift+click", "/popup?shift", [&] { click("#shift", 8); }, TRUE },
             Case { "Ctrl+click", "/popup?shift", [&] { click("#shift", 2); }, TRUE },
         }) {
        SCOPED_TRACE(each.how);
        raised = 0;
        deferral.Reset();
        each.open();
        // Waits until the request was raised and the browser's pop-up target exists.
        ASSERT_TRUE(pump_until([&] { return raised == 1 && pages_at(each.path).size() == 1; }, 10s));
        EXPECT_EQ(standin::to_utf8(uri), server + each.path);
        EXPECT_EQ(user_initiated, each.user_initiated);
        // A pause showing the pop-up stays open while the deferral is held.
        pump_until([] { return false; }, 300ms);
        EXPECT_EQ(pages_at(each.path).size(), 1u) << "closed before the program decided";
        ASSERT_TRUE(deferral);
        // Completing with Handled TRUE closes the browser's target.
        deferral->Complete();
        EXPECT_TRUE(pump_until([&] { return pages_at(each.path).empty(); }, 5s));
        // Still one: closing the pop-up raised no second request.
        EXPECT_EQ(raised, 1);
    }
}

TEST_F(NewWindows, AnUnhandledRequestLeavesTheWindowOpen)
{
    // With Handled FALSE the pop-up must outlive the deferral.
    handle = FALSE;
    evaluate("window.open('/popup?unhandled'); 0", true);
    ASSERT_TRUE(pump_until([&] { return raised == 1 && pages_at("/popup?unhandled").size() == 1; }, 10s));
    deferral->Complete();
    pump_until([] { return false; }, 500ms);
    auto const left = pages_at("/popup?unhandled");
    EXPECT_EQ(left.size(), 1u);
    // The test closes what it left, since TearDown closes only its own page.
    for (std::string const& popup : left)
        call("Target.closeTarget", { { "targetId", popup } }, {});
}

}
