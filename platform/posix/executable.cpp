// The running executable, and modules loaded from beside it.
#include "platform/executable.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace platform {

std::string ExecutablePath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// The module's functions and those of the libraries it needs are bound when
// first called, as in any program linked with them: binding every symbol up
// front would slow the start.
void* LoadModuleBesideExecutable(const std::string& fileName, std::string& reason) {
    const std::string executable = ExecutablePath();
    const std::string path = executable.substr(0, executable.find_last_of('/') + 1) + fileName;
    void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (module == nullptr) reason = dlerror();
    return module;
}

void* ModuleEntry(void* module, const char* name) {
    return dlsym(module, name);
}

}  // namespace platform
