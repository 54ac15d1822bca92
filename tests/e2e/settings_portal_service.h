#pragma once

// A stand-in for the desktop's Settings portal: owns org.freedesktop.portal.Desktop on
// the test's session bus, on a thread of its own, and answers Read and ReadOne of
// org.freedesktop.appearance color-scheme (0 no preference, 1 prefer dark, 2 prefer
// light) with the scheme it holds, which the test may change as a desktop's settings
// do, with the SettingChanged signal. A portal of the first version has no ReadOne.
#include "bus_service.h"

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <source_location>

namespace e2e {

using namespace std::chrono_literals;

class SettingsPortal {
public:
    enum class Version { Current, First };

    explicit SettingsPortal(std::uint32_t colour_scheme, Version = Version::Current,
        std::source_location where = std::source_location::current());
    SettingsPortal(SettingsPortal const&) = delete;
    SettingsPortal& operator=(SettingsPortal const&) = delete;

    // Waits until the colour scheme has been read `count` times; throws when it has not
    // within the timeout.
    void wait_reads(std::size_t count, std::chrono::milliseconds timeout = 30s,
        std::source_location where = std::source_location::current());
    // Holds `colour_scheme` from now on and says so to every listener.
    void change_colour_scheme(
        std::uint32_t colour_scheme, std::source_location where = std::source_location::current());

private:
    static void on_call(GDBusConnection*, char const* sender, char const* path, char const* interface,
        char const* method, GVariant* parameters, GDBusMethodInvocation*, gpointer self);

    Version m_version;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint32_t m_colour_scheme;
    std::size_t m_reads { 0 };
    quarn::GObjectPtr<GDBusConnection> m_connection; // the service's own, once called
    // Last: it stops answering calls before the state above goes.
    BusService m_service;
};

}
