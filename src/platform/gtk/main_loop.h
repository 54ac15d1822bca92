#pragma once

#include <functional>

namespace quarn::shell {

// Queues `work` to run on the main loop, from any thread. Work runs in the order it
// was queued, whichever threads queued it: a download's "started" notice can never
// overtake its "saved" notice, nor a release overtake the answer it follows.
void run_on_main(std::function<void()> work);

// Calls `handler` on the main loop when the process is asked to stop by SIGTERM (the
// session ending), SIGINT (Ctrl+C in a terminal) or SIGHUP (the terminal closing),
// instead of the process ending at once. Call it once, on the main thread.
void on_stop_signals(std::function<void()> handler);

}
