/*
 * Converts wide text to UTF-8 and copies text into COM task memory for getters.
 */
#include "text.h"

#include <combaseapi.h>

#include <cstring>

namespace standin {

std::string to_utf8(LPCWSTR text)
{
    return text ? to_utf8(std::wstring_view(text)) : std::string();
}

HRESULT co_text(std::string_view text, LPWSTR* out)
{
    if (!out)
        return E_POINTER;
    std::wstring const wide = to_wide(text);
    // Room for the terminating null, which memcpy copies as well.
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
