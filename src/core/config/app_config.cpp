/*
 * Reads an app config document into QuarnConfig and writes one window entry back out.
 * parse_app_config reads the root through the QuarnConfig overload. That overload reaches the
 * overloads for nested types through json::read_record and the field tables. The reader must then
 * finish before the config is returned. load_app_config turns a parse error into the fatal
 * message, and configuration_line emits a window entry as a script assignment.
 */
#include "core/config/app_config.h"

#include "core/json/json_record.h"
#include "core/json/json_writer.h"

namespace quarn {

// Errors name each record in the document's own words, by the members it holds (in
// their order for its array form), never by the name of its type.
//
// Static, not in an unnamed namespace: the generic readers of json_record.h find
// these by argument-dependent lookup, which looks into namespace quarn itself.
template<typename T>
static json::Parsed<void> read_value(json::Reader& reader, PlatformSpecific<T>& value)
{
    // One field per member, in the order macos, linux, windows, which the array form follows.
    static constexpr std::array fields {
        json::field<&PlatformSpecific<T>::macos>("macos"),
        json::field<&PlatformSpecific<T>::linux>("linux"),
        json::field<&PlatformSpecific<T>::windows>("windows"),
    };
    return json::read_record(reader, value,
        { "an object with the members linux, windows and macos",
            "an array of 3 elements: macos, linux and windows" },
        fields);
}

static json::Parsed<void> read_value(json::Reader& reader, WindowConfig& window)
{
    // Keys come from window_config_keys by index, so the names read here are the ones
    // app_config_document uses to place findings. The table order is also the element order of the
    // array form.
    static constexpr std::array fields {
        json::field<&WindowConfig::url>(window_config_keys[0]),
        json::field<&WindowConfig::hide_title_bar>(window_config_keys[1]),
        json::field<&WindowConfig::fullscreen>(window_config_keys[2]),
        json::field<&WindowConfig::width>(window_config_keys[3]),
        json::field<&WindowConfig::height>(window_config_keys[4]),
        json::field<&WindowConfig::resizable>(window_config_keys[5]),
        json::field<&WindowConfig::url_type>(window_config_keys[6]),
        json::field<&WindowConfig::always_on_top>(window_config_keys[7]),
        json::field<&WindowConfig::dark_mode>(window_config_keys[8]),
        json::field<&WindowConfig::disabled_web_shortcuts>(window_config_keys[9]),
        json::field<&WindowConfig::activation_shortcut>(window_config_keys[10]),
    };
    // The first text describes the object form and the second the array form; both list the
    // members in key order.
    return json::read_record(reader, window,
        { "a window entry: an object with the members url, hide_title_bar, fullscreen, width, height, "
          "resizable, url_type, always_on_top, dark_mode, disabled_web_shortcuts and activation_shortcut",
            "a window entry of 11 elements: url, hide_title_bar, fullscreen, width, height, resizable, "
            "url_type, always_on_top, dark_mode, disabled_web_shortcuts and activation_shortcut" },
        fields);
}

static json::Parsed<void> read_value(json::Reader& reader, QuarnConfig& config)
{
    // The array form of the root is windows, user_agent, system_tray, which is why the document
    // layout takes a root array's first element as the windows list.
    static constexpr std::array fields {
        json::field<&QuarnConfig::windows>("windows"),
        json::field<&QuarnConfig::user_agent>("user_agent"),
        json::field<&QuarnConfig::system_tray>("system_tray"),
    };
    return json::read_record(reader, config,
        { "an object with the members windows, user_agent and system_tray",
            "an array of 3 elements: windows, user_agent and system_tray" },
        fields);
}

json::Parsed<QuarnConfig> parse_app_config(std::string_view text)
{
    json::Reader reader(text);
    QuarnConfig config;
    QUARN_TRY_VOID(read_value(reader, config));
    // Runs only after the root value was read; the config is returned only when both steps pass.
    QUARN_TRY_VOID(reader.finish());
    return config;
}

std::string app_config_fatal_message(json::Error const& error)
{
    return "Failed to parse quarn config: " + error.message();
}

Result<QuarnConfig> load_app_config(std::string_view document)
{
    auto config = parse_app_config(document);
    // The reader's error becomes the text start-up reports, the same one app_config_fatal_message
    // builds for any other caller.
    if (!config)
        return fail(app_config_fatal_message(config.error()));
    return std::move(config).value();
}

std::string configuration_line(WindowConfig const& window)
{
    std::string line = "window.quarnConfig = ";
    char separator = '{';
    // Writes the separator, then the quoted key and a colon: '{' before the first member and ','
    // before each later one, so the text starts {"url": and each later member starts with a comma.
    auto member = [&](std::string_view key) {
        line += separator;
        separator = ',';
        json::write_string(line, key);
        line += ':';
    };
    // Members go out in the order of window_config_keys, the same order as the array form.
    member("url");
    json::write_string(line, window.url);
    member("hide_title_bar");
    json::write_bool(line, window.hide_title_bar);
    member("fullscreen");
    json::write_bool(line, window.fullscreen);
    member("width");
    json::write_number(line, window.width);
    member("height");
    json::write_number(line, window.height);
    member("resizable");
    json::write_bool(line, window.resizable);
    member("url_type");
    json::write_string(line, window.url_type);
    member("always_on_top");
    json::write_bool(line, window.always_on_top);
    member("dark_mode");
    json::write_bool(line, window.dark_mode);
    member("disabled_web_shortcuts");
    json::write_bool(line, window.disabled_web_shortcuts);
    member("activation_shortcut");
    json::write_string(line, window.activation_shortcut);
    // Closes the object; the line ends with this brace, with no semicolon or newline.
    line += '}';
    return line;
}

}
