// The running executable.
#include "platform/executable.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/win/wide_path.h"

namespace platform {

// Wine's narrow call cuts a path whose UTF-8 outgrows the buffer before the
// character that does not fit and calls that length whole. Fetched wide and
// converted here, the path is always whole.
std::string ExecutablePath() {
    std::wstring wide(MAX_PATH, L'\0');
    DWORD length = 0;
    while ((length = ::GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()))) ==
           wide.size()) {
        wide.resize(wide.size() * 2);
    }
    return winpath::Narrow(std::wstring_view(wide.data(), length));
}

}  // namespace platform
