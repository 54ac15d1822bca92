#pragma once

#include "core/json/json_reader.h"
#include "core/result.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// One value per desktop platform; each build reads the member of the platform it runs on.
template<typename T>
struct PlatformSpecific {
    T macos {};
    T linux {};
    T windows {};

    bool operator==(PlatformSpecific const&) const = default;
};

// One window entry. The member order is the order of the positional array form
// and of the configuration line handed to the page scripts.
struct WindowConfig {
    std::string url;
    bool hide_title_bar { false };
    bool fullscreen { false };
    double width { 0 };
    double height { 0 };
    bool resizable { false };
    std::string url_type;
    bool always_on_top { false };
    bool dark_mode { false };
    bool disabled_web_shortcuts { false };
    std::string activation_shortcut;

    bool operator==(WindowConfig const&) const = default;
};

// The keys of a window entry, in member order (the order of the array form).
inline constexpr std::array<std::string_view, 11> window_config_keys {
    "url",
    "hide_title_bar",
    "fullscreen",
    "width",
    "height",
    "resizable",
    "url_type",
    "always_on_top",
    "dark_mode",
    "disabled_web_shortcuts",
    "activation_shortcut",
};

struct QuarnConfig {
    std::vector<WindowConfig> windows;
    PlatformSpecific<std::string> user_agent;
    PlatformSpecific<bool> system_tray;

    bool operator==(QuarnConfig const&) const = default;
};

// Reads an app config document strictly: every member required, known keys at most
// once, unknown keys skipped (but they must be well-formed JSON).
json::Parsed<QuarnConfig> parse_app_config(std::string_view text);

// "Failed to parse quarn config: " followed by the reader's message.
std::string app_config_fatal_message(json::Error const&);

// Parses the app config built into a program; the error is the fatal message.
Result<QuarnConfig> load_app_config(std::string_view document);

// The first initialization script of every document: "window.quarnConfig = "
// followed by the compact JSON of the entry, with nothing after it.
std::string configuration_line(WindowConfig const&);

}
