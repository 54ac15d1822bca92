#include "app/command_dispatcher.h"

#include "app/download_commands.h"
#include "core/bridge/command_args.h"

namespace quarn {

namespace {

// Reads the arguments, runs the body and settles the page's promise, on the task's
// own thread.
// The bytes of a command that takes them go in the member `bytes` of its parameters;
// the attachment, when the call has one, takes their place.
template<typename Params>
void run_command(Invocation invocation, CommandContext context,
    Result<Params> (*read_args)(std::string_view, std::string_view),
    Result<void> (*body)(CommandContext&, Params), std::vector<std::uint8_t> Params::*bytes = nullptr)
{
    auto params = read_args(invocation.command, invocation.arguments_json);
    if (!params) {
        invocation.reply(fail(std::move(params).error()));
        return;
    }
    if (bytes && invocation.attachment)
        (*params).*bytes = std::move(*invocation.attachment);
    invocation.reply(body(context, std::move(params).value()));
}

}

CommandDispatcher::CommandDispatcher(TaskRuntime& runtime, Application& application, HttpClient& http,
    Environment environment, DownloadsFolder downloads)
    : m_runtime(runtime)
    , m_application(application)
    , m_http(http)
    , m_environment(std::move(environment))
    , m_downloads(std::move(downloads))
{
}

void CommandDispatcher::dispatch(Invocation invocation)
{
    CommandContext context { m_application, m_http, m_environment, m_downloads, m_runtime.cancelled(),
        m_runtime.transfers() };
    if (invocation.command == "download_file") {
        m_runtime.spawn([invocation = std::move(invocation), context]() mutable {
            run_command<DownloadFileParams>(
                std::move(invocation), context, read_download_file_args, download_file);
        });
        return;
    }
    if (invocation.command == "download_file_by_binary") {
        m_runtime.spawn([invocation = std::move(invocation), context]() mutable {
            run_command<BinaryDownloadParams>(std::move(invocation), context, read_binary_download_args,
                download_file_by_binary, &BinaryDownloadParams::binary);
        });
        return;
    }
    invocation.reply(fail("command " + invocation.command + " not found"));
}

}
