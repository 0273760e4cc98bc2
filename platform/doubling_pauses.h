// Pauses between tries of something that another program holds up for a
// moment (a lock, a file a scanner keeps open): each pause doubles the one
// before up to the longest, so a short hold is waited for briefly and a long
// one costs few tries, and the tries stop once the pauses add up to the
// budget, so a hold that never ends cannot hang the run.
#ifndef KORVAN_PLATFORM_DOUBLING_PAUSES_H
#define KORVAN_PLATFORM_DOUBLING_PAUSES_H

#include <chrono>
#include <optional>

namespace platform {

class DoublingPauses {
  public:
    DoublingPauses(std::chrono::milliseconds first, std::chrono::milliseconds longest,
                   std::chrono::milliseconds budget);

    /// The pause to wait before the next try, counted as waited; nothing
    /// once the pauses counted so far reach the budget.
    std::optional<std::chrono::milliseconds> Next();

    /// The pauses counted so far.
    std::chrono::milliseconds Waited() const { return m_waited; }

  private:
    std::chrono::milliseconds m_pause;
    std::chrono::milliseconds m_longest;
    std::chrono::milliseconds m_budget;
    std::chrono::milliseconds m_waited{0};
};

}  // namespace platform

#endif  // KORVAN_PLATFORM_DOUBLING_PAUSES_H
