#pragma once

namespace quarn::shell {

// Marks a step of start-up for measurement. With G_MESSAGES_DEBUG=quarn-startup in the
// environment each mark is one debug message on standard output, "<step> <µs>", the
// time read from the monotonic clock, which the start-up benchmark sets beside the
// moment it started the program; otherwise GLib drops it.
void trace_start_step(char const* step);

}
