#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: io.h's handles are its.
#include <io.h>

#include <cerrno>
#include <cstring>

#include "clocksim/regular_file.h"
#include "platform/win/wide_path.h"

namespace clocksim {

std::FILE* OpenRegularFile(const std::string& path, std::string& fault) {
    // Decided by the name, before the open: opening a serial port may wait
    // for its line, and it raises the port's control lines.
    const std::wstring full = winpath::FullPath(winpath::Wide(path));
    if (!full.empty() && !winpath::IsFileSystemPath(full)) {
        fault = kNotRegularFileFault;
        return nullptr;
    }
    std::FILE* file = _wfopen(winpath::SystemPath(path).c_str(), L"rb");
    if (file == nullptr) {
        fault = std::string("cannot open: ") + std::strerror(errno);
        return nullptr;
    }
    // A pipe reached through a share, or a FIFO under Wine, has a file
    // system's name: its handle tells what it is.
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK) {
        std::fclose(file);
        fault = kNotRegularFileFault;
        return nullptr;
    }
    return file;
}

}  // namespace clocksim
