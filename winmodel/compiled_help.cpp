// Compiled help: the file is handed to an installed viewer that runs on its
// own, detached from the program, or else to the front end, which shows its
// pages in a web browser.
#include "platform/detached_program.h"
#include "winmodel/model_state.h"

namespace winmodel::detail {
namespace {

std::optional<std::string> FindHelpViewer() {
    const auto& chosen = State().helpViewerOverride;
    if (chosen) return chosen->empty() ? std::nullopt : platform::FindProgram(*chosen);
    for (const char* viewer : {"xchm", "kchmviewer"}) {
        if (auto found = platform::FindProgram(viewer)) return found;
    }
    return std::nullopt;
}

}  // namespace
}  // namespace winmodel::detail

namespace win {

HWND HtmlHelpA(HWND, const char* file, UINT command, uintptr_t) {
    namespace detail = winmodel::detail;
    if (command != HH_DISPLAY_TOPIC || file == nullptr || !platform::IsReadableRegularFile(file)) {
        detail::SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    const std::optional<std::string> viewer = detail::FindHelpViewer();
    if (viewer && platform::StartDetached(*viewer, file)) return detail::kHelpViewerWindow;
    // Most desktops have no viewer of compiled help, but a web browser.
    if (winmodel::CurrentFrontEnd().ShowHelpPages(file)) return detail::kHelpViewerWindow;
    // The file is there; what is missing is a program to show it.
    detail::SetLastError(ERROR_NO_ASSOCIATION);
    return nullptr;
}

}  // namespace win

namespace winmodel {

void SetHelpViewerForTest(const std::string& viewer) {
    detail::State().helpViewerOverride = viewer;
}

}  // namespace winmodel
