#pragma once

#include "app/http_client.h"
#include "app/platform.h"
#include "core/bridge/command_args.h"
#include "core/config/environment.h"
#include "core/task_runtime.h"

#include <atomic>
#include <filesystem>
#include <functional>

namespace quarn {

// The Downloads folder, created when missing (DataFolders::downloads_folder).
using DownloadsFolder = std::function<Result<std::filesystem::path>()>;

// What a download command works with besides its arguments.
struct CommandContext {
    Application& application;
    HttpClient& http;
    Environment environment; // the notices' language
    DownloadsFolder downloads;
    std::atomic<bool> const& cancelled; // set when the program ends
    TransferGate& transfers;
};

// Fetches `url` and saves the body in the Downloads folder under a free name derived
// from `filename`, with the Started notice first and then Saved or Failed. The
// transfer waits for its turn at the gate after the Started notice; the body is
// streamed into a temporary file that takes its final name only when complete.
Result<void> download_file(CommandContext&, DownloadFileParams);

// Saves the bytes in the Downloads folder likewise.
Result<void> download_file_by_binary(CommandContext&, BinaryDownloadParams);

}
