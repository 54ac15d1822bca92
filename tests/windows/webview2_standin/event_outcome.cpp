/*
 * Counts what still holds an event's outcome back: one hold for the raising, one for each
 * deferral. The last release runs `ready` once; each Deferral shares Holds, so completing it
 * counts down even after the EventOutcome is gone.
 */
#include "event_outcome.h"

#include "deferral.h"

namespace standin {

// The event's own hold while its handlers run, and one for each deferral.
struct EventOutcome::Holds {
    int count { 1 };
    std::function<void()> ready;

    void release()
    {
        if (--count == 0)
            if (auto run = std::exchange(ready, nullptr))
                run();
    }
};

EventOutcome::EventOutcome()
    : m_holds(std::make_shared<Holds>())
{
}

void EventOutcome::when_ready(std::function<void()> ready)
{
    m_holds->ready = std::move(ready);
}

HRESULT EventOutcome::take_deferral(ICoreWebView2Deferral** deferral)
{
    if (!deferral)
        return E_POINTER;
    // A count of zero means the outcome has been read already.
    if (m_holds->count == 0)
        return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    ++m_holds->count;
    *deferral = new Deferral([holds = m_holds] { holds->release(); });
    return S_OK;
}

void EventOutcome::event_returned()
{
    m_holds->release();
}

}
