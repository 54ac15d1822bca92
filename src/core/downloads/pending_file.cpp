#include "core/downloads/pending_file.h"

#include "core/downloads/download_names.h"
#include "core/downloads/downloads_dir.h"
#include "core/path_text.h"

#include <algorithm>
#include <utility>

namespace quarn {

Result<PendingFile> PendingFile::create(std::filesystem::path folder, std::string name, FileUse use)
{
    auto opened = QUARN_TRY(open_folder(folder));
    auto [file, temporary] = QUARN_TRY(create_temporary(opened, name, use));
    return PendingFile(std::move(opened), std::move(file), std::move(temporary), std::move(name), use);
}

PendingFile::PendingFile(
    Folder folder, FileDescriptor file, std::string temporary, std::string name, FileUse use)
    : m_folder(std::move(folder))
    , m_file(std::move(file))
    , m_temporary(std::move(temporary))
    , m_name(std::move(name))
    , m_use(use)
{
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : m_folder(std::move(other.m_folder))
    , m_file(std::move(other.m_file))
    , m_temporary(std::exchange(other.m_temporary, {}))
    , m_name(std::move(other.m_name))
    , m_use(other.m_use)
    , m_written(other.m_written)
{
}

PendingFile::~PendingFile()
{
    if (m_temporary.empty())
        return;
    // Closed first: Windows removes no file that is open without shared deletion.
    m_file = FileDescriptor();
    remove_entry(m_folder, m_temporary);
}

std::filesystem::path PendingFile::temporary_path() const
{
    return m_folder.path / path_from_utf8(m_temporary);
}

void PendingFile::release_for_writer()
{
    m_file = FileDescriptor();
}

void PendingFile::placed()
{
    m_temporary.clear();
    m_file = FileDescriptor();
}

Result<void> PendingFile::write(std::string_view bytes)
{
    // Written in steps, each sent on its way to the disk as soon as it is written, so
    // that the disk works while the next step is copied and replace(), which waits
    // until every byte is on the disk, waits for the last step only.
    constexpr std::size_t step = 8 << 20;
    while (!bytes.empty()) {
        std::size_t const size = std::min(bytes.size(), step - m_written % step);
        auto written = write_all(m_file.get(), bytes.data(), size);
        if (!written)
            return fail("Can't write `" + m_name + "`: " + written.error());
        m_written += size;
        bytes.remove_prefix(size);
        if (m_written % step == 0)
            start_writeback(m_file.get(), m_written - step, step);
    }
    return {};
}

Result<std::string> PendingFile::place_under_free_name()
{
    // A writer of its own (the web view's download) may have put a file of its own
    // making under the temporary name, made under the program's private umask.
    if (m_use == FileUse::User)
        give_permissions(m_folder, m_temporary, m_use);
    // The free-name rule with the reservation itself as its existence test: a name
    // counts as free only once the file has taken it, so the name that the rule
    // returns is this file's already, and no other save can come between.
    std::string error;
    auto const placed_at
        = unique_download_path(path_from_utf8(m_name), [&](std::filesystem::path const& candidate) {
              auto moved = move_unless_taken(m_folder, m_file, m_temporary, path_to_name(candidate));
              if (!moved)
                  error = moved.error();
              return moved && !*moved;
          });
    if (!error.empty())
        return fail(std::move(error));
    placed();
    return path_to_name(placed_at);
}

Result<void> PendingFile::replace()
{
    if (auto flushed = flush_file(m_file.get()); !flushed)
        return fail("Can't write `" + m_name + "`: " + flushed.error());
    // Closed before it takes the name, so that whoever watches the folder sees the
    // finished file arrive once (and as Windows renames no file that is open). The
    // sweep of abandoned files leaves alone a file that changed this recently.
    m_file = FileDescriptor();
    QUARN_TRY_VOID(move_replacing(m_folder, m_temporary, m_name));
    placed();
    return {};
}

Result<PendingFile> pending_download(Environment const& environment, std::string_view filename)
{
    return pending_download(QUARN_TRY(ensure_downloads_dir(environment)), filename);
}

Result<PendingFile> pending_download(std::filesystem::path const& downloads, std::string_view filename)
{
    return PendingFile::create(downloads, save_name(filename), FileUse::User);
}

Result<void> replace_file(
    std::filesystem::path const& folder, std::string name, std::string_view bytes, FileUse use)
{
    auto file = QUARN_TRY(PendingFile::create(folder, std::move(name), use));
    QUARN_TRY_VOID(file.write(bytes));
    return file.replace();
}

void remove_abandoned_pending_files(std::filesystem::path const& folder)
{
    auto opened = open_folder(folder);
    if (!opened)
        return;
    // A minute is far longer than a writer takes from creating its file to marking it.
    (void)remove_abandoned_temporaries(*opened, std::chrono::minutes(1));
}

}
