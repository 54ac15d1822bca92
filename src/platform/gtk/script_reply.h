#pragma once

#include "core/result.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace quarn::shell {

// One pending answer to a bridge request. Answers travel as {ok, value} or
// {ok: false, error} objects, so the page sees the exact error text. It may be handed
// to worker threads: answering and releasing always happen on the main loop.
//
// It keeps the message's reply and nothing of the message itself. The script context
// that a message arrives in is WebKit's, which lets it go on a schedule of its own
// (some seconds after its last use); a reply that kept it and answered later was then
// the last to release it, and so destroyed its virtual machine from here. Answers are
// built in one context of the program's own instead, which WebKit serializes from like
// any other.
class ScriptReply {
public:
    static std::shared_ptr<ScriptReply> create(WebKitScriptMessageReply*);
    ScriptReply(ScriptReply const&) = delete;
    ScriptReply& operator=(ScriptReply const&) = delete;
    ~ScriptReply();

    // `value_json` is the JSON text of the value; from any thread.
    void succeed(std::string value_json);
    // Succeeds with `text` as a string value, which may be large: it is handed to the
    // script engine as it is, never written out and parsed as JSON text.
    void succeed_with_string(std::string text);
    void fail(std::string error);
    void settle(Result<void> const&);

private:
    explicit ScriptReply(WebKitScriptMessageReply*);
    void answer(std::string reply_json);

    WebKitScriptMessageReply* m_reply;
};

}
