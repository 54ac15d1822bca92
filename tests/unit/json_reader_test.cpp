/*
 * Tests the JSON reader. It covers the errors it reports, with their kind, description and
 * one-based line and column, and the decoding of strings and numbers. It also covers range-checked
 * integers and byte arrays, the depth limit and skip_value's exact source slice. Most tests build
 * a Reader on a string and call one read method, while read_document pairs skip_value with finish
 * to check a whole document. Error positions mark where reading stopped, which for an unexpected
 * end is one past the last character.
 */
#include "core/json/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using namespace quarn::json;
using namespace std::string_literals;

namespace {

// Reads one whole document the way every reader of records ends: a value, then
// nothing but whitespace.
Parsed<void> read_document(std::string_view text)
{
    Reader reader(text);
    // The first failure, from skip_value or from finish, is the result; finish then refuses
    // anything but whitespace after the value.
    QUARN_TRY_VOID(reader.skip_value());
    return reader.finish();
}

// line and column are one-based and locate where reading stopped; message() joins them to the
// description as "at line L column C".
struct RefusedCase {
    std::string text;
    ErrorKind kind;
    std::string description;
    std::size_t line;
    std::size_t column;
};

class RefusedDocument : public testing::TestWithParam<RefusedCase> { };

TEST_P(RefusedDocument, NamesTheFaultAndWhereReadingStopped)
{
    auto const& c = GetParam();
    auto const result = read_document(c.text);
    ASSERT_FALSE(result.ok()) << c.text;
    EXPECT_EQ(result.error().kind, c.kind) << c.text;
    EXPECT_EQ(result.error().description, c.description) << c.text;
    EXPECT_EQ(result.error().line, c.line) << c.text;
    EXPECT_EQ(result.error().column, c.column) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Reader, RefusedDocument,
    testing::Values(RefusedCase { "", ErrorKind::UnexpectedEnd, "EOF while parsing a value", 1, 1 },
        RefusedCase { "  \n ", ErrorKind::UnexpectedEnd, "EOF while parsing a value", 2, 2 },
        RefusedCase { "{\"a\": 1", ErrorKind::UnexpectedEnd, "EOF while parsing an object", 1, 8 },
        RefusedCase { "[1, 2", ErrorKind::UnexpectedEnd, "EOF while parsing an array", 1, 6 },
        RefusedCase { "\"abc", ErrorKind::UnexpectedEnd, "EOF while parsing a string", 1, 5 },
        RefusedCase { "[tru", ErrorKind::UnexpectedEnd, "EOF while parsing a value", 1, 5 },
        RefusedCase { "[1,]", ErrorKind::Syntax, "trailing comma", 1, 4 },
        RefusedCase { "{\"a\": 1,\n }", ErrorKind::Syntax, "trailing comma", 2, 2 },
        RefusedCase { "[1 2]", ErrorKind::Syntax, "expected `,` or `]`", 1, 4 },
        RefusedCase { "{\"a\": 1 \"b\": 2}", ErrorKind::Syntax, "expected `,` or `}`", 1, 9 },
        RefusedCase { "{\"a\" 1}", ErrorKind::Syntax, "expected `:`", 1, 6 },
        RefusedCase { "{1: 2}", ErrorKind::Syntax, "key must be a string", 1, 2 },
        RefusedCase { "[trux]", ErrorKind::Syntax, "invalid literal, expected `true`", 1, 5 },
        RefusedCase { "'a'", ErrorKind::Syntax, "expected value", 1, 1 },
        RefusedCase { "\xEF\xBB\xBF{}", ErrorKind::Syntax, "expected value", 1, 1 },
        RefusedCase { "[01]", ErrorKind::Syntax, "invalid number: leading zero", 1, 3 },
        RefusedCase { "[-]", ErrorKind::Syntax, "invalid number", 1, 3 },
        RefusedCase { "[.5]", ErrorKind::Syntax, "expected value", 1, 2 },
        RefusedCase { "[+1]", ErrorKind::Syntax, "expected value", 1, 2 },
        RefusedCase { "[1.]", ErrorKind::Syntax, "invalid number", 1, 4 },
        RefusedCase { "[1e+]", ErrorKind::Syntax, "invalid number", 1, 5 },
        RefusedCase { "1e", ErrorKind::UnexpectedEnd, "EOF while parsing a number", 1, 3 },
        RefusedCase { "\"a\nb\"", ErrorKind::Syntax, "control character found while parsing a string", 1, 3 },
        RefusedCase { "\"\\x\"", ErrorKind::Syntax, "invalid escape", 1, 3 },
        RefusedCase { "\"\\u12G4\"", ErrorKind::Syntax, "invalid escape", 1, 6 },
        RefusedCase { "\"\\ud800\"", ErrorKind::Syntax, "lone leading surrogate in hex escape", 1, 2 },
        RefusedCase { "\"\\ud800\\u0041\"", ErrorKind::Syntax, "lone leading surrogate in hex escape", 1, 2 },
        RefusedCase {
            "\"\\udc00\\ud800\"", ErrorKind::Syntax, "lone trailing surrogate in hex escape", 1, 2 },
        RefusedCase { "\"\xC0\xAF\"", ErrorKind::Syntax, "invalid UTF-8 in string", 1, 2 },
        RefusedCase { "\"\xED\xA0\x80\"", ErrorKind::Syntax, "invalid UTF-8 in string", 1, 2 },
        RefusedCase { "\"\xF4\x90\x80\x80\"", ErrorKind::Syntax, "invalid UTF-8 in string", 1, 2 },
        RefusedCase { "\"ab\x80\"", ErrorKind::Syntax, "invalid UTF-8 in string", 1, 4 },
        RefusedCase { "\"\xE2\x82", ErrorKind::UnexpectedEnd, "EOF while parsing a string", 1, 4 },
        RefusedCase { "123\0"s, ErrorKind::TrailingCharacters, "trailing characters", 1, 4 },
        RefusedCase { "[1]\n  x", ErrorKind::TrailingCharacters, "trailing characters", 2, 3 },
        RefusedCase { "{}}", ErrorKind::TrailingCharacters, "trailing characters", 1, 3 }));

// Escapes decode to UTF-8, a surrogate pair joins into one four-byte character, and raw UTF-8 and
// the DEL byte 0x7F pass through unchanged.
TEST(Reader, DecodesStrings)
{
    struct Case {
        std::string_view text;
        std::string_view decoded;
    } const cases[] = {
        { R"("plain")", "plain" },
        { R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t" },
        { R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC" },
        { R"("\ud83d\ude00")", "\xF0\x9F\x98\x80" },
        { R"("\u0000")", std::string_view("\0", 1) },
        { "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x7F\"", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x7F" },
    };
    for (auto const& c : cases) {
        Reader reader(c.text);
        auto const text = reader.read_string();
        ASSERT_TRUE(text.ok()) << c.text << ": " << text.error().message();
        EXPECT_EQ(text.value(), c.decoded) << c.text;
    }
}

// Overflow gives a signed infinity and underflow gives zero, neither as an error. The exponent
// applies to the full digit string: a one followed by 400 zeros is 1e400, and with e-390 it is
// 1e10, not infinity. Likewise 0. followed by 400 zeros and a 1 is 1e-401, which e500 lifts to
// 1e99. An exponent too long for any integer still reads as infinity.
TEST(Reader, ReadsNumbersAsTheNearestDouble)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        std::string text;
        double value;
    } const cases[] = {
        { "1200", 1200 },
        { "1200.0", 1200 },
        { "12e2", 1200 },
        { "1.2E+3", 1200 },
        { "-0.5", -0.5 },
        { "0.1", 0.1 },
        { "4.9e-324", 4.9e-324 },
        { "123456789012345678901234567890", 1.2345678901234568e29 },
        { "1e400", infinity },
        { "-1e400", -infinity },
        { "1" + std::string(400, '0'), infinity },
        { "1" + std::string(400, '0') + "e-390", 1e10 },
        { "1e-400", 0 },
        { "0." + std::string(400, '0') + "1e500", 1e99 },
        { "1e99999999999999999999", infinity },
    };
    for (auto const& c : cases) {
        Reader reader(c.text);
        auto const value = reader.read_number();
        ASSERT_TRUE(value.ok()) << c.text << ": " << value.error().message();
        EXPECT_EQ(value.value(), c.value) << c.text;
    }

    // -0 compares equal to 0, so its sign bit is checked separately.
    Reader negative_zero("-0");
    auto const zero = negative_zero.read_number();
    ASSERT_TRUE(zero.ok());
    EXPECT_TRUE(std::signbit(zero.value()));
}

// read_integer(0, 255, "a byte") takes only plain integer text within the bounds. Values outside
// them, even beyond long long, are "invalid value" errors. Fractions and exponents are "invalid
// type" errors even when, as with 1e2, the value is whole. The column points at the value's first
// character.
TEST(Reader, ReadsIntegersOnlyWithinTheirRange)
{
    struct Case {
        std::string_view text;
        std::optional<long long> value;
        std::string_view description;
    } const cases[] = {
        { "0", 0, "" },
        { "-0", 0, "" },
        { "255", 255, "" },
        { "256", {}, "invalid value: integer `256`, expected a byte" },
        { "-1", {}, "invalid value: integer `-1`, expected a byte" },
        { "99999999999999999999999", {},
            "invalid value: integer `99999999999999999999999`, expected a byte" },
        { "1.5", {}, "invalid type: floating point `1.5`, expected a byte" },
        { "1e2", {}, "invalid type: floating point `1e2`, expected a byte" },
        { "\"1\"", {}, "invalid type: string \"1\", expected a byte" },
    };
    for (auto const& c : cases) {
        Reader reader(c.text);
        auto const value = reader.read_integer(0, 255, "a byte");
        if (c.value) {
            ASSERT_TRUE(value.ok()) << c.text << ": " << value.error().message();
            EXPECT_EQ(value.value(), *c.value);
        } else {
            ASSERT_FALSE(value.ok()) << c.text;
            EXPECT_EQ(value.error().description, c.description);
            EXPECT_EQ(value.error().column, 1u) << "points at the value";
        }
    }
}

// Byte arrays have a fast path of their own; it must take and refuse exactly what
// element-wise reading would.
TEST(Reader, ReadsByteArraysLikeSingleIntegers)
{
    using Bytes = std::vector<std::uint8_t>;
    // Failures carry the column of the offending element: 256 in [1,256] starts at column 4. The
    // leading-zero error in [007] points at the second digit in column 3, as [01] does above, and
    // [25 6] stops at the 6 in column 5.
    struct Case {
        std::string_view text;
        std::optional<Bytes> bytes;
        std::string_view message;
    } const cases[] = {
        { "[]", Bytes {}, "" },
        { "[0,1,99,100,255]", Bytes { 0, 1, 99, 100, 255 }, "" },
        { "[ 7 ,\n 8\t,9 ]", Bytes { 7, 8, 9 }, "" },
        { "[-0,0]", Bytes { 0, 0 }, "" },
        { "[1,256]", {}, "invalid value: integer `256`, expected a byte at line 1 column 4" },
        { "[1000]", {}, "invalid value: integer `1000`, expected a byte at line 1 column 2" },
        { "[-1]", {}, "invalid value: integer `-1`, expected a byte at line 1 column 2" },
        { "[2,1.5]", {}, "invalid type: floating point `1.5`, expected a byte at line 1 column 4" },
        { "[1e2]", {}, "invalid type: floating point `1e2`, expected a byte at line 1 column 2" },
        { "[007]", {}, "invalid number: leading zero at line 1 column 3" },
        { "[1,\"2\"]", {}, "invalid type: string \"2\", expected a byte at line 1 column 4" },
        { "[1,]", {}, "trailing comma at line 1 column 4" },
        { "[25 6]", {}, "expected `,` or `]` at line 1 column 5" },
        { "[1,2", {}, "EOF while parsing an array at line 1 column 5" },
        { "[1,", {}, "EOF while parsing a value at line 1 column 4" },
        { "{}", {}, "invalid type: an object, expected an array at line 1 column 1" },
    };
    for (auto const& c : cases) {
        Reader reader(c.text);
        Bytes bytes;
        auto const result = reader.read_byte_array(bytes, "a byte");
        if (c.bytes) {
            ASSERT_TRUE(result.ok()) << c.text << ": " << result.error().message();
            EXPECT_EQ(bytes, *c.bytes) << c.text;
            // After a successful read the reader stands just past the closing bracket, so finish
            // finds only the end of input.
            EXPECT_TRUE(reader.finish().ok()) << c.text;
        } else {
            ASSERT_FALSE(result.ok()) << c.text;
            EXPECT_EQ(result.error().message(), c.message) << c.text;
        }
    }
}

TEST(Reader, InvalidTypeDescribesTheValueFound)
{
    // The description quotes scalars as written, so 2.50 keeps its trailing zero, while arrays and
    // objects are only named.
    struct Case {
        std::string_view text;
        std::string_view description;
    } const cases[] = {
        { "null", "invalid type: null, expected a string" },
        { "true", "invalid type: boolean `true`, expected a string" },
        { "-5", "invalid type: integer `-5`, expected a string" },
        { "2.50", "invalid type: floating point `2.50`, expected a string" },
        { "[1]", "invalid type: an array, expected a string" },
        { "{}", "invalid type: an object, expected a string" },
    };
    for (auto const& c : cases) {
        Reader reader(c.text);
        auto const text = reader.read_string();
        ASSERT_FALSE(text.ok()) << c.text;
        EXPECT_EQ(text.error().kind, ErrorKind::InvalidType);
        EXPECT_EQ(text.error().description, c.description);
    }

    // A quoted string is escaped, and cut when long, so that a huge value cannot
    // make a huge message.
    auto const long_string = "\"a\\\"b\\n" + std::string(100, 'x') + "\"";
    Reader quoted(long_string);
    // The string is shown in escaped form and cut after 44 of its 100 x characters, with ...
    // appended.
    auto const number = quoted.read_number();
    ASSERT_FALSE(number.ok());
    EXPECT_EQ(number.error().description,
        "invalid type: string \"a\\\"b\\n" + std::string(44, 'x') + "...\", expected a number");

    // A malformed value is reported as such, not as a type mismatch.
    Reader malformed("\"a\\qb\"");
    // read_bool still parses the whole string first, so the bad escape \q gives a Syntax error,
    // not InvalidType.
    auto const flag = malformed.read_bool();
    ASSERT_FALSE(flag.ok());
    EXPECT_EQ(flag.error().kind, ErrorKind::Syntax);
}

TEST(Reader, NestsUpToTheLimit)
{
    struct Level {
        std::string_view open;
        std::string_view close;
    };
    // Each level is either an array or an object member. nested(d) wraps a single 0 in d levels,
    // so max_depth levels read and one more fails.
    for (auto const level : { Level { "[", "]" }, Level { "{\"a\":", "}" } }) {
        auto nested = [level](std::size_t depth) {
            std::string text;
            for (std::size_t i = 0; i < depth; ++i)
                text += level.open;
            text += "0";
            for (std::size_t i = 0; i < depth; ++i)
                text += level.close;
            return text;
        };
        EXPECT_TRUE(read_document(nested(max_depth)).ok()) << level.open;
        auto const deeper = read_document(nested(max_depth + 1));
        ASSERT_FALSE(deeper.ok()) << level.open;
        EXPECT_EQ(deeper.error().kind, ErrorKind::RecursionLimit);
        EXPECT_EQ(deeper.error().description, "recursion limit exceeded");
    }
    // Far deeper input stops at the limit instead of exhausting the stack.
    EXPECT_EQ(read_document(std::string(1'000'000, '[')).error().kind, ErrorKind::RecursionLimit);
}

TEST(Reader, SkipValueReturnsTheExactText)
{
    Reader reader(R"( [ {"a" : [1, "x\"y"]}, -2.5e3 ] , )");
    // skip_value returns the value's source slice without the leading whitespace but with its
    // inner spacing and escapes. It leaves the reader after the closing bracket, so the comma that
    // follows makes finish report trailing characters.
    auto const text = reader.skip_value();
    ASSERT_TRUE(text.ok()) << text.error().message();
    EXPECT_EQ(text.value(), R"([ {"a" : [1, "x\"y"]}, -2.5e3 ])");
    EXPECT_EQ(reader.finish().error().kind, ErrorKind::TrailingCharacters);
}

TEST(Reader, MessageCarriesThePosition)
{
    auto const result = read_document("{\n  \"a\": [1,\n  ]}");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), "trailing comma at line 3 column 3");
}

}
