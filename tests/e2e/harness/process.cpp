#include "harness/process.h"

#include "core/system/glib_ptr.h"
#include "harness/failure.h"

#include <glib.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

using quarn::GErrorPtr;

// Runs in the child between fork and exec, so it may only make async-signal-safe calls.
static void enter_own_group(gpointer)
{
    setpgid(0, 0);
}

Process::Process(std::vector<std::string> argv, std::optional<std::vector<std::string>> environment,
    std::source_location where)
    : m_argv(std::move(argv))
{
    // Orphans of what the child starts become children of this process instead of the
    // namespace's first process, so that the destructor can collect the whole group.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::vector<char*> args;
    for (auto& arg : m_argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    std::vector<char*> envp;
    if (environment) {
        for (auto& entry : *environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
    }

    GErrorPtr error;
    GPid pid;
    auto const flags = static_cast<GSpawnFlags>(
        G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL);
    if (!g_spawn_async_with_pipes_and_fds(nullptr, args.data(), environment ? envp.data() : nullptr, flags,
            enter_own_group, nullptr, -1, -1, -1, nullptr, nullptr, 0, &pid, nullptr, &m_stdout, &m_stderr,
            error.out()))
        throw HarnessFailure("cannot start " + m_argv.front() + ": " + error.message(), where);
    m_pid = pid;
    // The child does this itself too; whichever comes first wins, so that a signal to
    // the group can't miss a child that has not got to its own setpgid yet.
    setpgid(m_pid, m_pid);

    if (pipe2(m_wake, O_CLOEXEC) != 0) {
        signal_group(SIGKILL);
        reap(true);
        throw HarnessFailure("cannot create a pipe", where);
    }
    m_reader = std::thread([this] { read_output(); });
}

Process::~Process()
{
    signal_group(SIGKILL);
    if (!m_status)
        reap(true);
    // The rest of the group dies on its own time, and its orphans come to this process
    // (a subreaper): collect them until the group is gone, so that nothing of this run
    // still touches the sandbox afterwards.
    auto const deadline = std::chrono::steady_clock::now() + 5s;
    while (true) {
        while (waitpid(-m_pid, nullptr, WNOHANG) > 0) { }
        if (kill(-m_pid, 0) != 0 || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(10ms);
    }
    // A process that left the group may still hold the pipes open; stop reading then.
    wait_output_end(1s);
    char const wake = 1;
    (void)!write(m_wake[1], &wake, 1);
    m_reader.join();
    for (int fd : { m_stdout, m_stderr, m_wake[0], m_wake[1] }) {
        if (fd >= 0)
            close(fd);
    }
}

void Process::read_output()
{
    int out = m_stdout;
    int err = m_stderr;
    while (out >= 0 || err >= 0) {
        pollfd fds[] = { { out, POLLIN, 0 }, { err, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[2].revents)
            break;
        for (int i = 0; i < 2; ++i) {
            if (!fds[i].revents)
                continue;
            char buffer[4096];
            auto const count = read(fds[i].fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                (i == 0 ? out : err) = -1;
                continue;
            }
            std::lock_guard lock(m_mutex);
            (i == 0 ? m_stdout_text : m_stderr_text).append(buffer, static_cast<std::size_t>(count));
        }
    }
    std::lock_guard lock(m_mutex);
    m_output_ended = true;
}

void Process::wait_output_end(std::chrono::milliseconds timeout)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(m_mutex);
            if (m_output_ended)
                return;
        }
        std::this_thread::sleep_for(10ms);
    }
}

bool Process::reap(bool block)
{
    int status = 0;
    pid_t result;
    do
        result = waitpid(m_pid, &status, block ? 0 : WNOHANG);
    while (result < 0 && errno == EINTR);
    if (result != m_pid)
        return false;
    m_status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return true;
}

bool Process::running()
{
    return !m_status && !reap(false);
}

int Process::wait_exit(std::chrono::milliseconds timeout, std::source_location where)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw HarnessFailure(name() + " is still running after " + seconds_text(timeout)
                    + "; its error output:\n" + stderr_text(),
                where);
        std::this_thread::sleep_for(10ms);
    }
    // Let the reader catch up, so that the output is complete when the caller looks.
    wait_output_end(2s);
    return *m_status;
}

void Process::signal_group(int signal)
{
    if (m_pid > 0)
        kill(-m_pid, signal);
}

std::string Process::stdout_text() const
{
    std::lock_guard lock(m_mutex);
    return m_stdout_text;
}

std::string Process::stderr_text() const
{
    std::lock_guard lock(m_mutex);
    return m_stderr_text;
}

CommandResult run_command(
    std::vector<std::string> argv, std::chrono::milliseconds timeout, std::source_location where)
{
    Process process(std::move(argv), {}, where);
    auto const status = process.wait_exit(timeout, where);
    return { status, process.stdout_text(), process.stderr_text() };
}

std::string checked_output(
    std::vector<std::string> argv, std::chrono::milliseconds timeout, std::source_location where)
{
    auto const command = argv.front();
    auto result = run_command(std::move(argv), timeout, where);
    if (result.status != 0)
        throw HarnessFailure(
            command + " failed with status " + std::to_string(result.status) + ": " + result.err, where);
    return result.out;
}

}
