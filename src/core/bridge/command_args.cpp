/*
 * Reads the "params" member of a command's JSON arguments into a typed record. Each record has a
 * table with one entry per member, handed with the reader to json::read_record. read_params_member
 * walks the outer value, and read_args turns its two failures, bad JSON and a missing "params",
 * into one error text naming the command.
 */
#include "core/bridge/command_args.h"

#include "core/json/json_record.h"

#include <optional>

namespace quarn {

namespace {

constexpr std::array download_file_fields {
    json::field<&DownloadFileParams::url>("url"),
    json::field<&DownloadFileParams::filename>("filename"),
};

// This entry reads the byte array itself through read_byte_array, each element from 0 to 255.
constexpr std::array<json::Field<BinaryDownloadParams>, 2> binary_download_fields { {
    json::field<&BinaryDownloadParams::filename>("filename"),
    { "binary",
        [](json::Reader& reader, BinaryDownloadParams& params) {
            return reader.read_byte_array(params.binary, "a byte from 0 to 255");
        } },
} };

// The record under "params", or nothing when the arguments are no object or lack
// the member. The rest of the arguments is checked as JSON but otherwise ignored.
template<typename Params, std::size_t N>
json::Parsed<std::optional<Params>> read_params_member(std::string_view arguments_json,
    std::string_view description, std::array<json::Field<Params>, N> const& fields)
{
    json::Reader reader(arguments_json);
    std::optional<Params> params;
    // Arguments that are no object, such as an array or null, are still read through, so malformed
    // JSON fails, but they yield no params.
    if (QUARN_TRY(reader.peek()) != json::Type::Object) {
        QUARN_TRY_VOID(reader.skip_value());
    } else {
        QUARN_TRY_VOID(reader.begin_object());
        while (auto const key = QUARN_TRY(reader.next_key())) {
            if (*key != "params") {
                QUARN_TRY_VOID(reader.skip_value());
                continue;
            }
            // A second "params" key is refused rather than overwriting the first.
            if (params)
                return Failure { json::duplicate_field(reader, *key) };
            QUARN_TRY_VOID(json::read_record(reader, params.emplace(), description, fields));
        }
    }
    QUARN_TRY_VOID(reader.finish());
    return params;
}

template<typename Params, std::size_t N>
Result<Params> read_args(std::string_view command, std::string_view arguments_json,
    std::string_view description, std::array<json::Field<Params>, N> const& fields)
{
    auto const prefix = "invalid args `params` for command `" + std::string(command) + "`: ";
    auto params = read_params_member(arguments_json, description, fields);
    if (!params)
        return fail(prefix + params.error().message());
    // The arguments parsed but had no "params": command "download_file" with {} gives "invalid
    // args `params` for command `download_file`: command download_file missing required key
    // params".
    if (!params.value())
        return fail(prefix + "command " + std::string(command) + " missing required key params");
    return std::move(*params.value());
}

}

Result<DownloadFileParams> read_download_file_args(std::string_view command, std::string_view arguments_json)
{
    return read_args(command, arguments_json, "struct DownloadFileParams", download_file_fields);
}

Result<BinaryDownloadParams> read_binary_download_args(
    std::string_view command, std::string_view arguments_json)
{
    return read_args(command, arguments_json, "struct BinaryDownloadParams", binary_download_fields);
}

}
