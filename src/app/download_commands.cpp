#include "app/download_commands.h"

#include "app/download_notice.h"
#include "core/downloads/pending_file.h"
#include "core/system/uri.h"

namespace quarn {

namespace {

// A C path would end at a NUL byte and save under another name than the page asked for.
Result<void> check_filename(std::string_view filename)
{
    if (filename.find('\0') != std::string_view::npos)
        return fail("The file name holds a NUL character");
    return {};
}

Result<void> check_absolute_address(std::string const& url)
{
    auto const uri = parse_uri(url);
    if (!uri)
        return fail(uri.error());
    return {};
}

// Runs a command body between its notices: Started first, then Saved or Failed.
template<typename Body>
Result<void> with_notices(CommandContext& context, Body body)
{
    if (auto shown = show_notice(context.application, context.environment, NoticeKind::Started); !shown)
        return fail("Can't show the download: " + shown.error());
    auto outcome = body();
    (void)show_notice(
        context.application, context.environment, outcome ? NoticeKind::Saved : NoticeKind::Failed);
    return outcome;
}

}

Result<void> download_file(CommandContext& context, DownloadFileParams params)
{
    return with_notices(context, [&]() -> Result<void> {
        QUARN_TRY_VOID(check_filename(params.filename));
        QUARN_TRY_VOID(check_absolute_address(params.url));
        auto slot = context.transfers.enter();
        if (!slot)
            return fail("Network Error: the download was stopped as the program ended");
        auto file = QUARN_TRY(pending_download(QUARN_TRY(context.downloads()), params.filename));

        std::string write_error;
        auto fetched = context.http.get(
            params.url,
            [&](std::string_view bytes) {
                auto written = file.write(bytes);
                if (!written)
                    write_error = written.error();
                return written.ok();
            },
            context.cancelled);
        if (!write_error.empty())
            return fail(std::move(write_error));
        if (!fetched)
            return fail("Network Error: " + fetched.error());
        QUARN_TRY_VOID(file.place_under_free_name());
        return {};
    });
}

Result<void> download_file_by_binary(CommandContext& context, BinaryDownloadParams params)
{
    return with_notices(context, [&]() -> Result<void> {
        QUARN_TRY_VOID(check_filename(params.filename));
        auto file = QUARN_TRY(pending_download(QUARN_TRY(context.downloads()), params.filename));
        QUARN_TRY_VOID(file.write(
            std::string_view(reinterpret_cast<char const*>(params.binary.data()), params.binary.size())));
        QUARN_TRY_VOID(file.place_under_free_name());
        return {};
    });
}

}
