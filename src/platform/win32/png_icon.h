#pragma once

#include "core/result.h"

#include <windows.h>

#include <memory>
#include <string_view>
#include <type_traits>

namespace quarn::win32 {

struct IconDeleter {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};
// An icon that the program made, destroyed with the handle.
using IconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

// The image of PNG bytes as a `size` x `size` icon with its alpha channel, decoded
// and scaled by the Windows Imaging Component. The error names what could not be
// read. Call it on a thread that may use COM (it joins a single-threaded apartment
// when the thread is in none).
Result<IconHandle> icon_from_png(std::string_view png, int size);

// A copy of the executable's application icon (the first icon group) at `size`, or
// of the system's application icon when the executable has none.
IconHandle program_icon(int size);

}
