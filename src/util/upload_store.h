#pragma once

#include "util/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// Whether `text` is an upload token: exactly 32 lowercase hexadecimal digits.
bool is_upload_token(std::string_view text);

// The bytes of binary saves that the page uploaded ahead of its call, each under the
// token the page made for it, until the call claims them. A token is used once: a
// second upload under it is refused and a claim removes it. Whatever reaches the
// upload endpoint without ever being claimed must not pile up, so unclaimed uploads
// expire and what may wait at once is capped in count and in bytes, reservations of
// uploads still arriving included.
class UploadStore {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        Clock::duration lifetime { std::chrono::seconds(60) };
        std::size_t max_uploads { 64 };
        std::size_t max_bytes { std::size_t(512) << 20 };
    };

    explicit UploadStore(Limits limits)
        : m_limits(limits)
    {
    }

    // Makes room for an upload of `size` bytes under `token` before its bytes are read.
    Result<void> reserve(std::string_view token, std::size_t size, Clock::time_point now);
    // Grows the room of an upload whose size was not known in advance.
    Result<void> extend(std::string_view token, std::size_t size);
    // Keeps the bytes of a reserved upload, which may not exceed its room, until they
    // are claimed or expire.
    Result<void> complete(std::string_view token, std::vector<std::uint8_t> bytes, Clock::time_point now);
    // Gives the room of an upload that could not be read back.
    void abandon(std::string_view token);
    // Hands the bytes under `token` over, once.
    Result<std::vector<std::uint8_t>> claim(std::string_view token, Clock::time_point now);

    // Drops what is past its time.
    void expire(Clock::time_point now);
    // When the next entry expires, if any is held.
    std::optional<Clock::time_point> next_expiry() const;

    std::size_t held_bytes() const { return m_held_bytes; }
    std::size_t held_uploads() const { return m_entries.size(); }

private:
    struct Entry {
        std::size_t size { 0 };
        Clock::time_point deadline {};
        std::optional<std::vector<std::uint8_t>> bytes {}; // none while the upload is arriving
    };

    Result<void> make_room(std::size_t old_size, std::size_t new_size) const;

    Limits m_limits;
    std::map<std::string, Entry, std::less<>> m_entries;
    std::size_t m_held_bytes { 0 };
};

}
