// Named locks as lock files in the user's runtime directory. A lock taken
// with flock belongs to an open file description: the kernel drops it when
// the holder closes the file or dies, so a crashed instance never blocks the
// next start, and two opens in one process already conflict.
//
// A file can be renamed or removed while locked, and the next instance
// would then lock a new file of the same name. So the holder also binds an
// abstract socket named after the runtime directory and the lock's name:
// no file operation can take that name away, and the kernel frees it when
// the holder ends. Anyone can bind an abstract name, so a start asks who
// listens there and never waits for an answer longer than a deadline.
#include "platform/named_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/runtime_folder.h"

namespace platform {
namespace {

// Accepts every connection to the listening socket `fd` and closes it at
// once, until the socket is shut down; then closes the socket. It allocates
// nothing: a thread's first allocation makes it an arena of its own, which
// costs more than everything else the thread does in a short run.
void* AnswerCallers(void* socket) {
    const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(socket));
    for (;;) {
        const int caller = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (caller >= 0) {
            close(caller);
        } else if (errno == EINVAL) {
            close(fd);  // shut down by ~HeldName
            return nullptr;
        } else if (errno != EINTR && errno != ECONNABORTED) {
            // Out of descriptors or memory for now: callers wait in the
            // queue meanwhile.
            usleep(10000);
        }
    }
}

// The bound socket, and a thread that answers its callers: a queue that
// never fills is what lets a later start tell this holder from a squatter
// whose queue is kept full. Releasing the name only shuts the socket down
// and leaves the thread to end by itself, so the end of a run never waits
// for it to be scheduled; the thread alone closes the socket, so its
// descriptor cannot be reused under an accept still running.
class HeldName {
  public:
    // Null when no thread could be started: the name is then not held.
    static std::unique_ptr<HeldName> Answering(int socketFd) {
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0) return nullptr;
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        pthread_attr_setstacksize(&attributes, kAnswererStack);
        pthread_t thread;
        const bool started =
            pthread_create(&thread, &attributes, AnswerCallers,
                           reinterpret_cast<void*>(static_cast<std::intptr_t>(socketFd))) == 0;
        pthread_attr_destroy(&attributes);
        return started ? std::unique_ptr<HeldName>(new HeldName(socketFd)) : nullptr;
    }
    // Wakes the accept with an error, which ends the thread.
    ~HeldName() { shutdown(m_socket, SHUT_RDWR); }
    HeldName(const HeldName&) = delete;
    HeldName& operator=(const HeldName&) = delete;

  private:
    explicit HeldName(int socketFd) : m_socket(socketFd) {}

    // The answerer calls little more than accept and close.
    static constexpr std::size_t kAnswererStack = 64 * 1024;

    int m_socket;
};

// How long a start waits for a place in the queue of whoever listens on the
// name. An instance of this user accepts at once, so only a listener that
// keeps its queue full (a squatter) takes this long.
constexpr std::chrono::milliseconds kNameProbeDeadline{100};
constexpr std::chrono::milliseconds kNameProbePause{2};

// The name as a file name: characters that could leave the directory or mean
// something to a shell are written as %XX.
std::string LockFileName(const char* name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string file;
    for (const char* c = name; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' ||
                           byte == '.';
        if (plain) {
            file += *c;
        } else {
            file += '%';
            file += kHex[byte >> 4];
            file += kHex[byte & 0xF];
        }
    }
    return file + ".lock";
}

// Opens the runtime directory only if it is this user's own: a real
// directory, not a link, that nobody else can write to. The lock file is then
// opened relative to this descriptor, so the directory cannot be swapped in
// between.
int OpenRuntimeDirectory(const RuntimeFolder& runtime, int& error) {
    if (runtime.path.empty()) {
        error = ENOENT;
        return -1;
    }
    if (runtime.privateFallback && mkdir(runtime.path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = errno;
        return -1;
    }
    const int directory =
        open(runtime.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0) {
        error = errno;
        return -1;
    }
    struct stat status {};
    const bool trusted = fstat(directory, &status) == 0 && S_ISDIR(status.st_mode) &&
                         status.st_uid == geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    if (!trusted) {
        close(directory);
        error = EACCES;
        return -1;
    }
    return directory;
}

// The locked file and the bound name (null where there is none).
class PosixNamedLock final : public NamedLock {
  public:
    PosixNamedLock(int file, std::unique_ptr<HeldName> name)
        : m_file(file), m_name(std::move(name)) {}
    // Closing the only descriptor of the open file releases its lock.
    ~PosixNamedLock() override { close(m_file); }
    PosixNamedLock(const PosixNamedLock&) = delete;
    PosixNamedLock& operator=(const PosixNamedLock&) = delete;

  private:
    int m_file;
    std::unique_ptr<HeldName> m_name;
};

// Whether `fileName` in `directory` still names the open `file`: removed or
// replaced between the open and the lock, it would lock a file nobody
// else can find.
bool StillNamed(int directory, const std::string& fileName, int file) {
    struct stat named {};
    struct stat opened {};
    return fstatat(directory, fileName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstat(file, &opened) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

// The abstract socket address of `owner`'s lock `fileName` in `directory`;
// false when it does not fit.
bool NameAddress(const std::string& owner, int directory, const std::string& fileName,
                 sockaddr_un& address, socklen_t& length) {
    struct stat status {};
    if (fstat(directory, &status) != 0) return false;
    const std::string name = owner + "-mutex/" + std::to_string(status.st_dev) + ":" +
                             std::to_string(status.st_ino) + "/" + fileName;
    if (name.size() + 1 > sizeof address.sun_path) return false;
    address = {};
    address.sun_family = AF_UNIX;
    // A leading NUL puts the name in the abstract namespace: no file at all.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return true;
}

// Whether a process of this user listens on the name at `address`. One of
// another user may squat it but never keeps this user's program out, nor
// holds it up: the connection is made without waiting, and a queue that
// stays full until the deadline is not that of an instance of this user.
bool HeldByThisUser(const sockaddr_un& address, socklen_t length) {
    const auto deadline = std::chrono::steady_clock::now() + kNameProbeDeadline;
    for (;;) {
        const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (probe < 0) return false;
        if (connect(probe, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
            ucred listener{};
            socklen_t size = sizeof listener;
            const bool ours = getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &listener, &size) == 0 &&
                              listener.uid == geteuid();
            close(probe);
            return ours;
        }
        const int error = errno;
        close(probe);
        // Anything but a full queue (no listener, refused) is no instance.
        if (error != EAGAIN && error != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kNameProbePause);
    }
}

// Binds the name of the lock; returns false when another instance of this
// user holds it. `holder` is the bound name, or null where none could be
// made and the file lock alone decides.
bool HoldName(const std::string& owner, int directory, const std::string& fileName,
              std::unique_ptr<HeldName>& holder) {
    holder.reset();
    sockaddr_un address{};
    socklen_t length = 0;
    if (!NameAddress(owner, directory, fileName, address, length)) return true;
    const int socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0) return true;
    if (bind(socketFd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
        listen(socketFd, SOMAXCONN) == 0) {
        holder = HeldName::Answering(socketFd);
        if (!holder) close(socketFd);  // the file lock alone decides
        return true;
    }
    const int error = errno;
    close(socketFd);
    return error != EADDRINUSE || !HeldByThisUser(address, length);
}

}  // namespace

std::unique_ptr<NamedLock> OpenNamedLock(const std::string& owner, const std::string& name,
                                         bool& heldElsewhere, int& error) {
    heldElsewhere = false;
    const int directory = OpenRuntimeDirectory(UserRuntimeFolder(owner), error);
    if (directory < 0) return nullptr;
    const std::string fileName = LockFileName(name.c_str());
    std::unique_ptr<NamedLock> lock;
    error = EACCES;
    // Another try only when the lock file was swapped under this one.
    for (int attempt = 0; attempt < 10 && lock == nullptr; ++attempt) {
        const int file =
            openat(directory, fileName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0) {
            error = errno;
            break;
        }
        struct stat status {};
        if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid()) {
            close(file);
            error = EACCES;
            break;
        }
        if (flock(file, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                heldElsewhere = true;
                lock = std::make_unique<PosixNamedLock>(file, nullptr);
            } else {
                error = errno;
                close(file);
            }
            break;
        }
        if (!StillNamed(directory, fileName, file)) {
            close(file);
            continue;
        }
        std::unique_ptr<HeldName> holder;
        heldElsewhere = !HoldName(owner, directory, fileName, holder);
        lock = std::make_unique<PosixNamedLock>(file, std::move(holder));
    }
    close(directory);
    return lock;
}

std::string NamedLockPath(const std::string& owner, const std::string& name) {
    return UserRuntimeFolder(owner).path + "/" + LockFileName(name.c_str());
}

}  // namespace platform
