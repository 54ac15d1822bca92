// quarn-config-check FILE: checks an app config document with the code start-up
// uses and prints the configuration line of its first window entry, or every fault
// that would stop a start with that document, each as FILE:LINE:COLUMN: error: ...
// Warnings (FILE:LINE:COLUMN: warning: ...) name what works but is probably not
// meant and do not fail the check. The build runs it on each program's document, so
// a bad one fails the build instead of a start.
#include "core/config/app_config_document.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

namespace {

std::optional<std::string> read_file(char const* path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string text { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    if (file.bad())
        return std::nullopt;
    return text;
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: quarn-config-check FILE\n";
        return 2;
    }
    char const* const path = argv[1];
    auto const text = read_file(path);
    if (!text) {
        std::cerr << "quarn-config-check: cannot read " << path << ": " << std::strerror(errno) << '\n';
        return 2;
    }
    auto const check = quarn::check_app_config_document(*text);
    for (auto const& finding : check.findings) {
        std::cerr << path << ':' << finding.line << ':' << finding.column << ": "
                  << (finding.severity == quarn::Severity::Error ? "error: " : "warning: ") << finding.message
                  << '\n';
    }
    if (!check.passes())
        return 1;
    std::cout << quarn::configuration_line(check.config->windows.front()) << '\n';
    return 0;
}
