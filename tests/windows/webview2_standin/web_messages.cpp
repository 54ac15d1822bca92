/*
 * Carries web messages both ways between the program and the top document over one DevTools
 * session. From the page, a binding call counts only if it names the message binding, messages are
 * enabled, and its context is the main world of the main frame. Such a call is raised as
 * WebMessageReceived at once, or held until announced() finds its context announced. To the page,
 * post_json and post_string check the text, then evaluate a call of the page layer's delivery
 * function.
 */
#include "web_messages.h"

#include "text.h"

#include <cstdio>

namespace standin {

WebMessageArgs::WebMessageArgs(std::string source, std::string json)
    : m_source(std::move(source))
    , m_json(std::move(json))
{
}

HRESULT WebMessageArgs::get_Source(LPWSTR* source)
{
    // The source is the main document's address when the message is raised. For a held message,
    // that is when announced() releases it.
    return co_text(m_source, source);
}

HRESULT WebMessageArgs::get_WebMessageAsJson(LPWSTR* json)
{
    return co_text(m_json, json);
}

// As documented: the text of a message that is a string, E_INVALIDARG for any other.
HRESULT WebMessageArgs::TryGetWebMessageAsString(LPWSTR* text)
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    // Parsing does not throw, so malformed JSON also falls into the E_INVALIDARG branch.
    Json const parsed = Json::parse(m_json, nullptr, false);
    if (!parsed.is_string())
        return E_INVALIDARG;
    return co_text(parsed.get<std::string>(), text);
}

WebMessages::WebMessages(std::shared_ptr<DevTools> devtools, std::string session, ICoreWebView2* sender,
    Documents const& documents, std::function<bool()> enabled)
    : m_devtools(std::move(devtools))
    , m_session(std::move(session))
    , m_sender(sender)
    , m_documents(documents)
    , m_enabled(std::move(enabled))
{
}

void WebMessages::on_binding_called(Json const& params)
{
    // Calls of other bindings come through the same event. With messages turned off, a call is
    // dropped rather than held.
    if (params.value("name", "") != web_message_binding || !m_enabled())
        return;
    int const id = params.value("executionContextId", 0);
    Documents::Context const* context = m_documents.context(id);
    // A context the browser never reported, a frame's, or another world's: not the top
    // document's message.
    if (!context || context->frame != m_documents.main_frame() || !context->main_world)
        return;
    std::string json = params.value("payload", "");
    // Until its document's ContentLoading is raised, a message waits in arrival order, keyed by
    // its context id.
    if (!context->announced) {
        m_held.push_back({ id, std::move(json) });
        return;
    }
    raise(m_documents.main_url(), json);
}

void WebMessages::announced()
{
    // The list is taken out first so that messages still waiting can be pushed back into m_held
    // during the loop. clear() makes the moved-from deque empty.
    auto held = std::move(m_held);
    m_held.clear();
    for (auto& message : held) {
        Documents::Context const* context = m_documents.context(message.context);
        if (!context)
            continue; // its document is gone
        // Another document may have been announced instead, so this message keeps waiting in its
        // place in the order.
        if (!context->announced) {
            m_held.push_back(std::move(message));
            continue;
        }
        raise(m_documents.main_url(), message.json);
    }
}

void WebMessages::raise(std::string const& source, std::string const& json)
{
    Microsoft::WRL::ComPtr<ICoreWebView2WebMessageReceivedEventArgs> args;
    args.Attach(WebMessageArgs::make<WebMessageArgs>(source, json));
    m_received.raise(m_sender, args.Get());
}

// The message goes as a JSON string literal, parsed in the page, so that no text of it
// can end the expression early.
HRESULT WebMessages::post_json(std::string const& json)
{
    if (!Json::accept(json))
        return E_INVALIDARG;
    if (!m_enabled()) {
        std::fprintf(stderr, "webview2-standin: a web message was posted with web messages turned off\n");
        return E_INVALIDARG;
    }
    // Example: json {"a":1} is evaluated as JSON.parse("{\"a\":1}"). The guards make the
    // expression do nothing in a page without the layer.
    std::string const expression = "globalThis.chrome && chrome.webview && chrome.webview."
                                   "__webview2StandinDeliver(JSON.parse("
        + Json(json).dump(-1, ' ', false, Json::error_handler_t::replace) + "))";
    // S_OK does not depend on how the evaluation went, since its result is not looked at.
    m_devtools->call("Runtime.evaluate", { { "expression", expression } }, m_session);
    return S_OK;
}

HRESULT WebMessages::post_string(std::string const& text)
{
    // The text is made a JSON string first. For example, hi is posted as "hi" and reaches the page
    // as the string hi.
    return post_json(Json(text).dump(-1, ' ', false, Json::error_handler_t::replace));
}

}
