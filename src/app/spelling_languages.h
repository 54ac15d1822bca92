#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// The languages to check spelling in, from the desktop's language names in order of
// preference (as the C library lists them: "de_CH.UTF-8", "de_CH", "de", "C"): each
// plain language ("de") or language and country ("de_CH") once, in that order; the C
// and POSIX locales and names with a code set or modifier are left out. Languages
// without an installed dictionary are left to the spell checker to skip.
std::vector<std::string> spelling_languages(std::span<std::string_view const> language_names);

}
