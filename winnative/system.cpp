// Kernel objects, the module, the display driver, compiled help and the
// platform's start, over the system's own.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/executable.h"
#include "platform/win/wide_path.h"
#include "winnative/native.h"

namespace win {

using winnative::Handle;
using winnative::Native;
using winnative::Ours;

HANDLE CreateMutexA(const void* security, BOOL initialOwner, const char* name) {
    auto* attributes = static_cast<LPSECURITY_ATTRIBUTES>(const_cast<void*>(security));
    return Handle<HANDLE>(::CreateMutexA(attributes, initialOwner, name));
}

DWORD GetLastError() {
    return ::GetLastError();
}

void SetLastError(DWORD error) {
    ::SetLastError(error);
}

BOOL CloseHandle(HANDLE handle) {
    return ::CloseHandle(Handle<::HANDLE>(handle));
}

// The program asks only for its own executable. A cut path always fills the
// buffer, as the call promises.
DWORD GetModuleFileNameA(HINSTANCE, char* buffer, DWORD size) {
    const std::string path = platform::ExecutablePath();
    if (path.empty()) return 0;
    if (size == 0) {
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::size_t copied = std::min<std::size_t>(path.size(), size - 1);
    std::memcpy(buffer, path.data(), copied);
    buffer[copied] = '\0';
    if (copied < path.size()) {
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    ::SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(copied);
}

HDC CreateDCA(const char* driver, const char* device, const char* output, const void* initData) {
    return Handle<HDC>(
        ::CreateDCA(driver, device, output, static_cast<const ::DEVMODEA*>(initData)));
}

int ExtEscape(HDC dc, int escape, int inputSize, const char* input, int outputSize, char* output) {
    return ::ExtEscape(Handle<::HDC>(dc), escape, inputSize, input, outputSize, output);
}

BOOL DeleteDC(HDC dc) {
    return ::DeleteDC(Handle<::HDC>(dc));
}

HWND HtmlHelpA(HWND caller, const char* file, UINT command, uintptr_t data) {
    // The help viewer keeps the file's path in a buffer of MAX_PATH
    // characters: under Wine a longer one crashes the program.
    if (winpath::Wide(file).size() >= MAX_PATH) {
        ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    return Ours(::HtmlHelpA(Native(caller), file, command, static_cast<DWORD_PTR>(data)));
}

// A named mutex lives in the session's namespace and the windows are the
// system's own: nothing here is named after the program.
void SetProgramNames(const ProgramNames&) {}

void InitializePlatform(int, char**) {
    // The templates' up-down controls and trackbar are common controls,
    // registered only on request.
    INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_UPDOWN_CLASS | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&classes);
}

int FinishPlatform(int exitCode) {
    // A windowed program without a console: everything it shows is in
    // windows, and nothing is written to standard streams.
    return exitCode;
}

}  // namespace win
