#include "core/downloads/file_io.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarn {

namespace {

bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

// Gives the file `from` the name `to` if nothing at all exists under it: 0 when the
// name was taken, otherwise errno (EEXIST when the name is in use). Tries the best the
// file system supports first, down to a way that works everywhere.
int take_name(int folder, char const* from, char const* to)
{
    if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (!unsupported(errno))
        return errno;
    if (linkat(folder, from, folder, to, 0) == 0) {
        unlinkat(folder, from, 0);
        return 0;
    }
    if (!unsupported(errno))
        return errno;
    // Reserve the name with an exclusive create, then move the file over the empty
    // placeholder that only this save knows about.
    int const fd = openat(folder, to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    close(fd);
    if (renameat(folder, from, folder, to) == 0)
        return 0;
    int const error = errno;
    unlinkat(folder, to, 0);
    return error;
}

// The umask of the process as it started, read before main while no other thread
// can create a file under the 0 it is set to for a moment.
mode_t const started_umask = [] {
    mode_t const mask = umask(0);
    umask(mask);
    return mask;
}();

mode_t file_mode(FileUse use)
{
    return use == FileUse::User ? 0666 & ~started_umask : 0600;
}

mode_t folder_mode(FileUse use)
{
    return use == FileUse::User ? 0777 & ~started_umask : 0700;
}

}

void keep_own_files_private()
{
    umask(started_umask | 077);
}

unsigned user_umask()
{
    return started_umask;
}

FileDescriptor::~FileDescriptor()
{
    if (m_file >= 0)
        close(m_file);
}

bool FileDescriptor::valid() const
{
    return m_file >= 0;
}

NativeFile FileDescriptor::invalid()
{
    return -1;
}

std::string system_error(std::string_view what, std::string_view name)
{
    return std::string(what) + " `" + std::string(name) + "`: " + std::strerror(errno);
}

Result<Folder> open_folder(std::filesystem::path const& path)
{
    FileDescriptor folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return fail(system_error("Can't open the folder", path.native()));
    return Folder { path, std::move(folder) };
}

Result<void> write_all(int fd, char const* data, std::size_t size)
{
    while (size > 0) {
        ssize_t const count = write(fd, data, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return fail(std::strerror(errno));
        data += count;
        size -= static_cast<std::size_t>(count);
    }
    return {};
}

Result<std::size_t> read_at(int fd, void* data, std::size_t size, std::size_t offset)
{
    std::size_t filled = 0;
    while (filled < size) {
        ssize_t const count = pread(
            fd, static_cast<char*>(data) + filled, size - filled, static_cast<off_t>(offset + filled));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return fail(std::strerror(errno));
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    return filled;
}

Result<std::pair<FileDescriptor, std::string>> create_temporary(
    Folder const& folder, std::string_view name, FileUse use)
{
    thread_local std::mt19937_64 random { std::random_device {}() };
    mode_t const mode = file_mode(use);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = temporary_name(name, random());
        FileDescriptor file(openat(
            folder.descriptor.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (file.valid()) {
            // The process's umask (keep_own_files_private) took bits that the user's
            // own files have: they are given back. A writer of its own that replaces
            // the file's content (a web view's download) keeps them.
            if (use == FileUse::User)
                (void)fchmod(file.get(), mode);
            // The lock tells a sweep of another running instance that the file is in
            // use. Where the file system has no locks, the sweep can't take one
            // either and leaves the file alone.
            (void)flock(file.get(), LOCK_EX | LOCK_NB);
            return std::pair { std::move(file), std::move(temporary) };
        }
        if (errno != EEXIST)
            return fail(system_error("Can't create a file beside", name));
    }
    return fail("Can't create a temporary file beside `" + std::string(name) + "`");
}

void give_permissions(Folder const& folder, std::string const& name, FileUse use)
{
    FileDescriptor file(
        openat(folder.descriptor.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (file.valid() && fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode))
        (void)fchmod(file.get(), file_mode(use));
}

Result<void> create_folders(std::filesystem::path const& path, FileUse use)
{
    std::filesystem::path made;
    for (auto const& part : path) {
        made /= part;
        if (mkdir(made.c_str(), folder_mode(use)) == 0) {
            // Under the process's umask a new folder of the user's lacks bits.
            if (use == FileUse::User)
                (void)chmod(made.c_str(), folder_mode(use));
            continue;
        }
        if (errno != EEXIST)
            return fail(std::strerror(errno));
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return fail(std::strerror(errno));
    if (!S_ISDIR(info.st_mode))
        return fail("it is not a folder");
    return {};
}

std::size_t remove_abandoned_temporaries(Folder const& folder_entry, std::chrono::seconds quiet_for)
{
    int const folder = folder_entry.descriptor.get();
    int const listing_fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0)
        return 0;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(fdopendir(listing_fd), closedir);
    if (!listing) {
        close(listing_fd);
        return 0;
    }
    auto const now = std::chrono::system_clock::now();
    std::size_t removed = 0;
    while (dirent const* entry = readdir(listing.get())) {
        std::string_view const name = entry->d_name;
        if (!is_temporary_name(name))
            continue;
        // Never follows a link, and never waits for a file that is busy.
        FileDescriptor file(
            openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened;
        if (!file.valid() || fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
            continue;
        // A writer holds its lock until the file has its final name; a file that
        // changed lately may belong to a writer that has only just created it.
        auto const changed = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(opened.st_mtim.tv_sec)
                + std::chrono::nanoseconds(opened.st_mtim.tv_nsec)));
        if (now - changed < quiet_for || flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Only the file that was checked: the name may have been reused meanwhile.
        struct stat named;
        if (fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev
            || named.st_ino != opened.st_ino)
            continue;
        if (unlinkat(folder, entry->d_name, 0) == 0)
            ++removed;
    }
    return removed;
}

Result<void> flush_file(int fd)
{
    if (fsync(fd) != 0)
        return fail(std::strerror(errno));
    return {};
}

void start_writeback(int fd, std::size_t offset, std::size_t size)
{
    (void)sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
}

Result<bool> move_unless_taken(
    Folder const& folder, FileDescriptor&, std::string const& from, std::string const& to)
{
    // The descriptor stays open, and the file locked, until it has its name.
    int const error = take_name(folder.descriptor.get(), from.c_str(), to.c_str());
    if (error == EEXIST)
        return false;
    if (error != 0) {
        errno = error;
        return fail(system_error("Can't save", to));
    }
    return true;
}

Result<void> move_replacing(Folder const& folder, std::string const& from, std::string const& to)
{
    if (renameat(folder.descriptor.get(), from.c_str(), folder.descriptor.get(), to.c_str()) != 0)
        return fail(system_error("Can't replace", to));
    // The new name itself reaches the disk too.
    (void)fsync(folder.descriptor.get());
    return {};
}

void remove_entry(Folder const& folder, std::string const& name)
{
    unlinkat(folder.descriptor.get(), name.c_str(), 0);
}

EntryKind entry_kind(Folder const& folder, std::string const& name)
{
    struct stat info;
    if (fstatat(folder.descriptor.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Missing;
    if (S_ISREG(info.st_mode))
        return EntryKind::File;
    return S_ISLNK(info.st_mode) ? EntryKind::Link : EntryKind::Other;
}

Result<std::optional<OpenFile>> open_regular_file(Folder const& folder, std::string const& name)
{
    // O_NOFOLLOW: a symbolic link in the folder could lead anywhere. O_NONBLOCK: a
    // named pipe must not hold the caller until somebody writes to it.
    FileDescriptor file(
        openat(folder.descriptor.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid() && errno == ELOOP)
        return std::optional<OpenFile>();
    if (!file.valid())
        return fail(system_error("Can't open", name));
    struct stat info;
    if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::optional<OpenFile>();
    return std::optional(OpenFile { std::move(file), static_cast<std::size_t>(info.st_size) });
}

}
