#pragma once

#include "app/window_state.h"

#include <cstdint>
#include <ostream>

namespace quarn {

inline void PrintTo(WindowSnapshot const& snapshot, std::ostream* out)
{
    *out << snapshot.width << "x" << snapshot.height << " at " << snapshot.x << "," << snapshot.y
         << " (before " << snapshot.previous_x << "," << snapshot.previous_y << ")"
         << (snapshot.maximized ? " maximized" : "") << (snapshot.visible ? "" : " hidden")
         << (snapshot.decorated ? "" : " undecorated") << (snapshot.full_screen ? " full screen" : "");
}

namespace testing {

// A normal, visible record of the given size and place.
inline WindowSnapshot saved(double width, double height, std::int32_t x, std::int32_t y)
{
    WindowSnapshot snapshot;
    snapshot.width = width;
    snapshot.height = height;
    snapshot.x = x;
    snapshot.y = y;
    return snapshot;
}

}

}
