/*
 * Keeps HTTP headers as ordered name/value pairs and serves them to the request and response
 * header objects, whose lookups share the helpers in the anonymous namespace and compare names
 * without regard to case. parse_header_lines builds a list from CRLF text; HeaderIterator walks
 * its own copy with one index that runs from the first header to one past the last.
 */
#include "http_headers.h"

#include "text.h"

#include <shlwapi.h>

namespace standin {

namespace {

// Equal length first, then a case-blind compare over that length: "Content-Type" matches
// "content-type".
bool same_name(std::string const& a, std::string const& b)
{
    return a.size() == b.size() && StrCmpNIA(a.c_str(), b.c_str(), static_cast<int>(a.size())) == 0;
}

// Only spaces and tabs are cut; an all-blank text gives "".
std::string trimmed(std::string_view text)
{
    auto const first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    auto const last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// The first header of that name answers; *value stays null when none does.
HRESULT find_header(HeaderList const& headers, LPCWSTR name, LPWSTR* value)
{
    if (!name || !value)
        return E_POINTER;
    *value = nullptr;
    std::string const wanted = to_utf8(name);
    for (auto const& [each, text] : headers) {
        if (same_name(each, wanted))
            return co_text(text, value);
    }
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}

HRESULT contains(HeaderList const& headers, LPCWSTR name, BOOL* found)
{
    if (!name || !found)
        return E_POINTER;
    std::string const wanted = to_utf8(name);
    *found = FALSE;
    for (auto const& each : headers) {
        if (same_name(each.first, wanted))
            *found = TRUE;
    }
    return S_OK;
}

// Takes the list by value, so headers appended later do not show in an iterator already made.
HRESULT iterate(HeaderList headers, ICoreWebView2HttpHeadersCollectionIterator** iterator)
{
    if (!iterator)
        return E_POINTER;
    *iterator = HeaderIterator::make<HeaderIterator>(std::move(headers));
    return S_OK;
}

// A name with no match gives an iterator with no current header; a null `found` is caught by
// iterate.
HRESULT iterate_named(
    HeaderList const& headers, LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** found)
{
    if (!name)
        return E_POINTER;
    std::string const wanted = to_utf8(name);
    HeaderList named;
    for (auto const& each : headers) {
        if (same_name(each.first, wanted))
            named.push_back(each);
    }
    return iterate(std::move(named), found);
}

}

// "A: 1\r\nbad\r\n:x\r\nB:\t2" gives ("A","1") and ("B","2"): a line without a colon or with
// nothing before it is skipped, and the last line needs no CRLF.
HeaderList parse_header_lines(std::string_view text)
{
    HeaderList headers;
    while (!text.empty()) {
        auto const end = text.find("\r\n");
        std::string_view const line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
        auto const colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            continue;
        headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    return headers;
}

HeaderIterator::HeaderIterator(HeaderList headers)
    : m_headers(std::move(headers))
{
}

HRESULT HeaderIterator::GetCurrentHeader(LPWSTR* name, LPWSTR* value)
{
    if (!name || !value)
        return E_POINTER;
    if (m_at >= m_headers.size())
        return static_cast<HRESULT>(0x8000000BL); // E_BOUNDS, which mingw-w64's headers lack
    // A failed name copy returns before `value` is written.
    if (HRESULT const result = co_text(m_headers[m_at].first, name); FAILED(result))
        return result;
    return co_text(m_headers[m_at].second, value);
}

HRESULT HeaderIterator::get_HasCurrentHeader(BOOL* has)
{
    if (!has)
        return E_POINTER;
    *has = m_at < m_headers.size();
    return S_OK;
}

// At the end the index stays put: with two headers, three calls give TRUE, then FALSE, then FALSE
// again.
HRESULT HeaderIterator::MoveNext(BOOL* has_next)
{
    if (!has_next)
        return E_POINTER;
    if (m_at < m_headers.size())
        ++m_at;
    *has_next = m_at < m_headers.size();
    return S_OK;
}

RequestHeaders::RequestHeaders(HeaderList headers)
    : m_headers(std::move(headers))
{
}

HRESULT RequestHeaders::GetHeader(LPCWSTR name, LPWSTR* value)
{
    return find_header(m_headers, name, value);
}

HRESULT RequestHeaders::GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** found)
{
    return iterate_named(m_headers, name, found);
}

HRESULT RequestHeaders::Contains(LPCWSTR name, BOOL* found)
{
    return contains(m_headers, name, found);
}

HRESULT RequestHeaders::GetIterator(ICoreWebView2HttpHeadersCollectionIterator** iterator)
{
    return iterate(m_headers, iterator);
}

ResponseHeaders::ResponseHeaders(HeaderList headers)
    : m_headers(std::move(headers))
{
}

// Appends even when the name is there already, so GetHeader still gives the earlier value.
HRESULT ResponseHeaders::AppendHeader(LPCWSTR name, LPCWSTR value)
{
    if (!name || !value)
        return E_POINTER;
    m_headers.emplace_back(to_utf8(name), to_utf8(value));
    return S_OK;
}

HRESULT ResponseHeaders::Contains(LPCWSTR name, BOOL* found)
{
    return contains(m_headers, name, found);
}

HRESULT ResponseHeaders::GetHeader(LPCWSTR name, LPWSTR* value)
{
    return find_header(m_headers, name, value);
}

HRESULT ResponseHeaders::GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** found)
{
    return iterate_named(m_headers, name, found);
}

HRESULT ResponseHeaders::GetIterator(ICoreWebView2HttpHeadersCollectionIterator** iterator)
{
    return iterate(m_headers, iterator);
}

}
