#pragma once

#include <WebView2.h>

#include <functional>
#include <memory>

namespace standin {

// When the outcome of an event's arguments is read: once the event's handlers have
// returned and every deferral taken from the arguments meanwhile has completed, as the
// runtime reads it.
class EventOutcome {
public:
    EventOutcome();

    // `ready` runs once, possibly inside the program's call to Complete: whatever it
    // raises towards the program it posts to the UI queue first. It may hold the
    // arguments: it is let go once it has run.
    void when_ready(std::function<void()> ready);

    // The arguments' GetDeferral. Once the outcome has been read, no deferral is given.
    HRESULT take_deferral(ICoreWebView2Deferral** deferral);
    // After the event was raised.
    void event_returned();

private:
    struct Holds;
    std::shared_ptr<Holds> m_holds;
};

}
