#pragma once

#include "core/json/json_reader.h"

#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// Which remote pages may use the page bridge: pages whose host equals `domain`
// exactly, shown in a window whose label is in `windows`.
struct RemoteAccessRule {
    std::string domain;
    std::vector<std::string> windows;

    bool operator==(RemoteAccessRule const&) const = default;
};

// The shell configuration document, in this program's own format:
//
//   { "package": { "product_name", "version", "identifier", "description" },
//     "shell": { "remote_access": [ { "domain", "windows" } ],
//                "file_system_scope": [ "$DOWNLOAD/*" ],
//                "tray_icon": "icons/...png" },
//     "bundle": { "icons": [ ... ] } }
struct ShellConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string description;
    std::vector<RemoteAccessRule> remote_access;
    std::vector<std::string> file_system_scope;
    std::string tray_icon;
    std::vector<std::string> icons;

    bool operator==(ShellConfig const&) const = default;
};

json::Parsed<ShellConfig> parse_shell_config(std::string_view text);

// "Failed to parse shell config: " followed by the reader's message.
std::string shell_config_fatal_message(json::Error const&);

}
