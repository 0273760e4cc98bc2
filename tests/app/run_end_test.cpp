// How a run ends: every case of the exit-status table, with what is said last.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "app/clock_app.h"

namespace {

struct RunEndCase {
    const char* name;
    RunOutcome outcome;
    int status;
    std::vector<std::string> messages;
};

void PrintTo(const RunEndCase& runEndCase, std::ostream* out) {
    *out << runEndCase.name;
}

enum class Fact { kAnotherInstance, kLibraryFailed, kReportNotWritten, kNoUser, kNoDisplay };

RunOutcome With(std::initializer_list<Fact> facts) {
    RunOutcome outcome;
    for (const Fact fact : facts) {
        switch (fact) {
            case Fact::kAnotherInstance:
                outcome.anotherInstanceRunning = true;
                break;
            case Fact::kLibraryFailed:
                outcome.clockLibraryFailed = true;
                break;
            case Fact::kReportNotWritten:
                outcome.reportFileNotWritten = true;
                break;
            case Fact::kNoUser:
                outcome.platform.noUserCanAnswer = true;
                break;
            case Fact::kNoDisplay:
                outcome.platform.noDisplay = true;
                break;
        }
    }
    return outcome;
}

// A terminal run whose standard output lost text for `failure` (empty when
// only standard error lost some).
RunOutcome LosingOutput(const char* failure, bool readerLeft = false,
                        std::initializer_list<Fact> facts = {}) {
    RunOutcome outcome = With(facts);
    outcome.platform.noDisplay = true;
    outcome.platform.outputLost = true;
    outcome.platform.standardOutputFailure = failure;
    outcome.platform.standardOutputReaderLeft = readerLeft;
    return outcome;
}

// A display is set, but the module that draws windows could not be loaded.
RunOutcome WithoutWindows(const char* why) {
    RunOutcome outcome = With({Fact::kNoUser, Fact::kNoDisplay});
    outcome.platform.windowsUnavailable = why;
    return outcome;
}

// A command name other than the program's own, so that the hint is seen to
// name the command the user typed.
constexpr char kCommand[] = "kv";
constexpr char kNoDisplay[] =
    "no display to show the main dialog on; run \"kv -help\" for the command-line options";

const RunEndCase kRunEndCases[] = {
    {"DialogClosed", With({}), 0, {}},
    {"BatchRanOnATerminal", With({Fact::kNoDisplay}), 0, {}},
    {"AnotherInstanceRunning", With({Fact::kAnotherInstance, Fact::kNoDisplay}), 0, {}},
    {"LibraryFailedOnADisplay", With({Fact::kLibraryFailed}), 1, {}},
    // The empty dialog stays open after the failure, and no one can close it.
    {"LibraryFailedOnATerminal",
     With({Fact::kLibraryFailed, Fact::kNoUser, Fact::kNoDisplay}),
     1,
     {kNoDisplay}},
    {"ReportFileNotWritten", With({Fact::kReportNotWritten}), 1, {}},
    {"NoDisplayForTheDialog", With({Fact::kNoUser, Fact::kNoDisplay}), 1, {kNoDisplay}},
    // GTK left out of the install: one line that says why, not the loader's
    // line and then this one.
    {"NoWindowsOnTheDisplay",
     WithoutWindows("libgtk-3.so.0: cannot open shared object file: No such file or directory"),
     1,
     {"no display to show the main dialog on (libgtk-3.so.0: cannot open shared object file: No "
      "such file or directory); run \"kv -help\" for the command-line options"}},
    // A display that went away, or a script of user steps that ran out.
    {"UserGone", With({Fact::kNoUser}), 1, {}},
    {"OutputLost",
     LosingOutput("No space left on device"),
     1,
     {"cannot write to standard output: No space left on device"}},
    // The reader chose to stop: the status tells, nothing is said.
    {"OutputReaderLeft", LosingOutput("Broken pipe", true), 1, {}},
    {"OnlyErrorOutputLost", LosingOutput(""), 1, {}},
    {"NoDisplayAndOutputLost",
     LosingOutput("Bad file descriptor", false, {Fact::kNoUser}),
     1,
     {kNoDisplay, "cannot write to standard output: Bad file descriptor"}},
};

class RunEndTest : public ::testing::TestWithParam<RunEndCase> {};

TEST_P(RunEndTest, StatusAndMessagesFollowTheTable) {
    const RunEnd end = EndOfRun(GetParam().outcome, kCommand);
    EXPECT_EQ(end.status, GetParam().status);
    EXPECT_EQ(end.messages, GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, RunEndTest, ::testing::ValuesIn(kRunEndCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
