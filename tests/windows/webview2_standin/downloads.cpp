/*
 * Raises the web view's DownloadStarting event for downloads begun in its page and hands each to a
 * DownloadOperation. Downloads holds a shared State whose begin enables the page's events,
 * collects its frame ids, and asks the browser to save downloads by guid into the shared
 * DownloadFolder with progress events. A Browser.downloadWillBegin from one of those frames makes
 * an operation, kept in running by guid, and an args object; once the event's outcome is ready,
 * the program's decision goes to the operation through the UI queue. Browser.downloadProgress is
 * then routed by guid until the operation ends.
 */
#include "downloads.h"

#include "com_object.h"
#include "download_operation.h"
#include "download_paths.h"
#include "event_list.h"
#include "event_outcome.h"
#include "text.h"
#include "ui_queue.h"
#include "unimplemented.h"

#include <shlwapi.h>
#include <wrl/client.h>

#include <cstdio>
#include <map>
#include <set>

namespace standin {

using Microsoft::WRL::ComPtr;

namespace {

// Carries one download's decision: the result path starts as the default and becomes Chosen once
// the program sets it, and the cancel flag and path are read back after the event.
class DownloadStartingArgs final : public ComObject<Unimplemented_ICoreWebView2DownloadStartingEventArgs> {
public:
    DownloadStartingArgs(ComPtr<DownloadOperation> operation, std::wstring result_path)
        : m_operation(std::move(operation))
        , m_result_path(std::move(result_path))
    {
    }

    EventOutcome& outcome() { return m_outcome; }
    bool cancelled() const { return m_cancel; }
    std::wstring const& result_path() const { return m_result_path; }
    DownloadOperation::Destination destination() const { return m_destination; }

    HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** operation) override
    {
        if (!operation)
            return E_POINTER;
        *operation = m_operation.Get();
        // A COM out-parameter hands the caller a reference of its own.
        m_operation->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override
    {
        if (!cancel)
            return E_POINTER;
        *cancel = m_cancel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override
    {
        m_cancel = cancel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override
    {
        return co_text(to_utf8(m_result_path), path);
    }
    // The runtime takes a whole path only.
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override
    {
        if (!path || !*path || PathIsRelativeW(path))
            return E_INVALIDARG;
        m_result_path = path;
        // A chosen path lets the operation replace a file already there.
        m_destination = DownloadOperation::Destination::Chosen;
        return S_OK;
    }
    // The stand-in shows no download list, so Handled changes nothing that can be seen.
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override
    {
        if (!handled)
            return E_POINTER;
        *handled = m_handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override
    {
        m_handled = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override
    {
        return m_outcome.take_deferral(deferral);
    }

private:
    ComPtr<DownloadOperation> m_operation;
    std::wstring m_result_path;
    DownloadOperation::Destination m_destination { DownloadOperation::Destination::Default };
    BOOL m_cancel { FALSE };
    BOOL m_handled { FALSE };
    EventOutcome m_outcome;
};

}

// Shared, so that protocol callbacks holding it only weakly do nothing once Downloads is gone.
struct Downloads::State : std::enable_shared_from_this<State> {
    std::shared_ptr<DevTools> devtools;
    std::string session;
    ICoreWebView2* sender { nullptr };
    std::shared_ptr<UiQueue> queue;
    std::shared_ptr<DownloadFolder> folder;
    std::string browser_context;
    // The frames of this web view's page: downloads of other pages are not its own.
    std::set<std::string> frames;
    int listener { 0 };
    EventList<ICoreWebView2DownloadStartingEventHandler> starting;
    // Operations by guid; an entry leaves when a progress event finds it ended.
    std::map<std::string, ComPtr<DownloadOperation>> running;

    void begin();
    void on_event(std::string const& method, Json const& params, std::string const& from);
    void will_begin(Json const& params);
    void add_frames(Json const& tree);
};

// The browser saves downloads of the page's browser context under their guids, with
// events, into the stand-in's folder.
void Downloads::State::begin()
{
    // weak_from_this needs State already owned by a shared_ptr, which the constructor sets up
    // before it calls begin.
    std::weak_ptr<State> weak = weak_from_this();
    listener
        = devtools->listen([weak](std::string const& method, Json const& params, std::string const& from) {
              if (auto state = weak.lock())
                  state->on_event(method, params, from);
          });
    devtools->call("Page.enable", Json::object(), session);
    devtools->call(
        "Page.getFrameTree", Json::object(), session, [weak](Json const& result, std::string const&) {
            if (auto state = weak.lock(); state && result.contains("frameTree"))
                state->add_frames(result["frameTree"]);
        });
    folder = DownloadFolder::shared();
    // Without a folder no download behavior is set and will_begin ignores every download.
    if (!folder)
        return;
    devtools->call("Target.getTargetInfo", Json::object(), session,
        [weak](Json const& result, std::string const& error) {
            auto state = weak.lock();
            if (!state)
                return;
            if (!error.empty()) {
                std::fprintf(stderr,
                    "webview2-standin: downloads are off, the page's target is unknown: %s\n", error.c_str());
                return;
            }
            // The behavior is set per browser context, so the page's own context id is needed
            // first; the operations cancel within it too.
            state->browser_context = result["targetInfo"].value("browserContextId", "");
            state->devtools->call("Browser.setDownloadBehavior",
                Json { { "behavior", "allowAndName" }, { "downloadPath", state->folder->unix_path() },
                    { "browserContextId", state->browser_context }, { "eventsEnabled", true } },
                {}, [](Json const&, std::string const& refused) {
                    if (!refused.empty())
                        std::fprintf(stderr, "webview2-standin: downloads are off: %s\n", refused.c_str());
                });
        });
}

void Downloads::State::add_frames(Json const& tree)
{
    frames.insert(tree["frame"].value("id", ""));
    for (Json const& child : tree.value("childFrames", Json::array()))
        add_frames(child);
}

void Downloads::State::on_event(std::string const& method, Json const& params, std::string const& from)
{
    // Events of this page's session keep the frame set current: attached and navigated frames
    // join, removed ones leave.
    if (from == session) {
        if (method == "Page.frameAttached")
            frames.insert(params.value("frameId", ""));
        else if (method == "Page.frameNavigated")
            frames.insert(params["frame"].value("id", ""));
        // A frame that moves into a process of its own ("swap") stays the page's.
        else if (method == "Page.frameDetached" && params.value("reason", "") == "remove")
            frames.erase(params.value("frameId", ""));
        return;
    }
    // Only events without a session go on to the download handling.
    if (!from.empty())
        return;
    if (method == "Browser.downloadWillBegin") {
        will_begin(params);
    } else if (method == "Browser.downloadProgress") {
        auto found = running.find(params.value("guid", ""));
        if (found == running.end())
            return;
        // The local reference keeps the operation alive across the erase below.
        ComPtr<DownloadOperation> operation = found->second;
        operation->progress(params.value("receivedBytes", std::int64_t { 0 }),
            params.value("totalBytes", std::int64_t { 0 }), params.value("state", ""));
        // An operation not yet started only stores the progress, so it stays in running until a
        // later event after the decision reports its end.
        if (operation->ended())
            running.erase(params.value("guid", ""));
    }
}

void Downloads::State::will_begin(Json const& params)
{
    std::string const guid = params.value("guid", "");
    // Downloads when there is no folder, from a frame outside this page, or with a guid already
    // running are left alone.
    if (!folder || !frames.contains(params.value("frameId", "")) || running.contains(guid))
        return;
    std::wstring const browser_file = folder->file_of(guid);
    if (browser_file.empty()) {
        std::fprintf(stderr, "webview2-standin: ignored a download with the guid '%s'\n", guid.c_str());
        return;
    }
    ComPtr<DownloadOperation> operation;
    operation.Attach(
        new DownloadOperation(devtools, { guid, browser_context, params.value("url", ""), browser_file }));
    // Entered before the event is raised, so progress arriving while the program decides is stored
    // in the operation.
    running.emplace(guid, operation);
    // Example: a suggested "a?b.txt" becomes "a_b.txt", and the default path is that name in the
    // Downloads folder or a numbered one.
    std::wstring const name = safe_file_name(to_wide(params.value("suggestedFilename", "")));
    ComPtr<DownloadStartingArgs> args;
    args.Attach(new DownloadStartingArgs(operation, default_result_path(name)));
    // Posted: a deferral's Complete may be what ends the event, and the operation's
    // events must not reach the program inside that call.
    args->outcome().when_ready([args, operation, ready_queue = queue] {
        auto decide = [args, operation] {
            if (args->cancelled())
                operation->cancel_before_start();
            else
                operation->start(args->result_path(), args->destination());
        };
        // Without a UI queue the decision runs at once.
        if (ready_queue)
            ready_queue->post(std::move(decide));
        else
            decide();
    });
    starting.raise(sender, static_cast<ICoreWebView2DownloadStartingEventArgs*>(args.Get()));
    // Tells the outcome that the handlers have returned; deferrals taken during the event can
    // still hold the decision back.
    args->outcome().event_returned();
}

Downloads::Downloads(std::shared_ptr<DevTools> devtools, std::string session, ICoreWebView2* sender)
    : m_state(std::make_shared<State>())
{
    // The fields are set before begin, which uses devtools and session.
    m_state->devtools = std::move(devtools);
    m_state->session = std::move(session);
    m_state->sender = sender;
    m_state->queue = UiQueue::create();
    m_state->begin();
}

// The runtime's downloads end with its web view.
Downloads::~Downloads()
{
    m_state->devtools->unlisten(m_state->listener);
    // Each operation still running stops without an event and its file is deleted.
    for (auto& [guid, operation] : m_state->running)
        operation->abandon();
}

HRESULT Downloads::add_download_starting(
    ICoreWebView2DownloadStartingEventHandler* handler, EventRegistrationToken* token)
{
    return m_state->starting.add(handler, token);
}

HRESULT Downloads::remove_download_starting(EventRegistrationToken token)
{
    return m_state->starting.remove(token);
}

}
