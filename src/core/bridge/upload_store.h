#pragma once

#include "core/result.h"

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

// A new secret: 32 lowercase hexadecimal digits from the system's random source. The
// upload endpoint's key is one, which the program gives to the bridge's carrier alone:
// it runs in a script world of its own that page scripts cannot read.
std::string new_random_token();

// What the upload endpoint sees of a request before it touches the body.
struct UploadRequestHeaders {
    std::optional<std::string_view> key; // the Accept header, where the carrier puts the key
    bool typed { false }; // whether it has a Content-Type
};
// Whether the body of a request may be read at all. The web view's body reader cannot
// read every body a page can send: a Blob, a File or a FormData that holds one ends the
// whole program inside it, and nothing in the request tells such a body from plain
// bytes. So only the carrier's own requests are read: they carry the key, which page
// scripts never learn, and their bodies are typed arrays that the carrier made itself,
// without a Content-Type. Everything else is refused unread.
Result<void> check_upload_request(UploadRequestHeaders const&, std::string_view key);

// One part of an upload, as its address names it: the path "/<token>" and the query
// "offset=<bytes before this part>&size=<bytes of the whole upload>", in decimal.
struct UploadPart {
    std::string token;
    std::size_t offset { 0 };
    std::size_t size { 0 };
};
// The part that a path and query name, when they have that form exactly.
std::optional<UploadPart> parse_upload_part(std::string_view path, std::string_view query);

// The bytes of binary saves that the page uploaded ahead of its call, each under the
// token the page made for it, until the call claims them. An upload comes in parts,
// one after the other, each naming its offset and the size of the whole; the first
// part makes room for the whole. A token is used once: a second upload under it is
// refused and a claim removes it. Whatever reaches the upload endpoint without ever
// being claimed must not pile up, so unclaimed uploads expire, and what may wait at
// once is capped in count and in bytes, the room of uploads still arriving included.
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

    // Takes the bytes received so far of the upload under `token`, for the part that
    // starts at `offset` to be read onto their end; the part at offset 0 starts a new
    // upload of `size` bytes. Until `received` the upload can take no other part.
    Result<std::vector<std::uint8_t>> receive(
        std::string_view token, std::size_t offset, std::size_t size, Clock::time_point now);
    // Gives back what `receive` took, grown by one part. The upload is complete when it
    // holds all its bytes; more than that, and it is dropped.
    Result<void> received(std::string_view token, std::vector<std::uint8_t> bytes, Clock::time_point now);
    // Drops an upload that is not complete, for one of its parts could not be read.
    void abandon(std::string_view token);
    // Hands the bytes of a complete upload over, once.
    Result<std::vector<std::uint8_t>> claim(std::string_view token, Clock::time_point now);

    // Drops what is past its time.
    void expire(Clock::time_point now);
    // When the next entry expires, if any is held.
    std::optional<Clock::time_point> next_expiry() const;

    std::size_t held_bytes() const { return m_held_bytes; }
    std::size_t held_uploads() const { return m_entries.size(); }

private:
    enum class State { Receiving, Partial, Complete };
    struct Entry {
        std::size_t size { 0 };
        Clock::time_point deadline {};
        State state { State::Receiving };
        std::vector<std::uint8_t> bytes {}; // empty while `receive` has them out
    };

    Limits m_limits;
    std::map<std::string, Entry, std::less<>> m_entries;
    std::size_t m_held_bytes { 0 };
};

}
