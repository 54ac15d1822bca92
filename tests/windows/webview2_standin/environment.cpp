/*
 * Makes a web view for the program over the environment's one DevTools connection.
 * CreateCoreWebView2Controller checks its inputs and starts a ControllerBuild, whose steps each
 * run in the previous reply's callback: create a page target, attach to it with a flattened
 * session, read its frame tree, then make the WebView and turn the domains on. A failure at any
 * step goes through fail, which closes a target already made and gives the handler E_FAIL; success
 * gives the handler a new Controller. The same object also makes web resource responses from
 * header text and reports the browser version.
 */
#include "environment.h"

#include "controller.h"
#include "generated/standin_scripts.h"
#include "http_headers.h"
#include "text.h"
#include "web_messages.h"
#include "web_resource_objects.h"
#include "web_view.h"

#include <cstdio>

namespace standin {

using Microsoft::WRL::ComPtr;

namespace {

// The making of one controller: a page target of its own, attached with a flattened
// session, with the page layer in place and the domains the web view listens to on,
// before the program gets it.
struct ControllerBuild {
    HWND parent;
    std::shared_ptr<DevTools> devtools;
    std::string user_agent;
    ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler;
    // Empty until Target.createTarget answers, which is how fail knows whether there is a page to
    // close.
    std::string target;
    // Set by attach; every later call of the build goes to this session.
    std::string session;

    // Each caller returns straight after calling it, so a failed step ends the build: no later
    // call is sent and the handler hears E_FAIL.
    void fail(std::string const& step, std::string const& error)
    {
        std::fprintf(
            stderr, "webview2-standin: cannot make the web view (%s): %s\n", step.c_str(), error.c_str());
        if (!target.empty())
            devtools->call("Target.closeTarget", { { "targetId", target } });
        handler->Invoke(E_FAIL, nullptr);
    }

    // Each callback captures the shared pointer, so the build outlives
    // CreateCoreWebView2Controller and lasts until the last reply that names it.
    static void start(std::shared_ptr<ControllerBuild> self)
    {
        self->devtools->call("Target.createTarget", { { "url", "about:blank" }, { "newWindow", true } }, {},
            [self](Json const& result, std::string const& error) {
                if (!error.empty())
                    return self->fail("a page", error);
                self->target = result.value("targetId", "");
                attach(self);
            });
    }

    static void attach(std::shared_ptr<ControllerBuild> self)
    {
        self->devtools->call("Target.attachToTarget", { { "targetId", self->target }, { "flatten", true } },
            {}, [self](Json const& result, std::string const& error) {
                if (!error.empty())
                    return self->fail("its session", error);
                self->session = result.value("sessionId", "");
                // The first call on the new session; the frame tree it returns is what the WebView
                // starts from.
                self->devtools->call("Page.getFrameTree", Json::object(), self->session,
                    [self](Json const& tree, std::string const& error) {
                        if (!error.empty())
                            return self->fail("its frames", error);
                        prepare(self, tree);
                    });
            });
    }

    // The web view listens before the domains are on, so that it hears of the
    // contexts that are there already. The layer is the first script of every
    // document, so chrome.webview is there for the program's scripts.
    static void prepare(std::shared_ptr<ControllerBuild> self, Json const& tree)
    {
        // Attach adopts the reference make returns without adding one, so web_view and the final
        // callback's copy of it hold the web view.
        ComPtr<WebView> web_view;
        web_view.Attach(
            WebView::make<WebView>(self->devtools, self->target, self->session, self->user_agent, tree));
        auto& devtools = *self->devtools;
        std::string const& session = self->session;
        // The domain calls go out without waiting for each other; `note` keeps only the first
        // error among their replies, and the last call's callback reads whatever `failed` holds by
        // then.
        auto failed = std::make_shared<std::string>();
        auto note = [failed](Json const&, std::string const& error) {
            if (!error.empty() && failed->empty())
                *failed = error;
        };
        devtools.call("Runtime.addBinding", { { "name", web_message_binding } }, session, note);
        devtools.call("Page.addScriptToEvaluateOnNewDocument",
            { { "source", std::string(embedded::webview_layer_js) } }, session, note);
        devtools.call("Page.enable", Json::object(), session, note);
        devtools.call("Page.setLifecycleEventsEnabled", { { "enabled", true } }, session, note);
        devtools.call("Runtime.enable", Json::object(), session, note);
        devtools.call("Inspector.enable", Json::object(), session, note);
        devtools.call("Emulation.setFocusEmulationEnabled", { { "enabled", true } }, session,
            [self, web_view, failed](Json const&, std::string const& error) {
                // An earlier call's error is reported ahead of this call's own; on any error the
                // web view made above goes with the callback.
                if (!failed->empty() || !error.empty())
                    return self->fail("its domains", failed->empty() ? error : *failed);
                ComPtr<Controller> controller;
                controller.Attach(
                    Controller::make<Controller>(self->parent, self->devtools, self->target, web_view));
                // The local ComPtr releases its own reference once Invoke returns.
                self->handler->Invoke(S_OK, controller.Get());
            });
    }
};

}

// The discovery request is sent once per environment, and its reply is not awaited.
Environment::Environment(std::shared_ptr<DevTools> devtools, std::string version, std::string user_agent)
    : m_devtools(std::move(devtools))
    , m_version(std::move(version))
    , m_user_agent(std::move(user_agent))
{
    // Titles come with the targets' information.
    m_devtools->call("Target.setDiscoverTargets", { { "discover", true } });
}

// Bad input comes back as the return value without touching the handler; after S_OK the outcome
// reaches the handler through the build's callbacks.
HRESULT Environment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler)
{
    if (!handler)
        return E_POINTER;
    if (!IsWindow(parent))
        return E_INVALIDARG;
    if (!m_devtools->connected())
        return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    auto build = std::make_shared<ControllerBuild>();
    build->parent = parent;
    build->devtools = m_devtools;
    build->user_agent = m_user_agent;
    build->handler = handler;
    ControllerBuild::start(build);
    return S_OK;
}

// The reason and the CRLF-separated header text are turned to UTF-8, and the headers into
// name/value pairs, before the response is made.
HRESULT Environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
    ICoreWebView2WebResourceResponse** response)
{
    if (!response)
        return E_POINTER;
    *response = WebResourceResponse::make<WebResourceResponse>(
        content, status, to_utf8(reason), parse_header_lines(to_utf8(headers)));
    return S_OK;
}

HRESULT Environment::get_BrowserVersionString(LPWSTR* version)
{
    return co_text(m_version, version);
}

}
