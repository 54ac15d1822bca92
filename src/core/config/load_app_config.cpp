#include "core/config/app_config.h"
#include "core/embedded.h"

namespace quarn {

// Kept apart from the parser so that tools which check other documents link
// without a built-in one.
Result<QuarnConfig> load_app_config()
{
    auto config = parse_app_config(embedded::app_config);
    if (!config)
        return fail(app_config_fatal_message(config.error()));
    return std::move(config).value();
}

}
