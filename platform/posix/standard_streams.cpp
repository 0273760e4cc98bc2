// The process's standard streams: safe descriptors 0 to 2 from the start,
// every write checked, and text that a terminal could take for commands
// shown escaped.
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/ignored_signal.h"

namespace platform {
namespace {

// The first failed write to each stream: its errno, 0 while none failed.
int g_outputError = 0;
int g_errorOutputError = 0;

int& ErrorOf(std::FILE* stream) {
    return stream == stderr ? g_errorOutputError : g_outputError;
}

// Bytes a terminal acts on instead of showing: the C0 controls other than
// line feed and tab, DEL, and the C1 controls as UTF-8 encodes them.
std::string Escaped(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    auto escape = [&shown](unsigned char byte) {
        shown += "\\x";
        shown += kHex[byte >> 4];
        shown += kHex[byte & 0xF];
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) {
            escape(byte);
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
            escape(byte);
            escape(static_cast<unsigned char>(text[++i]));
        } else {
            shown += text[i];
        }
    }
    return shown;
}

}  // namespace

void PrepareStandardStreams() {
    g_outputError = g_errorOutputError = 0;
    // A descriptor left closed by whoever started us would be the next file
    // opened (the library's state, the instance lock), and printed text
    // would land in it. /dev/null opened read-only fills the gap: reading
    // finds nothing, and writing fails, so text lost there is still noticed.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        int filler = open("/dev/null", O_RDONLY | O_NOCTTY);
        if (filler < 0) filler = open("/", O_RDONLY | O_DIRECTORY);
        if (filler < 0) _exit(127);
        if (filler != fd) {
            // Only when a lower descriptor was taken meanwhile; keep ours.
            dup2(filler, fd);
            close(filler);
        }
    }
}

bool WriteText(std::FILE* stream, const std::string& text) {
    int& error = ErrorOf(stream);
    if (error != 0) return false;
    // A reader that went away must not end the run before the batch's
    // remaining steps: the write fails with EPIPE instead.
    const IgnoredSignal brokenPipe(SIGPIPE);
    const std::string shown = Escaped(text);
    errno = 0;
    if (std::fputs(shown.c_str(), stream) < 0 || std::fflush(stream) != 0) {
        error = errno != 0 ? errno : EIO;
        clearerr(stream);
        return false;
    }
    return true;
}

int FirstWriteError(std::FILE* stream) {
    return ErrorOf(stream);
}

}  // namespace platform
