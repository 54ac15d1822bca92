#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quarn {

// Paths and the UTF-8 text the program speaks. A path is bytes on Linux and UTF-16 on
// Windows; never hand UTF-8 to a narrow Windows call, convert here instead.

// The path that the UTF-8 text names. On Windows, bytes that start no valid sequence
// become U+FFFD; on Linux the bytes stay as they are, as a file name is bytes there.
std::filesystem::path path_from_utf8(std::string_view);

// The path as UTF-8 for names and messages: bytes that are not UTF-8 (Linux) and
// unpaired surrogates (Windows) become U+FFFD.
std::string path_to_utf8(std::filesystem::path const&);

// The path as the text the program keeps a file name in: its very bytes on Linux, where
// a name may hold bytes that are not UTF-8, and UTF-8 on Windows. The reverse of
// path_from_utf8 for every name that the program made.
std::string path_to_name(std::filesystem::path const&);

// UTF-8 to UTF-16 and back, each malformed piece becoming U+FFFD. Written here: a rule
// about code units, the same on every system, that the C++ library offers only through
// deprecated conversions that throw on malformed input.
std::u16string utf8_to_utf16(std::string_view);
std::string utf16_to_utf8(std::u16string_view);

}
