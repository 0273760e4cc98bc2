#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "clocksim/regular_file.h"

namespace clocksim {
namespace {

bool MayBeRead(mode_t mode) {
    return S_ISREG(mode) || S_ISDIR(mode);
}

}  // namespace

std::FILE* OpenRegularFile(const std::string& path, std::string& fault) {
    // Looked at before the open, which could act on a device.
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && !MayBeRead(status.st_mode)) {
        fault = kNotRegularFileFault;
        return nullptr;
    }
    // O_NONBLOCK: a FIFO put in the file's place since does not wait for a writer.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        fault = std::string("cannot open: ") + std::strerror(errno);
        return nullptr;
    }
    if (fstat(descriptor, &status) != 0 || !MayBeRead(status.st_mode)) {
        close(descriptor);
        fault = kNotRegularFileFault;
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, "rb");
    if (file == nullptr) {
        fault = std::string("cannot open: ") + std::strerror(errno);
        close(descriptor);
    }
    return file;
}

}  // namespace clocksim
