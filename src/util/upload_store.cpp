/*
 * Keeps a map from token to entry and a running total of the bytes held, whether reserved or
 * arrived. An upload goes through reserve, any number of extend calls, then complete or abandon.
 * claim removes a completed entry, and expire drops any entry whose deadline has passed. Every
 * change to an entry's size adjusts m_held_bytes by the same amount.
 */
#include "util/upload_store.h"

#include <algorithm>

namespace quarn {

bool is_upload_token(std::string_view text)
{
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

Result<void> UploadStore::make_room(std::size_t old_size, std::size_t new_size) const
{
    // old_size is the entry's own current room, left out so that an upload being extended is not
    // counted twice.
    std::size_t const others = m_held_bytes - old_size;
    // Checked by subtraction so nothing overflows: with a 512 MiB cap, 500 MiB held by others and
    // 20 MiB asked, 500 > 492 refuses it.
    if (new_size > m_limits.max_bytes || others > m_limits.max_bytes - new_size)
        return fail("The uploads waiting to be saved would take more than "
            + std::to_string(m_limits.max_bytes >> 20) + " MiB");
    return {};
}

Result<void> UploadStore::reserve(std::string_view token, std::size_t size, Clock::time_point now)
{
    if (!is_upload_token(token))
        return fail("An upload token is 32 lowercase hexadecimal digits");
    // Expiring first keeps stale entries from counting against the caps or blocking their token.
    expire(now);
    if (m_entries.contains(token))
        return fail("There is an upload under the token " + std::string(token) + " already");
    if (m_entries.size() >= m_limits.max_uploads)
        return fail("Too many uploads are waiting to be saved");
    QUARN_TRY_VOID(make_room(0, size));
    m_entries.emplace(std::string(token), Entry { size, now + m_limits.lifetime });
    m_held_bytes += size;
    return {};
}

Result<void> UploadStore::extend(std::string_view token, std::size_t size)
{
    auto found = m_entries.find(token);
    if (found == m_entries.end() || found->second.bytes)
        return fail("No upload under the token " + std::string(token) + " is arriving");
    // A smaller or equal size keeps the room already given.
    if (size <= found->second.size)
        return {};
    QUARN_TRY_VOID(make_room(found->second.size, size));
    m_held_bytes += size - found->second.size;
    found->second.size = size;
    return {};
}

Result<void> UploadStore::complete(
    std::string_view token, std::vector<std::uint8_t> bytes, Clock::time_point now)
{
    auto found = m_entries.find(token);
    if (found == m_entries.end() || found->second.bytes)
        return fail("No upload under the token " + std::string(token) + " is arriving");
    Entry& entry = found->second;
    if (bytes.size() > entry.size)
        return fail("The upload under the token " + std::string(token) + " is larger than its room");
    // The unused room is given back: with 8 MiB reserved and 5 MiB arrived, the total drops by 3
    // MiB.
    m_held_bytes -= entry.size - bytes.size();
    entry.size = bytes.size();
    entry.bytes = std::move(bytes);
    // The page claims its bytes as soon as the upload is answered; the time runs from here.
    entry.deadline = now + m_limits.lifetime;
    return {};
}

void UploadStore::abandon(std::string_view token)
{
    auto found = m_entries.find(token);
    // A completed entry is left for claim or expiry, and an unknown token is ignored.
    if (found == m_entries.end() || found->second.bytes)
        return;
    m_held_bytes -= found->second.size;
    m_entries.erase(found);
}

Result<std::vector<std::uint8_t>> UploadStore::claim(std::string_view token, Clock::time_point now)
{
    // Expiring first means an entry past its deadline cannot be claimed.
    expire(now);
    auto found = m_entries.find(token);
    if (found == m_entries.end())
        return fail("No uploaded bytes under the token " + std::string(token)
            + ": it is unknown, used already or expired");
    // The entry stays, so the claim can be made again once the upload completes.
    if (!found->second.bytes)
        return fail("The upload under the token " + std::string(token) + " has not arrived yet");
    auto bytes = std::move(*found->second.bytes);
    m_held_bytes -= found->second.size;
    m_entries.erase(found);
    return bytes;
}

void UploadStore::expire(Clock::time_point now)
{
    std::erase_if(m_entries, [&](auto const& item) {
        // A deadline equal to now already counts as past.
        if (item.second.deadline > now)
            return false;
        m_held_bytes -= item.second.size;
        return true;
    });
}

std::optional<UploadStore::Clock::time_point> UploadStore::next_expiry() const
{
    std::optional<Clock::time_point> next;
    // A linear scan over all entries; an empty map gives nullopt.
    for (auto const& [token, entry] : m_entries) {
        if (!next || entry.deadline < *next)
            next = entry.deadline;
    }
    return next;
}

}
