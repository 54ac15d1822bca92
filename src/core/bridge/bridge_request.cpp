/*
 * Turns the JSON text a page sends through the bridge into a typed request and, with any bytes
 * carried beside it, into a call. read_request_object splits the top-level object into its "op"
 * string and the raw JSON text of every other member. RequestFields then lets the branch for that
 * op take and type each field it needs, and done refuses whatever no branch took.
 * parse_bridge_call checks the carried bytes first, then parses the request, then allows an
 * attachment only for requests that take bytes.
 */
#include "core/bridge/bridge_request.h"

#include "core/bridge/base64.h"
#include "core/bridge/upload_store.h"
#include "core/json/json_reader.h"

#include <map>
#include <optional>
#include <set>

namespace quarn {

namespace {

using Fields = std::map<std::string, std::string_view, std::less<>>;

// Holds the untyped fields of one request and records which names were read, so leftovers can be
// found; the values are views into the caller's JSON text and must not outlive it.
class RequestFields {
public:
    RequestFields(std::string op, Fields fields)
        : m_op(std::move(op))
        , m_fields(std::move(fields))
    {
    }

    // Every field must be taken exactly once; what is left over is refused.
    Result<void> done() const
    {
        for (auto const& [name, value] : m_fields) {
            if (!m_taken.contains(name))
                return fail("unexpected field `" + name + "` in request `" + m_op + "`");
        }
        return {};
    }

    template<typename T, typename Read>
    Result<T> take(std::string_view name, Read read)
    {
        auto found = m_fields.find(name);
        if (found == m_fields.end())
            return fail("missing field `" + std::string(name) + "` in request `" + m_op + "`");
        // Marked on lookup, before the value is read; a failed read returns an error anyway, so
        // the mark only matters to done.
        m_taken.emplace(name);
        json::Reader reader(found->second);
        auto value = read(reader);
        if (!value)
            return fail(
                "field `" + std::string(name) + "` of request `" + m_op + "`: " + value.error().message());
        return std::move(value).value();
    }

    Result<std::string> string(std::string_view name)
    {
        return take<std::string>(name, [](json::Reader& reader) { return reader.read_string(); });
    }
    Result<bool> boolean(std::string_view name)
    {
        return take<bool>(name, [](json::Reader& reader) { return reader.read_bool(); });
    }
    Result<std::size_t> count(std::string_view name)
    {
        return take<std::size_t>(name, [](json::Reader& reader) -> json::Parsed<std::size_t> {
            // Offsets range from 0 to 1 << 40, that is 1099511627776; anything else is an error
            // naming "a byte offset".
            return static_cast<std::size_t>(QUARN_TRY(reader.read_integer(0, 1LL << 40, "a byte offset")));
        });
    }
    Result<std::string> raw(std::string_view name)
    {
        return take<std::string>(name, [](json::Reader& reader) -> json::Parsed<std::string> {
            // Keeps the value's JSON text unparsed, so an invoke's arguments reach its command as
            // text.
            return std::string(QUARN_TRY(reader.skip_value()));
        });
    }
    Result<std::vector<std::uint8_t>> bytes(std::string_view name)
    {
        return take<std::vector<std::uint8_t>>(
            name, [](json::Reader& reader) -> json::Parsed<std::vector<std::uint8_t>> {
                std::vector<std::uint8_t> bytes;
                // Only a JSON array of integers from 0 to 255 is accepted, each element becoming
                // one byte; an empty array gives no bytes.
                QUARN_TRY_VOID(reader.begin_array());
                while (QUARN_TRY(reader.has_next_element()))
                    bytes.push_back(static_cast<std::uint8_t>(
                        QUARN_TRY(reader.read_integer(0, 255, "a byte from 0 to 255"))));
                return bytes;
            });
    }

private:
    std::string m_op;
    Fields m_fields;
    std::set<std::string, std::less<>> m_taken;
};

json::Parsed<std::pair<std::string, Fields>> read_request_object(std::string_view json)
{
    json::Reader reader(json);
    QUARN_TRY_VOID(reader.begin_object("a request object"));
    std::optional<std::string> op;
    Fields fields;
    // "op" is read as a string; every other member is skipped as a whole value and kept as its
    // text, and a repeated key is refused either way.
    while (auto key = QUARN_TRY(reader.next_key())) {
        if (*key == "op") {
            if (op)
                return json::Parsed<std::pair<std::string, Fields>>(
                    Failure { reader.error(json::ErrorKind::DuplicateField, "duplicate field `op`") });
            op = QUARN_TRY(reader.read_string());
            continue;
        }
        auto value = QUARN_TRY(reader.skip_value());
        if (!fields.emplace(*key, value).second)
            return json::Parsed<std::pair<std::string, Fields>>(
                Failure { reader.error(json::ErrorKind::DuplicateField, "duplicate field `" + *key + "`") });
    }
    QUARN_TRY_VOID(reader.finish());
    if (!op)
        return json::Parsed<std::pair<std::string, Fields>>(
            Failure { reader.error(json::ErrorKind::MissingField, "missing field `op`") });
    return std::pair { std::move(*op), std::move(fields) };
}

// The shared tail of every branch: each field must have been taken before the request is built, so
// {"op":"startDragging","x":1} fails with unexpected field `x`.
template<typename T>
Result<bridge::Request> finish(RequestFields const& fields, T request)
{
    QUARN_TRY_VOID(fields.done());
    return bridge::Request { std::move(request) };
}

}

bool takes_bytes(bridge::Request const& request)
{
    if (auto const* invoke = std::get_if<bridge::Invoke>(&request))
        return invoke->command == "download_file_by_binary";
    return std::holds_alternative<bridge::WriteFile>(request);
}

Result<bridge::Request> parse_bridge_request(std::string_view json)
{
    auto object = read_request_object(json);
    if (!object)
        return fail("malformed bridge request: " + object.error().message());
    auto& [op, raw_fields] = object.value();
    RequestFields fields(op, std::move(raw_fields));

    if (op == "invoke") {
        // Fields are taken in the order listed, so with several bad fields the error names the
        // first; an op without fields passes done only when the object holds nothing but "op".
        auto command = QUARN_TRY(fields.string("command"));
        auto arguments = QUARN_TRY(fields.raw("args"));
        return finish(fields, bridge::Invoke { std::move(command), std::move(arguments) });
    }
    if (op == "open")
        return finish(fields, bridge::Open { QUARN_TRY(fields.string("url")) });
    if (op == "startDragging")
        return finish(fields, bridge::StartDragging {});
    if (op == "isFullscreen")
        return finish(fields, bridge::IsFullscreen {});
    if (op == "setFullscreen")
        return finish(fields, bridge::SetFullscreen { QUARN_TRY(fields.boolean("flag")) });
    if (op == "readFile")
        return finish(fields, bridge::ReadFile { QUARN_TRY(fields.string("name")) });
    if (op == "readPart") {
        auto token = QUARN_TRY(fields.string("token"));
        auto offset = QUARN_TRY(fields.count("offset"));
        return finish(fields, bridge::ReadPart { std::move(token), offset });
    }
    if (op == "writeFile") {
        auto name = QUARN_TRY(fields.string("name"));
        auto bytes = QUARN_TRY(fields.bytes("bytes"));
        return finish(fields, bridge::WriteFile { std::move(name), std::move(bytes) });
    }
    if (op == "getName")
        return finish(fields, bridge::AppName {});
    if (op == "getVersion")
        return finish(fields, bridge::AppVersion {});
    return fail("unknown bridge request `" + op + "`");
}

Result<bridge::Call> parse_bridge_call(std::string_view json, CarriedBytes carried, std::string sender)
{
    std::optional<bridge::Attachment> attachment;
    // The base64 text is decoded before the request is parsed, so malformed base64 is reported
    // even when the JSON is bad as well.
    if (carried.base64) {
        // Strictly: text that is not base64 is refused, never saved as the bytes a
        // lenient decoder makes of it.
        auto decoded = decode_base64(*carried.base64);
        if (!decoded)
            return fail("malformed bridge request: `base64Bytes`: " + decoded.error());
        attachment = std::move(decoded).value();
    }
    if (carried.token) {
        if (!is_upload_token(*carried.token))
            return fail("malformed bridge request: `bytesToken` is not an upload token");
        // The token's form is checked before the two ways are compared, so a malformed token is
        // reported ahead of the conflict.
        if (attachment)
            return fail("malformed bridge request: both `base64Bytes` and `bytesToken`");
        attachment = bridge::UploadedBytes { std::string(*carried.token) };
    }
    auto request = QUARN_TRY(parse_bridge_request(json));
    // Bytes on any request other than a binary save or writeFile are refused; the message names
    // the token when one was carried, else base64.
    if (attachment && !takes_bytes(request))
        return fail(std::string("malformed bridge request: `")
            + (carried.token ? "bytesToken" : "base64Bytes")
            + "` only comes with download_file_by_binary or writeFile");
    return bridge::Call { std::move(request), std::move(attachment), std::move(sender) };
}

}
