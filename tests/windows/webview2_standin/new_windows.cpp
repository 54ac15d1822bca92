/*
 * Raises NewWindowRequested for windows the page asks for, and pairs each request with the target
 * the browser then makes so that a handled request's target can be closed. Page.windowOpen and
 * new-window link dispositions become Requests; Target.targetCreated events become Spares until a
 * request claims them. The program's decision and the target arrive in either order, so settle
 * acts only once a request has both. It then closes the target if the request was handled and
 * drops the request either way. State is shared through shared_ptr, and listeners and callbacks
 * hold only weak pointers, so they do nothing once NewWindows is gone.
 */
#include "new_windows.h"

#include "com_object.h"
#include "event_list.h"
#include "event_outcome.h"
#include "text.h"
#include "unimplemented.h"

#include <wrl/client.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <list>

namespace standin {

using Microsoft::WRL::ComPtr;

namespace {

// Arguments of one NewWindowRequested event. Handled and any deferral are read once EventOutcome
// reports the decision ready.
class NewWindowRequestedArgs final
    : public ComObject<Unimplemented_ICoreWebView2NewWindowRequestedEventArgs3> {
public:
    NewWindowRequestedArgs(std::string uri, std::string name, bool user_initiated)
        : m_uri(std::move(uri))
        , m_name(std::move(name))
        , m_user_initiated(user_initiated)
    {
    }

    EventOutcome& outcome() { return m_outcome; }
    bool handled() const { return m_handled; }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_text(m_uri, uri); }
    // No handler gave a web view of its own (put_NewWindow is not modelled).
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override
    {
        if (!window)
            return E_POINTER;
        *window = nullptr;
        return S_OK;
    }
    // Stores the BOOL as given; the when_ready callback in request reads it through handled().
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override
    {
        m_handled = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override
    {
        if (!handled)
            return E_POINTER;
        *handled = m_handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user_initiated) override
    {
        if (!user_initiated)
            return E_POINTER;
        *user_initiated = m_user_initiated;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override
    {
        return m_outcome.take_deferral(deferral);
    }
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override { return co_text(m_name, name); }

private:
    std::string m_uri;
    std::string m_name;
    bool m_user_initiated;
    BOOL m_handled { FALSE };
    EventOutcome m_outcome;
};

// How the browser's new target tells which request it answers: a window the page's
// scripts or a _blank link opened names the page as its opener; one the user opened
// from a link names none and starts at the link's address.
enum class Origin { Opener, Link };

// A request from the event to the end of its target: until the program has decided
// and the browser has made the target, in either order.
struct Request {
    // The when_ready callback finds its request by this id, because forget_old may have erased the
    // entry in the meantime.
    std::uint64_t id;
    Origin origin;
    std::string url;
    // Tick count at creation; forget_old drops the entry once more than 30 000 ms have passed.
    ULONGLONG since;
    bool decided { false };
    bool handled { false };
    // Empty until a target is paired with the request, either from a spare or in target_created.
    std::string target;
};

// A new target that no request has claimed yet.
struct Spare {
    std::string target;
    // Empty for a target the user opened from a link.
    std::string opener;
    std::string url;
    ULONGLONG since;
};

// A request whose target never comes (the browser refused the window) and a target
// that no request claims are forgotten after this long.
constexpr ULONGLONG forget_after_ms = 30'000;

}

struct NewWindows::State : std::enable_shared_from_this<State> {
    std::shared_ptr<DevTools> devtools;
    std::string session;
    ICoreWebView2* sender { nullptr };
    // Token returned by DevTools::listen and given back to unlisten in ~NewWindows.
    int listener { 0 };
    std::string page_target;
    // Targets that already existed when discovery began are nobody's new window.
    bool discovering { false };
    EventList<ICoreWebView2NewWindowRequestedEventHandler> requested;
    std::list<Request> requests;
    std::uint64_t last_request { 0 };
    std::list<Spare> spares;

    void begin();
    void on_event(std::string const& method, Json const& params, std::string const& from);
    void request(Origin, std::string const& url, std::string const& name, bool user_initiated);
    void target_created(Json const& info);
    bool claims(Request const&, Spare const&) const;
    void settle(std::list<Request>::iterator);
    void forget_old();
};

void NewWindows::State::begin()
{
    // Callbacks hold a weak pointer so they do not keep State alive; after NewWindows is destroyed
    // they find it expired and return.
    std::weak_ptr<State> weak = weak_from_this();
    listener
        = devtools->listen([weak](std::string const& method, Json const& params, std::string const& from) {
              if (auto state = weak.lock())
                  state->on_event(method, params, from);
          });
    devtools->call("Page.enable", Json::object(), session);
    devtools->call("Target.getTargetInfo", Json::object(), session,
        [weak](Json const& result, std::string const& error) {
            auto state = weak.lock();
            if (!state)
                return;
            if (!error.empty()) {
                std::fprintf(stderr,
                    "webview2-standin: new windows stay open, the page's target is unknown: %s\n",
                    error.c_str());
                return;
            }
            // Discovery is turned on only after page_target is known, because claims compares
            // openers against it. On error both stay unset, so no target is ever paired or closed.
            state->page_target = result["targetInfo"].value("targetId", "");
            // Sent on the browser session (no session id), which is where the on_event check
            // expects Target.targetCreated to come from.
            state->devtools->call("Target.setDiscoverTargets", Json { { "discover", true } }, {},
                [weak](Json const&, std::string const& refused) {
                    if (!refused.empty())
                        std::fprintf(
                            stderr, "webview2-standin: new windows stay open: %s\n", refused.c_str());
                    else if (auto state = weak.lock())
                        state->discovering = true;
                });
        });
}

void NewWindows::State::on_event(std::string const& method, Json const& params, std::string const& from)
{
    // Page events count only from this page's session; target events count only from the browser
    // session, and only once discovery has begun.
    if (from == session && method == "Page.windowOpen") {
        request(Origin::Opener, params.value("url", ""), params.value("windowName", ""),
            params.value("userGesture", false));
    } else if (from == session && method == "Page.frameRequestedNavigation") {
        std::string const disposition = params.value("disposition", "");
        // Only the user opens a link in a new window or tab this way: the page's own
        // scripts go through window.open.
        if (disposition == "newWindow" || disposition == "newTab")
            request(Origin::Link, params.value("url", ""), {}, true);
    } else if (from.empty() && method == "Target.targetCreated" && discovering) {
        target_created(params["targetInfo"]);
    }
}

void NewWindows::State::request(
    Origin origin, std::string const& url, std::string const& name, bool user_initiated)
{
    forget_old();
    // Ids count up from 1 and are never reused, so a late callback cannot match a newer request.
    auto const entry = requests.insert(
        requests.end(), Request { ++last_request, origin, url, GetTickCount64(), false, false, {} });
    // The browser may have made the target before this event arrived, in which case the first
    // spare this request claims is taken.
    auto const spare
        = std::find_if(spares.begin(), spares.end(), [&](Spare const& each) { return claims(*entry, each); });
    if (spare != spares.end()) {
        entry->target = spare->target;
        spares.erase(spare);
    }
    ComPtr<NewWindowRequestedArgs> args;
    args.Attach(new NewWindowRequestedArgs(url, name, user_initiated));
    std::weak_ptr<State> weak = weak_from_this();
    // Only the browser hears of the decision, so it may be read inside Complete.
    args->outcome().when_ready([args, weak, id = entry->id, url] {
        auto state = weak.lock();
        if (!state)
            return;
        auto const found = std::find_if(state->requests.begin(), state->requests.end(),
            [&](Request const& each) { return each.id == id; });
        if (found == state->requests.end())
            return;
        found->decided = true;
        found->handled = args->handled();
        if (!found->handled)
            std::fprintf(stderr,
                "webview2-standin: the request for a new window at %s was not handled: the runtime would "
                "open "
                "a pop-up window of its own; the browser's target for it is left open\n",
                url.c_str());
        state->settle(found);
    });
    requested.raise(sender, static_cast<ICoreWebView2NewWindowRequestedEventArgs*>(args.Get()));
    args->outcome().event_returned();
}

bool NewWindows::State::claims(Request const& request, Spare const& target) const
{
    // An opener request claims any target whose opener is this page. A link request claims only a
    // target with no opener at exactly the link's URL.
    if (request.origin == Origin::Opener)
        return !page_target.empty() && target.opener == page_target;
    return target.opener.empty() && target.url == request.url;
}

void NewWindows::State::target_created(Json const& info)
{
    // Only page targets count; other target types are ignored.
    if (info.value("type", "") != "page")
        return;
    forget_old();
    Spare spare { info.value("targetId", ""), info.value("openerId", ""), info.value("url", ""),
        GetTickCount64() };
    auto const waiting = std::find_if(requests.begin(), requests.end(),
        [&](Request const& each) { return each.target.empty() && claims(each, spare); });
    if (waiting == requests.end()) {
        // A target opened by some other page is not kept. An unclaimed target opened by this page,
        // or by no page, waits as a spare.
        if (!spare.opener.empty() && spare.opener != page_target)
            return;
        spares.push_back(std::move(spare));
        return;
    }
    waiting->target = spare.target;
    settle(waiting);
}

void NewWindows::State::settle(std::list<Request>::iterator request)
{
    // Returns until both the decision and the target are known; whichever of them arrives second
    // calls settle again.
    if (!request->decided || request->target.empty())
        return;
    // A handled request gets its browser target closed; an unhandled one leaves the target open.
    // The request is erased in both cases.
    if (request->handled)
        devtools->call("Target.closeTarget", Json { { "targetId", request->target } });
    requests.erase(request);
}

void NewWindows::State::forget_old()
{
    ULONGLONG const now = GetTickCount64();
    // Unsigned differences of tick counts: an entry from 1 000 checked at 31 001 is 30 001 ms old
    // and goes.
    std::erase_if(requests, [&](Request const& each) { return now - each.since > forget_after_ms; });
    std::erase_if(spares, [&](Spare const& each) { return now - each.since > forget_after_ms; });
}

NewWindows::NewWindows(std::shared_ptr<DevTools> devtools, std::string session, ICoreWebView2* sender)
    : m_state(std::make_shared<State>())
{
    m_state->devtools = std::move(devtools);
    m_state->session = std::move(session);
    m_state->sender = sender;
    // begin calls weak_from_this, so it runs only after make_shared has given State its owner.
    m_state->begin();
}

NewWindows::~NewWindows()
{
    // Stops new events reaching State. Calls still pending find their weak pointer expired once
    // m_state is released.
    m_state->devtools->unlisten(m_state->listener);
}

HRESULT NewWindows::add_new_window_requested(
    ICoreWebView2NewWindowRequestedEventHandler* handler, EventRegistrationToken* token)
{
    return m_state->requested.add(handler, token);
}

HRESULT NewWindows::remove_new_window_requested(EventRegistrationToken token)
{
    return m_state->requested.remove(token);
}

}
