#include "platform/gtk/page_bridge.h"

#include "core/bridge/access_rule.h"
#include "core/bridge/base64.h"
#include "core/bridge/bridge_request.h"
#include "core/bridge/upload_store.h"
#include "core/downloads/downloads_scope.h"
#include "core/json/json_writer.h"
#include "platform/gtk/byte_uploads.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_loop.h"
#include "platform/gtk/script_reply.h"
#include "platform/gtk/user_scripts.h"
#include "platform/gtk/web_window.h"

#include <gio/gio.h>

namespace quarn::shell::embedded {
extern std::string_view const page_bridge_js;
extern std::string_view const bridge_carrier_js;
}

namespace quarn::shell {

namespace {

constexpr char const* handler_name = "quarnBridge";
// The carrier's own script world: page scripts cannot see the message handler.
constexpr char const* bridge_world = "quarn-bridge";

// `script` with `value` in place of its placeholder.
std::string filled_in(std::string_view script, std::string_view placeholder, std::string const& value)
{
    std::string filled(script);
    auto const at = filled.find(placeholder);
    if (at != std::string::npos)
        filled.replace(at, placeholder.size(), value);
    return filled;
}

std::string json_string(std::string_view text)
{
    std::string json;
    json::write_string(json, text);
    return json;
}

// The bytes of a binary save that the carrier sent as base64 beside the arguments.
// They are taken out of the message before it becomes JSON text, so the large
// string is never escaped and parsed again.
Result<std::optional<std::vector<std::uint8_t>>> take_carried_bytes(JSCValue* message)
{
    auto bytes = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, "base64Bytes"));
    if (jsc_value_is_undefined(bytes.get()))
        return std::optional<std::vector<std::uint8_t>>();
    if (!jsc_value_is_string(bytes.get()))
        return fail("malformed bridge request: `base64Bytes` is not a string");
    // As bytes of a known length: a C string would end at a NUL inside the text.
    GBytes* text = jsc_value_to_string_as_bytes(bytes.get());
    jsc_value_object_delete_property(message, "base64Bytes");
    gsize length = 0;
    auto const* data = static_cast<char const*>(g_bytes_get_data(text, &length));
    // Strictly: text that is not base64 is refused, never saved as the bytes a lenient
    // decoder makes of it.
    auto decoded = decode_base64(std::string_view(data ? data : "", length));
    g_bytes_unref(text);
    if (!decoded)
        return fail("malformed bridge request: `base64Bytes`: " + decoded.error());
    return std::optional(std::move(decoded).value());
}

// The token under which the page uploaded a binary save's bytes before its call
// (see ByteUploads), taken out of the message like the carried bytes.
Result<std::optional<std::string>> take_bytes_token(JSCValue* message)
{
    auto token = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, "bytesToken"));
    if (jsc_value_is_undefined(token.get()))
        return std::optional<std::string>();
    if (!jsc_value_is_string(token.get()))
        return fail("malformed bridge request: `bytesToken` is not a string");
    GCharPtr text(jsc_value_to_string(token.get()));
    jsc_value_object_delete_property(message, "bytesToken");
    if (!is_upload_token(text.get()))
        return fail("malformed bridge request: `bytesToken` is not an upload token");
    return std::optional<std::string>(text.get());
}

// The default browser takes web, mail and telephone addresses; nothing that could
// start a local program or open a local file.
Result<void> open_in_browser(std::string const& url)
{
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri)
        return fail("Not an absolute address: " + url);
    std::string const scheme = g_uri_get_scheme(uri);
    g_uri_unref(uri);
    if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel")
        return fail("Not allowed to open " + url);
    g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, nullptr, nullptr);
    return {};
}

}

PageBridge::PageBridge(WebWindow& window, WebKitUserContentManager* manager, BridgeServices services)
    : m_window(window)
    , m_manager(manager)
    , m_services(std::move(services))
    , m_reads(std::make_shared<ReadStore>(ReadStore::Limits {}))
{
    g_signal_connect(
        manager, "script-message-with-reply-received::quarnBridge", G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        manager, handler_name, bridge_world);
    add_user_script(manager,
        filled_in(embedded::page_bridge_js, "@FILE_LIMIT@", std::to_string(max_scoped_file_size)),
        WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, nullptr);
    add_user_script(manager, filled_in(embedded::bridge_carrier_js, "@UPLOAD_KEY@", ByteUploads::key()),
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, bridge_world);
}

PageBridge::~PageBridge()
{
    g_signal_handlers_disconnect_by_data(m_manager, this);
    webkit_user_content_manager_unregister_script_message_handler_in_world(
        m_manager, handler_name, bridge_world);
}

Result<void> PageBridge::check_access() const
{
    return check_page_access(
        m_services.config->remote_access, m_window.label(), m_window.committed_address());
}

gboolean PageBridge::on_message(
    WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer self)
{
    static_cast<PageBridge*>(self)->handle(message, reply);
    return TRUE;
}

void PageBridge::handle(JSCValue* message, WebKitScriptMessageReply* webkit_reply)
{
    auto reply = ScriptReply::create(webkit_reply);
    if (auto access = check_access(); !access) {
        reply->fail(access.error());
        return;
    }
    auto carried_bytes = take_carried_bytes(message);
    if (!carried_bytes) {
        reply->fail(carried_bytes.error());
        return;
    }
    auto bytes_token = take_bytes_token(message);
    if (!bytes_token) {
        reply->fail(bytes_token.error());
        return;
    }
    if (*carried_bytes && *bytes_token) {
        reply->fail("malformed bridge request: both `base64Bytes` and `bytesToken`");
        return;
    }
    GCharPtr json(jsc_value_to_json(message, 0));
    auto request = parse_bridge_request(json ? json.get() : "");
    if (!request) {
        reply->fail(request.error());
        return;
    }

    if ((*bytes_token || *carried_bytes) && !takes_bytes(request.value())) {
        reply->fail(std::string("malformed bridge request: `") + (*bytes_token ? "bytesToken" : "base64Bytes")
            + "` only comes with download_file_by_binary or writeFile");
        return;
    }
    if (*bytes_token) {
        auto uploaded = m_services.claim_upload(**bytes_token);
        if (!uploaded) {
            reply->fail(uploaded.error());
            return;
        }
        *carried_bytes = std::move(uploaded).value();
    }

    std::visit(
        [&](auto& operation) {
            using Operation = std::decay_t<decltype(operation)>;
            if constexpr (std::is_same_v<Operation, bridge::Invoke>) {
                // Commands of the shell's own plugins are not for remote pages.
                if (operation.command.starts_with("plugin:")) {
                    reply->fail("Not allowed by the scope");
                    return;
                }
                m_services.invoke(Invocation { std::move(operation.command),
                    std::move(operation.arguments_json),
                    [reply](Result<void> outcome) { reply->settle(outcome); }, std::move(*carried_bytes) });
            } else if constexpr (std::is_same_v<Operation, bridge::Open>) {
                reply->settle(open_in_browser(operation.url));
            } else if constexpr (std::is_same_v<Operation, bridge::StartDragging>) {
                m_window.start_dragging();
                reply->succeed("null");
            } else if constexpr (std::is_same_v<Operation, bridge::IsFullscreen>) {
                reply->succeed(m_window.is_fullscreen() ? "true" : "false");
            } else if constexpr (std::is_same_v<Operation, bridge::SetFullscreen>) {
                m_window.set_fullscreen(operation.flag);
                reply->succeed("null");
            } else if constexpr (std::is_same_v<Operation, bridge::ReadFile>) {
                // Read off the main loop, so that a large file holds up no other call, and
                // held for the carrier, which takes it in parts.
                auto downloads = m_services.downloads_dir();
                if (!downloads)
                    return reply->fail(downloads.error());
                m_files.spawn([reply, reads = std::weak_ptr(m_reads), folder = std::move(*downloads),
                                  name = std::move(operation.name)] {
                    auto bytes = read_scoped_file(folder, name);
                    if (!bytes)
                        return reply->fail(bytes.error());
                    run_on_main([reply, reads, bytes = std::move(bytes).value()]() mutable {
                        auto store = reads.lock();
                        if (!store)
                            return reply->fail("The window is closing");
                        auto const size = bytes.size();
                        auto token = store->hold(std::move(bytes), ReadStore::Clock::now());
                        if (!token)
                            return reply->fail(token.error());
                        // Frees the file if the carrier never takes it (the page went away).
                        g_timeout_add_seconds_full(
                            G_PRIORITY_DEFAULT, 61,
                            [](gpointer data) -> gboolean {
                                if (auto store = static_cast<std::weak_ptr<ReadStore>*>(data)->lock())
                                    store->expire(ReadStore::Clock::now());
                                return G_SOURCE_REMOVE;
                            },
                            new std::weak_ptr<ReadStore>(reads),
                            [](gpointer data) { delete static_cast<std::weak_ptr<ReadStore>*>(data); });
                        reply->succeed(
                            R"({"token":")" + *token + R"(","size":)" + std::to_string(size) + "}");
                    });
                });
            } else if constexpr (std::is_same_v<Operation, bridge::ReadPart>) {
                auto part = m_reads->part(operation.token, operation.offset, ReadStore::Clock::now());
                if (!part)
                    return reply->fail(part.error());
                reply->succeed_with_string(encode_base64(part->bytes));
            } else if constexpr (std::is_same_v<Operation, bridge::WriteFile>) {
                auto downloads = m_services.downloads_dir();
                if (!downloads)
                    return reply->fail(downloads.error());
                auto bytes = *carried_bytes ? std::move(**carried_bytes) : std::move(operation.bytes);
                m_files.spawn(
                    [reply, folder = std::move(*downloads), name = std::move(operation.name),
                        bytes = std::move(bytes)] { reply->settle(write_scoped_file(folder, name, bytes)); });
            } else if constexpr (std::is_same_v<Operation, bridge::AppName>) {
                reply->succeed(json_string(m_services.config->product_name));
            } else if constexpr (std::is_same_v<Operation, bridge::AppVersion>) {
                reply->succeed(json_string(m_services.config->version));
            }
        },
        request.value());
}

}
