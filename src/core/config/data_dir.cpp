/*
 * Formats a path for messages by passing it to path_to_utf8.
 */
#include "core/config/data_dir.h"

#include "core/path_text.h"

namespace quarn {

std::string display_path(std::filesystem::path const& path)
{
    return path_to_utf8(path);
}

}
