/*
 * Loads WebView2Loader.dll from a given folder, resolves by name the environment factory and the
 * version query, and asks for the installed runtime's version, so that a missing runtime fails
 * here rather than later. Each failure comes back as a message that names the product and tells
 * the user what to install again. The object owns the module: moves hand it over, and the
 * destructor frees it, so the stored factory is callable only while the object lives.
 */
#include "platform/win32/webview2_loader.h"

#include "platform/win32/system_error.h"
#include "platform/win32/wide_text.h"

#include <utility>
#include <vector>

namespace quarn::win32 {

namespace {

// Joined to the given folder, never looked up by name alone.
constexpr wchar_t loader_file_name[] = L"WebView2Loader.dll";

}

std::string loader_missing_message(
    std::string const& product_name, std::filesystem::path const& path, DWORD code)
{
    return product_name + " cannot load " + path_to_utf8(path) + " (" + system_message(code)
        + "): WebView2Loader.dll belongs beside the program's executable; install " + product_name + " again";
}

std::string loader_broken_message(std::string const& product_name, std::filesystem::path const& path)
{
    return path_to_utf8(path) + " is not the WebView2 loader " + product_name + " needs; install "
        + product_name + " again";
}

std::string runtime_missing_message(std::string const& product_name)
{
    return product_name
        + " needs the Microsoft Edge WebView2 Runtime, which is not installed: install the WebView2 Runtime "
          "(Evergreen) and start "
        + product_name + " again";
}

Result<std::filesystem::path> executable_folder()
{
    // Starts at MAX_PATH and doubles while the name is cut short: 260, 520 and so on up to 33280,
    // past which the loop gives up.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD const length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return fail("cannot find the program's own file: " + system_message(GetLastError()));
        // A name cut short returns the buffer's full size, so a shorter length means the whole
        // name fit.
        if (length < buffer.size())
            return std::filesystem::path(std::wstring(buffer.data(), length)).parent_path();
        // Path names run to about 32767 characters, so a buffer this big that is still full ends
        // the search.
        if (buffer.size() >= 32768)
            return fail("the program's own file name is too long");
        buffer.resize(buffer.size() * 2);
    }
}

Result<WebView2Loader> WebView2Loader::load(
    std::filesystem::path const& folder, std::string const& product_name)
{
    std::filesystem::path const path = folder / loader_file_name;
    WebView2Loader loader;
    // A full path, and only the system folder for the loader's own imports: no DLL of
    // the current folder or the search path takes its place.
    loader.m_module = LoadLibraryExW(
        path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!loader.m_module)
        return fail(loader_missing_message(product_name, path, GetLastError()));

    // The loader's exports are plain functions of known signatures; GetProcAddress
    // hands them over as a generic function pointer.
    auto create = GetProcAddress(loader.m_module, "CreateCoreWebView2EnvironmentWithOptions");
    auto version = GetProcAddress(loader.m_module, "GetAvailableCoreWebView2BrowserVersionString");
    // The local loader is destroyed on this return, freeing the module it already holds.
    if (!create || !version)
        return fail(loader_broken_message(product_name, path));
    loader.m_create_environment = reinterpret_cast<CreateEnvironment>(reinterpret_cast<void (*)()>(create));
    auto const browser_version = reinterpret_cast<BrowserVersion>(reinterpret_cast<void (*)()>(version));

    LPWSTR found = nullptr;
    // A null first argument asks about the runtime installed on the machine rather than one in a
    // given folder.
    HRESULT const result = browser_version(nullptr, &found);
    // A success without a string still counts as no runtime, and any string handed back is freed
    // with CoTaskMemFree on both paths.
    if (FAILED(result) || !found) {
        if (found)
            CoTaskMemFree(found);
        return fail(runtime_missing_message(product_name));
    }
    loader.m_runtime_version = to_utf8(std::wstring_view(found));
    CoTaskMemFree(found);
    return loader;
}

// The source ends with a null module, so its destructor frees nothing.
WebView2Loader::WebView2Loader(WebView2Loader&& other) noexcept
    : m_module(std::exchange(other.m_module, nullptr))
    , m_create_environment(std::exchange(other.m_create_environment, nullptr))
    , m_runtime_version(std::move(other.m_runtime_version))
{
}

WebView2Loader& WebView2Loader::operator=(WebView2Loader&& other) noexcept
{
    // Without this check, moving an object into itself would free the module it then keeps.
    if (this != &other) {
        if (m_module)
            FreeLibrary(m_module);
        m_module = std::exchange(other.m_module, nullptr);
        m_create_environment = std::exchange(other.m_create_environment, nullptr);
        m_runtime_version = std::move(other.m_runtime_version);
    }
    return *this;
}

WebView2Loader::~WebView2Loader()
{
    if (m_module)
        FreeLibrary(m_module);
}

}
