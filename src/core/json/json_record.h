#pragma once

#include "core/json/json_reader.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

// Reading records (plain structs) from JSON without building a tree: a record is a
// table of fields, each with a callback that reads its value straight into the
// member.
namespace quarn::json {

Parsed<void> read_value(Reader&, std::string&);
Parsed<void> read_value(Reader&, bool&);
Parsed<void> read_value(Reader&, double&);

template<typename T>
Parsed<void> read_value(Reader& reader, std::vector<T>& out)
{
    QUARN_TRY_VOID(reader.begin_array());
    while (QUARN_TRY(reader.has_next_element())) {
        T element {};
        QUARN_TRY_VOID(read_value(reader, element));
        out.push_back(std::move(element));
    }
    return {};
}

enum class Presence { Required, Optional };

template<typename Record>
struct Field {
    std::string_view name;
    Parsed<void> (*read)(Reader&, Record&);
    Presence presence { Presence::Required };
};

namespace detail {

template<typename>
struct MemberOf;

template<typename Record, typename Value>
struct MemberOf<Value Record::*> {
    using Owner = Record;
};

}

// Errors of record reading, at the reader's present position.
Error missing_field(Reader const&, std::string_view name);
Error duplicate_field(Reader const&, std::string_view name);
Error invalid_length(Reader const&, std::size_t length, std::string_view expected);

// How errors name a record: `value` where a value of another type came ("struct
// DownloadFileParams", or in a document's own words "an object with the members
// linux, windows and macos"), `array` where an array of another length came. An
// empty `array` is `value` with the count of members ("... with 2 elements").
struct RecordDescription {
    RecordDescription(std::string_view value_text, std::string_view array_text = {})
        : value(value_text)
        , array(array_text)
    {
    }
    RecordDescription(char const* value_text)
        : value(value_text)
    {
    }

    std::string_view value;
    std::string_view array;
};

// The field of `member` under the key `name`, read with the read_value for its type.
template<auto member>
constexpr auto field(std::string_view name, Presence presence = Presence::Required)
{
    using Record = typename detail::MemberOf<decltype(member)>::Owner;
    return Field<Record> { name,
        [](Reader& reader, Record& record) { return read_value(reader, record.*member); }, presence };
}

// Reads a record from an object (keys in any order, unknown keys skipped, each known
// key at most once, every required one present) or from an array holding the fields
// by position. `description` names the record in errors.
template<typename Record, std::size_t N>
Parsed<void> read_record(
    Reader& reader, Record& record, RecordDescription description, std::array<Field<Record>, N> const& fields)
{
    auto const length_error = [&](std::size_t length) {
        return Failure { invalid_length(reader, length,
            description.array.empty()
                ? std::string(description.value) + " with " + std::to_string(N) + " elements"
                : std::string(description.array)) };
    };
    auto const type = QUARN_TRY(reader.peek());
    if (type == Type::Array) {
        QUARN_TRY_VOID(reader.begin_array(description.value));
        for (std::size_t i = 0; i < N; ++i) {
            if (!QUARN_TRY(reader.has_next_element()))
                return length_error(i);
            QUARN_TRY_VOID(fields[i].read(reader, record));
        }
        std::size_t length = N;
        while (QUARN_TRY(reader.has_next_element())) {
            QUARN_TRY_VOID(reader.skip_value());
            ++length;
        }
        if (length != N)
            return length_error(length);
        return {};
    }

    QUARN_TRY_VOID(reader.begin_object(description.value));
    std::array<bool, N> seen {};
    while (auto const key = QUARN_TRY(reader.next_key())) {
        std::size_t i = 0;
        while (i < N && fields[i].name != *key)
            ++i;
        if (i == N) {
            QUARN_TRY_VOID(reader.skip_value());
            continue;
        }
        if (seen[i])
            return Failure { duplicate_field(reader, *key) };
        seen[i] = true;
        QUARN_TRY_VOID(fields[i].read(reader, record));
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (!seen[i] && fields[i].presence == Presence::Required)
            return Failure { missing_field(reader, fields[i].name) };
    }
    return {};
}

}
