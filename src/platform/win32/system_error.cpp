/*
 * Turns an error code into the system's text for it, trimmed and converted to UTF-8.
 */
#include "platform/win32/system_error.h"

#include "platform/win32/wide_text.h"

#include <string_view>

namespace quarn::win32 {

std::string system_message(DWORD code)
{
    wchar_t* text = nullptr;
    DWORD const length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring_view words(text ? text : L"", text ? length : 0);
    // Trailing line breaks, spaces and full stops all go, so a text ending ".\r\n" loses three
    // characters; an empty result falls back to the code.
    while (!words.empty()
        && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' ' || words.back() == L'.'))
        words.remove_suffix(1);
    std::string message = words.empty() ? "system error " + std::to_string(code) : to_utf8(words);
    LocalFree(text);
    return message;
}

}
