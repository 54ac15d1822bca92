#pragma once

#include <windows.h>

#include <string>

namespace quarn::win32 {

// The system's own words for an error code of GetLastError, in UTF-8, without the
// trailing line break and full stop; "system error N" when the system has none.
std::string system_message(DWORD code);

}
