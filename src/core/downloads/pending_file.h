#pragma once

#include "core/config/environment.h"
#include "core/downloads/file_io.h"
#include "core/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace quarn {

// A file on its way into a folder, the one way the program lands bytes there: it is
// written under a hidden temporary name beside its final one (see create_temporary)
// and takes its final name only when complete, so nothing shows under that name
// before then. A pending file that is dropped unplaced takes its temporary file with
// it. The temporary file stays open, and so marked in use against the start-up sweep
// of abandoned files, while it is written and until it is placed or removed. Names
// are UTF-8 text.
class PendingFile {
public:
    // Creates the temporary file for `name` (a bare file name) in `folder`, which
    // must exist, with the permissions of its use.
    static Result<PendingFile> create(std::filesystem::path folder, std::string name, FileUse);
    PendingFile(PendingFile&&) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(PendingFile const&) = delete;
    PendingFile& operator=(PendingFile const&) = delete;
    ~PendingFile();

    // The temporary file, for a writer of its own that opens it by its path. On Windows
    // the pending file's handle shares reading only, so no other writer can open the
    // file, nor move a file of its own onto that path, while the pending file holds it:
    // let such a writer in first (release_for_writer).
    std::filesystem::path temporary_path() const;

    // Stops holding the temporary file open, so that a writer of its own (a web view
    // that writes a download to the path it was given, or moves its finished file onto
    // it) can reach it. The pending file still places the file or removes it; write()
    // fails from then on.
    void release_for_writer();

    // Appends the bytes, continuing after short writes.
    Result<void> write(std::string_view bytes);

    // Gives the file the first free name of the chain that starts at its name
    // (report.pdf, report-1.pdf, ...) and returns that name. Each candidate is taken
    // atomically and only when nothing at all exists there, so overlapping saves of
    // one name end up under different names and nothing is ever replaced.
    Result<std::string> place_under_free_name();

    // Puts the file in the place of whatever its name holds, at once. The bytes reach
    // the disk before the name does, so that a crash leaves either the earlier file or
    // the whole new one. A symbolic link under the name is replaced itself.
    Result<void> replace();

private:
    PendingFile(Folder folder, FileDescriptor file, std::string temporary, std::string name, FileUse use);

    // The temporary name has gone: nothing is left to remove.
    void placed();

    Folder m_folder;
    FileDescriptor m_file;
    std::string m_temporary; // empty once placed
    std::string m_name;
    FileUse m_use;
    std::size_t m_written { 0 };
};

// A new file on its way into the Downloads folder (created when missing), to be
// placed under a free name derived from the page-supplied `filename` (see save_name):
// a file for the user.
Result<PendingFile> pending_download(Environment const&, std::string_view filename);

// The same in the given Downloads folder, which must exist.
Result<PendingFile> pending_download(std::filesystem::path const& downloads, std::string_view filename);

// Removes from `folder` the temporary files that pending files of earlier runs, ended
// by a crash, a kill or a power cut before they were placed, left behind: those that
// nobody holds and that have not changed for a minute (see
// remove_abandoned_temporaries). A missing folder is left missing.
void remove_abandoned_pending_files(std::filesystem::path const& folder);

// Replaces the file `name` of `folder` with `bytes` as a whole, through a pending
// file (see PendingFile::replace): a write that fails leaves the earlier file.
Result<void> replace_file(
    std::filesystem::path const& folder, std::string name, std::string_view bytes, FileUse);

}
