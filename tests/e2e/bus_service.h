#pragma once

// What the tests' stand-ins for desktop services share: a connection of their own to
// the session bus, and one exported object under a well-known name.
#include "core/system/glib_ptr.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <source_location>
#include <string>
#include <thread>

namespace e2e {

// A connection of its own to the session bus, so that its calls are dispatched in
// the main context of the thread that makes it. Throws when there is none.
quarn::GObjectPtr<GDBusConnection> session_connection(
    std::source_location where = std::source_location::current());

// Exports one object (every interface of `xml`, all answered by `vtable` with
// `data`) at `path` and owns `name` on the session bus, from construction to
// destruction, answering calls on a thread of its own. Construction throws when the
// name can't be had.
class BusService {
public:
    struct Object {
        char const* name;
        char const* path;
        char const* xml;
        GDBusInterfaceVTable const* vtable;
        gpointer data;
    };

    explicit BusService(Object, std::source_location where = std::source_location::current());
    BusService(BusService const&) = delete;
    BusService& operator=(BusService const&) = delete;
    ~BusService();

private:
    void run(Object const&, std::source_location where);
    void stop();

    quarn::GPtr<GMainContext> m_context;
    quarn::GPtr<GMainLoop> m_loop;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ready { false };
    std::string m_failure;
    std::thread m_thread;
};

}
