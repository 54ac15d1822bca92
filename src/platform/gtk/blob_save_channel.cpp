/*
 * Receives the carrier's Blob-save messages for one window and turns each one into a download of
 * the Blob's object address through WebDownloads. The constructor connects on_message to the
 * reply-capable message signal for quarnBlobSave and registers that handler in the bridge's world.
 * The destructor disconnects and unregisters both, so no message reaches on_message after
 * destruction. Each message passes three checks in order: a blob: address, the window's page
 * access, and then the arguments. The first check that fails answers the reply with its error, and
 * nothing is saved.
 */
#include "platform/gtk/blob_save_channel.h"

#include "core/bridge/command_args.h"
#include "core/system/glib_ptr.h"
#include "platform/gtk/script_reply.h"
#include "platform/gtk/web_downloads.h"
#include "platform/gtk/web_extension/file_messages.h"
#include "platform/gtk/web_window.h"

#include <optional>
#include <string>

namespace quarn::shell {

namespace {

constexpr char const* handler_name = "quarnBlobSave";
constexpr char const* command = "download_file_by_binary";

// A string member of the message; nothing when it is missing or not a string.
std::optional<std::string> string_member(JSCValue* message, char const* name)
{
    if (!jsc_value_is_object(message))
        return std::nullopt;
    auto value = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, name));
    if (!jsc_value_is_string(value.get()))
        return std::nullopt;
    GCharPtr text(jsc_value_to_string(value.get()));
    return std::string(text.get());
}

// The call's arguments as the command reads them, with its bytes left out: the carrier
// puts an empty array in the Blob's place.
Result<BinaryDownloadParams> read_arguments(JSCValue* message)
{
    // The args are serialised to JSON and read by the same reader the command uses; a null JSON
    // result is passed on as an empty string.
    auto args = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, "args"));
    GCharPtr json(jsc_value_to_json(args.get(), 0));
    return read_binary_download_args(command, json ? json.get() : "");
}

}

BlobSaveChannel::BlobSaveChannel(
    WebWindow& window, WebKitUserContentManager* manager, WebDownloads& downloads)
    : m_window(window)
    , m_manager(manager)
    , m_downloads(downloads)
{
    g_signal_connect(
        manager, "script-message-with-reply-received::quarnBlobSave", G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        manager, handler_name, file_messages::bridge_world);
}

BlobSaveChannel::~BlobSaveChannel()
{
    g_signal_handlers_disconnect_by_data(m_manager, this);
    webkit_user_content_manager_unregister_script_message_handler_in_world(
        m_manager, handler_name, file_messages::bridge_world);
}

gboolean BlobSaveChannel::on_message(
    WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* webkit_reply, gpointer data)
{
    auto* self = static_cast<BlobSaveChannel*>(data);
    auto reply = ScriptReply::create(webkit_reply);
    // Only the carrier posts here, with an object address of its own making.
    auto address = string_member(message, "address");
    if (!address || !address->starts_with("blob:")) {
        reply->fail("malformed Blob save: `address` is not an object address");
        return TRUE;
    }
    if (auto access = self->m_window.page_access().check(); !access) {
        reply->fail(access.error());
        return TRUE;
    }
    auto params = read_arguments(message);
    if (!params) {
        reply->fail(params.error());
        return TRUE;
    }
    // The completion holds its own copy of reply and settles it with the save's outcome once
    // WebDownloads finishes, after on_message has already returned.
    self->m_downloads.save_blob(self->m_window.web_view(), *address,
        WebDownloads::BlobSave {
            std::move(params->filename), [reply](Result<void> outcome) { reply->settle(outcome); } });
    // TRUE on every path, refusals included, tells WebKit that this handler answers the reply.
    return TRUE;
}

}
