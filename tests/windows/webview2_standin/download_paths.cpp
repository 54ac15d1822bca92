/*
 * Prepares the places a download passes through: one folder per process in the temporary folder,
 * shared by every holder of DownloadFolder::shared and known by its Windows and Unix paths; a
 * guid-named file in it for each download; and a final path in the user's Downloads folder.
 * safe_file_name turns a suggested name into one plain file name, and default_result_path finds a
 * free path for it.
 */
#include "download_paths.h"

#include "text.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cwctype>

namespace standin {

namespace {

// wine's own export of kernel32, looked up at run time: a Windows import library does
// not know it.
std::string unix_path_of(std::wstring const& path)
{
    using UnixFileName = char*(CDECL*)(LPCWSTR);
    FARPROC const found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    if (!found)
        return {};
    // Through void (*)(), which converts to any function pointer type without a warning.
    auto const unix_file_name = reinterpret_cast<UnixFileName>(reinterpret_cast<void (*)()>(found));
    // The string is released with HeapFree, so it is copied first.
    char* unix_path = unix_file_name(path.c_str());
    if (!unix_path)
        return {};
    std::string copy(unix_path);
    HeapFree(GetProcessHeap(), 0, unix_path);
    return copy;
}

bool is_device_name(std::wstring_view stem)
{
    std::wstring name(stem);
    std::transform(name.begin(), name.end(), name.begin(), [](wchar_t c) { return std::towupper(c); });
    for (std::wstring_view device : { L"CON", L"PRN", L"AUX", L"NUL" })
        if (name == device)
            return true;
    // COM and LPT take one digit from 1 to 9: "com3" uppercases to "COM3" and is a device, "COM0"
    // and "COM10" are not.
    return name.size() == 4 && (name.starts_with(L"COM") || name.starts_with(L"LPT")) && name[3] >= L'1'
        && name[3] <= L'9';
}

std::wstring downloads_folder()
{
    PWSTR path = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_CREATE, nullptr, &path)))
        return {};
    std::wstring copy(path);
    CoTaskMemFree(path);
    return copy;
}

}

std::shared_ptr<DownloadFolder> DownloadFolder::shared()
{
    static std::weak_ptr<DownloadFolder> current;
    // While any holder keeps the folder, every call returns that same object; after the last one
    // lets go, the next call makes it anew.
    if (auto folder = current.lock())
        return folder;
    wchar_t temporary[MAX_PATH + 1] {};
    DWORD const length = GetTempPathW(MAX_PATH + 1, temporary);
    // GetTempPathW returns the length without the terminator, or the size it needs when the buffer
    // is too small, so a length above MAX_PATH means nothing usable was written.
    if (length == 0 || length > MAX_PATH) {
        std::fprintf(stderr, "webview2-standin: no temporary folder for downloads\n");
        return nullptr;
    }
    // The temporary path ends with a backslash, so the name follows it directly, as
    // "webview2-standin-downloads-1234" for process 1234; an existing folder of that name is
    // reused below.
    std::wstring path = std::wstring(temporary, length) + L"webview2-standin-downloads-"
        + std::to_wstring(GetCurrentProcessId());
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        std::fprintf(stderr, "webview2-standin: cannot make the download folder %s (error %lu)\n",
            to_utf8(path).c_str(), GetLastError());
        return nullptr;
    }
    std::string unix_path = unix_path_of(path);
    if (unix_path.empty()) {
        std::fprintf(stderr, "webview2-standin: the download folder has no Unix path (not under wine)\n");
        RemoveDirectoryW(path.c_str());
        return nullptr;
    }
    std::shared_ptr<DownloadFolder> folder(new DownloadFolder(std::move(path), std::move(unix_path)));
    current = folder;
    return folder;
}

DownloadFolder::DownloadFolder(std::wstring path, std::string unix_path)
    : m_path(std::move(path))
    , m_unix_path(std::move(unix_path))
{
}

// Every download has left it by then: moved to its result path or deleted.
DownloadFolder::~DownloadFolder()
{
    RemoveDirectoryW(m_path.c_str());
}

std::wstring DownloadFolder::file_of(std::string const& guid) const
{
    // Example: "3f2a-9c" gives the folder path with a backslash and "3f2a-9c" appended, while
    // "..\x" or a guid longer than 64 characters gives an empty string.
    bool const plain = !guid.empty() && guid.size() <= 64
        && std::all_of(guid.begin(), guid.end(),
            [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == '-'; });
    if (!plain)
        return {};
    return m_path + L"\\" + to_wide(guid);
}

std::wstring safe_file_name(std::wstring_view suggested)
{
    std::size_t const last_separator = suggested.find_last_of(L"\\/");
    if (last_separator != std::wstring_view::npos)
        suggested.remove_prefix(last_separator + 1);
    std::wstring name;
    for (wchar_t c : suggested)
        name += (c < 0x20 || std::wstring_view(L"<>:\"|?*").find(c) != std::wstring_view::npos) ? L'_' : c;
    // Windows drops trailing dots and spaces from a name, and a name of dots names a folder.
    while (!name.empty() && (name.back() == L'.' || name.back() == L' '))
        name.pop_back();
    // Example: "..." loses every trailing dot above and so becomes "download".
    if (name.empty())
        return L"download";
    // Only the part before the first dot is checked: "C:\tmp\con.txt" keeps "con.txt" and becomes
    // "_con.txt".
    if (is_device_name(name.substr(0, name.find(L'.'))))
        name.insert(0, L"_");
    return name;
}

std::wstring default_result_path(std::wstring_view name)
{
    std::wstring const folder = downloads_folder();
    if (folder.empty())
        return {};
    std::wstring const file(name);
    std::size_t const dot = file.rfind(L'.');
    // A leading dot is no extension: ".bashrc" gives ".bashrc (1)", and "archive.tar.gz" splits
    // into "archive.tar" and ".gz".
    std::wstring const stem = dot == std::wstring::npos || dot == 0 ? file : file.substr(0, dot);
    std::wstring const extension = stem.size() == file.size() ? std::wstring() : file.substr(dot);
    std::wstring candidate = folder + L"\\" + file;
    // While the candidate exists, numbers from 1 are tried: a taken "report.pdf" gives "report
    // (1).pdf", then "report (2).pdf"; the loop stops after making " (999)" and returns that.
    for (int taken = 1; taken < 1000 && GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES;
         ++taken)
        candidate = folder + L"\\" + stem + L" (" + std::to_wstring(taken) + L")" + extension;
    return candidate;
}

}
