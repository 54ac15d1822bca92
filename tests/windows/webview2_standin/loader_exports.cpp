// The loader's two exports that the program calls: the runtime's version, and the
// environment over the browser that WEBVIEW2_STANDIN_DEVTOOLS names. Without that
// variable the stand-in behaves as a machine without the runtime.
#include "devtools.h"
#include "environment.h"
#include "text.h"
#include "ui_queue.h"

#include <WebView2.h>
#include <shlobj.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// The browser this stand-in is built and tested with; the environment reports the
// running browser's own version.
constexpr wchar_t browser_version[] = L"156.0.0.0";

// One queue for the program's UI thread, for the life of the process: a completion
// posted on it must outlive everything the stand-in made.
std::shared_ptr<standin::UiQueue> ui_queue()
{
    static auto* queue = new std::shared_ptr<standin::UiQueue>(standin::UiQueue::create());
    return *queue;
}

// The folder the runtime would use without one: beside the program, named after it.
std::wstring default_user_data_folder()
{
    std::vector<wchar_t> path(32768);
    DWORD const length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    std::wstring program(path.data(), length);
    auto const dot = program.rfind(L'.');
    return (dot == std::wstring::npos ? program : program.substr(0, dot)) + L".WebView2";
}

// The user data folder is made when missing and must take files, as the runtime's
// profile does; the error, as an HRESULT, when it cannot. (The browser keeps its
// profile elsewhere: the folder is checked and made, never filled.)
HRESULT prepare_user_data_folder(std::wstring const& folder)
{
    int const made = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS)
        return HRESULT_FROM_WIN32(made);
    DWORD const attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return HRESULT_FROM_WIN32(GetLastError());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return HRESULT_FROM_WIN32(ERROR_DIRECTORY);
    std::wstring const probe = folder + L"\\.webview2-standin-write-check";
    HANDLE const file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return HRESULT_FROM_WIN32(GetLastError());
    CloseHandle(file);
    return S_OK;
}

void complete(ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler, HRESULT result)
{
    ui_queue()->post([handler, result] { handler->Invoke(result, nullptr); });
}

}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version)
{
    if (!version)
        return E_POINTER;
    *version = nullptr;
    if (standin::DevTools::endpoint_from_environment().empty())
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return standin::co_text(standin::to_utf8(browser_version), version);
}

// Completes on the UI thread from its message loop, never inside this call, as the
// runtime does; a folder it cannot use fails the completion, not the call.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR, PCWSTR user_data_folder,
        ICoreWebView2EnvironmentOptions*, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler)
{
    if (!handler)
        return E_POINTER;
    std::string const endpoint = standin::DevTools::endpoint_from_environment();
    if (endpoint.empty())
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> held(handler);
    std::wstring const folder
        = user_data_folder && *user_data_folder ? std::wstring(user_data_folder) : default_user_data_folder();
    if (HRESULT const usable = prepare_user_data_folder(folder); FAILED(usable)) {
        std::fprintf(stderr, "webview2-standin: the user data folder %s cannot be used (0x%08lx)\n",
            standin::to_utf8(folder).c_str(), static_cast<unsigned long>(usable));
        complete(held, usable);
        return S_OK;
    }
    auto devtools = standin::DevTools::connect(endpoint, ui_queue());
    if (!devtools) {
        complete(held, HRESULT_FROM_WIN32(ERROR_CONNECTION_REFUSED));
        return S_OK;
    }
    devtools->call("Browser.getVersion", standin::Json::object(), {},
        [held, devtools](standin::Json const& result, std::string const& error) {
            if (!error.empty()) {
                std::fprintf(stderr, "webview2-standin: the browser does not answer: %s\n", error.c_str());
                held->Invoke(E_FAIL, nullptr);
                return;
            }
            // "HeadlessChrome/156.0.7390.54": the version alone.
            std::string version = result.value("product", "");
            if (auto const slash = version.find('/'); slash != std::string::npos)
                version.erase(0, slash + 1);
            ComPtr<ICoreWebView2Environment> environment;
            environment.Attach(standin::Environment::make<standin::Environment>(
                devtools, version, result.value("userAgent", "")));
            held->Invoke(S_OK, environment.Get());
        });
    return S_OK;
}
