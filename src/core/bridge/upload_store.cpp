/*
 * Keeps uploads under tokens until a call claims them. receive hands out the bytes gathered so far
 * and marks the entry Receiving; received takes them back grown by one part, leaving it Partial or
 * Complete; claim removes a Complete upload. m_held_bytes sums the declared size of every entry
 * from its first part on and drops wherever an entry leaves, so the byte cap counts room not yet
 * filled.
 */
#include "core/bridge/upload_store.h"

#include <algorithm>
#include <random>

namespace quarn {

bool is_upload_token(std::string_view text)
{
    // Exactly 32 characters of 0-9 and a-f; uppercase hex digits are refused.
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

std::string new_random_token()
{
    // libstdc++ reads the kernel's random source (getrandom, or a CPU generator) here.
    std::random_device source;
    constexpr char digits[] = "0123456789abcdef";
    std::string key;
    // Four 32-bit draws, each written as eight hex digits from its lowest four bits upward.
    for (int i = 0; i < 4; ++i) {
        auto value = static_cast<std::uint32_t>(source());
        for (int j = 0; j < 8; ++j, value >>= 4)
            key += digits[value & 15];
    }
    return key;
}

Result<void> check_upload_request(UploadRequestHeaders const& headers, std::string_view key)
{
    // Compared in full whatever differs first, so that timing tells nothing of the key.
    bool same = headers.key && headers.key->size() == key.size() && !key.empty();
    if (same) {
        unsigned char difference = 0;
        for (std::size_t i = 0; i < key.size(); ++i)
            difference |= static_cast<unsigned char>((*headers.key)[i] ^ key[i]);
        same = difference == 0;
    }
    if (!same)
        return fail("Not allowed: uploads come only from the page bridge");
    if (headers.typed)
        return fail("Uploads are plain bytes");
    return {};
}

namespace {

// At most 15 digits: every such number fits a size_t and none is a plausible size.
std::optional<std::size_t> parse_count(std::string_view digits)
{
    if (digits.empty() || digits.size() > 15
        || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::size_t value = 0;
    for (char c : digits)
        value = value * 10 + static_cast<std::size_t>(c - '0');
    return value;
}

}

std::optional<UploadPart> parse_upload_part(std::string_view path, std::string_view query)
{
    if (!path.starts_with('/') || !is_upload_token(path.substr(1)))
        return std::nullopt;
    constexpr std::string_view offset_key = "offset=";
    constexpr std::string_view size_key = "&size=";
    // The query must begin with "offset=" and contain "&size=": "offset=4096&size=10000" gives
    // offset 4096 and size 10000, while any other text after the size makes parse_count fail. The
    // offset may equal the size but not exceed it.
    auto const separator = query.find(size_key);
    if (!query.starts_with(offset_key) || separator == std::string_view::npos)
        return std::nullopt;
    auto offset = parse_count(query.substr(offset_key.size(), separator - offset_key.size()));
    auto size = parse_count(query.substr(separator + size_key.size()));
    if (!offset || !size || *offset > *size)
        return std::nullopt;
    return UploadPart { std::string(path.substr(1)), *offset, *size };
}

Result<std::vector<std::uint8_t>> UploadStore::receive(
    std::string_view token, std::size_t offset, std::size_t size, Clock::time_point now)
{
    if (!is_upload_token(token))
        return fail("An upload token is 32 lowercase hexadecimal digits");
    expire(now);
    auto found = m_entries.find(token);
    // A later part must find the token waiting as Partial, with the same size and exactly `offset`
    // bytes held; its bytes are moved out until received returns them.
    if (offset > 0) {
        if (found == m_entries.end() || found->second.state != State::Partial || found->second.size != size
            || found->second.bytes.size() != offset)
            return fail(
                "No upload under the token " + std::string(token) + " goes on at " + std::to_string(offset));
        found->second.state = State::Receiving;
        found->second.deadline = now + m_limits.lifetime;
        return std::move(found->second.bytes);
    }
    if (found != m_entries.end())
        return fail("There is an upload under the token " + std::string(token) + " already");
    if (m_entries.size() >= m_limits.max_uploads)
        return fail("Too many uploads are waiting to be saved");
    // m_held_bytes never exceeds max_bytes, so the subtraction cannot wrap: with 512 MiB allowed
    // and 500 MiB held, a 20 MiB upload is refused.
    if (size > m_limits.max_bytes - m_held_bytes)
        return fail("The uploads waiting to be saved would take more than "
            + std::to_string(m_limits.max_bytes >> 20) + " MiB");
    m_entries.emplace(std::string(token), Entry { size, now + m_limits.lifetime });
    m_held_bytes += size;
    // Room for the whole upload at once: the parts are then read in place, never moved.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(size);
    return bytes;
}

Result<void> UploadStore::received(
    std::string_view token, std::vector<std::uint8_t> bytes, Clock::time_point now)
{
    auto found = m_entries.find(token);
    // An entry that expired while its bytes were out is gone, so handing them back fails here.
    if (found == m_entries.end() || found->second.state != State::Receiving)
        return fail("No upload under the token " + std::string(token) + " is arriving");
    Entry& entry = found->second;
    // The oversized upload is dropped, releasing its reserved size.
    if (bytes.size() > entry.size) {
        m_held_bytes -= entry.size;
        m_entries.erase(found);
        return fail("The upload under the token " + std::string(token) + " is larger than its size");
    }
    entry.bytes = std::move(bytes);
    entry.state = entry.bytes.size() == entry.size ? State::Complete : State::Partial;
    // The page sends its next part, or its call, as soon as this part is answered.
    entry.deadline = now + m_limits.lifetime;
    return {};
}

void UploadStore::abandon(std::string_view token)
{
    auto found = m_entries.find(token);
    // A complete upload is left for its call to claim.
    if (found == m_entries.end() || found->second.state == State::Complete)
        return;
    m_held_bytes -= found->second.size;
    m_entries.erase(found);
}

Result<std::vector<std::uint8_t>> UploadStore::claim(std::string_view token, Clock::time_point now)
{
    expire(now);
    auto found = m_entries.find(token);
    if (found == m_entries.end())
        return fail("No uploaded bytes under the token " + std::string(token)
            + ": it is unknown, used already or expired");
    if (found->second.state != State::Complete)
        return fail("The upload under the token " + std::string(token) + " has not arrived yet");
    auto bytes = std::move(found->second.bytes);
    // The declared size is released, which equals the bytes held, for only a complete upload
    // reaches this point.
    m_held_bytes -= found->second.size;
    m_entries.erase(found);
    return bytes;
}

void UploadStore::expire(Clock::time_point now)
{
    std::erase_if(m_entries, [&](auto const& item) {
        // Each expired entry releases its declared size, whatever its state.
        if (item.second.deadline > now)
            return false;
        m_held_bytes -= item.second.size;
        return true;
    });
}

std::optional<UploadStore::Clock::time_point> UploadStore::next_expiry() const
{
    std::optional<Clock::time_point> next;
    for (auto const& [token, entry] : m_entries) {
        if (!next || entry.deadline < *next)
            next = entry.deadline;
    }
    return next;
}

}
