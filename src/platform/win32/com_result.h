#pragma once

#include "core/result.h"
#include "platform/win32/com_callback.h"
#include "platform/win32/message_loop.h"

#include <memory>
#include <string>

namespace quarn::win32 {

// The outcome of a COM call: "cannot <what> (error 0x...: the system's words for it)"
// when it failed, the words left out for a code the system has none for.
Result<void> check(HRESULT result, std::string const& what);

// Starts one of WebView2's asynchronous creations (`start` hands the completion
// handler to the call) and dispatches messages until the handler has run; the
// handler's interface is `Handler`, the object it delivers a `Created`.
template<typename Handler, typename Created, typename Start>
Result<Microsoft::WRL::ComPtr<Created>> await_created(
    REFIID handler_iid, std::string const& what, Start&& start)
{
    struct Completion {
        bool done { false };
        HRESULT result { E_FAIL };
        Microsoft::WRL::ComPtr<Created> created;
    };
    auto completion = std::make_shared<Completion>();
    auto handler = com_callback<Handler>(handler_iid, [completion](HRESULT result, Created* created) {
        completion->done = true;
        completion->result = result;
        completion->created = created;
        return S_OK;
    });
    QUARN_TRY_VOID(check(start(handler.Get()), what));
    if (!pump_until([&] { return completion->done; }))
        return fail("the program was told to quit before it could " + what);
    QUARN_TRY_VOID(check(completion->result, what));
    return completion->created;
}

}
