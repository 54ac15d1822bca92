#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace e2e {

// The whole content of a file; empty when it can't be read.
std::string read_file(std::filesystem::path const&);

// The files in `folder`, by name, with their contents.
std::map<std::string, std::string> folder_files(std::filesystem::path const& folder);

// `text` split into its lines, without their line ends.
std::vector<std::string> lines(std::string const& text);

}
