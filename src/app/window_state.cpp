#include "app/window_state.h"

#include "core/json/json_reader.h"
#include "core/json/json_record.h"
#include "core/json/json_writer.h"

#include <array>
#include <cmath>
#include <limits>

namespace quarn {

bool saved_frame_on(WindowSnapshot const& saved, MonitorArea const& monitor)
{
    auto const scaled = [&](double logical) {
        return static_cast<std::int64_t>(
            std::llround(static_cast<double>(std::llround(logical)) * monitor.scale_factor));
    };
    std::int64_t const left = saved.x;
    std::int64_t const top = saved.y;
    std::int64_t const right = left + scaled(saved.width);
    std::int64_t const bottom = top + scaled(saved.height);

    std::int64_t const monitor_left = monitor.position.x;
    std::int64_t const monitor_top = monitor.position.y;
    std::int64_t const monitor_right = monitor_left + monitor.size.width;
    std::int64_t const monitor_bottom = monitor_top + monitor.size.height;
    auto const inside = [&](std::int64_t x, std::int64_t y) {
        return monitor_left <= x && x < monitor_right && monitor_top <= y && y < monitor_bottom;
    };
    return inside(left, top) || inside(right, top) || inside(left, bottom) || inside(right, bottom);
}

std::optional<PhysicalPosition> restored_position(
    WindowSnapshot const& saved, std::span<MonitorArea const> monitors)
{
    for (auto const& monitor : monitors) {
        if (saved_frame_on(saved, monitor)) {
            if (saved.maximized)
                return PhysicalPosition { saved.previous_x, saved.previous_y };
            return PhysicalPosition { saved.x, saved.y };
        }
    }
    return std::nullopt;
}

namespace {

LogicalSize logical_inner_size(Window const& window)
{
    double const scale = window.scale_factor().value_or(1.0);
    auto const size = window.inner_size();
    return { size.width / scale, size.height / scale };
}

}

WindowAspects saved_window_aspects(SessionAbilities session)
{
    if (session.places_windows)
        return WindowAspects::all();
    return WindowAspects::all().without(WindowAspect::Position);
}

WindowSnapshot snapshot_of(Window const& window, WindowAspects aspects)
{
    WindowSnapshot snapshot;
    auto const size = logical_inner_size(window);
    snapshot.width = size.width;
    snapshot.height = size.height;
    if (aspects.has(WindowAspect::Position)) {
        auto const position = window.outer_position();
        snapshot.x = position.x;
        snapshot.y = position.y;
    }
    snapshot.maximized = window.is_maximized();
    snapshot.visible = window.is_visible();
    snapshot.decorated = window.is_decorated();
    snapshot.full_screen = window.is_fullscreen();
    return snapshot;
}

bool apply_window_snapshot(Window& window, WindowSnapshot const& saved, WindowAspects aspects)
{
    if (aspects.has(WindowAspect::Decorations))
        window.set_decorated(saved.decorated);
    if (aspects.has(WindowAspect::Size))
        window.set_inner_size({ saved.width, saved.height });
    if (aspects.has(WindowAspect::Position)) {
        auto const monitors = window.monitors();
        if (auto position = restored_position(saved, monitors))
            window.set_outer_position(*position);
    }
    if (aspects.has(WindowAspect::Maximized) && saved.maximized)
        window.maximize();
    if (aspects.has(WindowAspect::FullScreen))
        window.set_fullscreen(saved.full_screen, FullScreenCause::Opening);
    return aspects.has(WindowAspect::Visible) ? saved.visible : true;
}

void refresh_window_snapshot(Window const& window, WindowSnapshot& snapshot, WindowAspects aspects)
{
    bool const maximized = window.is_maximized();
    if (aspects.has(WindowAspect::Maximized))
        snapshot.maximized = maximized;
    if (aspects.has(WindowAspect::FullScreen))
        snapshot.full_screen = window.is_fullscreen();
    if (aspects.has(WindowAspect::Decorations))
        snapshot.decorated = window.is_decorated();
    if (aspects.has(WindowAspect::Visible))
        snapshot.visible = window.is_visible();
    if (aspects.has(WindowAspect::Size) && !maximized) {
        auto const size = logical_inner_size(window);
        if (size.width > 0 && size.height > 0) {
            snapshot.width = size.width;
            snapshot.height = size.height;
        }
    }
    if (aspects.has(WindowAspect::Position) && !maximized) {
        auto const position = window.outer_position();
        snapshot.x = position.x;
        snapshot.y = position.y;
    }
}

void record_move(WindowSnapshot& snapshot, PhysicalPosition position, bool maximized, bool& place_is_normal)
{
    if (position == PhysicalPosition { snapshot.x, snapshot.y })
        return;
    if (!maximized || place_is_normal) {
        snapshot.previous_x = snapshot.x;
        snapshot.previous_y = snapshot.y;
    }
    snapshot.x = position.x;
    snapshot.y = position.y;
    place_is_normal = !maximized;
}

// The file:
//
//   {
//     "format": "quarn-window-state",
//     "version": 1,
//     "windows": {
//       "quarn": { "width": 1200.0, "height": 780.0, "x": 0, "y": 0, "previous_x": 0, "previous_y": 0,
//                  "maximized": false, "visible": true, "decorated": true, "full_screen": false }
//     }
//   }
//
// with each record on one line, so that the file reads well and diffs by window.
namespace {

constexpr std::string_view format_name = "quarn-window-state";
constexpr long long format_version = 1;

// Larger than any desktop; a size beyond it can only come from a damaged file.
constexpr double largest_size = 1 << 20;

json::Parsed<void> read_coordinate(json::Reader& reader, std::int32_t& out)
{
    out = static_cast<std::int32_t>(QUARN_TRY(reader.read_integer(std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max(), "a 32-bit integer")));
    return {};
}

json::Parsed<void> read_size(json::Reader& reader, double& out)
{
    double const value = QUARN_TRY(reader.read_number("a size"));
    if (!(value >= 0 && value <= largest_size))
        return Failure { reader.error(
            json::ErrorKind::InvalidValue, "the size " + std::to_string(value) + " is out of range") };
    out = value;
    return {};
}

template<std::int32_t WindowSnapshot::*member>
json::Field<WindowSnapshot> coordinate_field(std::string_view name)
{
    return { name, [](json::Reader& reader, WindowSnapshot& snapshot) {
                return read_coordinate(reader, snapshot.*member);
            } };
}

template<double WindowSnapshot::*member>
json::Field<WindowSnapshot> size_field(std::string_view name)
{
    return { name,
        [](json::Reader& reader, WindowSnapshot& snapshot) { return read_size(reader, snapshot.*member); } };
}

std::array<json::Field<WindowSnapshot>, 10> const snapshot_fields {
    size_field<&WindowSnapshot::width>("width"),
    size_field<&WindowSnapshot::height>("height"),
    coordinate_field<&WindowSnapshot::x>("x"),
    coordinate_field<&WindowSnapshot::y>("y"),
    coordinate_field<&WindowSnapshot::previous_x>("previous_x"),
    coordinate_field<&WindowSnapshot::previous_y>("previous_y"),
    json::field<&WindowSnapshot::maximized>("maximized"),
    json::field<&WindowSnapshot::visible>("visible"),
    json::field<&WindowSnapshot::decorated>("decorated"),
    json::field<&WindowSnapshot::full_screen>("full_screen"),
};

json::Parsed<WindowStates> read_windows(json::Reader& reader)
{
    WindowStates states;
    QUARN_TRY_VOID(reader.begin_object("an object of window records"));
    while (auto label = QUARN_TRY(reader.next_key())) {
        WindowSnapshot snapshot;
        QUARN_TRY_VOID(json::read_record(reader, snapshot, "a window record", snapshot_fields));
        if (!states.emplace(std::move(*label), snapshot).second)
            return Failure { json::duplicate_field(reader, "window") };
    }
    return states;
}

json::Parsed<WindowStates> read_document(std::string_view text)
{
    json::Reader reader(text);
    std::optional<WindowStates> states;
    bool format_seen = false;
    bool version_seen = false;
    QUARN_TRY_VOID(reader.begin_object("a window-state document"));
    while (auto key = QUARN_TRY(reader.next_key())) {
        if ((*key == "format" && format_seen) || (*key == "version" && version_seen)
            || (*key == "windows" && states))
            return Failure { json::duplicate_field(reader, *key) };
        if (*key == "format") {
            format_seen = true;
            if (QUARN_TRY(reader.read_string()) != format_name)
                return Failure { reader.error(json::ErrorKind::InvalidValue, "not a window-state document") };
        } else if (*key == "version") {
            version_seen = true;
            QUARN_TRY(reader.read_integer(format_version, format_version, "version 1"));
        } else if (*key == "windows") {
            states = QUARN_TRY(read_windows(reader));
        } else {
            return Failure { reader.error(json::ErrorKind::Syntax, "unexpected member `" + *key + "`") };
        }
    }
    QUARN_TRY_VOID(reader.finish());
    if (!format_seen || !version_seen || !states)
        return Failure { reader.error(
            json::ErrorKind::MissingField, "the format, version or windows member is missing") };
    return std::move(*states);
}

void write_integer(std::string& out, std::int64_t value)
{
    out += std::to_string(value);
}

}

std::string encode_window_states(WindowStates const& states)
{
    std::string out = "{\n  \"format\": ";
    json::write_string(out, format_name);
    out += ",\n  \"version\": ";
    write_integer(out, format_version);
    out += ",\n  \"windows\": {";
    bool first = true;
    for (auto const& [label, snapshot] : states) {
        out += first ? "\n    " : ",\n    ";
        first = false;
        json::write_string(out, label);
        out += ": {\"width\": ";
        json::write_number(out, snapshot.width);
        out += ", \"height\": ";
        json::write_number(out, snapshot.height);
        out += ", \"x\": ";
        write_integer(out, snapshot.x);
        out += ", \"y\": ";
        write_integer(out, snapshot.y);
        out += ", \"previous_x\": ";
        write_integer(out, snapshot.previous_x);
        out += ", \"previous_y\": ";
        write_integer(out, snapshot.previous_y);
        out += ", \"maximized\": ";
        json::write_bool(out, snapshot.maximized);
        out += ", \"visible\": ";
        json::write_bool(out, snapshot.visible);
        out += ", \"decorated\": ";
        json::write_bool(out, snapshot.decorated);
        out += ", \"full_screen\": ";
        json::write_bool(out, snapshot.full_screen);
        out += "}";
    }
    out += first ? "}\n}\n" : "\n  }\n}\n";
    return out;
}

Result<WindowStates> decode_window_states(std::string_view text)
{
    auto states = read_document(text);
    if (!states)
        return fail(states.error().message());
    return std::move(states).value();
}

}
