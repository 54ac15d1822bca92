#pragma once

#include "core/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

struct DownloadFileParams {
    std::string url;
    std::string filename;

    bool operator==(DownloadFileParams const&) const = default;
};

struct BinaryDownloadParams {
    std::string filename;
    std::vector<std::uint8_t> binary;

    bool operator==(BinaryDownloadParams const&) const = default;
};

// Each reads the member "params" of a command's argument object (JSON text) into its
// record: an object with the record's keys (others ignored) or an array of exactly two
// elements in field order. The error is the whole argument error text:
// "invalid args `params` for command `<command>`: <reason>".
Result<DownloadFileParams> read_download_file_args(std::string_view command, std::string_view arguments_json);
Result<BinaryDownloadParams> read_binary_download_args(
    std::string_view command, std::string_view arguments_json);

}
