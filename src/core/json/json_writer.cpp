/*
 * Appends compact JSON text for strings, numbers and booleans to a caller's buffer without
 * clearing it, so a caller builds a document by calling these in turn. Strings are copied in runs
 * between the bytes that need escaping. Numbers are first formatted by to_chars in its shortest
 * scientific form, then rebuilt from that mantissa and exponent in decimal or exponent notation.
 */
#include "core/json/json_writer.h"

#include <charconv>
#include <cmath>

namespace quarn::json {

void write_string(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    // Start of the pending run of bytes that need no escape. Bytes from 0x80 up pass through
    // unchanged, so UTF-8 sequences stay whole.
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto const c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.substr(run_start, i - run_start));
        run_start = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    out.append(text.substr(run_start));
    out += '"';
}

void write_number(std::string& out, double value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The scientific form of to_chars gives the shortest digits that read back to
    // the same value; they are laid out again in decimal or exponent notation.
    char buffer[32];
    auto const end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    std::string_view const text(buffer, static_cast<std::size_t>(end - buffer));
    auto const e = text.find('e');
    std::string_view mantissa = text.substr(0, e);
    if (mantissa.front() == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    // The mantissa digits are kept without the decimal point: "-1.25e+03" gives the mantissa
    // "1.25", the digits "125" and the exponent 3.
    std::string digits(1, mantissa.front());
    if (mantissa.size() > 2)
        digits.append(mantissa.substr(2)); // past the decimal point
    auto exponent_text = text.substr(e + 1);
    if (exponent_text.front() == '+')
        exponent_text.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    if (value == 0 || (exponent >= -5 && exponent < 16)) {
        // A value below 1 gets leading zeros: 1.25e-03 has the digits "125" and the exponent -3,
        // which gives "0.", two zeros and then "125", so "0.00125".
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
            return;
        }
        auto const integer_digits = static_cast<std::size_t>(exponent) + 1;
        // For 1.2e+03 the digits "12" are padded to the four integer digits as "1200.0". For
        // 1.25e+00 the digits split after one integer digit into "1.25".
        if (digits.size() <= integer_digits) {
            out += digits;
            out.append(integer_digits - digits.size(), '0');
            out += ".0";
        } else {
            out.append(digits, 0, integer_digits);
            out += '.';
            out.append(digits, integer_digits);
        }
        return;
    }
    // Exponent form keeps one digit before the point: 1e+21 becomes "1e21" with no point, and
    // 1.5e-07 becomes "1.5e-7", because the exponent was parsed to an int and to_string writes no
    // padding.
    out += digits.front();
    if (digits.size() > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(exponent);
}

void write_bool(std::string& out, bool value)
{
    out += value ? "true" : "false";
}

}
