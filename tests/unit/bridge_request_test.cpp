/*
 * Checks that parse_bridge_request accepts only the listed operations with correctly typed fields
 * and refuses every other shape. It also checks that takes_bytes flags only binary-save invokes
 * and file writes as carrying a byte payload. Each case parses a JSON string and then reads the
 * matching std::variant alternative out of the result.
 */
#include "core/bridge/bridge_request.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(BridgeRequest, ParsesEachOperation)
{
    // The args object comes back as raw JSON text with its spacing intact, as in "[1, "x"]", so
    // each command's own reader can parse it later.
    auto invoke
        = parse_bridge_request(R"({"op":"invoke","command":"download_file","args":{"params":[1, "x"]}})");
    ASSERT_TRUE(invoke.ok()) << invoke.error();
    auto const& call = std::get<bridge::Invoke>(*invoke);
    EXPECT_EQ(call.command, "download_file");
    EXPECT_EQ(call.arguments_json, R"({"params":[1, "x"]})");

    // Key order does not matter, since op can come last. Bytes 0 and 255 are the two ends of the
    // accepted range.
    auto write = parse_bridge_request(R"({"bytes":[0,104,255],"name":"a.txt","op":"writeFile"})");
    ASSERT_TRUE(write.ok()) << write.error();
    EXPECT_EQ(std::get<bridge::WriteFile>(*write).bytes, (std::vector<std::uint8_t> { 0, 104, 255 }));

    auto part = parse_bridge_request(R"({"op":"readPart","token":"t","offset":4194304})");
    ASSERT_TRUE(part.ok()) << part.error();
    EXPECT_EQ(std::get<bridge::ReadPart>(*part).token, "t");
    EXPECT_EQ(std::get<bridge::ReadPart>(*part).offset, 4194304u);

    auto fullscreen = parse_bridge_request(R"({"op":"setFullscreen","flag":true})");
    ASSERT_TRUE(fullscreen.ok());
    EXPECT_TRUE(std::get<bridge::SetFullscreen>(*fullscreen).flag);

    // Operations without fields parse from the op key alone.
    for (std::string_view op : { "startDragging", "isFullscreen", "getName", "getVersion" })
        EXPECT_TRUE(parse_bridge_request(R"({"op":")" + std::string(op) + "\"}").ok()) << op;
}

TEST(BridgeRequest, RefusesEveryOtherShape)
{
    // Refused shapes include an unknown op, a missing, mistyped or extra field, a repeated key,
    // and an invoke without args. Also refused are a byte of 256 or 1.5, a string flag, an offset
    // that is missing, negative or fractional, no op at all, a top-level array or null, and empty
    // text.
    for (std::string_view json : {
             R"({"op":"exec","program":"/bin/sh"})",
             R"({"op":"open"})",
             R"({"op":"open","url":5})",
             R"({"op":"open","url":"https://x/","extra":1})",
             R"({"op":"getName","op":"getName"})",
             R"({"op":"invoke","command":"x"})",
             R"({"op":"writeFile","name":"a","bytes":[256]})",
             R"({"op":"writeFile","name":"a","bytes":[1.5]})",
             R"({"op":"setFullscreen","flag":"yes"})",
             R"({"op":"readPart","token":"t"})",
             R"({"op":"readPart","token":"t","offset":-1})",
             R"({"op":"readPart","token":"t","offset":1.5})",
             R"({"command":"x"})",
             R"(["invoke"])",
             R"(null)",
             "",
         })
        EXPECT_FALSE(parse_bridge_request(json).ok()) << json;
}

TEST(BridgeRequest, OnlyBinarySavesAndFileWritesTakeBytes)
{
    struct Case {
        std::string_view json;
        bool takes;
    };
    // Only the exact command name download_file_by_binary counts, and the "plugin:" form does not.
    // A writeFile with an empty bytes array still counts, so the operation decides and not the
    // payload length.
    for (auto const& [json, takes] : std::vector<Case> {
             { R"({"op":"invoke","command":"download_file_by_binary","args":{}})", true },
             { R"({"op":"writeFile","name":"a","bytes":[]})", true },
             { R"({"op":"invoke","command":"download_file","args":{}})", false },
             { R"({"op":"invoke","command":"plugin:download_file_by_binary","args":{}})", false },
             { R"({"op":"readFile","name":"a"})", false },
             { R"({"op":"getName"})", false },
         }) {
        auto request = parse_bridge_request(json);
        ASSERT_TRUE(request.ok()) << json << ": " << request.error();
        EXPECT_EQ(takes_bytes(*request), takes) << json;
    }
}

}
}
