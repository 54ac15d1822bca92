#pragma once

#include "core/config/environment.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// The unread count that mail and chat sites put at the start of their title: "(3) Inbox",
// "(12+) Chat". A title without one, or with a count of 0, has none; a count too long to
// be one (more than six digits) is part of the title, not a count.
std::optional<std::uint32_t> unread_count(std::string_view title);

// The count as the tray icon shows it: at most two digits, "99+" above that.
std::string badge_label(std::uint32_t count);

// The tray icon's tooltip: the product name, and the count when there is one, in the
// user's language (see notice_text).
std::string attention_tooltip(
    std::string_view product_name, std::optional<std::uint32_t> count, Environment const&);

}
