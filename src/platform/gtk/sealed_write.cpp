#include "platform/gtk/sealed_write.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <sys/mman.h>
#include <sys/stat.h>
#include <utility>

namespace quarn::shell {

namespace {

// What the bytes of a write must be sealed against: the program reads them in place,
// so nothing may change or cut them meanwhile.
constexpr int required_seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

// The bytes of a write's memfd, mapped for reading; unmapped with it.
class SealedBytes {
public:
    static Result<SealedBytes> map(FileDescriptor const& memfd, std::size_t size)
    {
        if (size == 0)
            return SealedBytes(nullptr, 0);
        // Mapped in one go: page by page, as the write reads them, they would cost a
        // fault each, more than the copy.
        void* address = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, memfd.get(), 0);
        if (address == MAP_FAILED)
            return fail(std::string("Can't read the bytes to write: ") + std::strerror(errno));
        return SealedBytes(address, size);
    }
    SealedBytes(SealedBytes&& other) noexcept
        : m_address(std::exchange(other.m_address, nullptr))
        , m_size(other.m_size)
    {
    }
    SealedBytes(SealedBytes const&) = delete;
    SealedBytes& operator=(SealedBytes const&) = delete;
    SealedBytes& operator=(SealedBytes&&) = delete;
    ~SealedBytes()
    {
        if (m_address)
            munmap(m_address, m_size);
    }

    std::span<std::uint8_t const> bytes() const
    {
        return { static_cast<std::uint8_t const*>(m_address), m_size };
    }

private:
    SealedBytes(void* address, std::size_t size)
        : m_address(address)
        , m_size(size)
    {
    }
    void* m_address;
    std::size_t m_size;
};

}

Result<void> write_sealed_file(std::filesystem::path const& downloads, std::string_view requested,
    FileDescriptor memfd, std::size_t limit)
{
    int const seals = fcntl(memfd.get(), F_GET_SEALS);
    struct stat info;
    if (seals < 0 || (seals & required_seals) != required_seals || fstat(memfd.get(), &info) != 0
        || !S_ISREG(info.st_mode) || info.st_size < 0)
        return fail("malformed file write: the bytes are not sealed");
    if (auto name = scoped_write_name(downloads, requested, static_cast<std::uint64_t>(info.st_size), limit);
        !name)
        return fail(name.error());
    auto const bytes = QUARN_TRY(SealedBytes::map(memfd, static_cast<std::size_t>(info.st_size)));
    return write_scoped_file(downloads, requested, bytes.bytes(), limit);
}

}
