// The process's standard streams as a program on a terminal writes to them.
// Only POSIX programs have them: on Windows the program has no console.
#ifndef KORVAN_PLATFORM_STANDARD_STREAMS_H
#define KORVAN_PLATFORM_STANDARD_STREAMS_H

#include <cstdio>
#include <string>

namespace platform {

/// Puts /dev/null on each of descriptors 0 to 2 that is closed, before the
/// process opens anything else, and starts the run with nothing lost.
void PrepareStandardStreams();

/// Writes `text` to stdout or stderr with control characters escaped.
/// Returns false when it was lost, as is every later write to the stream.
bool WriteText(std::FILE* stream, const std::string& text);

/// The error (errno) of the first write to stdout or stderr that failed
/// since PrepareStandardStreams; 0 while none did.
int FirstWriteError(std::FILE* stream);

}  // namespace platform

#endif  // KORVAN_PLATFORM_STANDARD_STREAMS_H
