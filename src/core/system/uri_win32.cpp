/*
 * Implements uri.h with the system's IUri. Text is converted from UTF-8 to UTF-16 and parsed and
 * canonicalized by CreateUri. Each part is then read back through a BSTR getter and converted back
 * to UTF-8. Text owns each BSTR and ComPointer owns each COM object, so both are released on every
 * return. resolve_uri parses the base and the reference separately, with the same checks, before
 * combining them.
 */
#include "core/system/uri.h"

#include <windows.h>

#include <urlmon.h>

#include <cstdio>
#include <memory>

namespace quarn {

namespace {

struct Release {
    void operator()(IUnknown* object) const { object->Release(); }
};
template<typename T>
using ComPointer = std::unique_ptr<T, Release>;

// Owns a BSTR that an IUri getter returned.
class Text {
public:
    Text() = default;
    Text(Text const&) = delete;
    Text& operator=(Text const&) = delete;
    ~Text() { SysFreeString(m_text); }
    BSTR* out() { return &m_text; }
    // Measures the UTF-8 size first, then converts into a string of exactly that size. A null BSTR
    // gives an empty string. SysStringLen passes the exact length, so no terminating NUL ends up
    // in the result.
    std::string utf8() const
    {
        if (!m_text)
            return {};
        int const length = static_cast<int>(SysStringLen(m_text));
        int const size = WideCharToMultiByte(CP_UTF8, 0, m_text, length, nullptr, 0, nullptr, nullptr);
        std::string out(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, m_text, length, out.data(), size, nullptr, nullptr);
        return out;
    }

private:
    BSTR m_text { nullptr };
};

// MB_ERR_INVALID_CHARS makes invalid UTF-8 fail the size query with 0 rather than turn into
// replacement characters. Empty text is handled first, because a length of 0 would also give a
// size of 0 and be taken for a failure.
Result<std::wstring> wide(std::string_view text)
{
    if (text.empty())
        return std::wstring();
    int const length = static_cast<int>(text.size());
    int const size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (size <= 0)
        return fail("the address is not valid UTF-8");
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, out.data(), size);
    return out;
}

// Puts the HRESULT into the message in hex; for example, E_INVALIDARG gives "(0x80070057)".
Failure<std::string> refused(HRESULT result)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
    return fail(std::string("not a valid address (") + code + ")");
}

Result<ComPointer<IUri>> create(std::string_view text, DWORD flags)
{
    auto const address = wide(text);
    if (!address)
        return fail(address.error());
    IUri* uri = nullptr;
    // Uri_CREATE_CANONICALIZE is added to every caller's flags, so the parts read back are always
    // in canonical form.
    HRESULT const result = CreateUri(address->c_str(), flags | Uri_CREATE_CANONICALIZE, 0, &uri);
    if (FAILED(result))
        return refused(result);
    ComPointer<IUri> owned(uri);
    // Wine's parser takes an unclosed IPv6 literal ("http://[::1") for a host name
    // with a bracket in it; no host name holds one, and the system's parser refuses it.
    Text host;
    if (SUCCEEDED(uri->GetHost(host.out())) && host.utf8().find_first_of("[]") != std::string::npos)
        return fail("not a valid address: an unclosed IPv6 literal");
    return owned;
}

}

Result<UriParts> parse_uri(std::string_view text)
{
    auto const uri = create(text, 0);
    if (!uri)
        return fail(uri.error());
    UriParts parts;
    Text scheme;
    Text host;
    DWORD port = 0;
    (*uri)->GetSchemeName(scheme.out());
    (*uri)->GetHost(host.out());
    parts.scheme = scheme.utf8();
    parts.host = host.utf8();
    // The parser gives the scheme's default port where the address names none, and 0
    // for a scheme it knows no port of.
    if (SUCCEEDED((*uri)->GetPort(&port)) && port > 0)
        parts.port = static_cast<int>(port);
    BOOL has = FALSE;
    // userinfo stays nothing unless the parser reports the property.
    if (SUCCEEDED((*uri)->HasProperty(Uri_PROPERTY_USER_INFO, &has)) && has) {
        Text userinfo;
        (*uri)->GetUserInfo(userinfo.out());
        parts.userinfo = userinfo.utf8();
    }
    Text path;
    (*uri)->GetPath(path.out());
    parts.path = path.utf8();
    // The parser gives the query with its "?" and the fragment with its "#".
    if (SUCCEEDED((*uri)->HasProperty(Uri_PROPERTY_QUERY, &has)) && has) {
        Text query;
        (*uri)->GetQuery(query.out());
        // HasProperty guards these reads, so the text holds at least its "?" or "#" and substr(1)
        // never starts past the end.
        parts.query = query.utf8().substr(1);
    }
    if (SUCCEEDED((*uri)->HasProperty(Uri_PROPERTY_FRAGMENT, &has)) && has) {
        Text fragment;
        (*uri)->GetFragment(fragment.out());
        parts.fragment = fragment.utf8().substr(1);
    }
    return parts;
}

Result<std::string> resolve_uri(std::string_view base, std::string_view reference)
{
    auto const base_uri = create(base, 0);
    if (!base_uri)
        return fail(base_uri.error());
    // The reference may be relative, yet it goes through the same UTF-8 and bracket checks as the
    // base.
    auto const relative = create(reference, Uri_CREATE_ALLOW_RELATIVE);
    if (!relative)
        return fail(relative.error());
    IUri* combined = nullptr;
    HRESULT const result = CoInternetCombineIUri(base_uri->get(), relative->get(), 0, &combined, 0);
    if (FAILED(result))
        return refused(result);
    // Owned before it is read, so it is released on the failure below too.
    ComPointer<IUri> owned(combined);
    Text address;
    if (FAILED(combined->GetAbsoluteUri(address.out())))
        return fail("not a valid address");
    return address.utf8();
}

}
