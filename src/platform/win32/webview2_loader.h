#pragma once

#include "core/result.h"

#include <windows.h>

#include <WebView2.h>

#include <filesystem>
#include <string>

namespace quarn::win32 {

// WebView2Loader.dll, loaded by its full path and held for as long as this object
// lives: the two entry points the shell needs, resolved by name.
class WebView2Loader {
public:
    using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
    using BrowserVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

    // Loads the loader from `folder` (never from the search path) and checks that a
    // runtime is installed; the error tells the user what is missing and what to do.
    static Result<WebView2Loader> load(std::filesystem::path const& folder, std::string const& product_name);

    WebView2Loader(WebView2Loader&&) noexcept;
    WebView2Loader& operator=(WebView2Loader&&) noexcept;
    ~WebView2Loader();

    CreateEnvironment create_environment() const { return m_create_environment; }
    // The version of the runtime that the environment will use, e.g. "131.0.2903.70".
    std::string const& runtime_version() const { return m_runtime_version; }

private:
    WebView2Loader() = default;

    HMODULE m_module { nullptr };
    CreateEnvironment m_create_environment { nullptr };
    std::string m_runtime_version;
};

// The folder of the running executable.
Result<std::filesystem::path> executable_folder();

// What the user reads when the loader cannot be loaded from `path` (system error
// `code`), when it lacks an entry point, and when no runtime is installed.
std::string loader_missing_message(
    std::string const& product_name, std::filesystem::path const& path, DWORD code);
std::string loader_broken_message(std::string const& product_name, std::filesystem::path const& path);
std::string runtime_missing_message(std::string const& product_name);

}
