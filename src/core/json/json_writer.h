#pragma once

#include <string>
#include <string_view>

namespace quarn::json {

// Pieces of compact JSON text, appended to `out`.

// A string with standard escaping: quotation mark, backslash and control characters
// escaped; everything else, slashes included, written as it is.
void write_string(std::string& out, std::string_view);

// The shortest text that reads back to the same double: whole numbers keep a zero
// fraction (1200.0), magnitudes from 1e16 up or below 1e-5 take exponent form
// (1e21, 1.5e-7); NaN and the infinities are written null.
void write_number(std::string& out, double);

void write_bool(std::string& out, bool);

}
