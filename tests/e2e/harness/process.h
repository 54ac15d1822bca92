#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// A child process in a process group of its own, with its standard output and error
// captured. Whatever it starts (the web view's helper processes, a background job)
// stays in that group unless it leaves on purpose, and ends with it: the destructor
// kills the whole group.
class Process {
public:
    // `environment` is the complete environment of the child ("NAME=value" entries);
    // without it the child inherits this process's environment.
    explicit Process(std::vector<std::string> argv, std::optional<std::vector<std::string>> environment = {},
        std::source_location where = std::source_location::current());
    Process(Process const&) = delete;
    Process& operator=(Process const&) = delete;
    ~Process();

    pid_t pid() const { return m_pid; }

    // Waits for the process to end and returns its exit status, or 128 plus the
    // number of the signal that ended it. Throws when it is still running at the timeout.
    int wait_exit(
        std::chrono::milliseconds timeout, std::source_location where = std::source_location::current());
    bool running();

    // Sends a signal to every process of the group.
    void signal_group(int signal);

    std::string stdout_text() const;
    std::string stderr_text() const;
    std::string const& name() const { return m_argv.front(); }

private:
    bool reap(bool block);
    void read_output();
    void wait_output_end(std::chrono::milliseconds timeout);

    std::vector<std::string> m_argv;
    pid_t m_pid { -1 };
    std::optional<int> m_status;
    int m_stdout { -1 };
    int m_stderr { -1 };
    int m_wake[2] { -1, -1 };
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::string m_stdout_text;
    std::string m_stderr_text;
    bool m_output_ended { false };
};

struct CommandResult {
    int status;
    std::string out;
    std::string err;
};

// Runs a helper program (xdotool, xwininfo ...) with this process's environment and
// waits for it. Throws when it can't start or outlives the timeout.
CommandResult run_command(std::vector<std::string> argv, std::chrono::milliseconds timeout = 10s,
    std::source_location where = std::source_location::current());

// Like run_command, and throws with its error output when its exit status is not 0.
std::string checked_output(std::vector<std::string> argv, std::chrono::milliseconds timeout = 10s,
    std::source_location where = std::source_location::current());

}
