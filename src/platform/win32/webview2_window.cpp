#include "platform/win32/webview2_window.h"

#include "core/json/json_writer.h"
#include "generated/webview2_scripts.h"
#include "platform/win32/co_text.h"
#include "platform/win32/com_callback.h"
#include "platform/win32/com_result.h"
#include "platform/win32/message_loop.h"
#include "platform/win32/new_windows.h"
#include "platform/win32/web_messages.h"
#include "platform/win32/web_origin.h"
#include "platform/win32/web_resources.h"
#include "platform/win32/web_view_keys.h"
#include "platform/win32/web_view_placement.h"

#include <shlwapi.h>

#include <cstdio>

namespace quarn::win32 {

using Microsoft::WRL::ComPtr;

WebView2Window::WebView2Window(
    WebView2Host& host, ICoreWebView2Environment* environment, WindowOptions const& options)
    : m_host(host)
    , m_environment(environment)
    , m_user_agent(options.user_agent)
    , m_scripts(options.initialization_scripts)
    , m_self(std::make_shared<WebView2Window*>(this))
{
}

Result<std::unique_ptr<WebView2Window>> WebView2Window::create(WebView2Host& host,
    ICoreWebView2Environment* environment, WindowOptions const& options, std::string const& address,
    PageAccess access)
{
    std::unique_ptr<WebView2Window> self(new WebView2Window(host, environment, options));
    WindowOptions hidden = options;
    hidden.visible = false;
    self->m_window = QUARN_TRY(NativeWindow::create(hidden, std::move(access), *self));
    QUARN_TRY_VOID(self->start_web_view(to_web_view_address(address)));
    if (options.visible)
        QUARN_TRY_VOID(self->m_window->show());
    return self;
}

Result<void> WebView2Window::start_web_view(std::string const& address)
{
    m_address = address;
    QUARN_TRY_VOID(create_web_view());
    QUARN_TRY_VOID(connect_events());
    return check(m_web_view->Navigate(to_wide(address).c_str()), "load " + to_program_address(address));
}

WebView2Window::~WebView2Window()
{
    // The web view before its window, and the window while this listener still exists.
    close_web_view();
    m_window.reset();
}

Result<void> WebView2Window::create_web_view()
{
    ICoreWebView2Environment* environment = m_environment.Get();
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
    // The page scripts zoom the page and keep its zoom per site; the runtime's zoom
    // (Ctrl with +, - or the wheel) would come on top and be kept for nobody. No
    // developer tools either (F12, Ctrl+Shift+I), as on Linux.
    QUARN_TRY_VOID(check(settings->put_IsZoomControlEnabled(FALSE), "leave the zoom to the page"));
    QUARN_TRY_VOID(check(settings->put_AreDevToolsEnabled(FALSE), "turn off the developer tools"));
    ComPtr<ICoreWebView2Settings2> agent;
    QUARN_TRY_VOID(check(settings->QueryInterface(IID_ICoreWebView2Settings2, &agent), "set the user agent"));
    QUARN_TRY_VOID(check(agent->put_UserAgent(to_wide(m_user_agent).c_str()), "set the user agent"));
    client_area_changed(*m_window);
    return add_scripts(m_scripts);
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

Result<void> WebView2Window::connect_events()
{
    EventRegistrationToken token {};
    // Only the browser keys that the page scripts answer go off, press by press (see
    // page_owns_key), rather than all of them through the settings: the runtime's find,
    // print, reload on F5 and back and forward are what the Linux program gives with
    // keys of its own. The press still reaches the page.
    QUARN_TRY_VOID(
        check(m_controller->add_AcceleratorKeyPressed(
                  com_callback<ICoreWebView2AcceleratorKeyPressedEventHandler>(
                      IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
                      [](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
                          return on_accelerator_key(args);
                      })
                      .Get(),
                  &token),
            "leave the page its own keys"));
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
                [this](ICoreWebView2* view, ICoreWebView2ContentLoadingEventArgs* args) {
                    ++m_page;
                    CoText source;
                    view->get_Source(source.out());
                    m_address = source.utf8();
                    m_window->page_access().committed(to_program_address(m_address));
                    m_host.page_replaced(*this);
                    // The first page after a recovery (not the runtime's error page
                    // for the failure) ends it; the user hears of it in that page.
                    BOOL error_page = FALSE;
                    args->get_IsErrorPage(&error_page);
                    if (m_notice_due && !error_page) {
                        m_notice_due = false;
                        m_recovering = false;
                        m_host.page_recovered(*this);
                    }
                    return S_OK;
                })
                .Get(),
            &token),
        "follow the page's loads"));

    // The two-argument filter is documented to cover the top document's requests
    // alone; a runtime that takes request source kinds serves frames and workers too.
    std::wstring const filter = to_wide(std::string(web_view_app_origin) + "/*");
    ComPtr<ICoreWebView2_22> sources;
    if (SUCCEEDED(m_web_view->QueryInterface(IID_ICoreWebView2_22, &sources))) {
        QUARN_TRY_VOID(check(
            sources->AddWebResourceRequestedFilterWithRequestSourceKinds(filter.c_str(),
                COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL),
            "serve the program's own pages"));
    } else {
        QUARN_TRY_VOID(check(
            m_web_view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
            "serve the program's own pages"));
    }
    ComPtr<ICoreWebView2Environment> held(m_environment);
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

    // The program has one window: no new one ever opens (see on_new_window).
    QUARN_TRY_VOID(check(m_web_view->add_NewWindowRequested(
                             com_callback<ICoreWebView2NewWindowRequestedEventHandler>(
                                 IID_ICoreWebView2NewWindowRequestedEventHandler,
                                 [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                                     return on_new_window(args);
                                 })
                                 .Get(),
                             &token),
        "keep pop-ups out"));
    // A runtime without the context menu's event keeps its whole menu.
    ComPtr<ICoreWebView2_11> menus;
    if (SUCCEEDED(m_web_view->QueryInterface(IID_ICoreWebView2_11, &menus))) {
        QUARN_TRY_VOID(check(menus->add_ContextMenuRequested(
                                 com_callback<ICoreWebView2ContextMenuRequestedEventHandler>(
                                     IID_ICoreWebView2ContextMenuRequestedEventHandler,
                                     [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
                                         return on_context_menu(args);
                                     })
                                     .Get(),
                                 &token),
            "take the new-window items out of the context menu"));
    }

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

    QUARN_TRY_VOID(check(
        m_web_view->add_ProcessFailed(
            com_callback<ICoreWebView2ProcessFailedEventHandler>(IID_ICoreWebView2ProcessFailedEventHandler,
                [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                    return on_process_failed(args);
                })
                .Get(),
            &token),
        "follow the web view's processes"));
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

HRESULT WebView2Window::on_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args)
{
    COREWEBVIEW2_KEY_EVENT_KIND kind {};
    UINT key = 0;
    if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key)))
        return S_OK;
    if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN && kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN)
        return S_OK;
    auto const held = [](int modifier) { return GetKeyState(modifier) < 0; };
    if (!page_owns_key({ key, held(VK_CONTROL), held(VK_SHIFT), held(VK_MENU) }))
        return S_OK;
    ComPtr<ICoreWebView2AcceleratorKeyPressedEventArgs2> browser_key;
    if (SUCCEEDED(args->QueryInterface(IID_ICoreWebView2AcceleratorKeyPressedEventArgs2, &browser_key)))
        return browser_key->put_IsBrowserAcceleratorKeyEnabled(FALSE);
    // A runtime without the per-key switch: the press is kept from the web view
    // altogether, the browser's action with it. The page's shortcuts act on the release,
    // which still reaches it.
    return args->put_Handled(TRUE);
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
    // A media element's seek asks for a range of the file.
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    BOOL ranged = FALSE;
    CoText range;
    if (SUCCEEDED(request->get_Headers(&headers)) && SUCCEEDED(headers->Contains(L"Range", &ranged))
        && ranged)
        headers->GetHeader(L"Range", range.out());
    auto const answer = answer_app_request(m_host.assets(), method.utf8(), uri.utf8(), range.utf8());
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

// A script's pop-up never comes here: the carrier answers window.open itself, and the
// page scripts open its address in the default browser or in place. What comes is a
// link the user opened in a new window: its web address opens in the default browser
// when the page may use the bridge (whose "open" would do the same), as on Linux;
// anything else opens nothing. Outside the event, which a shell call must not hold up.
HRESULT WebView2Window::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args)
{
    args->put_Handled(TRUE);
    CoText uri;
    if (FAILED(args->get_Uri(uri.out())) || !new_window_opens_in_browser(uri.utf8())
        || !m_window->page_access().allowed())
        return S_OK;
    WebView2Host* host = &m_host;
    m_host.run_later([host, address = uri.utf8()] { host->open_in_browser(address); });
    return S_OK;
}

HRESULT WebView2Window::on_context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args)
{
    ComPtr<ICoreWebView2ContextMenuItemCollection> items;
    UINT32 count = 0;
    if (FAILED(args->get_MenuItems(&items)) || FAILED(items->get_Count(&count)))
        return S_OK;
    for (UINT32 index = count; index-- > 0;) {
        ComPtr<ICoreWebView2ContextMenuItem> item;
        CoText name;
        if (SUCCEEDED(items->GetValueAtIndex(index, &item)) && SUCCEEDED(item->get_Name(name.out()))
            && opens_another_window(name.utf8()))
            items->RemoveValueAtIndex(index);
    }
    return S_OK;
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

// A page whose process ended or hangs, or a web view whose browser process ended,
// stays blank for good unless the program brings it back: once per failure, however
// often the runtime reports it (a hung page is reported every few seconds), and
// outside the event, as a new web view's creation waits for its completion.
HRESULT WebView2Window::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args)
{
    COREWEBVIEW2_PROCESS_FAILED_KIND kind {};
    if (FAILED(args->get_ProcessFailedKind(&kind)))
        return S_OK;
    Recovery const recovery = recovery_for(kind);
    if (recovery == Recovery::None || m_recovering)
        return S_OK;
    m_recovering = true;
    std::fprintf(stderr, "The web view's %s; it is brought back\n",
        recovery == Recovery::Reload ? "page process failed" : "browser process ended");
    m_host.run_later([self = std::weak_ptr(m_self), recovery] {
        if (auto const alive = self.lock())
            (*alive)->recover(recovery);
    });
    return S_OK;
}

void WebView2Window::recover(Recovery recovery)
{
    if (m_window->destroyed())
        return;
    m_notice_due = true;
    if (recovery == Recovery::Reload && m_web_view && SUCCEEDED(m_web_view->Reload()))
        return;
    // The same scripts and address in a new web view, in the same window.
    m_recreating = true;
    close_web_view();
    auto const started = start_web_view(m_address);
    m_recreating = false;
    if (m_window->destroyed()) {
        close_web_view();
        return;
    }
    if (!started) {
        std::fprintf(stderr, "The web view could not be made again: %s\n", started.error().c_str());
        m_notice_due = false;
        m_recovering = false;
        return;
    }
    if (GetFocus() == m_window->handle())
        focused(*m_window);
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
    // The window's first size is set inside NativeWindow::create, before this window
    // holds it: its move then is no event of a window that anyone knows yet.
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
    HWND const handle = window.handle();
    RECT client {};
    GetClientRect(handle, &client);
    auto const placement = web_view_placement(IsWindowVisible(handle), IsIconic(handle), client);
    // Bounds first, so that a web view coming back is drawn at its size at once.
    if (placement.bounds) {
        m_controller->put_Bounds(*placement.bounds);
        m_controller->NotifyParentWindowPositionChanged();
    }
    m_controller->put_IsVisible(placement.visible ? TRUE : FALSE);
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
