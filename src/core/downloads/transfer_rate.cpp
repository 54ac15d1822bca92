#include "core/downloads/transfer_rate.h"

namespace quarn {

std::string RateFloor::describe() const
{
    return "less than " + std::to_string(minimum_rate) + " bytes/s for " + std::to_string(window.count())
        + " s";
}

RateWatch::RateWatch(RateFloor floor, Clock::time_point start)
    : m_floor(floor)
{
    m_readings.emplace_back(start, 0);
}

bool RateWatch::too_slow(Clock::time_point now, std::uint64_t total)
{
    // Keep the newest reading that is at least one window old as the base, and drop
    // those before it.
    while (m_readings.size() > 1 && now - m_readings[1].first >= m_floor.window)
        m_readings.pop_front();
    auto const [base_time, base_total] = m_readings.front();
    // A reading every quarter second is fine enough and keeps the list short.
    if (now - m_readings.back().first >= std::chrono::milliseconds(250))
        m_readings.emplace_back(now, total);
    if (now - base_time < m_floor.window)
        return false;
    auto const elapsed = std::chrono::duration<double>(now - base_time).count();
    return static_cast<double>(total - base_total) < static_cast<double>(m_floor.minimum_rate) * elapsed;
}

}
