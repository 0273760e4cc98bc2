// The module, its resources, system menus, the display driver stand-in and
// the platform's start.
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/module_name.h"
#include "framework/resources.h"
#include "platform/executable.h"
#include "platform/standard_streams.h"
#include "winmodel/model_state.h"

namespace winmodel::detail {
namespace {

// Answers module and resource queries from the shared model: the module file name, strings and
// icons from the program's resources, per-window system menus, and a display device context that
// only records the escapes sent to it. InitializePlatform prepares the standard streams and then
// picks the front end through ChooseFrontEnd. ChooseFrontEnd loads the windowed module only when
// SetProgramNames gave it a name and DISPLAY or WAYLAND_DISPLAY is set, so SetProgramNames has to
// run first. GetSystemMenu creates system menu handles on demand, and MenuOwner's scan maps them
// back to their window, which is how AppendMenu finds where to add. FactsOfRun collects what the
// run learned, such as lost output and why windows were unavailable.
std::string ModuleFileName() {
    const Model& model = State();
    return model.moduleFileNameOverride ? *model.moduleFileNameOverride
                                        : platform::ExecutablePath();
}

// An empty value counts as unset, so a display variable that is set to nothing does not lead to
// loading the windowed module.
bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// The windowed front end lives in a module of its own beside the executable,
// so that a run without a display neither loads GTK nor pays for it.
FrontEnd* LoadWindowedFrontEnd() {
    const std::string& moduleFile = State().windowedFrontEnd;
    // With no module name, or with no display variable, the result is null and no failure is
    // recorded. windowedFrontEndFailure is set only when loading was actually tried.
    if (moduleFile.empty() || (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY"))) return nullptr;
    std::string reason;
    void* module = platform::LoadModuleBesideExecutable(moduleFile, reason);
    if (module == nullptr) {
        // The loader's reason is kept so that FactsOfRun can report it as windowsUnavailable.
        State().windowedFrontEndFailure = reason;
        return nullptr;
    }
    using CreateFrontEnd = FrontEnd* (*)();
    // A module that lacks this entry point gives null, and ChooseFrontEnd then falls back to the
    // terminal.
    const auto create =
        reinterpret_cast<CreateFrontEnd>(platform::ModuleEntry(module, "KorvanCreateGtkFrontEnd"));
    // Null when the display cannot be opened after all.
    return create != nullptr ? create() : nullptr;
}

Window* MenuOwner(win::HMENU menu) {
    // A null menu is rejected first: every window whose system menu was never requested holds null
    // there and would otherwise match.
    if (menu == nullptr) return nullptr;
    for (const auto& [key, window] : State().windows) {
        if (window->systemMenu == menu) return window.get();
    }
    return nullptr;
}

}  // namespace
}  // namespace winmodel::detail

namespace win {

using winmodel::detail::Find;
using winmodel::detail::State;
using winmodel::detail::Window;

HMENU GetSystemMenu(HWND window, BOOL revert) {
    Window* target = Find(window);
    // Only a top-level window with WS_SYSMENU has a system menu; child windows and windows without
    // the style get null.
    if (target == nullptr || target->parent != nullptr || (target->style & WS_SYSMENU) == 0) {
        return nullptr;
    }
    if (revert) {
        // Back to the platform's items; the platform answers null here.
        target->systemMenuItems = winmodel::detail::DefaultSystemMenu();
        winmodel::detail::NotifyChanged(window);
        return nullptr;
    }
    // The handle is made on the first request and kept, so repeated calls return the same HMENU,
    // which MenuOwner can find again.
    if (target->systemMenu == nullptr) target->systemMenu = winmodel::detail::NewHandle<HMENU>();
    return target->systemMenu;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const char* text) {
    Window* owner = winmodel::detail::MenuOwner(menu);
    if (owner == nullptr) return FALSE;
    if (flags & MF_SEPARATOR) {
        // A separator keeps its flags but stores neither the id nor the text.
        owner->systemMenuItems.push_back({flags, 0, ""});
    } else {
        owner->systemMenuItems.push_back({flags, id, text != nullptr ? text : ""});
    }
    winmodel::detail::NotifyChanged(owner->handle);
    return TRUE;
}

int LoadString(HINSTANCE, UINT id, char* buffer, int bufferSize) {
    // A null buffer or a size of zero or less writes nothing and returns 0.
    if (buffer == nullptr || bufferSize <= 0) return 0;
    const char* text = ProgramResources().FindString(id);
    if (text == nullptr) {
        // An unknown id still leaves an empty, terminated string in the buffer.
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<int>(
        winmodel::detail::CopyText(text, buffer, static_cast<size_t>(bufferSize)));
}

HICON LoadIcon(HINSTANCE, int id) {
    if (ProgramResources().FindIcon(id) == nullptr) return nullptr;
    auto& icons = State().icons;
    const auto found = icons.find(id);
    // Each icon id has one handle: loading the same id again returns the first handle, which
    // IconId maps back to the id.
    if (found != icons.end()) return found->second;
    const HICON icon = winmodel::detail::NewHandle<HICON>();
    icons.emplace(id, icon);
    return icon;
}

HINSTANCE GetModuleHandle() {
    return winmodel::detail::kModuleHandle;
}

DWORD GetModuleFileNameA(HINSTANCE, char* buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        winmodel::detail::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::string path = winmodel::detail::ModuleFileName();
    const size_t copied = winmodel::detail::CopyText(path, buffer, size);
    if (copied < path.size()) {
        // As on the platform: the cut path is still terminated, and the
        // full size says it was cut.
        winmodel::detail::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        // For a 40-character path and a size of 16, the call returns 16 and sets
        // ERROR_INSUFFICIENT_BUFFER.
        return size;
    }
    winmodel::detail::SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(copied);
}

HDC CreateDCA(const char* driver, const char*, const char*, const void*) {
    // The driver name is compared without regard to case, and it succeeds only when the current
    // front end reports a display.
    if (driver == nullptr || strcasecmp(driver, "DISPLAY") != 0 ||
        !winmodel::CurrentFrontEnd().HasDisplay()) {
        return nullptr;
    }
    const HDC dc = winmodel::detail::NewHandle<HDC>();
    State().deviceContexts.insert(winmodel::detail::KeyOf(dc));
    return dc;
}

int ExtEscape(HDC dc, int escape, int inputSize, const char* input, int, char*) {
    // Any DC not registered by CreateDCA or BeginPaint, including one already deleted, gets -1.
    if (State().deviceContexts.count(winmodel::detail::KeyOf(dc)) == 0) return -1;
    std::vector<unsigned char> bytes;
    if (input != nullptr && inputSize > 0) {
        const auto* first = reinterpret_cast<const unsigned char*>(input);
        bytes.assign(first, first + inputSize);
    }
    // Each escape is recorded with a copy of its input bytes, readable through DisplayRequests;
    // the output buffer is never written.
    State().displayRequests.push_back({escape, std::move(bytes)});
    // What a driver answers to an escape it does not know.
    return 0;
}

BOOL DeleteDC(HDC dc) {
    // Deleting an unknown or already deleted DC returns FALSE.
    return State().deviceContexts.erase(winmodel::detail::KeyOf(dc)) > 0 ? TRUE : FALSE;
}

void SetProgramNames(const ProgramNames& names) {
    // Null names become empty strings, and LoadWindowedFrontEnd treats an empty module name as no
    // module.
    State().runtimeName = names.runtimeName != nullptr ? names.runtimeName : "";
    State().windowedFrontEnd = names.windowedFrontEnd != nullptr ? names.windowedFrontEnd : "";
}

void InitializePlatform(int argc, char** argv) {
    // The streams are prepared first, before the front-end module or anything else is opened.
    platform::PrepareStandardStreams();
    State().noUserCanAnswer = false;
    // argv[0] is kept for ApplicationName, which prefers it to the executable path.
    if (argc > 0 && argv != nullptr && argv[0] != nullptr) State().commandName = argv[0];
    winmodel::detail::SetPlatformFrontEnd(winmodel::detail::ChooseFrontEnd());
}

RunFacts FactsOfRun() {
    RunFacts facts;
    facts.noUserCanAnswer = State().noUserCanAnswer;
    facts.noDisplay = !winmodel::CurrentFrontEnd().ShowsWindows();
    facts.windowsUnavailable = State().windowedFrontEndFailure;
    // Only stdout's error is described in standardOutputFailure; a stderr error only sets
    // outputLost. EPIPE on stdout means its reader went away.
    const int outputError = platform::FirstWriteError(stdout);
    facts.outputLost = outputError != 0 || platform::FirstWriteError(stderr) != 0;
    if (outputError != 0) facts.standardOutputFailure = std::strerror(outputError);
    facts.standardOutputReaderLeft = outputError == EPIPE;
    return facts;
}

}  // namespace win

namespace winmodel {

FrontEnd& detail::ChooseFrontEnd() {
    // The one place that decides how this process meets its user: in
    // windows where a display is, else on the terminal.
    if (FrontEnd* windowed = LoadWindowedFrontEnd()) return *windowed;
    return DefaultTerminalFrontEnd();
}

std::string ApplicationName() {
    const detail::Model& model = detail::State();
    // The test override wins, then argv[0], then the executable path.
    const std::string path = model.moduleFileNameOverride ? *model.moduleFileNameOverride
                             : !model.commandName.empty() ? model.commandName
                                                          : platform::ExecutablePath();
    return NameFromModulePath(path);
}

void SetModuleFileNameForTest(const std::string& path) {
    detail::State().moduleFileNameOverride = path;
}

const std::vector<DisplayRequest>& DisplayRequests() {
    return detail::State().displayRequests;
}

// Looks the handle up by scanning the icon map; a handle that LoadIcon never made gives 0.
int IconId(win::HICON icon) {
    for (const auto& [id, handle] : detail::State().icons) {
        if (handle == icon) return id;
    }
    return 0;
}

std::vector<MenuItem> SystemMenuItems(HWND window) {
    const detail::Window* target = detail::Find(window);
    // An unknown window gives an empty list.
    return target != nullptr ? target->systemMenuItems : std::vector<MenuItem>{};
}

}  // namespace winmodel
