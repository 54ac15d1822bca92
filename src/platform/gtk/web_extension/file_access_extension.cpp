// The program's web process extension: moves the bytes of pageBridge.fs.readFile and
// fs.writeFile between the page and the program without any text encoding and without
// a copy on the way through the web process. Script messages carry text only, and a
// message port copies every array it carries on the main thread; here the bytes travel
// by descriptor in user messages: a read's through a pipe, into which the program
// sends them as the page takes them, a write's in a sealed memory file (memfd). The web
// process copies them once, between the descriptor and the page's own array, a read's
// off the main thread.
//
// The carrier's world of the top document gets these functions, and no other world or
// frame does (see on_window_object_cleared):
//   quarnFiles.read(name, resolve, reject)   resolve(file): the file's bytes, as the
//                                            program sends them
//   quarnFiles.held(token)                   the file that the page's hold() made under
//                                            `token`, taken out of the page's keeping
//   file.share()                             hands the bytes to the page's take(); the
//                                            token to take them by
//   file.send(name, resolve, reject)         seals the bytes and has the program write
//                                            them to `name`; resolve()
// The page's own world of the top document gets three functions, which the bridge's page
// script takes and removes before any script of the page runs:
//   quarnPageFiles.take(token, resolve, reject)
//                                            resolve(Uint8Array): the bytes that the
//                                            carrier shared under `token`, once
//   quarnPageFiles.hold(Uint8Array[, token]) a copy of the bytes in a memfd, kept for
//                                            the carrier's held(), or added to the one
//                                            under `token`; the token to name it by
//   quarnPageFiles.drop(token)               lets the bytes held under `token` go
// None of them reaches beyond the calls the page already has: take() gives only the
// bytes of a read that the program answered for this document, hold() only keeps bytes
// the page already holds, to be written under a name that the program checks, and
// drop() only lets such bytes go. Tokens are random, so a document can use only the
// ones it was given. What a document left waiting stays for a while after the next
// document of the page starts: a document that comes back from the back-forward cache
// takes the answers that came while it was away.
// Nothing is decided here: the program checks the page, the name, the size and where
// the file goes; this side only moves bytes.
#include "core/system/glib_ptr.h"
#include "platform/gtk/web_extension/file_messages.h"

#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using quarn::GCharPtr;
using quarn::GObjectPtr;
namespace messages = quarn::shell::file_messages;

WebKitWebExtension* extension = nullptr;

// The most files of one document that wait to be taken or sent at once: a page that
// never takes what it asked for keeps no more than this many, and no more than this
// many of each earlier document for a while (see kept_for).
constexpr std::size_t most_waiting = 16;

// How long a file waits for its document: the program gives up a read's pipe after 30 s
// without progress, so nothing older is of use to a document that comes back.
constexpr gint64 kept_for = 30 * G_TIME_SPAN_SECOND;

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

// The bytes of one read or write: a read's in the pipe through which the program sends
// them, a write's in a memfd as the page's hold() wrote them, sealed when they are sent.
struct FileBytes {
    explicit FileBytes(int file, guint64 page, gsize length = 0)
        : descriptor(file)
        , page_id(page)
        , size(length)
    {
    }
    FileBytes(FileBytes const&) = delete;
    FileBytes& operator=(FileBytes const&) = delete;
    ~FileBytes() { close(); }

    void close()
    {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = -1;
    }

    int descriptor;
    guint64 page_id;
    gsize size;
    // When it began to wait, on the monotonic clock, and for which document of the page.
    gint64 kept_at { 0 };
    guint64 document { 0 };
};

// The files of a page's current document between the page's world and the carrier's,
// each under a token of its own: a read's bytes until the page takes them, a write's
// until the carrier sends them.
struct Waiting {
    std::map<std::string, std::unique_ptr<FileBytes>> shared;
    std::map<std::string, std::unique_ptr<FileBytes>> held;
    // The page's newest document, counted from its first. A document back from the
    // back-forward cache counts as the newest: no script runs in any other.
    guint64 document { 0 };
};

std::map<guint64, Waiting>& waiting()
{
    static std::map<guint64, Waiting> files;
    return files;
}

// A token that no script can guess: 128 random bits in hexadecimal.
std::optional<std::string> new_token()
{
    std::array<unsigned char, 16> bits {};
    if (getrandom(bits.data(), bits.size(), 0) != static_cast<ssize_t>(bits.size()))
        return std::nullopt;
    std::string token;
    for (unsigned char const bit : bits) {
        std::array<char, 3> digits {};
        std::snprintf(digits.data(), digits.size(), "%02x", bit);
        token += digits.data();
    }
    return token;
}

// Lets go of the files in `files` that have waited longer than kept_for.
void drop_stale(std::map<std::string, std::unique_ptr<FileBytes>>& files)
{
    gint64 const now = g_get_monotonic_time();
    std::erase_if(files, [now](auto const& entry) { return now - entry.second->kept_at > kept_for; });
}

// Keeps `bytes` in `files`, of the page's `page`, for its newest document under a new
// token, which it gives, or throws in the current context and gives nothing.
std::optional<std::string> keep(Waiting const& page, std::map<std::string, std::unique_ptr<FileBytes>>& files,
    std::unique_ptr<FileBytes> bytes)
{
    drop_stale(files);
    auto const of_document = std::count_if(files.begin(), files.end(),
        [&](auto const& entry) { return entry.second->document == page.document; });
    if (static_cast<std::size_t>(of_document) >= most_waiting) {
        throw_error("Too many files are being read or written at once");
        return std::nullopt;
    }
    auto token = new_token();
    if (!token) {
        throw_error(system_error("Can't make a token"));
        return std::nullopt;
    }
    bytes->kept_at = g_get_monotonic_time();
    bytes->document = page.document;
    files[*token] = std::move(bytes);
    return token;
}

// The file kept in `files` under the token `value`, taken out; nothing, and an error
// thrown, for any other value.
std::unique_ptr<FileBytes> take_out(std::map<std::string, std::unique_ptr<FileBytes>>& files, JSCValue* value)
{
    if (jsc_value_is_string(value)) {
        GCharPtr token(jsc_value_to_string(value));
        if (auto found = files.find(token.get()); found != files.end()) {
            auto bytes = std::move(found->second);
            files.erase(found);
            return bytes;
        }
    }
    throw_error("No file is being read or written under this token");
    return nullptr;
}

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
    if (bytes->descriptor < 0)
        return call->settle.fail(system_error("Can't take the file's bytes"));
    // The page's array is filled from the pipe as the bytes come.
    struct stat info;
    if (fstat(bytes->descriptor, &info) != 0 || !S_ISFIFO(info.st_mode))
        return call->settle.fail("The program's answer holds no file");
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

JSCValue* file_share(FileBytes* bytes, GPtrArray* arguments, gpointer)
{
    if (arguments->len != 0 || bytes->descriptor < 0) {
        throw_error(bytes->descriptor < 0 ? "The file's bytes are gone" : "share()");
        return nullptr;
    }
    auto& files = waiting()[bytes->page_id];
    auto token = keep(
        files, files.shared, std::make_unique<FileBytes>(bytes->descriptor, bytes->page_id, bytes->size));
    // The bytes are the page's now, or let go when there is no room for them.
    bytes->descriptor = -1;
    return token ? jsc_value_new_string(jsc_context_get_current(), token->c_str()) : nullptr;
}

void file_send(FileBytes* bytes, GPtrArray* arguments, gpointer)
{
    auto** values = reinterpret_cast<JSCValue**>(arguments->pdata);
    if (arguments->len != 3 || !jsc_value_is_string(values[0]) || !is_function(values[1])
        || !is_function(values[2]))
        return throw_error("send(name, resolve, reject)");
    auto call = std::make_unique<Call>(values[1], values[2], bytes->page_id, nullptr);
    if (bytes->descriptor < 0)
        return call->settle.fail("The file's bytes are gone");
    // Sealed so that the program may read them in place while nothing can change them.
    if (fcntl(bytes->descriptor, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return call->settle.fail(system_error("Can't seal the bytes"));
    GCharPtr name(jsc_value_to_string(values[0]));
    call->name = name.get();
    call->memfd = bytes->descriptor;
    send(std::move(call), messages::write, on_write_reply);
    // The message holds its own copy of the descriptor.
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

JSCValue* held_file(GPtrArray* arguments, gpointer data)
{
    if (arguments->len != 1) {
        throw_error("held(token)");
        return nullptr;
    }
    auto const* page = static_cast<PageRef*>(data);
    auto bytes = take_out(waiting()[page->id].held, static_cast<JSCValue*>(arguments->pdata[0]));
    return bytes ? new_file_object(jsc_context_get_current(), page->file_class, std::move(bytes)) : nullptr;
}

// The whole blocks of `block` bytes inside a range, if any.
std::optional<std::pair<void*, gsize>> inside(guint8* data, gsize size, std::uintptr_t block)
{
    auto const begin = (reinterpret_cast<std::uintptr_t>(data) + block - 1) / block * block;
    auto const end = (reinterpret_cast<std::uintptr_t>(data) + size) / block * block;
    if (end <= begin)
        return std::nullopt;
    return std::pair { reinterpret_cast<void*>(begin), static_cast<gsize>(end - begin) };
}

// Fresh memory is mapped in page by page as it is first written, one fault each,
// which costs far more than the copy itself; asked for at once, and in huge pages where
// the system has them, it comes in a few steps. Only whole pages inside the range are
// asked for, so no memory beside it is touched; both are hints, which change nothing
// but the speed.
void populate(guint8* data, gsize size)
{
    if (auto const huge = inside(data, size, std::uintptr_t(2) << 20))
        madvise(huge->first, huge->second, MADV_HUGEPAGE);
    if (auto const pages = inside(data, size, static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE))))
        madvise(pages->first, pages->second, MADV_POPULATE_WRITE);
}

// One read on its way into the page's array: the array, made on the main thread
// where the engine lives, and filled on another, so that the page and every other call
// go on meanwhile. No script sees the array before it is full: the engine neither
// frees nor moves it while it is held here.
struct Fill {
    Fill(JSCValue* resolve, JSCValue* reject, std::unique_ptr<FileBytes> from)
        : settle(resolve, reject)
        , bytes(std::move(from))
    {
    }

    Settle settle;
    std::unique_ptr<FileBytes> bytes;
    GObjectPtr<JSCValue> array;
    guint8* target { nullptr };
    std::string error;
};

// The array is filled a step at a time: mapping memory in holds a lock of the whole
// process, which the main thread needs as well whenever its own memory grows or
// shrinks, so one step for the whole array would hold up the page meanwhile.
void fill_array(Fill* fill)
{
    constexpr gsize step = 8 << 20;
    gsize const size = fill->bytes->size;
    for (gsize filled = 0; filled < size;) {
        gsize const end = std::min(size, (filled / step + 1) * step);
        populate(fill->target + filled, end - filled);
        while (filled < end) {
            ssize_t const count = read(fill->bytes->descriptor, fill->target + filled, end - filled);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                fill->error = count < 0 ? system_error("Can't take the file's bytes")
                                        : "The file's bytes ended early";
                return;
            }
            filled += static_cast<gsize>(count);
        }
    }
}

// The outcome is kept in the Fill; returning hands the task back to the main thread.
void fill_in_thread(GTask* task, gpointer, gpointer data, GCancellable*)
{
    fill_array(static_cast<Fill*>(data));
    g_task_return_boolean(task, TRUE);
}

void on_filled(GObject*, GAsyncResult* result, gpointer)
{
    auto const* fill = static_cast<Fill*>(g_task_get_task_data(G_TASK(result)));
    if (fill->error.empty())
        fill->settle.succeed(fill->array.get());
    else
        fill->settle.fail(fill->error);
}

// A read's bytes as the page's own array: resolve(Uint8Array). The engine keeps the
// memory of its arrays in a region of its own and ends the web process when an array
// is made over any other memory, so no mapping of the bytes could serve as the array:
// one copy, from the pipe into the array, is the least a read costs.
void page_take(GPtrArray* arguments, gpointer data)
{
    auto** values = reinterpret_cast<JSCValue**>(arguments->pdata);
    if (arguments->len != 3 || !is_function(values[1]) || !is_function(values[2]))
        return throw_error("take(token, resolve, reject)");
    auto const* page = static_cast<PageRef*>(data);
    auto bytes = take_out(waiting()[page->id].shared, values[0]);
    if (!bytes)
        return;
    auto fill = std::make_unique<Fill>(values[1], values[2], std::move(bytes));
    gsize const size = fill->bytes->size;
    fill->array = GObjectPtr<JSCValue>::adopt(
        jsc_value_new_typed_array(jsc_context_get_current(), JSC_TYPED_ARRAY_UINT8, size));
    gsize held = 0;
    fill->target = static_cast<guint8*>(jsc_value_typed_array_get_data(fill->array.get(), &held));
    if (held != size)
        return fill->settle.fail("Can't hold the file's bytes");
    auto task = GObjectPtr<GTask>::adopt(g_task_new(nullptr, nullptr, on_filled, nullptr));
    g_task_set_task_data(task.get(), fill.release(), [](gpointer done) { delete static_cast<Fill*>(done); });
    g_task_run_in_thread(task.get(), fill_in_thread);
}

// A copy of the page's bytes in a memfd: hold(bytes) keeps them under a new token,
// which it gives, and hold(bytes, token) adds them at the end of the bytes held under
// `token`. The copy is written at once, while the array is the page's own and nothing
// can change or free it, so the page may change or hand on its array as soon as the
// call returns; a large array is held in steps, so that no step holds up the page long.
JSCValue* page_hold(GPtrArray* arguments, gpointer data)
{
    auto** values = reinterpret_cast<JSCValue**>(arguments->pdata);
    if (arguments->len < 1 || arguments->len > 2 || !jsc_value_is_typed_array(values[0])
        || jsc_value_typed_array_get_type(values[0]) != JSC_TYPED_ARRAY_UINT8
        || (arguments->len == 2 && !jsc_value_is_string(values[1]))) {
        throw_error("hold(Uint8Array[, token])");
        return nullptr;
    }
    auto const* page = static_cast<PageRef*>(data);
    auto& files = waiting()[page->id];
    auto& held = files.held;
    std::unique_ptr<FileBytes> bytes;
    if (arguments->len == 2) {
        bytes = take_out(held, values[1]);
        if (!bytes)
            return nullptr;
    } else {
        bytes = std::make_unique<FileBytes>(
            memfd_create("quarn-file-write", MFD_CLOEXEC | MFD_ALLOW_SEALING), page->id);
        if (bytes->descriptor < 0) {
            throw_error(system_error("Can't hold the bytes"));
            return nullptr;
        }
    }
    gsize size = 0;
    auto const* source = static_cast<guint8 const*>(jsc_value_typed_array_get_data(values[0], &size));
    gsize written = 0;
    while (written < size) {
        ssize_t const count = pwrite(
            bytes->descriptor, source + written, size - written, static_cast<off_t>(bytes->size + written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            throw_error(system_error("Can't hold the bytes"));
            return nullptr;
        }
        written += static_cast<gsize>(count);
    }
    bytes->size += size;
    auto token = keep(files, held, std::move(bytes));
    return token ? jsc_value_new_string(jsc_context_get_current(), token->c_str()) : nullptr;
}

void page_drop(GPtrArray* arguments, gpointer data)
{
    if (arguments->len != 1)
        return throw_error("drop(token)");
    auto const* page = static_cast<PageRef*>(data);
    take_out(waiting()[page->id].held, static_cast<JSCValue*>(arguments->pdata[0]));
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
    jsc_class_add_method_variadic(klass, "share", G_CALLBACK(file_share), nullptr, nullptr, JSC_TYPE_VALUE);
    jsc_class_add_method_variadic(klass, "send", G_CALLBACK(file_send), nullptr, nullptr, G_TYPE_NONE);
    g_object_set_data(G_OBJECT(context), key, klass);
    return klass;
}

// Sets `object` as the global `name` of `context`, where a script of the document
// takes it: not listed among the window's properties, and removable.
void set_global(JSCContext* context, char const* name, JSCValue* object)
{
    auto global = GObjectPtr<JSCValue>::adopt(jsc_context_get_global_object(context));
    jsc_value_object_define_property_data(global.get(), name, JSC_VALUE_PROPERTY_CONFIGURABLE, object);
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
    add_function(context.get(), object.get(), "held", G_CALLBACK(held_file), ref, JSC_TYPE_VALUE);
    set_global(context.get(), messages::global_name, object.get());
}

// Each new document of the page's own world, in the top frame only. What earlier
// documents left waiting goes once it is stale.
void on_page_window_object_cleared(
    WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    if (!webkit_frame_is_main_frame(frame))
        return;
    guint64 const id = webkit_web_page_get_id(page);
    auto& left = waiting()[id];
    drop_stale(left.shared);
    drop_stale(left.held);
    ++left.document;
    auto context = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    auto object = GObjectPtr<JSCValue>::adopt(jsc_value_new_object(context.get(), nullptr, nullptr));
    PageRef const ref { id, nullptr };
    add_function(context.get(), object.get(), "take", G_CALLBACK(page_take), ref, G_TYPE_NONE);
    add_function(context.get(), object.get(), "hold", G_CALLBACK(page_hold), ref, JSC_TYPE_VALUE);
    add_function(context.get(), object.get(), "drop", G_CALLBACK(page_drop), ref, G_TYPE_NONE);
    set_global(context.get(), messages::page_global_name, object.get());
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    g_object_weak_ref(
        G_OBJECT(page),
        [](gpointer id, GObject*) {
            waiting().erase(*static_cast<guint64*>(id));
            delete static_cast<guint64*>(id);
        },
        new guint64(webkit_web_page_get_id(page)));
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
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
        G_CALLBACK(on_page_window_object_cleared), nullptr);
    g_signal_connect(web_extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
