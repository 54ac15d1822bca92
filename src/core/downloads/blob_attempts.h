#pragma once

#include <chrono>
#include <optional>

namespace quarn {

// A save whose bytes the web engine reads from an object address may reach the engine
// before the address does: the page announces a new address to the engine on a way of
// its own, apart from the message that brings the save to the program. Such a save
// tries again after a pause that doubles from 10 ms, for about five seconds in all:
// far longer than that announcement takes on a busy machine, and soon enough for the
// page to hear of an address that is gone for good.
//
// The pause before try number `attempt` (the first try is 0 and waits for nothing), or
// nothing once the save has tried enough.
std::optional<std::chrono::milliseconds> pause_before_blob_attempt(unsigned attempt);

}
