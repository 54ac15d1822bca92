#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace quarn {

// Whether file names follow the rules of Windows on the system the program is built
// for: no reserved device names, none of < > : " / \ | ? *, no trailing dot or space.
#ifdef _WIN32
inline constexpr bool windows_file_names = true;
#else
inline constexpr bool windows_file_names = false;
#endif

// The name as Windows can keep it and as the user then sees it: each character that
// Windows refuses in a name (< > : " / \ | ? *, control characters) becomes "_",
// trailing dots and spaces go (Windows would drop them silently), a reserved device
// name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$, in any case, with or without
// an extension) gains "_" after its stem ("con.txt" -> "con_.txt"), and bytes outside
// UTF-8 become U+FFFD. Nothing left becomes "download". A name Windows takes as it is
// comes back unchanged.
std::string windows_file_name(std::string_view name);

// The name a page-supplied file name is saved under: its last component, after the
// last slash or backslash and after a drive prefix such as "C:", so that a file
// always lands directly in the Downloads folder. An empty, "." or ".." component,
// or one of only white space, becomes "download". Control characters and invisible
// or direction-changing format characters become "_", so that a name shows as what
// it is and can't fake its extension. Where names follow the rules of Windows, the
// result is made one that Windows keeps as it is (windows_file_name).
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
