/*
 * Implements a strict pull reader: callers ask for each value in turn, the Reader moves one byte
 * position through the text, and every call returns a Parsed holding the value or an Error with
 * line and column. Each typed reader first peeks at one byte to pick the JSON type, then consumes
 * the token with scan_number, scan_string or read_literal. Objects and arrays share a depth
 * counter and a first-entry flag, set on entering and cleared after each entry, which decide
 * whether a comma is due. read_integer and read_byte_array add fast paths for plain digit runs.
 */
#include "core/json/json_reader.h"

#include "core/json/json_writer.h"
#include "core/utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace quarn::json {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_whitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Error texts quote the offending value; a long one is cut (at a character
// boundary) so that a huge input cannot blow up the message.
std::string abbreviate(std::string_view text)
{
    constexpr std::size_t limit = 48;
    if (text.size() <= limit)
        return std::string(text);
    // A cut that lands on a UTF-8 continuation byte (10xxxxxx) moves back to that character's lead
    // byte, so the shortened text never ends in a partial sequence.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "...";
}

// from_chars refuses magnitudes beyond the double range; such numbers are still
// valid JSON and become an infinity or zero, decided by their order of magnitude.
double beyond_range(std::string_view text)
{
    bool const negative = text.front() == '-';
    auto const exponent_at = std::min(text.find_first_of("eE"), text.size());
    auto const mantissa = text.substr(0, exponent_at);
    auto const point = std::min(mantissa.find('.'), mantissa.size());
    // A mantissa with no nonzero digit is zero whatever its exponent, and it keeps its sign.
    auto const first_nonzero = mantissa.find_first_of("123456789");
    if (first_nonzero == std::string_view::npos)
        return negative ? -0.0 : 0.0;
    // order is the power of ten of the first significant digit: 2 for "123.4", -3 for "0.005".
    // Worked: "1e400" gives 0 + 400, which is positive, so infinity; "0.1e-400" gives -1 - 400, so
    // zero.
    long long order = first_nonzero < point ? static_cast<long long>(point - first_nonzero) - 1
                                            : -static_cast<long long>(first_nonzero - point);
    long long exponent = 0;
    bool exponent_negative = false;
    // A '+' sign is simply passed over. The exponent is clamped at 10^12 so that a long digit run
    // cannot overflow; such an exponent is already far outside the double range.
    for (std::size_t i = exponent_at + 1; i < text.size(); ++i) {
        if (text[i] == '-')
            exponent_negative = true;
        else if (is_digit(text[i]))
            exponent = std::min(exponent * 10 + (text[i] - '0'), 1'000'000'000'000LL);
    }
    order += exponent_negative ? -exponent : exponent;
    // Only numbers that from_chars found out of range arrive here, so a positive order means
    // overflow and anything else means underflow.
    double const magnitude = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

double to_double(std::string_view text)
{
    double value = 0;
    // The text is a token already checked by scan_number. A value out of range becomes
    // beyond_range's infinity or signed zero instead of failing.
    auto const result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        return beyond_range(text);
    return value;
}

}

std::string Error::message() const
{
    return description + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

Reader::Reader(std::string_view text)
    : m_text(text)
{
}

void Reader::skip_whitespace()
{
    while (!at_end() && is_whitespace(m_text[m_pos]))
        ++m_pos;
}

Error Reader::error_at(std::size_t offset, ErrorKind kind, std::string description) const
{
    auto const before = m_text.substr(0, std::min(offset, m_text.size()));
    auto const line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    auto const last_newline = before.rfind('\n');
    auto const line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
    return Error { kind, std::move(description), line, before.size() - line_start + 1 };
}

Error Reader::error(ErrorKind kind, std::string description) const
{
    return error_at(m_pos, kind, std::move(description));
}

Error Reader::unexpected_end(std::string_view inside) const
{
    return error(ErrorKind::UnexpectedEnd, "EOF while parsing " + std::string(inside));
}

// Only the first byte is looked at, so a broken literal like "nul" or a malformed number is caught
// later by whichever reader consumes it.
Parsed<Type> Reader::peek()
{
    skip_whitespace();
    if (at_end())
        return Failure { unexpected_end("a value") };
    switch (m_text[m_pos]) {
    case 'n':
        return Type::Null;
    case 't':
    case 'f':
        return Type::Boolean;
    case '"':
        return Type::String;
    case '[':
        return Type::Array;
    case '{':
        return Type::Object;
    default:
        if (m_text[m_pos] == '-' || is_digit(m_text[m_pos]))
            return Type::Number;
        return Failure { error(ErrorKind::Syntax, "expected value") };
    }
}

// Running out of text partway through the word gives UnexpectedEnd rather than Syntax. On a
// mismatch the position stays at the first wrong byte.
Parsed<void> Reader::read_literal(std::string_view word)
{
    for (char expected : word) {
        if (at_end())
            return Failure { unexpected_end("a value") };
        if (m_text[m_pos] != expected)
            return Failure { error(
                ErrorKind::Syntax, "invalid literal, expected `" + std::string(word) + "`") };
        ++m_pos;
    }
    return {};
}

std::size_t Reader::digits_end(std::size_t from) const
{
    while (from < m_text.size() && is_digit(m_text[from]))
        ++from;
    return from;
}

Parsed<void> Reader::expect_digits()
{
    if (at_end())
        return Failure { unexpected_end("a number") };
    if (!is_digit(m_text[m_pos]))
        return Failure { error(ErrorKind::Syntax, "invalid number") };
    m_pos = digits_end(m_pos);
    return {};
}

// Follows the JSON number grammar: an optional minus, then either a lone 0 or a digit run not
// starting with 0, then an optional fraction and exponent that each need at least one digit.
// Worked: "-0.5e3" is accepted as non-integral, "01" fails right after the 0, and "1." fails in
// expect_digits.
Parsed<Reader::NumberToken> Reader::scan_number()
{
    auto const start = m_pos;
    // Callers reach this only after peek has found '-' or a digit, so the position is inside the
    // text.
    if (m_text[m_pos] == '-')
        ++m_pos;
    if (!at_end() && m_text[m_pos] == '0') {
        ++m_pos;
        if (!at_end() && is_digit(m_text[m_pos]))
            return Failure { error(ErrorKind::Syntax, "invalid number: leading zero") };
    } else {
        QUARN_TRY_VOID(expect_digits());
    }
    bool integral = true;
    if (!at_end() && m_text[m_pos] == '.') {
        ++m_pos;
        integral = false;
        QUARN_TRY_VOID(expect_digits());
    }
    if (!at_end() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
        ++m_pos;
        integral = false;
        if (!at_end() && (m_text[m_pos] == '+' || m_text[m_pos] == '-'))
            ++m_pos;
        QUARN_TRY_VOID(expect_digits());
    }
    return NumberToken { m_text.substr(start, m_pos - start), integral };
}

Parsed<void> Reader::scan_string(std::string* out)
{
    ++m_pos; // the opening quotation mark, checked by the caller
    while (true) {
        // Plain ASCII bytes are skipped as a run and appended in one piece. The run stops at a
        // quote, a backslash, a control byte or any non-ASCII byte, since each of these needs its
        // own handling.
        auto const run_start = m_pos;
        while (!at_end()) {
            auto const c = static_cast<unsigned char>(m_text[m_pos]);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                break;
            ++m_pos;
        }
        // With a null out the string is only validated; skip_value calls it this way.
        if (out)
            out->append(m_text.substr(run_start, m_pos - run_start));
        if (at_end())
            return Failure { unexpected_end("a string") };
        auto const c = static_cast<unsigned char>(m_text[m_pos]);
        if (c == '"') {
            ++m_pos;
            return {};
        }
        if (c == '\\')
            QUARN_TRY_VOID(scan_escape(out));
        else if (c < 0x20)
            return Failure { error(ErrorKind::Syntax, "control character found while parsing a string") };
        else
            QUARN_TRY_VOID(scan_utf8_sequence(out));
    }
}

Parsed<void> Reader::scan_escape(std::string* out)
{
    auto hex_unit = [this]() -> Parsed<char32_t> {
        char32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_end())
                return Failure { unexpected_end("a string") };
            auto const digit = hex_value(m_text[m_pos]);
            if (digit < 0)
                return Failure { error(ErrorKind::Syntax, "invalid escape") };
            unit = unit * 16 + static_cast<char32_t>(digit);
            ++m_pos;
        }
        return unit;
    };

    ++m_pos; // the backslash
    if (at_end())
        return Failure { unexpected_end("a string") };
    char decoded = 0;
    switch (m_text[m_pos]) {
    case '"':
    case '\\':
    case '/':
        decoded = m_text[m_pos];
        break;
    case 'b':
        decoded = '\b';
        break;
    case 'f':
        decoded = '\f';
        break;
    case 'n':
        decoded = '\n';
        break;
    case 'r':
        decoded = '\r';
        break;
    case 't':
        decoded = '\t';
        break;
    case 'u': {
        ++m_pos;
        // Surrogate errors point at the backslash of the first escape, two bytes before its hex
        // digits.
        auto const escape_start = m_pos - 2;
        char32_t code_point = QUARN_TRY(hex_unit());
        if (code_point >= 0xDC00 && code_point <= 0xDFFF)
            return Failure { error_at(
                escape_start, ErrorKind::Syntax, "lone trailing surrogate in hex escape") };
        if (code_point >= 0xD800 && code_point <= 0xDBFF) {
            if (m_text.substr(m_pos, 2) != "\\u")
                return Failure { error_at(
                    escape_start, ErrorKind::Syntax, "lone leading surrogate in hex escape") };
            m_pos += 2;
            auto const low = QUARN_TRY(hex_unit());
            if (low < 0xDC00 || low > 0xDFFF)
                return Failure { error_at(
                    escape_start, ErrorKind::Syntax, "lone leading surrogate in hex escape") };
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
        }
        if (out)
            append_utf8(*out, code_point);
        return {};
    }
    default:
        return Failure { error(ErrorKind::Syntax, "invalid escape") };
    }
    ++m_pos;
    if (out)
        *out += decoded;
    return {};
}

// Accepts exactly the well-formed UTF-8 sequences: no overlong forms, no encoded
// surrogates, nothing beyond U+10FFFF.
Parsed<void> Reader::scan_utf8_sequence(std::string* out)
{
    auto const start = m_pos;
    auto const lead = static_cast<unsigned char>(m_text[m_pos]);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    // The lead byte fixes the length, and C0, C1, F5 to FF or a stray continuation byte never
    // start a sequence. E0 and F0 raise the second byte's floor to exclude overlong forms. ED
    // lowers its ceiling to exclude encoded surrogates, and F4 lowers it to stop at U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return Failure { error(ErrorKind::Syntax, "invalid UTF-8 in string") };
    }
    for (std::size_t i = 1; i < length; ++i) {
        // A sequence cut off by the end of the text is UnexpectedEnd, with the position moved to
        // the end so that the error points there.
        if (start + i >= m_text.size()) {
            m_pos = m_text.size();
            return Failure { unexpected_end("a string") };
        }
        auto const byte = static_cast<unsigned char>(m_text[start + i]);
        // Only the second byte has the narrowed range; later bytes may be any continuation byte
        // from 80 to BF. On a bad byte the position stays at the lead byte.
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF))
            return Failure { error(ErrorKind::Syntax, "invalid UTF-8 in string") };
    }
    if (out)
        out->append(m_text.substr(start, length));
    m_pos = start + length;
    return {};
}

// Consumes a scalar while describing it, but for an array or an object it only names the type and
// consumes nothing.
Parsed<std::string> Reader::describe_value()
{
    auto const type = QUARN_TRY(peek());
    switch (type) {
    case Type::Null:
        QUARN_TRY_VOID(read_literal("null"));
        return std::string("null");
    case Type::Boolean: {
        bool const value = m_text[m_pos] == 't';
        QUARN_TRY_VOID(read_literal(value ? "true" : "false"));
        return std::string(value ? "boolean `true`" : "boolean `false`");
    }
    case Type::Number: {
        auto const token = QUARN_TRY(scan_number());
        return (token.integral ? "integer `" : "floating point `") + abbreviate(token.text) + "`";
    }
    case Type::String: {
        std::string text;
        QUARN_TRY_VOID(scan_string(&text));
        std::string description = "string ";
        write_string(description, abbreviate(text));
        return description;
    }
    case Type::Array:
        return std::string("an array");
    case Type::Object:
        return std::string("an object");
    }
    return std::string("a value");
}

Error Reader::invalid_type(std::string_view expected)
{
    auto const peeked = peek();
    if (!peeked)
        return peeked.error();
    // The start is taken after peek has skipped whitespace, so the error points at the value
    // itself. If the value is malformed, that syntax error is returned instead of the type error.
    auto const start = m_pos;
    auto found = describe_value();
    if (!found)
        return std::move(found).error();
    return error_at(start, ErrorKind::InvalidType,
        "invalid type: " + found.value() + ", expected " + std::string(expected));
}

Parsed<std::string> Reader::read_string(std::string_view expected)
{
    if (QUARN_TRY(peek()) != Type::String)
        return Failure { invalid_type(expected) };
    std::string text;
    QUARN_TRY_VOID(scan_string(&text));
    return text;
}

Parsed<bool> Reader::read_bool(std::string_view expected)
{
    if (QUARN_TRY(peek()) != Type::Boolean)
        return Failure { invalid_type(expected) };
    bool const value = m_text[m_pos] == 't';
    QUARN_TRY_VOID(read_literal(value ? "true" : "false"));
    return value;
}

Parsed<double> Reader::read_number(std::string_view expected)
{
    if (QUARN_TRY(peek()) != Type::Number)
        return Failure { invalid_type(expected) };
    auto const token = QUARN_TRY(scan_number());
    return to_double(token.text);
}

Parsed<long long> Reader::read_integer(long long min, long long max, std::string_view expected)
{
    if (QUARN_TRY(peek()) != Type::Number)
        return Failure { invalid_type(expected) };
    auto const start = m_pos;

    // Byte arrays of many megabytes arrive as JSON arrays of small integers, so
    // plain digits are taken here at once; everything else goes the general way.
    bool const negative = m_text[m_pos] == '-';
    auto const digits_start = start + (negative ? 1 : 0);
    auto const end = digits_end(digits_start);
    auto const length = end - digits_start;
    // A token is plain when it has 1 to 18 digits, no leading zero unless it is just "0", and no
    // fraction or exponent after it. Eighteen digits stay below 10^18, so the sum cannot overflow
    // long long. Worked: "-42," takes this path, while "1e2", "007" and 19-digit values go through
    // scan_number.
    bool const plain = length > 0 && length <= 18 && (m_text[digits_start] != '0' || length == 1)
        && (end == m_text.size() || (m_text[end] != '.' && m_text[end] != 'e' && m_text[end] != 'E'));
    if (plain) {
        long long magnitude = 0;
        for (auto i = digits_start; i < end; ++i)
            magnitude = magnitude * 10 + (m_text[i] - '0');
        m_pos = end;
        auto const value = negative ? -magnitude : magnitude;
        if (value >= min && value <= max)
            return value;
        return Failure { error_at(start, ErrorKind::InvalidValue,
            "invalid value: integer `" + abbreviate(m_text.substr(start, end - start)) + "`, expected "
                + std::string(expected)) };
    }

    auto const token = QUARN_TRY(scan_number());
    // A fraction or an exponent makes the number InvalidType even when its value is whole, as with
    // 1.0 or 1e2.
    if (!token.integral) {
        return Failure { error_at(start, ErrorKind::InvalidType,
            "invalid type: floating point `" + abbreviate(token.text) + "`, expected "
                + std::string(expected)) };
    }
    long long value = 0;
    // from_chars reports integers beyond long long as out of range, and those also become
    // InvalidValue.
    auto const result = std::from_chars(token.text.data(), token.text.data() + token.text.size(), value);
    if (result.ec != std::errc {} || value < min || value > max) {
        return Failure { error_at(start, ErrorKind::InvalidValue,
            "invalid value: integer `" + abbreviate(token.text) + "`, expected " + std::string(expected)) };
    }
    return value;
}

Parsed<void> Reader::read_byte_array(std::vector<std::uint8_t>& out, std::string_view expected_element)
{
    QUARN_TRY_VOID(begin_array());
    // Each element takes at least two bytes with its comma, so half the text up to
    // the first bracket bounds the length of a well-formed array. Pages that are
    // reserved but never written cost no memory.
    auto const close = std::min(m_text.find(']', m_pos), m_text.size());
    // Worked: with 10 bytes between the position and the first "]", at most 5 elements fit, so 6
    // are reserved. A "]" inside a nested element only makes the reserve smaller.
    out.reserve(out.size() + (close - m_pos) / 2 + 1);

    // Values gather in a local buffer: stores into the vector itself could alias the
    // reader's members and the vector's own pointers, and the compiler would reload
    // them for every byte.
    std::uint8_t chunk[4096];
    std::size_t filled = 0;
    auto flush = [&] {
        out.insert(out.end(), chunk, chunk + filled);
        filled = 0;
    };
    char const* const text = m_text.data();
    char const* const end = text + m_text.size();
    while (QUARN_TRY(has_next_element())) {
        // Runs of plain byte values, each followed by a comma and the next digit, are
        // read here in one tight loop; anything else (whitespace, a sign, a fraction,
        // the end of the array, an error) goes back to the general path.
        char const* p = text + m_pos;
        while (true) {
            unsigned value = 0;
            char const* digit = p;
            // At most three digits are read, which is enough for 255. A fourth digit fails the
            // plain test, because the byte after the third is then no separator, and the value
            // goes to read_integer for its error; "256" fails the test the same way.
            char const* const limit = end - p < 3 ? end : p + 3;
            while (digit < limit && is_digit(*digit))
                value = value * 10 + static_cast<unsigned>(*digit++ - '0');
            auto const length = digit - p;
            bool const plain = length > 0 && value <= 255 && (length == 1 || *p != '0')
                && (digit == end || *digit == ',' || *digit == ']' || is_whitespace(*digit));
            // The buffer is flushed before read_integer appends, so the element it reads lands
            // after the bytes already gathered and the order is kept.
            if (!plain) {
                m_pos = static_cast<std::size_t>(p - text);
                flush();
                out.push_back(static_cast<std::uint8_t>(QUARN_TRY(read_integer(0, 255, expected_element))));
                break;
            }
            chunk[filled++] = static_cast<std::uint8_t>(value);
            if (filled == sizeof chunk)
                flush();
            p = digit;
            // The fast path continues only across a comma followed directly by a digit. Otherwise
            // the position is left just after the value, and has_next_element handles the
            // separator, whitespace or the closing bracket.
            if (end - p < 2 || p[0] != ',' || !is_digit(p[1])) {
                m_pos = static_cast<std::size_t>(p - text);
                break;
            }
            ++p;
        }
    }
    // Flushes the last partial chunk; has_next_element has already consumed the closing bracket.
    flush();
    return {};
}

// Called with the position on the opening bracket, which it consumes. The depth check comes first
// so that the error points at that bracket, and a container nested beyond max_depth (128) fails.
Parsed<void> Reader::enter_container()
{
    if (m_depth >= max_depth)
        return Failure { error(ErrorKind::RecursionLimit, "recursion limit exceeded") };
    ++m_depth;
    ++m_pos;
    m_first_entry = true;
    return {};
}

void Reader::leave_container()
{
    ++m_pos;
    --m_depth;
    // The closed container was itself an entry of the one around it.
    m_first_entry = false;
}

Parsed<void> Reader::begin_object(std::string_view expected)
{
    if (QUARN_TRY(peek()) != Type::Object)
        return Failure { invalid_type(expected) };
    return enter_container();
}

Parsed<std::optional<std::string>> Reader::next_key()
{
    skip_whitespace();
    if (at_end())
        return Failure { unexpected_end("an object") };
    if (m_text[m_pos] == '}') {
        leave_container();
        return std::optional<std::string> {};
    }
    // After the first entry a comma is required, and a closing brace straight after it is refused
    // as a trailing comma.
    if (!m_first_entry) {
        if (m_text[m_pos] != ',')
            return Failure { error(ErrorKind::Syntax, "expected `,` or `}`") };
        ++m_pos;
        skip_whitespace();
        if (at_end())
            return Failure { unexpected_end("an object") };
        if (m_text[m_pos] == '}')
            return Failure { error(ErrorKind::Syntax, "trailing comma") };
    }
    if (m_text[m_pos] != '"')
        return Failure { error(ErrorKind::Syntax, "key must be a string") };
    std::string key;
    QUARN_TRY_VOID(scan_string(&key));
    skip_whitespace();
    if (at_end())
        return Failure { unexpected_end("an object") };
    if (m_text[m_pos] != ':')
        return Failure { error(ErrorKind::Syntax, "expected `:`") };
    ++m_pos;
    // Cleared only after the colon, so the caller must read the value before calling next_key
    // again. A container value sets the flag on entering and clears it again on leaving.
    m_first_entry = false;
    return std::optional<std::string> { std::move(key) };
}

Parsed<void> Reader::begin_array(std::string_view expected)
{
    if (QUARN_TRY(peek()) != Type::Array)
        return Failure { invalid_type(expected) };
    return enter_container();
}

Parsed<bool> Reader::has_next_element()
{
    skip_whitespace();
    if (at_end())
        return Failure { unexpected_end("an array") };
    if (m_text[m_pos] == ']') {
        leave_container();
        return false;
    }
    if (!m_first_entry) {
        if (m_text[m_pos] != ',')
            return Failure { error(ErrorKind::Syntax, "expected `,` or `]`") };
        ++m_pos;
        skip_whitespace();
        // Unlike next_key, running out of text after the comma is left to the element's reader,
        // which reports it as UnexpectedEnd.
        if (!at_end() && m_text[m_pos] == ']')
            return Failure { error(ErrorKind::Syntax, "trailing comma") };
    }
    m_first_entry = false;
    return true;
}

// Containers are walked recursively, bounded by max_depth, so every nested value is checked. The
// returned view runs from the value's first byte, after whitespace, to its last byte.
Parsed<std::string_view> Reader::skip_value()
{
    auto const type = QUARN_TRY(peek());
    auto const start = m_pos;
    switch (type) {
    case Type::Null:
        QUARN_TRY_VOID(read_literal("null"));
        break;
    case Type::Boolean:
        QUARN_TRY_VOID(read_literal(m_text[m_pos] == 't' ? "true" : "false"));
        break;
    case Type::Number:
        QUARN_TRY_VOID(scan_number());
        break;
    case Type::String:
        QUARN_TRY_VOID(scan_string(nullptr));
        break;
    case Type::Array:
        QUARN_TRY_VOID(begin_array());
        while (QUARN_TRY(has_next_element()))
            QUARN_TRY_VOID(skip_value());
        break;
    case Type::Object:
        QUARN_TRY_VOID(begin_object());
        while (QUARN_TRY(next_key()))
            QUARN_TRY_VOID(skip_value());
        break;
    }
    return m_text.substr(start, m_pos - start);
}

Parsed<void> Reader::finish()
{
    skip_whitespace();
    if (!at_end())
        return Failure { error(ErrorKind::TrailingCharacters, "trailing characters") };
    return {};
}

}
