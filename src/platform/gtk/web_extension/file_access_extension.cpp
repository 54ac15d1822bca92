// The program's web process extension: moves the bytes of pageBridge.fs.readFile and
// fs.writeFile between the bridge's carrier and the program without any text encoding.
// Script messages carry text only, and a large file as text costs seconds and holds
// up every other call; here the bytes travel as sealed memory files (memfd) in user
// messages, which the kernel hands over by descriptor.
//
// The carrier's world of the top document gets two functions, and no other world or
// frame does (see on_window_object_cleared):
//   quarnFiles.read(name, resolve, reject)          resolve(ArrayBuffer)
//   quarnFiles.write(name, Uint8Array, resolve, reject)   resolve()
// Nothing is decided here: the program checks the page, the name, the size and where
// the file goes; this side only moves bytes.
#include "core/system/glib_ptr.h"
#include "platform/gtk/web_extension/file_messages.h"

#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using quarn::GCharPtr;
using quarn::GObjectPtr;
namespace messages = quarn::shell::file_messages;

WebKitWebExtension* extension = nullptr;

// The carrier's promise: its resolve and reject functions, called once. They are
// called through a timer of the document: a promise settled from outside any script
// of the page would run its reactions only at the document's next task, which may
// never come, while a timer's callback is such a task.
class Settle {
public:
    Settle(JSCValue* resolve, JSCValue* reject)
        : m_resolve(GObjectPtr<JSCValue>::retain(resolve))
        , m_reject(GObjectPtr<JSCValue>::retain(reject))
    {
    }

    JSCContext* context() const { return jsc_value_get_context(m_resolve.get()); }

    void succeed(JSCValue* value) const { later(m_resolve.get(), value); }

    void fail(std::string const& error) const
    {
        auto text = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context(), error.c_str()));
        later(m_reject.get(), text.get());
    }

private:
    void later(JSCValue* function, JSCValue* value) const
    {
        auto timer = GObjectPtr<JSCValue>::adopt(jsc_context_get_value(context(), "setTimeout"));
        auto undefined = GObjectPtr<JSCValue>::adopt(jsc_value_new_undefined(context()));
        auto result = GObjectPtr<JSCValue>::adopt(jsc_value_function_call(timer.get(), JSC_TYPE_VALUE,
            function, G_TYPE_INT, 0, JSC_TYPE_VALUE, value ? value : undefined.get(), G_TYPE_NONE));
    }

    GObjectPtr<JSCValue> m_resolve;
    GObjectPtr<JSCValue> m_reject;
};

// One call of the carrier on its way to the program and back.
struct Call {
    Call(JSCValue* resolve, JSCValue* reject)
        : settle(resolve, reject)
    {
    }
    Call(Call const&) = delete;
    Call& operator=(Call const&) = delete;

    Settle settle;
    // The bytes in the script engine: the carrier's typed array of a write, or the
    // array buffer of a read, kept alive while a worker thread copies them to or from
    // the memfd.
    GObjectPtr<JSCValue> bytes;
    guint8* data { nullptr };
    gsize size { 0 };
    int memfd { -1 };
    std::string name;
    guint64 page_id { 0 };
    std::string error;

    ~Call()
    {
        if (memfd >= 0)
            close(memfd);
    }
};

std::string system_error(char const* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// The text of an error reply "(s)"; nothing for any other reply.
std::optional<std::string> reply_error(WebKitUserMessage* reply)
{
    GVariant* parameters = webkit_user_message_get_parameters(reply);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)")))
        return std::nullopt;
    char const* text = nullptr;
    g_variant_get(parameters, "(&s)", &text);
    return std::string(text);
}

// Sends `name` with (file name, page address) and, for a write, the memfd, to the
// program; `done` gets the reply on the main loop.
void send(std::unique_ptr<Call> call, char const* name, GAsyncReadyCallback done)
{
    WebKitWebPage* page = webkit_web_extension_get_page(extension, call->page_id);
    if (!page)
        return call->settle.fail("The page is gone");
    char const* address = webkit_web_page_get_uri(page);
    GVariant* parameters = g_variant_new("(ss)", call->name.c_str(), address ? address : "");
    WebKitUserMessage* message = nullptr;
    if (call->memfd >= 0) {
        auto descriptors = GObjectPtr<GUnixFDList>::adopt(g_unix_fd_list_new());
        GError* error = nullptr;
        if (g_unix_fd_list_append(descriptors.get(), call->memfd, &error) < 0) {
            call->settle.fail(std::string("Can't pass the bytes on: ") + error->message);
            g_error_free(error);
            return;
        }
        message = webkit_user_message_new_with_fd_list(name, parameters, descriptors.get());
    } else {
        message = webkit_user_message_new(name, parameters);
    }
    webkit_web_page_send_message_to_view(page, message, nullptr, done, call.release());
}

// The reply of the program to `result`, or the error that stands for it.
GObjectPtr<WebKitUserMessage> finish(GObject* page, GAsyncResult* result, Call const& call)
{
    GError* error = nullptr;
    auto reply = GObjectPtr<WebKitUserMessage>::adopt(
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, &error));
    if (!reply) {
        call.settle.fail(std::string("The program did not answer: ") + error->message);
        g_error_free(error);
    }
    return reply;
}

// On a worker thread: the read's bytes from the memfd into the array buffer.
void fill_buffer(GTask* task, gpointer, gpointer data, GCancellable*)
{
    auto* call = static_cast<Call*>(data);
    // Fresh memory is mapped in page by page as it is first written, one fault each,
    // which costs far more than the copy itself; asked for at once, it comes in one go.
    // Only the whole pages inside the buffer are asked for, so nothing else is touched.
    auto const page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    auto const begin = (reinterpret_cast<std::uintptr_t>(call->data) + page - 1) / page * page;
    auto const end = (reinterpret_cast<std::uintptr_t>(call->data) + call->size) / page * page;
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    gsize filled = 0;
    while (filled < call->size) {
        ssize_t const count
            = pread(call->memfd, call->data + filled, call->size - filled, static_cast<off_t>(filled));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            call->error
                = count < 0 ? system_error("Can't take the file's bytes") : "The file's bytes ended early";
            return g_task_return_boolean(task, FALSE);
        }
        filled += static_cast<gsize>(count);
    }
    g_task_return_boolean(task, TRUE);
}

void on_buffer_filled(GObject*, GAsyncResult* result, gpointer)
{
    GTask* task = G_TASK(result);
    std::unique_ptr<Call> call(static_cast<Call*>(g_task_get_task_data(task)));
    if (!g_task_propagate_boolean(task, nullptr))
        return call->settle.fail(call->error);
    call->settle.succeed(call->bytes.get());
}

// Copies on a worker thread, so that the page, and every other bridge call, goes on
// meanwhile; `done` takes the call back on the main loop.
void run_copy(std::unique_ptr<Call> call, GTaskThreadFunc copy, GAsyncReadyCallback done)
{
    GTask* task = g_task_new(nullptr, nullptr, done, nullptr);
    // The call is the task's until `done` takes it back.
    g_task_set_task_data(task, call.release(), nullptr);
    g_task_run_in_thread(task, copy);
    g_object_unref(task);
}

void on_read_reply(GObject* page, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    auto reply = finish(page, result, *call);
    if (!reply)
        return;
    if (auto error = reply_error(reply.get()))
        return call->settle.fail(*error);
    GVariant* parameters = webkit_user_message_get_parameters(reply.get());
    GUnixFDList* descriptors = webkit_user_message_get_fd_list(reply.get());
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(t)")) || !descriptors
        || g_unix_fd_list_get_length(descriptors) != 1)
        return call->settle.fail("The program's answer holds no file");
    guint64 size = 0;
    g_variant_get(parameters, "(t)", &size);
    call->memfd = g_unix_fd_list_get(descriptors, 0, nullptr);
    if (call->memfd < 0)
        return call->settle.fail(system_error("Can't take the file's bytes"));

    // The script engine's own array buffer: it allocates every buffer itself, and one
    // over memory of ours is not allowed in a web process.
    JSCContext* context = call->settle.context();
    auto constructor = GObjectPtr<JSCValue>::adopt(jsc_context_get_value(context, "ArrayBuffer"));
    call->bytes = GObjectPtr<JSCValue>::adopt(
        jsc_value_constructor_call(constructor.get(), G_TYPE_DOUBLE, static_cast<double>(size), G_TYPE_NONE));
    if (JSCException* exception = jsc_context_get_exception(context)) {
        std::string const error = std::string("Can't hold the file: ") + jsc_exception_get_message(exception);
        jsc_context_clear_exception(context);
        return call->settle.fail(error);
    }
    if (!call->bytes || !jsc_value_is_array_buffer(call->bytes.get()))
        return call->settle.fail("Can't hold the file");
    call->data = static_cast<guint8*>(jsc_value_array_buffer_get_data(call->bytes.get(), &call->size));
    if (call->size != size)
        return call->settle.fail("Can't hold the file");
    run_copy(std::move(call), fill_buffer, on_buffer_filled);
}

void on_write_reply(GObject* page, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    auto reply = finish(page, result, *call);
    if (!reply)
        return;
    if (auto error = reply_error(reply.get()))
        return call->settle.fail(*error);
    call->settle.succeed(nullptr);
}

// On a worker thread: the bytes into a new memfd, sealed so that the program may read
// them without a copy of its own while nothing can change them.
void fill_memfd(GTask* task, gpointer, gpointer data, GCancellable*)
{
    auto* call = static_cast<Call*>(data);
    int const memfd = memfd_create("quarn-file-write", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memfd < 0) {
        call->error = system_error("Can't hold the bytes");
        return g_task_return_boolean(task, FALSE);
    }
    call->memfd = memfd;
    gsize written = 0;
    while (written < call->size) {
        ssize_t const count = write(memfd, call->data + written, call->size - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            call->error = system_error("Can't hold the bytes");
            return g_task_return_boolean(task, FALSE);
        }
        written += static_cast<gsize>(count);
    }
    if (fcntl(memfd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        call->error = system_error("Can't seal the bytes");
        return g_task_return_boolean(task, FALSE);
    }
    g_task_return_boolean(task, TRUE);
}

void on_memfd_filled(GObject*, GAsyncResult* result, gpointer)
{
    GTask* task = G_TASK(result);
    std::unique_ptr<Call> call(static_cast<Call*>(g_task_get_task_data(task)));
    call->bytes = {};
    if (!g_task_propagate_boolean(task, nullptr))
        return call->settle.fail(call->error);
    send(std::move(call), messages::write, on_write_reply);
}

bool is_function(JSCValue* value)
{
    return jsc_value_is_function(value);
}

// The page whose top document got the functions; it is looked up again at each call,
// since the page may be gone by then.
struct PageRef {
    guint64 id;
};

void throw_error(char const* message)
{
    jsc_context_throw(jsc_context_get_current(), message);
}

void read_file(GPtrArray* arguments, gpointer data)
{
    auto** values = reinterpret_cast<JSCValue**>(arguments->pdata);
    if (arguments->len != 3 || !jsc_value_is_string(values[0]) || !is_function(values[1])
        || !is_function(values[2]))
        return throw_error("read(name, resolve, reject)");
    auto call = std::make_unique<Call>(values[1], values[2]);
    GCharPtr name(jsc_value_to_string(values[0]));
    call->name = name.get();
    call->page_id = static_cast<PageRef*>(data)->id;
    send(std::move(call), messages::read, on_read_reply);
}

void write_file(GPtrArray* arguments, gpointer data)
{
    auto** values = reinterpret_cast<JSCValue**>(arguments->pdata);
    if (arguments->len != 4 || !jsc_value_is_string(values[0]) || !jsc_value_is_typed_array(values[1])
        || jsc_value_typed_array_get_type(values[1]) != JSC_TYPED_ARRAY_UINT8 || !is_function(values[2])
        || !is_function(values[3]))
        return throw_error("write(name, Uint8Array, resolve, reject)");
    auto call = std::make_unique<Call>(values[2], values[3]);
    GCharPtr name(jsc_value_to_string(values[0]));
    call->name = name.get();
    call->page_id = static_cast<PageRef*>(data)->id;
    call->bytes = GObjectPtr<JSCValue>::retain(values[1]);
    call->data = static_cast<guint8*>(jsc_value_typed_array_get_data(values[1], &call->size));
    run_copy(std::move(call), fill_memfd, on_memfd_filled);
}

void add_function(
    JSCContext* context, JSCValue* object, char const* name, GCallback callback, guint64 page_id)
{
    auto function = GObjectPtr<JSCValue>::adopt(jsc_value_new_function_variadic(
        context, name, callback, new PageRef { page_id },
        [](gpointer data) { delete static_cast<PageRef*>(data); }, G_TYPE_NONE));
    jsc_value_object_set_property(object, name, function.get());
}

// Each new document of the carrier's world, in the top frame only: a frame, of any
// site, never sees the functions, and the page's own world never does.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    if (!webkit_frame_is_main_frame(frame))
        return;
    auto context = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    auto object = GObjectPtr<JSCValue>::adopt(jsc_value_new_object(context.get(), nullptr, nullptr));
    guint64 const id = webkit_web_page_get_id(page);
    add_function(context.get(), object.get(), "read", G_CALLBACK(read_file), id);
    add_function(context.get(), object.get(), "write", G_CALLBACK(write_file), id);
    jsc_context_set_value(context.get(), messages::global_name, object.get());
}

}

// The program passes the name of the carrier's world; the world is made here, before
// any page, so that the carrier's scripts run in this very world (WebKit takes an
// extension's world of the same name).
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* web_extension, GVariant const* user_data)
{
    auto* data = const_cast<GVariant*>(user_data);
    if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE_STRING)
        || std::strcmp(g_variant_get_string(data, nullptr), messages::bridge_world) != 0)
        return;
    extension = web_extension;
    // Kept for the life of the web process.
    WebKitScriptWorld* world = webkit_script_world_new_with_name(messages::bridge_world);
    g_signal_connect(world, "window-object-cleared", G_CALLBACK(on_window_object_cleared), nullptr);
}
