#pragma once

#include "core/downloads/file_io.h"
#include "core/result.h"

#include <chrono>
#include <utility>

namespace quarn::shell {

// A pipe, its ends as (read, write), both closed on exec.
Result<std::pair<FileDescriptor, FileDescriptor>> new_file_pipe();

// Sends the file's `file.size` bytes into the pipe's write end. The kernel moves them
// from the file's cache into the pipe without a copy, and the reader copies them once,
// as they come. Stops early when the file turns out shorter, when the reader closes
// its end, or when it takes nothing for `stalled_after`: the reader then sees the bytes
// end early. A reader that goes away never ends the program (no SIGPIPE reaches it).
void send_file_to_pipe(
    OpenFile const& file, FileDescriptor const& pipe, std::chrono::milliseconds stalled_after);

}
