#pragma once

#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarn {

// The requests a page can make through `pageBridge`, as the carrier script forwards
// them: a JSON object with "op" and the fields of that operation, nothing else.
namespace bridge {

struct Invoke {
    std::string command;
    std::string arguments_json;
};
struct Open {
    std::string url;
};
struct StartDragging { };
struct IsFullscreen { };
struct SetFullscreen {
    bool flag;
};
struct ReadFile {
    std::string name;
};
// The carrier's request for the next part of a file that readFile read (see ReadStore).
struct ReadPart {
    std::string token;
    std::size_t offset;
};
struct WriteFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};
struct AppName { };
struct AppVersion { };

using Request = std::variant<Invoke, Open, StartDragging, IsFullscreen, SetFullscreen, ReadFile, ReadPart,
    WriteFile, AppName, AppVersion>;

// Bytes that the page uploaded ahead of its call, named by the token of the upload.
struct UploadedBytes {
    std::string token;
};
// Bytes that ride beside a call instead of inside its JSON text, where a byte array
// would travel as a list of numbers: uploaded ahead of the call, or carried as base64
// when the upload did not go through. A call has at most one.
using Attachment = std::variant<UploadedBytes, std::vector<std::uint8_t>>;

// One call of the page as the transport hands it on.
struct Call {
    Request request;
    std::optional<Attachment> attachment;
    // The address of the document that sent the call.
    std::string sender;
};

}

// Whether a request may come with bytes beside its JSON text (uploaded ahead of it, or
// as base64): a binary save and fs.writeFile, nothing else.
bool takes_bytes(bridge::Request const&);

// Parses one request strictly: an unknown operation, a missing or unexpected field,
// or a field of the wrong type is an error.
Result<bridge::Request> parse_bridge_request(std::string_view json);

// The two ways a transport carries the bytes beside a call, as it found them in the
// message: an upload token, or base64 text, which is decoded strictly.
struct CarriedBytes {
    std::optional<std::string_view> base64 {};
    std::optional<std::string_view> token {};
};

// Parses a call: its request strictly, and its attachment once, which only a request
// that takes bytes may have.
Result<bridge::Call> parse_bridge_call(std::string_view json, CarriedBytes carried, std::string sender);

}
