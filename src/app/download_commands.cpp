#include "app/download_commands.h"

#include "app/main_window.h"
#include "core/downloads/download_names.h"
#include "core/downloads/downloads_dir.h"
#include "core/downloads/file_io.h"
#include "core/downloads/file_placement.h"
#include "core/downloads/notices.h"

#include <glib.h>
#include <unistd.h>

namespace quarn {

namespace {

Result<void> show_notice(CommandContext& context, NoticeKind kind)
{
    return context.application.post_script(
        main_window_label, toast_call(notice_text(kind, context.environment)));
}

// A file on its way into the Downloads folder: written under a hidden temporary name
// and given its final name only by `finish`. Until then nothing is visible under
// the name the user will see, and a save that fails or is abandoned removes its
// temporary file.
class PendingFile {
public:
    static Result<PendingFile> create(Environment const& environment, std::string_view filename)
    {
        auto folder_path = QUARN_TRY(ensure_downloads_dir(environment));
        auto folder = QUARN_TRY(open_folder(folder_path.native()));
        std::string name = save_name(filename);
        auto [file, temporary] = QUARN_TRY(create_temporary(folder.get(), name));
        return PendingFile(std::move(folder), std::move(file), std::move(temporary), std::move(name));
    }
    PendingFile(PendingFile&&) = default;
    ~PendingFile()
    {
        if (!m_temporary.empty() && m_folder.valid())
            unlinkat(m_folder.get(), m_temporary.c_str(), 0);
    }

    Result<void> write(std::string_view bytes)
    {
        auto written = write_all(m_file.get(), bytes.data(), bytes.size());
        if (!written)
            return fail("Can't write `" + m_name + "`: " + written.error());
        return {};
    }

    // The file stays open, and so locked, until it has its final name.
    Result<std::string> finish()
    {
        auto placed = QUARN_TRY(place_without_replacing(m_folder.get(), m_temporary, m_name));
        m_temporary.clear();
        m_file = FileDescriptor();
        return placed;
    }

private:
    PendingFile(FileDescriptor folder, FileDescriptor file, std::string temporary, std::string name)
        : m_folder(std::move(folder))
        , m_file(std::move(file))
        , m_temporary(std::move(temporary))
        , m_name(std::move(name))
    {
    }

    FileDescriptor m_folder;
    FileDescriptor m_file;
    std::string m_temporary;
    std::string m_name;
};

// A C path would end at a NUL byte and save under another name than the page asked for.
Result<void> check_filename(std::string_view filename)
{
    if (filename.find('\0') != std::string_view::npos)
        return fail("The file name holds a NUL character");
    return {};
}

Result<void> check_absolute_address(std::string const& url)
{
    GError* error = nullptr;
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, &error);
    if (!uri) {
        std::string description = error->message;
        g_error_free(error);
        return fail(std::move(description));
    }
    g_uri_unref(uri);
    return {};
}

// Runs a command body between its notices: Started first, then Saved or Failed.
template<typename Body>
Result<void> with_notices(CommandContext& context, Body body)
{
    if (auto shown = show_notice(context, NoticeKind::Started); !shown)
        return fail("Can't show the download: " + shown.error());
    auto outcome = body();
    (void)show_notice(context, outcome ? NoticeKind::Saved : NoticeKind::Failed);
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
        auto file = QUARN_TRY(PendingFile::create(context.environment, params.filename));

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
        QUARN_TRY_VOID(file.finish());
        return {};
    });
}

Result<void> download_file_by_binary(CommandContext& context, BinaryDownloadParams params)
{
    return with_notices(context, [&]() -> Result<void> {
        QUARN_TRY_VOID(check_filename(params.filename));
        auto file = QUARN_TRY(PendingFile::create(context.environment, params.filename));
        QUARN_TRY_VOID(file.write(
            std::string_view(reinterpret_cast<char const*>(params.binary.data()), params.binary.size())));
        QUARN_TRY_VOID(file.finish());
        return {};
    });
}

}
