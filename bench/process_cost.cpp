// Runs commands many times, taking turns so that all of them meet the same
// load on the machine, and prints for each the median wall time, the median
// CPU time and the median and largest peak resident memory of the child, as
// the kernel accounts them.
//
//   process_cost RUNS COMMAND [ARGUMENT...] [-- COMMAND [ARGUMENT...]]...
//   -> one line per command:
//      "<median wall µs> <median CPU µs> <median peak KiB> <max peak KiB> <failed runs>"
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Sample {
    long wallMicroseconds = 0;
    long cpuMicroseconds = 0;
    long peakKib = 0;
    bool failed = false;
};

struct Samples {
    std::vector<long> walls;
    std::vector<long> cpus;
    std::vector<long> peaks;
    int failed = 0;
};

long Microseconds(const timeval& time) {
    return time.tv_sec * 1000000L + time.tv_usec;
}

Sample RunOnce(char** command) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // The command's own output is not what is measured.
        const int nothing = open("/dev/null", O_WRONLY);
        dup2(nothing, STDOUT_FILENO);
        dup2(nothing, STDERR_FILENO);
        execv(command[0], command);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    Sample sample;
    sample.wallMicroseconds =
        std::chrono::duration_cast<std::chrono::microseconds>(end - start).count();
    sample.cpuMicroseconds = Microseconds(usage.ru_utime) + Microseconds(usage.ru_stime);
    sample.peakKib = usage.ru_maxrss;
    sample.failed = !WIFEXITED(status) || WEXITSTATUS(status) == 127;
    return sample;
}

long Median(std::vector<long> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::atoi(argv[1]) <= 0 || std::strcmp(argv[2], "--") == 0) {
        std::fprintf(
            stderr,
            "usage: process_cost RUNS COMMAND [ARGUMENT...] [-- COMMAND [ARGUMENT...]]...\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    // Each command's words end where "--" stood, which becomes its null.
    std::vector<char**> commands{argv + 2};
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0 && i + 1 < argc) {
            argv[i] = nullptr;
            commands.push_back(argv + i + 1);
        }
    }
    // Warms the page cache for the commands and their libraries.
    for (char** command : commands) RunOnce(command);
    std::vector<Samples> results(commands.size());
    for (int i = 0; i < runs; ++i) {
        for (size_t c = 0; c < commands.size(); ++c) {
            const Sample sample = RunOnce(commands[c]);
            results[c].walls.push_back(sample.wallMicroseconds);
            results[c].cpus.push_back(sample.cpuMicroseconds);
            results[c].peaks.push_back(sample.peakKib);
            results[c].failed += sample.failed ? 1 : 0;
        }
    }
    for (const Samples& result : results) {
        std::printf("%ld %ld %ld %ld %d\n", Median(result.walls), Median(result.cpus),
                    Median(result.peaks),
                    *std::max_element(result.peaks.begin(), result.peaks.end()), result.failed);
    }
    return 0;
}
