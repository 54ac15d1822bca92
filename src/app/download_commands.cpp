/*
 * Carries out the page's two save commands: fetching an address, and saving bytes the page hands
 * over. Each body runs inside with_notices. The body checks the request, finds the Downloads
 * folder, writes a pending file and gives it a free final name. with_notices reports the outcome
 * as a toast and to the SaveTracker. Through step, the tracker learns whether a Request, Disk or
 * Transfer step failed.
 */
#include "app/download_commands.h"

#include "app/download_notice.h"
#include "app/save_tracker.h"
#include "core/downloads/download_names.h"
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
    // Only whether the address parses matters here; the parse error becomes a Request failure
    // before any network work starts.
    auto const uri = parse_uri(url);
    if (!uri)
        return fail(uri.error());
    return {};
}

// Notes what a failing step of a save was, for the desktop's notification of it.
template<typename T>
Result<T> step(Result<T> result, SaveFailure& failure, SaveFailureKind kind)
{
    // Only a failure writes `failure`, and each failure ends the body at once, so the step
    // reported is the one that stopped the save. The result passes through unchanged for
    // QUARN_TRY.
    if (!result)
        failure = { kind, result.error() };
    return result;
}

// Runs a save between its notices: Started first, then Saved or Failed. The desktop
// follows it from its start to its end; a save the user cancelled ends without a word
// from the desktop.
template<typename Body>
Result<void> with_notices(CommandContext& context, std::string_view filename, Body body)
{
    // When the Started toast cannot be posted, for example with no main window, the body never
    // runs and no tracker is created.
    if (auto shown = show_notice(context.application, context.environment, NoticeKind::Started); !shown)
        return fail("Can't show the download: " + shown.error());
    SaveTracker tracker(context.application.save_display(), save_name(filename));
    SaveFailure failure;
    Result<std::filesystem::path> outcome = body(tracker, failure);
    (void)show_notice(
        context.application, context.environment, outcome ? NoticeKind::Saved : NoticeKind::Failed);
    if (outcome) {
        tracker.saved(*outcome);
        return {};
    }
    // A cancel outranks the recorded failure: a save the user stopped is reported as cancelled
    // even though the body failed.
    if (tracker.cancel_requested())
        tracker.cancelled();
    else
        tracker.failed(failure);
    return fail(std::move(outcome).error());
}

}

Result<void> download_file(CommandContext& context, DownloadFileParams params)
{
    return with_notices(context, params.filename,
        [&](SaveTracker& tracker, SaveFailure& failure) -> Result<std::filesystem::path> {
            QUARN_TRY_VOID(step(check_filename(params.filename), failure, SaveFailureKind::Request));
            QUARN_TRY_VOID(step(check_absolute_address(params.url), failure, SaveFailureKind::Request));
            // An empty slot means either the user cancelled or the program is ending;
            // cancel_requested tells the two apart.
            auto slot = tracker.wait_for_turn(context.transfers);
            if (!slot && tracker.cancel_requested())
                return fail("Network Error: the download was cancelled");
            if (!slot)
                return fail("Network Error: the download was stopped as the program ended");
            auto folder = QUARN_TRY(step(context.downloads(), failure, SaveFailureKind::Disk));
            auto file
                = QUARN_TRY(step(pending_download(folder, params.filename), failure, SaveFailureKind::Disk));

            std::string write_error;
            std::uint64_t received = 0;
            // The sink answers false to stop the transfer on a cancel or on a failed write. The
            // write error is kept aside so the save reports a Disk failure with the file's
            // message.
            auto fetched = context.http.get(
                params.url,
                [&](std::string_view bytes) {
                    if (tracker.cancel_requested())
                        return false;
                    auto written = file.write(bytes);
                    if (!written)
                        write_error = written.error();
                    // The running count goes to the tracker after each piece: pieces of 16384 and
                    // 8000 bytes report 16384, then 24384.
                    received += bytes.size();
                    tracker.received({ received, std::nullopt });
                    return written.ok();
                },
                context.cancelled);
            // A disk error is checked first, then a cancel, and only then the fetch's own error.
            // This order keeps a stop the sink caused from being reported as a network failure.
            if (!write_error.empty()) {
                failure = { SaveFailureKind::Disk, write_error };
                return fail(std::move(write_error));
            }
            if (tracker.cancel_requested())
                return fail("Network Error: the download was cancelled");
            if (!fetched) {
                failure = { SaveFailureKind::Transfer, fetched.error() };
                return fail("Network Error: " + fetched.error());
            }
            // The pending file takes a free name only once the whole body is written; the returned
            // path is what the tracker reports as saved.
            return folder / QUARN_TRY(step(file.place_under_free_name(), failure, SaveFailureKind::Disk));
        });
}

Result<void> download_file_by_binary(CommandContext& context, BinaryDownloadParams params)
{
    return with_notices(
        context, params.filename, [&](SaveTracker&, SaveFailure& failure) -> Result<std::filesystem::path> {
            // No gate and no cancel check here, because the bytes are already in memory and the
            // save is a single write.
            QUARN_TRY_VOID(step(check_filename(params.filename), failure, SaveFailureKind::Request));
            auto folder = QUARN_TRY(step(context.downloads(), failure, SaveFailureKind::Disk));
            auto file
                = QUARN_TRY(step(pending_download(folder, params.filename), failure, SaveFailureKind::Disk));
            QUARN_TRY_VOID(
                step(file.write(std::string_view(
                         reinterpret_cast<char const*>(params.binary.data()), params.binary.size())),
                    failure, SaveFailureKind::Disk));
            return folder / QUARN_TRY(step(file.place_under_free_name(), failure, SaveFailureKind::Disk));
        });
}

}
