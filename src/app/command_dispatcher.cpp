#include "app/command_dispatcher.h"

#include "util/command_args.h"

namespace quarn {

namespace {

// FIXME: the download bodies come next; until then a known command says so.
Result<void> not_available(std::string_view command)
{
    return fail("command " + std::string(command) + " is not available yet");
}

template<typename Params>
void run_command(Invocation invocation, Result<Params> (*read_args)(std::string_view, std::string_view))
{
    auto params = read_args(invocation.command, invocation.arguments_json);
    if (!params) {
        invocation.reply(fail(std::move(params).error()));
        return;
    }
    invocation.reply(not_available(invocation.command));
}

}

CommandDispatcher::CommandDispatcher(TaskRuntime& runtime, Application& application)
    : m_runtime(runtime)
    , m_application(application)
{
}

void CommandDispatcher::dispatch(Invocation invocation)
{
    if (invocation.command == "download_file") {
        m_runtime.spawn([invocation = std::move(invocation)]() mutable {
            run_command<DownloadFileParams>(std::move(invocation), read_download_file_args);
        });
        return;
    }
    if (invocation.command == "download_file_by_binary") {
        m_runtime.spawn([invocation = std::move(invocation)]() mutable {
            run_command<BinaryDownloadParams>(std::move(invocation), read_binary_download_args);
        });
        return;
    }
    invocation.reply(fail("command " + invocation.command + " not found"));
}

}
