/*
 * Turns the carrier script's JSON text into calls, and the program's answers back into JSON text.
 * read_envelope walks one object member by member with json::Reader and keeps what it has read
 * even when it fails. That lets read_carrier_message recover the id and return the error inside a
 * CarrierMessage instead of dropping the call. read_claim_answer reads the page's other kind of
 * message and yields nothing on any deviation. encode_carrier_reply builds the reply by hand, with
 * strings escaped through json::write_string.
 */
#include "platform/win32/web_messages.h"

#include "core/json/json_reader.h"
#include "core/json/json_writer.h"

#include <limits>
#include <optional>

namespace quarn::win32 {

namespace {

// Each member stays empty until its key appears; request holds the request value's raw text as
// skip_value gives it, left unparsed for parse_bridge_call.
struct Envelope {
    std::optional<std::int64_t> id;
    std::optional<std::string_view> request;
    std::optional<std::string> base64;
};

// The envelope's members. The id is read whatever else is wrong, so that the error
// still reaches the call that waits for it.
Result<Envelope, std::pair<Envelope, std::string>> read_envelope(std::string_view json)
{
    Envelope envelope;
    json::Reader reader(json);
    // The envelope is captured by reference and copied when the failure is built, so an id read
    // before the bad member travels with the error.
    auto const failed = [&](json::Error const& error) {
        return Result<Envelope, std::pair<Envelope, std::string>>(
            Failure { std::pair { envelope, "malformed bridge message: " + error.message() } });
    };
    if (auto begun = reader.begin_object("a bridge message"); !begun)
        return failed(begun.error());
    for (;;) {
        auto key = reader.next_key();
        if (!key)
            return failed(key.error());
        if (!*key)
            break;
        if (**key == "id") {
            // Ids run from 0 to 2147483647; a negative or larger one is a failure, and then the
            // envelope has no id at all.
            auto id = reader.read_integer(0, std::numeric_limits<std::int32_t>::max(), "a call number");
            if (!id)
                return failed(id.error());
            envelope.id = *id;
        } else if (**key == "request") {
            auto text = reader.skip_value();
            if (!text)
                return failed(text.error());
            envelope.request = *text;
        } else if (**key == "base64Bytes") {
            auto text = reader.read_string("the bytes as base64");
            if (!text)
                return failed(text.error());
            envelope.base64 = std::move(*text);
        } else {
            // An unknown member fails at once, keeping the members read before it.
            return Failure { std::pair {
                envelope, "malformed bridge message: unexpected member `" + **key + "`" } };
        }
    }
    if (auto finished = reader.finish(); !finished)
        return failed(finished.error());
    return envelope;
}

}

Result<CarrierMessage> read_carrier_message(std::string_view json, std::string sender)
{
    auto envelope = read_envelope(json);
    // The id may come from a failed read. {"id":7,"x":1} fails at "x" with id 7, so call 7 gets
    // the error as its answer; {"x":1,"id":7} fails before the id, so the whole read fails.
    std::optional<std::int64_t> const id = envelope ? envelope->id : envelope.error().first.id;
    if (!id)
        return fail(
            envelope ? std::string("malformed bridge message: no call number") : envelope.error().second);
    if (!envelope)
        return CarrierMessage { *id, fail(std::move(envelope.error().second)) };
    if (!envelope->request)
        return CarrierMessage { *id, fail("malformed bridge message: no request") };
    CarriedBytes carried;
    if (envelope->base64)
        carried.base64 = *envelope->base64;
    return CarrierMessage { *id, parse_bridge_call(*envelope->request, carried, std::move(sender)) };
}

std::optional<ClaimAnswer> read_claim_answer(std::string_view json)
{
    json::Reader reader(json);
    if (!reader.begin_object())
        return std::nullopt;
    std::optional<std::int64_t> id;
    std::optional<bool> saved;
    for (;;) {
        auto key = reader.next_key();
        if (!key)
            return std::nullopt;
        if (!*key)
            break;
        // Any other key, a call's "id" among them, makes the message something other than a claim
        // answer.
        if (**key == "claim") {
            auto value
                = reader.read_integer(0, std::numeric_limits<std::int32_t>::max(), "a question number");
            if (!value)
                return std::nullopt;
            id = *value;
        } else if (**key == "saved") {
            auto value = reader.read_bool();
            if (!value)
                return std::nullopt;
            saved = *value;
        } else {
            return std::nullopt;
        }
    }
    // Both members are required; a message with only one of them is not an answer.
    if (!reader.finish() || !id || !saved)
        return std::nullopt;
    return ClaimAnswer { *id, *saved };
}

std::string encode_carrier_reply(std::int64_t id, Result<BridgeValue> const& answer)
{
    std::string out = "{\"quarnBridge\":\"reply\",\"id\":" + std::to_string(id);
    if (!answer) {
        out += ",\"ok\":false,\"error\":";
        json::write_string(out, answer.error());
    } else if (answer->kind == BridgeValue::Kind::String) {
        out += ",\"ok\":true,\"value\":";
        json::write_string(out, answer->text);
    } else {
        out += ",\"ok\":true,\"value\":";
        // Any kind other than String already holds JSON text and goes in as it is; empty text
        // becomes null.
        out += answer->text.empty() ? "null" : answer->text;
    }
    out += '}';
    return out;
}

}
