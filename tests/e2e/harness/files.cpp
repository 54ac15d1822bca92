/*
 * Reads test output: whole files, a folder's files keyed by name, and text split into lines.
 */
#include "harness/files.h"

#include <fstream>
#include <sstream>

namespace e2e {

std::string read_file(std::filesystem::path const& path)
{
    // Binary mode returns the bytes unchanged, with no line-end translation.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::map<std::string, std::string> folder_files(std::filesystem::path const& folder)
{
    std::map<std::string, std::string> files;
    // Not recursive. The map orders files by name.
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        files.emplace(entry.path().filename().string(), read_file(entry.path()));
    return files;
}

std::vector<std::string> lines(std::string const& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // getline drops each '\n'. A last line without one still counts, a trailing newline adds no
    // empty line, and a '\r' stays.
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

}
