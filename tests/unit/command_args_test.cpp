/*
 * Checks read_download_file_args and read_binary_download_args, which take a command name and raw
 * arguments JSON and read its "params" member. That member may be an object whose named fields
 * come in any order, with unknown fields ignored, or a two-element positional array. Failures come
 * back as one string: a prefix naming the command, then a message with line and column, compared
 * here exactly. A custom reader table lets both functions share one list of refusal cases.
 */
#include "core/bridge/command_args.h"

#include <gtest/gtest.h>

using namespace quarn;

namespace {

// Every error begins with this prefix, which contains the command name passed in, so the two
// prefixes differ only in that name.
std::string const download_prefix = "invalid args `params` for command `download_file`: ";
std::string const binary_prefix = "invalid args `params` for command `download_file_by_binary`: ";

TEST(CommandArgs, ReadsDownloadFileParams)
{
    DownloadFileParams const expected { "https://corvana.example/a.pdf", "a.pdf" };
    // Four accepted shapes: named fields, url then filename by position, an extra "size" key in
    // another order, and params among other top-level keys that are skipped.
    for (std::string_view arguments : {
             R"({"params": {"url": "https://corvana.example/a.pdf", "filename": "a.pdf"}})",
             R"({"params": ["https://corvana.example/a.pdf", "a.pdf"]})",
             R"({"params": {"filename": "a.pdf", "size": 12, "url": "https://corvana.example/a.pdf"}})",
             R"({"before": [1, {}], "params": {"url": "https://corvana.example/a.pdf", "filename": "a.pdf"},
                 "after": null})",
         }) {
        auto const params = read_download_file_args("download_file", arguments);
        ASSERT_TRUE(params.ok()) << arguments << ": " << params.error();
        EXPECT_EQ(params.value(), expected) << arguments;
    }
}

TEST(CommandArgs, ReadsBinaryDownloadParams)
{
    struct Case {
        std::string_view arguments;
        BinaryDownloadParams expected;
    } const cases[] = {
        { R"({"params": {"filename": "a.bin", "binary": [0, 1, 127, 255]}})",
            { "a.bin", { 0, 1, 127, 255 } } },
        { R"({"params": ["a.bin", [255, 0]]})", { "a.bin", { 255, 0 } } },
        { R"({"params": {"binary": [], "filename": "empty.txt", "type": "text/plain"}})",
            { "empty.txt", {} } },
    };
    for (auto const& c : cases) {
        auto const params = read_binary_download_args("download_file_by_binary", c.arguments);
        ASSERT_TRUE(params.ok()) << c.arguments << ": " << params.error();
        EXPECT_EQ(params.value(), c.expected) << c.arguments;
    }
}

TEST(CommandArgs, RefusesArgumentsOfAnotherShape)
{
    using Reader = Result<bool> (*)(std::string_view);
    // Both lambdas capture nothing, so they convert to the plain function pointer Reader. Each
    // keeps only success or the error text.
    Reader const download = [](std::string_view arguments) -> Result<bool> {
        auto params = read_download_file_args("download_file", arguments);
        if (!params)
            return fail(params.error());
        return true;
    };
    Reader const binary = [](std::string_view arguments) -> Result<bool> {
        auto params = read_binary_download_args("download_file_by_binary", arguments);
        if (!params)
            return fail(params.error());
        return true;
    };
    struct Case {
        Reader read;
        std::string_view arguments;
        // Holds the whole expected message. When params is absent, an empty object, top-level
        // fields, an array and null all give the same "missing required key params" text. Errors
        // inside params carry a 1-based position. In [1, 256] the 256 starts at column 44, and
        // after the closing brace at column 41, the trailing x sits at column 43.
        std::string error;
    } const cases[] = {
        { download, R"({})", download_prefix + "command download_file missing required key params" },
        { download, R"({"url": "u", "filename": "f"})",
            download_prefix + "command download_file missing required key params" },
        { download, R"(["u", "f"])", download_prefix + "command download_file missing required key params" },
        { download, R"(null)", download_prefix + "command download_file missing required key params" },
        { download, R"({"params": null})",
            download_prefix + "invalid type: null, expected struct DownloadFileParams at line 1 column 12" },
        { download, R"({"params": "u"})",
            download_prefix
                + "invalid type: string \"u\", expected struct DownloadFileParams at line 1 column 12" },
        { download, R"({"params": {"url": "u"}})",
            download_prefix + "missing field `filename` at line 1 column 24" },
        { download, R"({"params": {"url": 5, "filename": "f"}})",
            download_prefix + "invalid type: integer `5`, expected a string at line 1 column 20" },
        { download, R"({"params": ["u"]})",
            download_prefix
                + "invalid length 1, expected struct DownloadFileParams with 2 elements at line 1 column "
                  "17" },
        { download, R"({"params": ["u", "f", "x"]})",
            download_prefix
                + "invalid length 3, expected struct DownloadFileParams with 2 elements at line 1 column "
                  "27" },
        { download, R"({"params": {"url": "u", "filename": "f"}, "params": {}})",
            download_prefix + "duplicate field `params` at line 1 column 52" },
        { download, R"({"params": {"url": "u", "filename": "f"}} x)",
            download_prefix + "trailing characters at line 1 column 43" },
        { binary, R"({"params": {"filename": "f", "binary": [1, 256]}})",
            binary_prefix
                + "invalid value: integer `256`, expected a byte from 0 to 255 at line 1 column 44" },
        { binary, R"({"params": {"filename": "f", "binary": [-1]}})",
            binary_prefix
                + "invalid value: integer `-1`, expected a byte from 0 to 255 at line 1 column 41" },
        { binary, R"({"params": {"filename": "f", "binary": [1.5]}})",
            binary_prefix
                + "invalid type: floating point `1.5`, expected a byte from 0 to 255 at line 1 column 41" },
        { binary, R"({"params": {"filename": "f", "binary": ["1"]}})",
            binary_prefix + "invalid type: string \"1\", expected a byte from 0 to 255 at line 1 column 41" },
        { binary, R"({"params": {"filename": "f", "binary": "AAE="}})",
            binary_prefix + "invalid type: string \"AAE=\", expected an array at line 1 column 40" },
        { binary, R"({"params": ["f"]})",
            binary_prefix
                + "invalid length 1, expected struct BinaryDownloadParams with 2 elements at line 1 column "
                  "17" },
        { binary, R"({"params": {"filename": "f"}})",
            binary_prefix + "missing field `binary` at line 1 column 29" },
    };
    // ASSERT_FALSE ends the test at the first input that is wrongly accepted, so error() is never
    // read from a success.
    for (auto const& c : cases) {
        auto const result = c.read(c.arguments);
        ASSERT_FALSE(result.ok()) << c.arguments;
        EXPECT_EQ(result.error(), c.error) << c.arguments;
    }
}

TEST(CommandArgs, ReadsLargeByteArrays)
{
    // Builds an array of 1 << 20 = 1048576 elements with values cycling 0 to 255. Element 256 is 0
    // again, and only the last element is followed by "]}}" instead of a comma.
    std::string arguments = R"({"params": {"filename": "big.bin", "binary": [)";
    std::size_t const size = 1 << 20;
    for (std::size_t i = 0; i < size; ++i) {
        arguments += std::to_string(i % 256);
        arguments += i + 1 < size ? "," : "]}}";
    }
    auto const params = read_binary_download_args("download_file_by_binary", arguments);
    ASSERT_TRUE(params.ok()) << params.error();
    ASSERT_EQ(params->binary.size(), size);
    // ASSERT_EQ stops at the first wrong byte instead of reporting up to a million failures.
    for (std::size_t i = 0; i < size; ++i)
        ASSERT_EQ(params->binary[i], i % 256) << i;
}

}
