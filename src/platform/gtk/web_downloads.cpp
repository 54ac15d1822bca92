#include "platform/gtk/web_downloads.h"

#include "app/download_notice.h"
#include "app/save_tracker.h"
#include "core/downloads/blob_attempts.h"
#include "core/downloads/download_names.h"
#include "core/downloads/pending_file.h"
#include "core/system/glib_ptr.h"
#include "generated/gtk_scripts.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace quarn::shell {

namespace {

// Object and data addresses hold the page's own bytes. A click on an anchor that the page
// scripts made goes two ways: the scripts save its bytes through the binary command, and
// the web view follows it, which for these addresses usually means a download of its own.
bool is_in_page_address(char const* address)
{
    return g_str_has_prefix(address, "blob:") || g_str_has_prefix(address, "data:");
}

// One download of the web view, from its start to its final name. A download of an
// in-page address waits for the page's answer whether its scripts have saved that click
// already; until then nothing is shown and no destination is given, and a download the
// scripts have saved is cancelled without a word.
class TakenDownload {
public:
    TakenDownload(WebKitDownload* download, Application& application, Environment environment)
        : m_download(GObjectPtr<WebKitDownload>::retain(download))
        , m_application(application)
        , m_environment(std::move(environment))
    {
        connect();
        WebKitWebView* view = webkit_download_get_web_view(download);
        char const* address = webkit_uri_request_get_uri(webkit_download_get_request(download));
        if (view && address && is_in_page_address(address) && g_utf8_validate(address, -1, nullptr))
            ask_page(view, address);
        else
            take_over();
    }

    // Takes a carrier's Blob save back to try again, when its download found nothing at
    // its address.
    using Again = std::function<void(WebKitWebView*, WebDownloads::BlobSave)>;

    // The download of a carrier's Blob save, which the program started itself: saved
    // under the name of `save`, whose Started notice is shown already. When the web view
    // finds nothing at the address, the save goes to `again` without a word, unless it
    // has tried enough (no `again`).
    TakenDownload(WebKitDownload* download, Application& application, Environment environment,
        WebDownloads::BlobSave save, Again again)
        : m_download(GObjectPtr<WebKitDownload>::retain(download))
        , m_application(application)
        , m_environment(std::move(environment))
        , m_name(std::move(save.filename))
        , m_done(std::move(save.done))
        , m_again(std::move(again))
    {
        connect();
    }

    TakenDownload(TakenDownload const&) = delete;
    TakenDownload& operator=(TakenDownload const&) = delete;
    ~TakenDownload()
    {
        // A question still on its way must not come back to this object.
        g_cancellable_cancel(m_page_question.get());
        g_signal_handlers_disconnect_by_data(m_download.get(), this);
    }

private:
    void connect()
    {
        g_signal_connect(m_download.get(), "decide-destination", G_CALLBACK(on_decide_destination), this);
        g_signal_connect(m_download.get(), "failed", G_CALLBACK(on_failed), this);
        g_signal_connect(m_download.get(), "finished", G_CALLBACK(on_finished), this);
        g_signal_connect(m_download.get(), "received-data", G_CALLBACK(on_received_data), this);
    }

    enum class Stage {
        AskingPage,
        TakenOver,
        Dropped,
    };

    void notify(NoticeKind kind) { (void)show_notice(m_application, m_environment, kind); }

    // The scripts note a click they save while it is being dispatched, before the web view
    // follows it, so the note is there when the question comes. The answer waits for the
    // end of the scripts' own save, and says whether the native side saved the file.
    void ask_page(WebKitWebView* view, char const* address)
    {
        m_stage = Stage::AskingPage;
        m_page_question = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
        GVariantDict arguments;
        g_variant_dict_init(&arguments, nullptr);
        g_variant_dict_insert(&arguments, "address", "s", address);
        webkit_web_view_call_async_javascript_function(view, embedded::web_downloads_claim_js.data(),
            static_cast<gssize>(embedded::web_downloads_claim_js.size()), g_variant_dict_end(&arguments),
            nullptr, "platform/gtk/web_downloads_claim.js", m_page_question.get(), on_page_answer, this);
    }

    static void on_page_answer(GObject* view, GAsyncResult* result, gpointer data)
    {
        GErrorPtr error;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(view), result, error.out());
        auto answer = GObjectPtr<JSCValue>::adopt(value);
        // Cancelled only by the destructor: `data` is gone.
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
            return;
        auto* self = static_cast<TakenDownload*>(data);
        // A page that can't answer (it has gone, or has no page scripts) has saved nothing.
        bool const saved_by_page
            = answer && jsc_value_is_boolean(answer.get()) && jsc_value_to_boolean(answer.get());
        if (saved_by_page) {
            self->m_stage = Stage::Dropped;
            webkit_download_cancel(self->m_download.get());
        } else {
            self->take_over();
        }
    }

    void take_over()
    {
        m_stage = Stage::TakenOver;
        notify(NoticeKind::Started);
        if (m_suggested_name)
            choose_destination(*std::exchange(m_suggested_name, std::nullopt));
    }

    // The web view writes into a temporary file of ours; the file takes its final
    // name only once the download has finished.
    static gboolean on_decide_destination(WebKitDownload*, gchar* suggested, gpointer data)
    {
        auto* self = static_cast<TakenDownload*>(data);
        // Decided later, once the page has answered: the download waits until then.
        if (self->m_stage == Stage::AskingPage)
            self->m_suggested_name = suggested ? suggested : "";
        else if (self->m_stage == Stage::TakenOver)
            self->choose_destination(suggested ? suggested : "");
        return TRUE;
    }

    void choose_destination(std::string_view suggested)
    {
        // The body of an HTTP error is an error page, not the file: the download fails.
        std::string_view const name = m_name ? std::string_view(*m_name) : suggested;
        // The desktop follows the save from here; its Cancel stops the web view's download.
        m_tracker.emplace(m_application.save_display(), save_name(name),
            [download = m_download] { webkit_download_cancel(download.get()); });
        if (WebKitURIResponse* response = webkit_download_get_response(m_download.get());
            response && webkit_uri_response_get_status_code(response) >= 400) {
            m_failure = { SaveFailureKind::ServerStatus, "", webkit_uri_response_get_status_code(response) };
            webkit_download_cancel(m_download.get());
            return;
        }
        auto prepared = prepare(name);
        if (!prepared) {
            g_warning("Can't save a download: %s", prepared.error().c_str());
            m_error = prepared.error();
            m_failure = { SaveFailureKind::Disk, prepared.error() };
            webkit_download_cancel(m_download.get());
            return;
        }
        GCharPtr uri(g_filename_to_uri(prepared->c_str(), nullptr, nullptr));
        webkit_download_set_allow_overwrite(m_download.get(), TRUE);
        webkit_download_set_destination(m_download.get(), uri.get());
    }

    Result<std::string> prepare(std::string_view suggested)
    {
        m_file.emplace(QUARN_TRY(pending_download(m_environment, suggested)));
        return m_file->temporary_path().native();
    }

    static void on_failed(WebKitDownload*, GError* error, gpointer data)
    {
        auto* self = static_cast<TakenDownload*>(data);
        self->m_failed = true;
        if (error && self->m_error.empty())
            self->m_error = error->message;
        // A failure of the program's own making has said what it was already.
        if (self->m_failure || !error)
            return;
        if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION))
            self->m_failure = { SaveFailureKind::Disk, error->message };
        else if (!g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
            self->m_failure = { SaveFailureKind::Transfer, error->message };
    }

    static void on_received_data(WebKitDownload* download, guint64, gpointer data)
    {
        auto* self = static_cast<TakenDownload*>(data);
        if (!self->m_tracker)
            return;
        SaveProgress progress { webkit_download_get_received_data_length(download), std::nullopt };
        if (WebKitURIResponse* response = webkit_download_get_response(download)) {
            if (guint64 const length = webkit_uri_response_get_content_length(response); length > 0)
                progress.expected = length;
        }
        self->m_tracker->received(progress);
    }

    // A carrier's Blob save whose download failed before the web view had anything at
    // its address: neither a response nor a file. The address may not have reached the
    // web view's network process yet, or has gone.
    bool found_nothing() const
    {
        return m_done && m_failed && m_failure && !m_file && !webkit_download_get_response(m_download.get());
    }

    // Comes after "failed" too: the one place where a download ends.
    static void on_finished(WebKitDownload*, gpointer data)
    {
        auto* self = static_cast<TakenDownload*>(data);
        // Only a download that showed its start tells how it ended.
        if (self->m_stage != Stage::TakenOver) {
            delete self;
            return;
        }
        if (self->found_nothing() && self->m_again) {
            self->m_again(webkit_download_get_web_view(self->m_download.get()),
                WebDownloads::BlobSave { std::move(*self->m_name), std::move(self->m_done) });
            delete self;
            return;
        }
        if (self->found_nothing() && self->m_error.empty())
            self->m_error = "The web view found no Blob to save";
        Result<void> outcome = fail(self->m_error.empty() ? "The download failed" : self->m_error);
        std::optional<std::filesystem::path> saved;
        if (!self->m_failed && self->m_file) {
            auto const folder = self->m_file->temporary_path().parent_path();
            if (auto placed = self->m_file->place_under_free_name(); placed) {
                outcome = {};
                saved = folder / *placed;
            } else {
                outcome = fail(placed.error());
                self->m_failure = { SaveFailureKind::Disk, placed.error() };
            }
        }
        self->notify(outcome ? NoticeKind::Saved : NoticeKind::Failed);
        if (self->m_tracker) {
            if (saved)
                self->m_tracker->saved(*saved);
            else if (self->m_failure)
                self->m_tracker->failed(*self->m_failure);
            else
                self->m_tracker->cancelled();
        }
        if (self->m_done)
            self->m_done(std::move(outcome));
        delete self;
    }

    GObjectPtr<WebKitDownload> m_download;
    Application& m_application;
    Environment m_environment;
    // Where the web view writes; removed with this object unless it has been placed.
    std::optional<PendingFile> m_file;
    bool m_failed { false };
    Stage m_stage { Stage::TakenOver };
    GObjectPtr<GCancellable> m_page_question;
    std::optional<std::string> m_suggested_name; // while the page is being asked
    std::optional<std::string> m_name; // a carrier's save: the name it goes under
    std::function<void(Result<void>)> m_done; // a carrier's save: who hears how it ended
    Again m_again; // a carrier's save: where it tries again
    std::string m_error; // why the download failed, when it did
    std::optional<SaveTracker> m_tracker; // once the download has a name
    std::optional<SaveFailure> m_failure; // what failed, unless the user cancelled
};

}

namespace {

// Marks the downloads of the carrier's Blob saves, which have their owner from the start.
constexpr char const* blob_save_key = "quarn-blob-save";

}

// A Blob save waiting to try again. The window may go meanwhile: the view is held weakly.
struct WebDownloads::Retry {
    Retry(WebDownloads& owner, WebKitWebView* view, std::string address, BlobSave save, unsigned attempt)
        : owner(owner)
        , address(std::move(address))
        , save(std::move(save))
        , attempt(attempt)
    {
        g_weak_ref_init(&this->view, view);
    }
    Retry(Retry const&) = delete;
    Retry& operator=(Retry const&) = delete;
    ~Retry()
    {
        if (source)
            g_source_remove(source);
        g_weak_ref_clear(&view);
    }

    WebDownloads& owner;
    GWeakRef view;
    std::string address;
    BlobSave save;
    unsigned attempt;
    guint source { 0 };
};

void WebDownloads::save_blob(WebKitWebView* view, std::string const& address, BlobSave save)
{
    (void)show_notice(m_application, m_environment, NoticeKind::Started);
    // A C path would end at a NUL byte and save under another name than the page asked
    // for: as with the binary save command, the save starts and fails.
    if (save.filename.find('\0') != std::string::npos) {
        (void)show_notice(m_application, m_environment, NoticeKind::Failed);
        save.done(fail("The file name holds a NUL character"));
        return;
    }
    download_blob(view, address, std::move(save), 0);
}

void WebDownloads::download_blob(
    WebKitWebView* view, std::string const& address, BlobSave save, unsigned attempt)
{
    auto download = GObjectPtr<WebKitDownload>::adopt(webkit_web_view_download_uri(view, address.c_str()));
    g_object_set_data(G_OBJECT(download.get()), blob_save_key, GINT_TO_POINTER(1));
    TakenDownload::Again again;
    if (pause_before_blob_attempt(attempt + 1)) {
        again = [this, address, attempt](WebKitWebView* view, BlobSave save) {
            retry_later(view, address, std::move(save), attempt + 1);
        };
    }
    // Connected before the download starts; it deletes itself once the download ends.
    new TakenDownload(download.get(), m_application, m_environment, std::move(save), std::move(again));
}

void WebDownloads::retry_later(WebKitWebView* view, std::string address, BlobSave save, unsigned attempt)
{
    auto& retry = *m_retries.emplace_back(
        std::make_unique<Retry>(*this, view, std::move(address), std::move(save), attempt));
    auto const pause = static_cast<guint>(pause_before_blob_attempt(attempt)->count());
    retry.source = g_timeout_add(pause, on_retry, &retry);
}

gboolean WebDownloads::on_retry(gpointer data)
{
    auto* due = static_cast<Retry*>(data);
    due->source = 0;
    auto& retries = due->owner.m_retries;
    auto found = std::find_if(
        retries.begin(), retries.end(), [due](auto const& retry) { return retry.get() == due; });
    std::unique_ptr<Retry> retry = std::move(*found);
    retries.erase(found);
    WebDownloads& self = retry->owner;
    auto view = GObjectPtr<WebKitWebView>::adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&retry->view)));
    if (!view) {
        (void)show_notice(self.m_application, self.m_environment, NoticeKind::Failed);
        retry->save.done(fail("The window closed before the Blob was saved"));
        return G_SOURCE_REMOVE;
    }
    self.download_blob(view.get(), retry->address, std::move(retry->save), retry->attempt);
    return G_SOURCE_REMOVE;
}

WebDownloads::WebDownloads(WebKitWebContext* context, Application& application, Environment environment)
    : m_context(context)
    , m_application(application)
    , m_environment(std::move(environment))
{
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), this);
}

WebDownloads::~WebDownloads()
{
    g_signal_handlers_disconnect_by_data(m_context, this);
}

void WebDownloads::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data)
{
    if (g_object_get_data(G_OBJECT(download), blob_save_key))
        return;
    auto* self = static_cast<WebDownloads*>(data);
    new TakenDownload(download, self->m_application, self->m_environment);
}

}
