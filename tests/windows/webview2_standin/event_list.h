#pragma once

#include <windows.h>

#include <WebView2.h>
#include <wrl/client.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace standin {

// The handlers of one event of a WebView2 object, under the tokens add_* hands out.
// Raised on the UI thread only; a handler may remove itself or others meanwhile.
template<class Handler>
class EventList {
public:
    HRESULT add(Handler* handler, EventRegistrationToken* token)
    {
        if (!handler || !token)
            return E_POINTER;
        token->value = ++m_last;
        m_handlers.emplace_back(token->value, handler);
        return S_OK;
    }
    HRESULT remove(EventRegistrationToken token)
    {
        std::erase_if(m_handlers, [&](auto const& entry) { return entry.first == token.value; });
        return S_OK;
    }
    bool empty() const { return m_handlers.empty(); }
    // Calls Invoke(arguments...) on each handler registered when the event began.
    template<class... Arguments>
    void raise(Arguments... arguments)
    {
        auto const handlers = m_handlers;
        for (auto const& [token, handler] : handlers)
            handler->Invoke(arguments...);
    }

private:
    std::int64_t m_last { 0 };
    std::vector<std::pair<std::int64_t, Microsoft::WRL::ComPtr<Handler>>> m_handlers;
};

}
