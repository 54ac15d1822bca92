#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// Looks up an environment variable: the process's own, or a fixed table in tests.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

Environment process_environment();

// An XDG base directory: $<variable> when it holds an absolute path, otherwise
// $HOME/<fallback>; nothing when neither is usable.
std::optional<std::filesystem::path> xdg_base_dir(
    Environment const&, std::string_view variable, std::string_view fallback);

}
