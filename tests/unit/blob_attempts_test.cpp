#include "core/downloads/blob_attempts.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

using namespace std::chrono_literals;

// A save tries at once, then after ever longer pauses, and gives up after a few seconds.
TEST(BlobAttempts, TriesAgainAfterGrowingPausesForAFewSecondsOnly)
{
    EXPECT_EQ(pause_before_blob_attempt(0), 0ms);
    std::chrono::milliseconds total { 0 };
    std::chrono::milliseconds last { 0 };
    unsigned attempt = 1;
    for (; auto const pause = pause_before_blob_attempt(attempt); ++attempt) {
        EXPECT_GT(*pause, last) << "attempt " << attempt;
        last = *pause;
        total += *pause;
    }
    EXPECT_EQ(pause_before_blob_attempt(1), 10ms);
    EXPECT_GE(total, 5s);
    EXPECT_LT(total, 6s);
    EXPECT_EQ(pause_before_blob_attempt(attempt + 1), std::nullopt);
    EXPECT_EQ(pause_before_blob_attempt(~0u), std::nullopt);
}

}
}
