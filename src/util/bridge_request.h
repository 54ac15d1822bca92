#pragma once

#include "util/result.h"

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
struct WriteFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};
struct AppName { };
struct AppVersion { };

using Request = std::variant<Invoke, Open, StartDragging, IsFullscreen, SetFullscreen, ReadFile, WriteFile, AppName,
    AppVersion>;

}

// Parses one request strictly: an unknown operation, a missing or unexpected field,
// or a field of the wrong type is an error.
Result<bridge::Request> parse_bridge_request(std::string_view json);

}
