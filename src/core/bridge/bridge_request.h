#pragma once

#include "core/result.h"

#include <cstddef>
#include <cstdint>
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

}

// Whether a request may come with bytes beside its JSON text (uploaded ahead of it, or
// as base64): a binary save and fs.writeFile, nothing else.
bool takes_bytes(bridge::Request const&);

// Parses one request strictly: an unknown operation, a missing or unexpected field,
// or a field of the wrong type is an error.
Result<bridge::Request> parse_bridge_request(std::string_view json);

}
