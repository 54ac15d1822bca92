/*
 * Serves the FileManager1 interface through a BusService and records the URIs passed to ShowItems,
 * so that a test thread can wait for them. The bus handler appends under m_mutex and signals
 * m_changed. wait_shown_items sleeps on the same mutex and condition.
 */
#include "file_manager_service.h"

#include "harness/failure.h"

namespace e2e {

namespace {

char const* const service_xml = R"(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>)";

}

FileManagerService::FileManagerService(std::source_location where)
    : m_service(
        [this] {
            // Static, so the table outlives every call routed through it. Only the method-call
            // slot is set, so there are no property handlers.
            static GDBusInterfaceVTable const vtable { on_call, nullptr, nullptr, {} };
            return BusService::Object { "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                service_xml, &vtable, this };
        }(),
        where)
{
}

std::vector<std::string> FileManagerService::wait_shown_items(
    std::chrono::milliseconds timeout, std::source_location where)
{
    std::unique_lock lock(m_mutex);
    // The predicate skips spurious wakeups and returns at once if a call came before the wait
    // began.
    if (!m_changed.wait_for(lock, timeout, [&] { return !m_shown.empty(); }))
        throw HarnessFailure("the file manager was asked to show nothing", where);
    return m_shown;
}

void FileManagerService::on_call(GDBusConnection*, char const*, char const*, char const*, char const* method,
    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    auto* self = static_cast<FileManagerService*>(data);
    if (g_strcmp0(method, "ShowItems") == 0) {
        GVariantIter* iter = nullptr;
        g_variant_get_child(parameters, 0, "as", &iter);
        char const* uri = nullptr;
        // Locked before the loop, so a waiter sees all of one call's URIs together.
        std::lock_guard lock(self->m_mutex);
        while (g_variant_iter_next(iter, "&s", &uri))
            self->m_shown.emplace_back(uri);
        g_variant_iter_free(iter);
        self->m_changed.notify_all();
    }
    // Every method, ShowFolders included, gets an empty successful reply.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

}
