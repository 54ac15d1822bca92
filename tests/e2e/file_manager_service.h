#pragma once

// A stand-in for the desktop's file manager: owns org.freedesktop.FileManager1 on the
// test's session bus, on a thread of its own, and records the files it is asked to show.
#include "bus_service.h"

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <source_location>
#include <string>
#include <vector>

namespace e2e {

class FileManagerService {
public:
    explicit FileManagerService(std::source_location where = std::source_location::current());
    FileManagerService(FileManagerService const&) = delete;
    FileManagerService& operator=(FileManagerService const&) = delete;

    // The addresses of every ShowItems call so far, once there has been one; throws
    // when none comes within the timeout.
    std::vector<std::string> wait_shown_items(std::chrono::milliseconds timeout = std::chrono::seconds(10),
        std::source_location where = std::source_location::current());

private:
    static void on_call(GDBusConnection*, char const* sender, char const* path, char const* interface,
        char const* method, GVariant* parameters, GDBusMethodInvocation*, gpointer self);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_shown;
    // Last: it stops answering calls before the records above go.
    BusService m_service;
};

}
