/*
 * Listens on one window's web view for the extension's file read and write messages. On the main
 * thread it checks their shape, their sender and the Downloads folder, then hands the file work to
 * `run_file_task`. A read opens the named file inside the folder, answers with its size and a
 * pipe's read end, then streams the file into the write end from that task. A write takes exactly
 * one descriptor of bytes and hands it to `write_sealed_file`. Every answer, success or error,
 * goes through `answer()`, which posts the reply to the main loop; errors are one string.
 */
#include "platform/gtk/file_channel.h"

#include "core/downloads/downloads_scope.h"
#include "core/system/glib_ptr.h"
#include "platform/gtk/file_pipe.h"
#include "platform/gtk/main_loop.h"
#include "platform/gtk/sealed_write.h"
#include "platform/gtk/web_extension/file_messages.h"
#include "platform/gtk/web_window.h"

#include <gio/gunixfdlist.h>

#include <string_view>

namespace quarn::shell {

namespace {

namespace messages = file_messages;

// Answers `message` from the main loop, from any thread: `parameters` (floating) and,
// when given, one descriptor, which the answer takes.
void answer(GObjectPtr<WebKitUserMessage> message, GVariant* parameters, FileDescriptor descriptor = {})
{
    // Sinks the floating reference so the variant lives until the main-loop task builds the reply,
    // whichever thread called. The descriptor is shared for the same reason.
    std::shared_ptr<GVariant> held(g_variant_ref_sink(parameters), g_variant_unref);
    auto const fd = std::make_shared<FileDescriptor>(std::move(descriptor));
    run_on_main([message = std::move(message), held = std::move(held), fd] {
        char const* name = webkit_user_message_get_name(message.get());
        WebKitUserMessage* reply = nullptr;
        GError* error = nullptr;
        auto descriptors = GObjectPtr<GUnixFDList>::adopt(g_unix_fd_list_new());
        // `g_unix_fd_list_append` keeps its own duplicate, so `fd` still owns the original. If the
        // append fails, the caller's parameters are dropped and a one-string error goes out under
        // the same message name.
        if (fd->valid() && g_unix_fd_list_append(descriptors.get(), fd->get(), &error) < 0) {
            std::string const text = std::string("Can't pass the file on: ") + error->message;
            g_error_free(error);
            reply = webkit_user_message_new(name, g_variant_new("(s)", text.c_str()));
        } else if (fd->valid()) {
            reply = webkit_user_message_new_with_fd_list(name, held.get(), descriptors.get());
        } else {
            reply = webkit_user_message_new(name, held.get());
        }
        webkit_user_message_send_reply(message.get(), reply);
    });
}

void answer_error(GObjectPtr<WebKitUserMessage> message, std::string const& error)
{
    answer(std::move(message), g_variant_new("(s)", error.c_str()));
}

// How long a read waits for the web process to take more of the file's bytes before
// it gives up: the page's bridge takes them as soon as its call is answered.
constexpr std::chrono::seconds stalled_after { 30 };

}

FileChannel::FileChannel(WebWindow& window, Services services)
    : m_window(window)
    , m_services(std::move(services))
{
    // `this` is the handler's data, which the destructor uses to disconnect exactly these
    // handlers.
    g_signal_connect(window.web_view(), "user-message-received", G_CALLBACK(on_message), this);
}

FileChannel::~FileChannel()
{
    // Only when the window still has a web view to disconnect from.
    if (m_window.web_view())
        g_signal_handlers_disconnect_by_data(m_window.web_view(), this);
}

gboolean FileChannel::on_message(WebKitWebView*, WebKitUserMessage* received, gpointer data)
{
    auto* self = static_cast<FileChannel*>(data);
    std::string_view const kind = webkit_user_message_get_name(received);
    bool const read = kind == messages::read;
    // `FALSE` leaves every other message name to the view's other handlers; from here on each
    // message is answered and `TRUE` is returned.
    if (!read && kind != messages::write)
        return FALSE;
    auto message = GObjectPtr<WebKitUserMessage>::retain(received);
    GVariant* parameters = webkit_user_message_get_parameters(received);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)"))) {
        answer_error(std::move(message), "malformed file request");
        return TRUE;
    }
    char const* name = nullptr;
    char const* sender = nullptr;
    // The `&s` strings point into `received`'s parameters, so `name` is copied into a
    // `std::string` before any task takes it.
    g_variant_get(parameters, "(&s&s)", &name, &sender);
    // The same rule as every bridge call: the committed page may use the bridge, and
    // the call came from that page.
    if (auto allowed = self->m_window.page_access().check_sender(sender); !allowed) {
        answer_error(std::move(message), allowed.error());
        return TRUE;
    }
    // Resolved here on the main thread; the task gets its own copy of the folder.
    auto downloads = self->m_services.downloads_dir();
    if (!downloads) {
        answer_error(std::move(message), downloads.error());
        return TRUE;
    }

    if (read) {
        self->m_services.run_file_task([message = std::move(message), folder = std::move(*downloads),
                                           name = std::string(name)]() mutable {
            auto file = open_scoped_file(folder, name);
            if (!file)
                return answer_error(std::move(message), file.error());
            auto pipe = new_file_pipe();
            if (!pipe)
                return answer_error(std::move(message), pipe.error());
            // The web process copies the bytes into the page's array as they come, and
            // never gets the user's file itself.
            answer(std::move(message), g_variant_new("(t)", static_cast<guint64>(file->size)),
                std::move(pipe->first));
            // Runs after the answer is queued and blocks this file task. It waits up to
            // `stalled_after` each time the pipe is full, until the web process drains it.
            send_file_to_pipe(*file, pipe->second, stalled_after);
        });
        return TRUE;
    }

    GUnixFDList* descriptors = webkit_user_message_get_fd_list(received);
    // Exactly one descriptor is accepted. `g_unix_fd_list_get` returns a duplicate that `memfd`
    // then owns, or -1 on failure, which makes it invalid.
    FileDescriptor memfd(descriptors && g_unix_fd_list_get_length(descriptors) == 1
            ? g_unix_fd_list_get(descriptors, 0, nullptr)
            : -1);
    if (!memfd.valid()) {
        answer_error(std::move(message), "malformed file write: no bytes came with it");
        return TRUE;
    }
    self->m_services.run_file_task(
        [message = std::move(message), folder = std::move(*downloads), name = std::string(name),
            memfd = std::make_shared<FileDescriptor>(std::move(memfd))]() mutable {
            auto written = write_sealed_file(folder, name, std::move(*memfd));
            if (!written)
                return answer_error(std::move(message), written.error());
            // Success answers an empty tuple, unlike the one-string error answers.
            answer(std::move(message), g_variant_new("()"));
        });
    return TRUE;
}

}
