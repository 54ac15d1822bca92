#pragma once

#include "core/downloads/file_io.h"
#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// The page's file access: entries directly inside the Downloads folder and nothing
// else. A name is either a bare file name or an absolute path whose folder is the
// Downloads folder; subfolders, "..", and symbolic links (which could lead out) are
// refused.
// The largest file that the page may read or write at once: 512 MiB. Its bytes are held
// in memory on their way, several times over between the program and the web view, so
// a larger file is refused with a clear error rather than exhausting memory.
inline constexpr std::size_t max_scoped_file_size = std::size_t(512) << 20;

Result<std::string> scoped_entry_name(std::filesystem::path const& downloads, std::string_view requested);

// Opens a regular file of at most `limit` bytes for reading; a larger one is refused
// before anything of it is read.
Result<OpenFile> open_scoped_file(std::filesystem::path const& downloads, std::string_view requested,
    std::size_t limit = max_scoped_file_size);

// The entry that a write of `size` bytes to `requested` would replace, checked as
// write_scoped_file checks it, for bytes that are not in memory yet: a name outside the
// folder and more than `limit` bytes are refused before anything of them is read.
Result<std::string> scoped_write_name(std::filesystem::path const& downloads, std::string_view requested,
    std::uint64_t size, std::size_t limit = max_scoped_file_size);

// Replaces the entry as a whole: the bytes go to a temporary file that is renamed
// over the entry once complete, so a failed write never leaves half a file. More than
// `limit` bytes are refused.
Result<void> write_scoped_file(std::filesystem::path const& downloads, std::string_view requested,
    std::span<std::uint8_t const> bytes, std::size_t limit = max_scoped_file_size);
inline Result<void> write_scoped_file(std::filesystem::path const& downloads, std::string_view requested,
    std::vector<std::uint8_t> const& bytes, std::size_t limit = max_scoped_file_size)
{
    return write_scoped_file(downloads, requested, std::span<std::uint8_t const>(bytes), limit);
}

}
