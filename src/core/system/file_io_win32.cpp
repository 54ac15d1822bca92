#include "core/downloads/file_io.h"

#include "core/path_text.h"

#include <windows.h>

#include <limits>
#include <random>

namespace quarn {

namespace {

std::wstring entry_path(Folder const& folder, std::string const& name)
{
    return (folder.path / path_from_utf8(name)).native();
}

// The system's description of an error code, as one line of UTF-8.
std::string describe(DWORD error)
{
    wchar_t* text = nullptr;
    DWORD const length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || !text)
        return "error " + std::to_string(error);
    std::u16string message(text, text + length);
    LocalFree(text);
    while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r' || message.back() == u' '))
        message.pop_back();
    return utf16_to_utf8(message);
}

// Time stamps of the file system: 100-nanosecond steps.
std::uint64_t ticks(FILETIME time)
{
    return (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}

FileDescriptor::~FileDescriptor()
{
    if (valid())
        CloseHandle(m_file);
}

bool FileDescriptor::valid() const
{
    return m_file != INVALID_HANDLE_VALUE && m_file != nullptr;
}

NativeFile FileDescriptor::invalid()
{
    return INVALID_HANDLE_VALUE;
}

std::string system_error(std::string_view what, std::string_view name)
{
    return std::string(what) + " `" + std::string(name) + "`: " + describe(GetLastError());
}

Result<Folder> open_folder(std::filesystem::path const& path)
{
    // Opened to check that it is a folder; the entries are then named by their paths.
    FileDescriptor folder(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.valid())
        return fail(system_error("Can't open the folder", path_to_utf8(path)));
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(folder.get(), &info))
        return fail(system_error("Can't open the folder", path_to_utf8(path)));
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_DIRECTORY);
        return fail(system_error("Can't open the folder", path_to_utf8(path)));
    }
    return Folder { path, std::move(folder) };
}

Result<void> write_all(HANDLE file, char const* data, std::size_t size)
{
    while (size > 0) {
        DWORD const chunk = static_cast<DWORD>(std::min<std::size_t>(size, DWORD(1) << 30));
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr))
            return fail(describe(GetLastError()));
        data += written;
        size -= written;
    }
    return {};
}

Result<std::size_t> read_at(HANDLE file, void* data, std::size_t size, std::size_t offset)
{
    std::size_t filled = 0;
    while (filled < size) {
        // A read at its own offset: the handle's position is not shared state then.
        std::uint64_t const at = offset + filled;
        OVERLAPPED place {};
        place.Offset = static_cast<DWORD>(at);
        place.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD const chunk = static_cast<DWORD>(std::min<std::size_t>(size - filled, DWORD(1) << 30));
        DWORD count = 0;
        if (!ReadFile(file, static_cast<char*>(data) + filled, chunk, &count, &place)) {
            DWORD const error = GetLastError();
            if (error == ERROR_HANDLE_EOF)
                break;
            return fail(describe(error));
        }
        if (count == 0)
            break;
        filled += count;
    }
    return filled;
}

void keep_own_files_private() { }

unsigned user_umask()
{
    return 0;
}

void give_permissions(Folder const&, std::string const&, FileUse) { }

Result<void> create_folders(std::filesystem::path const& path, FileUse)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error)
        return fail(error.message());
    if (!std::filesystem::is_directory(path, error))
        return fail("it is not a folder");
    return {};
}

Result<std::pair<FileDescriptor, std::string>> create_temporary(
    Folder const& folder, std::string_view name, FileUse)
{
    thread_local std::mt19937_64 random { std::random_device {}() };
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = temporary_name(name, random());
        // Shared for reading only: while this handle is open, nobody else can write,
        // rename or remove the file, which tells a sweep that it is in use.
        FileDescriptor file(CreateFileW(entry_path(folder, temporary).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.valid())
            return std::pair { std::move(file), std::move(temporary) };
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return fail(system_error("Can't create a file beside", name));
    }
    return fail("Can't create a temporary file beside `" + std::string(name) + "`");
}

std::size_t remove_abandoned_temporaries(Folder const& folder, std::chrono::seconds quiet_for)
{
    WIN32_FIND_DATAW entry;
    HANDLE const listing = FindFirstFileExW(
        (folder.path / L"*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE)
        return 0;
    FILETIME now_time;
    GetSystemTimeAsFileTime(&now_time);
    std::uint64_t const now = ticks(now_time);
    std::uint64_t const quiet = static_cast<std::uint64_t>(quiet_for.count()) * 10'000'000;
    std::size_t removed = 0;
    do {
        std::string const name
            = utf16_to_utf8(std::u16string(entry.cFileName, entry.cFileName + wcslen(entry.cFileName)));
        if (!is_temporary_name(name))
            continue;
        // Exclusive and with the right to delete: this fails while a writer holds the
        // file, as writers share neither writing nor deletion. A link is opened itself.
        FileDescriptor file(CreateFileW(entry_path(folder, name).c_str(), DELETE | FILE_READ_ATTRIBUTES, 0,
            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION info;
        if (!file.valid() || !GetFileInformationByHandle(file.get(), &info)
            || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            continue;
        // A file that changed lately may belong to a writer that has only just made it.
        std::uint64_t const changed = ticks(info.ftLastWriteTime);
        if (now < changed || now - changed < quiet)
            continue;
        // Removed through the handle: exactly the file that was checked.
        FILE_DISPOSITION_INFO disposition { TRUE };
        if (SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition))
            ++removed;
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
    return removed;
}

Result<void> flush_file(HANDLE file)
{
    if (!FlushFileBuffers(file))
        return fail(describe(GetLastError()));
    return {};
}

// Windows writes a file's cached bytes back on its own schedule and has no call that
// starts it early without waiting; FlushFileBuffers at the end does it all.
void start_writeback(HANDLE, std::size_t, std::size_t) { }

Result<bool> move_unless_taken(
    Folder const& folder, FileDescriptor& file, std::string const& from, std::string const& to)
{
    // Windows renames no file that is open without shared deletion, as ours is.
    file = FileDescriptor();
    std::wstring const target = entry_path(folder, to);
    // Without MOVEFILE_REPLACE_EXISTING the move fails when anything has the name,
    // in any case of its letters.
    if (MoveFileExW(entry_path(folder, from).c_str(), target.c_str(), 0))
        return true;
    DWORD const error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return false;
    // A folder under the name refuses the move with another error.
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    SetLastError(error);
    return fail(system_error("Can't save", to));
}

Result<void> move_replacing(Folder const& folder, std::string const& from, std::string const& to)
{
    if (!MoveFileExW(entry_path(folder, from).c_str(), entry_path(folder, to).c_str(),
            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(system_error("Can't replace", to));
    return {};
}

void remove_entry(Folder const& folder, std::string const& name)
{
    DeleteFileW(entry_path(folder, name).c_str());
}

EntryKind entry_kind(Folder const& folder, std::string const& name)
{
    DWORD const attributes = GetFileAttributesW(entry_path(folder, name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return EntryKind::Missing;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return EntryKind::Link;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? EntryKind::Other : EntryKind::File;
}

Result<std::optional<OpenFile>> open_regular_file(Folder const& folder, std::string const& name)
{
    // FILE_FLAG_OPEN_REPARSE_POINT: a link is opened itself, and then refused below.
    // Others may go on using the file meanwhile, as on Linux.
    FileDescriptor file(CreateFileW(entry_path(folder, name).c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid())
        return fail(system_error("Can't open", name));
    BY_HANDLE_FILE_INFORMATION info;
    LARGE_INTEGER size;
    if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info)
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        || !GetFileSizeEx(file.get(), &size))
        return std::optional<OpenFile>();
    return std::optional(OpenFile { std::move(file), static_cast<std::size_t>(size.QuadPart) });
}

}
