/*
 * Turns the autostart option into a file change: it reads the shell config, checks that its
 * identifier can name a file, asks the data folders for the autostart place and then writes or
 * removes the entry named after the identifier there. write_entry builds the entry text from the
 * config and the installed program's path, creates the folder and replaces the file. remove_entry
 * deletes the file and treats an absent one as something to report, not as a failure. Each failure
 * ends as one line on standard error and fatal_stop_status.
 */
#include "app/autostart.h"

#include "app/start_up.h"
#include "core/config/autostart_entry.h"
#include "core/config/shell_config.h"
#include "core/downloads/pending_file.h"
#include "core/path_text.h"

#include <system_error>

namespace quarn {

namespace {

// The entry is named by the identifier, which therefore must be a plain file name.
bool is_plain_file_name(std::string_view name)
{
    // Refuses an empty name, the two dot entries and any name with either slash: an identifier
    // such as "a/b" would otherwise place the entry in a subfolder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\\') == std::string_view::npos;
}

Result<std::string> write_entry(
    AutostartPlace const& place, ShellConfig const& config, std::string const& name)
{
    auto const program = path_to_name(place.program);
    auto const text = QUARN_TRY(
        autostart_entry_text({ config.product_name, config.description, config.identifier, program }));
    std::error_code error;
    // create_directories reports no error for a folder that already exists, so a second run goes
    // on to replace the entry.
    std::filesystem::create_directories(place.folder, error);
    if (error)
        return fail("Could not create the folder " + path_to_utf8(place.folder) + ": " + error.message());
    QUARN_TRY_VOID(replace_file(place.folder, name, text, FileUse::User));
    return config.product_name + " starts at login from now on, with its window hidden: "
        + path_to_utf8(place.folder / name) + " runs " + path_to_utf8(place.program) + "\n";
}

Result<std::string> remove_entry(
    AutostartPlace const& place, ShellConfig const& config, std::string const& name)
{
    auto const path = place.folder / name;
    std::error_code error;
    // remove answers false without an error when nothing is at the path, which becomes the
    // "nothing to remove" answer below.
    bool const removed = std::filesystem::remove(path, error);
    if (error)
        return fail("Could not remove " + path_to_utf8(path) + ": " + error.message());
    if (!removed)
        return config.product_name + " was not set to start at login: there was nothing to remove\n";
    return config.product_name + " no longer starts at login: " + path_to_utf8(path) + " is removed\n";
}

}

int set_autostart(Desktop& desktop, DataFolders& folders, ProgramDocuments const& documents, Autostart choice)
{
    auto const shell_config = parse_shell_config(documents.shell_config);
    if (!shell_config) {
        desktop.print_error(shell_config_fatal_message(shell_config.error()));
        return fatal_stop_status;
    }
    // Each reason is prefixed with the program's name and the option, as in "prog: --autostart:
    // reason".
    auto const fatal = [&](std::string const& reason) {
        desktop.print_error(desktop.program_name() + ": " + std::string(autostart_option) + ": " + reason);
        return fatal_stop_status;
    };
    if (!is_plain_file_name(shell_config->identifier))
        return fatal("the identifier `" + shell_config->identifier + "` cannot name a desktop entry");
    auto const place = folders.autostart_place();
    if (!place)
        return fatal(place.error());
    // An identifier "abc" names the entry "abc.desktop".
    auto const name = shell_config->identifier + ".desktop";
    auto const done = choice == Autostart::On ? write_entry(*place, *shell_config, name)
                                              : remove_entry(*place, *shell_config, name);
    if (!done)
        return fatal(done.error());
    desktop.print_output(*done);
    return 0;
}

}
