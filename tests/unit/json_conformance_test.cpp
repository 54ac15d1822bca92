#include "core/config/app_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace quarn;

namespace {

std::string read_file(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

bool reads_alone(std::string_view document)
{
    json::Reader reader(document);
    return reader.skip_value().ok() && reader.finish().ok();
}

// The document is the last member of a valid app config, so that a fault at its
// very end (a stray bracket, trailing text) still meets the closing brace.
bool reads_inside_app_config(std::string_view document)
{
    std::string text
        = R"({"windows":[["https://corvana.example",true,false,1200,780,true,"web",false,false,false,""]],)"
          R"("user_agent":["m","l","w"],"system_tray":[false,true,true],"x":)";
    text += document;
    text += '}';
    return parse_app_config(text).ok();
}

// Of the documents that either outcome suits, ours accepts the numbers beyond the
// double range (they become an infinity or zero) and refuses everything else: bad
// UTF-8, lone surrogates, byte order marks and nesting deeper than the limit.
bool accepted_by_design(std::string const& name)
{
    return name.starts_with("i_number_");
}

TEST(JsonConformance, AcceptsAndRefusesLikeTheSuite)
{
    std::filesystem::path const folder = QUARN_JSON_TEST_SUITE;
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << "no conformance suite at " << folder;

    std::vector<std::string> wrong;
    std::size_t files = 0;
    for (auto const& entry : std::filesystem::directory_iterator(folder)) {
        auto const name = entry.path().filename().string();
        if (!name.ends_with(".json"))
            continue;
        ++files;
        auto const document = read_file(entry.path());
        bool const expected = name.starts_with("y_") || (name.starts_with("i_") && accepted_by_design(name));
        if (reads_alone(document) != expected)
            wrong.push_back(name + " (alone)");
        if (reads_inside_app_config(document) != expected)
            wrong.push_back(name + " (inside an app config)");
    }
    std::sort(wrong.begin(), wrong.end());
    std::string list;
    for (auto const& name : wrong)
        list += "\n  " + name;
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " files read against expectation:" << list;
    EXPECT_GT(files, 300u) << "the suite looks incomplete";
}

}
