#pragma once

#include "core/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// Files that fs.readFile has read for the page, held until the bridge's carrier has
// taken them over in parts. One answer of the whole file would hold the program's main
// loop, and the page's, for as long as the script engine takes to build and copy it;
// parts of a few MiB keep every other call flowing meanwhile. Each file is held under a
// token of the program's making, which only the carrier sees; it goes with its last part
// or when nobody takes it in time, and what may wait at once is capped in bytes.
class ReadStore {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        Clock::duration lifetime { std::chrono::seconds(60) };
        std::size_t part_size { std::size_t(4) << 20 };
        std::size_t max_bytes { std::size_t(1) << 30 };
    };

    explicit ReadStore(Limits limits)
        : m_limits(limits)
    {
    }

    // Holds `bytes` and returns their token.
    Result<std::string> hold(std::vector<std::uint8_t> bytes, Clock::time_point now);

    struct Part {
        std::vector<std::uint8_t> bytes;
        bool last { false };
    };
    // The part of the file under `token` that starts at `offset`: part_size bytes, or
    // what is left. The last part lets the file go.
    Result<Part> part(std::string_view token, std::size_t offset, Clock::time_point now);

    // Drops what is past its time.
    void expire(Clock::time_point now);

    std::size_t held_bytes() const { return m_held_bytes; }

private:
    struct Entry {
        std::vector<std::uint8_t> bytes;
        Clock::time_point deadline;
    };

    Limits m_limits;
    std::map<std::string, Entry, std::less<>> m_entries;
    std::size_t m_held_bytes { 0 };
};

}
