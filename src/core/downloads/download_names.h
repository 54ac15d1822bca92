#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace quarn {

// The name a page-supplied file name is saved under: its last component, after the
// last slash or backslash and after a drive prefix such as "C:", so that a file
// always lands directly in the Downloads folder. An empty, "." or ".." component,
// or one of only white space, becomes "download". Control characters and invisible
// or direction-changing format characters become "_", so that a name shows as what
// it is and can't fake its extension.
std::string save_name(std::string_view filename);

// The candidate after a taken name: "report.pdf" -> "report-1.pdf", "invoice-7.pdf"
// -> "invoice-8.pdf", "README" -> "README-1". `counter` carries over between calls
// of one chain, as the names it produces end in "-<number>" themselves.
std::string next_candidate(std::string_view name, std::uint32_t& counter);

// The first name of the chain that starts at `path` for which `exists` says no. The
// program's placement asks `exists` by trying to take each name, so that the name it
// gets is reserved, not only free at the moment of a look (PendingFile).
std::filesystem::path unique_download_path(
    std::filesystem::path const& path, std::function<bool(std::filesystem::path const&)> const& exists);

}
