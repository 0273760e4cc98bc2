// The state store's hooks on POSIX systems: a private directory owned by the
// user, a locked lock file and rename() for atomic replacement. Every path
// is opened relative to the checked directory and never through a symbolic
// link.
//
// The lock is an open-file-description lock on the first byte of `lock`, the
// byte the Windows build locks with LockFileEx: Wine turns that into a POSIX
// record lock, which this lock conflicts with, so a Linux and a Windows build
// sharing one folder keep out of each other's changes. Between Linux
// processes an flock on the folder itself is taken as well: removing `lock`
// while one process holds it would let the next lock a new file, but no file
// operation takes the folder's lock away.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "clocksim/state_store_core.h"
#include "platform/runtime_folder.h"

namespace clocksim {
namespace {

std::string ErrnoFault(const char* action) {
    return std::string(action) + ": " + std::strerror(errno);
}

std::string OpenFault(const char* action) {
    if (errno == ELOOP) return "is a symbolic link, which is never followed";
    return ErrnoFault(action);
}

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Empty when the file belongs to this user.
std::string OwnershipFault(const struct stat& status) {
    if (status.st_uid == geteuid()) return {};
    return ForeignOwnerFault(std::to_string(status.st_uid), std::to_string(geteuid()));
}

class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void Reset(int fd = -1) {
        if (m_fd >= 0) close(m_fd);
        m_fd = fd;
    }
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

  private:
    int m_fd;
};

FileVersion VersionOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev),
            static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size),
            status.st_mtim.tv_sec,
            status.st_mtim.tv_nsec,
            status.st_ctim.tv_sec,
            status.st_ctim.tv_nsec};
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Creates the folder if needed and opens it, checked as OpenStateFolder
// promises; -1 with `fault` set when it is not fit.
int OpenCheckedFolder(const std::string& directory, std::string& fault) {
    const auto fail = [&fault](std::string why) {
        fault = std::move(why);
        return -1;
    };
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail(ErrnoFault("cannot create the state directory"));
    }
    struct stat linkStatus {};
    if (lstat(directory.c_str(), &linkStatus) != 0) {
        return fail(ErrnoFault("cannot examine the state directory"));
    }
    if (S_ISLNK(linkStatus.st_mode)) {
        return fail("the state directory is a symbolic link, which is never followed");
    }
    if (!S_ISDIR(linkStatus.st_mode)) return fail("the state directory is not a directory");
    Descriptor directoryFd(
        open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directoryFd.valid()) return fail(OpenFault("cannot open the state directory"));
    struct stat status {};
    if (fstat(directoryFd.get(), &status) != 0) {
        return fail(ErrnoFault("cannot examine the state directory"));
    }
    if (status.st_dev != linkStatus.st_dev || status.st_ino != linkStatus.st_ino) {
        return fail("the state directory was replaced while it was being checked");
    }
    if (std::string owner = OwnershipFault(status); !owner.empty()) {
        return fail("the state directory " + owner);
    }
    if ((status.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR)) {
        return fail(std::string(kNotWritableFault) + " (mode " + ModeText(status.st_mode) + ")");
    }
    if (status.st_mode & (S_IWGRP | S_IWOTH)) {
        return fail("the state directory can be written by other users (mode " +
                    ModeText(status.st_mode) + "); it must be private");
    }
    return directoryFd.Release();
}

class PosixStateStore final : public StateStoreCore {
  public:
    PosixStateStore(const std::string& directory, int directoryFd)
        : StateStoreCore(directory), m_directoryFd(directoryFd) {}

    bool OpenLockFile(std::string& fault) override {
        m_lockFd.Reset(openat(m_directoryFd.get(), kLockName,
                              O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
        if (!m_lockFd.valid()) {
            fault = OpenFault("cannot open");
            return false;
        }
        struct stat status {};
        if (fstat(m_lockFd.get(), &status) != 0) {
            fault = ErrnoFault("cannot examine");
        } else if (!S_ISREG(status.st_mode)) {
            fault = "is not a regular file";
        } else {
            fault = OwnershipFault(status);
        }
        return fault.empty();
    }

    void Unlock() override {
        flock(m_directoryFd.get(), LOCK_UN);
        SetFirstByteLock(F_UNLCK);
    }

  protected:
    // One try at both locks.
    LockAttempt TryLock(std::string& fault) override {
        if (!SetFirstByteLock(F_WRLCK)) {
            if (errno == EAGAIN || errno == EACCES || errno == EINTR) return LockAttempt::kHeld;
            fault = ErrnoFault("cannot lock");
            return LockAttempt::kFailed;
        }
        if (!LockStillNamed()) {
            SetFirstByteLock(F_UNLCK);
            if (!OpenLockFile(fault)) {
                // Said of the state file otherwise, where the change is refused.
                fault = "the lock file " + PathInFolder(kLockName) + ": " + fault;
                return LockAttempt::kFailed;
            }
            return LockAttempt::kRetryNow;
        }
        // A file system that cannot lock a folder leaves the file's lock alone in charge.
        if (flock(m_directoryFd.get(), LOCK_EX | LOCK_NB) != 0 &&
            (errno == EWOULDBLOCK || errno == EINTR)) {
            SetFirstByteLock(F_UNLCK);
            return LockAttempt::kHeld;
        }
        return LockAttempt::kLocked;
    }

    // A removed folder keeps no links; a replaced one is another folder
    // under the same path.
    bool FolderStillNamed() override {
        struct stat opened {};
        struct stat named {};
        return fstat(m_directoryFd.get(), &opened) == 0 && opened.st_nlink > 0 &&
               lstat(Directory().c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
               named.st_ino == opened.st_ino;
    }

    bool ReopenFolder(std::string& fault) override {
        const int directoryFd = OpenCheckedFolder(Directory(), fault);
        if (directoryFd < 0) return false;
        m_seenFile.Reset();
        m_directoryFd.Reset(directoryFd);
        if (OpenLockFile(fault)) return true;
        fault = "the lock file " + PathInFolder(kLockName) + ": " + fault;
        return false;
    }

    StateLook ReadUnlessSeen(const FileVersion* seen, std::string& text) override {
        struct stat status {};
        if (fstatat(m_directoryFd.get(), kStateName, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return {StateLook::Kind::kMissing, {}, {}};
            return Fault(ErrnoFault("cannot examine"));
        }
        if (seen && VersionOf(status) == *seen) return {StateLook::Kind::kUnchanged, {}, {}};
        if (S_ISLNK(status.st_mode)) return Fault("is a symbolic link, which is never followed");
        // O_NONBLOCK: a FIFO planted under the state file's name must not hang us.
        Descriptor file(openat(m_directoryFd.get(), kStateName,
                               O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (!file.valid()) {
            if (errno == ENOENT) return {StateLook::Kind::kMissing, {}, {}};
            return Fault(OpenFault("cannot open"));
        }
        if (fstat(file.get(), &status) != 0) return Fault(ErrnoFault("cannot examine"));
        if (!S_ISREG(status.st_mode)) return Fault("is not a regular file");
        if (std::string owner = OwnershipFault(status); !owner.empty()) return Fault(owner);
        if (status.st_size > static_cast<off_t>(kMaxStateBytes))
            return Fault("too large to be a state file");

        char chunk[4096];
        for (;;) {
            const ssize_t got = read(file.get(), chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return Fault(ErrnoFault("cannot read"));
            if (got == 0) break;
            text.append(chunk, static_cast<std::size_t>(got));
            if (text.size() > kMaxStateBytes) return Fault("too large to be a state file");
        }
        m_seenFile.Reset(file.Release());
        return {StateLook::Kind::kContent, {}, VersionOf(status)};
    }

    // Nothing holds a file against a rename here, so a write is never busy.
    WriteOutcome WriteState(std::string_view text, std::string& fault,
                            std::optional<FileVersion>& written) override {
        // A temporary file left by a process killed mid-write is stale: only
        // the lock holder writes it.
        if (unlinkat(m_directoryFd.get(), kTempName, 0) != 0 && errno != ENOENT) {
            fault = ErrnoFault("cannot remove the stale temporary file");
            return WriteOutcome::kFailed;
        }
        Descriptor file(openat(m_directoryFd.get(), kTempName,
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.valid()) {
            fault = ErrnoFault("cannot create a temporary file");
            return WriteOutcome::kFailed;
        }
        if (!WriteAll(file.get(), text) || fsync(file.get()) != 0 ||
            renameat(m_directoryFd.get(), kTempName, m_directoryFd.get(), kStateName) != 0) {
            fault = ErrnoFault("cannot write");
            unlinkat(m_directoryFd.get(), kTempName, 0);
            return WriteOutcome::kFailed;
        }
        // Makes the rename itself survive a power cut; the data already does.
        fsync(m_directoryFd.get());
        // Examined after the rename, which may touch the file's change time.
        struct stat status {};
        if (fstat(file.get(), &status) == 0) {
            m_seenFile.Reset(file.Release());
            written = VersionOf(status);
        }
        return WriteOutcome::kWritten;
    }

    // Holding the seen file open keeps its inode number from being reused by
    // a later state file, so comparing versions cannot be fooled.
    void ForgetSeen() override { m_seenFile.Reset(); }

  private:
    static StateLook Fault(std::string fault) {
        return {StateLook::Kind::kFailed, std::move(fault), {}};
    }

    bool SetFirstByteLock(short type) {
        struct flock range {};
        range.l_type = type;
        range.l_whence = SEEK_SET;
        range.l_start = 0;
        range.l_len = 1;
        return fcntl(m_lockFd.get(), F_OFD_SETLK, &range) == 0;
    }

    // Whether `lock` still names the open lock file: removed or replaced, it
    // is a file that the next process no longer finds.
    bool LockStillNamed() const {
        struct stat named {};
        struct stat opened {};
        return fstatat(m_directoryFd.get(), kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
               fstat(m_lockFd.get(), &opened) == 0 && named.st_dev == opened.st_dev &&
               named.st_ino == opened.st_ino;
    }

    Descriptor m_directoryFd;
    Descriptor m_lockFd;
    Descriptor m_seenFile;
};

}  // namespace

const PathRules kPathRules{'/', "/", 1};

std::string DefaultStateDirectory() {
    // In the session's runtime folder, a folder of the library's own; without
    // one, the library's private folder under /tmp is the state folder.
    const platform::RuntimeFolder runtime = platform::UserRuntimeFolder("tavoclock");
    return runtime.privateFallback ? runtime.path : runtime.path + "/tavoclock";
}

// The folder is used through the descriptor opened for it, and opened again
// by its path only when it was removed: a relative path is made absolute
// now, so that it still names the same place then.
bool ResolveStateDirectory(std::string& directory, std::string& fault) {
    if (directory.empty() || directory.front() == '/') return true;
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr) {
        fault = ErrnoFault("cannot resolve the state directory's path");
        return false;
    }
    directory = std::string(here) + (std::string_view(here) == "/" ? "" : "/") + directory;
    return true;
}

void PauseBeforeRetry(std::chrono::milliseconds pause) {
    std::this_thread::sleep_for(pause);
}

std::unique_ptr<StateStoreCore> OpenStateFolder(const std::string& directory, std::string& fault) {
    const int directoryFd = OpenCheckedFolder(directory, fault);
    if (directoryFd < 0) return nullptr;
    return std::make_unique<PosixStateStore>(directory, directoryFd);
}

}  // namespace clocksim
