// The report file on POSIX systems: what the append (framework/file_append.cpp)
// asks of the system.
//
// The file is opened with O_APPEND, so each write lands at the end as it is
// at that moment, after whatever others appended. Korvans keep out of each
// other's way with flock, which any cooperating writer can take too.
//
// Besides a regular file, the report may go where a user sends a command's
// output: a pipe or FIFO that a program reads, a terminal, or /dev/null.
// These have no end to find or to cut back; the report is simply written.
// Anything that would lose it silently (a FIFO nobody reads, which the
// kernel would fill and drop) or act on hardware (other devices) is refused.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/append_target.h"
#include "platform/posix/ignored_signal.h"

namespace platform {
namespace {

// How long to wait for another appender's lock on the report file before
// giving up: a writer that holds it for this long is stuck, and the run
// must not hang.
constexpr std::chrono::seconds kAppendLockPatience{10};
// How long a stream may take to make room for the report: a reader that
// takes this long has stopped reading, or reads too slowly to wait for.
constexpr std::chrono::seconds kStreamPatience{10};

constexpr const char* kNotRegular = "Not a regular file";
constexpr const char* kNobodyReads = "No program reads from the pipe";

std::string Reason(int error) {
    return std::strerror(error);
}

// Waits for another appender's flock on `fd`, at most kAppendLockPatience.
std::string LockPatiently(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kAppendLockPatience;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return Reason(errno);
        if (std::chrono::steady_clock::now() > deadline) return "Locked by another program";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
}

class PosixAppendTarget final : public AppendTarget {
  public:
    PosixAppendTarget(std::string path, int fd, bool created)
        : m_path(std::move(path)), m_fd(fd), m_created(created) {}
    ~PosixAppendTarget() override {
        if (m_fd >= 0) close(m_fd);
    }
    PosixAppendTarget(const PosixAppendTarget&) = delete;
    PosixAppendTarget& operator=(const PosixAppendTarget&) = delete;

    std::string Lock() override { return LockPatiently(m_fd); }

    std::string Size(int64_t& size) override {
        struct stat info {};
        if (fstat(m_fd, &info) != 0) return Reason(errno);
        size = info.st_size;
        return {};
    }

    std::string ReadByte(int64_t offset, char& byte) override {
        ssize_t got;
        do {
            got = pread(m_fd, &byte, 1, offset);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return Reason(errno);
        if (got == 0) byte = 0;  // cut by someone meanwhile: not a Ctrl-Z
        return {};
    }

    std::string Reserve(int64_t offset, int64_t length) override {
        // Past the process's file-size limit a write would stop half-way.
        rlimit limit{};
        if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            static_cast<rlim_t>(offset + length) > limit.rlim_cur) {
            return Reason(EFBIG);
        }
        // Blocks set aside beyond the end: the write then cannot run out of
        // room half-way. File systems that cannot do this are written anyway.
        if (fallocate(m_fd, FALLOC_FL_KEEP_SIZE, offset, length) != 0 &&
            (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
            return Reason(errno);
        }
        return {};
    }

    std::string AppendAtEnd(const char* data, std::size_t size, int64_t& landedAt,
                            std::size_t& written) override {
        // A size limit met anyway must fail the write, not end the process.
        const IgnoredSignal fileSizeLimit(SIGXFSZ);
        written = 0;
        ssize_t done;
        do {
            done = write(m_fd, data, size);
        } while (done < 0 && errno == EINTR);
        const int error = done < 0 ? errno : 0;
        // With O_APPEND the offset is left just after the bytes written.
        const off_t end = lseek(m_fd, 0, SEEK_CUR);
        if (done < 0) {
            landedAt = end;
            return Reason(error);
        }
        written = static_cast<std::size_t>(done);
        landedAt = end - done;
        if (end < 0) return Reason(errno);
        // A regular file takes less than asked only when it runs out of room.
        if (written < size) return Reason(ENOSPC);
        return {};
    }

    std::string OverwriteByte(int64_t offset, char byte) override {
        // With O_APPEND, Linux would append even a positioned write.
        const int flags = fcntl(m_fd, F_GETFL);
        if (flags < 0 || fcntl(m_fd, F_SETFL, flags & ~O_APPEND) != 0) return Reason(errno);
        ssize_t done;
        do {
            done = pwrite(m_fd, &byte, 1, offset);
        } while (done < 0 && errno == EINTR);
        const int error = done < 0 ? errno : done == 0 ? ENOSPC : 0;
        fcntl(m_fd, F_SETFL, flags);
        return error == 0 ? std::string() : Reason(error);
    }

    std::string CutBackIfSizeIs(int64_t expectedSize, int64_t newSize, bool& cut) override {
        int64_t size = 0;
        cut = false;
        if (std::string reason = Size(size); !reason.empty()) return reason;
        if (size != expectedSize) return {};
        if (ftruncate(m_fd, newSize) != 0) return Reason(errno);
        cut = true;
        return {};
    }

    bool Created() const override { return m_created; }

    void RemoveIfEmpty() override {
        struct stat opened {};
        struct stat named {};
        if (fstat(m_fd, &opened) == 0 && opened.st_size == 0 &&
            lstat(m_path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino) {
            unlink(m_path.c_str());
        }
    }

    std::string Close() override {
        const int fd = m_fd;
        m_fd = -1;
        // Closing the descriptor also releases the lock.
        return close(fd) == 0 ? std::string() : Reason(errno);
    }

  private:
    std::string m_path;
    int m_fd;
    bool m_created;
};

// A pipe, FIFO, terminal or /dev/null, opened without O_NONBLOCK's
// counterpart: every write waits for room at most kStreamPatience, so a
// reader that stopped reading cannot hang the run.
class StreamAppendTarget final : public AppendTarget {
  public:
    explicit StreamAppendTarget(int fd) : m_fd(fd) {}
    ~StreamAppendTarget() override {
        if (m_fd >= 0) close(m_fd);
    }
    StreamAppendTarget(const StreamAppendTarget&) = delete;
    StreamAppendTarget& operator=(const StreamAppendTarget&) = delete;

    // No lock: anyone may lock /dev/null or a terminal and keep it, and a
    // stream needs none. A pipe takes a write of up to PIPE_BUF bytes whole,
    // far more than a report, so Korvans writing into one never mix.
    std::string Lock() override { return {}; }
    // Nothing was written before, as far as this run can tell: no Ctrl-Z to
    // look for, nothing to keep room for.
    std::string Size(int64_t& size) override {
        size = 0;
        return {};
    }
    std::string ReadByte(int64_t, char& byte) override {
        byte = 0;
        return {};
    }
    std::string Reserve(int64_t, int64_t) override { return {}; }

    std::string AppendAtEnd(const char* data, std::size_t size, int64_t& landedAt,
                            std::size_t& written) override {
        // A reader that went away must fail the write, not end the process.
        const IgnoredSignal brokenPipe(SIGPIPE);
        const auto deadline = std::chrono::steady_clock::now() + kStreamPatience;
        landedAt = 0;
        written = 0;
        while (written < size) {
            const ssize_t done = write(m_fd, data + written, size - written);
            if (done > 0) {
                written += static_cast<std::size_t>(done);
                continue;
            }
            if (done < 0 && errno != EAGAIN && errno != EINTR) return Reason(errno);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return "The reading side did not take the report within " +
                       std::to_string(kStreamPatience.count()) + " seconds";
            }
            pollfd room{m_fd, POLLOUT, 0};
            poll(&room, 1, static_cast<int>(left.count()));
        }
        return {};
    }

    // What went into a stream cannot be taken back or changed.
    std::string OverwriteByte(int64_t, char) override { return Reason(ESPIPE); }
    std::string CutBackIfSizeIs(int64_t, int64_t, bool& cut) override {
        cut = false;
        return {};
    }
    bool Created() const override { return false; }
    void RemoveIfEmpty() override {}

    std::string Close() override {
        const int fd = m_fd;
        m_fd = -1;
        return close(fd) == 0 ? std::string() : Reason(errno);
    }

  private:
    int m_fd;
};

// /dev/null and terminals, by device number: other devices are not even
// opened, since opening some of them acts on hardware.
bool IsNullOrTerminalDevice(dev_t device) {
    const unsigned kind = major(device);
    const unsigned unit = minor(device);
    const bool null = kind == 1 && unit == 3;
    const bool virtualConsole = kind == 4 && unit < 64;
    const bool controllingTerminalOrConsole = kind == 5 && unit <= 1;
    const bool pseudoTerminal = kind >= 136 && kind <= 143;
    return null || virtualConsole || controllingTerminalOrConsole || pseudoTerminal;
}

// Opens what `named` (the path's target, already examined) shows as a
// stream to write the report into; null with `reason` set when it is none.
std::unique_ptr<AppendTarget> OpenStream(const std::string& path, const struct stat& named,
                                         std::string& reason) {
    const bool fifo = S_ISFIFO(named.st_mode);
    if (!fifo && !(S_ISCHR(named.st_mode) && IsNullOrTerminalDevice(named.st_rdev))) {
        reason = kNotRegular;
        return nullptr;
    }
    // Write-only and without waiting: a FIFO that nobody reads fails with
    // ENXIO here, where a read-write open would have made this run its reader.
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = fifo && errno == ENXIO ? kNobodyReads : Reason(errno);
        return nullptr;
    }
    struct stat opened {};
    const bool same = fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev &&
                      opened.st_ino == named.st_ino && opened.st_mode == named.st_mode;
    const bool writable = fifo || major(opened.st_rdev) == 1 || isatty(fd);
    if (!same || !writable) {
        close(fd);
        reason = kNotRegular;
        return nullptr;
    }
    return std::make_unique<StreamAppendTarget>(fd);
}

// Where the program keeps files for itself, such as the clock library's
// state and lock and the folder they lie in: whatever is open on a
// descriptor marked close-on-exec, as every file the program and its
// libraries open is and no inherited one is. A report written among them
// would break what the program keeps there.
class OwnFiles {
  public:
    OwnFiles() {
        DIR* descriptors = opendir("/proc/self/fd");
        if (descriptors == nullptr) return;
        while (const dirent* entry = readdir(descriptors)) {
            char* end = nullptr;
            const long other = std::strtol(entry->d_name, &end, 10);
            if (end == entry->d_name || *end != '\0' || other == dirfd(descriptors)) {
                continue;
            }
            const int flags = fcntl(static_cast<int>(other), F_GETFD);
            struct stat status {};
            if (flags >= 0 && (flags & FD_CLOEXEC) != 0 &&
                fstat(static_cast<int>(other), &status) == 0 &&
                (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))) {
                m_kept.push_back(status);
            }
        }
        closedir(descriptors);
    }

    bool Holds(const struct stat& file) const {
        for (const struct stat& kept : m_kept) {
            if (kept.st_dev == file.st_dev && kept.st_ino == file.st_ino) return true;
        }
        return false;
    }
    /// Whether `folder` is one of them, and so every file in it the program's.
    bool HoldsFolder(const std::string& folder) const {
        struct stat status {};
        return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && Holds(status);
    }

  private:
    std::vector<struct stat> m_kept;
};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The path the open reached, links followed; empty when the system cannot tell.
std::string ReachedPath(int fd) {
    char reached[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), reached, sizeof reached - 1);
    return length > 0 ? std::string(reached, static_cast<std::size_t>(length)) : std::string();
}

int OpenReport(const std::string& path, int flags) {
    // O_NONBLOCK keeps a FIFO without a reader from stalling the open.
    return open(path.c_str(), flags | O_RDWR | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
}

}  // namespace

std::unique_ptr<AppendTarget> OpenAppendTarget(const std::string& path, std::string& reason) {
    // Taken before the report is opened, so that it holds only the program's.
    const OwnFiles own;
    // Refused before anything is made there, where the name shows it.
    if (own.HoldsFolder(FolderOf(path))) {
        reason = kOwnFileReason;
        return nullptr;
    }
    // First as a new file, to know whether this run created it.
    bool created = true;
    bool createdThroughLink = false;
    int fd = OpenReport(path, O_CREAT | O_EXCL);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        // What the name shows decides how it is opened; a directory goes on
        // to the open below, which names its fault.
        struct stat named {};
        if (stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) {
            return OpenStream(path, named, reason);
        }
        fd = OpenReport(path, 0);
        // A symbolic link to a missing file: created through the link, as
        // an append would, but not removed, since the name is the link's.
        if (fd < 0 && errno == ENOENT) {
            fd = OpenReport(path, O_CREAT);
            createdThroughLink = fd >= 0;
        }
    }
    if (fd < 0) {
        reason = Reason(errno);
        return nullptr;
    }
    struct stat info {};
    const int statError = fstat(fd, &info) != 0 ? errno : 0;
    if (statError != 0 || !S_ISREG(info.st_mode)) {
        // Swapped for something else since it was examined.
        reason = statError != 0 ? Reason(statError) : kNotRegular;
        close(fd);
        return nullptr;
    }
    // Reached through a link, or through /dev/fd/N: the file itself, or the
    // folder the link led to, may be the program's own.
    const std::string reached = ReachedPath(fd);
    if (own.Holds(info) || (!reached.empty() && own.HoldsFolder(FolderOf(reached)))) {
        // What this open made there goes again, before the library meets it.
        if ((created || createdThroughLink) && info.st_size == 0 && !reached.empty()) {
            unlink(reached.c_str());
        }
        reason = kOwnFileReason;
        close(fd);
        return nullptr;
    }
    // Only a regular file comes here, so blocking writes are wanted again.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<PosixAppendTarget>(path, fd, created);
}

}  // namespace platform
