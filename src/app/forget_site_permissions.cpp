#include "app/forget_site_permissions.h"

#include "app/site_permissions.h"
#include "app/start_up.h"
#include "core/config/shell_config.h"

#include <string>
#include <variant>

namespace quarn {

int forget_site_permissions(Desktop& desktop, DataFolders& folders, ProgramDocuments const& documents)
{
    auto const shell_config = parse_shell_config(documents.shell_config);
    if (!shell_config) {
        desktop.print_error(shell_config_fatal_message(shell_config.error()));
        return fatal_stop_status;
    }
    // The running program asks its answers of the file it keeps and adds to it: it
    // must be closed. Held while the answers go, the claim keeps it from starting
    // meanwhile; where the desktop can't tell, the answers go all the same.
    auto claim = desktop.claim_instance(shell_config->identifier, [](ActivationRequest const&) {});
    if (claim && std::holds_alternative<HeldElsewhere>(*claim)) {
        desktop.print_error(shell_config->product_name
            + " is running: close it, then forget the answers with "
            + std::string(forget_site_permissions_option));
        return fatal_stop_status;
    }
    auto const data_dir = folders.prepare_data_dir(shell_config->product_name);
    Result<void> forgotten = data_dir ? SitePermissions::forget(*data_dir) : fail(data_dir.error());
    if (!forgotten) {
        desktop.print_error(forgotten.error());
        return fatal_stop_status;
    }
    desktop.print_output(shell_config->product_name + ": every site will ask again for its permissions\n");
    return 0;
}

}
