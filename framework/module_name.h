// How a program is named after its executable, the same for the application
// object and for the provider's own captions.
#ifndef KORVAN_FRAMEWORK_MODULE_NAME_H
#define KORVAN_FRAMEWORK_MODULE_NAME_H

#include <string>

/// The file name of `path` without its directory and its last extension:
/// "/opt/tools/my.clock.exe" gives "my.clock".
std::string NameFromModulePath(const std::string& path);

/// The running executable's full path, however long: a buffer of MAX_PATH
/// bytes cuts a path of MAX_PATH characters once they take more than one
/// byte each, as every character of a Chinese folder's name does in UTF-8.
std::string ModuleFilePath();

#endif  // KORVAN_FRAMEWORK_MODULE_NAME_H
