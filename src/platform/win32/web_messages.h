#pragma once

#include "app/bridge/bridge_handler.h"
#include "core/bridge/bridge_request.h"
#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::win32 {

// The messages between the WebView2 carrier script (webview2_carrier.js) and the
// program. The carrier posts each call as
//   {"id": <integer>, "request": {<the request>}, "base64Bytes": "<the bytes>"}
// where "base64Bytes" only comes with a request that carries bytes, and the program
// answers with
//   {"quarnBridge": "reply", "id": <id>, "ok": true, "value": <value>}   or
//   {"quarnBridge": "reply", "id": <id>, "ok": false, "error": "<text>"}
struct CarrierMessage {
    std::int64_t id;
    // The call, or why the message holds none that the program takes.
    Result<bridge::Call> call;
};

// Reads one message of the carrier (the web view's JSON text of it), sent by the
// document at `sender` (an address of the program, see to_program_address). Fails
// only when the message has no id to answer to; a bad call has its error in `call`.
Result<CarrierMessage> read_carrier_message(std::string_view json, std::string sender);

// The page's answer to the question whether its scripts have saved the click that
// started a download of an in-page address themselves: {"claim": <id>, "saved": <bool>}.
struct ClaimAnswer {
    std::int64_t id;
    bool saved;
};
// Nothing when the message is something else (a call).
std::optional<ClaimAnswer> read_claim_answer(std::string_view json);

// The reply to the call `id` as JSON text, for PostWebMessageAsJson.
std::string encode_carrier_reply(std::int64_t id, Result<BridgeValue> const&);

}
