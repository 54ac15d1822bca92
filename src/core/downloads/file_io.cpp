#include "core/downloads/file_io.h"

#include <algorithm>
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

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        close(m_fd);
}

std::string system_error(std::string_view what, std::string_view name)
{
    return std::string(what) + " `" + std::string(name) + "`: " + std::strerror(errno);
}

Result<FileDescriptor> open_folder(std::string const& path)
{
    FileDescriptor folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return fail(system_error("Can't open the folder", path));
    return folder;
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

Result<std::pair<FileDescriptor, std::string>> create_temporary(int folder, std::string_view name)
{
    thread_local std::mt19937_64 random { std::random_device {}() };
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        std::string temporary(".");
        temporary.append(name).append(".").append(suffix).append(".part");
        // Keep the name within the usual 255-byte limit for long page-supplied names.
        if (temporary.size() > 255)
            temporary = std::string(".") + suffix + ".part";
        FileDescriptor file(openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file.valid()) {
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

bool is_temporary_name(std::string_view name)
{
    constexpr std::string_view extension = ".part";
    constexpr std::size_t random_digits = 16;
    if (!name.starts_with('.') || !name.ends_with(extension)
        || name.size() < 1 + random_digits + extension.size())
        return false;
    auto const digits = name.substr(name.size() - extension.size() - random_digits, random_digits);
    if (!std::all_of(digits.begin(), digits.end(),
            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return false;
    // ".<16 digits>.part" for a long name, else ".<name>.<16 digits>.part".
    std::size_t const dot = name.size() - extension.size() - random_digits - 1;
    return dot == 0 || (dot >= 2 && name[dot] == '.');
}

std::size_t remove_abandoned_temporaries(int folder, std::chrono::seconds quiet_for)
{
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

}
