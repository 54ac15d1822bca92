#include "bus_service.h"

#include "core/system/glib_ptr.h"
#include "harness/failure.h"

#include <vector>

namespace e2e {

using quarn::GCharPtr;
using quarn::GErrorPtr;
using quarn::GObjectPtr;
using quarn::GPtr;

using namespace std::chrono_literals;

GObjectPtr<GDBusConnection> session_connection(std::source_location where)
{
    GErrorPtr error;
    GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!address)
        throw HarnessFailure("no session bus: " + error.message(), where);
    // The message-bus flag makes the connection register with the bus, so it has a unique name and
    // can send RequestName.
    auto connection = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(address.get(),
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out()));
    if (!connection)
        throw HarnessFailure("cannot connect to the session bus: " + error.message(), where);
    return connection;
}

BusService::BusService(Object object, std::source_location where)
    : m_context(g_main_context_new())
    , m_loop(g_main_loop_new(m_context.get(), FALSE))
{
    m_thread = std::thread([this, object, where] { run(object, where); });
    std::unique_lock lock(m_mutex);
    // `settled` is false only on the timeout, which picks the timeout text over `m_failure` below.
    bool const settled = m_changed.wait_for(lock, 10s, [this] { return m_ready || !m_failure.empty(); });
    if (m_ready)
        return;
    // run() takes `m_mutex` to report, so holding it while stop() joins the thread could block
    // both.
    lock.unlock();
    stop();
    throw HarnessFailure(
        settled ? m_failure : std::string(object.name) + " did not get its bus name within 10 s", where);
}

BusService::~BusService()
{
    stop();
}

void BusService::stop()
{
    g_main_loop_quit(m_loop.get());
    // The loop and context are reset only after the join, since the thread still uses both until
    // it returns.
    m_thread.join();
    m_loop.reset();
    m_context.reset();
}

void BusService::run(Object const& object, std::source_location where)
{
    // Pushed before connecting, so the connection's calls are dispatched in `m_context` and
    // answered on this thread.
    g_main_context_push_thread_default(m_context.get());
    auto fail = [this](std::string text) {
        std::lock_guard lock(m_mutex);
        m_failure = std::move(text);
        m_changed.notify_all();
    };
    GObjectPtr<GDBusConnection> connection;
    try {
        connection = session_connection(where);
    } catch (HarnessFailure const& failure) {
        fail(failure.what());
        // Every way out of run() pops what it pushed.
        g_main_context_pop_thread_default(m_context.get());
        return;
    }

    GErrorPtr error;
    GPtr<GDBusNodeInfo> const info(g_dbus_node_info_new_for_xml(object.xml, error.out()));
    std::vector<guint> registrations;
    bool exported = info != nullptr;
    // `interfaces` ends with a null entry; the first failed registration stops the loop, keeping
    // what succeeded so it can be undone.
    for (int i = 0; exported && info->interfaces[i]; ++i) {
        guint const registration = g_dbus_connection_register_object(connection.get(), object.path,
            info->interfaces[i], object.vtable, object.data, nullptr, error.out());
        exported = registration != 0;
        if (exported)
            registrations.push_back(registration);
    }
    if (!exported) {
        fail(std::string("cannot export ") + object.path + ": " + error.message());
    } else {
        // DBUS_NAME_FLAG_DO_NOT_QUEUE: the name now, or a failure.
        GPtr<GVariant> reply(
            g_dbus_connection_call_sync(connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", object.name, 4u),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, error.out()));
        guint32 result = 0;
        if (reply)
            g_variant_get(reply.get(), "(u)", &result);
        // RequestName answers 1 when the caller became the name's primary owner; any other answer
        // is a failure.
        if (result != 1) {
            fail(std::string("cannot own ") + object.name + ": "
                + (reply ? "RequestName answered " + std::to_string(result) : error.message()));
        } else {
            {
                // Set only once the name is owned, just before the loop runs.
                std::lock_guard lock(m_mutex);
                m_ready = true;
                m_changed.notify_all();
            }
            g_main_loop_run(m_loop.get());
        }
    }
    for (guint registration : registrations)
        g_dbus_connection_unregister_object(connection.get(), registration);
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    // Released while `m_context` is still this thread's default.
    connection = {};
    g_main_context_pop_thread_default(m_context.get());
}

}
