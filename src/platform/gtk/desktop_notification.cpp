/*
 * Sends desktop notifications through the freedesktop Notifications service on D-Bus, in two ways.
 * send_desktop_notification opens its own connection, asks the capabilities and sends one
 * notification synchronously, with each call bounded by a timeout, and then closes the connection.
 * SaveNotifications keeps one connection from its first save on. It queues notifications in
 * m_waiting while a single asynchronous GetCapabilities is out, and sends them once m_markup is
 * known. The ids the service returns map to the saved file in m_shown, so ActionInvoked signals
 * can open the file, show it in its folder or bring the program back, while NotificationClosed
 * forgets the id.
 */
#include "platform/gtk/desktop_notification.h"
#include "platform/gtk/default_handler.h"

#include "core/system/glib_ptr.h"

#include <gio/gio.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quarn::shell {

namespace {

constexpr char const* service = "org.freedesktop.Notifications";
constexpr char const* object_path = "/org/freedesktop/Notifications";

// The session bus as the desktop announces it. Unlike GLib's own lookup, this never
// launches a bus of its own for a program that is about to end.
std::optional<std::string> session_bus_address(Environment const& environment)
{
    // An announced address wins, and an empty variable counts as unset. Otherwise the runtime
    // directory's socket is used, but only if it exists: /run/user/1000 gives
    // unix:path=/run/user/1000/bus.
    if (auto address = environment("DBUS_SESSION_BUS_ADDRESS"); address && !address->empty())
        return address;
    if (auto runtime = environment("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
        // The error_code overload makes a failing check, such as an unreadable directory, report
        // false instead of throwing, so it counts as no bus.
        std::error_code error;
        auto const socket = std::filesystem::path(*runtime) / "bus";
        if (std::filesystem::exists(socket, error))
            return "unix:path=" + socket.string();
    }
    return std::nullopt;
}

int milliseconds(std::chrono::milliseconds timeout)
{
    // GDBus takes the timeout as an int count of milliseconds, so 2 s becomes 2000.
    return static_cast<int>(timeout.count());
}

// Whether a reply to GetCapabilities names body markup.
BodyMarkup markup_of(GVariant* reply)
{
    GVariantIter* iter = nullptr;
    // The call that made the reply required the type (as), so this format matches; capabilities
    // frees the iterator on every return, and each &s string is borrowed from the reply.
    g_variant_get(reply, "(as)", &iter);
    GPtr<GVariantIter> const capabilities(iter);
    char const* capability = nullptr;
    // One body-markup entry among the capabilities is enough; a service that names none gets plain
    // bodies.
    while (g_variant_iter_next(capabilities.get(), "&s", &capability)) {
        if (g_strcmp0(capability, "body-markup") == 0)
            return BodyMarkup::Markup;
    }
    return BodyMarkup::Plain;
}

// Whether the service reads markup in bodies. No answer means no service.
Result<BodyMarkup> body_markup(GDBusConnection* bus, std::chrono::milliseconds timeout)
{
    GErrorPtr error;
    GPtr<GVariant> reply(
        g_dbus_connection_call_sync(bus, service, object_path, service, "GetCapabilities", nullptr,
            G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, milliseconds(timeout), nullptr, error.out()));
    // The call fails both when nobody owns the name and when it gets no answer within the timeout,
    // so either one reads as no service.
    if (!reply)
        return fail(std::string("no notification service: ") + error.message());
    return markup_of(reply.get());
}

}

Result<void> send_desktop_notification(DesktopNotification const& notification,
    Environment const& environment, std::chrono::milliseconds timeout)
{
    auto const address = session_bus_address(environment);
    if (!address)
        return fail("no session bus");
    GErrorPtr error;
    // A connection made from an address is not yet a bus client: these flags have it authenticate
    // and register with the bus, as one from g_bus_get would.
    auto const bus
        = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(address->c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, error.out()));
    if (!bus)
        return fail(std::string("cannot connect to the session bus: ") + error.message());

    auto const markup = body_markup(bus.get(), timeout);
    if (!markup) {
        // The connection serves this one call alone and is closed on each way out, failure
        // included.
        g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
        return fail(markup.error());
    }
    auto const body = notification_body(notification.body, *markup);
    // Empty actions and hints: this one-off notification has no buttons. The id 0 sent with it
    // asks for a new notification, and the expiry of -1 leaves the timing to the server.
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    GPtr<GVariant> reply(g_dbus_connection_call_sync(bus.get(), service, object_path, service, "Notify",
        g_variant_new("(susssasa{sv}i)", notification.app_name.c_str(), 0u, notification.icon.c_str(),
            notification.summary.c_str(), body.c_str(), &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, milliseconds(timeout), nullptr, error.out()));
    g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    if (!reply)
        return fail(
            std::string("the notification service did not take the notification: ") + error.message());
    return {};
}

namespace {

constexpr char const* file_manager = "org.freedesktop.FileManager1";
constexpr char const* file_manager_path = "/org/freedesktop/FileManager1";

std::string file_uri(std::filesystem::path const& path)
{
    // GFile builds the URI and escapes what a plain prefix would leave as it is, so a space
    // becomes %20.
    auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
    GCharPtr uri(g_file_get_uri(file.get()));
    return uri.get();
}

// What one Notify call carries to its answer.
struct NotifyCall {
    // Used only after the cancelled check, when the object still lives.
    SaveNotifications* self;
    std::optional<std::filesystem::path> file;
};

}

// Nothing is connected here; connect does that at the first save, so a program that saves nothing
// never touches the bus.
SaveNotifications::SaveNotifications(
    Identity identity, Environment environment, std::function<void()> bring_back)
    : m_identity(std::move(identity))
    , m_environment(std::move(environment))
    , m_bring_back(std::move(bring_back))
    , m_cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new()))
{
}

SaveNotifications::~SaveNotifications()
{
    // Answers still on their way must not come back to this object.
    g_cancellable_cancel(m_cancellable.get());
    // m_subscription is nonzero only after connect succeeded, so m_bus is set whenever this
    // unsubscribes.
    if (m_subscription)
        g_dbus_connection_signal_unsubscribe(m_bus.get(), m_subscription);
}

// The bus of the desktop, at the first notification. A program started without one
// shows its saves in the page alone.
bool SaveNotifications::connect()
{
    // A connection once made is kept for the object's life; a failure is not remembered, so each
    // later save tries again.
    if (m_bus)
        return true;
    auto const address = session_bus_address(m_environment);
    if (!address)
        return false;
    GErrorPtr error;
    m_bus = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(address->c_str(),
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out()));
    if (!m_bus) {
        g_warning(
            "No notifications of saves: cannot connect to the session bus: %s", error.message().c_str());
        return false;
    }
    // Takes every signal this service sends on its path, not only those for this program's ids;
    // act and the NotificationClosed branch filter by m_shown.
    m_subscription = g_dbus_connection_signal_subscribe(m_bus.get(), service, service, nullptr, object_path,
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
    return true;
}

void SaveNotifications::saved(std::filesystem::path const& file)
{
    auto const message = saved_message(file.filename().string(), m_environment);
    send({ message.summary, message.body, file });
}

void SaveNotifications::failed(std::string const& name, SaveFailure const& failure)
{
    auto const message = failed_message(name, failure, m_environment);
    send({ message.summary, message.body, std::nullopt });
}

void SaveNotifications::send(Pending notification)
{
    // Once the capabilities are known, each notification goes out at once.
    if (m_markup) {
        notify(notification);
        return;
    }
    if (!connect())
        return;
    // Notifications wait only while the service is being asked.
    bool const asking = !m_waiting.empty();
    m_waiting.push_back(std::move(notification));
    // Only the first waiting notification sends GetCapabilities. Three saves before the answer
    // make one call, and all three go out in order from on_capabilities.
    if (asking)
        return;
    g_dbus_connection_call(m_bus.get(), service, object_path, service, "GetCapabilities", nullptr,
        G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable.get(), on_capabilities, this);
}

void SaveNotifications::on_capabilities(GObject* bus, GAsyncResult* result, gpointer data)
{
    GErrorPtr error;
    GPtr<GVariant> reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return;
    auto* self = static_cast<SaveNotifications*>(data);
    // The queue is taken before the failure check, so its notifications are not sent when the
    // question fails.
    auto waiting = std::exchange(self->m_waiting, {});
    if (!reply) {
        // Asked again with the next save: a service may have started since.
        g_warning("No notification service for saves: %s", error.message().c_str());
        return;
    }
    // Set before notifying, so that notify can dereference m_markup and later sends skip the
    // question.
    self->m_markup = markup_of(reply.get());
    for (auto const& notification : waiting)
        self->notify(notification);
}

void SaveNotifications::notify(Pending const& notification)
{
    // Reached only with m_markup set: from send once it is known, or from on_capabilities right
    // after setting it.
    auto const body = notification_body(notification.body, *m_markup);
    auto const labels = save_action_labels(m_environment);
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // "default" is the click on the notification itself.
    g_variant_builder_add(&actions, "s", "default");
    // Actions are pairs of id and label; the default action is given an empty label.
    g_variant_builder_add(&actions, "s", "");
    // Only a saved file gets the open and show-in-folder buttons; a failure's notification has
    // just the click.
    if (notification.file) {
        g_variant_builder_add(&actions, "s", "open");
        g_variant_builder_add(&actions, "s", labels.open.c_str());
        g_variant_builder_add(&actions, "s", "show-in-folder");
        g_variant_builder_add(&actions, "s", labels.show_in_folder.c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(
        &hints, "{sv}", "desktop-entry", g_variant_new_string(m_identity.desktop_entry.c_str()));
    // Each call owns a heap NotifyCall until its answer; replaces_id 0 asks for a new notification
    // rather than replacing one.
    g_dbus_connection_call(m_bus.get(), service, object_path, service, "Notify",
        g_variant_new("(susssasa{sv}i)", m_identity.app_name.c_str(), 0u, m_identity.icon.c_str(),
            notification.summary.c_str(), body.c_str(), &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, m_cancellable.get(), on_notified,
        new NotifyCall { this, notification.file });
}

void SaveNotifications::on_notified(GObject* bus, GAsyncResult* result, gpointer data)
{
    // Taken first, so that the NotifyCall is freed even when the call was cancelled and self is
    // gone.
    std::unique_ptr<NotifyCall> call(static_cast<NotifyCall*>(data));
    GErrorPtr error;
    GPtr<GVariant> reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return;
    if (!reply) {
        g_warning("The notification service did not take a save's notification: %s", error.message().c_str());
        return;
    }
    std::uint32_t id = 0;
    g_variant_get(reply.get(), "(u)", &id);
    // The id maps to the file, or to nothing for a failure, so act knows which actions have a
    // file; an id the service reuses overwrites its older entry.
    call->self->m_shown[id] = std::move(call->file);
}

void SaveNotifications::on_signal(GDBusConnection*, char const*, char const*, char const*, char const* signal,
    GVariant* parameters, gpointer data)
{
    auto* self = static_cast<SaveNotifications*>(data);
    std::uint32_t id = 0;
    // Each signal's type is checked before g_variant_get, so only the expected shapes reach its
    // fixed formats.
    if (g_strcmp0(signal, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        char const* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        self->act(id, action);
    } else if (g_strcmp0(signal, "NotificationClosed") == 0
        && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        // The reason is skipped with nullptr. Erasing the id keeps m_shown from growing and ends
        // actions on a closed notification.
        g_variant_get(parameters, "(uu)", &id, nullptr);
        self->m_shown.erase(id);
    }
}

// Every program's notifications share the service: an id that is not one of ours
// belongs to another program, whose actions are none of ours.
void SaveNotifications::act(std::uint32_t id, std::string_view action)
{
    auto const found = m_shown.find(id);
    if (found == m_shown.end())
        return;
    // The click brings the program back for any of its notifications, failures included; open and
    // show-in-folder need a file.
    if (action == "default")
        m_bring_back();
    else if (action == "open" && found->second)
        open_with_default_handler(file_uri(*found->second));
    else if (action == "show-in-folder" && found->second)
        show_in_folder(*found->second);
}

// The file manager selects the file in its folder; a desktop without one that
// answers on the bus opens the folder with its default handler.
void SaveNotifications::show_in_folder(std::filesystem::path const& file)
{
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    // ShowItems takes a list of URIs and a startup id, left empty here.
    g_variant_builder_add(&uris, "s", file_uri(file).c_str());
    // No cancellable: the callback uses only its own heap copy of the path, never this object, so
    // it may run after SaveNotifications is gone.
    g_dbus_connection_call(
        m_bus.get(), file_manager, file_manager_path, file_manager, "ShowItems",
        g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* bus, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::filesystem::path> shown(static_cast<std::filesystem::path*>(data));
            GErrorPtr error;
            GPtr<GVariant> reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
            // Any error, no file manager on the bus included, falls back to the containing folder:
            // /home/u/a.txt opens /home/u.
            if (!reply)
                open_with_default_handler(file_uri(shown->parent_path()));
        },
        new std::filesystem::path(file));
}

}
