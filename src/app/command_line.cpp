/*
 * Parses the program's arguments into a single request and carries it out. --autostart is handled
 * first because it alone takes a value; any other option must stand alone and match a row of the
 * options table exactly. run_program sends the request to start-up, autostart, forgetting site
 * permissions, or printing help or the version. A refused command line prints its reason and then
 * the usage, and answers usage_error_status. The same table feeds both the parser and the usage
 * text.
 */
#include "app/command_line.h"

#include "app/autostart.h"
#include "app/forget_site_permissions.h"
#include "app/start_up.h"
#include "core/config/autostart_entry.h"
#include "core/config/shell_config.h"

#include <array>

namespace quarn {

namespace {

struct Option {
    std::string_view name;
    std::string_view value; // what the option takes, for the usage; none for most
    ProgramRequest request;
    std::string_view help; // lines of the usage, after the name
};

// The --autostart row is never matched by the loop in parse_command_line, which gives that option
// to parse_autostart first; the row serves the usage, and its request only fills the field.
constexpr std::array options {
    Option { autostart_option, "on|off", ProgramRequest::AutostartOn,
        "start at login (on), with the window hidden,\n"
        "or no longer (off)" },
    Option { hidden_option, "", ProgramRequest::StartHidden,
        "start with the window hidden, to be shown from\n"
        "the tray; without the tray it shows as usual" },
    Option { forget_site_permissions_option, "", ProgramRequest::ForgetSitePermissions,
        "forget every answer given to a site's request\n"
        "for a permission, so that each site asks again;\n"
        "run it while the program is closed" },
    Option { "--help", "", ProgramRequest::Help, "show this help and end" },
    Option { "--version", "", ProgramRequest::Version, "show the version and end" },
};

// Column where each help line starts: "  --autostart on|off" is 20 characters long and is padded
// with 9 spaces to reach it.
constexpr std::size_t help_column = 29;

// --autostart and its value, the only option that takes one.
CommandLine parse_autostart(std::span<std::string const> arguments)
{
    auto const takes = "`" + std::string(autostart_option) + "` takes `on` or `off`";
    // "--autostart" alone gets the bare "takes" message; "--autostart yes" gets it followed by ",
    // not `yes`".
    if (arguments.size() < 2)
        return { ProgramRequest::Refused, takes };
    if (arguments.size() > 2)
        return { ProgramRequest::Refused, "one option at most: `" + arguments[2] + "` is one too many" };
    if (arguments[1] == "on")
        return { ProgramRequest::AutostartOn, {} };
    if (arguments[1] == "off")
        return { ProgramRequest::AutostartOff, {} };
    return { ProgramRequest::Refused, takes + ", not `" + arguments[1] + "`" };
}

}

CommandLine parse_command_line(std::span<std::string const> arguments)
{
    if (arguments.empty())
        return {};
    if (arguments[0] == autostart_option)
        return parse_autostart(arguments);
    // A second argument is refused before the name is looked up, so "--help extra" names "extra"
    // as one too many.
    if (arguments.size() > 1)
        return { ProgramRequest::Refused, "one option at most: `" + arguments[1] + "` is one too many" };
    for (auto const& option : options) {
        if (arguments[0] == option.name)
            return { option.request, {} };
    }
    return { ProgramRequest::Refused, "unknown option `" + arguments[0] + "`" };
}

std::string usage_text(std::string_view program, std::string_view product_name)
{
    std::string text = "Usage: " + std::string(program) + " [OPTION]\n" + "Shows " + std::string(product_name)
        + " in a window of its own, or with an option does something\nelse instead.\n\nOptions:\n";
    for (auto const& option : options) {
        std::string line = "  " + std::string(option.name);
        if (!option.value.empty())
            line += " " + std::string(option.value);
        std::string_view help = option.help;
        // Each newline-separated piece of help becomes its own output line at help_column: the
        // first follows the option's name, and later ones follow spaces only.
        while (!help.empty()) {
            line.resize(help_column, ' ');
            auto const end = help.find('\n');
            line += help.substr(0, end);
            text += line + "\n";
            line.clear();
            // A piece without a newline is the last one, and emptying the view ends the loop.
            help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
        }
    }
    return text;
}

int run_program(Desktop& desktop, DataFolders& folders, ProgramDocuments const& documents,
    Environment environment, std::span<std::string const> arguments)
{
    auto const command_line = parse_command_line(arguments);
    auto const program = desktop.program_name();
    // The product's name in the usage; the program's when the shell config is at
    // fault, which start-up then says.
    auto const shell_config = parse_shell_config(documents.shell_config);
    auto const product_name = shell_config ? shell_config->product_name : program;
    switch (command_line.request) {
    case ProgramRequest::Start:
        return start_up(desktop, folders, documents, std::move(environment), WindowStart::Shown);
    case ProgramRequest::StartHidden:
        return start_up(desktop, folders, documents, std::move(environment), WindowStart::Hidden);
    case ProgramRequest::AutostartOn:
        return set_autostart(desktop, folders, documents, Autostart::On);
    case ProgramRequest::AutostartOff:
        return set_autostart(desktop, folders, documents, Autostart::Off);
    case ProgramRequest::ForgetSitePermissions:
        return forget_site_permissions(desktop, folders, documents);
    case ProgramRequest::Help:
        desktop.print_output(usage_text(program, product_name));
        return 0;
    case ProgramRequest::Version:
        // Help falls back to the program's name, but the version needs the config, so a faulty
        // config is fatal here.
        if (!shell_config) {
            desktop.print_error(shell_config_fatal_message(shell_config.error()));
            return fatal_stop_status;
        }
        desktop.print_output(shell_config->product_name + " " + shell_config->version + "\n");
        return 0;
    case ProgramRequest::Refused:
        break;
    }
    auto usage = usage_text(program, product_name);
    usage.pop_back(); // print_error ends the line
    // For example "prog: unknown option `-x`", followed by the usage on the next lines.
    desktop.print_error(program + ": " + command_line.error + "\n" + usage);
    return usage_error_status;
}

}
