/*
 * Implements the argument objects that the navigation events hand to the program's handlers. Each
 * one stores the values given at construction and returns them through getters that check the out
 * pointer via hand_out. Only NavigationStartingArgs changes afterwards, through put_Cancel, and
 * Navigation reads that flag after raising the event.
 */
#include "navigation_args.h"

#include "text.h"

namespace standin {

namespace {

// Writes the stored value converted to the COM out type (bool to BOOL, for example). A null out
// pointer gives E_POINTER and nothing is written.
template<typename Value, typename Stored>
HRESULT hand_out(Value* out, Stored value)
{
    if (!out)
        return E_POINTER;
    *out = static_cast<Value>(value);
    return S_OK;
}

}

NavigationStartingArgs::NavigationStartingArgs(std::string uri, UINT64 id, bool user_initiated)
    : m_uri(std::move(uri))
    , m_id(id)
    , m_user_initiated(user_initiated)
{
}

HRESULT NavigationStartingArgs::get_Uri(LPWSTR* uri)
{
    return co_text(m_uri, uri);
}

HRESULT NavigationStartingArgs::get_IsUserInitiated(BOOL* user_initiated)
{
    return hand_out(user_initiated, m_user_initiated);
}

// Redirects raise no event of their own here (the protocol has none before the
// request goes out again).
HRESULT NavigationStartingArgs::get_IsRedirected(BOOL* redirected)
{
    return hand_out(redirected, false);
}

HRESULT NavigationStartingArgs::get_Cancel(BOOL* cancel)
{
    // Reports the last value put_Cancel stored, false until a handler sets it.
    return hand_out(cancel, m_cancel);
}

HRESULT NavigationStartingArgs::put_Cancel(BOOL cancel)
{
    // Any nonzero BOOL counts as a cancel, not only TRUE.
    m_cancel = cancel != FALSE;
    return S_OK;
}

HRESULT NavigationStartingArgs::get_NavigationId(UINT64* id)
{
    return hand_out(id, m_id);
}

NavigationCompletedArgs::NavigationCompletedArgs(
    UINT64 id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status)
    : m_id(id)
    , m_success(success)
    , m_status(status)
{
}

HRESULT NavigationCompletedArgs::get_IsSuccess(BOOL* success)
{
    return hand_out(success, m_success);
}

HRESULT NavigationCompletedArgs::get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status)
{
    return hand_out(status, m_status);
}

HRESULT NavigationCompletedArgs::get_NavigationId(UINT64* id)
{
    return hand_out(id, m_id);
}

ContentLoadingArgs::ContentLoadingArgs(UINT64 id, bool error_page)
    : m_id(id)
    , m_error_page(error_page)
{
}

HRESULT ContentLoadingArgs::get_IsErrorPage(BOOL* error_page)
{
    return hand_out(error_page, m_error_page);
}

HRESULT ContentLoadingArgs::get_NavigationId(UINT64* id)
{
    return hand_out(id, m_id);
}

SourceChangedArgs::SourceChangedArgs(bool new_document)
    : m_new_document(new_document)
{
}

HRESULT SourceChangedArgs::get_IsNewDocument(BOOL* new_document)
{
    return hand_out(new_document, m_new_document);
}

ProcessFailedArgs::ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
    : m_kind(kind)
{
}

HRESULT ProcessFailedArgs::get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind)
{
    return hand_out(kind, m_kind);
}

}
