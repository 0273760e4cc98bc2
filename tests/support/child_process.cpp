/*
 * Starts test programs as child processes with standard input from /dev/null, standard output and
 * error on pipes, and an environment copied from this process with the display variables removed
 * and per-run overrides applied. RunningProcess forks in its constructor, and Finish reads both
 * pipes to their end before it reaps the child and converts its status; the destructor kills and
 * reaps a child that was never finished. With prepareMounts, the forked child enters a private
 * mount namespace, prepares it, and runs the program as a child of its own so that afterRun still
 * sees the mounts. RunUnprivileged forks a child that gives up root before doing its work and
 * sends the answer back through a pipe behind a one-byte marker.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

std::string SystemFault(const std::string& action) {
    return action + ": " + std::strerror(errno);
}

// For example, exit(3) gives 3, a kill by SIGKILL (signal 9) gives 137, and any other status gives
// -1.
int StatusToExitCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// A std::map keeps one value per name, so a later assignment replaces an earlier one. Entries
// without '=' are dropped. The display variables are erased before the options are applied, and a
// nullopt option erases its variable.
std::vector<std::string> ChildEnvironment(const ProcessOptions& options) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    variables.erase("DISPLAY");
    variables.erase("WAYLAND_DISPLAY");
    for (const auto& [name, value] : options.environment) {
        if (value) {
            variables[name] = *value;
        } else {
            variables.erase(name);
        }
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : variables) result.push_back(name + "=" + value);
    return result;
}

// The pointers point into `texts`, so `texts` must outlive them and stay unchanged; the trailing
// nullptr ends the array as execve requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Runs in the forked child: never returns.
[[noreturn]] void BecomeProgram(std::vector<std::string> argv, const ProcessOptions& options) {
    std::vector<std::string> environment = ChildEnvironment(options);
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> envp = Pointers(environment);
    // Without mount preparation the child execs the program itself; if execve returns, the reason
    // goes to stderr, which is the pipe, and the child exits with 127.
    if (!options.prepareMounts) {
        execve(args[0], args.data(), envp.data());
        std::fprintf(stderr, "%s\n", SystemFault("cannot start " + argv[0]).c_str());
        _exit(127);
    }
    // The namespace is entered first and the mounts are prepared in it; the first fault stops the
    // run with kSetupFailed (125).
    std::string fault = EnterPrivateMountNamespace();
    if (fault.empty()) fault = options.prepareMounts();
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        _exit(kSetupFailed);
    }
    // The program runs in a further child so that this process survives it, runs afterRun while
    // the mounts still exist, and then passes on the program's status, or 127 when this fork
    // failed.
    const pid_t program = fork();
    if (program == 0) {
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    while (program > 0 && waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    if (options.afterRun) options.afterRun();
    _exit(program > 0 ? StatusToExitCode(status) : 127);
}

}  // namespace

RunningProcess::RunningProcess(const std::vector<std::string>& argv,
                               const ProcessOptions& options) {
    int out[2];
    int err[2];
    // Both pipes are close-on-exec, so only the copies placed on descriptors 1 and 2 survive into
    // the program.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << SystemFault("pipe");
        return;
    }
    m_pid = fork();
    if (m_pid == 0) {
        // With /dev/null as its input, a program that reads input meets end of file at once
        // instead of waiting.
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        BecomeProgram(argv, options);
    }
    // The parent closes its write ends; while any writer stayed open, Finish would never see end
    // of file.
    close(out[1]);
    close(err[1]);
    m_outFd = out[0];
    m_errFd = err[0];
    // After a failed fork the read ends are kept, so Finish still closes them; it skips waitpid
    // and returns exitCode -1.
    if (m_pid < 0) ADD_FAILURE() << SystemFault("fork");
}

RunningProcess::~RunningProcess() {
    if (m_pid > 0) {
        // The child is killed before Finish, so the reaping and closing cannot block on a program
        // that is still running.
        kill(m_pid, SIGKILL);
        Finish();
    }
}

void RunningProcess::Kill(int signal) {
    if (m_pid > 0) kill(m_pid, signal);
}

// Both pipes are polled together, so the child never blocks on a full stderr pipe while stdout is
// being drained. A pipe is closed on end of file or on a read error other than EINTR, and the loop
// ends when both are closed.
ProcessResult RunningProcess::Finish() {
    ProcessResult result;
    struct Stream {
        int fd;
        std::string* text;
    } streams[] = {{m_outFd, &result.out}, {m_errFd, &result.err}};
    for (;;) {
        pollfd polls[2];
        nfds_t count = 0;
        for (const Stream& stream : streams) {
            if (stream.fd >= 0) polls[count++] = {stream.fd, POLLIN, 0};
        }
        if (count == 0) break;
        if (poll(polls, count, -1) < 0 && errno != EINTR) break;
        for (nfds_t i = 0; i < count; ++i) {
            if (polls[i].revents == 0) continue;
            for (Stream& stream : streams) {
                if (stream.fd != polls[i].fd) continue;
                char chunk[65536];
                const ssize_t got = read(stream.fd, chunk, sizeof chunk);
                if (got > 0) {
                    stream.text->append(chunk, static_cast<std::size_t>(got));
                } else if (got == 0 || errno != EINTR) {
                    close(stream.fd);
                    stream.fd = -1;
                }
            }
        }
    }
    m_outFd = m_errFd = -1;
    int status = 0;
    if (m_pid > 0) {
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.exitCode = StatusToExitCode(status);
    }
    // With m_pid at -1 the destructor does nothing more, and a second Finish returns empty output
    // with exitCode -1.
    m_pid = -1;
    return result;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    // The temporary is finished before its destructor runs, so the destructor finds nothing left
    // to kill.
    return RunningProcess(argv, options).Finish();
}

namespace {

// Writes `text` into the file at `path`; false when it cannot.
bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A short write counts as a failure.
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

// Where a mount namespace of its own takes a privilege this process lacks
// (not root, or root in a container without it), a user namespace of its
// own grants it. The user keeps its ids there, so that the program sees the
// same owner in every file as outside.
std::string EnterOwnUserAndMountNamespace() {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        return SystemFault("cannot make a private mount namespace, nor a user namespace for one");
    }
    // Each map line is "inside outside count"; for example, uid 1000 gives "1000 1000 1", which
    // maps just that one id to itself.
    const std::string uidMap = std::to_string(uid) + " " + std::to_string(uid) + " 1";
    const std::string gidMap = std::to_string(gid) + " " + std::to_string(gid) + " 1";
    // setgroups must be denied before an unprivileged process may write gid_map, which is why it
    // is written between the two maps.
    if (!WriteProcFile("/proc/self/uid_map", uidMap) ||
        !WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/gid_map", gidMap)) {
        return SystemFault("cannot map this user into its user namespace");
    }
    return {};
}

}  // namespace

std::string EnterPrivateMountNamespace() {
    // A plain unshare is tried first, and only EPERM leads to the user-namespace route; any other
    // error is reported as it is.
    if (unshare(CLONE_NEWNS) != 0) {
        if (errno != EPERM) return SystemFault("cannot make a private mount namespace");
        if (std::string fault = EnterOwnUserAndMountNamespace(); !fault.empty()) return fault;
    }
    // Without this, mounts made here would show in the parent's namespace too.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return SystemFault("cannot make the mounts private");
    }
    return {};
}

std::optional<std::string> RunUnprivileged(const std::function<std::string()>& work,
                                           std::string& fault) {
    int result[2];
    if (pipe(result) != 0) {
        fault = SystemFault("pipe");
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(result[0]);
        // The first byte tells the parent whether the rest is `work`'s answer.
        std::string answer;
        // The groups and the gid are dropped before the uid, because once the uid is nobody the
        // process may no longer change them. A process that is not root runs `work` unchanged.
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
             setresuid(kNobody, kNobody, kNobody) != 0)) {
            // A leading '!' marks a reason and '=' marks the answer of `work`, so an empty answer
            // from `work` still differs from no answer at all.
            answer = "!" + SystemFault("cannot become the user nobody");
        } else {
            answer = "=" + work();
        }
        const bool sent =
            write(result[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        _exit(sent ? 0 : 1);
    }
    close(result[1]);
    std::string answer;
    char chunk[4096];
    ssize_t got;
    // Reading goes on until end of file, which comes when the child exits and its write end
    // closes.
    while ((got = read(result[0], chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0) answer.append(chunk, static_cast<std::size_t>(got));
    }
    close(result[0]);
    int status = 0;
    // A status other than 0, including 1 from a failed write, or an answer without even its marker
    // byte, counts as no answer.
    if (child < 0 || waitpid(child, &status, 0) != child || status != 0 || answer.empty()) {
        fault = child < 0 ? SystemFault("fork") : "the child ended without an answer";
        return std::nullopt;
    }
    if (answer[0] != '=') {
        fault = answer.substr(1);
        return std::nullopt;
    }
    return answer.substr(1);
}
