#include "download_operation.h"

#include "download_paths.h"
#include "text.h"

#include <wrl/client.h>

#include <cstdio>
#include <filesystem>

namespace standin {

using Microsoft::WRL::ComPtr;

DownloadOperation::DownloadOperation(std::weak_ptr<DevTools> devtools, Source source)
    : m_devtools(std::move(devtools))
    , m_source(std::move(source))
{
}

void DownloadOperation::start(std::wstring result_path, Destination destination)
{
    if (m_started || ended())
        return;
    m_started = true;
    m_result_path = std::move(result_path);
    m_destination = destination;
    catch_up();
}

void DownloadOperation::cancel_before_start()
{
    if (!m_started)
        Cancel();
}

void DownloadOperation::abandon()
{
    if (ended())
        return;
    m_state = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
    m_reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_SHUTDOWN;
    if (auto devtools = m_devtools.lock())
        devtools->call("Browser.cancelDownload",
            Json { { "guid", m_source.guid }, { "browserContextId", m_source.browser_context } });
    DeleteFileW(m_source.browser_file.c_str());
}

void DownloadOperation::progress(std::int64_t received, std::int64_t total, std::string const& browser_state)
{
    m_received = received;
    m_total = total;
    m_browser_state = browser_state;
    if (m_started)
        catch_up();
}

// What the browser did while the program decided, and then each step as it comes.
void DownloadOperation::catch_up()
{
    if (ended())
        return;
    if (m_received != m_reported) {
        m_reported = m_received;
        m_bytes_changed.raise(
            static_cast<ICoreWebView2DownloadOperation*>(this), static_cast<IUnknown*>(nullptr));
    }
    if (m_browser_state == "completed")
        complete();
    else if (m_browser_state == "canceled")
        // The protocol does not say why the browser gave up (a network failure, a
        // server's error, the disk).
        interrupt(m_cancel_asked ? COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED
                                 : COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED);
}

// The result path is a Windows path, possibly on another drive than the stand-in's
// folder: a move that may copy. A file at a path the program chose is replaced, as the
// runtime does; the default name, taken meanwhile by another file, becomes the next free
// one.
void DownloadOperation::complete()
{
    DWORD const flags = MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH
        | (m_destination == Destination::Chosen ? MOVEFILE_REPLACE_EXISTING : 0);
    bool moved
        = !m_result_path.empty() && MoveFileExW(m_source.browser_file.c_str(), m_result_path.c_str(), flags);
    if (!moved && m_destination == Destination::Default && GetLastError() == ERROR_ALREADY_EXISTS) {
        m_result_path = default_result_path(std::filesystem::path(m_result_path).filename().wstring());
        moved = !m_result_path.empty()
            && MoveFileExW(m_source.browser_file.c_str(), m_result_path.c_str(), flags);
    }
    if (!moved) {
        std::fprintf(stderr, "webview2-standin: cannot move the download of %s to '%s' (error %lu)\n",
            m_source.uri.c_str(), to_utf8(m_result_path).c_str(), GetLastError());
        interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED);
        return;
    }
    m_state = COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED;
    m_state_changed.raise(
        static_cast<ICoreWebView2DownloadOperation*>(this), static_cast<IUnknown*>(nullptr));
}

// Nothing of an interrupted download stays in the stand-in's folder.
void DownloadOperation::interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason)
{
    DeleteFileW(m_source.browser_file.c_str());
    m_state = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
    m_reason = reason;
    m_state_changed.raise(
        static_cast<ICoreWebView2DownloadOperation*>(this), static_cast<IUnknown*>(nullptr));
}

HRESULT DownloadOperation::get_Uri(LPWSTR* uri)
{
    return co_text(m_source.uri, uri);
}

HRESULT DownloadOperation::add_BytesReceivedChanged(
    ICoreWebView2BytesReceivedChangedEventHandler* handler, EventRegistrationToken* token)
{
    return m_bytes_changed.add(handler, token);
}

HRESULT DownloadOperation::remove_BytesReceivedChanged(EventRegistrationToken token)
{
    return m_bytes_changed.remove(token);
}

HRESULT DownloadOperation::add_StateChanged(
    ICoreWebView2StateChangedEventHandler* handler, EventRegistrationToken* token)
{
    return m_state_changed.add(handler, token);
}

HRESULT DownloadOperation::remove_StateChanged(EventRegistrationToken token)
{
    return m_state_changed.remove(token);
}

HRESULT DownloadOperation::get_BytesReceived(INT64* bytes)
{
    if (!bytes)
        return E_POINTER;
    *bytes = m_reported;
    return S_OK;
}

// The browser says 0 while it does not know the size; the runtime says -1.
HRESULT DownloadOperation::get_TotalBytesToReceive(INT64* bytes)
{
    if (!bytes)
        return E_POINTER;
    *bytes = m_total > 0 ? m_total : -1;
    return S_OK;
}

HRESULT DownloadOperation::get_ResultFilePath(LPWSTR* path)
{
    return co_text(to_utf8(m_result_path), path);
}

HRESULT DownloadOperation::get_State(COREWEBVIEW2_DOWNLOAD_STATE* state)
{
    if (!state)
        return E_POINTER;
    *state = m_state;
    return S_OK;
}

HRESULT DownloadOperation::get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* reason)
{
    if (!reason)
        return E_POINTER;
    *reason = m_reason;
    return S_OK;
}

// The state changes once the browser has answered, never inside this call. A download
// that the browser completed while the program was still deciding is cancelled all the
// same (its file is deleted); one that the program saw completed stays so.
HRESULT DownloadOperation::Cancel()
{
    if (ended() || m_cancel_asked)
        return S_OK;
    m_cancel_asked = true;
    auto devtools = m_devtools.lock();
    if (!devtools)
        return S_OK;
    ComPtr<DownloadOperation> self(this);
    devtools->call("Browser.cancelDownload",
        Json { { "guid", m_source.guid }, { "browserContextId", m_source.browser_context } }, {},
        [self](Json const&, std::string const&) {
            if (!self->ended())
                self->interrupt(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED);
        });
    return S_OK;
}

}
