#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace quarn {

// The slowest a transfer may be: less than `minimum_rate` bytes per second on
// average over any `window` fails it. A server that stalls or trickles (a byte every
// few seconds) would otherwise hold its transfer, and the place it takes, forever;
// a slow but moving transfer of a large file still finishes.
struct RateFloor {
    std::uint64_t minimum_rate { 1024 };
    std::chrono::seconds window { 60 };

    // "less than 1024 bytes/s for 60 s"
    std::string describe() const;
};

// Follows one transfer's progress against a floor. Times are those of one steady
// clock, bytes the running total received so far.
class RateWatch {
public:
    using Clock = std::chrono::steady_clock;

    RateWatch(RateFloor floor, Clock::time_point start);

    // Records the total at `now`; tells whether the transfer has fallen below the
    // floor: a whole window has passed and the last window brought fewer bytes than
    // the floor asks of it.
    bool too_slow(Clock::time_point now, std::uint64_t total);

private:
    RateFloor m_floor;
    // Earlier (time, total) readings, oldest first, reaching back one window.
    std::deque<std::pair<Clock::time_point, std::uint64_t>> m_readings;
};

}
