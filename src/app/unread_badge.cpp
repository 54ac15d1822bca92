#include "app/unread_badge.h"

#include "app/main_window.h"
#include "core/attention/unread_count.h"

namespace quarn {

UnreadBadge::UnreadBadge(
    std::string product_name, Environment environment, Hooks hooks, std::chrono::milliseconds interval)
    : m_product_name(std::move(product_name))
    , m_environment(std::move(environment))
    , m_hooks(std::move(hooks))
    , m_interval(interval)
{
}

void UnreadBadge::title_changed(Window const& window, std::string_view title, Clock::time_point now)
{
    if (window.label() != main_window_label || !window.page_access().allowed())
        return;
    m_latest = unread_count(title);
    // A wait under way shows whatever count is the latest when it ends.
    if (m_waiting || m_latest == m_shown)
        return;
    if (!m_shown_at || now - *m_shown_at >= m_interval) {
        show(now);
        return;
    }
    m_waiting = true;
    m_hooks.wake_after(*m_shown_at + m_interval - now);
}

void UnreadBadge::due(Clock::time_point now)
{
    m_waiting = false;
    if (m_latest != m_shown)
        show(now);
}

void UnreadBadge::show(Clock::time_point now)
{
    m_shown = m_latest;
    m_shown_at = now;
    m_hooks.show(m_shown, attention_tooltip(m_product_name, m_shown, m_environment));
}

}
