#include "platform/win32/com_result.h"

#include "platform/win32/system_error.h"

#include <cstdio>

namespace quarn::win32 {

Result<void> check(HRESULT result, std::string const& what)
{
    if (SUCCEEDED(result))
        return {};
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    // The system has words for the codes of its own errors (access denied, a file not
    // found); WebView2's own codes have none, and the code stands alone.
    std::string const words = system_message(static_cast<DWORD>(result));
    bool const known = words.rfind("system error ", 0) != 0;
    return fail("cannot " + what + " (error " + code + (known ? ": " + words : std::string()) + ")");
}

}
