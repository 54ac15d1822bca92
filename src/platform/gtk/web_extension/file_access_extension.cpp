// The program's web process extension: moves the bytes of pageBridge.fs.readFile and
// fs.writeFile between the bridge's carrier and the program without any text encoding.
// Script messages carry text only, and a large file as text costs seconds and holds
// up every other call; here the bytes travel as sealed memory files (memfd) in user
// messages, which the kernel hands over by descriptor.
//
// The carrier's world of the top document gets these functions, and no other world or
// frame does (see on_window_object_cleared):
//   quarnFiles.read(name, resolve, reject)   resolve(file): the file's bytes, as the
//                                            program sent them
//   quarnFiles.create()                      an empty file for the bytes of a write
//   file.size()                              how many bytes it holds
//   file.part(offset, length)                a Uint8Array of the bytes from offset on,
//                                            at most `length` of them
//   file.append(Uint8Array)                  adds the bytes at the end
//   file.send(name, resolve, reject)         seals the bytes and has the program write
//                                            them to `name`; resolve()
//   file.close()                             lets the bytes go now rather than when the
//                                            object is collected
// The carrier moves a large file a piece at a time, a few MiB in each step, so that no
// step holds up the page, or any other call, for long: each step here is one copy of
// one piece, done at once, while the piece is the carrier's own and nothing else can
// change or free it.
// Nothing is decided here: the program checks the page, the name, the size and where
// the file goes; this side only moves bytes.
#include "core/system/glib_ptr.h"
#include "platform/gtk/web_extension/file_messages.h"

#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cmath>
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

// The most bytes that one part() copies: the carrier asks for one MiB at a time.
constexpr double max_part = 64 << 20;

std::string system_error(char const* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

void throw_error(std::string const& message)
{
    jsc_context_throw(jsc_context_get_current(), message.c_str());
}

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

// The page whose top document got the functions, looked up again at each call since
// the page may be gone by then, and the class of the file objects in that document.
struct PageRef {
    guint64 id;
    JSCClass* file_class;
};

// The bytes of one read or write in a memfd: a read's as the program sent them, sealed;
// a write's as the carrier appends them, sealed when they are sent.
struct FileBytes {
    explicit FileBytes(int descriptor, guint64 page, gsize length = 0)
        : memfd(descriptor)
        , page_id(page)
        , size(length)
    {
    }
    FileBytes(FileBytes const&) = delete;
    FileBytes& operator=(FileBytes const&) = delete;
    ~FileBytes() { close(); }

    void close()
    {
        if (memfd >= 0)
            ::close(memfd);
        memfd = -1;
    }

    int memfd;
    guint64 page_id;
    gsize size;
};

// One call of the carrier on its way to the program and back.
struct Call {
    Call(JSCValue* resolve, JSCValue* reject, guint64 page, JSCClass* klass)
        : settle(resolve, reject)
        , page_id(page)
        , file_class(klass)
    {
    }

    Settle settle;
    guint64 page_id;
    // The class of the file object that a read resolves with.
    JSCClass* file_class;
    std::string name;
    // The bytes of a write; the message takes its own copy of the descriptor.
    int memfd { -1 };
};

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
            g_variant_unref(g_variant_ref_sink(parameters));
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

// A file object of the carrier's document; it owns `bytes`.
JSCValue* new_file_object(JSCContext* context, JSCClass* klass, std::unique_ptr<FileBytes> bytes)
{
    return jsc_value_new_object(context, bytes.release(), klass);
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
    auto bytes
        = std::make_unique<FileBytes>(g_unix_fd_list_get(descriptors, 0, nullptr), call->page_id, size);
    if (bytes->memfd < 0)
        return call->settle.fail(system_error("Can't take the file's bytes"));
    struct stat info;
    if (fstat(bytes->memfd, &info) != 0 || static_cast<guint64>(info.st_size) != size)
        return call->settle.fail("The file's bytes are not all there");
    auto file = GObjectPtr<JSCValue>::adopt(
        new_file_object(call->settle.context(), call->file_class, std::move(bytes)));
    call->settle.succeed(file.get());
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

bool is_function(JSCValue* value)
{
    return jsc_value_is_function(value);
}

// A whole number from 0 to `most`, or nothing.
std::optional<gsize> count_of(JSCValue* value, double most)
{
    if (!jsc_value_is_number(value))
        return std::nullopt;
    double const number = jsc_value_to_double(value);
    if (!(number >= 0 && number <= most) || std::floor(number) != number)
        return std::nullopt;
    return static_cast<gsize>(number);
}

// Fresh memory is mapped in page by page as it is first written, one fault each,
// which costs far more than the copy itself; asked for at once, it comes in one go.
// Only the whole pages inside the range are asked for, so nothing else is touched.
void populate(guint8* data, gsize size)
{
    auto const page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    auto const begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    auto const end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

JSCValue* file_size(FileBytes* bytes, GPtrArray*, gpointer)
{
    return jsc_value_new_number(jsc_context_get_current(), static_cast<double>(bytes->size));
}

JSCValue* file_part(FileBytes* bytes, GPtrArray* arguments, gpointer)
{
    auto** values = reinterpret_cast<JSCValue**>(arguments->pdata);
    auto const offset
        = arguments->len == 2 ? count_of(values[0], static_cast<double>(bytes->size)) : std::nullopt;
    auto const most = arguments->len == 2 ? count_of(values[1], max_part) : std::nullopt;
    if (!offset || !most) {
        throw_error("part(offset, length)");
        return nullptr;
    }
    if (bytes->memfd < 0) {
        throw_error("The file's bytes are gone");
        return nullptr;
    }
    gsize const length = std::min(*most, bytes->size - *offset);
    JSCContext* context = jsc_context_get_current();
    JSCValue* part = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, length);
    gsize held = 0;
    auto* data = static_cast<guint8*>(jsc_value_typed_array_get_data(part, &held));
    if (held != length) {
        g_object_unref(part);
        throw_error("Can't hold the file's bytes");
        return nullptr;
    }
    populate(data, length);
    gsize filled = 0;
    while (filled < length) {
        ssize_t const count
            = pread(bytes->memfd, data + filled, length - filled, static_cast<off_t>(*offset + filled));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            g_object_unref(part);
            throw_error(
                count < 0 ? system_error("Can't take the file's bytes") : "The file's bytes ended early");
            return nullptr;
        }
        filled += static_cast<gsize>(count);
    }
    return part;
}

void file_append(FileBytes* bytes, GPtrArray* arguments, gpointer)
{
    auto** values = reinterpret_cast<JSCValue**>(arguments->pdata);
    if (arguments->len != 1 || !jsc_value_is_typed_array(values[0])
        || jsc_value_typed_array_get_type(values[0]) != JSC_TYPED_ARRAY_UINT8)
        return throw_error("append(Uint8Array)");
    if (bytes->memfd < 0)
        return throw_error("The file's bytes are gone");
    gsize size = 0;
    auto const* data = static_cast<guint8 const*>(jsc_value_typed_array_get_data(values[0], &size));
    gsize written = 0;
    while (written < size) {
        ssize_t const count
            = pwrite(bytes->memfd, data + written, size - written, static_cast<off_t>(bytes->size + written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return throw_error(system_error("Can't hold the bytes"));
        written += static_cast<gsize>(count);
    }
    bytes->size += size;
}

void file_send(FileBytes* bytes, GPtrArray* arguments, gpointer)
{
    auto** values = reinterpret_cast<JSCValue**>(arguments->pdata);
    if (arguments->len != 3 || !jsc_value_is_string(values[0]) || !is_function(values[1])
        || !is_function(values[2]))
        return throw_error("send(name, resolve, reject)");
    auto call = std::make_unique<Call>(values[1], values[2], bytes->page_id, nullptr);
    if (bytes->memfd < 0)
        return call->settle.fail("The file's bytes are gone");
    // Sealed so that the program may read them in place while nothing can change them.
    if (fcntl(bytes->memfd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return call->settle.fail(system_error("Can't seal the bytes"));
    GCharPtr name(jsc_value_to_string(values[0]));
    call->name = name.get();
    call->memfd = bytes->memfd;
    send(std::move(call), messages::write, on_write_reply);
    // The message holds its own copy of the descriptor.
    bytes->close();
}

void file_close(FileBytes* bytes, GPtrArray*, gpointer)
{
    bytes->close();
}

void read_file(GPtrArray* arguments, gpointer data)
{
    auto** values = reinterpret_cast<JSCValue**>(arguments->pdata);
    if (arguments->len != 3 || !jsc_value_is_string(values[0]) || !is_function(values[1])
        || !is_function(values[2]))
        return throw_error("read(name, resolve, reject)");
    auto const* page = static_cast<PageRef*>(data);
    auto call = std::make_unique<Call>(values[1], values[2], page->id, page->file_class);
    GCharPtr name(jsc_value_to_string(values[0]));
    call->name = name.get();
    send(std::move(call), messages::read, on_read_reply);
}

JSCValue* create_file(GPtrArray*, gpointer data)
{
    auto const* page = static_cast<PageRef*>(data);
    auto bytes = std::make_unique<FileBytes>(
        memfd_create("quarn-file-write", MFD_CLOEXEC | MFD_ALLOW_SEALING), page->id);
    if (bytes->memfd < 0) {
        throw_error(system_error("Can't hold the bytes"));
        return nullptr;
    }
    return new_file_object(jsc_context_get_current(), page->file_class, std::move(bytes));
}

void add_function(
    JSCContext* context, JSCValue* object, char const* name, GCallback callback, PageRef page, GType returns)
{
    auto function = GObjectPtr<JSCValue>::adopt(jsc_value_new_function_variadic(
        context, name, callback, new PageRef(page), [](gpointer data) { delete static_cast<PageRef*>(data); },
        returns));
    jsc_value_object_set_property(object, name, function.get());
}

// The class of the file objects in one document, owned by its context. A context is
// cleared again for some loads, and a second class of the same name would take the
// place of the first, whose objects the carrier may already hold: so it is made once.
JSCClass* file_class_of(JSCContext* context)
{
    static char const key[] = "quarn-file-class";
    if (auto* klass = static_cast<JSCClass*>(g_object_get_data(G_OBJECT(context), key)))
        return klass;
    JSCClass* klass = jsc_context_register_class(context, "QuarnFileBytes", nullptr, nullptr,
        [](gpointer bytes) { delete static_cast<FileBytes*>(bytes); });
    jsc_class_add_method_variadic(klass, "size", G_CALLBACK(file_size), nullptr, nullptr, JSC_TYPE_VALUE);
    jsc_class_add_method_variadic(klass, "part", G_CALLBACK(file_part), nullptr, nullptr, JSC_TYPE_VALUE);
    jsc_class_add_method_variadic(klass, "append", G_CALLBACK(file_append), nullptr, nullptr, G_TYPE_NONE);
    jsc_class_add_method_variadic(klass, "send", G_CALLBACK(file_send), nullptr, nullptr, G_TYPE_NONE);
    jsc_class_add_method_variadic(klass, "close", G_CALLBACK(file_close), nullptr, nullptr, G_TYPE_NONE);
    g_object_set_data(G_OBJECT(context), key, klass);
    return klass;
}

// Each new document of the carrier's world, in the top frame only: a frame, of any
// site, never sees the functions, and the page's own world never does.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    if (!webkit_frame_is_main_frame(frame))
        return;
    auto context = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    auto object = GObjectPtr<JSCValue>::adopt(jsc_value_new_object(context.get(), nullptr, nullptr));
    PageRef const ref { webkit_web_page_get_id(page), file_class_of(context.get()) };
    // The engine holds a class's prototype, where its methods are, only weakly: were it
    // collected before the first file is made, that file would come without methods. An
    // empty file object beside the functions keeps it for as long as the carrier keeps
    // them.
    auto keeper = GObjectPtr<JSCValue>::adopt(
        new_file_object(context.get(), ref.file_class, std::make_unique<FileBytes>(-1, ref.id)));
    jsc_value_object_define_property_data(
        object.get(), "fileClass", JSC_VALUE_PROPERTY_CONFIGURABLE, keeper.get());
    add_function(context.get(), object.get(), "read", G_CALLBACK(read_file), ref, G_TYPE_NONE);
    add_function(context.get(), object.get(), "create", G_CALLBACK(create_file), ref, JSC_TYPE_VALUE);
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
