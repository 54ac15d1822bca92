#pragma once

// The notification area, as far as the tests need one: a stand-in for the panel's
// StatusNotifierWatcher on the session bus, with which a program's tray item
// registers, and a client for the item's properties and its com.canonical.dbusmenu menu.
#include "bus_service.h"

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <source_location>
#include <string>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

struct TrayItem {
    std::string bus_name; // the unique name of the program's connection
    std::string path; // the object path of its org.kde.StatusNotifierItem
};

struct MenuEntry {
    std::int32_t id;
    std::string label;
    bool enabled;
    bool visible;
    std::string type; // "" for a plain item, "separator" ...
    std::string toggle_type; // "" unless the item is a check or radio item
};

// Owns org.kde.StatusNotifierWatcher on the session bus from construction to
// destruction, on a thread of its own, and records every item that registers.
class StatusNotifierWatcher {
public:
    explicit StatusNotifierWatcher(std::source_location where = std::source_location::current());
    StatusNotifierWatcher(StatusNotifierWatcher const&) = delete;
    StatusNotifierWatcher& operator=(StatusNotifierWatcher const&) = delete;

    TrayItem wait_item(std::chrono::milliseconds timeout = 30s,
        std::source_location where = std::source_location::current());
    // The item that registers after the `earlier` ones: a later run's.
    TrayItem wait_item_after(std::size_t earlier, std::chrono::milliseconds timeout = 30s,
        std::source_location where = std::source_location::current());
    std::vector<TrayItem> items() const;

private:
    static void on_call(GDBusConnection*, char const* sender, char const* path, char const* interface,
        char const* method, GVariant* parameters, GDBusMethodInvocation*, gpointer self);
    static GVariant* on_property(GDBusConnection*, char const* sender, char const* path,
        char const* interface, char const* property, GError** error, gpointer self);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<TrayItem> m_items;
    // Last: it stops answering calls before the records above go.
    BusService m_service;
};

// Calls a tray item on the session bus, as a panel does.
class TrayClient {
public:
    explicit TrayClient(TrayItem, std::source_location where = std::source_location::current());
    TrayClient(TrayClient const&) = delete;
    TrayClient& operator=(TrayClient const&) = delete;
    ~TrayClient();

    // A string property of org.kde.StatusNotifierItem ("IconName", "Title" ...).
    std::string item_property(
        std::string const& name, std::source_location where = std::source_location::current());

    // The top level of the menu, in order.
    std::vector<MenuEntry> menu(std::source_location where = std::source_location::current());

    // What a panel sends when the user chooses an entry. An entry that ends the
    // program may end it before the answer is sent.
    enum class Answer { Expected, MayNotCome };
    void click(std::int32_t id, Answer = Answer::Expected,
        std::source_location where = std::source_location::current());

    // What a panel on Wayland sends before it passes on a click: the token with which
    // the window that the click shows may come to the front.
    void provide_activation_token(
        std::string const& token, std::source_location where = std::source_location::current());

    // The entry with this label; throws when there is none.
    MenuEntry entry(std::string const& label, std::source_location where = std::source_location::current());

private:
    TrayItem m_item;
    std::string m_menu_path;
    quarn::GObjectPtr<GDBusConnection> m_connection;
};

}
