/*
 * Reports an unmodelled method on standard error and answers E_NOTIMPL.
 */
#include "not_implemented.h"

#include <cstdio>

namespace standin {

HRESULT not_implemented(char const* method)
{
    std::fprintf(stderr, "webview2-standin: %s is not implemented\n", method);
    return E_NOTIMPL;
}

}
