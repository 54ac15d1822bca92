#include "platform/gtk/instance_name.h"

#include <string_view>

namespace quarn::shell {

namespace {

constexpr char const* application_interface = "org.freedesktop.Application";

constexpr char const* interface_xml = R"(<node>
  <interface name="org.freedesktop.Application">
    <method name="Activate">
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
  </interface>
</node>)";

// RequestName's flag and answers, as the bus daemon defines them.
constexpr guint32 do_not_queue = 4;
constexpr guint32 primary_owner = 1;
constexpr guint32 already_owner = 4;

// A run busy with its page still answers within this; one that takes longer is stuck.
constexpr int activate_timeout_ms = 10000;

Result<GObjectPtr<GDBusConnection>> session_bus()
{
    GErrorPtr error;
    auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus)
        return fail("no session bus: " + error.message());
    return bus;
}

Result<void> check_bus_name(std::string const& identifier)
{
    if (!g_dbus_is_name(identifier.c_str()) || g_dbus_is_unique_name(identifier.c_str()))
        return fail("`" + identifier + "` is no name on the session bus");
    return {};
}

// The launcher's token under both keys that GApplication's platform data knows: the
// run takes the one its display uses.
GVariant* platform_data(ActivationRequest const& request)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    if (!request.activation_token.empty()) {
        g_variant_builder_add(
            &builder, "{sv}", "activation-token", g_variant_new_string(request.activation_token.c_str()));
        g_variant_builder_add(
            &builder, "{sv}", "desktop-startup-id", g_variant_new_string(request.activation_token.c_str()));
    }
    return g_variant_new("(a{sv})", &builder);
}

ActivationRequest request_of(GVariant* parameters)
{
    GVariant* data = nullptr;
    g_variant_get(parameters, "(@a{sv})", &data);
    GPtr<GVariant> const owned(data);
    for (char const* key : { "activation-token", "desktop-startup-id" }) {
        char const* token = nullptr;
        if (g_variant_lookup(data, key, "&s", &token) && *token)
            return { token };
    }
    return {};
}

}

std::string instance_object_path(std::string const& identifier)
{
    std::string path = "/" + identifier;
    for (char& c : path) {
        if (c == '.')
            c = '/';
        else if (c == '-')
            c = '_';
    }
    return path;
}

InstanceName::InstanceName(GObjectPtr<GDBusConnection> bus, std::string name,
    std::function<void(ActivationRequest const&)> on_activate)
    : m_bus(std::move(bus))
    , m_name(std::move(name))
    , m_on_activate(std::move(on_activate))
{
}

Result<InstanceHold> InstanceName::claim(
    std::string const& identifier, std::function<void(ActivationRequest const&)> on_activate)
{
    QUARN_TRY_VOID(check_bus_name(identifier));
    auto bus = QUARN_TRY(session_bus());
    std::unique_ptr<InstanceName> name(new InstanceName(std::move(bus), identifier, std::move(on_activate)));

    // The object is there before the name: a start that finds the name finds its
    // Activate too. Its calls wait for the main loop, which runs once the window is.
    GErrorPtr error;
    GPtr<GDBusNodeInfo> const node(g_dbus_node_info_new_for_xml(interface_xml, error.out()));
    if (!node)
        return fail("the application interface can't be read: " + error.message());
    static GDBusInterfaceVTable const vtable { on_method_call, nullptr, nullptr, {} };
    name->m_object
        = g_dbus_connection_register_object(name->m_bus.get(), instance_object_path(identifier).c_str(),
            node->interfaces[0], &vtable, name.get(), nullptr, error.out());
    if (!name->m_object)
        return fail("can't offer " + instance_object_path(identifier) + ": " + error.message());

    GPtr<GVariant> const answer(
        g_dbus_connection_call_sync(name->m_bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", identifier.c_str(), do_not_queue),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out()));
    if (!answer)
        return fail("can't ask for the name " + identifier + ": " + error.message());
    guint32 result = 0;
    g_variant_get(answer.get(), "(u)", &result);
    if (result != primary_owner && result != already_owner)
        return InstanceHold { HeldElsewhere {} };
    name->m_owned = true;
    return InstanceHold { std::unique_ptr<Registration>(std::move(name)) };
}

InstanceName::~InstanceName()
{
    if (m_object)
        g_dbus_connection_unregister_object(m_bus.get(), m_object);
    // Let go at once, without waiting for the answer: a start right after this one
    // ends finds the name free.
    if (m_owned)
        g_dbus_connection_call(m_bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", m_name.c_str()), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    g_dbus_connection_flush_sync(m_bus.get(), nullptr, nullptr);
}

void InstanceName::on_method_call(GDBusConnection*, char const*, char const*, char const*, char const* method,
    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    // The bus delivers only the interface's own method, with its own arguments, which
    // the invocation owns.
    auto* self = static_cast<InstanceName*>(data);
    bool const activate = std::string_view(method) == "Activate";
    auto const request = request_of(parameters);
    // Answered first: the later start ends while the window comes back.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (activate)
        self->m_on_activate(request);
}

Result<HandOver> activate_instance(std::string const& identifier, ActivationRequest const& request)
{
    QUARN_TRY_VOID(check_bus_name(identifier));
    auto bus = QUARN_TRY(session_bus());
    GErrorPtr error;
    GPtr<GVariant> const answer(g_dbus_connection_call_sync(bus.get(), identifier.c_str(),
        instance_object_path(identifier).c_str(), application_interface, "Activate", platform_data(request),
        G_VARIANT_TYPE_UNIT, G_DBUS_CALL_FLAGS_NO_AUTO_START, activate_timeout_ms, nullptr, error.out()));
    if (answer)
        return HandOver::Taken;
    // No owner any more, or one that is letting go of the name: its object has gone.
    for (auto code : { G_DBUS_ERROR_SERVICE_UNKNOWN, G_DBUS_ERROR_NAME_HAS_NO_OWNER,
             G_DBUS_ERROR_UNKNOWN_OBJECT, G_DBUS_ERROR_UNKNOWN_METHOD }) {
        if (g_error_matches(error.get(), G_DBUS_ERROR, code))
            return HandOver::NobodyThere;
    }
    return fail(error.message());
}

}
