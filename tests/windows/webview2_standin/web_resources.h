#pragma once

#include "devtools.h"
#include "event_list.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace standin {

// The web view's resource filters over the protocol's Fetch domain: each filter is a
// pattern of Fetch.enable at the request stage, so that a request no filter matches is
// never paused; a paused one is raised as WebResourceRequested and then fulfilled with
// the program's response or continued unchanged.
//
// The two-argument filter is documented as not behaving as expected for frames: its
// requests are those of the main frame. A filter with request source kinds that name
// documents covers every frame (the browser runs all of a page's frames in the page's
// own target: tests/windows/chromium.py turns site isolation off). Workers are not
// modelled.
class WebResources {
public:
    WebResources(std::shared_ptr<DevTools>, std::string session, ICoreWebView2* sender,
        std::function<std::string()> main_frame);
    WebResources(WebResources const&) = delete;
    WebResources& operator=(WebResources const&) = delete;

    EventList<ICoreWebView2WebResourceRequestedEventHandler>& requested() { return m_requested; }
    // Fetch.requestPaused of the page's session.
    void on_paused(Json const& params);
    // No source kinds for the two-argument form.
    using Kinds = std::optional<COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS>;
    HRESULT add_filter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT, Kinds);
    HRESULT remove_filter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT, Kinds);

private:
    struct Filter {
        std::string uri;
        COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
        Kinds source_kinds;
        bool operator==(Filter const&) const = default;
    };
    void apply();
    bool raised_for(Json const& params) const;
    void answer(std::string const& request_id, ICoreWebView2WebResourceResponse*);

    std::shared_ptr<DevTools> m_devtools;
    std::string m_session;
    ICoreWebView2* m_sender;
    std::function<std::string()> m_main_frame;
    std::vector<Filter> m_filters;
    EventList<ICoreWebView2WebResourceRequestedEventHandler> m_requested;
    // Expires with this object, for deferrals completed after the web view is gone.
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
