// The running executable, and modules loaded from beside it.
#ifndef KORVAN_PLATFORM_EXECUTABLE_H
#define KORVAN_PLATFORM_EXECUTABLE_H

#include <string>

namespace platform {

/// The running executable's full path, however long; empty when the system
/// cannot tell.
std::string ExecutablePath();

/// Loads the module `fileName` from the executable's folder for the rest of
/// the process. Null with `reason` set when it cannot.
void* LoadModuleBesideExecutable(const std::string& fileName, std::string& reason);

/// The function `name` of a loaded module, or null.
void* ModuleEntry(void* module, const char* name);

}  // namespace platform

#endif  // KORVAN_PLATFORM_EXECUTABLE_H
