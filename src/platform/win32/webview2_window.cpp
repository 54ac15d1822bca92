#include "platform/win32/webview2_window.h"

#include "core/json/json_writer.h"
#include "generated/webview2_scripts.h"
#include "platform/win32/co_text.h"
#include "platform/win32/com_callback.h"
#include "platform/win32/com_result.h"
#include "platform/win32/message_loop.h"
#include "platform/win32/web_messages.h"
#include "platform/win32/web_origin.h"
#include "platform/win32/web_resources.h"

#include <shlwapi.h>

#include <cstdio>

namespace quarn::win32 {

using Microsoft::WRL::ComPtr;

WebView2Window::WebView2Window(WebView2Host& host)
    : m_host(host)
{
}

Result<std::unique_ptr<WebView2Window>> WebView2Window::create(WebView2Host& host,
    ICoreWebView2Environment* environment, WindowOptions const& options, std::string const& address,
    PageAccess access)
{
    std::unique_ptr<WebView2Window> self(new WebView2Window(host));
    WindowOptions hidden = options;
    hidden.visible = false;
    self->m_window = QUARN_TRY(NativeWindow::create(hidden, std::move(access), *self));
    QUARN_TRY_VOID(self->create_web_view(environment, options));
    QUARN_TRY_VOID(self->connect_events(environment));
    QUARN_TRY_VOID(
        check(self->m_web_view->Navigate(to_wide(to_web_view_address(address)).c_str()), "load " + address));
    if (options.visible)
        QUARN_TRY_VOID(self->m_window->show());
    return self;
}

WebView2Window::~WebView2Window()
{
    // The web view before its window, and the window while this listener still exists.
    close_web_view();
    m_window.reset();
}

Result<void> WebView2Window::create_web_view(
    ICoreWebView2Environment* environment, WindowOptions const& options)
{
    m_controller = QUARN_TRY(
        (await_created<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, ICoreWebView2Controller>(
            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, "create the web view",
            [&](ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
                return environment->CreateCoreWebView2Controller(m_window->handle(), handler);
            })));
    QUARN_TRY_VOID(check(m_controller->get_CoreWebView2(&m_web_view), "reach the web view"));

    ComPtr<ICoreWebView2Settings> settings;
    QUARN_TRY_VOID(check(m_web_view->get_Settings(&settings), "read the web view's settings"));
    // alert and confirm become the program's own message boxes (on_script_dialog).
    QUARN_TRY_VOID(
        check(settings->put_AreDefaultScriptDialogsEnabled(FALSE), "take over the page's dialogs"));
    QUARN_TRY_VOID(check(settings->put_IsWebMessageEnabled(TRUE), "open the page bridge"));
    settings->put_IsStatusBarEnabled(FALSE);
    ComPtr<ICoreWebView2Settings2> agent;
    QUARN_TRY_VOID(check(settings->QueryInterface(IID_ICoreWebView2Settings2, &agent), "set the user agent"));
    QUARN_TRY_VOID(check(agent->put_UserAgent(to_wide(options.user_agent).c_str()), "set the user agent"));
    client_area_changed(*m_window);
    return add_scripts(options.initialization_scripts);
}

// Each script is added by an asynchronous call; the page is loaded only once all of
// them are in place, so that its first document runs them too.
Result<void> WebView2Window::add_scripts(std::vector<std::string> const& scripts)
{
    struct Pending {
        std::size_t left { 0 };
        HRESULT result { S_OK };
    };
    auto pending = std::make_shared<Pending>();
    for (auto const& script : scripts) {
        auto handler = com_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
            [pending](HRESULT result, LPCWSTR) {
                if (FAILED(result))
                    pending->result = result;
                --pending->left;
                return S_OK;
            });
        QUARN_TRY_VOID(
            check(m_web_view->AddScriptToExecuteOnDocumentCreated(to_wide(script).c_str(), handler.Get()),
                "add the page scripts"));
        ++pending->left;
    }
    if (!pump_until([&] { return pending->left == 0; }))
        return fail("the program was told to quit while its page scripts were being added");
    return check(pending->result, "add the page scripts");
}

Result<void> WebView2Window::connect_events(ICoreWebView2Environment* environment)
{
    EventRegistrationToken token {};
    QUARN_TRY_VOID(check(m_web_view->add_WebMessageReceived(
                             com_callback<ICoreWebView2WebMessageReceivedEventHandler>(
                                 IID_ICoreWebView2WebMessageReceivedEventHandler,
                                 [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                                     return on_web_message(args);
                                 })
                                 .Get(),
                             &token),
        "listen to the page bridge"));

    // A new document is committed: the bridge now answers to it alone.
    QUARN_TRY_VOID(check(
        m_web_view->add_ContentLoading(
            com_callback<ICoreWebView2ContentLoadingEventHandler>(IID_ICoreWebView2ContentLoadingEventHandler,
                [this](ICoreWebView2* view, ICoreWebView2ContentLoadingEventArgs*) {
                    ++m_page;
                    CoText source;
                    view->get_Source(source.out());
                    m_window->page_access().committed(to_program_address(source.utf8()));
                    return S_OK;
                })
                .Get(),
            &token),
        "follow the page's loads"));

    std::wstring const filter = to_wide(std::string(web_view_app_origin) + "/*");
    QUARN_TRY_VOID(check(
        m_web_view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
        "serve the program's own pages"));
    ComPtr<ICoreWebView2Environment> held(environment);
    QUARN_TRY_VOID(
        check(m_web_view->add_WebResourceRequested(
                  com_callback<ICoreWebView2WebResourceRequestedEventHandler>(
                      IID_ICoreWebView2WebResourceRequestedEventHandler,
                      [this, held](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                          return on_resource_requested(held.Get(), args);
                      })
                      .Get(),
                  &token),
            "serve the program's own pages"));

    // The program has one window. The carrier opens _blank links in the browser
    // itself; any other pop-up (window.open) opens nothing.
    QUARN_TRY_VOID(check(m_web_view->add_NewWindowRequested(
                             com_callback<ICoreWebView2NewWindowRequestedEventHandler>(
                                 IID_ICoreWebView2NewWindowRequestedEventHandler,
                                 [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                                     return args->put_Handled(TRUE);
                                 })
                                 .Get(),
                             &token),
        "keep pop-ups out"));

    QUARN_TRY_VOID(check(m_web_view->add_ScriptDialogOpening(
                             com_callback<ICoreWebView2ScriptDialogOpeningEventHandler>(
                                 IID_ICoreWebView2ScriptDialogOpeningEventHandler,
                                 [this](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
                                     return on_script_dialog(args);
                                 })
                                 .Get(),
                             &token),
        "take over the page's dialogs"));

    QUARN_TRY_VOID(check(m_web_view->add_PermissionRequested(
                             com_callback<ICoreWebView2PermissionRequestedEventHandler>(
                                 IID_ICoreWebView2PermissionRequestedEventHandler,
                                 [this](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                                     return on_permission(args);
                                 })
                                 .Get(),
                             &token),
        "answer the page's permission requests"));

    ComPtr<ICoreWebView2_4> downloads;
    QUARN_TRY_VOID(check(m_web_view->QueryInterface(IID_ICoreWebView2_4, &downloads), "take over downloads"));
    return check(downloads->add_DownloadStarting(
                     com_callback<ICoreWebView2DownloadStartingEventHandler>(
                         IID_ICoreWebView2DownloadStartingEventHandler,
                         [this](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
                             m_host.download_starting(*this, args);
                             return S_OK;
                         })
                         .Get(),
                     &token),
        "take over downloads");
}

// The sender is the top document: the web view raises this event for it alone (a
// frame's messages are the frame's own event, which nothing here listens to). The
// bridge handler checks the sender against the committed page on every call.
HRESULT WebView2Window::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args)
{
    CoText source;
    CoText json;
    if (FAILED(args->get_Source(source.out())) || FAILED(args->get_WebMessageAsJson(json.out())))
        return S_OK;
    if (auto claim = read_claim_answer(json.utf8())) {
        m_host.claim_answered(claim->id, claim->saved);
        return S_OK;
    }
    auto message = read_carrier_message(json.utf8(), to_program_address(source.utf8()));
    if (!message) {
        std::fprintf(stderr, "Dropped a page message that nobody waits for: %s\n", message.error().c_str());
        return S_OK;
    }
    WebView2Host* host = &m_host;
    m_host.bridge_call(*this, std::move(message->call),
        [host, label = label(), page = m_page, id = message->id](Result<BridgeValue> answer) {
            host->deliver_reply(label, page, encode_carrier_reply(id, answer));
        });
    return S_OK;
}

HRESULT WebView2Window::on_resource_requested(
    ICoreWebView2Environment* environment, ICoreWebView2WebResourceRequestedEventArgs* args)
{
    ComPtr<ICoreWebView2WebResourceRequest> request;
    CoText uri;
    CoText method;
    if (FAILED(args->get_Request(&request)) || FAILED(request->get_Uri(uri.out()))
        || FAILED(request->get_Method(method.out())))
        return S_OK;
    auto const answer = answer_app_request(m_host.assets(), method.utf8(), uri.utf8());
    if (!answer)
        return S_OK;
    // The stream holds a copy of the bytes.
    ComPtr<IStream> body;
    body.Attach(SHCreateMemStream(
        reinterpret_cast<BYTE const*>(answer->body.data()), static_cast<UINT>(answer->body.size())));
    ComPtr<ICoreWebView2WebResourceResponse> response;
    HRESULT const made = environment->CreateWebResourceResponse(body.Get(), answer->status,
        to_wide(answer->reason).c_str(), to_wide(answer->headers).c_str(), &response);
    if (FAILED(made))
        return made;
    return args->put_Response(response.Get());
}

// The box is shown after the event has returned, with the event deferred: a modal
// loop inside the web view's own event would run other events inside it.
HRESULT WebView2Window::on_script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* args)
{
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind {};
    CoText text;
    ComPtr<ICoreWebView2Deferral> deferral;
    if (FAILED(args->get_Kind(&kind)) || FAILED(args->get_Message(text.out()))
        || FAILED(args->GetDeferral(&deferral)))
        return S_OK;
    ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs> held(args);
    wchar_t title[256] {};
    GetWindowTextW(m_window->handle(), title, 256);
    m_host.run_later([held, deferral, kind, owner = m_window->handle(), message = std::wstring(text.wide()),
                         caption = std::wstring(title)] {
        switch (kind) {
        case COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT:
            MessageBoxW(owner, message.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
            break;
        case COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM:
        case COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD:
            if (MessageBoxW(owner, message.c_str(), caption.c_str(), MB_OKCANCEL | MB_ICONQUESTION) == IDOK)
                held->Accept();
            break;
        default:
            // A prompt needs a text field, which a message box lacks: it is cancelled.
            break;
        }
        deferral->Complete();
    });
    return S_OK;
}

// Notifications for the committed page when it may use the bridge, and only when it
// asks itself (not a frame of another origin in it); every other permission keeps
// the web view's own handling.
HRESULT WebView2Window::on_permission(ICoreWebView2PermissionRequestedEventArgs* args)
{
    COREWEBVIEW2_PERMISSION_KIND kind {};
    CoText uri;
    if (FAILED(args->get_PermissionKind(&kind)) || kind != COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS)
        return S_OK;
    args->get_Uri(uri.out());
    bool const allowed = m_window->page_access().check_sender(to_program_address(uri.utf8())).ok();
    return args->put_State(
        allowed ? COREWEBVIEW2_PERMISSION_STATE_ALLOW : COREWEBVIEW2_PERMISSION_STATE_DENY);
}

void WebView2Window::evaluate(std::string const& script)
{
    if (!m_web_view)
        return;
    m_web_view->ExecuteScript(to_wide(script).c_str(),
        com_callback<ICoreWebView2ExecuteScriptCompletedHandler>(
            IID_ICoreWebView2ExecuteScriptCompletedHandler, [](HRESULT, LPCWSTR) { return S_OK; })
            .Get());
}

// The claim script is the body of a function of `address` whose result may be a
// promise; the answer comes back as a web message.
void WebView2Window::ask_claim(std::int64_t id, std::string const& address)
{
    std::string script = "(async (address) => {\n";
    script += embedded::web_downloads_claim_js;
    script += "\n})(";
    json::write_string(script, address);
    script += ").then((saved) => saved === true, () => false).then((saved) => "
              "window.chrome.webview.postMessage({claim: "
        + std::to_string(id) + ", saved}));";
    evaluate(script);
}

void WebView2Window::post_reply(std::uint64_t page, std::string const& json)
{
    if (m_web_view && page == m_page)
        m_web_view->PostWebMessageAsJson(to_wide(json).c_str());
}

bool WebView2Window::window_event(NativeWindow&, WindowEvent event)
{
    // The window sizes itself while it is being made, before it is this object's:
    // there is no window yet to tell anyone about.
    if (!m_window)
        return false;
    // The web view goes with its window.
    if (event == WindowEvent::Destroyed)
        close_web_view();
    return m_host.window_event(*this, event);
}

void WebView2Window::client_area_changed(NativeWindow& window)
{
    if (!m_controller || window.destroyed())
        return;
    RECT bounds {};
    GetClientRect(window.handle(), &bounds);
    m_controller->put_Bounds(bounds);
    m_controller->NotifyParentWindowPositionChanged();
}

// Keys typed into the window reach the page.
void WebView2Window::focused(NativeWindow&)
{
    if (m_controller)
        m_controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebView2Window::close_web_view()
{
    if (m_controller)
        m_controller->Close();
    m_web_view.Reset();
    m_controller.Reset();
}

}
