#pragma once

#include "core/result.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::json {

enum class ErrorKind {
    Syntax, // malformed JSON (a bad token, a missing comma, an invalid escape)
    UnexpectedEnd, // the text ended inside a value
    RecursionLimit, // arrays and objects nested deeper than the limit
    TrailingCharacters, // something other than whitespace after the value
    InvalidType, // a value of another JSON type than the one expected
    InvalidValue, // a value of the right type that is out of range
    InvalidLength, // an array of the wrong length for a record
    MissingField, // a required key is absent
    DuplicateField, // a known key occurs twice
};

struct Error {
    ErrorKind kind;
    std::string description; // what went wrong, without the position
    std::size_t line; // counted from 1
    std::size_t column; // counted from 1, in bytes

    // "<description> at line <line> column <column>"
    std::string message() const;
};

template<typename T>
using Parsed = Result<T, Error>;

enum class Type { Null, Boolean, Number, String, Array, Object };

// Arrays and objects may nest this deep; deeper input is refused.
inline constexpr std::size_t max_depth = 128;

// A strict pull reader over one JSON text (RFC 8259). It never builds a tree:
// callers read the values they expect in order, and every error carries the line
// and column at which reading stopped: the first byte not yet read for a fault of
// form, the start of the value for a value of the wrong type or range. Strings must
// be valid UTF-8; lone surrogate escapes are refused.
class Reader {
public:
    explicit Reader(std::string_view text);
    // The reader keeps a view of the text, which must outlive it: no temporaries.
    template<typename Text>
    requires std::same_as<Text, std::string>
    explicit Reader(Text&&) = delete;

    // Skips whitespace and tells the type of the next value without consuming it.
    Parsed<Type> peek();

    // Each reads one value of its type. A value of another type is an InvalidType
    // error that names the value found and `expected` (e.g. "a string").
    Parsed<std::string> read_string(std::string_view expected = "a string");
    Parsed<bool> read_bool(std::string_view expected = "a boolean");
    Parsed<double> read_number(std::string_view expected = "a number");
    // An integer within [min, max] written without fraction or exponent; anything
    // else is InvalidType (another type) or InvalidValue (a number out of range).
    Parsed<long long> read_integer(long long min, long long max, std::string_view expected);
    // An array of integers from 0 to 255 (each as read_integer would take it), appended
    // to `out`. Pages send file contents this way, many megabytes at a time.
    Parsed<void> read_byte_array(std::vector<std::uint8_t>& out, std::string_view expected_element);

    // Objects: begin_object consumes "{" (InvalidType naming `expected` otherwise);
    // next_key consumes the separator, the key and ":" and returns the key, or
    // nullopt once it has consumed the closing "}".
    Parsed<void> begin_object(std::string_view expected = "an object");
    Parsed<std::optional<std::string>> next_key();

    // Arrays: begin_array consumes "["; has_next_element consumes the separator and
    // tells whether another element follows, consuming the closing "]" when not.
    Parsed<void> begin_array(std::string_view expected = "an array");
    Parsed<bool> has_next_element();

    // Reads and checks one whole value of any type and returns its exact text.
    Parsed<std::string_view> skip_value();

    // After the last value: only whitespace may follow.
    Parsed<void> finish();

    // An error of the given kind at the present position.
    Error error(ErrorKind, std::string description) const;

    // An InvalidType error for the next value, describing what is there
    // ("string \"1200\"", "integer `5`", "boolean `true`", "null", "an array", "an object").
    Error invalid_type(std::string_view expected);

private:
    struct NumberToken {
        std::string_view text;
        bool integral; // neither fraction nor exponent
    };

    void skip_whitespace();
    bool at_end() const { return m_pos >= m_text.size(); }
    Error error_at(std::size_t offset, ErrorKind, std::string description) const;
    Error unexpected_end(std::string_view inside) const;
    Parsed<void> enter_container();
    void leave_container();
    Parsed<void> read_literal(std::string_view word);
    std::size_t digits_end(std::size_t from) const;
    Parsed<void> expect_digits();
    Parsed<NumberToken> scan_number();
    // Reads a string token; appends the decoded text to `out` unless it is null.
    Parsed<void> scan_string(std::string* out);
    Parsed<void> scan_escape(std::string* out);
    Parsed<void> scan_utf8_sequence(std::string* out);
    // Reads the next value and says what it is, for the text of an InvalidType error.
    Parsed<std::string> describe_value();

    std::string_view m_text;
    std::size_t m_pos { 0 };
    std::size_t m_depth { 0 };
    // The container opened last has yielded no entry yet, so no separator is due.
    bool m_first_entry { false };
};

}
