#pragma once

#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// The page's file access: entries directly inside the Downloads folder and nothing
// else. A name is either a bare file name or an absolute path whose folder is the
// Downloads folder; subfolders, "..", and symbolic links (which could lead out) are
// refused.
Result<std::string> scoped_entry_name(std::filesystem::path const& downloads, std::string_view requested);

Result<std::vector<std::uint8_t>> read_scoped_file(std::filesystem::path const& downloads, std::string_view requested);

// Replaces the entry as a whole: the bytes go to a temporary file that is renamed
// over the entry once complete, so a failed write never leaves half a file.
Result<void> write_scoped_file(std::filesystem::path const& downloads, std::string_view requested,
    std::vector<std::uint8_t> const& bytes);

}
