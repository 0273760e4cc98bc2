// The dialog on the simulated library: clocks set by typing and pressing Set
// Clocks reach the simulated card, quantised and clamped as the card does,
// and the real program reports them from another process.
#include <stdlib.h>

#include "res/resource.h"
#include "tests/support/child_process.h"
#include "tests/support/clock_reports.h"
#include "tests/support/in_process_program.h"
#include "tests/winmodel/case_name.h"

namespace {

namespace fs = std::filesystem;

class SimulatedProgramTest : public InProcessProgramTest {
  protected:
    SimulatedProgramTest() {
        // The simulated library's three built-in devices, with a state of
        // this test's own.
        unsetenv("TAVOCLOCK_DEVICES");
        setenv("TAVOCLOCK_STATE_DIR", stateDir.c_str(), 1);
        ui.hasDisplay = true;
    }
    ~SimulatedProgramTest() override { unsetenv("TAVOCLOCK_STATE_DIR"); }

    // Runs the built program with `argument` in a process of its own, with
    // this test's state directory and without a display, and returns what it
    // printed once it has ended with status 0.
    std::string OutputOfTheBuiltProgram(const std::string& argument) const {
        const ProcessResult result = RunProcess({KORVAN_EXECUTABLE, argument});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    }

    const fs::path stateDir = runtimeDir / "clock-state";
};

struct SetCase : NamedCase<SetCase> {
    bool in3DMode;
    const char* engineEntry;
    const char* memoryEntry;
    const char* engineShown;
    const char* memoryShown;
    ClockReport report;
};

class SetClocksOnTheSimulatedCardTest : public SimulatedProgramTest,
                                        public ::testing::WithParamInterface<SetCase> {};

TEST_P(SetClocksOnTheSimulatedCardTest, TheNextRunReportsWhatTheDialogSet) {
    const SetCase& param = GetParam();
    std::pair<std::string, std::string> shown;
    ui.Then([&] {
        ASSERT_EQ(winmodel::ComboItems(Control(IDC_DEVICE)).at(0), "Tavo Vireo 7950 XT");
        if (param.in3DMode) ClickControl(IDC_3D_CLOCKS);
        Type(IDC_ENGINE_CLOCK, param.engineEntry);
        Type(IDC_MEMORY_CLOCK, param.memoryEntry);
        ClickControl(IDC_SET_CLOCKS);
        shown = ClockTexts();
    });
    ThenClose();
    ASSERT_EQ(RunKorvan(), 0);
    EXPECT_TRUE(winmodel::ShownBoxes().empty());
    EXPECT_EQ(shown,
              std::make_pair(std::string(param.engineShown), std::string(param.memoryShown)));

    EXPECT_EQ(OutputOfTheBuiltProgram("-viewclkinfo"), param.report);
}

// The first card's 2D clocks start at 810.00 and 900.00 and go up to 1012.50
// and 1080.00; its 3D clocks start at 1080.00 and 1125.00.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetClocksOnTheSimulatedCardTest,
    ::testing::Values(SetCase{"QuantisedDownToTheSteps", false, "850.00", "950.00", "843.75",
                              "945.00", VireoReport(84375, 94500)},
                      SetCase{"ClampedToTheLimit", false, "2000", "900.00", "1012.50", "900.00",
                              VireoReport(101250, 90000)},
                      SetCase{"On3DSet", true, "1100.00", "1125.00", "1093.50", "1125.00",
                              FormatClockReport(81000, 90000, true, 109350, 112500)}),
    CaseName());

}  // namespace
