/*
 * Issues tokens for open files and serves them back as byte ranges. The store only works out the
 * ranges; read_part does the reading through the shared file handle, which a Part keeps alive even
 * after its entry is erased.
 */
#include "core/bridge/read_store.h"

#include "core/bridge/upload_store.h"

#include <algorithm>

namespace quarn {

Result<std::string> ReadStore::hold(OpenFile file, Clock::time_point now)
{
    expire(now);
    // Expired entries are dropped first so they do not count against max_files.
    if (m_entries.size() >= m_limits.max_files)
        return fail("Too many files are being read at once: read fewer at once");
    auto token = new_random_token();
    m_entries.emplace(
        token, Entry { std::make_shared<OpenFile const>(std::move(file)), now + m_limits.lifetime });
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
    std::size_t const size = entry.file->size;
    // An offset equal to the size is allowed only for an empty file, whose single part has length
    // 0 and is last. With 10 MiB and 4 MiB parts, offsets 0, 4 and 8 MiB give 4, 4 and 2 MiB, the
    // last erasing the entry.
    if (offset > size || (offset == size && offset > 0))
        return fail(
            "The file under the token " + std::string(token) + " has no part at " + std::to_string(offset));
    std::size_t const length = std::min(m_limits.part_size, size - offset);
    Part part { entry.file, offset, length, offset + length == size };
    if (part.last)
        m_entries.erase(found);
    else
        entry.deadline = now + m_limits.lifetime;
    return part;
}

void ReadStore::expire(Clock::time_point now)
{
    std::erase_if(m_entries, [&](auto const& item) { return item.second.deadline <= now; });
}

Result<std::vector<std::uint8_t>> read_part(ReadStore::Part const& part)
{
    std::vector<std::uint8_t> bytes(part.length);
    auto const count = read_at(part.file->descriptor.get(), bytes.data(), bytes.size(), part.offset);
    if (!count)
        return fail("Can't read the file: " + count.error());
    if (*count < bytes.size())
        return fail("The file became shorter while it was read");
    return bytes;
}

}
