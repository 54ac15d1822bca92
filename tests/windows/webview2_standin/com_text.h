#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace standin {

// UTF-8 (the protocol's JSON) and UTF-16 (the WebView2 interfaces) forms of a text.
std::wstring to_wide(std::string_view);
std::string to_utf8(std::wstring_view);

// Hands `text` to a caller of a get_ method as a copy that the caller frees with
// CoTaskMemFree, as the WebView2 interfaces do.
HRESULT copy_to_caller(std::wstring_view text, LPWSTR* out);

}
