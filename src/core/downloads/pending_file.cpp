#include "core/downloads/pending_file.h"

#include "core/downloads/download_names.h"
#include "core/downloads/downloads_dir.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace quarn {

namespace {

// How a name is taken, from the best the file system supports down to one that
// works everywhere.
enum class Method { RenameNoReplace, Link, Placeholder };

bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

// Gives the file `temporary` the name `candidate` if nothing at all exists under it:
// 0 when the name was taken, otherwise errno (EEXIST when the name is in use).
int take_name(int folder, std::string const& temporary, std::string const& candidate, Method& method)
{
    for (;;) {
        switch (method) {
        case Method::RenameNoReplace:
            if (renameat2(folder, temporary.c_str(), folder, candidate.c_str(), RENAME_NOREPLACE) == 0)
                return 0;
            if (!unsupported(errno))
                return errno;
            method = Method::Link;
            break;
        case Method::Link:
            if (linkat(folder, temporary.c_str(), folder, candidate.c_str(), 0) == 0) {
                unlinkat(folder, temporary.c_str(), 0);
                return 0;
            }
            if (!unsupported(errno))
                return errno;
            method = Method::Placeholder;
            break;
        case Method::Placeholder: {
            // Reserve the name with an exclusive create, then move the file over the
            // empty placeholder that only this save knows about.
            int const fd = openat(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0)
                return errno;
            close(fd);
            if (renameat(folder, temporary.c_str(), folder, candidate.c_str()) == 0)
                return 0;
            int const error = errno;
            unlinkat(folder, candidate.c_str(), 0);
            return error;
        }
        }
    }
}

}

Result<PendingFile> PendingFile::create(std::filesystem::path folder, std::string name)
{
    auto folder_fd = QUARN_TRY(open_folder(folder.native()));
    auto [file, temporary] = QUARN_TRY(create_temporary(folder_fd.get(), name));
    return PendingFile(
        std::move(folder), std::move(folder_fd), std::move(file), std::move(temporary), std::move(name));
}

PendingFile::PendingFile(std::filesystem::path folder, FileDescriptor folder_fd, FileDescriptor file,
    std::string temporary, std::string name)
    : m_folder(std::move(folder))
    , m_folder_fd(std::move(folder_fd))
    , m_file(std::move(file))
    , m_temporary(std::move(temporary))
    , m_name(std::move(name))
{
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : m_folder(std::move(other.m_folder))
    , m_folder_fd(std::move(other.m_folder_fd))
    , m_file(std::move(other.m_file))
    , m_temporary(std::exchange(other.m_temporary, {}))
    , m_name(std::move(other.m_name))
{
}

PendingFile::~PendingFile()
{
    if (!m_temporary.empty())
        unlinkat(m_folder_fd.get(), m_temporary.c_str(), 0);
}

void PendingFile::placed()
{
    m_temporary.clear();
    m_file = FileDescriptor();
}

Result<void> PendingFile::write(std::string_view bytes)
{
    auto written = write_all(m_file.get(), bytes.data(), bytes.size());
    if (!written)
        return fail("Can't write `" + m_name + "`: " + written.error());
    return {};
}

Result<std::string> PendingFile::place_under_free_name()
{
    // The free-name rule with the reservation itself as its existence test: a name
    // counts as free only once the file has taken it, so the name that the rule
    // returns is this file's already, and no other save can come between.
    Method method = Method::RenameNoReplace;
    int error = 0;
    auto const placed_at
        = unique_download_path(m_folder / m_name, [&](std::filesystem::path const& candidate) {
              error = take_name(m_folder_fd.get(), m_temporary, candidate.filename().native(), method);
              return error == EEXIST;
          });
    std::string name = placed_at.filename().native();
    if (error != 0) {
        errno = error;
        return fail(system_error("Can't save", name));
    }
    placed();
    return name;
}

Result<void> PendingFile::replace()
{
    if (fsync(m_file.get()) != 0)
        return fail(system_error("Can't write", m_name));
    // Closed before it takes the name, so that whoever watches the folder sees the
    // finished file arrive once. Its lock goes with it, but the sweep of abandoned
    // files leaves alone a file that changed this recently.
    m_file = FileDescriptor();
    if (renameat(m_folder_fd.get(), m_temporary.c_str(), m_folder_fd.get(), m_name.c_str()) != 0)
        return fail(system_error("Can't replace", m_name));
    placed();
    // The new name itself reaches the disk too.
    (void)fsync(m_folder_fd.get());
    return {};
}

Result<PendingFile> pending_download(Environment const& environment, std::string_view filename)
{
    auto folder = QUARN_TRY(ensure_downloads_dir(environment));
    return PendingFile::create(std::move(folder), save_name(filename));
}

Result<void> replace_file(std::filesystem::path const& folder, std::string name, std::string_view bytes)
{
    auto file = QUARN_TRY(PendingFile::create(folder, std::move(name)));
    QUARN_TRY_VOID(file.write(bytes));
    return file.replace();
}

}
