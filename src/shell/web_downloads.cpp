/*
 * Saves each download of the web view into the Downloads folder without replacing existing files.
 * WebDownloads listens for the context's download-started signal and creates a TakenDownload for
 * each download, which owns itself. When WebKit asks for a destination, it gets a temporary file.
 * A failure is recorded, and on finished the file gets its final name, a toast is posted and the
 * object deletes itself. Its destructor disconnects its handlers and removes any temporary file
 * still left.
 */
#include "shell/web_downloads.h"

#include "app/window.h"
#include "shell/gobject_ptr.h"
#include "util/download_names.h"
#include "util/downloads_dir.h"
#include "util/file_io.h"
#include "util/file_placement.h"
#include "util/notices.h"

#include <unistd.h>

namespace quarn::shell {

namespace {

// One download of the web view, from its start to its final name.
class TakenDownload {
public:
    TakenDownload(WebKitDownload* download, Application& application, Environment environment)
        : m_download(GObjectPtr<WebKitDownload>::retain(download))
        , m_application(application)
        , m_environment(std::move(environment))
    {
        g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), this);
        g_signal_connect(download, "failed", G_CALLBACK(on_failed), this);
        g_signal_connect(download, "finished", G_CALLBACK(on_finished), this);
        notify(NoticeKind::Started);
    }
    TakenDownload(TakenDownload const&) = delete;
    TakenDownload& operator=(TakenDownload const&) = delete;
    ~TakenDownload()
    {
        // Disconnecting first keeps a later signal of the retained download from reaching freed
        // memory.
        g_signal_handlers_disconnect_by_data(m_download.get(), this);
        // A temporary name still set here means the download failed or could not be placed, so the
        // partial file is removed.
        if (!m_temporary.empty())
            unlinkat(m_folder.get(), m_temporary.c_str(), 0);
    }

private:
    void notify(NoticeKind kind)
    {
        (void)m_application.post_script(main_window_label, toast_call(notice_text(kind, m_environment)));
    }

    // The web view writes into a temporary file of ours; the file takes its final
    // name only once the download has finished.
    static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data)
    {
        auto* self = static_cast<TakenDownload*>(data);
        auto prepared = self->prepare(suggested ? suggested : "");
        if (!prepared) {
            g_warning("Can't save a download: %s", prepared.error().c_str());
            webkit_download_cancel(download);
            // Returning TRUE marks the destination as decided by this handler, in both branches.
            return TRUE;
        }
        GCharPtr uri(g_filename_to_uri(prepared->c_str(), nullptr, nullptr));
        // create_temporary has already created the file, empty, so WebKit must be allowed to
        // overwrite it.
        webkit_download_set_allow_overwrite(download, TRUE);
        webkit_download_set_destination(download, uri.get());
        return TRUE;
    }

    Result<std::string> prepare(std::string_view suggested)
    {
        auto folder_path = QUARN_TRY(ensure_downloads_dir(m_environment));
        // The folder stays open so that placing and unlinking later act on this same folder
        // through its descriptor.
        m_folder = QUARN_TRY(open_folder(folder_path.native()));
        m_name = save_name(suggested);
        // The returned descriptor is dropped at the end of this method, closing the file; WebKit
        // writes it again through the path.
        auto [file, temporary] = QUARN_TRY(create_temporary(m_folder.get(), m_name));
        m_temporary = std::move(temporary);
        return (folder_path / m_temporary).native();
    }

    static void on_failed(WebKitDownload*, GError*, gpointer data) { static_cast<TakenDownload*>(data)->m_failed = true; }

    // Comes after "failed" too: the one place where a download ends.
    static void on_finished(WebKitDownload*, gpointer data)
    {
        auto* self = static_cast<TakenDownload*>(data);
        bool saved = false;
        // An empty m_temporary means prepare never succeeded, so there is nothing to place.
        if (!self->m_failed && !self->m_temporary.empty()) {
            auto placed = place_without_replacing(self->m_folder.get(), self->m_temporary, self->m_name);
            if (placed)
                self->m_temporary.clear();
            saved = placed.ok();
        }
        self->notify(saved ? NoticeKind::Saved : NoticeKind::Failed);
        // The object was created with new in on_download_started and is freed only here.
        delete self;
    }

    GObjectPtr<WebKitDownload> m_download;
    Application& m_application;
    Environment m_environment;
    FileDescriptor m_folder;
    std::string m_name;
    std::string m_temporary;
    bool m_failed { false };
};

}

WebDownloads::WebDownloads(WebKitWebContext* context, Application& application, Environment environment)
    : m_context(context)
    , m_application(application)
    , m_environment(std::move(environment))
{
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), this);
}

WebDownloads::~WebDownloads() { g_signal_handlers_disconnect_by_data(m_context, this); }

void WebDownloads::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data)
{
    auto* self = static_cast<WebDownloads*>(data);
    // The object owns itself; on_finished deletes it.
    new TakenDownload(download, self->m_application, self->m_environment);
}

}
