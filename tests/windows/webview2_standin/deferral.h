#pragma once

#include "com_object.h"
#include "unimplemented.h"

#include <functional>

namespace standin {

// A deferral of an event's arguments: the event's outcome is read when Complete is
// called (once; later calls do nothing), or at once when no deferral was taken.
class Deferral final : public ComObject<Unimplemented_ICoreWebView2Deferral> {
public:
    explicit Deferral(std::function<void()> completed)
        : m_completed(std::move(completed))
    {
    }
    HRESULT STDMETHODCALLTYPE Complete() override
    {
        if (auto completed = std::exchange(m_completed, nullptr))
            completed();
        return S_OK;
    }

private:
    std::function<void()> m_completed;
};

}
