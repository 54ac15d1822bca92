#pragma once

#include "util/result.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace quarn::shell {

// One pending answer to a bridge request. Answers travel as {ok, value} or
// {ok: false, error} objects, so the page sees the exact error text. It may be handed
// to worker threads: answering and releasing always happen on the main loop.
class ScriptReply {
public:
    static std::shared_ptr<ScriptReply> create(JSCValue* message, WebKitScriptMessageReply*);
    ScriptReply(ScriptReply const&) = delete;
    ScriptReply& operator=(ScriptReply const&) = delete;
    ~ScriptReply();

    // `value_json` is the JSON text of the value; from any thread.
    void succeed(std::string value_json);
    void fail(std::string error);
    void settle(Result<void> const&);

private:
    ScriptReply(JSCContext*, WebKitScriptMessageReply*);
    void answer(std::string reply_json);

    JSCContext* m_context;
    WebKitScriptMessageReply* m_reply;
};

}
