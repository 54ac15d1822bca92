#pragma once

#include "core/path_text.h"

#include <string>
#include <string_view>

namespace quarn::win32 {

// UTF-8 to the UTF-16 of Windows' wide calls; malformed input becomes U+FFFD.
std::wstring to_wide(std::string_view);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view);
// A path as UTF-8: the one conversion of core/path_text.h.
using quarn::path_to_utf8;

}
