/*
 * Keeps a bridge request's reply open past the message handler so it can be answered from any
 * thread. create takes references to the message's JavaScript context and to the reply. Answering
 * and releasing are both handed to run_on_main, so every JavaScriptCore and WebKit call happens on
 * the main loop.
 */
#include "shell/script_reply.h"

#include "shell/main_loop.h"
#include "util/json_writer.h"

namespace quarn::shell {

std::shared_ptr<ScriptReply> ScriptReply::create(JSCValue* message, WebKitScriptMessageReply* reply)
{
    return std::shared_ptr<ScriptReply>(new ScriptReply(jsc_value_get_context(message), reply));
}

ScriptReply::ScriptReply(JSCContext* context, WebKitScriptMessageReply* reply)
    : m_context(JSC_CONTEXT(g_object_ref(context)))
    , m_reply(webkit_script_message_reply_ref(reply))
{
}

ScriptReply::~ScriptReply()
{
    // The lambda copies the raw pointers because the object is already gone when the main loop
    // runs it.
    run_on_main([context = m_context, reply = m_reply] {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    });
}

void ScriptReply::answer(std::string reply_json)
{
    run_on_main([context = m_context, reply = m_reply, reply_json = std::move(reply_json)] {
        // The text is parsed in the context of the message that asked, so the value belongs to
        // that page.
        JSCValue* value = jsc_value_new_from_json(context, reply_json.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
    });
}

// value_json is inserted unescaped, so it must already be valid JSON text.
void ScriptReply::succeed(std::string value_json) { answer("{\"ok\":true,\"value\":" + value_json + "}"); }

void ScriptReply::fail(std::string error)
{
    // For example, fail("no") gives {"ok":false,"error":"no"}, with the text escaped by
    // write_string.
    std::string text = "{\"ok\":false,\"error\":";
    json::write_string(text, error);
    text += '}';
    answer(std::move(text));
}

void ScriptReply::settle(Result<void> const& outcome)
{
    // A successful Result<void> reaches the page as a null value.
    if (outcome)
        succeed("null");
    else
        fail(outcome.error());
}

}
