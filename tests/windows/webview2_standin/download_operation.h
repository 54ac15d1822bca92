#pragma once

#include "com_object.h"
#include "devtools.h"
#include "event_list.h"
#include "unimplemented.h"

#include <cstdint>
#include <memory>
#include <string>

namespace standin {

// One download of the web view, from the browser's downloadWillBegin to its end. The
// browser writes it under its guid in the stand-in's folder from the start; the
// operation reports nothing until the program has decided (DownloadStarting with its
// deferrals), then catches up, and once the browser has completed it moves the file to
// its result path before it says COMPLETED.
class DownloadOperation final : public ComObject<Unimplemented_ICoreWebView2DownloadOperation> {
public:
    struct Source {
        std::string guid;
        std::string browser_context;
        std::string uri;
        std::wstring browser_file; // where the browser writes it
    };
    DownloadOperation(std::weak_ptr<DevTools>, Source);

    // Where the file ends up: a path the program chose replaces a file there, the
    // runtime's default never does.
    enum class Destination { Default, Chosen };
    // The program's decision at the end of DownloadStarting.
    void start(std::wstring result_path, Destination);
    void cancel_before_start();
    // The web view is going: the browser stops the download and its file goes, with no
    // event for the program.
    void abandon();
    // Browser.downloadProgress.
    void progress(std::int64_t received, std::int64_t total, std::string const& browser_state);
    bool ended() const { return m_state != COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS; }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE add_BytesReceivedChanged(
        ICoreWebView2BytesReceivedChangedEventHandler* handler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_StateChanged(
        ICoreWebView2StateChangedEventHandler* handler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64* bytes) override;
    HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64* bytes) override;
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override;
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* state) override;
    HRESULT STDMETHODCALLTYPE get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* reason) override;
    HRESULT STDMETHODCALLTYPE Cancel() override;

private:
    void catch_up();
    void complete();
    void interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON);

    std::weak_ptr<DevTools> m_devtools;
    Source m_source;
    std::wstring m_result_path;
    Destination m_destination { Destination::Default };
    bool m_started { false };
    bool m_cancel_asked { false };
    std::string m_browser_state { "inProgress" };
    std::int64_t m_received { 0 };
    std::int64_t m_reported { 0 };
    std::int64_t m_total { 0 };
    COREWEBVIEW2_DOWNLOAD_STATE m_state { COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS };
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON m_reason { COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE };
    EventList<ICoreWebView2BytesReceivedChangedEventHandler> m_bytes_changed;
    EventList<ICoreWebView2StateChangedEventHandler> m_state_changed;
};

}
