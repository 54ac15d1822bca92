#include "app/window_state_store.h"

#include "core/config/data_dir.h"
#include "core/downloads/pending_file.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <tuple>

namespace quarn {

namespace {

// Ours are a few hundred bytes; anything this large is not a state file.
constexpr std::uintmax_t largest_state_file = 1 << 20;

// The records of the state file; nothing when there is no file or when it can't be
// used, which the caller learns from the result's second half.
std::pair<WindowStates, bool> load_states(std::filesystem::path const& file)
{
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, error)))
        return { {}, false };
    auto const size = std::filesystem::file_size(file, error);
    if (error || size > largest_state_file)
        return { {}, true };
    std::ifstream stream(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (!stream.is_open() || stream.bad())
        return { {}, true };
    auto states = decode_window_states(text);
    if (!states)
        return { {}, true };
    return { std::move(*states), false };
}

// A state file that could not be read keeps its content under this name, beside
// the new one, instead of being overwritten: it may be a file that a user or another
// program put there.
constexpr char const* damaged_name = ".window-state.damaged";

Result<void> keep_aside(std::filesystem::path const& folder)
{
    std::filesystem::path const damaged = folder / damaged_name;
    std::error_code error;
    std::filesystem::remove(damaged, error);
    if (error)
        return fail(std::string("Can't replace `") + damaged_name + "`: " + error.message());
    // A hard link keeps the content without a copy; a file that is gone meanwhile
    // has nothing to keep.
    std::filesystem::create_hard_link(folder / WindowStateStore::file_name, damaged, error);
    if (error && error != std::errc::no_such_file_or_directory)
        return fail(
            "Can't keep a copy of `" + std::string(WindowStateStore::file_name) + "`: " + error.message());
    return {};
}

Result<void> replace_state_file(
    std::filesystem::path const& folder, std::string const& text, bool keep_damaged)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return fail("Can't create the folder `" + display_path(folder) + "`: " + error.message());
    if (keep_damaged)
        QUARN_TRY_VOID(keep_aside(folder));
    return replace_file(folder, std::string(WindowStateStore::file_name), text, FileUse::Program);
}

}

std::optional<std::filesystem::path> window_state_folder(
    Environment const& environment, std::string_view identifier)
{
    auto base = xdg_base_dir(environment, "XDG_CONFIG_HOME", ".config");
    if (!base || identifier.empty())
        return std::nullopt;
    return *base / identifier;
}

WindowStateStore::WindowStateStore(std::optional<std::filesystem::path> folder, WindowAspects aspects)
    : m_folder(std::move(folder))
    , m_aspects(aspects)
{
    if (m_folder)
        std::tie(m_states, m_file_damaged) = load_states(*m_folder / file_name);
}

void WindowStateStore::open_hidden(std::string label)
{
    std::lock_guard lock(m_mutex);
    m_unshown.insert(std::move(label));
}

bool WindowStateStore::was_shown(Window const& window)
{
    auto const found = m_unshown.find(window.label());
    if (found == m_unshown.end())
        return true;
    if (!window.is_visible())
        return false;
    m_unshown.erase(found);
    return true;
}

void WindowStateStore::window_event(Window& window, WindowEvent event)
{
    switch (event) {
    case WindowEvent::Created:
        restore_window_state(window, m_aspects);
        return;
    case WindowEvent::Moved: {
        {
            // The first move of a window opened hidden is its coming on screen.
            std::lock_guard lock(m_mutex);
            if (!was_shown(window))
                return;
        }
        // Without the position there is nothing of a move to follow.
        if (!m_aspects.has(WindowAspect::Position))
            return;
        std::lock_guard lock(m_mutex);
        if (auto found = m_states.find(window.label()); found != m_states.end()) {
            auto place = m_place_is_normal.try_emplace(window.label(), !found->second.maximized).first;
            record_move(found->second, window.outer_position(), window.is_maximized(), place->second);
        }
        return;
    }
    case WindowEvent::CloseRequested: {
        // The close itself waits for the next turn of the main loop, so the window
        // is still there to be read.
        std::lock_guard lock(m_mutex);
        if (!was_shown(window))
            return;
        if (auto found = m_states.find(window.label()); found != m_states.end())
            refresh_window_snapshot(window, found->second, m_aspects);
        return;
    }
    case WindowEvent::Destroyed:
        return;
    }
}

void WindowStateStore::restore_window_state(Window& window, WindowAspects aspects)
{
    // The window is moved and shown without the lock: a Win32 window sends its move
    // and size events from inside those calls, and they come back here.
    std::optional<WindowSnapshot> saved;
    {
        std::lock_guard lock(m_mutex);
        if (auto found = m_states.find(window.label()); found != m_states.end()) {
            // A record with nothing in it leaves the window as configured, hidden until
            // start-up shows it.
            if (found->second == WindowSnapshot {})
                return;
            saved = found->second;
        } else {
            m_states.emplace(window.label(), snapshot_of(window, aspects));
        }
    }
    if (saved && !apply_window_snapshot(window, *saved, aspects))
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_unshown.contains(window.label()))
            return;
    }
    if (!window.show())
        return;
    window.focus();
}

Result<void> WindowStateStore::persist_window_states(Application& application, WindowAspects aspects)
{
    if (!m_folder)
        return {};
    std::lock_guard lock(m_mutex);
    for (auto& [label, snapshot] : m_states) {
        if (Window* window = application.window(label); window && was_shown(*window))
            refresh_window_snapshot(*window, snapshot, aspects);
    }
    QUARN_TRY_VOID(replace_state_file(*m_folder, encode_window_states(m_states), m_file_damaged));
    m_file_damaged = false;
    return {};
}

WindowStates WindowStateStore::states() const
{
    std::lock_guard lock(m_mutex);
    return m_states;
}

}
