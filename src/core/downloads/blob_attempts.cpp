/*
 * Gives a doubling pause per attempt: attempt 1 waits 10 ms, attempt 9 waits 2560 ms, and attempts
 * 1 to 9 total 5110 ms.
 */
#include "core/downloads/blob_attempts.h"

namespace quarn {

namespace {

constexpr std::chrono::milliseconds first_pause { 10 };
constexpr unsigned last_attempt = 9; // the pauses come to 5.11 s

}

std::optional<std::chrono::milliseconds> pause_before_blob_attempt(unsigned attempt)
{
    if (attempt == 0)
        return std::chrono::milliseconds { 0 };
    if (attempt > last_attempt)
        return std::nullopt;
    return first_pause * (1u << (attempt - 1));
}

}
