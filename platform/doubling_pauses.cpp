/*
 * Hands out doubling pauses, capped at the longest, until the pauses add up to the budget.
 */
#include "platform/doubling_pauses.h"

#include <algorithm>

namespace platform {

DoublingPauses::DoublingPauses(std::chrono::milliseconds first, std::chrono::milliseconds longest,
                               std::chrono::milliseconds budget)
    : m_pause(first), m_longest(longest), m_budget(budget) {}

std::optional<std::chrono::milliseconds> DoublingPauses::Next() {
    // With first 10, longest 40 and budget 100, the pauses are 10, 20, 40 and 40, and then none.
    if (m_waited >= m_budget) return std::nullopt;
    const std::chrono::milliseconds pause = m_pause;
    m_waited += pause;
    m_pause = std::min(pause * 2, m_longest);
    return pause;
}

}  // namespace platform
