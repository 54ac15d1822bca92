// Feeds arbitrary bytes, as a page could send them, to both argument readers.
// Every refusal must be an argument error of the fixed form.
#include "core/bridge/command_args.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

template<typename Params>
void check_refusal(quarn::Result<Params> const& result, std::string_view command)
{
    if (result.ok())
        return;
    auto const prefix = "invalid args `params` for command `" + std::string(command) + "`: ";
    check(result.error().starts_with(prefix) && result.error().size() > prefix.size());
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const arguments(reinterpret_cast<char const*>(data), size);
    check_refusal(quarn::read_download_file_args("download_file", arguments), "download_file");
    check_refusal(
        quarn::read_binary_download_args("download_file_by_binary", arguments), "download_file_by_binary");
    return 0;
}
