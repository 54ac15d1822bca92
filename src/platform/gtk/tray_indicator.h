#pragma once

typedef struct _AppIndicator AppIndicator;

namespace quarn::shell {

// A new application indicator with `id` and the image file `icon`, which falls back
// to the old XEmbed system tray, where no panel takes StatusNotifierItems, by
// showing its icon once. (The indicator's own fallback makes the icon hidden and
// then shows it: GTK then maps the embedded icon a second time and prints a
// Gdk-CRITICAL about toplevel updates on every start.)
AppIndicator* new_tray_indicator(char const* id, char const* icon);

}
