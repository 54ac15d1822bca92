/*
 * Implements the objects that one WebResourceRequested event hands to the program: the paused
 * request, the response the program builds, and the event arguments. The arguments own the
 * request, keep the response that was put, and hold a finish callback. That callback runs once,
 * either right after the handlers return or, if a handler took a deferral, when that deferral
 * completes.
 */
#include "web_resource_objects.h"

#include "deferral.h"
#include "share.h"
#include "text.h"

#include <shlwapi.h>

namespace standin {

using Microsoft::WRL::ComPtr;

WebResourceRequest::WebResourceRequest(
    std::string uri, std::string method, HeaderList headers, std::string body)
    : m_uri(std::move(uri))
    , m_method(std::move(method))
    , m_body(std::move(body))
{
    // The headers are wrapped once, so every get_Headers call shares the same object and list.
    m_headers.Attach(RequestHeaders::make<RequestHeaders>(std::move(headers)));
}

HRESULT WebResourceRequest::get_Uri(LPWSTR* uri)
{
    return co_text(m_uri, uri);
}

HRESULT WebResourceRequest::get_Method(LPWSTR* method)
{
    return co_text(m_method, method);
}

// A request without a body has no content stream.
HRESULT WebResourceRequest::get_Content(IStream** content)
{
    // Each call makes a fresh memory stream over the body, so every reader starts at its first
    // byte. An empty body gives a null stream with S_OK.
    if (!content)
        return E_POINTER;
    *content = m_body.empty()
        ? nullptr
        : SHCreateMemStream(reinterpret_cast<BYTE const*>(m_body.data()), static_cast<UINT>(m_body.size()));
    return S_OK;
}

HRESULT WebResourceRequest::get_Headers(ICoreWebView2HttpRequestHeaders** headers)
{
    if (!headers)
        return E_POINTER;
    return share(m_headers.Get(), headers);
}

WebResourceResponse::WebResourceResponse(IStream* content, int status, std::string reason, HeaderList headers)
    : m_content(content)
    , m_status(status)
    , m_reason(std::move(reason))
{
    m_headers.Attach(ResponseHeaders::make<ResponseHeaders>(std::move(headers)));
}

HRESULT WebResourceResponse::get_Content(IStream** content)
{
    if (!content)
        return E_POINTER;
    return share(m_content.Get(), content);
}

HRESULT WebResourceResponse::put_Content(IStream* content)
{
    m_content = content;
    return S_OK;
}

HRESULT WebResourceResponse::get_Headers(ICoreWebView2HttpResponseHeaders** headers)
{
    if (!headers)
        return E_POINTER;
    return share(m_headers.Get(), headers);
}

HRESULT WebResourceResponse::get_StatusCode(int* status)
{
    if (!status)
        return E_POINTER;
    *status = m_status;
    return S_OK;
}

HRESULT WebResourceResponse::put_StatusCode(int status)
{
    m_status = status;
    return S_OK;
}

HRESULT WebResourceResponse::get_ReasonPhrase(LPWSTR* reason)
{
    return co_text(m_reason, reason);
}

HRESULT WebResourceResponse::put_ReasonPhrase(LPCWSTR reason)
{
    // Kept as UTF-8, the form in which WebResources sends it as responsePhrase.
    m_reason = to_utf8(reason);
    return S_OK;
}

WebResourceRequestedArgs::WebResourceRequestedArgs(ComPtr<WebResourceRequest> request,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_kind,
    Finish finish)
    : m_request(std::move(request))
    , m_context(context)
    , m_source_kind(source_kind)
    , m_finish(std::move(finish))
{
}

void WebResourceRequestedArgs::handlers_returned()
{
    if (!m_deferred)
        finish();
}

void WebResourceRequestedArgs::finish()
{
    // Exchanging the callback for null makes finish run at most once, whether it is reached from
    // handlers_returned or from the deferral. It also releases what the callback captured.
    auto finish = std::exchange(m_finish, nullptr);
    if (!finish)
        return;
    // When no handler put a response, null is passed on, and the request then goes on unchanged.
    finish(m_response.Get());
}

HRESULT WebResourceRequestedArgs::get_Request(ICoreWebView2WebResourceRequest** request)
{
    if (!request)
        return E_POINTER;
    return share(m_request.Get(), request);
}

HRESULT WebResourceRequestedArgs::get_Response(ICoreWebView2WebResourceResponse** response)
{
    if (!response)
        return E_POINTER;
    return share(m_response.Get(), response);
}

HRESULT WebResourceRequestedArgs::put_Response(ICoreWebView2WebResourceResponse* response)
{
    // A later put replaces an earlier one. Only the response standing when finish runs is used.
    m_response = response;
    return S_OK;
}

HRESULT WebResourceRequestedArgs::GetDeferral(ICoreWebView2Deferral** deferral)
{
    if (!deferral)
        return E_POINTER;
    // Set before any handler returns, so handlers_returned leaves finishing to the deferral. This
    // holds even if the deferral was completed inside the handler, because finish has then already
    // run.
    m_deferred = true;
    // The deferral's function holds a reference to these arguments, which keeps the response and
    // callback alive for as long as it does.
    ComPtr<WebResourceRequestedArgs> self(this);
    *deferral = Deferral::make<Deferral>([self] { self->finish(); });
    return S_OK;
}

HRESULT WebResourceRequestedArgs::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context)
{
    if (!context)
        return E_POINTER;
    *context = m_context;
    return S_OK;
}

HRESULT WebResourceRequestedArgs::get_RequestedSourceKind(
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* kind)
{
    if (!kind)
        return E_POINTER;
    *kind = m_source_kind;
    return S_OK;
}

}
