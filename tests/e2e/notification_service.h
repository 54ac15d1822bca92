#pragma once

// A stand-in for the desktop's notification service: owns
// org.freedesktop.Notifications on the test's session bus, on a thread of its own,
// and records every notification it is asked to show.
#include "bus_service.h"

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <source_location>
#include <string>
#include <vector>

namespace e2e {

struct Notification {
    std::string app_name;
    std::string icon;
    std::string summary;
    std::string body;
};

class NotificationService {
public:
    // `capabilities` is what GetCapabilities answers, e.g. "body", "body-markup".
    explicit NotificationService(
        std::vector<std::string> capabilities, std::source_location where = std::source_location::current());
    NotificationService(NotificationService const&) = delete;
    NotificationService& operator=(NotificationService const&) = delete;

    std::vector<Notification> notifications() const;

private:
    static void on_call(GDBusConnection*, char const* sender, char const* path, char const* interface,
        char const* method, GVariant* parameters, GDBusMethodInvocation*, gpointer self);

    std::vector<std::string> m_capabilities;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Notification> m_notifications;
    // Last: it stops answering calls before the records above go.
    BusService m_service;
};

}
