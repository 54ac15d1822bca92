#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace standin {

std::wstring to_wide(std::string_view);
std::string to_utf8(std::wstring_view);
// Empty for a null pointer, as WebView2 takes a null text for an empty one.
std::string to_utf8(LPCWSTR);
// A copy of `text` in memory of CoTaskMemAlloc, which the caller frees: how every
// WebView2 getter hands out text.
HRESULT co_text(std::string_view text, LPWSTR* out);

}
