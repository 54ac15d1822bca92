/*
 * Plays the panel's side of the StatusNotifierItem protocol on the session bus for end-to-end
 * tests. StatusNotifierWatcher serves the watcher interface through a BusService whose callbacks
 * add registering items to a list, which a mutex guards, and they wake waiting test threads
 * through a condition variable. TrayClient opens its own session connection and reads the item's
 * Menu path once when it is built. It then makes blocking calls for properties, the dbusmenu
 * layout and click events, and turns a failed reply into a HarnessFailure at the caller's source
 * location.
 */
#include "status_notifier.h"

#include "bus_service.h"
#include "core/system/glib_ptr.h"
#include "harness/failure.h"

namespace e2e {

using quarn::GErrorPtr;
using quarn::GPtr;

namespace {

// Introspection data handed to BusService; the callbacks below answer every member it declares
// except the signals, which nothing here emits.
char const* const watcher_xml = R"(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

}

StatusNotifierWatcher::StatusNotifierWatcher(std::source_location where)
    : m_service(
        [this] {
            // A function-local static keeps the table's address valid for as long as the object
            // stays registered; the `this` passed beside it tells watchers apart, and the null
            // set-property slot leaves every property read-only.
            static GDBusInterfaceVTable const vtable { on_call, on_property, nullptr, {} };
            return BusService::Object { "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                watcher_xml, &vtable, this };
        }(),
        where)
{
}

// Every method call gets an empty success reply, RegisterStatusNotifierHost included; only
// RegisterStatusNotifierItem is recorded, and a repeated registration is appended again.
void StatusNotifierWatcher::on_call(GDBusConnection*, char const* sender, char const*, char const*,
    char const* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    auto* self = static_cast<StatusNotifierWatcher*>(data);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
        char const* service = nullptr;
        // "&s" borrows the string from `parameters`; it is copied into TrayItem before the call
        // returns.
        g_variant_get(parameters, "(&s)", &service);
        // An item names itself by its object path on the caller's connection, or by
        // a bus name of its own whose item sits at the usual path.
        TrayItem item
            = service[0] == '/' ? TrayItem { sender, service } : TrayItem { service, "/StatusNotifierItem" };
        // For example, sender ":1.42" passing "/tray" gives {":1.42", "/tray"}, while passing
        // ":1.42" gives {":1.42", "/StatusNotifierItem"}.
        std::lock_guard lock(self->m_mutex);
        self->m_items.push_back(std::move(item));
        // Wakes every waiter; each one rechecks its own count against the list.
        self->m_changed.notify_all();
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Any name other than the first two falls through to the item list, which answers
// RegisteredStatusNotifierItems; {":1.42", "/tray"} is listed as ":1.42/tray".
GVariant* StatusNotifierWatcher::on_property(
    GDBusConnection*, char const*, char const*, char const*, char const* property, GError**, gpointer data)
{
    auto* self = static_cast<StatusNotifierWatcher*>(data);
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0)
        return g_variant_new_boolean(TRUE);
    if (g_strcmp0(property, "ProtocolVersion") == 0)
        return g_variant_new_int32(0);
    GVariantBuilder names;
    g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
    // The lock is taken only for the loop that reads m_items.
    std::lock_guard lock(self->m_mutex);
    for (auto const& item : self->m_items)
        g_variant_builder_add(&names, "s", (item.bus_name + item.path).c_str());
    return g_variant_builder_end(&names);
}

TrayItem StatusNotifierWatcher::wait_item(std::chrono::milliseconds timeout, std::source_location where)
{
    // With 0 this returns the first item ever registered, even one that registered before the
    // call.
    return wait_item_after(0, timeout, where);
}

TrayItem StatusNotifierWatcher::wait_item_after(
    std::size_t earlier, std::chrono::milliseconds timeout, std::source_location where)
{
    std::unique_lock lock(m_mutex);
    // The predicate covers spurious wakeups and items that came before the wait; with earlier = 1
    // and one item recorded, this waits for a second item and returns m_items[1].
    if (!m_changed.wait_for(lock, timeout, [&] { return m_items.size() > earlier; }))
        throw HarnessFailure("no tray item registered within " + seconds_text(timeout), where);
    return m_items[earlier];
}

std::vector<TrayItem> StatusNotifierWatcher::items() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, so the caller can iterate it while registrations go on.
    return m_items;
}

TrayClient::TrayClient(TrayItem item, std::source_location where)
    : m_item(std::move(item))
    , m_connection(session_connection(where))
{
    GErrorPtr error;
    // Reads the item's Menu property with a 10 s timeout; a reply of another type than "(v)" also
    // comes back null.
    GPtr<GVariant> reply(g_dbus_connection_call_sync(m_connection.get(), m_item.bus_name.c_str(),
        m_item.path.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, error.out()));
    if (!reply)
        throw HarnessFailure("the tray item has no menu: " + error.message(), where);
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    GPtr<GVariant> owned(value);
    // g_variant_get_string also accepts an object path, the type a menu path normally has; the
    // text is copied before `owned` drops the value.
    m_menu_path = g_variant_get_string(value, nullptr);
}

TrayClient::~TrayClient()
{
    // Closes the client's private connection before its pointer releases it.
    g_dbus_connection_close_sync(m_connection.get(), nullptr, nullptr);
}

std::string TrayClient::item_property(std::string const& name, std::source_location where)
{
    GErrorPtr error;
    GPtr<GVariant> reply(g_dbus_connection_call_sync(m_connection.get(), m_item.bus_name.c_str(),
        m_item.path.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", name.c_str()), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, error.out()));
    if (!reply)
        throw HarnessFailure("cannot read the tray item's " + name + ": " + error.message(), where);
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    GPtr<GVariant> owned(value);
    // "(v)" fixes only the outer type, so the inner one is checked here before it is read as a
    // string.
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        throw HarnessFailure("the tray item's " + name + " is not a string", where);
    return g_variant_get_string(value, nullptr);
}

std::vector<MenuEntry> TrayClient::menu(std::source_location where)
{
    GErrorPtr error;
    // An empty list of property names asks for every property of each entry.
    char const* const all_properties[] = { nullptr };
    GPtr<GVariant> reply(
        g_dbus_connection_call_sync(m_connection.get(), m_item.bus_name.c_str(), m_menu_path.c_str(),
            "com.canonical.dbusmenu", "GetLayout", g_variant_new("(ii^as)", 0, -1, all_properties),
            G_VARIANT_TYPE("(u(ia{sv}av))"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, error.out()));
    if (!reply)
        throw HarnessFailure("cannot read the tray menu: " + error.message(), where);
    // The reply is (revision, layout); the layout's child 2 is its children, each boxed in a
    // variant.
    GPtr<GVariant> layout(g_variant_get_child_value(reply.get(), 1));
    GPtr<GVariant> children(g_variant_get_child_value(layout.get(), 2));
    std::vector<MenuEntry> entries;
    for (gsize i = 0, count = g_variant_n_children(children.get()); i < count; ++i) {
        GPtr<GVariant> boxed(g_variant_get_child_value(children.get(), i));
        GPtr<GVariant> child(g_variant_get_variant(boxed.get()));
        GPtr<GVariant> properties(g_variant_get_child_value(child.get(), 1));
        // An entry that omits a property keeps these defaults: enabled, visible and empty strings.
        MenuEntry entry { 0, "", true, true, "", "" };
        g_variant_get_child(child.get(), 0, "i", &entry.id);
        auto text = [&](char const* key) {
            char const* value = nullptr;
            // A missing key, or one whose value is not a string, gives an empty string; the
            // borrowed text is copied at once.
            return g_variant_lookup(properties.get(), key, "&s", &value) ? std::string(value) : std::string();
        };
        entry.label = text("label");
        entry.type = text("type");
        entry.toggle_type = text("toggle-type");
        // `flag` is written only when a lookup succeeds, so a reused value never leaks into the
        // next field.
        gboolean flag = TRUE;
        if (g_variant_lookup(properties.get(), "enabled", "b", &flag))
            entry.enabled = flag;
        if (g_variant_lookup(properties.get(), "visible", "b", &flag))
            entry.visible = flag;
        entries.push_back(std::move(entry));
    }
    return entries;
}

MenuEntry TrayClient::entry(std::string const& label, std::source_location where)
{
    // Fetches a fresh layout on each call; the first entry with a matching label wins.
    auto const entries = menu(where);
    for (auto const& entry : entries) {
        if (entry.label == label)
            return entry;
    }
    throw HarnessFailure("the tray menu has no entry `" + label + "`", where);
}

void TrayClient::provide_activation_token(std::string const& token, std::source_location where)
{
    GErrorPtr error;
    GPtr<GVariant> reply(
        g_dbus_connection_call_sync(m_connection.get(), m_item.bus_name.c_str(), m_item.path.c_str(),
            "org.kde.StatusNotifierItem", "ProvideXdgActivationToken", g_variant_new("(s)", token.c_str()),
            G_VARIANT_TYPE_UNIT, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, error.out()));
    if (!reply)
        throw HarnessFailure("the tray item refused the activation token: " + error.message(), where);
}

void TrayClient::click(std::int32_t id, Answer answer, std::source_location where)
{
    GErrorPtr error;
    GPtr<GVariant> reply(g_dbus_connection_call_sync(m_connection.get(), m_item.bus_name.c_str(),
        m_menu_path.c_str(), "com.canonical.dbusmenu", "Event",
        g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr, G_DBUS_CALL_FLAGS_NONE,
        10000, nullptr, error.out()));
    // With MayNotCome a missing or failed reply is ignored.
    if (!reply && answer == Answer::Expected)
        throw HarnessFailure("the tray menu refused the click: " + error.message(), where);
}

}
