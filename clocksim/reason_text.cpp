/*
 * Joins a subject and a fault into one reason of at most kMaxBytes bytes. NULs in the fault are
 * escaped first, and the two parts are kept whole when they fit; otherwise the subject keeps its
 * tail and the fault keeps its head, each cut by TailWithin or HeadWithin.
 */
#include "clocksim/reason_text.h"

#include <algorithm>

#include "clocklib/clock_library.h"

namespace clocksim {
namespace {

constexpr std::size_t kMaxBytes = CLOCKLIB_ERROR_TEXT_MAX;
constexpr std::string_view kEllipsis = "...";
// However long the fault, this much of the subject stays readable.
constexpr std::size_t kSubjectFloor = 80;

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Backs the cut up past continuation bytes so no character is split: for "aé" (61 C3 A9) and 2
// bytes, end lands on A9 and moves back to 1, giving "a".
std::string_view HeadWithin(std::string_view text, std::size_t bytes) {
    std::size_t end = std::min(bytes, text.size());
    while (end > 0 && end < text.size() && IsContinuationByte(text[end])) --end;
    return text.substr(0, end);
}

std::string_view TailWithin(std::string_view text, std::size_t bytes) {
    std::size_t start = text.size() - std::min(bytes, text.size());
    while (start < text.size() && IsContinuationByte(text[start])) ++start;
    return text.substr(start);
}

// The reason travels as a C string: a NUL (from a device file's text) would
// end it there, so it is written as the other control characters are shown.
std::string WithoutNul(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        if (c == '\0') {
            shown += "\\x00";
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace

std::string FitReason(std::string_view subject, std::string_view rawFault) {
    // Escaping comes before any measuring, so each four-byte \x00 counts toward the limit.
    const std::string shownFault = WithoutNul(rawFault);
    const std::string_view fault = shownFault;
    if (subject.empty() && fault.size() <= kMaxBytes) return std::string(fault);
    constexpr std::string_view kSeparator = ": ";
    if (subject.size() + kSeparator.size() + fault.size() <= kMaxBytes) {
        return std::string(subject).append(kSeparator).append(fault);
    }
    std::size_t subjectBudget = kMaxBytes - std::min(kMaxBytes, fault.size() + kSeparator.size());
    // Raising the budget to the floor takes bytes from the fault instead, so a fault that alone
    // fills kMaxBytes still leaves the subject's last 77 bytes after an ellipsis.
    subjectBudget = std::max(subjectBudget, std::min(subject.size(), kSubjectFloor));
    std::string shown;
    if (subject.size() <= subjectBudget) {
        shown = subject;
    } else {
        // This branch runs only when the subject is longer than its budget, which is then at least
        // 80, so subtracting the ellipsis cannot wrap.
        shown =
            std::string(kEllipsis).append(TailWithin(subject, subjectBudget - kEllipsis.size()));
    }
    shown += kSeparator;
    const std::size_t faultBudget = kMaxBytes - shown.size();
    if (fault.size() <= faultBudget) {
        shown += fault;
    } else {
        shown.append(HeadWithin(fault, faultBudget - kEllipsis.size())).append(kEllipsis);
    }
    return shown;
}

}  // namespace clocksim
