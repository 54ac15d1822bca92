#pragma once

#include "com_object.h"
#include "unimplemented.h"

#include <string>
#include <utility>
#include <vector>

namespace standin {

// HTTP headers in the order they came, names compared without regard to case.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// "Name: value" lines separated by CRLF, as CreateWebResourceResponse takes them;
// lines without a colon are left out.
HeaderList parse_header_lines(std::string_view text);

// Walks a copy of some headers.
class HeaderIterator final : public ComObject<Unimplemented_ICoreWebView2HttpHeadersCollectionIterator> {
public:
    explicit HeaderIterator(HeaderList headers);
    HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override;
    HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) override;

private:
    HeaderList m_headers;
    std::size_t m_at { 0 };
};

// A request's headers, as the browser paused it.
class RequestHeaders final : public ComObject<Unimplemented_ICoreWebView2HttpRequestHeaders> {
public:
    explicit RequestHeaders(HeaderList headers);
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE GetHeaders(
        LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** found) override;
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override;
    HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** iterator) override;

private:
    HeaderList m_headers;
};

// A response's headers, from CreateWebResourceResponse and AppendHeader.
class ResponseHeaders final : public ComObject<Unimplemented_ICoreWebView2HttpResponseHeaders> {
public:
    explicit ResponseHeaders(HeaderList headers);
    HeaderList const& list() const { return m_headers; }
    HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override;
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE GetHeaders(
        LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** found) override;
    HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** iterator) override;

private:
    HeaderList m_headers;
};

}
