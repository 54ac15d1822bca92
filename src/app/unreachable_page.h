#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace quarn {

// Why the main frame's document could not be loaded, as far as the user can act on it.
enum class LoadFailure {
    NoNetwork, // the computer has no network
    HostNotFound, // the site's name does not resolve
    NoAnswer, // the connection was refused or reset, or the server went away
    TimedOut,
    Certificate, // the site's certificate is not trusted: never offered to go on
    Other, // described by the detail text
};

struct UnreachableSite {
    std::string_view address;
    LoadFailure failure { LoadFailure::Other };
    std::string_view detail; // the network library's own words, for Other
};

// The program's page for a site it cannot reach: its name and icon (PNG bytes), the
// address, the reason in plain words, and "Try again". Every text is escaped, so an
// address or a server's words never become markup.
std::string unreachable_page(
    std::string_view program_name, std::string_view icon_png, UnreachableSite const&);

// A failure the network may mend by itself is tried again without the user: a bad
// certificate is not.
bool retries_by_itself(LoadFailure);

// The wait before the attempt-th automatic retry (counted from 0): doubling from two
// seconds up to half a minute, so that a site that comes back is seen soon and one
// that stays away costs little.
std::chrono::seconds retry_delay(unsigned attempt);

}
