/*
 * A COM object that stands in for the runtime's ICoreWebView2_22 in tests, driving one page target
 * through a DevTools connection it shares with others. Its state is split into members by concern
 * (documents, web messages, resources, navigation, downloads, script dialogs and new windows),
 * beside the event lists it keeps itself and the title and hidden state. on_event takes each
 * DevTools event with its method, parameters and session. The add helper runs usable before
 * touching any list, so registering on a closed view changes nothing and passes usable's failure
 * back.
 */
#pragma once

#include "com_object.h"
#include "devtools.h"
#include "documents.h"
#include "downloads.h"
#include "event_list.h"
#include "navigation.h"
#include "new_windows.h"
#include "script_dialogs.h"
#include "settings.h"
#include "unimplemented.h"
#include "web_messages.h"
#include "web_resources.h"

#include <wrl/client.h>

#include <memory>
#include <string>

namespace standin {

// The web view of one page target: navigation, scripts, web messages, resource
// filters and the page's events, over the target's flattened session. After the
// controller's Close every method answers ERROR_INVALID_STATE, as the runtime's do.
class WebView final : public ComObject<Unimplemented_ICoreWebView2_22> {
public:
    // Takes shared ownership of the DevTools connection, so the connection lives at least as long
    // as this view does; target and session name the page and the flattened session this view
    // drives.
    WebView(std::shared_ptr<DevTools>, std::string target, std::string session, std::string user_agent,
        Json const& frame_tree);
    ~WebView() override;

    // Returned by reference, so the string is only valid while the view lives.
    std::string const& session() const { return m_session; }
    // Dereferences the held pointer, so m_settings must be set; the caller gets the view's own
    // object and no new COM reference, so it must not Release it.
    Settings& settings() { return *m_settings.Get(); }
    // The controller's IsVisible, as the page sees it (document.visibilityState).
    void set_hidden(bool);
    void closed();

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(
        ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_ContentLoading(
        ICoreWebView2ContentLoadingEventHandler* handler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_SourceChanged(
        ICoreWebView2SourceChangedEventHandler* handler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(
        ICoreWebView2NavigationCompletedEventHandler* handler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(
        ICoreWebView2PermissionRequestedEventHandler* handler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(
        ICoreWebView2ProcessFailedEventHandler* handler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
    HRESULT STDMETHODCALLTYPE ExecuteScript(
        LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE Reload() override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
        ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(
        ICoreWebView2DocumentTitleChangedEventHandler* handler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override;
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler* handler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(LPCWSTR uri,
        COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override;
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilterWithRequestSourceKinds(LPCWSTR uri,
        COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override;
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
        ICoreWebView2NewWindowRequestedEventHandler* handler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(
        ICoreWebView2ScriptDialogOpeningEventHandler* handler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_DownloadStarting(
        ICoreWebView2DownloadStartingEventHandler* handler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(
        ICoreWebView2ContextMenuRequestedEventHandler* handler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventRegistrationToken token) override;

private:
    // Receives each event with the session it arrived on, since the DevTools connection is shared
    // and may carry more than this view's session.
    void on_event(std::string const& method, Json const& params, std::string const& session);
    // S_OK while the web view is open.
    HRESULT usable() const;
    // The handlers of an event, under the runtime's checks.
    template<typename Handler>
    HRESULT add(EventList<Handler>& list, Handler* handler, EventRegistrationToken* token)
    {
        // Checked before the list is touched, so a closed view leaves the list as it was and the
        // caller's token unwritten, and the failing HRESULT goes back unchanged.
        if (HRESULT const state = usable(); FAILED(state))
            return state;
        // From here the list's own HRESULT, including how it treats its arguments, is what the
        // caller sees.
        return list.add(handler, token);
    }

    // Shared with every other holder of the connection; this member alone keeps it alive for the
    // view.
    std::shared_ptr<DevTools> m_devtools;
    std::string m_target;
    std::string m_session;
    int m_listener { 0 };
    bool m_closed { false };
    // Reference counted through ComPtr, so the Settings object can outlive the view while a caller
    // still holds a reference to it.
    Microsoft::WRL::ComPtr<Settings> m_settings;
    // Members are built in declaration order, not in the order of any constructor's initializer
    // list, so the components below come after m_devtools, m_target and m_session and are
    // destroyed in reverse; moving a member above something it uses would give it an unset value.
    Documents m_documents;
    WebMessages m_messages;
    WebResources m_resources;
    Navigation m_navigation;
    Downloads m_downloads;
    ScriptDialogs m_script_dialogs;
    NewWindows m_new_windows;
    std::string m_title;
    // The script that makes each new document start hidden, while the view is.
    std::string m_hidden_script;
    // Starts false, so a new view counts as visible until set_hidden says otherwise.
    bool m_hidden { false };
    EventList<ICoreWebView2ProcessFailedEventHandler> m_process_failed;
    EventList<ICoreWebView2DocumentTitleChangedEventHandler> m_title_changed;
    // Kept, never raised: the stand-in asks for no permission and shows no context menu.
    EventList<ICoreWebView2PermissionRequestedEventHandler> m_permission_requested;
    EventList<ICoreWebView2ContextMenuRequestedEventHandler> m_context_menu_requested;
};

}
