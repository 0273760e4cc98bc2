// The restore buttons and the six spins: restores and voltage steps act on
// the device at once, clock steps only edit the entry for Set Clocks.
#include <array>

#include "dialog/clock_dialog.h"
#include "tests/support/program_fixture.h"
#include "res/resource.h"
#include "tests/winmodel/case_name.h"

namespace {

using namespace win;
using Log = std::vector<std::string>;

class StepControlsTest : public ProgramTest {
  protected:
    // Clicks the up or down arrow of the up-down control with the given id.
    static void ClickArrow(int spin, bool up) { winmodel::ClickUpDownArrow(Control(spin), up); }
    // Reads the up-down control's stored position, which the tests check to see that steps do not
    // build up.
    static int SpinPosition(int spin) { return winmodel::UpDown(Control(spin)).position; }
};

// One restore button, the single library call it should make, and the field texts expected after
// it.
struct RestoreCase : NamedCase<RestoreCase> {
    int button;
    const char* call;
    const char* engineText;
    const char* memoryText;
};

class RestoreTest : public StepControlsTest, public ::testing::WithParamInterface<RestoreCase> {};

// The device's 2D clocks are first moved off their defaults (500.00 and
// 400.00); a pending entry in the restored field ends with the restore.
TEST_P(RestoreTest, RestoresTheDefaultsAndShowsOnlyWhatItRestored) {
    const RestoreCase& param = GetParam();
    recording::SetDevices({FullCard()});
    // A display lets the Set Clocks press below go through the driver as well.
    ui.hasDisplay = true;
    ui.Then([&] {
        Type(IDC_ENGINE_CLOCK, "550.00");
        Type(IDC_MEMORY_CLOCK, "410.00");
        // Sets 550.00 and 410.00 so the card's 2D clocks are off their defaults before the
        // restore.
        ClickControl(IDC_SET_CLOCKS);
        // With Auto Update on, the refresh below shows whether the fields follow the card.
        ClickControl(IDC_AUTO_UPDATE);
        // Pending entries: the restore must drop the one in the field it restores and keep the
        // other.
        Type(IDC_ENGINE_CLOCK, "560.00");
        Type(IDC_MEMORY_CLOCK, "420.00");
        recording::ClearCalls();
        // Restores go to the library only, so the driver's request count must not grow.
        const size_t requestsBefore = winmodel::DisplayRequests().size();

        ClickControl(param.button);
        // The restore passes 1 for each clock to restore and 0 for the other, with the
        // RESTORE_CLOCKS flag.
        EXPECT_EQ(recording::CallLog(), Log{param.call});
        EXPECT_EQ(ClockTexts(),
                  std::make_pair(std::string(param.engineText), std::string(param.memoryText)));
        EXPECT_EQ(winmodel::DisplayRequests().size(), requestsBefore);
        EXPECT_TRUE(winmodel::ShownBoxes().empty());
        // One refresh period makes Auto Update run once before the next step checks the fields.
        ui.AdvanceTime(ClockDialog::kRefreshPeriodMs);
    });
    ui.Then([&] {
        // The restored field follows the card again; the other keeps its entry.
        EXPECT_EQ(ClockTexts(),
                  std::make_pair(std::string(param.engineText), std::string(param.memoryText)));
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreTest,
    ::testing::Values(
        RestoreCase{"Both", IDC_RESTORE_CLOCKS, "SetClocks(dev0, 1, 1, flags=RESTORE_CLOCKS)",
                    "500.00", "400.00"},
        RestoreCase{"Engine", IDC_RESTORE_ENGINE_CLOCK,
                    "SetClocks(dev0, 1, 0, flags=RESTORE_CLOCKS)", "500.00", "420.00"},
        RestoreCase{"Memory", IDC_RESTORE_MEMORY_CLOCK,
                    "SetClocks(dev0, 0, 1, flags=RESTORE_CLOCKS)", "560.00", "400.00"}),
    CaseName());

// The library restores only the 2D defaults; while the fields show the 3D
// set, a restore would change clocks that are not shown, so the buttons are
// off until 2D is chosen again.
TEST_F(StepControlsTest, TheRestoreButtonsAreOffWhileThe3DSetIsShown) {
    // The second card lacks a 3D set, so choosing it forces 2D.
    recording::SetDevices({FullCard(), PlainCard()});
    const std::array<int, 3> restores{IDC_RESTORE_CLOCKS, IDC_RESTORE_ENGINE_CLOCK,
                                      IDC_RESTORE_MEMORY_CLOCK};
    ui.Then([&] {
        ClickControl(IDC_3D_CLOCKS);
        recording::ClearCalls();
        for (int button : restores) {
            // Each button is disabled, and clicking it makes no library call.
            EXPECT_FALSE(IsEnabled(button));
            ClickControl(button);
        }
        EXPECT_EQ(recording::CallLog(), Log{});
        // The fields still show FullCard's 3D set.
        EXPECT_EQ(ClockTexts(), std::make_pair(std::string("600.00"), std::string("450.00")));
        // A device without a 3D set falls back to 2D, and so do the buttons.
        winmodel::ChooseComboItem(Control(IDC_DEVICE), 1);
        for (int button : restores) EXPECT_TRUE(IsEnabled(button));
        // Back on the first card, 2D is chosen explicitly before the buttons are checked again.
        winmodel::ChooseComboItem(Control(IDC_DEVICE), 0);
        ClickControl(IDC_2D_CLOCKS);
        for (int button : restores) EXPECT_TRUE(IsEnabled(button));
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

struct ClockStepCase : NamedCase<ClockStepCase> {
    int spin;
    int field;
    const char* before;
    bool up;
    const char* after;
};

class ClockStepTest : public StepControlsTest,
                      public ::testing::WithParamInterface<ClockStepCase> {};

// Clock steps only rewrite the entry; Set Clocks must be pressed for them to reach the device.
TEST_P(ClockStepTest, StepsTheEntryByOneMegahertzWithoutTheLibrary) {
    const ClockStepCase& param = GetParam();
    recording::SetDevices({FullCard()});
    ui.Then([&] {
        Type(param.field, param.before);
        recording::ClearCalls();
        // The step reads the number at the start of the text, adds or subtracts 1.00 and writes
        // the result with two decimals. "300.5abc" gives 301.50, while "abc" and "" read as 0 and
        // give 1.00 or -1.00.
        ClickArrow(param.spin, param.up);
        EXPECT_EQ(TextOf(param.field), param.after);
        // No library call is made, not even a read.
        EXPECT_EQ(recording::CallLog(), Log{});
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClockStepTest,
    ::testing::Values(
        ClockStepCase{"EmptyUp", IDC_SPIN_ENGINE_CLOCK, IDC_ENGINE_CLOCK, "", true, "1.00"},
        ClockStepCase{"EmptyDown", IDC_SPIN_ENGINE_CLOCK, IDC_ENGINE_CLOCK, "", false, "-1.00"},
        ClockStepCase{"BelowZero", IDC_SPIN_ENGINE_CLOCK, IDC_ENGINE_CLOCK, "0.50", false, "-0.50"},
        ClockStepCase{"EngineUp", IDC_SPIN_ENGINE_CLOCK, IDC_ENGINE_CLOCK, "300.00", true,
                      "301.00"},
        ClockStepCase{"MemoryDown", IDC_SPIN_MEMORY_CLOCK, IDC_MEMORY_CLOCK, "300.00", false,
                      "299.00"},
        ClockStepCase{"MemoryUp", IDC_SPIN_MEMORY_CLOCK, IDC_MEMORY_CLOCK, "300.00", true,
                      "301.00"},
        ClockStepCase{"NumberBeforeOtherText", IDC_SPIN_ENGINE_CLOCK, IDC_ENGINE_CLOCK, "300.5abc",
                      true, "301.50"},
        ClockStepCase{"TextWithoutNumber", IDC_SPIN_MEMORY_CLOCK, IDC_MEMORY_CLOCK, "abc", true,
                      "1.00"}),
    CaseName());

// A step may go below zero, and Set Clocks then refuses the result.
TEST_F(StepControlsTest, ANegativeStepIsRefusedBySetClocks) {
    recording::SetDevices({FullCard()});
    ui.Then([] {
        Type(IDC_ENGINE_CLOCK, "0.50");
        // Stepping "0.50" down gives "-0.50", which is refused as not numeric, like a typed
        // "-1.00".
        ClickArrow(IDC_SPIN_ENGINE_CLOCK, false);
        ClickControl(IDC_SET_CLOCKS);
        ASSERT_EQ(winmodel::ShownBoxes().size(), 1u);
        EXPECT_EQ(winmodel::ShownBoxes()[0].text, "Only numerical values accepted!");
        EXPECT_EQ(winmodel::ShownBoxes()[0].caption, "Engine Clock");
        EXPECT_EQ(recording::CallLog({"SetClocks"}), Log{});
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

// Each step puts the spin back to 0 before the spin applies its own change of
// one, so the position never builds up.
TEST_F(StepControlsTest, OnlyTheLastOfSeveralClockStepsReachesTheDevice) {
    recording::SetDevices({FullCard()});
    ui.hasDisplay = true;
    ui.Then([] {
        // Three steps down from the engine's starting 500.00.
        for (int i = 0; i < 3; ++i) ClickArrow(IDC_SPIN_ENGINE_CLOCK, false);
        EXPECT_EQ(TextOf(IDC_ENGINE_CLOCK), "497.00");
        // The position is 1, not 3: each click starts again from the reset.
        EXPECT_EQ(SpinPosition(IDC_SPIN_ENGINE_CLOCK), 1);
        // Steps alone send nothing to the driver.
        EXPECT_EQ(winmodel::DisplayRequests().size(), 0u);
        recording::ClearCalls();
        ClickControl(IDC_SET_CLOCKS);
        // One call carries the last text, 497.00 as 49700; the steps in between made no call.
        EXPECT_EQ(recording::CallLog({"SetClocks"}), Log{"SetClocks(dev0, 49700, 0, flags=0)"});
        EXPECT_EQ(winmodel::DisplayRequests().size(), 1u);
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

// One rail's spin and field, the mode, the direction, the library call each click must make and
// the field text after two clicks.
struct VoltageStepCase : NamedCase<VoltageStepCase> {
    int spin;
    int field;
    bool in3DMode;
    bool up;
    const char* call;
    const char* afterTwoSteps;
};

class VoltageStepTest : public StepControlsTest,
                        public ::testing::WithParamInterface<VoltageStepCase> {};

// The library's voltages move by 0.025 V a step. In 3D mode every rail steps
// its 3D value, the one its field shows.
TEST_P(VoltageStepTest, StepsTheRailAndShowsWhatTheLibraryReturns) {
    const VoltageStepCase& param = GetParam();
    recording::SetDevices({FullCard()});
    ui.Then([&] {
        // 3D mode is chosen before the log is cleared, so its reads do not count.
        if (param.in3DMode) ClickControl(IDC_3D_CLOCKS);
        recording::ClearCalls();
        ClickArrow(param.spin, param.up);
        ClickArrow(param.spin, param.up);
        // Each click makes exactly one library call.
        EXPECT_EQ(recording::CallLog(), (Log{param.call, param.call}));
        // The field shows the library's value after each step. For example, VDDC from 1.100 up two
        // 0.025 steps gives 1.150.
        EXPECT_EQ(TextOf(param.field), param.afterTwoSteps);
        // The position is 0 after up clicks and 1 after down clicks, so it does not build up, as
        // with the clock spins.
        EXPECT_EQ(SpinPosition(param.spin), param.up ? 0 : 1);
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VoltageStepTest,
    ::testing::Values(VoltageStepCase{"VddcUp", IDC_SPIN_VDDC, IDC_VDDC, false, true,
                                      "IncreaseVoltage(dev0, VDDC)", "1.150"},
                      VoltageStepCase{"VddcUpIn3DMode", IDC_SPIN_VDDC, IDC_VDDC, true, true,
                                      "IncreaseVoltage(dev0, VDDC|USE_3DVOLTAGE)", "1.250"},
                      VoltageStepCase{"VddcDownIn3DMode", IDC_SPIN_VDDC, IDC_VDDC, true, false,
                                      "DecreaseVoltage(dev0, VDDC|USE_3DVOLTAGE)", "1.150"},
                      VoltageStepCase{"MvddcUpIn3DMode", IDC_SPIN_MVDDC, IDC_MVDDC, true, true,
                                      "IncreaseVoltage(dev0, MVDDC|USE_3DVOLTAGE)", "1.600"},
                      VoltageStepCase{"MvddqDownIn3DMode", IDC_SPIN_MVDDQ, IDC_MVDDQ, true, false,
                                      "DecreaseVoltage(dev0, MVDDQ|USE_3DVOLTAGE)", "1.800"},
                      VoltageStepCase{"VddciUpIn3DMode", IDC_SPIN_VDDCI, IDC_VDDCI, true, true,
                                      "IncreaseVoltage(dev0, VDDCI|USE_3DVOLTAGE)", "1.050"},
                      VoltageStepCase{"VddciDown", IDC_SPIN_VDDCI, IDC_VDDCI, false, false,
                                      "DecreaseVoltage(dev0, VDDCI)", "0.900"}),
    CaseName());

// Up and Down in a field step it as a click on its spin's arrow does; the
// focus stays in the field. A disabled spin (a rail the card lacks) takes no
// step, as its arrows take no click; a field without a spin takes none either.
TEST_F(StepControlsTest, ArrowKeysInAFieldStepAsItsSpinsArrowsDo) {
    // Clearing SUPPORTS_MVDDC disables that rail's spin and shows N/A in its field.
    recording::Device card = FullCard();
    card.flags &= ~static_cast<uint32_t>(SUPPORTS_MVDDC);
    recording::SetDevices({card});
    ui.Then([] {
        Type(IDC_ENGINE_CLOCK, "300.00");
        recording::ClearCalls();
        for (const auto& [field, key] :
             std::vector<std::pair<int, WPARAM>>{{IDC_ENGINE_CLOCK, VK_DOWN},
                                                 {IDC_VDDC, VK_UP},
                                                 {IDC_VDDC, VK_UP},
                                                 {IDC_VDDCI, VK_DOWN},
                                                 {IDC_MVDDC, VK_UP},
                                                 {IDC_FAN_RPM, VK_UP}}) {
            // Key presses go to the field controls themselves, not to the spins.
            winmodel::PressKey(Control(field), key);
        }
    });
    ui.Then([] {
        // Two VDDC ups and one VDDCI down reach the library. The MVDDC up and the fan field's key
        // make no call.
        EXPECT_EQ(recording::CallLog(),
                  (Log{"IncreaseVoltage(dev0, VDDC)", "IncreaseVoltage(dev0, VDDC)",
                       "DecreaseVoltage(dev0, VDDCI)"}));
        // One Down stepped the engine entry from 300.00.
        EXPECT_EQ(TextOf(IDC_ENGINE_CLOCK), "299.00");
        EXPECT_EQ(TextOf(IDC_VDDC), "1.150");
        // 0.950 down one 0.025 step.
        EXPECT_EQ(TextOf(IDC_VDDCI), "0.925");
        EXPECT_EQ(TextOf(IDC_MVDDC), "N/A");
        // The last key went to the fan field, and focus is still there.
        EXPECT_EQ(winmodel::Focus(), Control(IDC_FAN_RPM));
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

TEST_F(StepControlsTest, WithoutASelectedDeviceOnlyTheClockStepsWork) {
    recording::SetDevices({FullCard()});
    ui.Then([] {
        // A typed name leaves no device selected.
        Type(IDC_DEVICE, "Vireo");
        recording::ClearCalls();
        const auto shownValues = [] {
            Log texts;
            for (int id :
                 {IDC_ENGINE_CLOCK, IDC_MEMORY_CLOCK, IDC_VDDC, IDC_MVDDC, IDC_MVDDQ, IDC_VDDCI}) {
                texts.push_back(TextOf(id));
            }
            return texts;
        };
        // Texts taken before the clicks, to compare with the texts after them.
        const Log before = shownValues();
        for (int button :
             {IDC_RESTORE_CLOCKS, IDC_RESTORE_ENGINE_CLOCK, IDC_RESTORE_MEMORY_CLOCK}) {
            ClickControl(button);
        }
        for (int spin : {IDC_SPIN_VDDC, IDC_SPIN_MVDDC, IDC_SPIN_MVDDQ, IDC_SPIN_VDDCI}) {
            ClickArrow(spin, true);
        }
        // Neither restores nor voltage steps reach the library without a device.
        EXPECT_EQ(recording::CallLog(), Log{});
        EXPECT_EQ(shownValues(), before);

        ClickArrow(IDC_SPIN_ENGINE_CLOCK, true);
        // The clock step needs no device: 500.00 up one is 501.00.
        EXPECT_EQ(TextOf(IDC_ENGINE_CLOCK), "501.00");
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

}  // namespace
