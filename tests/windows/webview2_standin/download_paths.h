#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

namespace standin {

// The folder the browser saves downloads into while they run, each under its guid: one
// for the stand-in's process, in its temporary folder, with the Unix path that the
// browser (outside wine) knows it by. Removed when the last web view lets go of it.
class DownloadFolder {
public:
    // nullptr, said on standard error, when the folder cannot be made or has no Unix
    // path (not under wine).
    static std::shared_ptr<DownloadFolder> shared();
    DownloadFolder(DownloadFolder const&) = delete;
    DownloadFolder& operator=(DownloadFolder const&) = delete;
    ~DownloadFolder();

    std::wstring const& path() const { return m_path; }
    std::string const& unix_path() const { return m_unix_path; }
    // The file the browser writes for a download; empty when `guid` is not of the
    // browser's form (hexadecimal digits and dashes), so that it stays a name.
    std::wstring file_of(std::string const& guid) const;

private:
    DownloadFolder(std::wstring path, std::string unix_path);

    std::wstring m_path;
    std::string m_unix_path;
};

// A file name made from a server's suggestion that stays one name in the folder: no
// folder part, no character that Windows refuses in a name, no device name, never
// empty.
std::wstring safe_file_name(std::wstring_view suggested);

// Where the runtime saves a download unless the program says otherwise: the user's
// Downloads folder and the name, with " (n)" before its extension while that is taken.
// Empty when the Downloads folder is not known.
std::wstring default_result_path(std::wstring_view name);

}
