#pragma once

#include <windows.h>

#include <atomic>
#include <utility>

namespace standin {

// A COM object of the stand-in: reference counting and QueryInterface over one chain
// of interfaces, all of them at the same address. `Base` is a generated
// Unimplemented_* class (or any class with a static interface_ids list) whose most
// derived interface the object implements.
template<class Base>
class ComObject : public Base {
public:
    template<class Self, class... Arguments>
    static Self* make(Arguments&&... arguments)
    {
        return new Self(std::forward<Arguments>(arguments)...);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (!object)
            return E_POINTER;
        for (IID const* known : Base::interface_ids) {
            if (IsEqualIID(id, *known)) {
                *object = static_cast<Base*>(this);
                this->AddRef();
                return S_OK;
            }
        }
        *object = nullptr;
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

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

private:
    std::atomic<ULONG> m_references { 1 };
};

}
