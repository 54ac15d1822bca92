#pragma once

#include <objidl.h>

#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <utility>

namespace quarn::win32 {

// A COM handler object (one Invoke method over IUnknown, as every WebView2 completion
// and event handler is) that calls a function. mingw-w64's WRL has ComPtr but not
// Callback<>, hence this template. WebView2's headers define each interface's IID as
// a constant rather than with __uuidof, so the IID is named where the handler is made.
template<typename Interface, typename Method = decltype(&Interface::Invoke)>
class ComCallback;

template<typename Interface, typename Owner, typename... Args>
class ComCallback<Interface, HRESULT (STDMETHODCALLTYPE Owner::*)(Args...)> final : public Interface {
public:
    using Function = std::function<HRESULT(Args...)>;

    ComCallback(REFIID iid, Function function)
        : m_iid(iid)
        , m_function(std::move(function))
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, m_iid) || IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG const left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return m_function(args...); }

private:
    ~ComCallback() = default;

    IID const m_iid;
    Function m_function;
    std::atomic<ULONG> m_references { 1 };
};

// The handler as a ComPtr, which holds the one reference it starts with.
template<typename Interface, typename Function>
Microsoft::WRL::ComPtr<Interface> com_callback(REFIID iid, Function&& function)
{
    Microsoft::WRL::ComPtr<Interface> handler;
    handler.Attach(new ComCallback<Interface>(iid, std::forward<Function>(function)));
    return handler;
}

}
