/*
 * Declares the COM objects for the arguments of the NavigationStarting, NavigationCompleted,
 * ContentLoading, SourceChanged and ProcessFailed events. Each derives from ComObject over an
 * Unimplemented_ base for its interface and overrides only the getters listed here; every other
 * member of the interface is left to that base. All values are fixed at construction except the
 * cancel flag of NavigationStartingArgs.
 */
#pragma once

#include "com_object.h"
#include "unimplemented.h"

#include <string>

namespace standin {

class NavigationStartingArgs final
    : public ComObject<Unimplemented_ICoreWebView2NavigationStartingEventArgs> {
public:
    NavigationStartingArgs(std::string uri, UINT64 id, bool user_initiated);
    /* Not part of the COM interface. Navigation reads this right after raising NavigationStarting
       to decide whether to stop loading. */
    bool cancelled() const { return m_cancel; }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user_initiated) override;
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* redirected) override;
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override;
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;

private:
    std::string m_uri;
    UINT64 m_id;
    bool m_user_initiated;
    /* Starts false, so a navigation that no handler cancels goes on. */
    bool m_cancel { false };
};

class NavigationCompletedArgs final
    : public ComObject<Unimplemented_ICoreWebView2NavigationCompletedEventArgs> {
public:
    NavigationCompletedArgs(UINT64 id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS);
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override;
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;

private:
    UINT64 m_id;
    bool m_success;
    /* Navigation passes UNKNOWN when m_success is true, and the browser's error status otherwise. */
    COREWEBVIEW2_WEB_ERROR_STATUS m_status;
};

class ContentLoadingArgs final : public ComObject<Unimplemented_ICoreWebView2ContentLoadingEventArgs> {
public:
    ContentLoadingArgs(UINT64 id, bool error_page);
    HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* error_page) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;

private:
    UINT64 m_id;
    /* True when the browser showed its own error page for an unreachable URL. */
    bool m_error_page;
};

class SourceChangedArgs final : public ComObject<Unimplemented_ICoreWebView2SourceChangedEventArgs> {
public:
    explicit SourceChangedArgs(bool new_document);
    HRESULT STDMETHODCALLTYPE get_IsNewDocument(BOOL* new_document) override;

private:
    bool m_new_document;
};

class ProcessFailedArgs final : public ComObject<Unimplemented_ICoreWebView2ProcessFailedEventArgs> {
public:
    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND);
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override;

private:
    COREWEBVIEW2_PROCESS_FAILED_KIND m_kind;
};

}
