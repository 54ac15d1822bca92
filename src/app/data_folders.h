#pragma once

#include "core/config/environment.h"
#include "core/result.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace quarn {

// Where the desktop looks for the entries of programs to start at login, and the
// program's own file that such an entry starts.
struct AutostartPlace {
    std::filesystem::path folder; // may not exist yet
    std::filesystem::path program; // absolute, with no symbolic link left in it
};

// Where the program keeps its files on this desktop.
class DataFolders {
public:
    virtual ~DataFolders() = default;

    // The web view's profile folder of the product, created when nothing is in its
    // place, and private to the user where the system has modes (Linux). The error is
    // the fatal message start-up stops with.
    virtual Result<std::filesystem::path> prepare_data_dir(std::string_view product_name) = 0;

    // Makes the web view's cache folder ready where it is apart from the data dir,
    // private to the user like it. Windows keeps the cache inside the data dir.
    virtual void prepare_cache_dir(std::string_view /*product_name*/) { }

    // The folder of the window-state file; nothing when there is none to be had.
    virtual std::optional<std::filesystem::path> window_state_folder(std::string_view identifier) = 0;

    // The Downloads folder, created when missing. Called from the command tasks'
    // threads.
    virtual Result<std::filesystem::path> downloads_folder() = 0;

    // Removes the temporary files of saves that an earlier run, stopped by a crash
    // or a power cut, could not finish.
    virtual void remove_abandoned_downloads() = 0;

    // Fails, saying why, where the program cannot be started at login.
    virtual Result<AutostartPlace> autostart_place() = 0;
};

#ifdef _WIN32
// The folders of a Windows account, from its known folders: the data dir is
// <roaming application data>\<product name>, the window state lies in <roaming
// application data>\<identifier>, downloads go to the known folder Downloads.
class WindowsDataFolders final : public DataFolders {
public:
    Result<std::filesystem::path> prepare_data_dir(std::string_view product_name) override;
    std::optional<std::filesystem::path> window_state_folder(std::string_view identifier) override;
    Result<std::filesystem::path> downloads_folder() override;
    void remove_abandoned_downloads() override;
    // Not offered on Windows: always fails, saying so.
    Result<AutostartPlace> autostart_place() override;
};
#else
// The folders of a freedesktop desktop, from the XDG variables of the environment.
class XdgDataFolders final : public DataFolders {
public:
    explicit XdgDataFolders(Environment);

    Result<std::filesystem::path> prepare_data_dir(std::string_view product_name) override;
    void prepare_cache_dir(std::string_view product_name) override;
    std::optional<std::filesystem::path> window_state_folder(std::string_view identifier) override;
    Result<std::filesystem::path> downloads_folder() override;
    void remove_abandoned_downloads() override;
    // $XDG_CONFIG_HOME/autostart (~/.config/autostart), and the running program's
    // file (/proc/self/exe resolved): for a package, the path it installs the program
    // under, which an upgrade keeps.
    Result<AutostartPlace> autostart_place() override;

private:
    Environment m_environment;
};
#endif

}
