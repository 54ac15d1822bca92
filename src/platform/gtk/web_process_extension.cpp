#include "platform/gtk/web_process_extension.h"

#include "core/system/glib_ptr.h"
#include "platform/gtk/web_extension/file_messages.h"

#include <cstdio>
#include <filesystem>
#include <optional>

namespace quarn::shell {

namespace {

// The extension's folder for the running program file. A program file that was
// replaced while it ran ("... (deleted)") is not looked beside: what is there now
// belongs to another build.
std::optional<std::filesystem::path> extension_dir()
{
    GCharPtr link(g_file_read_link("/proc/self/exe", nullptr));
    if (!link)
        return std::nullopt;
    std::filesystem::path const program(link.get());
    if (!program.is_absolute() || std::string_view(link.get()).ends_with(" (deleted)"))
        return std::nullopt;
    return program.parent_path().parent_path() / "lib" / program.filename() / "web-extensions";
}

}

void load_web_process_extension(WebKitWebContext* context, std::string const& product)
{
    auto const folder = extension_dir();
    std::error_code error;
    if (!folder || !std::filesystem::is_directory(*folder, error)) {
        std::fprintf(stderr, "%s: %s is missing: the page's file access is not available\n", product.c_str(),
            folder ? folder->c_str() : "the folder of the web process extension");
        return;
    }
    webkit_web_context_set_web_extensions_directory(context, folder->c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(
        context, g_variant_new_string(file_messages::bridge_world));
}

}
