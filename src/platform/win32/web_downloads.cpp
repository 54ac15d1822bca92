#include "platform/win32/web_downloads.h"

#include "app/download_notice.h"
#include "core/downloads/pending_file.h"
#include "platform/win32/co_text.h"
#include "platform/win32/com_callback.h"

#include <wrl/client.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

namespace quarn::win32 {

using Microsoft::WRL::ComPtr;

// A download between its start and the moment its destination is decided.
struct WebDownloads::Starting {
    ComPtr<ICoreWebView2DownloadStartingEventArgs> args;
    ComPtr<ICoreWebView2Deferral> deferral; // while the page is asked
    ComPtr<ICoreWebView2DownloadOperation> operation;
    std::string suggested_name;
    std::string window; // whose page is asked
};

namespace {

// Object and data addresses hold the page's own bytes. A click on an anchor that the
// page scripts made goes two ways: the scripts save its bytes through the binary
// command, and the web view follows it, which for these addresses usually means a
// download of its own.
bool is_in_page_address(std::wstring_view address)
{
    return address.starts_with(L"blob:") || address.starts_with(L"data:");
}

}

// A download from the moment the web view writes it: the file it writes and where
// it ends up.
struct WebDownloads::Transfer {
    std::optional<PendingFile> file;
    bool ended { false };
};

WebDownloads::WebDownloads(Application& application, Environment environment, Later later)
    : m_application(application)
    , m_environment(std::move(environment))
    , m_later(std::move(later))
    , m_self(std::make_shared<WebDownloads*>(this))
{
}

WebDownloads::~WebDownloads() = default;

void WebDownloads::start(
    ICoreWebView2DownloadStartingEventArgs* args, std::string const& window, AskPage const& ask_page)
{
    auto starting = std::make_unique<Starting>();
    starting->args = args;
    CoText address;
    CoText suggested;
    if (FAILED(args->get_DownloadOperation(&starting->operation))
        || FAILED(starting->operation->get_Uri(address.out()))
        || FAILED(args->get_ResultFilePath(suggested.out())))
        return;
    starting->suggested_name = path_to_utf8(std::filesystem::path(suggested.wide()).filename());
    // The program shows its own notices instead of the web view's download list.
    args->put_Handled(TRUE);
    if (!is_in_page_address(address.wide())) {
        take_over(*starting);
        return;
    }
    // The download waits, deferred, until the page has answered.
    if (FAILED(args->GetDeferral(&starting->deferral))) {
        take_over(*starting);
        return;
    }
    std::int64_t const id = ++m_last_question;
    starting->window = window;
    m_asking.emplace(id, std::move(starting));
    m_later(page_answer_limit, [self = std::weak_ptr(m_self), id] {
        if (auto const alive = self.lock())
            (*alive)->settle(id, false);
    });
    ask_page(id, address.utf8());
}

void WebDownloads::claim_answered(std::int64_t id, bool saved)
{
    settle(id, saved);
}

void WebDownloads::page_replaced(std::string_view window)
{
    std::vector<std::int64_t> gone;
    for (auto const& [id, starting] : m_asking) {
        if (starting->window == window)
            gone.push_back(id);
    }
    for (std::int64_t const id : gone)
        settle(id, false);
}

// A page that can't answer (it has gone, or its script failed) has saved nothing.
void WebDownloads::settle(std::int64_t id, bool saved)
{
    auto found = m_asking.find(id);
    if (found == m_asking.end())
        return;
    auto starting = std::move(found->second);
    m_asking.erase(found);
    if (saved)
        starting->args->put_Cancel(TRUE); // the page's scripts saved it already
    else
        take_over(*starting);
    starting->deferral->Complete();
}

// The web view writes into a temporary file of ours, which takes its final name only
// once the download has completed.
void WebDownloads::take_over(Starting& starting)
{
    (void)show_notice(m_application, m_environment, NoticeKind::Started);
    auto file = pending_download(m_environment, starting.suggested_name);
    if (!file) {
        std::fprintf(stderr, "Can't save a download: %s\n", file.error().c_str());
        starting.args->put_Cancel(TRUE);
        (void)show_notice(m_application, m_environment, NoticeKind::Failed);
        return;
    }
    auto transfer = std::make_shared<Transfer>();
    transfer->file.emplace(std::move(*file));
    std::erase_if(m_transfers, [](std::weak_ptr<Transfer> const& held) { return held.expired(); });
    m_transfers.push_back(transfer);
    transfer->file->release_for_writer();
    starting.args->put_ResultFilePath(transfer->file->temporary_path().c_str());
    Application* application = &m_application;
    Environment environment = m_environment;
    EventRegistrationToken token {};
    starting.operation->add_StateChanged(
        com_callback<ICoreWebView2StateChangedEventHandler>(IID_ICoreWebView2StateChangedEventHandler,
            [transfer, application, environment](ICoreWebView2DownloadOperation* operation, IUnknown*) {
                COREWEBVIEW2_DOWNLOAD_STATE state {};
                if (transfer->ended || FAILED(operation->get_State(&state))
                    || state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS)
                    return S_OK;
                transfer->ended = true;
                bool const saved = state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED
                    && transfer->file->place_under_free_name().ok();
                // An interrupted download leaves nothing: its temporary file goes here.
                transfer->file.reset();
                (void)show_notice(*application, environment, saved ? NoticeKind::Saved : NoticeKind::Failed);
                return S_OK;
            })
            .Get(),
        &token);
}

void WebDownloads::abandon()
{
    for (auto const& held : m_transfers) {
        if (auto const transfer = held.lock(); transfer && !transfer->ended) {
            transfer->ended = true;
            transfer->file.reset();
        }
    }
    m_transfers.clear();
}

}
