/*
 * Parses the shell configuration document with the json_record helpers. The top-level record has
 * three sections, and each section's reader fills fields of the one ShellConfig directly, so the
 * document's nesting does not appear in the struct. Per the descriptions given to read_record,
 * each record reads as an object with named members or as an array in field order.
 */
#include "core/config/shell_config.h"

#include "core/json/json_record.h"

namespace quarn {

// Static for the argument-dependent lookup of json_record.h, as in app_config.cpp.
static json::Parsed<void> read_value(json::Reader& reader, RemoteAccessRule& rule)
{
    // Each entry binds a member name to a member pointer of RemoteAccessRule; being static
    // constexpr, the list is built once.
    static constexpr std::array fields {
        json::field<&RemoteAccessRule::domain>("domain"),
        json::field<&RemoteAccessRule::windows>("windows"),
    };
    return json::read_record(reader, rule,
        { "an object with the members domain and windows", "an array of 2 elements: domain and windows" },
        fields);
}

// The document groups the members in three sections; each section is a record of
// its own whose fields land directly in the flat ShellConfig.
static json::Parsed<void> read_package(json::Reader& reader, ShellConfig& config)
{
    static constexpr std::array fields {
        json::field<&ShellConfig::product_name>("product_name"),
        json::field<&ShellConfig::version>("version"),
        json::field<&ShellConfig::identifier>("identifier"),
        json::field<&ShellConfig::description>("description", json::Presence::Optional),
    };
    return json::read_record(reader, config,
        { "an object with the members product_name, version and identifier, and optionally description",
            "an array of 4 elements: product_name, version, identifier and description" },
        fields);
}

static json::Parsed<void> read_shell(json::Reader& reader, ShellConfig& config)
{
    static constexpr std::array fields {
        json::field<&ShellConfig::remote_access>("remote_access"),
        json::field<&ShellConfig::file_system_scope>("file_system_scope"),
        json::field<&ShellConfig::tray_icon>("tray_icon"),
    };
    return json::read_record(reader, config,
        { "an object with the members remote_access, file_system_scope and tray_icon",
            "an array of 3 elements: remote_access, file_system_scope and tray_icon" },
        fields);
}

static json::Parsed<void> read_bundle(json::Reader& reader, ShellConfig& config)
{
    static constexpr std::array fields {
        json::field<&ShellConfig::icons>("icons"),
    };
    return json::read_record(
        reader, config, { "an object with the member icons", "an array of 1 element: icons" }, fields);
}

json::Parsed<ShellConfig> parse_shell_config(std::string_view text)
{
    // Each section is a Field with its own reader function rather than a member pointer, so the
    // section's members land in the same ShellConfig.
    static constexpr std::array<json::Field<ShellConfig>, 3> sections { {
        { "package", read_package },
        { "shell", read_shell },
        { "bundle", read_bundle },
    } };
    json::Reader reader(text);
    ShellConfig config;
    QUARN_TRY_VOID(json::read_record(reader, config,
        { "an object with the members package, shell and bundle",
            "an array of 3 elements: package, shell and bundle" },
        sections));
    // The config is returned only when finish also succeeds, so a successful parse includes the
    // reader's final check.
    QUARN_TRY_VOID(reader.finish());
    return config;
}

std::string shell_config_fatal_message(json::Error const& error)
{
    return "Failed to parse shell config: " + error.message();
}

}
