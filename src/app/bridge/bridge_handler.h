#pragma once

#include "app/command_dispatcher.h"
#include "app/platform.h"
#include "core/bridge/bridge_request.h"
#include "core/config/shell_config.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// What a bridge call answers when it succeeds: the JSON text of a value, or a string
// value that may be large, which the transport hands to the script engine as it is
// rather than writing it out as JSON text and parsing it again.
struct BridgeValue {
    enum class Kind { Json, String };

    static BridgeValue json(std::string text) { return { Kind::Json, std::move(text) }; }
    static BridgeValue string(std::string text) { return { Kind::String, std::move(text) }; }

    Kind kind { Kind::Json };
    std::string text;
};

// Settles the page's call: called exactly once, from any thread.
using BridgeReply = std::function<void(Result<BridgeValue>)>;

// What the bridge needs besides the calling window and the platform.
struct BridgeServices {
    ShellConfig const* config { nullptr };
    // Starts one of the program's native commands (see CommandDispatcher).
    std::function<void(Invocation)> invoke;
    std::function<Result<std::filesystem::path>()> downloads_dir;
    // The bytes that the page uploaded under a token ahead of its call; once.
    std::function<Result<std::vector<std::uint8_t>>(std::string_view token)> claim_upload;
    // Runs a task off the main loop: the page's file reads and writes, so that a large
    // file holds up neither the window nor any other call.
    std::function<void(std::function<void()>)> run_file_task;
    // Runs a task on the main loop once `delay` has passed; from any thread.
    std::function<void(std::chrono::milliseconds delay, std::function<void()>)> run_later;
};

// Answers the page's calls through the bridge once the transport has parsed them: it
// checks that the window's committed page may call at all, and that the call came
// from that page, then runs the call and settles it through the reply. It runs on the
// main loop; what takes long (commands, the page's files) runs on task threads and
// replies from there.
class BridgeHandler {
public:
    BridgeHandler(Application&, BridgeServices);
    BridgeHandler(BridgeHandler const&) = delete;
    BridgeHandler& operator=(BridgeHandler const&) = delete;
    ~BridgeHandler();

    // `call` is what the transport made of the message, or why it could not: a page
    // that may not use the bridge is refused before it learns anything of that.
    void handle(Window&, Result<bridge::Call> call, BridgeReply);

    // How long a file that readFile read waits for the carrier to take it.
    static constexpr std::chrono::seconds read_lifetime { 60 };

private:
    void run(Window&, bridge::Call, BridgeReply const&);

    Application& m_application;
    BridgeServices m_services;
    struct HeldReads;
    // Files read for the page until the carrier has taken them in parts; shared with
    // the file tasks, which may outlive the handler by a moment.
    std::shared_ptr<HeldReads> m_reads;
};

}
