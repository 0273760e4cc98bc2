/*
 * Names a program after a path, and fetches the running executable's path, growing the buffer
 * until the whole path fits.
 */
#include "framework/module_name.h"

#include "framework/win.h"

std::string NameFromModulePath(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // dot > 0 keeps a name that only starts with a dot, such as ".profile", whole.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

std::string ModuleFilePath() {
    std::string path(win::MAX_PATH, '\0');
    for (;;) {
        const win::DWORD length =
            win::GetModuleFileNameA(nullptr, path.data(), static_cast<win::DWORD>(path.size()));
        // A cut path fills the buffer: the length equals its size.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        // The buffer grows from 260 to 520, then to 1040 bytes.
        path.resize(path.size() * 2);
    }
}
