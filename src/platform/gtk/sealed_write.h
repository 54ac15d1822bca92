#pragma once

#include "core/downloads/downloads_scope.h"
#include "core/downloads/file_io.h"
#include "core/result.h"

#include <filesystem>
#include <string_view>

namespace quarn::shell {

// Writes the bytes of a sealed memfd that a web process sent to the entry `requested`
// of the Downloads folder, as write_scoped_file does. The memfd is the web process's
// to size: its size is checked before any of it is mapped, since a sparse file costs
// the sender nothing and its mapping would cost the program its size in memory.
Result<void> write_sealed_file(std::filesystem::path const& downloads, std::string_view requested,
    FileDescriptor memfd, std::size_t limit = max_scoped_file_size);

}
