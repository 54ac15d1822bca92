#pragma once

#include "devtools.h"
#include "documents.h"
#include "event_list.h"

#include <functional>
#include <map>
#include <set>
#include <string>

namespace standin {

// The main frame's navigation events from the page's Page domain: NavigationStarting
// (Page.frameStartedNavigating), SourceChanged and ContentLoading (Page.frameNavigated,
// after which `announced` lets the messages the new document sent go),
// NavigationCompleted (the load lifecycle event, or Page.navigate's error). Navigation
// ids are numbered here per loader, as the runtime numbers its navigations.
class Navigation {
public:
    Navigation(std::shared_ptr<DevTools>, std::string session, ICoreWebView2* sender, Documents const&,
        std::function<void()> announced);

    EventList<ICoreWebView2NavigationStartingEventHandler> starting;
    EventList<ICoreWebView2NavigationCompletedEventHandler> completed;
    EventList<ICoreWebView2ContentLoadingEventHandler> content_loading;
    EventList<ICoreWebView2SourceChangedEventHandler> source_changed;

    // Before Documents has seen the event.
    void before_event(std::string const& method, Json const& params);
    // After Documents has seen it.
    void on_event(std::string const& method, Json const& params);
    // The answer to the program's Navigate (Page.navigate).
    void navigate_answered(Json const& result, std::string const& error);

private:
    UINT64 id_of(std::string const& loader);
    void complete(std::string const& loader, bool success, COREWEBVIEW2_WEB_ERROR_STATUS);

    std::shared_ptr<DevTools> m_devtools;
    std::string m_session;
    ICoreWebView2* m_sender;
    Documents const& m_documents;
    std::function<void()> m_announced;
    std::string m_source;
    UINT64 m_last { 0 };
    // Navigations that failed before they had a loader.
    int m_unloaded { 0 };
    std::map<std::string, UINT64> m_ids;
    std::map<std::string, COREWEBVIEW2_WEB_ERROR_STATUS> m_failed;
    std::set<std::string> m_done;
};

}
