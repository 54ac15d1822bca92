/*
 * Checks when RateWatch judges a transfer too slow. Each case feeds byte totals read at times
 * after a common start. The watch must report too slow only once a full 10 s window has passed
 * with fewer bytes than the floor times the window, which is 10,000 bytes here.
 */
#include "core/downloads/transfer_rate.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

using namespace std::chrono_literals;

struct Reading {
    std::chrono::milliseconds at;
    std::uint64_t total;
    bool too_slow;
};

// Feeds the readings to a watch on a floor of 1000 bytes/s over 10 s.
void check(std::string const& name, std::vector<Reading> const& readings)
{
    // A default time point serves as the start, so each reading's offset is its whole distance
    // from it.
    auto const start = RateWatch::Clock::time_point {};
    RateWatch watch({ 1000, 10s }, start);
    for (auto const& reading : readings)
        EXPECT_EQ(watch.too_slow(start + reading.at, reading.total), reading.too_slow)
            << name << " at " << reading.at.count() << " ms";
}

TEST(RateWatch, FailsATransferOnlyWhenAWholeWindowFallsBelowTheFloor)
{
    // Nothing is judged before a full window has passed, so 9,999 ms of silence still passes and
    // the reading at exactly 10 s fails.
    check("silent from the start", { { 1s, 0, false }, { 9'999ms, 0, false }, { 10s, 0, true } });
    check("a trickle of a byte every 2 s",
        { { 2s, 1, false }, { 4s, 2, false }, { 6s, 3, false }, { 8s, 4, false }, { 10s, 5, true } });
    check("exactly the floor", { { 5s, 5'000, false }, { 10s, 10'000, false }, { 15s, 15'000, false } });
    // 9,999 bytes in the first 10 s is one byte short of the 10,000 the window needs; the 10,000
    // in the case above is just enough.
    check("just under the floor", { { 5s, 5'000, false }, { 10s, 9'999, true } });
    // A fast start does not buy a later stall: only the last window counts.
    check("stalls after a burst",
        { { 1s, 1'000'000, false }, { 5s, 1'000'000, false }, { 10s, 1'000'000, false },
            { 11s, 1'000'000, true } });
    // The window from 0 to 10 s holds 10,000 bytes and the one from 10 to 20 s another 10,000, so
    // neither falls short despite the silent first 5 s.
    check("a slow start that picks up",
        { { 5s, 0, false }, { 9s, 10'000, false }, { 10s, 10'000, false }, { 20s, 20'000, false } });
    check("a long, moving transfer",
        { { 10s, 20'000, false }, { 20s, 40'000, false }, { 30s, 60'000, false }, { 40s, 80'000, false } });
}

TEST(RateWatch, DescribesItsFloor)
{
    EXPECT_EQ((RateFloor { 1024, 60s }.describe()), "less than 1024 bytes/s for 60 s");
}

}
}
