#include "platform/gtk/page_bridge.h"

#include "core/bridge/bridge_request.h"
#include "core/downloads/downloads_scope.h"
#include "core/system/glib_ptr.h"
#include "generated/gtk_scripts.h"
#include "platform/gtk/byte_uploads.h"
#include "platform/gtk/script_reply.h"
#include "platform/gtk/user_scripts.h"
#include "platform/gtk/web_extension/file_messages.h"
#include "platform/gtk/web_window.h"

namespace quarn::shell {

namespace {

constexpr char const* handler_name = "quarnBridge";
// The carrier's own script world: page scripts cannot see the message handler.
constexpr char const* bridge_world = file_messages::bridge_world;

// `script` with `value` in place of its placeholder.
std::string filled_in(std::string_view script, std::string_view placeholder, std::string const& value)
{
    std::string filled(script);
    auto const at = filled.find(placeholder);
    if (at != std::string::npos)
        filled.replace(at, placeholder.size(), value);
    return filled;
}

// A string member that the carrier put beside the request, taken out of the message
// before it becomes JSON text: the bytes' base64 text is large, and is never escaped
// and parsed again. As bytes of a known length: a C string would end at a NUL inside.
class TakenString {
public:
    static Result<TakenString> take(JSCValue* message, char const* name)
    {
        auto value = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, name));
        if (jsc_value_is_undefined(value.get()))
            return TakenString(nullptr);
        if (!jsc_value_is_string(value.get()))
            return fail(std::string("malformed bridge request: `") + name + "` is not a string");
        TakenString taken(jsc_value_to_string_as_bytes(value.get()));
        jsc_value_object_delete_property(message, name);
        return taken;
    }

    std::optional<std::string_view> text() const
    {
        if (!m_bytes)
            return std::nullopt;
        gsize length = 0;
        auto const* data = static_cast<char const*>(g_bytes_get_data(m_bytes.get(), &length));
        return std::string_view(data ? data : "", length);
    }

private:
    explicit TakenString(GBytes* bytes)
        : m_bytes(bytes)
    {
    }
    GPtr<GBytes> m_bytes;
};

// The typed call in a message of the carrier. The carrier runs in the top document
// only, so the call comes from the page the window has committed.
Result<bridge::Call> read_call(JSCValue* message, std::string const& sender)
{
    auto base64 = QUARN_TRY(TakenString::take(message, "base64Bytes"));
    auto token = QUARN_TRY(TakenString::take(message, "bytesToken"));
    GCharPtr json(jsc_value_to_json(message, 0));
    return parse_bridge_call(json ? json.get() : "", { base64.text(), token.text() }, sender);
}

// The handler's answer as the carrier reads it.
BridgeReply script_reply(WebKitScriptMessageReply* webkit_reply)
{
    return [reply = ScriptReply::create(webkit_reply)](Result<BridgeValue> answer) {
        if (!answer)
            return reply->fail(std::move(answer).error());
        if (answer->kind == BridgeValue::Kind::String)
            return reply->succeed_with_string(std::move(answer->text));
        reply->succeed(std::move(answer->text));
    };
}

}

PageBridge::PageBridge(WebWindow& window, WebKitUserContentManager* manager, BridgeHandler& handler)
    : m_window(window)
    , m_manager(manager)
    , m_handler(handler)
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

gboolean PageBridge::on_message(
    WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data)
{
    auto* self = static_cast<PageBridge*>(data);
    self->m_handler.handle(
        self->m_window, read_call(message, self->m_window.page_access().address()), script_reply(reply));
    return TRUE;
}

}
