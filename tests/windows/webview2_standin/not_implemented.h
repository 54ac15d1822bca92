#pragma once

#include <windows.h>

namespace standin {

// What every method the stand-in does not model answers; `method` is named on
// standard error, so that a test that reaches it shows the gap.
HRESULT not_implemented(char const* method);

}
