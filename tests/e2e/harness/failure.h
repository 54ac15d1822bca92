#pragma once

#include <chrono>
#include <source_location>
#include <stdexcept>
#include <string>

namespace e2e {

// A step of the harness that could not be done: a report that never came, a window
// that never appeared, a helper program that failed. Tests let it escape; GoogleTest
// then fails the test with this text, which starts with the line of the test that
// asked for the step.
class HarnessFailure : public std::runtime_error {
public:
    explicit HarnessFailure(
        std::string const& what, std::source_location where = std::source_location::current());
};

// "2.5 s": a duration for failure messages.
std::string seconds_text(std::chrono::milliseconds);

}
