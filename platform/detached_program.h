// Starting another program that runs on its own, as a viewer of a file.
#ifndef KORVAN_PLATFORM_DETACHED_PROGRAM_H
#define KORVAN_PLATFORM_DETACHED_PROGRAM_H

#include <optional>
#include <string>

namespace platform {

/// Whether `path` opens as a regular file that this process can read.
bool IsReadableRegularFile(const char* path);

/// `program` as the shell would run it: a name is looked up in PATH, a path
/// is taken as it is; nothing when no executable file answers to it.
std::optional<std::string> FindProgram(const std::string& program);

/// Starts `program file` detached from this process, in a session of its
/// own, so that it never stays a zombie of ours; true when it started.
bool StartDetached(const std::string& program, const char* file);

}  // namespace platform

#endif  // KORVAN_PLATFORM_DETACHED_PROGRAM_H
