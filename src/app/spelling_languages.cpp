/*
 * Filters locale names down to language tags: two or three lower-case letters, optionally followed
 * by an underscore and two upper-case letters. Only the first occurrence of each tag is kept, in
 * order.
 */
#include "app/spelling_languages.h"

#include <algorithm>

namespace quarn {

namespace {

bool is_lower(char c)
{
    return c >= 'a' && c <= 'z';
}

bool is_upper(char c)
{
    return c >= 'A' && c <= 'Z';
}

// "ll", "lll", "ll_CC".
bool is_language_tag(std::string_view name)
{
    auto const language = name.substr(0, name.find('_'));
    if (language.size() < 2 || language.size() > 3
        || !std::all_of(language.begin(), language.end(), is_lower))
        return false;
    if (language.size() == name.size())
        return true;
    auto const country = name.substr(language.size() + 1);
    // "de_CH" passes; "de_CH.UTF-8" leaves "CH.UTF-8", which is too long, and "C" fails the
    // language length.
    return country.size() == 2 && std::all_of(country.begin(), country.end(), is_upper);
}

}

std::vector<std::string> spelling_languages(std::span<std::string_view const> language_names)
{
    std::vector<std::string> languages;
    for (auto name : language_names) {
        if (is_language_tag(name) && std::find(languages.begin(), languages.end(), name) == languages.end())
            languages.emplace_back(name);
    }
    return languages;
}

}
