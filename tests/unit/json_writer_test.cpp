/*
 * Tests the JSON writer's output for numbers and strings against fixed text, then reads each
 * result back with the Reader to confirm it decodes to the value that was written.
 */
#include "core/json/json_reader.h"
#include "core/json/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quarn::json;

namespace {

// Whole numbers keep a .0, and the shortest digits that read back to the same double are used.
// 1e15 is still plain while 1e16 switches to exponent form, and 0.00001 is plain while 0.000009 is
// not. Exponents have no plus sign or padding. NaN and both infinities have no JSON form and
// become null.
TEST(Writer, WritesNumbersInTheirShortestForm)
{
    // 9007199254740993 has no exact double, so the literal is already 9007199254740992 before it
    // is written.
    struct Case {
        double value;
        std::string_view text;
    } const cases[] = {
        { 1200, "1200.0" },
        { 780, "780.0" },
        { 1024.5, "1024.5" },
        { 0, "0.0" },
        { -0.0, "-0.0" },
        { -3, "-3.0" },
        { 0.1, "0.1" },
        { 123456.789, "123456.789" },
        { 0.0001, "0.0001" },
        { 0.00001, "0.00001" },
        { 0.000009, "9e-6" },
        { 1.5e-7, "1.5e-7" },
        { 1e15, "1000000000000000.0" },
        { 9007199254740993.0, "9007199254740992.0" },
        { 1e16, "1e16" },
        { 1.25e17, "1.25e17" },
        { 1e21, "1e21" },
        { -1e21, "-1e21" },
        { 1.7976931348623157e308, "1.7976931348623157e308" },
        { 5e-324, "5e-324" },
        { std::numeric_limits<double>::quiet_NaN(), "null" },
        { std::numeric_limits<double>::infinity(), "null" },
        { -std::numeric_limits<double>::infinity(), "null" },
    };
    for (auto const& c : cases) {
        std::string text;
        write_number(text, c.value);
        EXPECT_EQ(text, c.text) << c.value;
        // Only finite values are read back, since the null written for NaN or an infinity is not a
        // number.
        if (std::isfinite(c.value)) {
            Reader reader(text);
            auto const read_back = reader.read_number();
            ASSERT_TRUE(read_back.ok()) << text;
            EXPECT_EQ(read_back.value(), c.value) << text;
        }
    }
}

TEST(Writer, EscapesOnlyWhatJsonRequires)
{
    struct Case {
        std::string_view value;
        std::string_view text;
    } const cases[] = {
        { "", R"("")" },
        { "https://corvana.example/a?b=c", R"("https://corvana.example/a?b=c")" },
        { "say \"hi\" \\ there", R"("say \"hi\" \\ there")" },
        { "\b\f\n\r\t", R"("\b\f\n\r\t")" },
        { std::string_view("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\"" },
        { "Ctrl+\xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x98\x80", "\"Ctrl+\xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x98\x80\"" },
    };
    for (auto const& c : cases) {
        std::string text;
        write_string(text, c.value);
        EXPECT_EQ(text, c.text);
        Reader reader(text);
        auto const read_back = reader.read_string();
        ASSERT_TRUE(read_back.ok()) << text;
        EXPECT_EQ(read_back.value(), c.value);
    }
}

}
