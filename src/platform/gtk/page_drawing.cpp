/*
 * Decides from the device folder which web engine variables to set, sets them in the process's
 * environment and remembers them so that programs launched later can have them removed again.
 * graphics_devices scans device names, page_drawing_variables turns those devices and the user's
 * environment into a list, and choose_page_drawing stores that list in chosen_variables, which
 * launch_context_for_other_programs reads afterwards. choose_page_drawing therefore has to run
 * before any launch context is made.
 */
#include "platform/gtk/page_drawing.h"

#include <string_view>
#include <system_error>

namespace quarn::shell {

namespace {

constexpr char compositing_variable[] = "WEBKIT_DISABLE_COMPOSITING_MODE";
constexpr char dmabuf_renderer_variable[] = "WEBKIT_DISABLE_DMABUF_RENDERER";

// Written once by choose_page_drawing, before any other thread starts.
std::vector<char const*> chosen_variables;

bool has_entry_named(std::filesystem::path const& folder, auto&& matches)
{
    std::error_code error;
    // An unreadable or missing folder, or an error partway through, ends the scan as if nothing
    // further matched.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (matches(entry->path().filename().native()))
            return true;
    }
    return false;
}

bool is_numbered(std::string_view name, std::string_view prefix)
{
    // With prefix "renderD", "renderD128" matches, while "renderD" alone and "renderD12a" do not.
    return name.size() > prefix.size() && name.starts_with(prefix)
        && name.substr(prefix.size()).find_first_not_of("0123456789") == std::string_view::npos;
}

}

GraphicsDevices graphics_devices(std::filesystem::path const& dev)
{
    auto const render_node = [](std::string_view name) { return is_numbered(name, "renderD"); };
    auto const nvidia_gpu = [](std::string_view name) { return is_numbered(name, "nvidia"); };
    auto const nvidia_control = [](std::string_view name) { return name == "nvidiactl"; };
    return {
        .draw = has_entry_named(dev / "dri", render_node) || has_entry_named(dev, nvidia_gpu),
        .nvidia_driver = has_entry_named(dev, nvidia_control),
    };
}

bool has_graphics_device(std::filesystem::path const& dev)
{
    return graphics_devices(dev).draw;
}

std::vector<char const*> page_drawing_variables(
    GraphicsDevices const& devices, Environment const& environment)
{
    std::vector<char const*> variables;
    if (!devices.draw && !environment(compositing_variable))
        variables.push_back(compositing_variable);
    if (devices.nvidia_driver && !environment(dmabuf_renderer_variable))
        variables.push_back(dmabuf_renderer_variable);
    return variables;
}

void choose_page_drawing(Environment const& environment, std::filesystem::path const& dev)
{
    chosen_variables = page_drawing_variables(graphics_devices(dev), environment);
    // Overwrite is false, so a value already in the process's environment is left untouched even
    // if the Environment passed in did not report it.
    for (auto const* variable : chosen_variables)
        g_setenv(variable, "1", FALSE);
}

GObjectPtr<GAppLaunchContext> launch_context_for_other_programs()
{
    auto context = GObjectPtr<GAppLaunchContext>::adopt(g_app_launch_context_new());
    // Only variables this process set are removed; one the user set is never in the list and
    // reaches the launched program unchanged.
    for (auto const* variable : chosen_variables)
        g_app_launch_context_unsetenv(context.get(), variable);
    return context;
}

}
