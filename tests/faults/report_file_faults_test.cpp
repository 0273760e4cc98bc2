// The report file of "korvan -printclkinfo=PATH" when the path or the disk
// works against it: a clear message on the terminal, exit status 1, and the
// file as it was, down to the byte.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "fault_fixture.h"
#include "tests/support/clock_reports.h"

namespace faults {
namespace {

// The built-in first device's report as the file receives it.
const std::string kReportBytes = OnDisk(VireoReport());

constexpr const char* kEarlierReport = "earlier report\r\n";

std::string FailureLine(const std::string& path, const std::string& reason) {
    return "Clock Info: Cannot write the clock report to \"" + path + "\": " + reason + "\n";
}

// A path of exactly `length` characters below `base`, made of directories of
// 200 characters or fewer (the last name is the file's); creates the directories.
std::string PathOfLength(const std::string& base, std::size_t length) {
    std::string path = base;
    while (length - path.size() - 1 > 200) {
        path += "/" + std::string(199, 'd');
        mkdir(path.c_str(), 0700);
    }
    return path + "/" + std::string(length - path.size() - 1, 'r');
}

class ReportFileTest : public FaultTest {
  protected:
    // The library's state directory exists from the start, so that any entry
    // that appears during a run is the report's doing.
    ReportFileTest() { EXPECT_EQ(RunProbe({"get", "0"}).exitCode, 0); }

    // Runs the report into `path` and checks the failure that must follow.
    void ExpectRefusal(const std::string& path, const std::string& reason,
                       ProcessOptions options = {}) {
        const ProcessResult run = RunKorvan({"-printclkinfo=" + path}, std::move(options));
        if (run.exitCode == kSetupFailed) GTEST_SKIP() << run.err;
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, FailureLine(path, reason));
        EXPECT_EQ(run.out, "");
    }
};

struct RefusedPath {
    const char* name;
    std::function<std::string(const std::string& scratch)> make;  // returns the path
    const char* reason;
};

const RefusedPath kRefusedPaths[] = {
    {"MissingDirectory", [](const std::string& scratch) { return scratch + "/missing/report.txt"; },
     "No such file or directory"},
    {"Directory",
     [](const std::string& scratch) {
         mkdir((scratch + "/reports").c_str(), 0700);
         return scratch + "/reports";
     },
     "Is a directory"},
    {"FileNameOf256Characters",
     [](const std::string& scratch) { return scratch + "/" + std::string(256, 'n'); },
     "File name too long"},
    {"PathOf5000Characters", [](const std::string& scratch) { return PathOfLength(scratch, 5000); },
     "File name too long"},
    {"PathOf100000Characters",
     [](const std::string& scratch) { return scratch + "/" + std::string(100000, '/') + "r"; },
     "File name too long"},
    // Nobody would ever read the report: the kernel would drop it.
    {"FifoThatNobodyReads",
     [](const std::string& scratch) {
         mkfifo((scratch + "/fifo").c_str(), 0600);
         return scratch + "/fifo";
     },
     "No program reads from the pipe"},
    // Other devices have no end to append at, or act on hardware when opened.
    {"DeviceOtherThanNull", [](const std::string&) { return "/dev/full"; }, "Not a regular file"},
    {"DeviceThatReadsBack", [](const std::string&) { return "/dev/zero"; }, "Not a regular file"},
};

void PrintTo(const RefusedPath& refused, std::ostream* out) {
    *out << refused.name;
}

class RefusedPathTest : public ReportFileTest, public ::testing::WithParamInterface<RefusedPath> {};

TEST_P(RefusedPathTest, FailsWithTheSystemsReasonAndCreatesNothing) {
    const std::string path = GetParam().make(m_scratch);
    const auto before = ScratchSnapshot();
    ExpectRefusal(path, GetParam().reason);
    EXPECT_EQ(ScratchSnapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Paths, RefusedPathTest, ::testing::ValuesIn(kRefusedPaths),
                         [](const auto& param) { return std::string(param.param.name); });

// Where a user sends a command's output, the report goes too, as it is:
// a pipe (standard output through /dev/stdout), a FIFO that a program
// reads, a terminal, or /dev/null.
TEST_F(ReportFileTest, ReportGoesIntoAPipeOnStandardOutput) {
    const ProcessResult run = RunKorvan({"-printclkinfo=/dev/stdout"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, kReportBytes);
}

TEST_F(ReportFileTest, ReportGoesToNullAndNothingIsSaid) {
    const ProcessResult run = RunKorvan({"-printclkinfo=/dev/null"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
}

// Any user can take a lock on /dev/null and keep it; no lock on a stream
// holds the report up.
TEST_F(ReportFileTest, ReportGoesToNullWhileAnotherProgramLocksIt) {
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    ASSERT_EQ(flock(null, LOCK_EX | LOCK_NB), 0);
    const ProcessResult run = RunKorvan({"-printclkinfo=/dev/null"});
    close(null);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

// The clock library's state, its lock and anything else in its folder, named
// directly, through a link or through /dev/fd/N and /proc/self/fd/N, before
// the state exists and after: refused, and nothing made or changed there,
// so that later starts can still read the state.
TEST_F(ReportFileTest, ReportAmongTheLibrarysFilesIsRefusedAndTheStateIsKept) {
    const std::string state = m_stateDir + "/state";
    const std::string roundabout =
        m_stateDir + "/../" + std::filesystem::path(m_stateDir).filename().string() + "/state";
    ASSERT_EQ(symlink(state.c_str(), Path("link-to-state").c_str()), 0);
    for (const bool stateExists : {false, true}) {
        SCOPED_TRACE(stateExists ? "with a state" : "before the state exists");
        if (stateExists) {
            ASSERT_EQ(RunProbe({"set", "0", "70200", "0"}).exitCode, 0);
        }
        const auto before = Snapshot(m_stateDir);
        for (const std::string& path : {state, m_stateDir + "/lock", m_stateDir + "/clocks.txt",
                                        roundabout, Path("link-to-state")}) {
            ExpectRefusal(path, "One of the program's own files");
        }
        int refusedAsOwn = 0;
        for (const char* folder : {"/dev/fd/", "/proc/self/fd/"}) {
            for (int fd = 3; fd < 16; ++fd) {
                const std::string path = folder + std::to_string(fd);
                const ProcessResult run = RunKorvan({"-printclkinfo=" + path});
                if (run.err == FailureLine(path, "One of the program's own files")) ++refusedAsOwn;
            }
        }
        EXPECT_GT(refusedAsOwn, 0) << "no descriptor was one of the program's own files";
        EXPECT_EQ(Snapshot(m_stateDir), before);
    }
    EXPECT_EQ(RunProbe({"get", "0"}).out, "70200 90000\n");
}

// A FIFO that a program has open but does not read from in time: the report
// fails, and says so, not that nobody reads it.
TEST_F(ReportFileTest, StreamNotReadInTimeSaysWhatHappened) {
    const std::string fifo = Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'x');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    ExpectRefusal(fifo, "The reading side did not take the report within 10 seconds");
    close(filler);
    close(reader);
}

// Everything that can be read from `fd` now, which does not wait.
std::string ReadWaiting(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<std::size_t>(got));
    return text;
}

TEST_F(ReportFileTest, ReportGoesIntoAFifoThatAProgramReads) {
    const std::string fifo = Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    const ProcessResult run = RunKorvan({"-printclkinfo=" + fifo});

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The pipe keeps what was written after the writer has gone.
    EXPECT_EQ(ReadWaiting(reader), kReportBytes);
    close(reader);
}

TEST_F(ReportFileTest, ReportGoesToATerminal) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string device = ptsname(terminal);
    // Raw, so that the terminal passes the report's bytes as they are; kept
    // open, so that the terminal stays up between the runs.
    const int user = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(user, 0);
    termios mode{};
    ASSERT_EQ(tcgetattr(user, &mode), 0);
    cfmakeraw(&mode);
    ASSERT_EQ(tcsetattr(user, TCSANOW, &mode), 0);
    fcntl(terminal, F_SETFL, O_NONBLOCK);

    const ProcessResult run = RunKorvan({"-printclkinfo=" + device});

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string shown;
    WaitFor([&] { return (shown += ReadWaiting(terminal)).size() >= kReportBytes.size(); }, 10.0);
    EXPECT_EQ(shown, kReportBytes);
    close(user);
    close(terminal);
}

// Paths past the 260 characters of the platform the program came from reach
// the system whole: nothing cuts them, so the report lands where it was sent.
class LongPathTest : public ReportFileTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(LongPathTest, ReportIsAppendedAtExactlyThatPath) {
    const std::string path = PathOfLength(m_scratch, GetParam());
    ASSERT_EQ(path.size(), GetParam());
    WriteFileBytes(path, kEarlierReport);

    const ProcessResult run = RunKorvan({"-printclkinfo=" + path});

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFileBytes(path), std::string(kEarlierReport) + kReportBytes);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongPathTest, ::testing::Values(255, 256, 4000));

TEST_F(ReportFileTest, ReadOnlyFileIsLeftWhole) {
    const std::string path = Path("report.txt");
    WriteFileBytes(path, kEarlierReport);
    ProcessOptions options;
    options.prepareMounts = [path] { return BindReadOnly(path); };
    ExpectRefusal(path, "Read-only file system", std::move(options));
    EXPECT_EQ(ReadFileBytes(path), kEarlierReport);
}

TEST_F(ReportFileTest, ImmutableFileIsLeftWhole) {
    const std::string path = Path("report.txt");
    WriteFileBytes(path, kEarlierReport);
    const ImmutableFile immutable(path);
    if (!immutable.fault().empty()) GTEST_SKIP() << immutable.fault();
    ExpectRefusal(path, "Operation not permitted");
    EXPECT_EQ(ReadFileBytes(path), kEarlierReport);
}

// Fills the file system that holds `directory` to the last byte.
std::string FillFileSystem(const std::string& directory) {
    const int fd = open((directory + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return std::string("cannot create the filler: ") + std::strerror(errno);
    const std::string block(512, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    const int error = errno;
    close(fd);
    return error == ENOSPC ? "" : std::string("filling stopped early: ") + std::strerror(error);
}

// On a full disk the append fails; the file must end exactly as it began,
// including a trailing Ctrl-Z that the report would have replaced. The
// earlier content fills whole pages, so the report needs space there is not.
class FullDiskTest : public ReportFileTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FullDiskTest, FailedAppendLeavesTheFileAsItWas) {
    const bool endsWithCtrlZ = GetParam();
    std::string earlier(8192, 'x');
    if (endsWithCtrlZ) earlier.back() = '\x1a';
    const std::string disk = Path("disk");
    const std::string path = disk + "/report.txt";
    const std::string copiedOut = Path("report-after.txt");
    ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);

    ProcessOptions options;
    options.prepareMounts = [&] {
        std::string fault = MountTmpfs(disk, 64 * 1024);
        if (!fault.empty()) return fault;
        WriteFileBytes(path, earlier);
        return FillFileSystem(disk);
    };
    // The tmpfs goes with the namespace: keep what the program left.
    options.afterRun = [&] { WriteFileBytes(copiedOut, ReadFileBytes(path)); };
    ExpectRefusal(path, "No space left on device", std::move(options));
    if (IsSkipped()) return;
    EXPECT_EQ(ReadFileBytes(copiedOut), earlier);
}

INSTANTIATE_TEST_SUITE_P(Ending, FullDiskTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "CtrlZ" : "Plain"; });

// Under a file-size limit (ulimit -f) the report that would pass it is refused
// before a byte is written, instead of the process being killed half-way.
class FileSizeLimitTest : public ReportFileTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FileSizeLimitTest, ReportPastTheLimitLeavesTheFileAsItWas) {
    std::string earlier(2000, 'x');
    if (GetParam()) earlier.back() = '\x1a';
    const std::string path = Path("report.txt");
    WriteFileBytes(path, earlier);

    const ProcessResult run = RunProcess(
        {"/usr/bin/prlimit", "--fsize=2048", "--", KorvanPath(), "-printclkinfo=" + path},
        Environment());

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, FailureLine(path, "File too large"));
    EXPECT_EQ(ReadFileBytes(path), earlier);
}

INSTANTIATE_TEST_SUITE_P(Ending, FileSizeLimitTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "CtrlZ" : "Plain"; });

TEST_F(ReportFileTest, NewFileThatCouldNotBeWrittenIsRemoved) {
    const std::string path = Path("report.txt");
    const auto before = ScratchSnapshot();
    const ProcessResult run =
        RunProcess({"/usr/bin/prlimit", "--fsize=100", "--", KorvanPath(), "-printclkinfo=" + path},
                   Environment());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, FailureLine(path, "File too large"));
    EXPECT_EQ(ScratchSnapshot(), before);
}

// Appending at the same moment as others: a shell loop's ">>" that takes no
// lock, and Korvans with runtime directories of their own (as two users
// sharing a log would have). Every line and every report lands whole.
TEST_F(ReportFileTest, ConcurrentAppendersAllLandWhole) {
    constexpr int kKorvans = 10;
    const std::string path = Path("shared.txt");
    const std::string earlier = std::string(kEarlierReport) + '\x1a';
    WriteFileBytes(path, earlier);

    std::atomic<bool> korvansDone{false};
    int foreignLines = 0;
    std::thread shellLoop([&] {
        while (!korvansDone || foreignLines < 3000) {
            char line[32];
            const int length = std::snprintf(line, sizeof line, "foreign %d\n", foreignLines);
            const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0 || write(fd, line, static_cast<std::size_t>(length)) != length) break;
            close(fd);
            ++foreignLines;
        }
    });
    std::vector<std::unique_ptr<RunningProcess>> korvans;
    for (int i = 0; i < kKorvans; ++i) {
        const std::string runtime = Path("run" + std::to_string(i));
        mkdir(runtime.c_str(), 0700);
        ProcessOptions options = Environment();
        options.environment["XDG_RUNTIME_DIR"] = runtime;
        korvans.push_back(std::make_unique<RunningProcess>(
            std::vector<std::string>{KorvanPath(), "-printclkinfo=" + path}, options));
    }
    for (auto& korvan : korvans) {
        const ProcessResult run = korvan->Finish();
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
    korvansDone = true;
    shellLoop.join();

    // Take out each foreign line in order, then each report: only the earlier
    // content may remain, with its Ctrl-Z when a foreign line came first.
    std::string rest = ReadFileBytes(path);
    std::size_t searchFrom = 0;
    for (int i = 0; i < foreignLines; ++i) {
        const std::string line = "foreign " + std::to_string(i) + "\n";
        const std::size_t at = rest.find(line, searchFrom);
        ASSERT_NE(at, std::string::npos) << "foreign line " << i << " of " << foreignLines;
        rest.erase(at, line.size());
        searchFrom = at;
    }
    int reports = 0;
    for (std::size_t at; (at = rest.find(kReportBytes)) != std::string::npos; ++reports) {
        rest.erase(at, kReportBytes.size());
    }
    EXPECT_EQ(reports, kKorvans);
    EXPECT_TRUE(rest == kEarlierReport || rest == earlier) << rest;
}

}  // namespace
}  // namespace faults
