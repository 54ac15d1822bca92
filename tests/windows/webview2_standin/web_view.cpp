/*
 * Implements the ICoreWebView2 calls over one DevTools page session. Each call checks `usable`,
 * then sends a DevTools method through `m_devtools` with `m_session`. Where the answer matters,
 * the call passes a callback that holds a reference to the handler or to this view. Browser events
 * reach `on_event` through the listener registered in the constructor; it feeds them to the
 * documents, navigation, messages and resources helpers and raises the view's own events. After
 * `closed`, calls return ERROR_INVALID_STATE and events are ignored.
 */
#include "web_view.h"

#include "navigation_args.h"
#include "share.h"
#include "text.h"

#include <cstdio>

namespace standin {

using Microsoft::WRL::ComPtr;

// Each helper gets the DevTools connection, the session and this view. The lambdas read
// `m_settings` and `m_documents` only when called, and `m_settings` is attached in the body below,
// after the helpers exist. The frame tree is loaded before the listener is registered, so the
// first events find the current documents, and the listener comes last, so events only reach a
// fully built view.
WebView::WebView(std::shared_ptr<DevTools> devtools, std::string target, std::string session,
    std::string user_agent, Json const& frame_tree)
    : m_devtools(std::move(devtools))
    , m_target(std::move(target))
    , m_session(std::move(session))
    , m_messages(
          m_devtools, m_session, this, m_documents, [this] { return m_settings->web_messages_enabled(); })
    , m_resources(m_devtools, m_session, this, [this] { return m_documents.main_frame(); })
    , m_navigation(m_devtools, m_session, this, m_documents, [this] { m_messages.announced(); })
    , m_downloads(m_devtools, m_session, this)
    , m_script_dialogs(
          m_devtools, m_session, this, [this] { return m_settings->default_script_dialogs_enabled(); })
    , m_new_windows(m_devtools, m_session, this)
{
    m_settings.Attach(Settings::make<Settings>(m_devtools, m_session, std::move(user_agent)));
    m_documents.start(frame_tree);
    m_listener = m_devtools->listen([this](std::string const& method, Json const& params,
                                        std::string const& from) { on_event(method, params, from); });
}

WebView::~WebView()
{
    // Removing the listener stops events from reaching the view once it is gone.
    m_devtools->unlisten(m_listener);
}

void WebView::closed()
{
    // Makes every `usable` check fail and `on_event` drop events; the DevTools session itself is
    // left as it is.
    m_closed = true;
}

HRESULT WebView::usable() const
{
    return m_closed ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
}

// Events without a session are browser-wide. Only Target.targetInfoChanged for this view's target
// counts, and DocumentTitleChanged fires only when the title differs from the stored one, since
// std::exchange stores the new title and returns the old. Events of other sessions are dropped.
// Navigation sees each event of this session both before and after `m_documents` records it, and
// then the method name picks a specific handler.
void WebView::on_event(std::string const& method, Json const& params, std::string const& session)
{
    if (m_closed)
        return;
    if (session.empty()) {
        if (method != "Target.targetInfoChanged")
            return;
        Json const& info = params.value("targetInfo", Json::object());
        if (info.value("targetId", "") != m_target)
            return;
        std::string const title = info.value("title", "");
        if (title != std::exchange(m_title, title))
            m_title_changed.raise(this, static_cast<IUnknown*>(nullptr));
        return;
    }
    if (session != m_session)
        return;
    m_navigation.before_event(method, params);
    m_documents.on_event(method, params);
    m_navigation.on_event(method, params);
    if (method == "Runtime.bindingCalled") {
        m_messages.on_binding_called(params);
    } else if (method == "Fetch.requestPaused") {
        m_resources.on_paused(params);
    } else if (method == "Inspector.targetCrashed") {
        ComPtr<ProcessFailedArgs> args;
        args.Attach(ProcessFailedArgs::make<ProcessFailedArgs>(
            COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED));
        // A crashed page is reported as an exited render process.
        m_process_failed.raise(this, static_cast<ICoreWebView2ProcessFailedEventArgs*>(args.Get()));
    }
}

void WebView::set_hidden(bool hidden)
{
    // Repeating the current state, or calling after close, does nothing.
    if (m_closed || hidden == std::exchange(m_hidden, hidden))
        return;
    // Builds an unfinished call, closed below with ")" for running documents and ", true)" for new
    // ones. Hiding, for example, evaluates "chrome.webview.__webview2StandinSetHidden(true)" now
    // and registers the "(true, true)" form. The `globalThis.chrome && chrome.webview &&` guard
    // keeps pages without chrome.webview from throwing.
    std::string const call
        = std::string("chrome.webview.__webview2StandinSetHidden(") + (hidden ? "true" : "false");
    // Updates the running documents at once, one evaluation per main world.
    for (int context : m_documents.main_worlds()) {
        m_devtools->call("Runtime.evaluate",
            { { "expression", "globalThis.chrome && chrome.webview && " + call + ")" },
                { "contextId", context } },
            m_session);
    }
    // Documents made while hidden start so. The script runs after the layer and the
    // program's own scripts, before the page's.
    if (!m_hidden_script.empty()) {
        // The earlier new-document script is removed first, so at most one stays registered, and a
        // visible view keeps none.
        m_devtools->call(
            "Page.removeScriptToEvaluateOnNewDocument", { { "identifier", m_hidden_script } }, m_session);
        m_hidden_script.clear();
    }
    if (hidden) {
        // The reference keeps the view alive until the answer. If the view became visible before
        // the answer came, the script just added is removed at once instead of being stored.
        ComPtr<WebView> self(this);
        m_devtools->call("Page.addScriptToEvaluateOnNewDocument",
            { { "source", "globalThis.chrome && chrome.webview && " + call + ", true)" } }, m_session,
            [self](Json const& result, std::string const&) {
                if (self->m_hidden)
                    self->m_hidden_script = result.value("identifier", "");
                else if (std::string const id = result.value("identifier", ""); !id.empty())
                    self->m_devtools->call("Page.removeScriptToEvaluateOnNewDocument",
                        { { "identifier", id } }, self->m_session);
            });
    }
}

HRESULT WebView::get_Settings(ICoreWebView2Settings** settings)
{
    if (!settings)
        return E_POINTER;
    if (HRESULT const state = usable(); FAILED(state))
        return state;
    return share(m_settings.Get(), settings);
}

HRESULT WebView::get_Source(LPWSTR* uri)
{
    if (HRESULT const state = usable(); FAILED(state))
        return state;
    // The main frame's URL as the documents helper last recorded it.
    return co_text(m_documents.main_url(), uri);
}

// The runtime refuses an address without a scheme; the browser judges the rest.
HRESULT WebView::Navigate(LPCWSTR uri)
{
    if (HRESULT const state = usable(); FAILED(state))
        return state;
    std::string const address = to_utf8(uri);
    // Only a colon after at least one character is required: "about:blank" and "localhost:8080"
    // pass, while "example.com" and ":x" return E_INVALIDARG. S_OK means the request was sent. The
    // browser's answer reaches the navigation helper later, unless the view has been closed by
    // then.
    auto const colon = address.find(':');
    if (colon == std::string::npos || colon == 0)
        return E_INVALIDARG;
    ComPtr<WebView> self(this);
    m_devtools->call("Page.navigate", { { "url", address } }, m_session,
        [self](Json const& result, std::string const& error) {
            if (!self->m_closed)
                self->m_navigation.navigate_answered(result, error);
        });
    return S_OK;
}

HRESULT WebView::add_NavigationStarting(
    ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token)
{
    // The four navigation events belong to the navigation helper, which raises them from the
    // events `on_event` passes on.
    return add(m_navigation.starting, handler, token);
}

HRESULT WebView::remove_NavigationStarting(EventRegistrationToken token)
{
    return m_navigation.starting.remove(token);
}

HRESULT WebView::add_ContentLoading(
    ICoreWebView2ContentLoadingEventHandler* handler, EventRegistrationToken* token)
{
    return add(m_navigation.content_loading, handler, token);
}

HRESULT WebView::remove_ContentLoading(EventRegistrationToken token)
{
    return m_navigation.content_loading.remove(token);
}

HRESULT WebView::add_SourceChanged(
    ICoreWebView2SourceChangedEventHandler* handler, EventRegistrationToken* token)
{
    return add(m_navigation.source_changed, handler, token);
}

HRESULT WebView::remove_SourceChanged(EventRegistrationToken token)
{
    return m_navigation.source_changed.remove(token);
}

HRESULT WebView::add_NavigationCompleted(
    ICoreWebView2NavigationCompletedEventHandler* handler, EventRegistrationToken* token)
{
    return add(m_navigation.completed, handler, token);
}

HRESULT WebView::remove_NavigationCompleted(EventRegistrationToken token)
{
    return m_navigation.completed.remove(token);
}

HRESULT WebView::add_PermissionRequested(
    ICoreWebView2PermissionRequestedEventHandler* handler, EventRegistrationToken* token)
{
    return add(m_permission_requested, handler, token);
}

HRESULT WebView::remove_PermissionRequested(EventRegistrationToken token)
{
    return m_permission_requested.remove(token);
}

HRESULT WebView::add_ProcessFailed(
    ICoreWebView2ProcessFailedEventHandler* handler, EventRegistrationToken* token)
{
    // Raised by `on_event` on Inspector.targetCrashed.
    return add(m_process_failed, handler, token);
}

HRESULT WebView::remove_ProcessFailed(EventRegistrationToken token)
{
    return m_process_failed.remove(token);
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler)
{
    if (HRESULT const state = usable(); FAILED(state))
        return state;
    if (!script)
        return E_INVALIDARG;
    // The handler may be null. When given, `held` keeps it alive until the browser answers; it
    // then receives the script's identifier, or E_FAIL with a line on stderr. S_OK here only means
    // the request was sent.
    ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> held(handler);
    m_devtools->call("Page.addScriptToEvaluateOnNewDocument", { { "source", to_utf8(script) } }, m_session,
        [held](Json const& result, std::string const& error) {
            if (!held)
                return;
            if (!error.empty()) {
                std::fprintf(stderr, "webview2-standin: a document script was refused: %s\n", error.c_str());
                held->Invoke(E_FAIL, nullptr);
                return;
            }
            std::wstring const id = to_wide(result.value("identifier", ""));
            held->Invoke(S_OK, id.c_str());
        });
    return S_OK;
}

HRESULT WebView::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id)
{
    if (HRESULT const state = usable(); FAILED(state))
        return state;
    if (!id)
        return E_INVALIDARG;
    // Sent without waiting for an answer; the id is the one handed to
    // AddScriptToExecuteOnDocumentCreated's completion handler.
    m_devtools->call(
        "Page.removeScriptToEvaluateOnNewDocument", { { "identifier", to_utf8(id) } }, m_session);
    return S_OK;
}

// The result as JSON, "null" for undefined, for what JSON cannot hold and for a script
// that threw, as documented.
HRESULT WebView::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler)
{
    if (HRESULT const state = usable(); FAILED(state))
        return state;
    if (!script)
        return E_INVALIDARG;
    ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> held(handler);
    // In the top document's own world by name: after a page's process ended, the
    // browser's default context may still be the one that went with it.
    Json params { { "expression", to_utf8(script) }, { "returnByValue", true } };
    // When the documents helper knows the main frame's main world, evaluation targets it by id;
    // otherwise the browser picks its default context.
    if (auto const context = m_documents.main_world_of_main_frame())
        params["contextId"] = *context;
    // returnByValue makes the browser send the value itself as JSON. For example, "1+1" gives "2".
    // "undefined" gives no value and so "null", and a script that throws gives exceptionDetails
    // and also "null", both with S_OK. Only a failed DevTools call gives E_FAIL.
    m_devtools->call("Runtime.evaluate", std::move(params), m_session,
        [held](Json const& result, std::string const& error) {
            if (!held)
                return;
            if (!error.empty()) {
                held->Invoke(E_FAIL, nullptr);
                return;
            }
            std::string json = "null";
            Json const& value = result.value("result", Json::object());
            if (!result.contains("exceptionDetails") && value.contains("value"))
                json = value["value"].dump(-1, ' ', false, Json::error_handler_t::replace);
            std::wstring const text = to_wide(json);
            held->Invoke(S_OK, text.c_str());
        });
    return S_OK;
}

HRESULT WebView::Reload()
{
    if (HRESULT const state = usable(); FAILED(state))
        return state;
    // Sent without waiting, so S_OK does not mean the page has reloaded.
    m_devtools->call("Page.reload", Json::object(), m_session);
    return S_OK;
}

HRESULT WebView::Stop()
{
    if (HRESULT const state = usable(); FAILED(state))
        return state;
    // Likewise sent without waiting for the browser's answer.
    m_devtools->call("Page.stopLoading", Json::object(), m_session);
    return S_OK;
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR json)
{
    if (HRESULT const state = usable(); FAILED(state))
        return state;
    if (!json)
        return E_INVALIDARG;
    // The text is converted to UTF-8 here and passed on unchecked; parsing is left to the messages
    // helper.
    return m_messages.post_json(to_utf8(json));
}

HRESULT WebView::PostWebMessageAsString(LPCWSTR text)
{
    if (HRESULT const state = usable(); FAILED(state))
        return state;
    if (!text)
        return E_INVALIDARG;
    return m_messages.post_string(to_utf8(text));
}

HRESULT WebView::add_WebMessageReceived(
    ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token)
{
    // Raised by the messages helper from Runtime.bindingCalled events, which `on_event` forwards.
    return add(m_messages.received(), handler, token);
}

HRESULT WebView::remove_WebMessageReceived(EventRegistrationToken token)
{
    return m_messages.received().remove(token);
}

HRESULT WebView::add_DocumentTitleChanged(
    ICoreWebView2DocumentTitleChangedEventHandler* handler, EventRegistrationToken* token)
{
    return add(m_title_changed, handler, token);
}

HRESULT WebView::remove_DocumentTitleChanged(EventRegistrationToken token)
{
    return m_title_changed.remove(token);
}

HRESULT WebView::get_DocumentTitle(LPWSTR* title)
{
    if (HRESULT const state = usable(); FAILED(state))
        return state;
    // The title last reported by Target.targetInfoChanged for this view's target.
    return co_text(m_title, title);
}

HRESULT WebView::add_WebResourceRequested(
    ICoreWebView2WebResourceRequestedEventHandler* handler, EventRegistrationToken* token)
{
    return add(m_resources.requested(), handler, token);
}

HRESULT WebView::remove_WebResourceRequested(EventRegistrationToken token)
{
    return m_resources.requested().remove(token);
}

HRESULT WebView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
{
    if (HRESULT const state = usable(); FAILED(state))
        return state;
    // Passes no source kinds (std::nullopt); the WithRequestSourceKinds forms below pass theirs.
    return m_resources.add_filter(uri, context, std::nullopt);
}

HRESULT WebView::RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
{
    if (HRESULT const state = usable(); FAILED(state))
        return state;
    return m_resources.remove_filter(uri, context, std::nullopt);
}

HRESULT WebView::AddWebResourceRequestedFilterWithRequestSourceKinds(LPCWSTR uri,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds)
{
    if (HRESULT const state = usable(); FAILED(state))
        return state;
    return m_resources.add_filter(uri, context, kinds);
}

HRESULT WebView::RemoveWebResourceRequestedFilterWithRequestSourceKinds(LPCWSTR uri,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds)
{
    if (HRESULT const state = usable(); FAILED(state))
        return state;
    return m_resources.remove_filter(uri, context, kinds);
}

HRESULT WebView::add_ContextMenuRequested(
    ICoreWebView2ContextMenuRequestedEventHandler* handler, EventRegistrationToken* token)
{
    return add(m_context_menu_requested, handler, token);
}

HRESULT WebView::remove_ContextMenuRequested(EventRegistrationToken token)
{
    return m_context_menu_requested.remove(token);
}

HRESULT WebView::add_NewWindowRequested(
    ICoreWebView2NewWindowRequestedEventHandler* handler, EventRegistrationToken* token)
{
    // This registration and those for script dialogs and downloads check `usable` first; the other
    // add_ calls register even after close.
    if (HRESULT const state = usable(); FAILED(state))
        return state;
    return m_new_windows.add_new_window_requested(handler, token);
}

HRESULT WebView::remove_NewWindowRequested(EventRegistrationToken token)
{
    return m_new_windows.remove_new_window_requested(token);
}

HRESULT WebView::add_ScriptDialogOpening(
    ICoreWebView2ScriptDialogOpeningEventHandler* handler, EventRegistrationToken* token)
{
    if (HRESULT const state = usable(); FAILED(state))
        return state;
    return m_script_dialogs.add_script_dialog_opening(handler, token);
}

HRESULT WebView::remove_ScriptDialogOpening(EventRegistrationToken token)
{
    return m_script_dialogs.remove_script_dialog_opening(token);
}

HRESULT WebView::add_DownloadStarting(
    ICoreWebView2DownloadStartingEventHandler* handler, EventRegistrationToken* token)
{
    if (HRESULT const state = usable(); FAILED(state))
        return state;
    return m_downloads.add_download_starting(handler, token);
}

HRESULT WebView::remove_DownloadStarting(EventRegistrationToken token)
{
    // Removal skips the `usable` check, so handlers can still be removed after the view has
    // closed.
    return m_downloads.remove_download_starting(token);
}

}
