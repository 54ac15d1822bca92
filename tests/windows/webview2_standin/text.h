#pragma once

#include "platform/win32/wide_text.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace standin {

// The program's own conversions.
using quarn::win32::to_utf8;
using quarn::win32::to_wide;
// Empty for a null pointer, as WebView2 takes a null text for an empty one.
std::string to_utf8(LPCWSTR);
// A copy of `text` in memory of CoTaskMemAlloc, which the caller frees: how every
// WebView2 getter hands out text.
HRESULT co_text(std::string_view text, LPWSTR* out);

}
