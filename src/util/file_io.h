#pragma once

#include "util/result.h"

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

// "<what> `<name>`: <the system's description of errno>"
std::string system_error(std::string_view what, std::string_view name);

Result<FileDescriptor> open_folder(std::string const& path);

// Writes every byte, continuing after short writes and interruptions.
Result<void> write_all(int fd, char const* data, std::size_t size);

// Creates a new, empty file named ".<name>.<random>.part" in the folder, exclusively
// and with the usual permissions (the process umask applies), and returns it with
// its name.
Result<std::pair<FileDescriptor, std::string>> create_temporary(int folder, std::string_view name);

}
