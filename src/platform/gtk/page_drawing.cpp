#include "platform/gtk/page_drawing.h"

#include <string_view>
#include <system_error>

namespace quarn::shell {

namespace {

constexpr char compositing_variable[] = "WEBKIT_DISABLE_COMPOSITING_MODE";

// Written once by choose_page_drawing, before any other thread starts.
bool compositing_turned_off = false;

bool has_entry_named(std::filesystem::path const& folder, auto&& matches)
{
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (matches(entry->path().filename().native()))
            return true;
    }
    return false;
}

bool is_numbered(std::string_view name, std::string_view prefix)
{
    return name.size() > prefix.size() && name.starts_with(prefix)
        && name.substr(prefix.size()).find_first_not_of("0123456789") == std::string_view::npos;
}

}

bool has_graphics_device(std::filesystem::path const& dev)
{
    return has_entry_named(dev / "dri", [](std::string_view name) { return is_numbered(name, "renderD"); })
        || has_entry_named(dev, [](std::string_view name) { return is_numbered(name, "nvidia"); });
}

void choose_page_drawing(Environment const& environment, std::filesystem::path const& dev)
{
    if (environment(compositing_variable) || has_graphics_device(dev))
        return;
    g_setenv(compositing_variable, "1", FALSE);
    compositing_turned_off = true;
}

GObjectPtr<GAppLaunchContext> launch_context_for_other_programs()
{
    auto context = GObjectPtr<GAppLaunchContext>::adopt(g_app_launch_context_new());
    if (compositing_turned_off)
        g_app_launch_context_unsetenv(context.get(), compositing_variable);
    return context;
}

}
