#include "platform/win32/com_result.h"

#include <cstdio>

namespace quarn::win32 {

Result<void> check(HRESULT result, std::string const& what)
{
    if (SUCCEEDED(result))
        return {};
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return fail("cannot " + what + " (error " + code + ")");
}

}
