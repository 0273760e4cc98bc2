// Opening the device file: only a regular file is read. A FIFO waits for a
// writer, a terminal for a user and a serial port for its line, so any of
// them would stop the library's start; opening a device may also act on it.
// Each system has its own implementation file.
#ifndef KORVAN_CLOCKSIM_REGULAR_FILE_H
#define KORVAN_CLOCKSIM_REGULAR_FILE_H

#include <cstdio>
#include <string>

namespace clocksim {

inline constexpr const char* kNotRegularFileFault = "is not a regular file";

/// Opens `path` for reading in binary mode. Returns null with `fault` set to
/// kNotRegularFileFault when the path names a FIFO, a device or anything else
/// but a file, and to "cannot open: <the system's reason>" when it cannot be
/// opened. A directory is left to the read, which names the system's reason.
std::FILE* OpenRegularFile(const std::string& path, std::string& fault);

}  // namespace clocksim

#endif  // KORVAN_CLOCKSIM_REGULAR_FILE_H
