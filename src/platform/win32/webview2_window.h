#pragma once

#include "app/bridge/bridge_handler.h"
#include "app/platform.h"
#include "core/program_documents.h"
#include "platform/win32/native_window.h"
#include "platform/win32/web_view_recovery.h"

#include <objidl.h>

#include <WebView2.h>
#include <wrl/client.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace quarn::win32 {

class WebView2Window;

// What a web window needs of the shell that owns it.
class WebView2Host {
public:
    virtual ~WebView2Host() = default;
    // The window's events (see NativeWindowListener::window_event); Destroyed last.
    virtual bool window_event(WebView2Window&, WindowEvent) = 0;
    // A call of the page, read from the carrier's message; the reply settles it.
    virtual void bridge_call(WebView2Window&, Result<bridge::Call>, BridgeReply) = 0;
    // Hands a reply to the UI thread, to the page `page` of the window `label`, if
    // that page is still there.
    virtual void deliver_reply(std::string label, std::uint64_t page, std::string json) = 0;
    // The web view starts a download of its own; the page answers a question about it
    // (see WebDownloads).
    virtual void download_starting(WebView2Window&, ICoreWebView2DownloadStartingEventArgs*) = 0;
    virtual void claim_answered(std::int64_t id, bool saved) = 0;
    // The window's web view has committed a new document: the one before is gone.
    virtual void page_replaced(WebView2Window&) = 0;
    // The window's page is back after one of the runtime's processes failed (its new
    // document is committed, not yet loaded): the user is told (see recovery_notice).
    virtual void page_recovered(WebView2Window&) = 0;
    // Hands a web address to the default browser (see Shell::open_in_browser).
    virtual void open_in_browser(std::string const& url) = 0;
    // Runs on the UI thread later, outside the web view's event that asks for it.
    virtual void run_later(std::function<void()>) = 0;
    virtual std::span<Asset const> assets() const = 0;
};

// A top-level window filled by one WebView2 controller: the initialization scripts,
// the asset store under the reserved origin, the page bridge over web messages, and
// the web view's dialogs, permissions and pop-ups. A thin layer over the documented
// WebView2 calls; everything they decide on is tested apart (web_messages,
// web_resources, web_origin).
class WebView2Window final : public NativeWindowListener {
public:
    // Creates the window and its web view and starts loading `address` (an address of
    // the program, see to_web_view_address). The web view is created asynchronously:
    // this waits for it, dispatching the thread's messages meanwhile.
    static Result<std::unique_ptr<WebView2Window>> create(WebView2Host&, ICoreWebView2Environment*,
        WindowOptions const&, std::string const& address, PageAccess);
    WebView2Window(WebView2Window const&) = delete;
    WebView2Window& operator=(WebView2Window const&) = delete;
    ~WebView2Window() override;

    NativeWindow& window() { return *m_window; }
    std::string const& label() const { return m_window->label(); }
    void evaluate(std::string const& script);
    // A reply of the bridge, as JSON text, for the page `page`: dropped when another
    // page has been loaded since the call.
    void post_reply(std::uint64_t page, std::string const& json);
    // Asks the page whether its scripts saved the click on the in-page `address`
    // themselves; the answer comes as a message (see read_claim_answer).
    void ask_claim(std::int64_t id, std::string const& address);
    // Closes the web view (see ICoreWebView2Controller::Close); the window stays.
    void close_web_view();
    // While its web view is being made again: the window object must stay.
    bool recreating() const { return m_recreating; }

private:
    WebView2Window(WebView2Host&, ICoreWebView2Environment*, WindowOptions const&);
    // Makes the web view with its settings, scripts and events and loads `address` (the
    // web view's address).
    Result<void> start_web_view(std::string const& address);
    Result<void> create_web_view();
    Result<void> add_scripts(std::vector<std::string> const& scripts);
    Result<void> connect_events();
    bool window_event(NativeWindow&, WindowEvent) override;
    void client_area_changed(NativeWindow&) override;
    void focused(NativeWindow&) override;

    static HRESULT on_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs*);
    HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs*);
    HRESULT on_resource_requested(ICoreWebView2Environment*, ICoreWebView2WebResourceRequestedEventArgs*);
    HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs*);
    static HRESULT on_context_menu(ICoreWebView2ContextMenuRequestedEventArgs*);
    HRESULT on_script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs*);
    HRESULT on_permission(ICoreWebView2PermissionRequestedEventArgs*);
    HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs*);
    void recover(Recovery);

    WebView2Host& m_host;
    // What the web view is made from, again after its browser process ended.
    Microsoft::WRL::ComPtr<ICoreWebView2Environment> m_environment;
    std::string m_user_agent;
    std::vector<std::string> m_scripts;
    // The web view's address of the committed page, or of the first page until then.
    std::string m_address;
    std::unique_ptr<NativeWindow> m_window;
    Microsoft::WRL::ComPtr<ICoreWebView2Controller> m_controller;
    Microsoft::WRL::ComPtr<ICoreWebView2> m_web_view;
    // Counts the documents the web view has committed: replies go to the page that asked.
    std::uint64_t m_page { 0 };
    // From a process failure until the next page is there: one recovery, one notice.
    bool m_recovering { false };
    bool m_notice_due { false };
    bool m_recreating { false };
    // Goes with this object: work posted for later does nothing after it.
    std::shared_ptr<WebView2Window*> m_self;
};

}
