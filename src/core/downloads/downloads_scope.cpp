#include "core/downloads/downloads_scope.h"

#include "core/downloads/download_names.h"
#include "core/downloads/file_io.h"
#include "core/downloads/pending_file.h"
#include "core/path_text.h"

namespace quarn {

namespace {

std::string refusal(std::string_view requested)
{
    std::string text = "Not allowed: `";
    text.append(requested).append("` is not an entry of the Downloads folder");
    return text;
}

std::string too_large_refusal(std::string_view requested, std::uint64_t size, std::size_t limit)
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

// Whether two normalized folder paths name the same folder: byte for byte on Linux,
// without regard to the case of ASCII letters on Windows, whose file systems compare
// names so (other letters must match as they are, which can only refuse).
bool same_folder(std::filesystem::path const& a, std::filesystem::path const& b)
{
    if (!windows_file_names)
        return a == b;
    auto const folded = [](std::filesystem::path const& path) {
        std::string text = path_to_name(path);
        for (char& c : text) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return text;
    };
    return folded(a) == folded(b);
}

}

Result<std::string> scoped_entry_name(std::filesystem::path const& downloads, std::string_view requested)
{
    if (requested.empty() || requested.find('\0') != std::string_view::npos)
        return fail(refusal(requested));
    std::string name(requested);
    if (std::filesystem::path const as_path = path_from_utf8(requested); as_path.is_absolute()) {
        // Only the folder part is compared; the entry itself is then opened by name
        // inside the folder, so no spelling of the path can reach anything else.
        std::filesystem::path const path = as_path.lexically_normal();
        if (!path.has_filename()
            || !same_folder(path.parent_path(), (downloads / "").lexically_normal().parent_path()))
            return fail(refusal(requested));
        name = path_to_name(path.filename());
    }
    constexpr std::string_view separators = windows_file_names ? "/\\" : "/";
    if (name.find_first_of(separators) != std::string::npos || name == "." || name == "..")
        return fail(refusal(requested));
    // A name that Windows would read otherwise (a device, a stream, a trailing dot)
    // names no entry of the folder.
    if (windows_file_names && windows_file_name(name) != name)
        return fail(refusal(requested));
    return name;
}

Result<OpenFile> open_scoped_file(
    std::filesystem::path const& downloads, std::string_view requested, std::size_t limit)
{
    auto name = QUARN_TRY(scoped_entry_name(downloads, requested));
    auto folder = QUARN_TRY(open_folder(downloads));
    auto file = QUARN_TRY(open_regular_file(folder, name));
    // A link could lead anywhere; a folder or a device is no file to read.
    if (!file)
        return fail(refusal(requested));
    if (file->size > limit)
        return fail(too_large_refusal(requested, file->size, limit));
    return std::move(*file);
}

Result<std::string> scoped_write_name(
    std::filesystem::path const& downloads, std::string_view requested, std::uint64_t size, std::size_t limit)
{
    auto name = QUARN_TRY(scoped_entry_name(downloads, requested));
    if (size > limit)
        return fail(too_large_refusal(requested, size, limit));
    return name;
}

Result<void> write_scoped_file(std::filesystem::path const& downloads, std::string_view requested,
    std::span<std::uint8_t const> bytes, std::size_t limit)
{
    auto name = QUARN_TRY(scoped_write_name(downloads, requested, bytes.size(), limit));
    auto folder = QUARN_TRY(open_folder(downloads));

    // A folder or another special entry under that name is not ours to replace; a
    // symbolic link is replaced itself, never followed.
    if (auto const kind = entry_kind(folder, name);
        kind != EntryKind::Missing && kind != EntryKind::File && kind != EntryKind::Link)
        return fail(refusal(requested));

    return replace_file(downloads, std::move(name),
        std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()), FileUse::User);
}

}
