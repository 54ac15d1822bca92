#include "core/bridge/read_store.h"

#include "core/bridge/upload_store.h"

#include <algorithm>

namespace quarn {

Result<std::string> ReadStore::hold(std::vector<std::uint8_t> bytes, Clock::time_point now)
{
    expire(now);
    if (bytes.size() > m_limits.max_bytes - m_held_bytes)
        return fail("The files being read would take more than " + std::to_string(m_limits.max_bytes >> 20)
            + " MiB: read fewer at once");
    auto token = new_random_token();
    m_held_bytes += bytes.size();
    m_entries.emplace(token, Entry { std::move(bytes), now + m_limits.lifetime });
    return token;
}

Result<ReadStore::Part> ReadStore::part(std::string_view token, std::size_t offset, Clock::time_point now)
{
    expire(now);
    auto found = m_entries.find(token);
    if (found == m_entries.end())
        return fail("No file is being read under the token " + std::string(token)
            + ": it is unknown, read already or expired");
    auto& entry = found->second;
    if (offset > entry.bytes.size() || (offset == entry.bytes.size() && offset > 0))
        return fail(
            "The file under the token " + std::string(token) + " has no part at " + std::to_string(offset));
    std::size_t const end = offset + std::min(m_limits.part_size, entry.bytes.size() - offset);
    Part part { { entry.bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                    entry.bytes.begin() + static_cast<std::ptrdiff_t>(end) },
        end == entry.bytes.size() };
    if (part.last) {
        m_held_bytes -= entry.bytes.size();
        m_entries.erase(found);
    } else {
        entry.deadline = now + m_limits.lifetime;
    }
    return part;
}

void ReadStore::expire(Clock::time_point now)
{
    std::erase_if(m_entries, [&](auto const& item) {
        if (item.second.deadline > now)
            return false;
        m_held_bytes -= item.second.bytes.size();
        return true;
    });
}

}
