#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: io.h's handles are its.
#include <io.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "clocksim/regular_file.h"

namespace clocksim {
namespace {

// Whether the full path is one of the file system's: "C:\...", a share
// "\\server\share\..." or their long forms "\\?\C:\..." and "\\?\UNC\...".
// The system turns a device name, wherever it stands ("COM1", "nul.txt",
// "C:\dir\con"), into the device namespace "\\.\COM1" instead.
bool IsFileSystemPath(std::string_view full) {
    constexpr std::string_view kLongPrefix = R"(\\?\)";
    if (full.starts_with(kLongPrefix)) {
        full.remove_prefix(kLongPrefix.size());
        if (full.starts_with(R"(UNC\)")) return true;
    } else if (full.starts_with(R"(\\)")) {
        return !full.starts_with(R"(\\.\)");
    }
    if (full.size() < 3 || full[1] != ':' || full[2] != '\\') return false;
    return (full[0] >= 'A' && full[0] <= 'Z') || (full[0] >= 'a' && full[0] <= 'z');
}

std::string FullPath(const std::string& path) {
    std::string full(MAX_PATH, '\0');
    DWORD length =
        GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length =
            GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    full.resize(length < full.size() ? length : 0);
    return full;
}

}  // namespace

std::FILE* OpenRegularFile(const std::string& path, std::string& fault) {
    // Decided by the name, before the open: opening a serial port may wait
    // for its line, and it raises the port's control lines.
    const std::string full = FullPath(path);
    if (!full.empty() && !IsFileSystemPath(full)) {
        fault = kNotRegularFileFault;
        return nullptr;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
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
