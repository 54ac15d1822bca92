#pragma once

#include <functional>

namespace quarn::shell {

// Runs `work` on the main loop: at once when called there, otherwise from the main
// context at its next turn. Worker threads use it for everything that touches GTK.
void run_on_main(std::function<void()> work);

}
