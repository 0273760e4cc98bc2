// The built program run from a terminal without a display: every run gets a
// fresh runtime directory (the single-instance lock) and a fresh state
// directory of the simulated library, and is judged by its exact output on
// stdout and stderr, its exit status and the files it leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "tests/support/child_process.h"
#include "tests/support/clock_reports.h"
#include "tests/support/temp_dir.h"
#include "winmodel/model.h"

namespace {

struct Outcome {
    std::string out;
    std::string err;
    int exitStatus = -1;

    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const Outcome& outcome) {
    return stream << "exit " << outcome.exitStatus << "\n--- stdout ---\n"
                  << outcome.out << "\n--- stderr ---\n"
                  << outcome.err;
}

Outcome RunKorvan(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{KORVAN_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProcessResult result = RunProcess(argv);
    return {std::move(result.out), std::move(result.err), result.exitCode};
}

constexpr char kNoDisplayLine[] =
    "korvan: no display to show the main dialog on; run \"korvan -help\" for the command-line "
    "options\n";

// The first built-in device, the Vireo card: engine 810.00 MHz by default,
// limits 607.50 to 1012.50 in steps of 6.75; memory 900.00.

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::filesystem::path runtime = scratch / "runtime";
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0) << std::strerror(errno);
        // The program inherits this environment: directories of this test's
        // own. The runner takes the display away, so the terminal front end.
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("TAVOCLOCK_STATE_DIR", (scratch / "state").c_str(), 1);
        unsetenv("TAVOCLOCK_DEVICES");
    }

    TempDir scratchDir;
    const std::filesystem::path& scratch = scratchDir.path();
};

TEST_F(CliTest, HelpPrintsTheUsageAndNothingElse) {
    EXPECT_EQ(RunKorvan({"-help"}), (Outcome{BatchHelpText(), "", 0}));
}

// A terminal run starts as any small C program does: the C++ runtime and the
// TOML reader are inside the program and its clock library, not loaded.
TEST_F(CliTest, TerminalRunLoadsNoSharedCxxRuntimeNorTomlLibrary) {
#ifndef KORVAN_LEAN_START
    GTEST_SKIP() << "this build links the shared C++ runtime (sanitizers)";
#endif
    setenv("LD_DEBUG", "libs", 1);
    const Outcome outcome = RunKorvan({"-viewclkinfo"});
    unsetenv("LD_DEBUG");
    EXPECT_EQ(outcome.out, VireoReport());
    EXPECT_EQ(outcome.exitStatus, 0);
    std::string loaded;
    for (size_t at = outcome.err.find("calling init: "); at != std::string::npos;
         at = outcome.err.find("calling init: ", at + 1)) {
        loaded += outcome.err.substr(at, outcome.err.find('\n', at) - at + 1);
    }
    EXPECT_NE(loaded.find("libtavoclocklib.so"), std::string::npos) << loaded;
    for (const char* library : {"libstdc++", "libgcc_s", "libtomlplusplus"}) {
        EXPECT_EQ(loaded.find(library), std::string::npos) << library << " in\n" << loaded;
    }
}

struct RunStep {
    std::vector<std::string> arguments;
    Outcome expected;
};

struct SessionCase {
    const char* name;
    std::vector<RunStep> runs;  // one after the other, on the same library state
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SessionCase& c, std::ostream* os) {
    *os << c.name;
}

class SessionTest : public CliTest, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(SessionTest, EachRunPrintsAndExitsAsExpected) {
    const std::vector<RunStep>& runs = GetParam().runs;
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("run #" + std::to_string(i + 1));
        EXPECT_EQ(RunKorvan(runs[i].arguments), runs[i].expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SessionTest,
    ::testing::Values(
        // 500.00 MHz lies below the engine's limit and is raised to it; a
        // later run still sees it, until it is restored.
        SessionCase{"KeptClockUntilRestored",
                    {{{"-engclk=50000"}, {"", "", 0}},
                     {{"-viewclkinfo"}, {VireoReport(60750), "", 0}},
                     {{"restore", "viewclkinfo"}, {VireoReport(), "", 0}}}},
        // 810.00 + 10 MHz is 820.00, which is not a step of 6.75: 816.75 is kept.
        SessionCase{"StepFromTheDefault",
                    {{{"-incsclk=10", "-viewclkinfo"}, {VireoReport(81675), "", 0}}}},
        SessionCase{"NoArgumentsAndNoDisplay", {{{}, {"", kNoDisplayLine, 1}}}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(CliTest, ReportsAreAppendedToTheFileWithCrLfLineEnds) {
    const std::filesystem::path file = scratch / "clocks.txt";
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(RunKorvan({"-printclkinfo=" + file.string()}), (Outcome{"", "", 0}));
    }
    // The second report's leading line feed leaves an empty line after the first.
    EXPECT_EQ(ReadFileBytes(file), OnDisk(VireoReport() + VireoReport()));
}

TEST_F(CliTest, TrailingCtrlZIsRemovedBeforeTheReport) {
    const std::filesystem::path file = scratch / "clocks.txt";
    WriteFileBytes(file, "earlier\r\n\x1a");
    EXPECT_EQ(RunKorvan({"printclkinfo=" + file.string()}), (Outcome{"", "", 0}));
    EXPECT_EQ(ReadFileBytes(file), "earlier\r\n" + OnDisk(VireoReport()));
}

struct BadPathCase {
    const char* name;
    std::string relativePath;
    const char* reason;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadPathCase& c, std::ostream* os) {
    *os << c.name;
}

class BadReportPathTest : public CliTest, public ::testing::WithParamInterface<BadPathCase> {};

TEST_P(BadReportPathTest, NamesThePathAndTheReasonAndCreatesNothing) {
    const std::string path = (scratch / GetParam().relativePath).string();
    EXPECT_EQ(RunKorvan({"-printclkinfo=" + path}),
              (Outcome{"",
                       "Clock Info: Cannot write the clock report to \"" + path +
                           "\": " + GetParam().reason + "\n",
                       1}));
    // Only the library's own state directory may have appeared.
    for (const auto& entry : std::filesystem::directory_iterator(scratch)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "runtime" || name == "state") << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, BadReportPathTest,
                         ::testing::Values(BadPathCase{"MissingDirectory", "missing/clocks.txt",
                                                       "No such file or directory"},
                                           BadPathCase{"FiveThousandCharacters",
                                                       std::string(5000, 'n'),
                                                       "File name too long"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(CliTest, SecondInstanceEndsAtOnceAndChangesNothing) {
    const std::string lockPath = winmodel::MutexPath("NameOfMutexObject");
    const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0) << lockPath << ": " << std::strerror(errno);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);

    const std::filesystem::path file = scratch / "clocks.txt";
    EXPECT_EQ(RunKorvan({"-engclk=70000", "-printclkinfo=" + file.string()}), (Outcome{"", "", 0}));
    EXPECT_FALSE(std::filesystem::exists(file));

    // With the first instance gone, the engine clock is still the default.
    close(lock);
    EXPECT_EQ(RunKorvan({"-viewclkinfo"}), (Outcome{VireoReport(), "", 0}));
}

// An install without GTK on a machine with a display: the module that draws
// windows cannot be loaded. One line says so and why, as without a display.
TEST_F(CliTest, DisplayWithoutTheWindowsModuleSaysWhyInOneLine) {
    const std::filesystem::path program = std::filesystem::path(KORVAN_BINARY);
    const std::filesystem::path folder = scratch / "no-gtk";
    std::filesystem::create_directory(folder);
    for (const char* file : {"korvan", "libtavoclocklib.so"}) {
        std::filesystem::copy_file(program.parent_path() / file, folder / file);
    }
    ProcessOptions options;
    options.environment["DISPLAY"] = ":97";
    const ProcessResult run = RunProcess({(folder / "korvan").string()}, options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "korvan: no display to show the main dialog on (" + folder.string() +
                           "/libkorvan-gtk.so: cannot open shared object file: No such file or "
                           "directory); run \"korvan -help\" for the command-line options\n");
}

TEST_F(CliTest, FailedLibraryStartPrintsTheReasonAndEndsWithOne) {
    const std::filesystem::path devices = scratch / "devices.toml";
    WriteFileBytes(devices,
                   "[[device]]\n"
                   "name = \"Card\"\n"
                   "\n"
                   "[device.clocks_2d]\n"
                   "engine = { default = 81000, min = 60750 }\n"
                   "memory = { default = 90000, min = 72000, max = 108000 }\n");
    setenv("TAVOCLOCK_DEVICES", devices.c_str(), 1);
    // The dialog stays open after the failure, and with no display and no
    // user it cannot be used: the run ends there.
    EXPECT_EQ(RunKorvan({"-engclk=70000", "-viewclkinfo"}),
              (Outcome{"Failed: " + devices.string() +
                           ": line 5: device 1 (\"Card\"): missing 'clocks_2d.engine.max'\n",
                       kNoDisplayLine, 1}));
}

}  // namespace
