// Runs a program as a child process, the way every test that starts one does:
// standard input from /dev/null, both output streams captured, and no display
// in its environment, so it meets what a user at a terminal meets.
#ifndef KORVAN_TESTS_SUPPORT_CHILD_PROCESS_H
#define KORVAN_TESTS_SUPPORT_CHILD_PROCESS_H

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct ProcessResult {
    int exitCode = -1;  // 128 + signal when killed by a signal
    std::string out;
    std::string err;
};

struct ProcessOptions {
    // Variables set (or, with nullopt, removed) on top of this process's
    // environment. DISPLAY and WAYLAND_DISPLAY are always removed.
    std::map<std::string, std::optional<std::string>> environment;
    // Runs in a private mount namespace of the child before the program
    // starts; returns an empty string when ready, else why it could not be
    // done (the run then ends with kSetupFailed and the reason on stderr).
    std::function<std::string()> prepareMounts;
    // Runs in that namespace after the program has ended, while its mounts
    // still exist: the place to copy out what a test wants to inspect.
    std::function<void()> afterRun;
};

inline constexpr int kSetupFailed = 125;

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// A child whose standard output is read while it runs.
class RunningProcess {
  public:
    RunningProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});
    ~RunningProcess();
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // The read end of the child's standard output, to wait on before Finish.
    int outputFd() const { return m_outFd; }
    void Kill(int signal);
    // Waits for the end and returns everything it printed.
    ProcessResult Finish();

  private:
    pid_t m_pid = -1;
    int m_outFd = -1;
    int m_errFd = -1;
};

// Enters a private mount namespace in the calling process (a forked child):
// empty on success, else the reason.
std::string EnterPrivateMountNamespace();

// The user that tests run as when root must not be, and that owns what a
// test plants as another user's.
inline constexpr uid_t kNobody = 65534;

// Runs `work` in a forked child that file permissions bind: when this
// process is root, the child first becomes the user nobody (uid and gid
// kNobody, no other groups), so that tests of refused permissions also run
// where the tests run as root (CI). Returns what `work` returned, or nullopt
// with the reason in `fault` when the child could not give up root.
std::optional<std::string> RunUnprivileged(const std::function<std::string()>& work,
                                           std::string& fault);

#endif  // KORVAN_TESTS_SUPPORT_CHILD_PROCESS_H
