/*
 * Declares the environment object the program is given: it overrides controller creation, web
 * resource responses and the version string, and its base answers the rest.
 */
#pragma once

#include "com_object.h"
#include "devtools.h"
#include "unimplemented.h"

#include <memory>
#include <string>

namespace standin {

// One environment: one DevTools connection to the browser, whose page targets are the
// controllers' web views.
class Environment final : public ComObject<Unimplemented_ICoreWebView2Environment> {
public:
    Environment(std::shared_ptr<DevTools>, std::string version, std::string user_agent);

    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
        LPCWSTR headers, ICoreWebView2WebResourceResponse** response) override;
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override;

private:
    // Shared with each controller build, so every web view made here speaks over this one
    // connection.
    std::shared_ptr<DevTools> m_devtools;
    std::string m_version;
    std::string m_user_agent;
};

}
