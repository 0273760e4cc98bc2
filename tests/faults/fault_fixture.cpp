/*
 * Helpers for the fault tests: describe a directory tree as text, poll until a condition holds,
 * lock a byte, and mount, bind or mark files immutable, each reporting failure as a reason string
 * and success as empty. FaultTest gives each test a scratch directory with a state path and a
 * created runtime directory. It passes these to every child run through environment variables.
 * RunKorvan layers the caller's variables over those defaults, and UseDevices must come before the
 * runs that should see the device file.
 */
#include "fault_fixture.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

namespace faults {
namespace {

// Reads errno, so it must be called straight after the failing call, before anything else can
// change it.
std::string SystemFault(const std::string& action) {
    return action + ": " + std::strerror(errno);
}

std::string DescribeEntry(const std::filesystem::path& path) {
    struct stat status {};
    // lstat describes a link itself instead of its target; an entry that is gone reads "missing"
    // rather than failing.
    if (lstat(path.c_str(), &status) != 0) return "missing";
    char mode[8];
    // Keeps permission and special bits only: a regular file of mode 0100644 shows as "0644".
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    std::string text = std::string("mode ") + mode + " uid " + std::to_string(status.st_uid) + " ";
    if (S_ISLNK(status.st_mode))
        return text + "link to " + std::filesystem::read_symlink(path).string();
    if (S_ISDIR(status.st_mode)) return text + "directory";
    if (S_ISREG(status.st_mode)) return text + "file: " + ReadFileBytes(path.string());
    return text + "other";
}

}  // namespace

std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> entries{{".", DescribeEntry(root)}};
    // Keys are relative to root, with root itself under "."; the iterator does not descend through
    // directory links, so they show only as links.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        entries[std::filesystem::relative(entry.path(), root).string()] =
            DescribeEntry(entry.path());
    }
    return entries;
}

bool WaitFor(const std::function<bool()>& condition, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        // The deadline is checked only after a failed check, so a condition already true returns
        // true even for zero seconds.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::string LockFirstByte(int fd, int command) {
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    // A one-byte range from offset 0 covers byte 0 alone; `command` chooses the lock kind and
    // whether it waits.
    if (fcntl(fd, command, &range) != 0) return SystemFault("cannot lock the first byte");
    return {};
}

std::string MountTmpfs(const std::string& directory, std::size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (mount("tmpfs", directory.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        return SystemFault("cannot mount a tmpfs on " + directory);
    }
    return {};
}

std::string BindReadOnly(const std::string& path) {
    // A bind cannot be made read-only in the call that creates it, so a separate remount applies
    // MS_RDONLY.
    if (mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        return SystemFault("cannot bind " + path + " read-only");
    }
    return {};
}

std::string SetImmutable(const std::string& path, bool immutable) {
    // O_NOFOLLOW refuses links, and O_NONBLOCK keeps a FIFO or device from holding up the open.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return SystemFault("cannot open " + path);
    int flags = 0;
    std::string fault;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        fault = SystemFault("cannot read the attributes of " + path);
    } else {
        // Other attribute bits are kept as read.
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
            fault = SystemFault("cannot change the attributes of " + path);
        }
    }
    // Closed on both paths, before the outcome is returned.
    close(fd);
    return fault;
}

// m_scratch is initialised from m_scratchDir, which the header declares first.
FaultTest::FaultTest() : m_scratch(m_scratchDir.path().string()) {
    m_stateDir = Path("state");
    m_runtimeDir = Path("run");
    // Only the runtime directory is made here; the state directory is left to the programs.
    if (mkdir(m_runtimeDir.c_str(), 0700) != 0) ADD_FAILURE() << SystemFault("mkdir");
}

ProcessOptions FaultTest::Environment() const {
    ProcessOptions options;
    options.environment = {
        {"TAVOCLOCK_STATE_DIR", m_stateDir},
        {"XDG_RUNTIME_DIR", m_runtimeDir},
        {"TAVOCLOCK_DEVICES", m_devicesFile},
    };
    return options;
}

ProcessResult FaultTest::RunKorvan(const std::vector<std::string>& arguments,
                                   ProcessOptions options) const {
    std::vector<std::string> argv{KorvanPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProcessOptions withEnvironment = Environment();
    // The caller's variables replace the defaults of the same name.
    for (const auto& [name, value] : options.environment) withEnvironment.environment[name] = value;
    withEnvironment.prepareMounts = std::move(options.prepareMounts);
    withEnvironment.afterRun = std::move(options.afterRun);
    return RunProcess(argv, withEnvironment);
}

ProcessResult FaultTest::RunProbe(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{ProbePath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProcess(argv, Environment());
}

std::map<std::string, std::string> FaultTest::ScratchSnapshot() const {
    auto entries = Snapshot(m_scratch);
    // A prefix match, so "run0" and the like, with everything below them, are dropped too.
    std::erase_if(entries, [](const auto& entry) { return entry.first.rfind("run", 0) == 0; });
    return entries;
}

void FaultTest::UseDevices(const std::string& toml) {
    m_devicesFile = Path("devices.toml");
    WriteFileBytes(*m_devicesFile, toml);
}

std::string KorvanPath() {
    // The binary paths come from build-time macros.
    return KORVAN_BINARY;
}

std::string ProbePath() {
    return CLOCKSIM_PROBE_BINARY;
}

}  // namespace faults
