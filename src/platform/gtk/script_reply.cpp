#include "platform/gtk/script_reply.h"

#include "core/json/json_writer.h"
#include "core/system/glib_ptr.h"
#include "platform/gtk/main_loop.h"

namespace quarn::shell {

namespace {

// The context that answers are built in: made at the first answer on the main loop and
// kept for the rest of the run, since a context of its own per answer would start and
// end a JavaScriptCore virtual machine each time. Deliberately never released: it is
// needed until the end, and a machine torn down during exit gains nothing.
JSCContext* answer_context()
{
    static JSCContext* const context = jsc_context_new();
    return context;
}

}

std::shared_ptr<ScriptReply> ScriptReply::create(WebKitScriptMessageReply* reply)
{
    return std::shared_ptr<ScriptReply>(new ScriptReply(reply));
}

ScriptReply::ScriptReply(WebKitScriptMessageReply* reply)
    : m_reply(webkit_script_message_reply_ref(reply))
{
}

ScriptReply::~ScriptReply()
{
    run_on_main([reply = m_reply] { webkit_script_message_reply_unref(reply); });
}

void ScriptReply::answer(std::string reply_json)
{
    run_on_main([reply = m_reply, reply_json = std::move(reply_json)] {
        // Returning the value serializes it at once; the value is not needed after.
        auto value
            = GObjectPtr<JSCValue>::adopt(jsc_value_new_from_json(answer_context(), reply_json.c_str()));
        webkit_script_message_reply_return_value(reply, value.get());
    });
}

void ScriptReply::succeed_with_string(std::string text)
{
    run_on_main([reply = m_reply, text = std::move(text)]() mutable {
        JSCContext* context = answer_context();
        auto* kept = new std::string(std::move(text));
        GPtr<GBytes> const bytes(g_bytes_new_with_free_func(
            kept->data(), kept->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, kept));
        auto string = GObjectPtr<JSCValue>::adopt(jsc_value_new_string_from_bytes(context, bytes.get()));
        auto ok = GObjectPtr<JSCValue>::adopt(jsc_value_new_boolean(context, TRUE));
        auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_object(context, nullptr, nullptr));
        jsc_value_object_set_property(value.get(), "ok", ok.get());
        jsc_value_object_set_property(value.get(), "value", string.get());
        webkit_script_message_reply_return_value(reply, value.get());
    });
}

void ScriptReply::succeed(std::string value_json)
{
    answer("{\"ok\":true,\"value\":" + value_json + "}");
}

void ScriptReply::fail(std::string error)
{
    std::string text = "{\"ok\":false,\"error\":";
    json::write_string(text, error);
    text += '}';
    answer(std::move(text));
}

void ScriptReply::settle(Result<void> const& outcome)
{
    if (outcome)
        succeed("null");
    else
        fail(outcome.error());
}

}
