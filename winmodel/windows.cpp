// Windows themselves: creation, destruction, the default procedure and the
// calls that read or change a window's text, state and painting.
#include <strings.h>

#include <algorithm>
#include <array>
#include <utility>

#include "winmodel/model_state.h"

namespace winmodel::detail {
namespace {

// Keeps each window as a record in the shared model: CreateWindowRecord creates the record, Find
// reaches it by handle, and parent, owner and child links tie the records together. SendMessage
// calls the window's procedure, falling back to DefWindowProc, which handles text, system
// commands, closing, painting and icons on the record. DestroyWindow tears down in a fixed order.
// Owned windows go first; then the whole subtree is marked as destroying, gets WM_DESTROY parents
// first, and gets WM_NCDESTROY and removal children first. Visible changes are reported through
// NotifyChanged, and creation and removal through the front end's OnWindowCreated and
// OnWindowDestroyed.
WindowKind KindOfClass(const std::string& className) {
    struct ClassKind {
        const char* name;
        WindowKind kind;
    };
    static constexpr std::array<ClassKind, 7> kClasses{{
        {kDialogClass, WindowKind::Dialog},
        {win::kButtonClass, WindowKind::Button},
        {win::kEditClass, WindowKind::Edit},
        {win::kComboBoxClass, WindowKind::ComboBox},
        {win::kStaticClass, WindowKind::Static},
        {win::kUpDownClass, WindowKind::UpDown},
        {win::kTrackbarClass, WindowKind::Trackbar},
    }};
    // Class names compare without regard to case, as the platform's do.
    for (const ClassKind& entry : kClasses) {
        // The first matching entry wins; a class name that matches none of the seven gives
        // Generic.
        if (strcasecmp(entry.name, className.c_str()) == 0) return entry.kind;
    }
    return WindowKind::Generic;
}

// The window and everything below it, parents before their children.
std::vector<HWND> SubtreeOf(HWND root) {
    // Each window's children are inserted right after it, which gives a depth-first order. For D
    // with children A and B, where A has a child C, the list grows from D to D A B to D A C B. A
    // handle with no record stays in the list but adds nothing.
    std::vector<HWND> tree{root};
    for (size_t i = 0; i < tree.size(); ++i) {
        const Window* window = Find(tree[i]);
        if (window == nullptr) continue;
        tree.insert(tree.begin() + static_cast<std::ptrdiff_t>(i) + 1, window->children.begin(),
                    window->children.end());
    }
    return tree;
}

std::vector<HWND> WindowsOwnedBy(HWND owner) {
    std::vector<HWND> owned;
    for (const auto& [key, window] : State().windows) {
        // Windows already being destroyed are left out, so a nested DestroyWindow does not visit
        // them again.
        if (window->owner == owner && !window->destroying) owned.push_back(window->handle);
    }
    return owned;
}

// Drops one window whose children are already gone.
void Forget(HWND handle) {
    Model& model = State();
    const Window* window = Find(handle);
    if (window == nullptr) return;
    Window* parent = Find(window->parent);
    if (parent != nullptr) {
        std::erase(parent->children, handle);
        NotifyChanged(parent->handle);
    }
    if (model.focus == handle) {
        // Focus on a dying window passes to its parent, unless the parent is being destroyed too;
        // in that case no window gets the focus.
        MoveFocus(parent != nullptr && !parent->destroying ? parent->handle : nullptr);
    }
    // Timers and posted messages addressed to the window are dropped, so none of them are
    // delivered to a handle that no longer exists.
    ForgetTimersOf(handle);
    std::erase_if(model.posted,
                  [handle](const win::MSG& message) { return message.hwnd == handle; });
    // The front end is told while the record still exists; the record is erased last.
    CurrentFrontEnd().OnWindowDestroyed(handle);
    model.windows.erase(KeyOf(handle));
}

}  // namespace

std::vector<MenuItem> DefaultSystemMenu() {
    return {{win::MF_STRING, win::SC_MOVE, "&Move"}, {win::MF_STRING, win::SC_CLOSE, "&Close"}};
}

HWND CreateWindowRecord(const NewWindow& description) {
    auto window = std::make_unique<Window>();
    const HWND handle = NewHandle<HWND>();
    window->handle = handle;
    window->className = description.className != nullptr ? description.className : "";
    // A message box record makes the kind MessageBox, whatever the class name is.
    window->kind = description.boxRecord ? WindowKind::MessageBox : KindOfClass(window->className);
    window->boxRecord = description.boxRecord;
    window->style = description.style;
    window->text = description.text != nullptr ? description.text : "";
    window->controlId = description.controlId;
    Window* parent = Find(description.parent);
    // A parent handle that names no window is dropped, which makes this a top-level window.
    window->parent = parent != nullptr ? description.parent : nullptr;
    // A child never records an owner; a top-level window records RootOf of the owner it was given.
    window->owner = parent != nullptr ? nullptr : RootOf(description.owner);
    window->templateRect = description.rect;
    window->imageId = description.imageId;
    // With no explicit procedure, the window uses the procedure of its kind's class.
    window->proc = description.proc != nullptr ? description.proc : ClassProcedure(window->kind);
    // Controls are drawn with their dialog; only a top-level window waits for
    // a WM_PAINT of its own.
    window->needsPaint = parent == nullptr && (description.style & win::WS_VISIBLE) != 0;
    // Only top-level windows get the default system menu items, which matches GetSystemMenu's
    // rule.
    if (parent == nullptr && (description.style & win::WS_SYSMENU)) {
        window->systemMenuItems = DefaultSystemMenu();
    }
    // Children are appended in creation order, which is the order GetDlgItem searches and
    // SubtreeOf lists.
    if (parent != nullptr) parent->children.push_back(handle);
    State().windows.emplace(KeyOf(handle), std::move(window));
    CurrentFrontEnd().OnWindowCreated(handle);
    return handle;
}

}  // namespace winmodel::detail

namespace win {

using winmodel::detail::Find;
using winmodel::detail::NotifyChanged;
using winmodel::detail::Window;

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const Window* target = Find(window);
    if (target == nullptr) return 0;
    // A record without a procedure is handled by DefWindowProc.
    const WNDPROC proc = target->proc != nullptr ? target->proc : &DefWindowProc;
    return proc(window, message, wParam, lParam);
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* target = Find(window);
    if (target == nullptr) return 0;
    switch (message) {
        case WM_SETTEXT:
            // A null text pointer sets the text to empty.
            target->text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
            NotifyChanged(window);
            return TRUE;
        case WM_GETTEXT:
            // wParam carries the size of the buffer in lParam.
            return static_cast<LRESULT>(
                winmodel::detail::CopyText(target->text, reinterpret_cast<char*>(lParam), wParam));
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(target->text.size());
        case WM_SYSCOMMAND:
            // The low four bits of a system command are masked off, so SC_ values compare whole.
            switch (wParam & 0xFFF0) {
                case SC_CLOSE:
                    // SC_CLOSE goes through WM_CLOSE, so the window's own procedure can handle it
                    // before the default destroys the window.
                    SendMessage(window, WM_CLOSE, 0, 0);
                    break;
                case SC_MINIMIZE:
                    // The minimise box bit means something else on child windows.
                    if (target->parent == nullptr && (target->style & WS_MINIMIZEBOX)) {
                        target->iconic = true;
                        NotifyChanged(window);
                    }
                    break;
                case SC_RESTORE:
                    target->iconic = false;
                    NotifyChanged(window);
                    break;
                default:
                    break;
            }
            return 0;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            // An unhandled paint still clears needsPaint in BeginPaint and releases its DC in
            // EndPaint.
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_SETICON: {
            // Any wParam other than ICON_BIG sets the small icon. The return value is the handle
            // it replaced.
            HICON& slot = wParam == ICON_BIG ? target->bigIcon : target->smallIcon;
            const HICON previous = std::exchange(slot, reinterpret_cast<HICON>(lParam));
            NotifyChanged(window);
            return reinterpret_cast<LRESULT>(previous);
        }
        default:
            return 0;
    }
}

BOOL DestroyWindow(HWND window) {
    Window* target = Find(window);
    if (target == nullptr) {
        winmodel::detail::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A handler of WM_DESTROY may destroy what is already on its way out.
    if (target->destroying) return TRUE;
    // Owned windows (a message box over a dialog) go before their owner.
    for (HWND owned : winmodel::detail::WindowsOwnedBy(window)) DestroyWindow(owned);

    // The subtree is taken once, before any message is sent, and every later step walks this same
    // list.
    const std::vector<HWND> tree = winmodel::detail::SubtreeOf(window);
    for (HWND member : tree) {
        // Every member is marked before any WM_DESTROY is sent, so a nested DestroyWindow on any
        // of them returns TRUE at once.
        if (Window* found = Find(member)) found->destroying = true;
    }
    for (HWND member : tree) SendMessage(member, WM_DESTROY, 0, 0);
    // The framework's teardown runs from WM_NCDESTROY, so it comes children
    // first and the window itself last, when nothing below it is left.
    for (auto member = tree.rbegin(); member != tree.rend(); ++member) {
        SendMessage(*member, WM_NCDESTROY, 0, 0);
        // Forget runs after WM_NCDESTROY, by which point the reverse walk has already dropped
        // every child, as Forget requires.
        winmodel::detail::Forget(*member);
    }
    return TRUE;
}

BOOL IsWindow(HWND window) {
    // The desktop window has no record but still counts as a window.
    return window == winmodel::detail::kDesktopWindow || Find(window) != nullptr;
}

HWND GetDesktopWindow() {
    return winmodel::detail::kDesktopWindow;
}

BOOL ShowWindow(HWND window, int command) {
    Window* target = Find(window);
    if (target == nullptr) return FALSE;
    const bool wasVisible = (target->style & WS_VISIBLE) != 0;
    // Any command other than SW_HIDE shows the window. The return value is the previous
    // visibility.
    if (command == SW_HIDE) {
        target->style &= ~WS_VISIBLE;
    } else {
        target->style |= WS_VISIBLE;
        // Showing a hidden window asks for a paint; showing a window that is already visible does
        // not.
        if (!wasVisible) target->needsPaint = true;
    }
    if (wasVisible != ((target->style & WS_VISIBLE) != 0)) NotifyChanged(window);
    return wasVisible ? TRUE : FALSE;
}

HWND GetFocus() {
    return winmodel::Focus();
}

HWND GetDlgItem(HWND dialog, int id) {
    const Window* parent = Find(dialog);
    if (parent == nullptr) return nullptr;
    for (HWND child : parent->children) {
        const Window* control = Find(child);
        if (control != nullptr && control->controlId == id) return child;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND window) {
    const Window* target = Find(window);
    return target != nullptr && target->parent != nullptr ? target->controlId : 0;
}

HWND GetParent(HWND window) {
    // As on the platform, a top-level window's "parent" is its owner.
    const Window* target = Find(window);
    if (target == nullptr) return nullptr;
    return target->parent != nullptr ? target->parent : target->owner;
}

BOOL EnableWindow(HWND window, BOOL enable) {
    Window* target = Find(window);
    if (target == nullptr) return FALSE;
    const bool wasDisabled = (target->style & WS_DISABLED) != 0;
    // With no change, nothing is notified and no WM_ENABLE is sent. For example, disabling a
    // window that is already disabled returns TRUE.
    if (wasDisabled == (enable == FALSE)) return wasDisabled ? TRUE : FALSE;
    if (enable) {
        target->style &= ~WS_DISABLED;
    } else {
        target->style |= WS_DISABLED;
    }
    NotifyChanged(window);
    // WM_ENABLE is sent after the style has changed, so its handler sees the new state.
    SendMessage(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
    const Window* target = Find(window);
    return target != nullptr && (target->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
    const Window* target = Find(window);
    return target != nullptr && target->iconic ? TRUE : FALSE;
}

int GetWindowText(HWND window, char* buffer, int bufferSize) {
    if (buffer == nullptr || bufferSize <= 0) return 0;
    // The buffer is cleared first, so an unknown window, for which SendMessage returns 0, still
    // leaves an empty string.
    buffer[0] = '\0';
    return static_cast<int>(SendMessage(window, WM_GETTEXT, static_cast<WPARAM>(bufferSize),
                                        reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND window) {
    return static_cast<int>(SendMessage(window, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetWindowText(HWND window, const char* text) {
    if (Find(window) == nullptr) return FALSE;
    // A null text is sent as an empty string, which DefWindowProc stores as empty.
    SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : ""));
    return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    Window* target = Find(window);
    if (target == nullptr) return nullptr;
    target->needsPaint = false;
    // Each paint gets a fresh DC, registered like CreateDCA's, so EndPaint or DeleteDC can release
    // it and ExtEscape accepts it.
    const HDC dc = winmodel::detail::NewHandle<HDC>();
    winmodel::detail::State().deviceContexts.insert(winmodel::detail::KeyOf(dc));
    if (paint != nullptr) paint->hdc = dc;
    return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
    if (paint == nullptr) return FALSE;
    // A null paint, or a DC already released, gives FALSE.
    return winmodel::detail::State().deviceContexts.erase(winmodel::detail::KeyOf(paint->hdc)) > 0
               ? TRUE
               : FALSE;
}

}  // namespace win

namespace winmodel {

void Uncover(HWND window) {
    // An unknown window is ignored; a known one will wait for a paint again.
    if (detail::Window* target = detail::Find(window)) target->needsPaint = true;
}

}  // namespace winmodel
