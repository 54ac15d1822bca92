#pragma once

#include "core/config/environment.h"
#include "core/system/glib_ptr.h"

#include <filesystem>
#include <gio/gio.h>

namespace quarn::shell {

// Whether the device folder `dev` holds a device that draws graphics: a DRM render
// node, which the kernel's driver of every GPU offers, or a device of NVIDIA's own
// driver, which may come without one. Display-only devices (card nodes without a
// render node) do not count: they cannot draw.
bool has_graphics_device(std::filesystem::path const& dev);

// Where no device draws graphics, the web engine's GPU drawing would run on a
// software rasterizer that only pretends to be a GPU: it loads the GL driver and
// its compiler into the program and the web process, makes the start some 100 ms
// slower on a second start's cached page and holds some 80 MiB more in the web
// process than drawing the page on the processor, as the engine does with its
// compositing mode off. Pages look the same, and WebGL still works. So on such a
// machine the compositing mode is turned off, unless the user has chosen for the
// engine (WEBKIT_DISABLE_COMPOSITING_MODE set to anything).
//
// It changes the process's environment: call it first thing in main, before any
// other thread and before GTK or the web engine start.
void choose_page_drawing(Environment const&, std::filesystem::path const& dev = "/dev");

// A launch context for the other programs this one opens (the browser, a file's
// handler): they get the environment the user gave this program, without the choice
// made above for its web engine, which is not theirs to inherit.
GObjectPtr<GAppLaunchContext> launch_context_for_other_programs();

}
