/*
 * Declares the objects of one WebResourceRequested event. WebResourceRequest is read-only.
 * WebResourceResponse has settable content, status and reason. WebResourceRequestedArgs ties them
 * together: it owns the request, keeps whichever response the program puts, and reports it through
 * its Finish callback once the handlers and any deferral are done.
 */
#pragma once

#include "com_object.h"
#include "http_headers.h"
#include "unimplemented.h"

#include <wrl/client.h>

#include <functional>
#include <string>

namespace standin {

// A request the browser paused, as the program reads it.
class WebResourceRequest final : public ComObject<Unimplemented_ICoreWebView2WebResourceRequest> {
public:
    WebResourceRequest(std::string uri, std::string method, HeaderList headers, std::string body);
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override;
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override;

private:
    std::string m_uri;
    std::string m_method;
    // Raw bytes decoded from the protocol's base64. Empty means the request has no content stream.
    std::string m_body;
    Microsoft::WRL::ComPtr<RequestHeaders> m_headers;
};

// A response the program made (CreateWebResourceResponse) for a paused request.
class WebResourceResponse final : public ComObject<Unimplemented_ICoreWebView2WebResourceResponse> {
public:
    WebResourceResponse(IStream* content, int status, std::string reason, HeaderList headers);
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
    HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override;
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override;
    HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override;
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override;
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override;

private:
    // May be null. When the request is answered, it is read to its end from its current position.
    Microsoft::WRL::ComPtr<IStream> m_content;
    // Sent as responseCode; no range is checked here.
    int m_status;
    std::string m_reason;
    Microsoft::WRL::ComPtr<ResponseHeaders> m_headers;
};

// The arguments of one WebResourceRequested event. `finish` runs once, with the
// response the program put (or none), when the event's handlers have returned and a
// deferral they took is complete.
class WebResourceRequestedArgs final
    : public ComObject<Unimplemented_ICoreWebView2WebResourceRequestedEventArgs2> {
public:
    using Finish = std::function<void(ICoreWebView2WebResourceResponse*)>;
    WebResourceRequestedArgs(Microsoft::WRL::ComPtr<WebResourceRequest>, COREWEBVIEW2_WEB_RESOURCE_CONTEXT,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS, Finish);
    // After the handlers: finishes now unless a deferral was taken.
    void handlers_returned();

    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override;
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override;
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override;
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override;
    HRESULT STDMETHODCALLTYPE get_RequestedSourceKind(
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* kind) override;

private:
    void finish();

    Microsoft::WRL::ComPtr<WebResourceRequest> m_request;
    // Null until a handler puts one. Null at finish means the request continues unchanged.
    Microsoft::WRL::ComPtr<ICoreWebView2WebResourceResponse> m_response;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT m_context;
    // WebResources passes the document kind here.
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS m_source_kind;
    // Emptied when run, which is how finish keeps to a single call.
    Finish m_finish;
    // Set by GetDeferral and never cleared: taking one deferral hands finishing over to it.
    bool m_deferred { false };
};

}
