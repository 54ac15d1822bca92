#include "core/downloads/downloads_scope.h"

#include "core/downloads/file_io.h"
#include "core/downloads/pending_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarn {

namespace {

std::string refusal(std::string_view requested)
{
    std::string text = "Not allowed: `";
    text.append(requested).append("` is not an entry of the Downloads folder");
    return text;
}

std::string too_large_refusal(std::string_view requested, std::size_t size, std::size_t limit)
{
    // Built by appending: GCC 12 misreads a chain of concatenations as overlapping copies.
    std::string const most
        = limit % (1 << 20) == 0 ? std::to_string(limit >> 20) + " MiB" : std::to_string(limit) + " bytes";
    std::string text = "`";
    text.append(requested)
        .append("` is too large: ")
        .append(std::to_string(size))
        .append(" bytes, and files of the Downloads folder are read and written up to ")
        .append(most);
    return text;
}

}

Result<std::string> scoped_entry_name(std::filesystem::path const& downloads, std::string_view requested)
{
    if (requested.empty() || requested.find('\0') != std::string_view::npos)
        return fail(refusal(requested));
    std::string name(requested);
    if (requested.front() == '/') {
        // Only the folder part is compared; the entry itself is then opened by name
        // inside the folder, so no spelling of the path can reach anything else.
        std::filesystem::path const path = std::filesystem::path(name).lexically_normal();
        if (!path.has_filename() || path.parent_path() != (downloads / "").lexically_normal().parent_path())
            return fail(refusal(requested));
        name = path.filename().native();
    }
    if (name.find('/') != std::string::npos || name == "." || name == "..")
        return fail(refusal(requested));
    return name;
}

Result<OpenFile> open_scoped_file(
    std::filesystem::path const& downloads, std::string_view requested, std::size_t limit)
{
    auto name = QUARN_TRY(scoped_entry_name(downloads, requested));
    auto folder = QUARN_TRY(open_folder(downloads.native()));
    // O_NOFOLLOW: a symbolic link in the folder could lead anywhere.
    FileDescriptor file(openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid())
        return fail(errno == ELOOP ? refusal(requested) : system_error("Can't open", name));
    struct stat info;
    if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return fail(refusal(requested));
    auto const size = static_cast<std::size_t>(info.st_size);
    if (size > limit)
        return fail(too_large_refusal(requested, size, limit));
    return OpenFile { std::move(file), size };
}

Result<void> write_scoped_file(std::filesystem::path const& downloads, std::string_view requested,
    std::vector<std::uint8_t> const& bytes, std::size_t limit)
{
    auto name = QUARN_TRY(scoped_entry_name(downloads, requested));
    if (bytes.size() > limit)
        return fail(too_large_refusal(requested, bytes.size(), limit));
    auto folder = QUARN_TRY(open_folder(downloads.native()));

    // A folder or another special entry under that name is not ours to replace; a
    // symbolic link is replaced itself, never followed.
    struct stat info;
    if (fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode)
        && !S_ISLNK(info.st_mode))
        return fail(refusal(requested));

    return replace_file(downloads, std::move(name),
        std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
}

}
