// A start that stops, as a user who started the program from a menu meets it: the
// message comes as a desktop notification, since nobody sees standard error.
#include "desktop_support.h"
#include "harness/files.h"
#include "notification_service.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {
namespace {

struct FailedStart {
    char const* name;
    TestProgram program;
    bool shortcut_taken; // another client holds Ctrl+Shift+P before the start
    char const* message; // the line on stderr, as a regular expression
};

FailedStart const failed_starts[] = {
    { "bad_document", E2E_TEST_PROGRAM(CORVANA_E2E_UNPARSABLE), false, "Failed to parse quarn config: .*" },
    { "shortcut_taken", E2E_TEST_PROGRAM(CORVANA_E2E_SHORTCUT), true,
        "Error registering global evoke shortcuts!: .*" },
};

class StartFailureNotice : public Session, public ::testing::WithParamInterface<FailedStart> { };

TEST_P(StartFailureNotice, SendsTheMessageOnceWhenStandardErrorIsNoTerminal)
{
    auto const& failed = GetParam();
    NotificationService service({ "body", "body-markup" });
    std::optional<XConnection> other_program;
    if (failed.shortcut_taken) {
        other_program.emplace();
        ASSERT_TRUE(other_program->grab_key("p", { "ctrl", "shift" }));
    }

    auto& run = start(failed.program);
    EXPECT_NE(run.wait_exit(), 0);
    std::string message;
    for (auto const& line : lines(run.stderr_text())) {
        if (std::regex_match(line, std::regex(failed.message)))
            message = line;
    }
    ASSERT_FALSE(message.empty()) << run.stderr_text();

    auto const notifications = service.notifications();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].app_name, "Corvana");
    EXPECT_EQ(notifications[0].summary, "Corvana could not start");
    EXPECT_EQ(notifications[0].body, message);
    EXPECT_EQ(notifications[0].icon, "dialog-error");
}

INSTANTIATE_TEST_SUITE_P(Start, StartFailureNotice, ::testing::ValuesIn(failed_starts),
    [](auto const& info) { return std::string(info.param.name); });

struct TerminalRun {
    int status; // the exit status, or 128 plus the signal
    std::string output; // what the program wrote to its terminal
};

// Runs the program with a terminal of its own as standard input, output and error,
// as a start from a terminal emulator has.
TerminalRun run_on_terminal(TestProgram const& program, std::vector<std::string> const& environment)
{
    std::string const executable = program.executable.string();
    std::vector<char*> argv { const_cast<char*>(executable.c_str()), nullptr };
    std::vector<char*> envp;
    for (auto const& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    int terminal = -1;
    pid_t const pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0)
        throw HarnessFailure(std::string("forkpty failed: ") + std::strerror(errno));
    if (pid == 0) {
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }

    // The child leads a session of its own: on a timeout, its whole group ends.
    TerminalRun run { -1, {} };
    auto const deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready { terminal, POLLIN, 0 };
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        char buffer[4096];
        auto const count = ::read(terminal, buffer, sizeof buffer);
        if (count <= 0)
            break; // EIO: the last holder of the terminal's other side has gone
        run.output.append(buffer, static_cast<std::size_t>(count));
    }
    ::kill(-pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(terminal);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

class TerminalStart : public Session { };

TEST_F(TerminalStart, SendsNoNotification)
{
    NotificationService service({ "body" });
    auto const run
        = run_on_terminal(E2E_TEST_PROGRAM(CORVANA_E2E_UNPARSABLE), sandbox.environment("C.UTF-8"));
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_THAT(run.output, ::testing::HasSubstr("Failed to parse quarn config: "))
        << "the message is not in sight";
    EXPECT_THAT(service.notifications(), ::testing::IsEmpty());
}

}
}
