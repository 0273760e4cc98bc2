#include "tests/support/child_process.h"

#include <fcntl.h>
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

int StatusToExitCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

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
    if (!options.prepareMounts) {
        execve(args[0], args.data(), envp.data());
        std::fprintf(stderr, "%s\n", SystemFault("cannot start " + argv[0]).c_str());
        _exit(127);
    }
    std::string fault = EnterPrivateMountNamespace();
    if (fault.empty()) fault = options.prepareMounts();
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        _exit(kSetupFailed);
    }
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
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << SystemFault("pipe");
        return;
    }
    m_pid = fork();
    if (m_pid == 0) {
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        BecomeProgram(argv, options);
    }
    close(out[1]);
    close(err[1]);
    m_outFd = out[0];
    m_errFd = err[0];
    if (m_pid < 0) ADD_FAILURE() << SystemFault("fork");
}

RunningProcess::~RunningProcess() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        Finish();
    }
}

void RunningProcess::Kill(int signal) {
    if (m_pid > 0) kill(m_pid, signal);
}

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
    m_pid = -1;
    return result;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    return RunningProcess(argv, options).Finish();
}

std::string EnterPrivateMountNamespace() {
    if (unshare(CLONE_NEWNS) != 0) return SystemFault("cannot make a private mount namespace");
    // Without this, mounts made here would show in the parent's namespace too.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return SystemFault("cannot make the mounts private");
    }
    return {};
}
