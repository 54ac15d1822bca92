#pragma once

#include "core/result.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace quarn {

// Owns a file descriptor.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~FileDescriptor();

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd { -1 };
};

// A file opened for reading, with its size when it was opened.
struct OpenFile {
    FileDescriptor descriptor;
    std::size_t size { 0 };
};

// "<what> `<name>`: <the system's description of errno>"
std::string system_error(std::string_view what, std::string_view name);

Result<FileDescriptor> open_folder(std::string const& path);

// Writes every byte, continuing after short writes and interruptions.
Result<void> write_all(int fd, char const* data, std::size_t size);

// Creates a new, empty file named ".<name>.<random>.part" in the folder, exclusively
// and with the usual permissions (the process umask applies), and returns it with
// its name. The returned descriptor holds an exclusive lock (flock) on the file:
// keep it open until the file has its final name or is removed, so that no other
// instance of the program takes the file for abandoned meanwhile.
Result<std::pair<FileDescriptor, std::string>> create_temporary(int folder, std::string_view name);

// Whether `name` has the form create_temporary gives: ".<name>.<16 hex digits>.part",
// or ".<16 hex digits>.part" for a name too long to keep.
bool is_temporary_name(std::string_view name);

// Removes the temporary files that earlier runs left in the folder when they were
// stopped before they could clean up, and returns how many. A file goes only when it
// is a regular file of the temporary form, nobody holds its lock (each writer
// locks its file from the start until the file has its final name), and it has not
// changed for `quiet_for` (a writer that has only just created its file may not
// have locked it yet).
std::size_t remove_abandoned_temporaries(int folder, std::chrono::seconds quiet_for);

}
