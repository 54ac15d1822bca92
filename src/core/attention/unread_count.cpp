#include "core/attention/unread_count.h"

#include "core/downloads/notices.h"

namespace quarn {

namespace {

constexpr std::size_t longest_count = 6;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

}

std::optional<std::uint32_t> unread_count(std::string_view title)
{
    while (!title.empty() && (title.front() == ' ' || title.front() == '\t'))
        title.remove_prefix(1);
    if (!title.starts_with('('))
        return std::nullopt;
    title.remove_prefix(1);
    std::size_t digits = 0;
    std::uint32_t count = 0;
    while (digits < title.size() && is_digit(title[digits])) {
        if (digits == longest_count)
            return std::nullopt;
        count = count * 10 + static_cast<std::uint32_t>(title[digits] - '0');
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    title.remove_prefix(digits);
    if (title.starts_with('+'))
        title.remove_prefix(1);
    if (!title.starts_with(')'))
        return std::nullopt;
    if (count == 0)
        return std::nullopt;
    return count;
}

std::string badge_label(std::uint32_t count)
{
    return count > 99 ? "99+" : std::to_string(count);
}

std::string attention_tooltip(
    std::string_view product_name, std::optional<std::uint32_t> count, Environment const& environment)
{
    std::string tooltip(product_name);
    if (count) {
        auto const number = std::to_string(*count);
        tooltip += wants_chinese(environment) ? "（" + number + " 条未读）" : " (" + number + " unread)";
    }
    return tooltip;
}

}
