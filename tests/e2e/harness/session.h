#pragma once

#include "harness/failure.h"
#include "harness/json.h"
#include "harness/sandbox.h"
#include "harness/test_server.h"
#include "harness/wayland.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <vector>

// A test program of tests/e2e/CMakeLists.txt, by the upper-case form of its target
// name: E2E_TEST_PROGRAM(CORVANA_E2E) is the build `corvana-e2e`.
#define E2E_TEST_PROGRAM(id)                                                                                 \
    (::e2e::TestProgram { E2E_PROGRAM_##id, E2E_APP_CONFIG_##id, E2E_SHELL_CONFIG_##id })

namespace e2e {

// The frame of an end-to-end test: the test server, a sandbox, and the runs of test
// programs started in it, which end (with all their processes) before the sandbox goes.
class Session : public ::testing::Test {
protected:
    // A run on Wayland starts the session's compositor first, once.
    ProgramRun& start(TestProgram const& program, RunOptions const& options = {},
        std::source_location where = std::source_location::current())
    {
        if (options.display != DisplayServer::X11 && !m_compositor)
            m_compositor = std::make_unique<WaylandCompositor>(where);
        return *m_runs.emplace_back(std::make_unique<ProgramRun>(sandbox, program, options, where));
    }

    // The error output of the program says most about a failure it caused.
    void TearDown() override
    {
        if (!HasFailure())
            return;
        for (auto const& run : m_runs)
            std::cerr << "error output of run " << (&run - m_runs.data() + 1) << ", process " << run->pid()
                      << ":\n"
                      << run->stderr_text() << "\n";
    }

    TestServer server;
    Sandbox sandbox;

private:
    // Before the runs, so that it ends after them.
    std::unique_ptr<WaylandCompositor> m_compositor;
    std::vector<std::unique_ptr<ProgramRun>> m_runs;
};

}
