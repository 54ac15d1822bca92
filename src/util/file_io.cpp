/*
 * Wraps the POSIX calls behind the file helpers. FileDescriptor closes what it owns, and errors
 * are reported as text built from errno.
 */
#include "util/file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace quarn {

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        close(m_fd);
}

std::string system_error(std::string_view what, std::string_view name)
{
    // errno is read here, so this must be called straight after the failing call.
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
        // A short write advances data and loops for the rest.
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
    // Seeded once per thread, so concurrent callers share no generator.
    thread_local std::mt19937_64 random { std::random_device {}() };
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Sixteen hex digits plus the terminating zero.
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        std::string temporary(".");
        // For example, "a.txt" gives ".a.txt.<16 hex digits>.part".
        temporary.append(name).append(".").append(suffix).append(".part");
        // Keep the name within the usual 255-byte limit for long page-supplied names.
        if (temporary.size() > 255)
            temporary = std::string(".") + suffix + ".part";
        // O_EXCL makes the call fail on any existing entry, so no file is reused or truncated.
        FileDescriptor file(openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file.valid())
            return std::pair { std::move(file), std::move(temporary) };
        // Only a name clash is worth another random suffix; any other error ends the attempts.
        if (errno != EEXIST)
            return fail(system_error("Can't create a file beside", name));
    }
    return fail("Can't create a temporary file beside `" + std::string(name) + "`");
}

}
