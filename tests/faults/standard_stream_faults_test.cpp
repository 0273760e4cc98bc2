// Korvan started with its standard streams closed, full or unread: nothing
// it prints lands in its own files, and text that could not be shown ends
// the run with status 1.
#include <fcntl.h>
#include <unistd.h>

#include "fault_fixture.h"

namespace faults {
namespace {

class StandardStreamTest : public FaultTest {
  protected:
    // Runs korvan through the shell, so that `redirections` apply to it.
    ProcessResult RunRedirected(const std::string& redirections,
                                const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" " + redirections,
                                      KorvanPath()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunProcess(argv, Environment());
    }
};

struct ClosedStreamsCase {
    const char* name;
    const char* redirections;
    std::vector<std::string> arguments;
};

void PrintTo(const ClosedStreamsCase& closedCase, std::ostream* out) {
    *out << closedCase.name;
}

class ClosedStreamsTest : public StandardStreamTest,
                          public ::testing::WithParamInterface<ClosedStreamsCase> {};

// The files opened first would get the closed descriptors: the library's
// state and lock, the instance lock; printed text used to land in them.
TEST_P(ClosedStreamsTest, PrintedTextLandsInNoFileAndCountsAsLost) {
    ASSERT_EQ(RunProbe({"get", "0"}).exitCode, 0);
    std::vector<std::string> arguments = GetParam().arguments;
    for (std::string& argument : arguments) {
        if (argument == "-printclkinfo=MISSING") argument = "-printclkinfo=" + Path("no/report");
    }
    const ProcessResult run = RunRedirected(GetParam().redirections, arguments);
    EXPECT_EQ(run.exitCode, 1);

    for (const auto& [name, entry] : Snapshot(m_scratch)) {
        for (const char* printed : {"COMMAND:", "Clock Info", "Current Clock", "no display"}) {
            EXPECT_EQ(entry.find(printed), std::string::npos) << name << " holds " << entry;
        }
    }
    const ProcessResult next = RunKorvan({"-viewclkinfo"});
    EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
    EXPECT_EQ(next.err, "");
}

const ClosedStreamsCase kClosedStreamsCases[] = {
    {"HelpAllClosed", "<&- >&- 2>&-", {"-help"}},
    {"ReportAllClosed", "<&- >&- 2>&-", {"-viewclkinfo"}},
    {"WarningAllClosed", "<&- >&- 2>&-", {"-engclk=70000", "-printclkinfo=MISSING"}},
    {"WarningOutputsClosed", ">&- 2>&-", {"-engclk=70000", "-printclkinfo=MISSING"}},
    {"WarningErrorClosed", "<&- 2>&-", {"-engclk=70000", "-printclkinfo=MISSING"}},
    {"NoDisplayAllClosed", "<&- >&- 2>&-", {}},
};

INSTANTIATE_TEST_SUITE_P(Runs, ClosedStreamsTest, ::testing::ValuesIn(kClosedStreamsCases),
                         [](const auto& param) { return std::string(param.param.name); });

struct LostOutputCase {
    const char* name;
    const char* redirections;
    std::vector<std::string> arguments;
    const char* err;
};

void PrintTo(const LostOutputCase& lostCase, std::ostream* out) {
    *out << lostCase.name;
}

class LostOutputTest : public StandardStreamTest,
                       public ::testing::WithParamInterface<LostOutputCase> {};

TEST_P(LostOutputTest, EndsWithStatus1AndSaysWhy) {
    const ProcessResult run = RunRedirected(GetParam().redirections, GetParam().arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, GetParam().err);
}

const LostOutputCase kLostOutputCases[] = {
    {"ReportIntoAFullDevice",
     ">/dev/full",
     {"-viewclkinfo"},
     "korvan: cannot write to standard output: No space left on device\n"},
    {"HelpIntoAClosedOutput",
     ">&-",
     {"-help"},
     "korvan: cannot write to standard output: Bad file descriptor\n"},
    // With standard error gone too, the status alone tells.
    {"ReportWithBothOutputsClosed", ">&- 2>&-", {"-viewclkinfo"}, ""},
};

INSTANTIATE_TEST_SUITE_P(Runs, LostOutputTest, ::testing::ValuesIn(kLostOutputCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A reader that stopped reading (as "| head -c1" does) does not cut the batch
// short: the voltage step after the report still happens. The report was
// lost, so the status is 1, but the reader's choice is not an error to print.
TEST_F(StandardStreamTest, ClosedPipeLosesTheReportButNotTheLaterSteps) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    close(pipeEnds[0]);
    const ProcessResult run =
        RunRedirected(">&" + std::to_string(pipeEnds[1]), {"-viewclkinfo", "-incvolt"});
    close(pipeEnds[1]);

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "");
    // One more step from the 1.125 V that the batch's step left.
    const ProcessResult volts = RunProbe({"raise", "0", "vddc", "1"});
    EXPECT_EQ(volts.out, "1.150000\n") << volts.err;
}

// Bytes a terminal would act on (an escape sequence, a carriage return)
// reach it escaped, and so does a line feed in a path, which could fake a
// line of the program's own.
TEST_F(StandardStreamTest, ControlCharactersInAMessageAreShownEscaped) {
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"\x1b[31mred\r\x7f\xc2\x9b", "\\x1B[31mred\\x0D\\x7F\\xC2\\x9B"},
        {"a\nClock Info: fake\tb", "a\\x0AClock Info: fake\\x09b"},
    };
    for (const auto& c : cases) {
        const ProcessResult run = RunKorvan({"-printclkinfo=" + Path("no/") + c.name});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "Clock Info: Cannot write the clock report to \"" + Path("no/") +
                               c.shown + "\": No such file or directory\n");
    }
}

}  // namespace
}  // namespace faults
