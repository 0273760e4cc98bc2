// The process's standard streams as the terminal front end writes to them.
#ifndef KORVAN_WINMODEL_STANDARD_STREAMS_H
#define KORVAN_WINMODEL_STANDARD_STREAMS_H

#include <cstdio>
#include <string>

namespace winmodel::detail {

/// Puts /dev/null on each of descriptors 0 to 2 that is closed, before the
/// process opens anything else, and starts the run with nothing lost.
void PrepareStandardStreams();

/// Writes `text` to stdout or stderr with control characters escaped.
/// Returns false when it was lost; win::FinishPlatform then turns a
/// successful exit status into 1.
bool WriteText(std::FILE* stream, const std::string& text);

}  // namespace winmodel::detail

#endif  // KORVAN_WINMODEL_STANDARD_STREAMS_H
