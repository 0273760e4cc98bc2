// What front ends and tests read of the model. A stale or null handle reads
// as an empty window rather than failing.
#include "winmodel/model_state.h"

namespace winmodel {
namespace {

// Every accessor below goes through Get, which looks the handle up with Find and otherwise falls
// back to one shared default-constructed record. Callers therefore get a copy of a field, such as
// text, style, check state or child list, and never a null dereference. Only TopLevelWindows and
// Focus read the model state directly.
const detail::Window kNoWindow{};

const detail::Window& Get(HWND window) {
    const detail::Window* found = detail::Find(window);
    return found != nullptr ? *found : kNoWindow;
}

}  // namespace

// Collects each window whose parent is null, in the order the model's window table iterates.
std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> windows;
    for (const auto& [key, window] : detail::State().windows) {
        if (window->parent == nullptr) windows.push_back(window->handle);
    }
    return windows;
}

std::vector<HWND> Children(HWND parent) {
    return Get(parent).children;
}
std::string ClassName(HWND window) {
    return Get(window).className;
}
WindowKind Kind(HWND window) {
    return Get(window).kind;
}
win::DWORD Style(HWND window) {
    return Get(window).style;
}
std::string Text(HWND window) {
    return Get(window).text;
}
// Find is checked first so that a stale handle reads as disabled without being passed on to
// IsWindowEnabled.
bool IsEnabled(HWND window) {
    return detail::Find(window) != nullptr && win::IsWindowEnabled(window);
}

bool IsVisible(HWND window) {
    return detail::IsShownWithParents(window);
}

int ControlId(HWND window) {
    return Get(window).controlId;
}
Rect TemplateRect(HWND window) {
    return Get(window).templateRect;
}
int ImageId(HWND window) {
    return Get(window).imageId;
}
int CheckState(HWND button) {
    return Get(button).check;
}
std::vector<std::string> ComboItems(HWND combo) {
    return Get(combo).comboItems;
}
int ComboSelection(HWND combo) {
    return Get(combo).comboSelection;
}
TrackbarState Trackbar(HWND trackbar) {
    return Get(trackbar).trackbar;
}
UpDownState UpDown(HWND upDown) {
    return Get(upDown).upDown;
}

// ICON_BIG selects the big icon; any other value returns the small one.
win::HICON WindowIcon(HWND window, win::WPARAM which) {
    const detail::Window& target = Get(window);
    return which == win::ICON_BIG ? target.bigIcon : target.smallIcon;
}

// Reads the stored focus handle as is, without a Get lookup.
HWND Focus() {
    return detail::State().focus;
}

}  // namespace winmodel
