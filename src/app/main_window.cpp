#include "app/main_window.h"

#include "app/this_system.h"

namespace quarn {

Result<Window*> build_main_window(Application& application, MainWindowPlan const& plan,
    std::filesystem::path data_dir, ProgramDocuments const& documents)
{
    PageScripts const& scripts = documents.page_scripts;
    WindowConfig const& entry = plan.window;

    WindowOptions options;
    options.label = std::string(main_window_label);
    options.location = entry.url;
    options.visible = false;
    options.user_agent = for_system(plan.user_agent);
    options.fullscreen = entry.fullscreen;
    options.resizable = entry.resizable;
    options.inner_width = entry.width;
    options.inner_height = entry.height;
    options.always_on_top = entry.always_on_top;
    options.initialization_scripts = {
        configuration_line(entry),
        std::string(scripts.toast),
        std::string(scripts.event),
        std::string(scripts.style),
        std::string(scripts.custom),
    };
    options.profile_dir = std::move(data_dir);
    options.title = application.package_name();
    options.icon_png = documents.tray_image;

    // The shell's cause follows, as in every other fatal stop: the web view may not
    // start for reasons the user can act on (a profile folder it may not write, a
    // missing or broken runtime, a policy).
    auto window = application.create_window(std::move(options));
    if (!window)
        return fail("Failed to build window: " + window.error());
    return window;
}

}
