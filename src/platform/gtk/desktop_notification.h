#pragma once

#include "core/config/environment.h"
#include "core/downloads/save_report.h"
#include "core/result.h"
#include "core/start_failure_notice.h"
#include "core/system/glib_ptr.h"

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace quarn::shell {

// Hands a notification to the desktop's notification service
// (org.freedesktop.Notifications on the session bus) and waits at most `timeout`
// for each answer. Without a session bus or a service, nothing is shown and the
// error says why; no bus is started for it.
Result<void> send_desktop_notification(
    DesktopNotification const&, Environment const&, std::chrono::milliseconds timeout);

// The notifications of ended saves, for a program that runs on: a saved file's offers
// "Open" and "Show in folder", a failed save's says what failed, and a click on either
// brings the window back. Nothing is waited for: the calls and their answers go
// through the main loop. Without a session bus or a service nothing is shown.
class SaveNotifications {
public:
    struct Identity {
        std::string app_name;
        std::string icon; // the installed application icon's name
        std::string desktop_entry; // the desktop entry's name, without ".desktop"
    };

    SaveNotifications(Identity, Environment, std::function<void()> bring_back);
    SaveNotifications(SaveNotifications const&) = delete;
    SaveNotifications& operator=(SaveNotifications const&) = delete;
    ~SaveNotifications();

    void saved(std::filesystem::path const& file);
    void failed(std::string const& name, SaveFailure const&);

private:
    struct Pending {
        std::string summary;
        std::string body;
        std::optional<std::filesystem::path> file; // a saved file, with its actions
    };

    bool connect();
    void send(Pending);
    void notify(Pending const&);
    void act(std::uint32_t id, std::string_view action);
    void show_in_folder(std::filesystem::path const& file);
    static void on_capabilities(GObject*, GAsyncResult*, gpointer self);
    static void on_notified(GObject*, GAsyncResult*, gpointer self);
    static void on_signal(GDBusConnection*, char const* sender, char const* path, char const* interface,
        char const* signal, GVariant* parameters, gpointer self);

    Identity m_identity;
    Environment m_environment;
    std::function<void()> m_bring_back;
    GObjectPtr<GDBusConnection> m_bus;
    GObjectPtr<GCancellable> m_cancellable;
    guint m_subscription { 0 };
    std::optional<BodyMarkup> m_markup; // once the service has said
    std::deque<Pending> m_waiting; // until then, while it is asked
    // The program's notifications on screen, by the service's ids, with their files.
    std::map<std::uint32_t, std::optional<std::filesystem::path>> m_shown;
};

}
