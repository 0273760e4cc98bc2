/*
 * Holds the one Model that every part of the window model reads and changes, through State(),
 * together with the helpers those parts share. Find maps a handle to its window by its numeric
 * key; the tree helpers walk parent links through Find, so a parent that no longer exists ends the
 * walk. CurrentFrontEnd prefers a front end installed by SetFrontEnd, then the platform's, then
 * the default terminal one. ResetForTest replaces the whole Model, but the handle counter keeps
 * counting.
 */
#include "winmodel/model_state.h"

#include <algorithm>
#include <cstring>

namespace winmodel {
namespace detail {
namespace {

// One per thread, so ResetForTest clears it only on the calling thread.
thread_local DWORD t_lastError = win::ERROR_SUCCESS;

FrontEnd* g_installedFrontEnd = nullptr;
FrontEnd* g_platformFrontEnd = nullptr;

}  // namespace

Model& State() {
    static Model model;
    return model;
}

uintptr_t NewHandleValue() {
    // Never reset, not even by ResetForTest: a handle kept from an earlier
    // test must not name a window of the next one. Steps of 4 keep the values
    // looking like aligned addresses to anyone printing them.
    static uintptr_t next = 0x1000;
    next += 4;
    return next;
}

void SetLastError(DWORD error) {
    t_lastError = error;
}

Window* Find(HWND handle) {
    auto& windows = State().windows;
    const auto found = windows.find(KeyOf(handle));
    return found == windows.end() ? nullptr : found->second.get();
}

void NotifyChanged(HWND window) {
    CurrentFrontEnd().OnWindowChanged(window);
}

HWND RootOf(HWND window) {
    Window* current = Find(window);
    // Only parent links are followed, not owners. An unknown handle gives nullptr, and a window
    // whose parent is gone counts as the root.
    while (current != nullptr && current->parent != nullptr) {
        Window* parent = Find(current->parent);
        if (parent == nullptr) break;
        current = parent;
    }
    return current == nullptr ? nullptr : current->handle;
}

bool IsDescendant(HWND ancestor, HWND window) {
    const Window* current = Find(window);
    // The window itself is not its own descendant: IsDescendant(w, w) is false, so callers that
    // accept it test equality themselves.
    while (current != nullptr && current->parent != nullptr) {
        if (current->parent == ancestor) return true;
        current = Find(current->parent);
    }
    return false;
}

bool IsNavigable(const Window& window) {
    return (window.style & win::WS_VISIBLE) != 0 && (window.style & win::WS_DISABLED) == 0;
}

bool IsShownWithParents(HWND window) {
    const Window* current = Find(window);
    if (current == nullptr) return false;
    // A window being destroyed counts as hidden even while its WS_VISIBLE bit is still set.
    for (; current != nullptr; current = Find(current->parent)) {
        if ((current->style & win::WS_VISIBLE) == 0 || current->destroying) return false;
    }
    return true;
}

bool AcceptsInput(HWND window) {
    const Window* current = Find(window);
    if (current == nullptr) return false;
    // Adds WS_DISABLED to what IsShownWithParents checks, for each window up the chain.
    for (; current != nullptr; current = Find(current->parent)) {
        if (current->destroying || !IsNavigable(*current)) return false;
    }
    return true;
}

void MoveFocus(HWND window) {
    const HWND previous = State().focus;
    if (previous == window) return;
    // Focus is stored before anyone is notified, so handlers of EN_KILLFOCUS already see the new
    // focus.
    State().focus = window;
    if (Find(window) != nullptr) NotifyChanged(window);
    const Window* left = Find(previous);
    if (left == nullptr) return;
    NotifyChanged(previous);
    // An edit tells its dialog when the focus leaves it, unless the dialog is going.
    const Window* parent = Find(left->parent);
    if (left->kind == WindowKind::Edit && parent != nullptr && !parent->destroying) {
        NotifyParent(previous, win::EN_KILLFOCUS);
    }
}

HWND FirstTabStop(HWND dialog) {
    const Window* parent = Find(dialog);
    if (parent == nullptr) return nullptr;
    // children holds creation order, so the earliest eligible control in the template wins.
    for (HWND child : parent->children) {
        const Window* control = Find(child);
        if (control != nullptr && (control->style & win::WS_TABSTOP) && IsNavigable(*control)) {
            return child;
        }
    }
    return nullptr;
}

void NotifyParent(HWND control, UINT code) {
    const Window* window = Find(control);
    if (window == nullptr || window->parent == nullptr) return;
    // The control id is cut to 16 bits to fit the low word of wParam.
    win::SendMessage(
        window->parent, win::WM_COMMAND,
        win::MAKEWPARAM(static_cast<win::WORD>(window->controlId), static_cast<win::WORD>(code)),
        reinterpret_cast<LPARAM>(control));
}

size_t CopyText(const std::string& text, char* buffer, size_t capacity) {
    if (buffer == nullptr || capacity == 0) return 0;
    // Worked example: "hello" with a capacity of 4 copies "hel", writes the NUL at index 3 and
    // returns 3.
    const size_t count = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return count;
}

int ClampBetween(int value, int bound1, int bound2) {
    // Bounds may come in either order, as the up-down default {100, 0} does: ClampBetween(-3, 100,
    // 0) gives 0.
    return std::clamp(value, std::min(bound1, bound2), std::max(bound1, bound2));
}

void SetPlatformFrontEnd(FrontEnd& frontEnd) {
    g_platformFrontEnd = &frontEnd;
}

}  // namespace detail

void SetFrontEnd(FrontEnd* frontEnd) {
    detail::g_installedFrontEnd = frontEnd;
}

FrontEnd& CurrentFrontEnd() {
    if (detail::g_installedFrontEnd != nullptr) return *detail::g_installedFrontEnd;
    if (detail::g_platformFrontEnd != nullptr) return *detail::g_platformFrontEnd;
    return detail::DefaultTerminalFrontEnd();
}

void ResetForTest() {
    detail::CloseAllMutexes();
    // Mutexes are closed before the Model that maps them is replaced.
    detail::State() = detail::Model{};
    detail::SetLastError(win::ERROR_SUCCESS);
}

}  // namespace winmodel

namespace win {

DWORD GetLastError() {
    return winmodel::detail::t_lastError;
}

void SetLastError(DWORD error) {
    winmodel::detail::SetLastError(error);
}

}  // namespace win
