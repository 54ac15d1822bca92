#include "text.h"

#include <combaseapi.h>

#include <cstring>
#include <limits>

namespace standin {

std::wstring to_wide(std::string_view text)
{
    if (text.empty() || text.size() > std::numeric_limits<int>::max())
        return {};
    int const length
        = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string to_utf8(std::wstring_view text)
{
    if (text.empty() || text.size() > std::numeric_limits<int>::max())
        return {};
    int const length = WideCharToMultiByte(
        CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(
        CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr, nullptr);
    return narrow;
}

std::string to_utf8(LPCWSTR text)
{
    return text ? to_utf8(std::wstring_view(text)) : std::string();
}

HRESULT co_text(std::string_view text, LPWSTR* out)
{
    if (!out)
        return E_POINTER;
    std::wstring const wide = to_wide(text);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
    if (!copy) {
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    *out = copy;
    return S_OK;
}

}
