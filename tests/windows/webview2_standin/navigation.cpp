/*
 * Turns the browser's Page-domain events for the main frame into the web view's navigation events,
 * keyed by the loader id each navigation carries. before_event raises NavigationStarting before
 * Documents updates; on_event raises SourceChanged, ContentLoading and NavigationCompleted after
 * it; navigate_answered completes a Page.navigate that failed. All three share per-loader maps.
 * m_ids gives each loader one navigation id in first-seen order. m_failed holds the error status
 * of failed loaders. m_done completes each loader once, however many of the load event and the
 * navigate error reach it.
 */
#include "navigation.h"

#include "navigation_args.h"

#include <array>
#include <utility>

namespace standin {

using Microsoft::WRL::ComPtr;

namespace {

// The browser's network errors as the web view reports them.
COREWEBVIEW2_WEB_ERROR_STATUS error_status(std::string const& error)
{
    // Exact protocol error texts are compared in turn and the first equal one wins. Several texts
    // may share a status: both name-resolution errors give HOST_NAME_NOT_RESOLVED.
    static constexpr std::array<std::pair<char const*, COREWEBVIEW2_WEB_ERROR_STATUS>, 19> known { {
        { "net::ERR_NAME_NOT_RESOLVED", COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED },
        { "net::ERR_NAME_RESOLUTION_FAILED", COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED },
        { "net::ERR_CONNECTION_REFUSED", COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT },
        { "net::ERR_CONNECTION_FAILED", COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT },
        { "net::ERR_CONNECTION_RESET", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET },
        { "net::ERR_CONNECTION_ABORTED", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED },
        { "net::ERR_CONNECTION_CLOSED", COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED },
        { "net::ERR_EMPTY_RESPONSE", COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED },
        { "net::ERR_INTERNET_DISCONNECTED", COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED },
        { "net::ERR_TIMED_OUT", COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT },
        { "net::ERR_CONNECTION_TIMED_OUT", COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT },
        { "net::ERR_ADDRESS_UNREACHABLE", COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE },
        { "net::ERR_ABORTED", COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED },
        { "net::ERR_CERT_COMMON_NAME_INVALID",
            COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT },
        { "net::ERR_CERT_DATE_INVALID", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED },
        { "net::ERR_CERT_AUTHORITY_INVALID", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID },
        { "net::ERR_CERT_REVOKED", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED },
        { "net::ERR_TOO_MANY_REDIRECTS", COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED },
        { "net::ERR_INVALID_HTTP_RESPONSE",
            COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE },
    } };
    for (auto const& [text, status] : known) {
        if (error == text)
            return status;
    }
    // Any text not in the table, including an unrecognised net:: name, reports UNEXPECTED_ERROR
    // rather than failing.
    return COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR;
}

// Fragment and history moves inside the current document start no NavigationStarting. on_event
// reports them only as SourceChanged with IsNewDocument false.
bool same_document(std::string const& type)
{
    return type == "sameDocument" || type == "historySameDocument";
}

}

Navigation::Navigation(std::shared_ptr<DevTools> devtools, std::string session, ICoreWebView2* sender,
    Documents const& documents, std::function<void()> announced)
    : m_devtools(std::move(devtools))
    , m_session(std::move(session))
    , m_sender(sender)
    , m_documents(documents)
    , m_announced(std::move(announced))
{
}

// try_emplace stores 0 only for an unseen loader, which then takes the next number. Loaders A, B,
// A give ids 1, 2, 1, and ids start at 1 because m_last is incremented before use. An empty loader
// string gets an id like any other.
UINT64 Navigation::id_of(std::string const& loader)
{
    auto const [at, made] = m_ids.try_emplace(loader, 0);
    if (made)
        at->second = ++m_last;
    return at->second;
}

void Navigation::before_event(std::string const& method, Json const& params)
{
    // Only cross-document navigations of the main frame count; child frames and same-document
    // changes return before any event is raised.
    if (method != "Page.frameStartedNavigating" || params.value("frameId", "") != m_documents.main_frame()
        || same_document(params.value("navigationType", "")))
        return;
    // A navigation the handlers cancel is stopped: the protocol cannot hold it back
    // until they have answered, so it may have sent its request already.
    ComPtr<NavigationStartingArgs> args;
    // Every navigation is reported as not user initiated (the last argument).
    args.Attach(NavigationStartingArgs::make<NavigationStartingArgs>(
        params.value("url", ""), id_of(params.value("loaderId", "")), false));
    starting.raise(m_sender, args.Get());
    // Cancel is read as soon as raise returns, so a handler that sets it later is not seen.
    if (args->cancelled())
        m_devtools->call("Page.stopLoading", Json::object(), m_session);
}

void Navigation::on_event(std::string const& method, Json const& params)
{
    if (method == "Page.frameNavigated") {
        Json const& frame = params.value("frame", Json::object());
        // A frame with a parentId is a child frame; only the main frame goes on.
        if (frame.contains("parentId"))
            return;
        std::string const loader = frame.value("loaderId", "");
        // The browser marks its own error page by unreachableUrl. try_emplace keeps any more exact
        // status that navigate_answered already recorded for this loader.
        bool const error_page = frame.contains("unreachableUrl");
        if (error_page)
            m_failed.try_emplace(loader, COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR);
        std::string const source = m_documents.main_url();
        // m_source is swapped for the current main URL, which Documents has already updated.
        // SourceChanged fires only when the URL differs from the last one, so a reload of the same
        // address raises none.
        if (source != std::exchange(m_source, source)) {
            ComPtr<SourceChangedArgs> changed;
            changed.Attach(SourceChangedArgs::make<SourceChangedArgs>(true));
            source_changed.raise(m_sender, changed.Get());
        }
        ComPtr<ContentLoadingArgs> args;
        args.Attach(ContentLoadingArgs::make<ContentLoadingArgs>(id_of(loader), error_page));
        content_loading.raise(m_sender, args.Get());
        // Runs after ContentLoading, so the new document's messages are let go only once the
        // program has heard of the document.
        m_announced();
    } else if (method == "Page.navigatedWithinDocument") {
        if (params.value("frameId", "") != m_documents.main_frame())
            return;
        std::string const source = m_documents.main_url();
        if (source != std::exchange(m_source, source)) {
            ComPtr<SourceChangedArgs> changed;
            changed.Attach(SourceChangedArgs::make<SourceChangedArgs>(false));
            source_changed.raise(m_sender, changed.Get());
        }
    } else if (method == "Page.lifecycleEvent") {
        // Only the main frame's load lifecycle event completes a navigation. A loader in m_failed
        // completes as failed with its recorded status; any other completes as a success with
        // status UNKNOWN.
        if (params.value("name", "") != "load" || params.value("frameId", "") != m_documents.main_frame())
            return;
        std::string const loader = params.value("loaderId", "");
        auto const failed = m_failed.find(loader);
        if (failed == m_failed.end())
            complete(loader, true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
        else
            complete(loader, false, failed->second);
    }
}

// A navigation that fails is over at once, whether or not the browser shows an error
// page for it afterwards.
void Navigation::navigate_answered(Json const& result, std::string const& error)
{
    // A transport error wins over the result's errorText. A successful navigate has neither and
    // returns here, leaving completion to the load event.
    std::string const text = error.empty() ? result.value("errorText", "") : error;
    if (text.empty())
        return;
    std::string loader = result.value("loaderId", "");
    // A navigation that failed before it had a loader gets a key of its own ("unloaded navigation
    // 1", then 2), so it still takes a distinct id and completes once.
    if (loader.empty())
        loader = "unloaded navigation " + std::to_string(++m_unloaded);
    // Overwrites the UNEXPECTED_ERROR an error page may have stored, since this text is more
    // exact. If the loader has already completed, complete does nothing.
    m_failed[loader] = error_status(text);
    complete(loader, false, m_failed[loader]);
}

void Navigation::complete(std::string const& loader, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status)
{
    // m_done makes completion happen once per loader; the later of the load event and
    // Page.navigate's error returns here.
    if (!m_done.insert(loader).second)
        return;
    ComPtr<NavigationCompletedArgs> args;
    args.Attach(NavigationCompletedArgs::make<NavigationCompletedArgs>(id_of(loader), success, status));
    completed.raise(m_sender, args.Get());
}

}
