#pragma once

#include "core/downloads/file_io.h"
#include "core/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// Files that fs.readFile has opened for the page, held until the bridge's carrier has
// taken their bytes in parts. One answer of the whole file would hold the program's
// main loop, and the page's, for as long as the script engine takes to build and copy
// it; parts of a few MiB keep every other call flowing meanwhile. The file stays open
// and each part is read from it when the carrier asks, so the program never holds a
// copy of the whole file. Each file is held under a token of the program's making,
// which only the carrier sees; it closes with its last part or when nobody takes a
// part in time, and how many files may be open at once is capped.
class ReadStore {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        Clock::duration lifetime { std::chrono::seconds(60) };
        std::size_t part_size { std::size_t(4) << 20 };
        std::size_t max_files { 16 };
    };

    explicit ReadStore(Limits limits)
        : m_limits(limits)
    {
    }

    // Holds `file` open and returns its token.
    Result<std::string> hold(OpenFile file, Clock::time_point now);

    // Where the part of a held file lies; read it with read_part, outside any lock.
    struct Part {
        std::shared_ptr<OpenFile const> file;
        std::size_t offset { 0 };
        std::size_t length { 0 };
        bool last { false };
    };
    // The part of the file under `token` that starts at `offset`: part_size bytes, or
    // what is left of the size it had when opened. The last part lets the file go.
    Result<Part> part(std::string_view token, std::size_t offset, Clock::time_point now);

    // Closes what is past its time.
    void expire(Clock::time_point now);

    std::size_t held_files() const { return m_entries.size(); }

private:
    struct Entry {
        std::shared_ptr<OpenFile const> file;
        Clock::time_point deadline;
    };

    Limits m_limits;
    std::map<std::string, Entry, std::less<>> m_entries;
};

// The bytes of a part, read from its file; an error when the file has become shorter
// than it was when opened.
Result<std::vector<std::uint8_t>> read_part(ReadStore::Part const&);

}
