// The common controls: their window procedures (the messages a program sends
// them) and the input a user gives them.
#include <algorithm>

#include "winmodel/model_state.h"

namespace winmodel::detail {
namespace {

using win::LOWORD;
using win::MAKEWPARAM;
using win::WORD;

// The button's kind sits in the BS_TYPEMASK bits of its style.
DWORD ButtonType(const Window& button) {
    return button.style & win::BS_TYPEMASK;
}

// Accepts null, so callers can pass the result of Find directly.
bool IsAutoRadio(const Window* window) {
    return window != nullptr && window->kind == WindowKind::Button &&
           ButtonType(*window) == win::BS_AUTORADIOBUTTON;
}

// The tab stop is updated even when the check state is unchanged; only a real change of state
// calls NotifyChanged.
void SetCheck(Window& button, int state) {
    // As on the platform, setting a radio button's check makes the checked
    // button its group's tab stop: Tab and Shift+Tab enter the group there.
    if (IsAutoRadio(&button)) {
        if (state == win::BST_CHECKED) {
            button.style |= win::WS_TABSTOP;
        } else {
            button.style &= ~win::WS_TABSTOP;
        }
    }
    if (button.check == state) return;
    button.check = state;
    NotifyChanged(button.handle);
}

LRESULT EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = Find(edit);
    // Messages to a handle the model no longer knows return 0; the other procedures below do the
    // same.
    if (window == nullptr) return 0;
    switch (message) {
        case win::EM_LIMITTEXT:
            // A zero limit means the largest limit the model allows.
            window->textLimit = wParam != 0 ? wParam : kLargestEditTextLimit;
            return 0;
        case win::EM_SETREADONLY:
            if (wParam != 0) {
                window->style |= win::ES_READONLY;
            } else {
                window->style &= ~win::ES_READONLY;
            }
            NotifyChanged(edit);
            return win::TRUE;
        case win::EM_GETMODIFY:
            return window->modified ? win::TRUE : win::FALSE;
        case win::EM_SETMODIFY:
            window->modified = wParam != 0;
            return 0;
        case win::WM_SETTEXT: {
            // A single-line edit reports a program's change like a user's,
            // but only the user's changes mark it as modified.
            window->modified = false;
            // DefWindowProc stores the text first, so the EN_CHANGE handler reads the new text.
            const LRESULT result = win::DefWindowProc(edit, message, wParam, lParam);
            NotifyParent(edit, win::EN_CHANGE);
            return result;
        }
        default:
            return win::DefWindowProc(edit, message, wParam, lParam);
    }
}

LRESULT ButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = Find(button);
    if (window == nullptr) return 0;
    switch (message) {
        case win::BM_GETCHECK:
            return window->check;
        case win::BM_SETCHECK:
            // States above 2 are clamped to 2, so a BM_SETCHECK of 5 sets the same state as 2.
            SetCheck(*window, static_cast<int>(std::min<WPARAM>(wParam, 2)));
            return 0;
        case win::BM_CLICK:
            PressButton(button);
            return 0;
        default:
            return win::DefWindowProc(button, message, wParam, lParam);
    }
}

// An index of -1 clears the selection but keeps the text. Any other index must lie within
// comboItems, which callers check first.
void SelectComboItem(Window& combo, int index) {
    combo.comboSelection = index;
    if (index >= 0) combo.text = combo.comboItems[static_cast<size_t>(index)];
    NotifyChanged(combo.handle);
}

LRESULT ComboBoxProc(HWND combo, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = Find(combo);
    if (window == nullptr) return 0;
    auto& items = window->comboItems;
    // Indexes travel as WPARAM; -1 and other huge values mean none.
    const auto itemAt = [&items](WPARAM index) -> const std::string* {
        return index < items.size() ? &items[index] : nullptr;
    };
    switch (message) {
        case win::CB_ADDSTRING:
            // A null string is refused; otherwise the new item goes at the end and its index is
            // returned, e.g. 0 for the first.
            if (lParam == 0) return win::CB_ERR;
            items.emplace_back(reinterpret_cast<const char*>(lParam));
            NotifyChanged(combo);
            return static_cast<LRESULT>(items.size() - 1);
        case win::CB_GETCOUNT:
            return static_cast<LRESULT>(items.size());
        case win::CB_GETCURSEL:
            return window->comboSelection;
        case win::CB_GETLBTEXT: {
            const std::string* item = itemAt(wParam);
            // Needs both a valid index and a buffer, else CB_ERR.
            if (item == nullptr || lParam == 0) return win::CB_ERR;
            // The caller sized the buffer from CB_GETLBTEXTLEN.
            return static_cast<LRESULT>(
                CopyText(*item, reinterpret_cast<char*>(lParam), item->size() + 1));
        }
        case win::CB_GETLBTEXTLEN: {
            const std::string* item = itemAt(wParam);
            return item != nullptr ? static_cast<LRESULT>(item->size()) : win::CB_ERR;
        }
        // Empties the items, the selection and the edit text together, then reports the change.
        case win::CB_RESETCONTENT:
            items.clear();
            window->comboSelection = -1;
            window->text.clear();
            NotifyChanged(combo);
            return 0;
        case win::CB_SETCURSEL:
            if (itemAt(wParam) == nullptr) {
                // -1 also empties the edit field; any other bad index only
                // drops the selection.
                if (static_cast<LPARAM>(wParam) == -1) window->text.clear();
                SelectComboItem(*window, -1);
                return win::CB_ERR;
            }
            SelectComboItem(*window, static_cast<int>(wParam));
            return static_cast<LRESULT>(wParam);
        default:
            return win::DefWindowProc(combo, message, wParam, lParam);
    }
}

LRESULT UpDownProc(HWND upDown, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = Find(upDown);
    if (window == nullptr) return 0;
    UpDownState& state = window->upDown;
    // Range and position travel in 16-bit words and are read as signed, so 0xFFFF becomes -1.
    const auto asShort = [](WORD value) { return static_cast<int>(static_cast<int16_t>(value)); };
    switch (message) {
        case win::UDM_SETRANGE:
            // The low word holds the upper bound and the high word the lower: an lParam of
            // 0x00000064 sets upper 100 and lower 0. UDM_GETRANGE packs them back the same way.
            state.upper = asShort(LOWORD(static_cast<uintptr_t>(lParam)));
            state.lower = asShort(win::HIWORD(static_cast<uintptr_t>(lParam)));
            NotifyChanged(upDown);
            return 0;
        case win::UDM_GETRANGE:
            return static_cast<LRESULT>(
                MAKEWPARAM(static_cast<WORD>(state.upper), static_cast<WORD>(state.lower)));
        case win::UDM_SETPOS: {
            const int previous = state.position;
            // The new position is clamped into the range, and the old position is returned.
            state.position = ClampBetween(asShort(LOWORD(static_cast<uintptr_t>(lParam))),
                                          state.lower, state.upper);
            NotifyChanged(upDown);
            return previous;
        }
        case win::UDM_GETPOS:
            // A zero high word tells the caller the position is valid.
            return static_cast<LRESULT>(MAKEWPARAM(static_cast<WORD>(state.position), 0));
        default:
            return win::DefWindowProc(upDown, message, wParam, lParam);
    }
}

// Example: a range of 0 to 10 with frequency 3 has ticks at 0, 3, 6 and 9, that is 10/3 + 1 = 4.
// One more is added for the end at 10, since 10 % 3 is not 0, giving 5. An empty or reversed range
// has one tick.
int TickCount(const Window& trackbar) {
    const TrackbarState& state = trackbar.trackbar;
    const int span = state.rangeMax - state.rangeMin;
    if (span <= 0) return 1;
    // Without automatic ticks only the two ends carry one.
    if ((trackbar.style & win::TBS_AUTOTICKS) == 0) return 2;
    // A frequency below 1 is treated as 1, so the division is never by zero.
    const int frequency = std::max(state.tickFrequency, 1);
    return span / frequency + 1 + (span % frequency != 0 ? 1 : 0);
}

LRESULT TrackbarProc(HWND trackbar, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = Find(trackbar);
    if (window == nullptr) return 0;
    TrackbarState& state = window->trackbar;
    // Every setter breaks to the shared tail, which clamps the position into the range and reports
    // the change; getters return directly. Raising the minimum above the position thus pulls the
    // position up.
    const auto keepPositionInRange = [&state] {
        state.position = ClampBetween(state.position, state.rangeMin, state.rangeMax);
    };
    switch (message) {
        case win::TBM_GETPOS:
            return state.position;
        case win::TBM_GETRANGEMIN:
            return state.rangeMin;
        case win::TBM_GETRANGEMAX:
            return state.rangeMax;
        case win::TBM_SETPOS:
            state.position = static_cast<int>(lParam);
            break;
        case win::TBM_SETRANGEMIN:
            state.rangeMin = static_cast<int>(lParam);
            break;
        case win::TBM_SETRANGEMAX:
            state.rangeMax = static_cast<int>(lParam);
            break;
        case win::TBM_SETTICFREQ:
            // The frequency is kept at 1 or more.
            state.tickFrequency = std::max(static_cast<int>(wParam), 1);
            break;
        case win::TBM_GETNUMTICS:
            return TickCount(*window);
        default:
            return win::DefWindowProc(trackbar, message, wParam, lParam);
    }
    keepPositionInRange();
    NotifyChanged(trackbar);
    return 0;
}

}  // namespace

// Dialogs and message boxes use DefDlgProc; Generic and Static windows fall back to DefWindowProc.
win::WNDPROC ClassProcedure(WindowKind kind) {
    switch (kind) {
        case WindowKind::Button:
            return &ButtonProc;
        case WindowKind::Edit:
            return &EditProc;
        case WindowKind::ComboBox:
            return &ComboBoxProc;
        case WindowKind::UpDown:
            return &UpDownProc;
        case WindowKind::Trackbar:
            return &TrackbarProc;
        case WindowKind::Dialog:
        case WindowKind::MessageBox:
            return &win::DefDlgProc;
        case WindowKind::Generic:
        case WindowKind::Static:
            break;
    }
    return &win::DefWindowProc;
}

// Returns an empty list when the control has no known parent or is not among its parent's
// children.
std::vector<HWND> GroupOf(HWND control) {
    const Window* window = Find(control);
    const Window* parent = window != nullptr ? Find(window->parent) : nullptr;
    if (parent == nullptr) return {};
    const auto& siblings = parent->children;
    const auto at = std::find(siblings.begin(), siblings.end(), control);
    if (at == siblings.end()) return {};
    const auto hasGroupStyle = [](HWND sibling) {
        const Window* found = Find(sibling);
        return found != nullptr && (found->style & win::WS_GROUP) != 0;
    };
    // A group runs from a WS_GROUP control up to the next one.
    auto first = at;
    while (first != siblings.begin() && !hasGroupStyle(*first)) --first;
    // Walks back to the nearest sibling with WS_GROUP, or to the first child, then forward to the
    // next WS_GROUP sibling, which is excluded. With siblings A (group), B, C, D (group), the
    // group of C is A, B, C.
    auto last = std::find_if(first + 1, siblings.end(), hasGroupStyle);
    return {first, last};
}

void CheckRadioInGroup(HWND radio) {
    for (HWND member : GroupOf(radio)) {
        Window* window = Find(member);
        // Only automatic radio buttons change; other members of the group keep their state.
        if (IsAutoRadio(window)) SetCheck(*window, member == radio ? 1 : 0);
    }
}

// Arrow keys move among the group's navigable automatic radio buttons, wrapping at the ends. The
// focused control is always a candidate so its place can be found.
void MoveInRadioGroup(HWND focus, bool forward) {
    std::vector<HWND> candidates;
    for (HWND member : GroupOf(focus)) {
        const Window* window = Find(member);
        if (member == focus || (IsAutoRadio(window) && IsNavigable(*window))) {
            candidates.push_back(member);
        }
    }
    const auto at = std::find(candidates.begin(), candidates.end(), focus);
    if (candidates.size() < 2 || at == candidates.end()) return;
    const size_t index = static_cast<size_t>(at - candidates.begin());
    // With three candidates, moving backward from index 0 gives (0 + 3 - 1) % 3 = 2, the last.
    const size_t next = forward ? (index + 1) % candidates.size()
                                : (index + candidates.size() - 1) % candidates.size();
    const HWND target = candidates[next];
    // Focus moves first, then the check, so the BN_CLICKED handler sees the new state.
    MoveFocus(target);
    CheckRadioInGroup(target);
    NotifyParent(target, win::BN_CLICKED);
}

void PressButton(HWND button) {
    Window* window = Find(button);
    // Unknown windows, non-buttons and windows refusing input are ignored.
    if (window == nullptr || window->kind != WindowKind::Button || !AcceptsInput(button)) return;
    switch (ButtonType(*window)) {
        case win::BS_GROUPBOX:
            return;
        // Only a checked box is cleared; unchecked and indeterminate boxes both become checked.
        case win::BS_AUTOCHECKBOX:
            // The handler of BN_CLICKED reads the new state.
            SetCheck(*window, window->check == win::BST_CHECKED ? 0 : 1);
            break;
        case win::BS_AUTORADIOBUTTON:
            CheckRadioInGroup(button);
            break;
        default:
            break;
    }
    // Focus moves to the button before its parent hears BN_CLICKED.
    MoveFocus(button);
    NotifyParent(button, win::BN_CLICKED);
}

}  // namespace winmodel::detail

namespace winmodel {

using detail::AcceptsInput;
using detail::Find;
using detail::Window;
using win::LPARAM;
using win::LRESULT;
using win::WPARAM;

// Only automatic radio buttons count.
bool IsRadioButton(HWND window) {
    return detail::IsAutoRadio(Find(window));
}

void Click(HWND control) {
    const Window* window = Find(control);
    // On edits and combo boxes a click only takes focus; on kinds other than buttons it does
    // nothing.
    if (window == nullptr || !AcceptsInput(control)) return;
    if (window->kind == WindowKind::Button) {
        detail::PressButton(control);
    } else if (window->kind == WindowKind::Edit || window->kind == WindowKind::ComboBox) {
        detail::MoveFocus(control);
    }
}

void TypeText(HWND control, const std::string& text) {
    Window* window = Find(control);
    if (window == nullptr || !AcceptsInput(control)) return;
    if (window->kind == WindowKind::Edit) {
        // A read-only edit ignores typing entirely, including the focus change.
        if (window->style & win::ES_READONLY) return;
        detail::MoveFocus(control);
        // Text beyond textLimit is cut off, and modified is set as for any user change.
        window->text = text.substr(0, window->textLimit);
        window->modified = true;
        detail::NotifyChanged(control);
        detail::NotifyParent(control, win::EN_CHANGE);
    } else if (window->kind == WindowKind::ComboBox) {
        detail::MoveFocus(control);
        // Typing in a combo box's edit field drops the selection to -1 and notifies with
        // CBN_EDITCHANGE; no length limit applies.
        window->text = text;
        window->comboSelection = -1;
        detail::NotifyChanged(control);
        detail::NotifyParent(control, win::CBN_EDITCHANGE);
    }
}

void PressKey(HWND focus, win::WPARAM virtualKey, bool withShift) {
    const Window* window = Find(focus);
    if (window == nullptr || !AcceptsInput(focus)) return;
    // Top-level windows get the key without a focus change.
    if (window->parent != nullptr) detail::MoveFocus(focus);
    // Posted, not sent, so the key reaches the window through the message loop; Shift travels as a
    // flag in lParam.
    win::PostMessage(focus, win::WM_KEYDOWN, virtualKey, withShift ? detail::kShiftHeldFlag : 0);
}

void TakeFocus(HWND control) {
    const Window* window = Find(control);
    // Only child windows that accept input can take focus here.
    if (window == nullptr || window->parent == nullptr || !AcceptsInput(control)) return;
    detail::MoveFocus(control);
}

void ChooseComboItem(HWND combo, int index) {
    Window* window = Find(combo);
    if (window == nullptr || window->kind != WindowKind::ComboBox || !AcceptsInput(combo)) return;
    // An index outside the items does nothing and sends no CBN_SELCHANGE.
    if (index < 0 || static_cast<size_t>(index) >= window->comboItems.size()) return;
    detail::MoveFocus(combo);
    detail::SelectComboItem(*window, index);
    detail::NotifyParent(combo, win::CBN_SELCHANGE);
}

void ClickUpDownArrow(HWND upDown, bool upArrow) {
    const Window* window = Find(upDown);
    if (window == nullptr || window->kind != WindowKind::UpDown || !AcceptsInput(upDown)) return;
    // Range and position are copied before the notification, which may change or destroy the
    // control.
    const UpDownState state = window->upDown;
    // The up arrow moves toward `upper`: with the default range (upper 0,
    // lower 100) that is downward.
    const int towardUpper = state.upper >= state.lower ? 1 : -1;
    win::NMUPDOWN change{{upDown, static_cast<win::UINT_PTR>(window->controlId), win::UDN_DELTAPOS},
                         state.position,
                         upArrow ? towardUpper : -towardUpper};
    // A nonzero answer from the parent refuses the change; otherwise the delta, which the parent
    // may have altered, is applied. With the default range, an up click at position 50 asks for
    // delta -1 and aims at 49.
    const LRESULT refused =
        win::SendMessage(window->parent, win::WM_NOTIFY, static_cast<WPARAM>(window->controlId),
                         reinterpret_cast<LPARAM>(&change));
    // Looked up again, since the handler may have destroyed the control.
    Window* after = Find(upDown);
    if (refused != 0 || after == nullptr) return;
    after->upDown.position =
        detail::ClampBetween(after->upDown.position + change.iDelta, state.lower, state.upper);
    detail::NotifyChanged(upDown);
}

void MoveTrackbar(HWND trackbar, int position) {
    Window* window = Find(trackbar);
    if (window == nullptr || window->kind != WindowKind::Trackbar || !AcceptsInput(trackbar)) {
        return;
    }
    detail::MoveFocus(trackbar);
    TrackbarState& state = window->trackbar;
    state.position = detail::ClampBetween(position, state.rangeMin, state.rangeMax);
    // Position, parent and id are copied before the notifications, and window is not touched after
    // them.
    const int reached = state.position;
    const HWND parent = window->parent;
    const int id = window->controlId;
    detail::NotifyChanged(trackbar);
    const LPARAM from = reinterpret_cast<LPARAM>(trackbar);
    // The order is TB_THUMBPOSITION with the reached position in the high word, then TB_ENDTRACK,
    // then NM_RELEASEDCAPTURE. Moving to 300 in a range of 0 to 200 reports 200.
    win::SendMessage(parent, win::WM_HSCROLL,
                     win::MAKEWPARAM(static_cast<win::WORD>(win::TB_THUMBPOSITION),
                                     static_cast<win::WORD>(reached)),
                     from);
    win::SendMessage(parent, win::WM_HSCROLL, win::TB_ENDTRACK, from);
    win::NMHDR released{trackbar, static_cast<win::UINT_PTR>(id), win::NM_RELEASEDCAPTURE};
    win::SendMessage(parent, win::WM_NOTIFY, static_cast<WPARAM>(id),
                     reinterpret_cast<LPARAM>(&released));
}

void ChooseSystemCommand(HWND window, UINT command) {
    const Window* target = Find(window);
    // The system menu belongs to top-level windows that a user can reach.
    if (target == nullptr || target->parent != nullptr || !AcceptsInput(window)) return;
    // Posted, so the command is handled through the loop like a menu choice.
    win::PostMessage(window, win::WM_SYSCOMMAND, command, 0);
}

void CloseWindow(HWND window) {
    // Closing goes through the system menu's Close command, so child windows are ignored here too.
    ChooseSystemCommand(window, win::SC_CLOSE);
}

}  // namespace winmodel
