// quarn-config-check FILE: reads an app config document the way start-up does and
// prints the configuration line of its first window entry, or the message that a
// start with that document would stop with. The build runs it on each program's
// document, so a bad one fails the build instead of a start.
#include "util/app_config.h"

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
    auto const text = read_file(argv[1]);
    if (!text) {
        std::cerr << "quarn-config-check: cannot read " << argv[1] << ": " << std::strerror(errno) << '\n';
        return 2;
    }
    auto const config = quarn::parse_app_config(*text);
    if (!config) {
        std::cerr << quarn::app_config_fatal_message(config.error()) << '\n';
        return 1;
    }
    if (config->windows.empty()) {
        std::cerr << "At least one window configuration is required\n";
        return 1;
    }
    std::cout << quarn::configuration_line(config->windows.front()) << '\n';
    return 0;
}
