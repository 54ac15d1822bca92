/*
 * Turns the browser's JavaScript dialogs on one page session into ScriptDialogOpening events and
 * sends each answer back through Page.handleJavaScriptDialog. State is shared with the DevTools
 * listener only through a weak pointer, and the destructor unlistens, so a gone ScriptDialogs
 * hears no more dialogs. For each dialog, open either dismisses it at once or raises the event
 * with a ScriptDialogOpeningArgs, whose outcome callback sends the handler's acceptance and text.
 * event_returned is called on that outcome right after the event is raised.
 */
#include "script_dialogs.h"

#include "com_object.h"
#include "event_list.h"
#include "event_outcome.h"
#include "text.h"
#include "unimplemented.h"

#include <wrl/client.h>

#include <cstdio>
#include <optional>

namespace standin {

using Microsoft::WRL::ComPtr;

namespace {

// Maps the protocol's dialog type to the WebView2 kind; any other type gives nullopt, and open
// dismisses it.
std::optional<COREWEBVIEW2_SCRIPT_DIALOG_KIND> kind_of(std::string const& type)
{
    if (type == "alert")
        return COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
    if (type == "confirm")
        return COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM;
    if (type == "prompt")
        return COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT;
    if (type == "beforeunload")
        return COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD;
    return std::nullopt;
}

class ScriptDialogOpeningArgs final
    : public ComObject<Unimplemented_ICoreWebView2ScriptDialogOpeningEventArgs> {
public:
    // Missing url, message or defaultPrompt fields become empty strings.
    ScriptDialogOpeningArgs(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, Json const& params)
        : m_kind(kind)
        , m_uri(params.value("url", ""))
        , m_message(params.value("message", ""))
        , m_default_text(params.value("defaultPrompt", ""))
    {
    }

    EventOutcome& outcome() { return m_outcome; }
    bool accepted() const { return m_accepted; }
    std::string const& result_text() const { return m_result_text; }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_text(m_uri, uri); }
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) override
    {
        // A null out pointer is refused with E_POINTER rather than written through.
        if (!kind)
            return E_POINTER;
        *kind = m_kind;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) override { return co_text(m_message, message); }
    // Accept is what makes an OK of the dialog; without it the dialog was cancelled.
    HRESULT STDMETHODCALLTYPE Accept() override
    {
        m_accepted = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR* text) override { return co_text(m_default_text, text); }
    HRESULT STDMETHODCALLTYPE get_ResultText(LPWSTR* text) override { return co_text(m_result_text, text); }
    // Kept as UTF-8, the form sent to the browser as promptText.
    HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR text) override
    {
        m_result_text = to_utf8(text);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override
    {
        return m_outcome.take_deferral(deferral);
    }

private:
    COREWEBVIEW2_SCRIPT_DIALOG_KIND m_kind;
    std::string m_uri;
    std::string m_message;
    std::string m_default_text;
    std::string m_result_text;
    bool m_accepted { false };
    EventOutcome m_outcome;
};

}

// Owned by ScriptDialogs; the listener holds it weakly, and the answer callbacks hold only a weak
// DevTools, not the State.
struct ScriptDialogs::State : std::enable_shared_from_this<State> {
    std::shared_ptr<DevTools> devtools;
    std::string session;
    ICoreWebView2* sender { nullptr };
    std::function<bool()> default_dialogs_enabled;
    int listener { 0 };
    EventList<ICoreWebView2ScriptDialogOpeningEventHandler> opening;

    void begin();
    void open(Json const& params);
};

void ScriptDialogs::State::begin()
{
    // The weak pointer keeps the listener from holding State alive; events for other sessions or
    // other methods are ignored.
    std::weak_ptr<State> weak = weak_from_this();
    listener
        = devtools->listen([weak](std::string const& method, Json const& params, std::string const& from) {
              if (auto state = weak.lock();
                  state && from == state->session && method == "Page.javascriptDialogOpening")
                  state->open(params);
          });
    // Page events such as javascriptDialogOpening come only once the Page domain is enabled on
    // this session, after the listener is in place.
    devtools->call("Page.enable", Json::object(), session);
}

// The answer goes to the browser, which may find the dialog gone (the page navigated
// meanwhile): nothing is left to answer then.
void ScriptDialogs::State::open(Json const& params)
{
    std::string const type = params.value("type", "");
    auto const kind = kind_of(type);
    // An unknown type, or the runtime's own dialogs being on, is dismissed at once with accept
    // false, so a confirm reads false in the page.
    if (!kind || default_dialogs_enabled()) {
        std::fprintf(stderr,
            "webview2-standin: the page's %s dialog would be the runtime's own; it is dismissed (not "
            "modelled)\n",
            type.c_str());
        devtools->call("Page.handleJavaScriptDialog", Json { { "accept", false } }, session);
        return;
    }
    ComPtr<ScriptDialogOpeningArgs> args;
    args.Attach(new ScriptDialogOpeningArgs(*kind, params));
    std::weak_ptr<DevTools> weak_devtools = devtools;
    // The callback keeps args alive and holds DevTools weakly, so an answer that comes after the
    // connection is gone is dropped.
    args->outcome().when_ready([args, weak_devtools, session = session] {
        auto answer = Json { { "accept", args->accepted() } };
        // promptText goes only with an accepted dialog; a cancelled prompt reads null in the page.
        if (args->accepted())
            answer["promptText"] = args->result_text();
        if (auto browser = weak_devtools.lock())
            browser->call("Page.handleJavaScriptDialog", std::move(answer), session);
    });
    opening.raise(sender, static_cast<ICoreWebView2ScriptDialogOpeningEventArgs*>(args.Get()));
    args->outcome().event_returned();
}

ScriptDialogs::ScriptDialogs(std::shared_ptr<DevTools> devtools, std::string session, ICoreWebView2* sender,
    std::function<bool()> default_dialogs_enabled)
    : m_state(std::make_shared<State>())
{
    m_state->devtools = std::move(devtools);
    m_state->session = std::move(session);
    m_state->sender = sender;
    m_state->default_dialogs_enabled = std::move(default_dialogs_enabled);
    // begin uses weak_from_this, so it runs only after make_shared has given State its owner.
    m_state->begin();
}

ScriptDialogs::~ScriptDialogs()
{
    // Only the listener is removed; a pending answer's callback still holds its own args and weak
    // DevTools.
    m_state->devtools->unlisten(m_state->listener);
}

HRESULT ScriptDialogs::add_script_dialog_opening(
    ICoreWebView2ScriptDialogOpeningEventHandler* handler, EventRegistrationToken* token)
{
    return m_state->opening.add(handler, token);
}

HRESULT ScriptDialogs::remove_script_dialog_opening(EventRegistrationToken token)
{
    return m_state->opening.remove(token);
}

}
