// Appending to a file, the one file operation the program needs: the report
// file. The algorithm is written once (file_append.cpp); the platform floor
// opens the file and answers the few questions it asks of the system
// (platform/posix/, platform/win/).
#ifndef KORVAN_FRAMEWORK_FILE_APPEND_H
#define KORVAN_FRAMEWORK_FILE_APPEND_H

#include <string>

#include "platform/append_target.h"

/// The end-of-file mark of old text files, which an append writes over.
constexpr char kCtrlZ = 26;

/// Appends `bytes` to the regular file at `path`, creating it when missing.
/// Bytes that other processes append at the same time are never lost or
/// overwritten; a Ctrl-Z that still ends the file is written over; a failed
/// write removes only this run's bytes (and a file this run created).
/// Returns an empty string on success, else the reason.
std::string AppendBytesToFile(const std::string& path, const std::string& bytes);

/// The report file as the system opens it (platform/append_target.h).
using AppendTarget = platform::AppendTarget;

/// The append itself, over an opened target (tests drive it through a
/// stand-in that plays the other writers).
std::string AppendToTarget(AppendTarget& file, const std::string& bytes);

#endif  // KORVAN_FRAMEWORK_FILE_APPEND_H
