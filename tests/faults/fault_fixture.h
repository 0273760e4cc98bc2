// Ground for the fault and hostile-input tests: the real program and the real
// simulated library run as child processes in a scratch directory of their
// own, with no display, so that every test sees what a user at a terminal sees.
#ifndef KORVAN_TESTS_FAULTS_FAULT_FIXTURE_H
#define KORVAN_TESTS_FAULTS_FAULT_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace faults {

// Every entry below `root` (relative path -> type, mode, owner and content or
// link target), to show that nothing was followed, created or overwritten.
std::map<std::string, std::string> Snapshot(const std::string& root);

// Waits, polling, until `condition` holds or `seconds` have passed.
bool WaitFor(const std::function<bool()>& condition, double seconds);

// Takes a write lock on the first byte of the open file `fd` with `command`
// (F_OFD_SETLK as the library, F_SETLK as Wine does for the Windows build's
// LockFileEx); empty on success, else the reason.
std::string LockFirstByte(int fd, int command);

// Mounts a tmpfs of `bytes` at `directory`; empty on success, else the reason.
std::string MountTmpfs(const std::string& directory, std::size_t bytes);
// Makes `path` (file or directory) read-only through a bind mount onto itself.
std::string BindReadOnly(const std::string& path);
// Sets or clears a file's immutable attribute; empty on success, else why not.
std::string SetImmutable(const std::string& path, bool immutable);

// Keeps a file immutable for its lifetime, so that the scratch directory can
// still be removed when a test stops early.
class ImmutableFile {
  public:
    explicit ImmutableFile(std::string path) : m_path(std::move(path)) {
        m_fault = SetImmutable(m_path, true);
    }
    ~ImmutableFile() {
        if (m_fault.empty()) SetImmutable(m_path, false);
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    // Empty when the file is immutable now.
    const std::string& fault() const { return m_fault; }

  private:
    std::string m_path;
    std::string m_fault;
};

class FaultTest : public ::testing::Test {
  protected:
    FaultTest();

    // Runs korvan with `arguments`; the environment points the library's
    // state and the instance lock into the scratch directory.
    ProcessResult RunKorvan(const std::vector<std::string>& arguments,
                            ProcessOptions options = {}) const;
    // Runs clocksim_probe the same way.
    ProcessResult RunProbe(const std::vector<std::string>& arguments) const;
    ProcessOptions Environment() const;

    // Writes a device file into the scratch directory and names it in
    // TAVOCLOCK_DEVICES for every later run.
    void UseDevices(const std::string& toml);

    std::string Path(const std::string& name) const { return m_scratch + "/" + name; }

    // Snapshot of the scratch directory without the runtime directory, where
    // every run of the program takes its instance lock.
    std::map<std::string, std::string> ScratchSnapshot() const;

    TempDir m_scratchDir;
    std::string m_scratch;
    std::string m_stateDir;
    std::string m_runtimeDir;
    std::optional<std::string> m_devicesFile;
};

// The real binaries under test.
std::string KorvanPath();
std::string ProbePath();

// The built-in first device's 2D clocks, as the probe prints them.
inline constexpr const char* kDefaultClocks = "81000 90000\n";

}  // namespace faults

#endif  // KORVAN_TESTS_FAULTS_FAULT_FIXTURE_H
