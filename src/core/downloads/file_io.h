#pragma once

#include "core/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quarn {

// The system's file calls that the program's saves and the page's file access use,
// named by what they do. One implementation per system: core/system/file_io_posix.cpp
// and core/system/file_io_win32.cpp; what is the same on both lives in file_io.cpp.
// Names inside a folder are UTF-8 text.

#ifdef _WIN32
using NativeFile = void*; // a HANDLE
#else
using NativeFile = int; // a file descriptor
#endif

// Owns an open file (a descriptor on POSIX, a handle on Windows).
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(NativeFile file)
        : m_file(file)
    {
    }
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_file(std::exchange(other.m_file, invalid()))
    {
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        std::swap(m_file, other.m_file);
        return *this;
    }
    ~FileDescriptor();

    NativeFile get() const { return m_file; }
    bool valid() const;

private:
    static NativeFile invalid();

    NativeFile m_file { invalid() };
};

// A file opened for reading, with its size when it was opened.
struct OpenFile {
    FileDescriptor descriptor;
    std::size_t size { 0 };
};

// An open folder; the calls below name their entries inside it.
struct Folder {
    std::filesystem::path path;
    FileDescriptor descriptor;
};

// Whom a new file or folder is for. The program's own (the window state, the answers
// to sites, the tray image) are the user's alone; what it saves for the user (the
// Downloads folder and the files in it) gets the permissions that the user's own
// umask gives, as the user's files from any other program do. On Windows a new file
// takes the access rules of its folder either way.
enum class FileUse { Program, User };

// From here on the process makes its files and folders under a umask of 077 (or the
// user's, where that is stricter): the program's own files, and those of the web
// engine's processes (cookies, local storage, cache), which inherit it, are the
// user's alone. FileUse::User still follows the umask the process was started with.
// Call it first thing in main, before any other thread. Nothing on Windows.
void keep_own_files_private();

// The umask the process was started with: that of the files for the user, and the
// one to give the programs it starts (a browser, a file's handler). 0 on Windows.
unsigned user_umask();

// "<what> `<name>`: <the system's description of the last error>"
std::string system_error(std::string_view what, std::string_view name);

Result<Folder> open_folder(std::filesystem::path const& path);

// Writes every byte, continuing after short writes and interruptions.
Result<void> write_all(NativeFile, char const* data, std::size_t size);

// Reads `size` bytes at `offset` without moving a shared position, so that several
// threads may read one file at once; stops early only at the end of the file.
Result<std::size_t> read_at(NativeFile, void* data, std::size_t size, std::size_t offset);

// Creates a new, empty file named ".<name>.<random>.part" in the folder, exclusively
// and with the permissions of its use, and returns it with its name. The file stays marked
// as in use while the returned descriptor is open: on POSIX it holds an exclusive lock
// (flock), on Windows the handle shares neither writing nor deletion. Keep it open
// until the file has its final name or is removed, so that no other instance of the
// program takes the file for abandoned meanwhile.
Result<std::pair<FileDescriptor, std::string>> create_temporary(
    Folder const&, std::string_view name, FileUse);

// Gives the regular file `name` of the folder the permissions of its use again, after
// a writer of its own has put a file of its making there (a web view's download);
// never through a link. Nothing on Windows.
void give_permissions(Folder const&, std::string const& name, FileUse);

// Creates the folder and the parents it lacks, each with the permissions of its use;
// a folder that is there already is left as it is. The error says what failed.
Result<void> create_folders(std::filesystem::path const&, FileUse);

// The name create_temporary tries with the random number `random`.
std::string temporary_name(std::string_view name, std::uint64_t random);

// Whether `name` has the form create_temporary gives: ".<name>.<16 hex digits>.part",
// or ".<16 hex digits>.part" for a name too long to keep.
bool is_temporary_name(std::string_view name);

// Removes the temporary files that earlier runs left in the folder when they were
// stopped before they could clean up, and returns how many. A file goes only when it
// is a regular file of the temporary form (no link), nobody holds it (each writer
// keeps its file marked from the start until the file has its final name), and it has
// not changed for `quiet_for` (a writer that has only just created its file may not
// have marked it yet).
std::size_t remove_abandoned_temporaries(Folder const&, std::chrono::seconds quiet_for);

// Makes the bytes written so far durable.
Result<void> flush_file(NativeFile);

// Asks the system to start writing the given bytes of the file to the disk now,
// without waiting for them: a flush_file that follows then waits only for what is
// still on its way. Only a hint; where the system has no such call, it does nothing.
void start_writeback(NativeFile, std::size_t offset, std::size_t size);

// Gives the entry `from` of the folder the name `to` if nothing at all exists under
// it: true when it did, false when the name is taken (by a file, a folder or a link).
// `file` is from's open descriptor; where the system can't rename a file that is open
// (Windows), it is closed first.
Result<bool> move_unless_taken(
    Folder const&, FileDescriptor& file, std::string const& from, std::string const& to);

// Gives the entry `from` the name `to` at once, in the place of whatever `to` held (a
// link under `to` is replaced itself), and makes the new name durable.
Result<void> move_replacing(Folder const&, std::string const& from, std::string const& to);

// Removes the file `name` of the folder; what is missing already is no failure.
void remove_entry(Folder const&, std::string const& name);

// What the folder holds under a name, links not followed.
enum class EntryKind { Missing, File, Link, Other };
EntryKind entry_kind(Folder const&, std::string const& name);

// Opens the entry for reading when it is a regular file, never through a link:
// nothing when the entry is of another kind (a link, a folder, a device), an error
// when it can't be opened.
Result<std::optional<OpenFile>> open_regular_file(Folder const&, std::string const& name);

}
