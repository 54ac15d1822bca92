#pragma once

#include "core/config/environment.h"
#include "core/system/glib_ptr.h"

#include <filesystem>
#include <gio/gio.h>
#include <vector>

namespace quarn::shell {

// What a device folder (/dev) tells of the machine's graphics devices.
struct GraphicsDevices {
    // A device draws graphics: a DRM render node, which the kernel's driver of every
    // GPU offers, or a GPU of NVIDIA's own driver (nvidia0 ...), which may come
    // without one. Display-only devices (card nodes without a render node) cannot draw.
    bool draw { false };
    // NVIDIA's own driver is loaded: its control device, nvidiactl, is there. The
    // free driver of NVIDIA's GPUs (nouveau) offers only DRM nodes, as other GPUs'
    // drivers do, and is not counted.
    bool nvidia_driver { false };
};

GraphicsDevices graphics_devices(std::filesystem::path const& dev);

// Whether the device folder `dev` holds a device that draws graphics.
bool has_graphics_device(std::filesystem::path const& dev);

// The web engine's variables to set to "1" on a machine with these devices; a
// variable the user has set (to anything) is the user's choice and is left out.
//
// Where no device draws graphics, the web engine's GPU drawing would run on a
// software rasterizer that only pretends to be a GPU: it loads the GL driver and
// its compiler into the program and the web process, makes the start some 100 ms
// slower on a second start's cached page and holds some 80 MiB more in the web
// process than drawing the page on the processor, as the engine does with its
// compositing mode off (WEBKIT_DISABLE_COMPOSITING_MODE). Pages look the same, and
// WebGL still works.
//
// Under NVIDIA's own driver, on Wayland and on X11, the engine's renderer that
// shares its frames with the window as DMA-BUFs leaves the window blank; with it
// off (WEBKIT_DISABLE_DMABUF_RENDERER) the engine hands its frames over as it did
// before that renderer, and the page shows.
std::vector<char const*> page_drawing_variables(GraphicsDevices const&, Environment const&);

// Sets the variables above for the devices of `dev`. It changes the process's
// environment: call it first thing in main, before any other thread and before GTK
// or the web engine start.
void choose_page_drawing(Environment const&, std::filesystem::path const& dev = "/dev");

// A launch context for the other programs this one opens (the browser, a file's
// handler): they get the environment the user gave this program, without the choices
// made above for its web engine, which are not theirs to inherit.
GObjectPtr<GAppLaunchContext> launch_context_for_other_programs();

}
