#pragma once

#include "platform/win32/wide_text.h"

#include <objbase.h>

#include <string>

namespace quarn::win32 {

// A wide string that a COM call allocated with CoTaskMemAlloc and hands to its
// caller, freed with this object.
class CoText {
public:
    CoText() = default;
    CoText(CoText const&) = delete;
    CoText& operator=(CoText const&) = delete;
    ~CoText() { CoTaskMemFree(m_text); }

    // For the call's out parameter.
    LPWSTR* out()
    {
        CoTaskMemFree(m_text);
        m_text = nullptr;
        return &m_text;
    }
    std::wstring_view wide() const { return m_text ? std::wstring_view(m_text) : std::wstring_view(); }
    std::string utf8() const { return to_utf8(wide()); }

private:
    LPWSTR m_text { nullptr };
};

}
