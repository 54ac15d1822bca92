#pragma once

#include <windows.h>

namespace standin {

// Hands out one more reference to `object` as `Interface`, which it implements.
template<class Interface, class Object>
HRESULT share(Object* object, Interface** out)
{
    if (!out)
        return E_POINTER;
    *out = object;
    if (object)
        object->AddRef();
    return S_OK;
}

}
