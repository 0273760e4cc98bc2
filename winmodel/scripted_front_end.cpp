#include "winmodel/scripted_front_end.h"

#include <algorithm>
#include <utility>

namespace winmodel {

ScriptedFrontEnd::ScriptedFrontEnd() {
    SetFrontEnd(this);
    ResetForTest();
}

ScriptedFrontEnd::~ScriptedFrontEnd() {
    ResetForTest();
    SetFrontEnd(nullptr);
}

void ScriptedFrontEnd::Then(std::function<void()> step) {
    m_steps.push_back(std::move(step));
}

void ScriptedFrontEnd::AdvanceTime(uint64_t ms) {
    m_advanceTarget = std::max(m_advanceTarget, m_now) + ms;
}

bool ScriptedFrontEnd::WaitForInput(std::optional<uint64_t> deadlineMs) {
    if (m_advanceTarget > m_now) {
        // Stop at each timer on the way so that the loop handles it before
        // the clock goes further.
        if (deadlineMs && *deadlineMs > m_now && *deadlineMs <= m_advanceTarget) {
            m_now = *deadlineMs;
            return true;
        }
        m_now = m_advanceTarget;
    }
    if (m_steps.empty()) return false;
    // Taken off the queue first: the step may run a nested loop that takes
    // the steps after it.
    std::function<void()> step = std::move(m_steps.front());
    m_steps.pop_front();
    step();
    return true;
}

std::optional<int> ScriptedFrontEnd::OnMessageBox(HWND) {
    if (answerBoxesAtOnce) return win::IDOK;
    return std::nullopt;
}

}  // namespace winmodel
