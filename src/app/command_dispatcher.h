#pragma once

#include "app/download_commands.h"
#include "app/http_client.h"
#include "app/platform.h"
#include "core/config/environment.h"
#include "core/result.h"
#include "core/task_runtime.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// Settles the page's promise: success resolves it with null, a failure text rejects
// it with that text. The shell makes it callable from any thread, exactly once, and
// delivers it on the main loop.
using CommandReply = std::function<void(Result<void>)>;

struct Invocation {
    std::string command;
    std::string arguments_json; // the argument object the page passed, as JSON text
    CommandReply reply;
    // Bytes that came beside the call (see bridge::Attachment). A command that takes
    // bytes reads them from here when they are present; in the arguments they then
    // stand as an empty array.
    std::optional<std::vector<std::uint8_t>> attachment {};
};

// The single entry for the program's own native commands. A known name starts a
// detached task on the runtime and returns at once; any other name is answered at
// once with "command <name> not found".
class CommandDispatcher {
public:
    CommandDispatcher(TaskRuntime&, Application&, HttpClient&, Environment, DownloadsFolder);

    void dispatch(Invocation);

private:
    TaskRuntime& m_runtime;
    Application& m_application;
    HttpClient& m_http;
    Environment m_environment;
    DownloadsFolder m_downloads;
};

}
