/*
 * Reads the three scalar member types for record fields and builds the field errors that
 * read_record reports. Each read_value overload returns before assigning when the reader fails, so
 * the member keeps its earlier value.
 */
#include "core/json/json_record.h"

namespace quarn::json {

Parsed<void> read_value(Reader& reader, std::string& out)
{
    out = QUARN_TRY(reader.read_string());
    return {};
}

Parsed<void> read_value(Reader& reader, bool& out)
{
    out = QUARN_TRY(reader.read_bool());
    return {};
}

Parsed<void> read_value(Reader& reader, double& out)
{
    out = QUARN_TRY(reader.read_number());
    return {};
}

Error missing_field(Reader const& reader, std::string_view name)
{
    return reader.error(ErrorKind::MissingField, "missing field `" + std::string(name) + "`");
}

Error duplicate_field(Reader const& reader, std::string_view name)
{
    return reader.error(ErrorKind::DuplicateField, "duplicate field `" + std::string(name) + "`");
}

Error invalid_length(Reader const& reader, std::size_t length, std::string_view expected)
{
    // For a length of 3 and the expected text "a pair", the message reads "invalid length 3,
    // expected a pair".
    return reader.error(ErrorKind::InvalidLength,
        "invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

}
