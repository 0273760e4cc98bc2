// The refresh cycle: a change of device or of the 2D/3D choice shows the new
// values at once, and Auto Update repeats the reading every five seconds.
#include <algorithm>
#include <map>

#include "dialog/clock_dialog.h"
#include "tests/support/program_fixture.h"
#include "res/resource.h"
#include "tests/winmodel/case_name.h"

namespace {

using namespace win;
using Log = std::vector<std::string>;

// The fields a refresh rewrites, in this order.
const std::vector<int> kShownFields{IDC_ENGINE_CLOCK, IDC_MEMORY_CLOCK, IDC_VDDC,       IDC_MVDDC,
                                    IDC_MVDDQ,        IDC_VDDCI,        IDC_MEMORY_TYPE};
// The controls a refresh or a device change enables and disables.
const std::vector<int> kSwitchedControls{
    IDC_ENGINE_CLOCK, IDC_SPIN_ENGINE_CLOCK, IDC_MEMORY_CLOCK, IDC_SPIN_MEMORY_CLOCK,
    IDC_SPIN_VDDC,    IDC_SPIN_MVDDC,        IDC_SPIN_MVDDQ,   IDC_SPIN_VDDCI,
    IDC_2D_CLOCKS,    IDC_3D_CLOCKS};

// Each test queues its steps with ui.Then and its close with ThenClose, then calls RunKorvan and
// expects it to return 0; the steps run inside that call. The static helpers below read the
// dialog's state at the moment a step runs.
class RefreshTest : public ProgramTest {
  protected:
    // The texts come back in kShownFields order. A Log comparison therefore fails on a wrong value
    // and also on a right value sitting in the wrong field.
    static Log ShownTexts() {
        Log texts;
        for (int id : kShownFields) texts.push_back(TextOf(id));
        return texts;
    }

    // copy_if keeps the order of kSwitchedControls, so each expected list must be written in that
    // order too. An empty result means every switched control is disabled, the radios included.
    static std::vector<int> EnabledControls() {
        std::vector<int> enabled;
        std::copy_if(kSwitchedControls.begin(), kSwitchedControls.end(),
                     std::back_inserter(enabled), [](int id) { return IsEnabled(id); });
        return enabled;
    }

    // The two radio buttons' check states, "2D Clocks" first.
    static std::pair<int, int> RadioChecks() {
        // In each pair, 1 means checked. {0, 1} is 3D alone, {1, 0} is 2D alone and {0, 0} is
        // neither.
        return {winmodel::CheckState(Control(IDC_2D_CLOCKS)),
                winmodel::CheckState(Control(IDC_3D_CLOCKS))};
    }

    // Only GetClocks calls since the last ClearCalls are counted. Every refresh seen in these
    // tests starts with one, so over 10000 ms of Auto Update the count is 2.
    static size_t ClockReads() { return recording::CallLog({"GetClocks"}).size(); }

    // The pending-refresh test sets the selection with a bare CB_SETCURSEL and expects no read
    // until a paint. The tests expect a selection made through this helper to be read at once.
    static void Choose(int index) { winmodel::ChooseComboItem(Control(IDC_DEVICE), index); }

    // Only the name and the 3D clocks differ from FullCard. With engine3d at 70000 the engine
    // field shows "700.00", where FullCard's 3D set shows "600.00", so the card whose 3D set was
    // read can be told apart.
    static recording::Device SecondFullCard() {
        recording::Device card = FullCard();
        card.name = "Vireo Twin";
        card.engine3d = 70000;
        card.memory3d = 48000;
        return card;
    }

    // FullCard with its engine clock moved, as if something else had set it.
    static recording::Device FullCardAt(uint32_t engine) {
        // Clocks are in hundredths of a MHz, so FullCardAt(52000) shows "520.00" where FullCard
        // shows "500.00".
        recording::Device card = FullCard();
        card.engine = engine;
        return card;
    }
};

// Each choice holds the combo index to choose, the library calls it must log, the texts in
// kShownFields order, and the enabled controls in kSwitchedControls order.
struct DeviceChoice {
    int index;
    Log calls;
    Log texts;
    std::vector<int> enabled;
};

TEST_F(RefreshTest, ChoosingADeviceShowsItsValuesAtOnceAndNothingFollows) {
    // Going by the expected calls, dev1 has only VDDC, dev2 has no voltage rail and system memory,
    // and dev0 has all four rails.
    recording::SetDevices({FullCard(), PlainCard(), IntegratedDevice()});
    const std::vector<DeviceChoice> choices{
        {1,
         {"GetClocks(dev1, flags=0)", "GetVoltage(dev1, VDDC)"},
         {"300.00", "270.00", "1.050", "N/A", "N/A", "N/A", "Graphics Memory"},
         {IDC_ENGINE_CLOCK, IDC_SPIN_ENGINE_CLOCK, IDC_MEMORY_CLOCK, IDC_SPIN_MEMORY_CLOCK,
          IDC_SPIN_VDDC}},
        {2,
         {"GetClocks(dev2, flags=0)"},
         {"200.00", "135.00", "N/A", "N/A", "N/A", "N/A", "System Memory"},
         {}},
        // Rows that were "N/A" get their spins back, and so do the clock fields.
        {0,
         {"GetClocks(dev0, flags=0)", "GetVoltage(dev0, VDDC)", "GetVoltage(dev0, MVDDC)",
          "GetVoltage(dev0, MVDDQ)", "GetVoltage(dev0, VDDCI)"},
         {"500.00", "400.00", "1.100", "1.500", "1.800", "0.950", "Graphics Memory"},
         kSwitchedControls},
    };
    // The lambdas capture choice by reference. This holds because choices stays alive until
    // RunKorvan, which runs them, returns within this test body.
    for (const DeviceChoice& choice : choices) {
        ui.Then([this, &choice] {
            SCOPED_TRACE("device " + std::to_string(choice.index));
            // The log is cleared first, so it holds exactly what this one choice caused: one
            // GetClocks and then one GetVoltage per rail the device reports.
            recording::ClearCalls();
            Choose(choice.index);
            EXPECT_EQ(recording::CallLog(), choice.calls);
            EXPECT_EQ(ShownTexts(), choice.texts);
            EXPECT_EQ(EnabledControls(), choice.enabled);
            recording::ClearCalls();
            ui.AdvanceTime(60000);
        });
    }
    // Without Auto Update the 60 seconds of simulated time read nothing.
    ui.Then([] { EXPECT_EQ(recording::CallLog(), Log{}) << "no refresh without Auto Update"; });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

// Clicking 3D re-reads at once, with USE_3DCLOCKS on the clocks and USE_3DVOLTAGE on every rail.
// The shown 600.00 and 450.00 are FullCard's 3D clocks.
TEST_F(RefreshTest, ThreeDModeReadsThe3DSetAndKeepsIt) {
    recording::SetDevices({FullCard()});
    ui.Then([] {
        recording::ClearCalls();
        ClickControl(IDC_3D_CLOCKS);
        EXPECT_EQ(
            recording::CallLog(),
            (Log{"GetClocks(dev0, flags=USE_3DCLOCKS)", "GetVoltage(dev0, VDDC|USE_3DVOLTAGE)",
                 "GetVoltage(dev0, MVDDC|USE_3DVOLTAGE)", "GetVoltage(dev0, MVDDQ|USE_3DVOLTAGE)",
                 "GetVoltage(dev0, VDDCI|USE_3DVOLTAGE)"}));
        EXPECT_EQ(ShownTexts(),
                  (Log{"600.00", "450.00", "1.200", "1.550", "1.850", "1.000", "Graphics Memory"}));
        EXPECT_EQ(RadioChecks(), std::make_pair(0, 1));

        // The 3D clocks read are the ones Set Clocks now compares against.
        ClickControl(IDC_SET_CLOCKS);
        ASSERT_FALSE(winmodel::ShownBoxes().empty());
        EXPECT_EQ(winmodel::ShownBoxes().back().text, "Clock Settings Not Modified!");

        recording::ClearCalls();
        ClickControl(IDC_2D_CLOCKS);
        EXPECT_EQ(recording::CallLog(), (Log{"GetClocks(dev0, flags=0)", "GetVoltage(dev0, VDDC)",
                                             "GetVoltage(dev0, MVDDC)", "GetVoltage(dev0, MVDDQ)",
                                             "GetVoltage(dev0, VDDCI)"}));
        EXPECT_EQ(ShownTexts(),
                  (Log{"500.00", "400.00", "1.100", "1.500", "1.800", "0.950", "Graphics Memory"}));
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
    EXPECT_EQ(recording::CallLog({"SetClocks"}), Log{});
}

struct ModeStep {
    int device;
    const char* firstCall;
    const char* engineText;
    std::pair<int, int> radioChecks;
    bool radiosEnabled;
};

// The steps run in sequence, so the mode each device gets depends on what the step before it left
// behind.
TEST_F(RefreshTest, ThreeDModeCarriesOverTo3DDevicesOnlyAndFallsBackTo2D) {
    recording::SetDevices({FullCard(), SecondFullCard(), PlainCard()});
    // dev1 keeps 3D and shows SecondFullCard's 700.00. PlainCard has no 3D set, so it is read with
    // flags=0 and its radios are disabled with 2D checked. dev0 then stays on 2D.
    const std::vector<ModeStep> steps{
        {1, "GetClocks(dev1, flags=USE_3DCLOCKS)", "700.00", {0, 1}, true},
        {2, "GetClocks(dev2, flags=0)", "300.00", {1, 0}, false},
        // Back on a device with 3D clocks, the mode that was forced stays 2D.
        {0, "GetClocks(dev0, flags=0)", "500.00", {1, 0}, true},
    };
    // This selects 3D on dev0 before the first step changes device.
    ui.Then([] { ClickControl(IDC_3D_CLOCKS); });
    for (const ModeStep& step : steps) {
        ui.Then([&step] {
            SCOPED_TRACE("device " + std::to_string(step.device));
            recording::ClearCalls();
            Choose(step.device);
            const Log calls = recording::CallLog();
            // ASSERT_FALSE returns only from this step's lambda. The steps after it still run.
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls.front(), step.firstCall);
            EXPECT_EQ(TextOf(IDC_ENGINE_CLOCK), step.engineText);
            EXPECT_EQ(RadioChecks(), step.radioChecks);
            EXPECT_EQ(IsEnabled(IDC_2D_CLOCKS), step.radiosEnabled);
            EXPECT_EQ(IsEnabled(IDC_3D_CLOCKS), step.radiosEnabled);
        });
    }
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

// The radios start disabled because the first device has no 3D set. Choosing FullCard enables both
// without checking either, and that first read uses the 2D set.
TEST_F(RefreshTest, A3DDeviceAfterAFirstDeviceWithout3DEnablesBothRadiosUnchecked) {
    recording::SetDevices({PlainCard(), FullCard()});
    ui.Then([] {
        EXPECT_FALSE(IsEnabled(IDC_2D_CLOCKS));
        EXPECT_FALSE(IsEnabled(IDC_3D_CLOCKS));
        recording::ClearCalls();
        Choose(1);
        EXPECT_TRUE(IsEnabled(IDC_2D_CLOCKS));
        EXPECT_TRUE(IsEnabled(IDC_3D_CLOCKS));
        EXPECT_EQ(RadioChecks(), std::make_pair(0, 0));
        const Log calls = recording::CallLog();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), "GetClocks(dev1, flags=0)");
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

// A step down leaves a voltage spin at 1 (see StepControlsTest). A refresh
// puts VDDCI's spin back to 0, and only in 2D mode; the other spins keep
// their position, while initialisation puts every one back.
TEST_F(RefreshTest, ARefreshPutsOnlyTheVddciSpinBackAndOnlyIn2D) {
    recording::SetDevices({FullCard(), SecondFullCard()});
    ui.Then([] {
        const int spins[] = {IDC_SPIN_VDDC, IDC_SPIN_MVDDC, IDC_SPIN_MVDDQ, IDC_SPIN_VDDCI};
        // The lambda presses each voltage spin's arrow with false, which is the step-down case,
        // then changes device and reports the four positions in the order of spins.
        const auto positionsAfterChoosing = [&spins](int index) {
            for (int spin : spins) winmodel::ClickUpDownArrow(Control(spin), false);
            Choose(index);
            std::vector<int> positions;
            for (int spin : spins) positions.push_back(winmodel::UpDown(Control(spin)).position);
            return positions;
        };
        // In 2D mode only VDDCI's spin returns to 0.
        EXPECT_EQ(positionsAfterChoosing(1), (std::vector<int>{1, 1, 1, 0}));
        ClickControl(IDC_3D_CLOCKS);
        // Both cards have 3D clocks, so 3D carries over to dev0, and here no spin moves back.
        EXPECT_EQ(positionsAfterChoosing(0), (std::vector<int>{1, 1, 1, 1}));
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

// The first initializer is the case's name, which CaseName turns into the test name. flags is
// added to SUPPORTS_3DCLOCKS. voltages maps a rail, with or without USE_3DVOLTAGE, to its reading.
struct VddciCase : NamedCase<VddciCase> {
    uint32_t flags;
    std::map<int, double> voltages;
    const char* text2D;
    const char* text3D;
};

class VddciIn3DTest : public RefreshTest, public ::testing::WithParamInterface<VddciCase> {};

// The library has no 3D capability for VDDCI: the memory I/O rail's governs it.
TEST_P(VddciIn3DTest, FollowsThe3DMemoryIoCapability) {
    const VddciCase& param = GetParam();
    // Both clock sets are given so that 3D is available and the 3D click re-reads.
    recording::SetDevices({{.name = "Card",
                            .flags = static_cast<uint32_t>(SUPPORTS_3DCLOCKS) | param.flags,
                            .engine = 50000,
                            .memory = 40000,
                            .engine3d = 60000,
                            .memory3d = 45000,
                            .voltages = param.voltages}});
    // Showing "N/A" must agree with two other facts: the spin is disabled, and no GetVoltage call
    // named VDDCI was made. So "N/A" also means the library was never asked.
    const auto expectRow = [](const char* text) {
        EXPECT_EQ(TextOf(IDC_VDDCI), text);
        EXPECT_EQ(IsEnabled(IDC_SPIN_VDDCI), std::string(text) != "N/A");
        const Log reads = recording::CallLog({"GetVoltage"});
        const bool readVddci = std::any_of(reads.begin(), reads.end(), [](const std::string& call) {
            return call.find("VDDCI") != std::string::npos;
        });
        EXPECT_EQ(readVddci, std::string(text) != "N/A");
    };
    // [&] captures param and expectRow by reference. Both live until RunKorvan returns.
    ui.Then([&] {
        recording::ClearCalls();
        ClickControl(IDC_3D_CLOCKS);
        SCOPED_TRACE("3D");
        expectRow(param.text3D);
    });
    // Each row check is preceded by ClearCalls, so the GetVoltage calls it inspects are only those
    // of its own refresh.
    ui.Then([&] {
        recording::ClearCalls();
        ClickControl(IDC_2D_CLOCKS);
        SCOPED_TRACE("2D");
        expectRow(param.text2D);
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

// Worked cases. SUPPORTS_3DMVDDQ without SUPPORTS_VDDCI gives 3D VDDCI 1.050 and 2D "N/A".
// SUPPORTS_VDDCI without SUPPORTS_3DMVDDQ gives 2D 0.950 and 3D "N/A".
INSTANTIATE_TEST_SUITE_P(Cases, VddciIn3DTest,
                         ::testing::Values(VddciCase{"With3DMvddqWithoutVddci",
                                                     static_cast<uint32_t>(SUPPORTS_3DMVDDQ),
                                                     {{MVDDQ | USE_3DVOLTAGE, 1.85},
                                                      {VDDCI | USE_3DVOLTAGE, 1.05}},
                                                     "N/A",
                                                     "1.050"},
                                           VddciCase{"WithVddciWithout3DMvddq",
                                                     static_cast<uint32_t>(SUPPORTS_VDDCI),
                                                     {{VDDCI, 0.95}},
                                                     "0.950",
                                                     "N/A"}),
                         CaseName());

TEST_F(RefreshTest, AutoUpdateRefreshesEveryFiveSecondsUntilCleared) {
    recording::SetDevices({FullCard()});
    ui.Then([this] {
        recording::ClearCalls();
        ClickControl(IDC_AUTO_UPDATE);
        // Checking the box starts exactly one timer: on the main dialog, with id 1 and period
        // kRefreshPeriodMs.
        const std::vector<winmodel::TimerRecord> timers = winmodel::RunningTimers();
        ASSERT_EQ(timers.size(), 1u);
        EXPECT_EQ(timers[0].window, MainDialog());
        EXPECT_EQ(timers[0].id, 1u);
        EXPECT_EQ(timers[0].periodMs, ClockDialog::kRefreshPeriodMs);
        EXPECT_EQ(recording::CallLog(), Log{}) << "checking the box reads nothing at once";
        // The card is swapped after the timer starts, so the refresh proves a fresh read by
        // showing 520.00 instead of 500.00.
        recording::SetDevices({FullCardAt(52000)});
        // At 4999 ms no read has happened. The next 1 ms completes the first period.
        ui.AdvanceTime(4999);
    });
    ui.Then([this] {
        EXPECT_EQ(ClockReads(), 0u);
        ui.AdvanceTime(1);
    });
    ui.Then([this] {
        EXPECT_EQ(recording::CallLog(), (Log{"GetClocks(dev0, flags=0)", "GetVoltage(dev0, VDDC)",
                                             "GetVoltage(dev0, MVDDC)", "GetVoltage(dev0, MVDDQ)",
                                             "GetVoltage(dev0, VDDCI)"}));
        EXPECT_EQ(TextOf(IDC_ENGINE_CLOCK), "520.00");
        recording::ClearCalls();
        // 10000 ms covers two more periods, so two GetClocks calls are expected.
        ui.AdvanceTime(10000);
    });
    ui.Then([this] {
        EXPECT_EQ(ClockReads(), 2u);
        recording::ClearCalls();
        // A second click clears the box. The timer must be gone, and 20000 ms then read nothing.
        ClickControl(IDC_AUTO_UPDATE);
        EXPECT_TRUE(winmodel::RunningTimers().empty());
        ui.AdvanceTime(20000);
    });
    ui.Then([] { EXPECT_EQ(recording::CallLog(), Log{}); });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

// A refresh leaves a clock entry the user has typed or stepped alone; the kept
// clocks still follow the library meanwhile, so what counts as unchanged is
// the card's clock.
TEST_F(RefreshTest, AnEntryBeingChangedOutlivesRefreshesAndFollowsTheCard) {
    recording::SetDevices({FullCard()});
    ui.Then([this] {
        ClickControl(IDC_AUTO_UPDATE);
        recording::ClearCalls();
        Type(IDC_ENGINE_CLOCK, "950.00");
        // The arrow steps the memory clock up one unit, from 400.00 to 401.00.
        winmodel::ClickUpDownArrow(Control(IDC_SPIN_MEMORY_CLOCK), true);
        recording::SetDevices({FullCardAt(52000)});
        ui.AdvanceTime(ClockDialog::kRefreshPeriodMs);
    });
    ui.Then([] {
        EXPECT_EQ(ClockReads(), 1u);
        EXPECT_EQ(ClockTexts(), std::make_pair(std::string("950.00"), std::string("401.00")));
        // The engine entry put back to the clock the card has now.
        Type(IDC_ENGINE_CLOCK, "520.00");
        recording::ClearCalls();
        winmodel::PressKey(Control(IDC_ENGINE_CLOCK), VK_RETURN);
    });
    ui.Then([this] {
        // The engine argument is 0 because its entry matches the card's present clock. The memory
        // argument is the stepped 40100.
        EXPECT_EQ(recording::CallLog({"SetClocks"}), Log{"SetClocks(dev0, 0, 40100, flags=0)"});
        recording::Device moved = FullCardAt(52000);
        // Once the set has run, the memory field is no longer held and follows the card's 41000,
        // shown as 410.00.
        moved.memory = 41000;
        recording::SetDevices({moved});
        ui.AdvanceTime(ClockDialog::kRefreshPeriodMs);
    });
    ui.Then([] { EXPECT_EQ(TextOf(IDC_MEMORY_CLOCK), "410.00"); });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

// The box that refuses an entry takes the focus for a while; the entry stays
// as typed, for the user to put right, through the refreshes after it.
TEST_F(RefreshTest, ARefusedEntryOutlivesItsBoxAndTheRefreshes) {
    recording::SetDevices({FullCard()});
    ui.Then([this] {
        ClickControl(IDC_AUTO_UPDATE);
        // The comma makes the entry not numeric, so Enter brings up the refusal box instead of
        // setting clocks.
        Type(IDC_ENGINE_CLOCK, "877,50");
        winmodel::PressKey(Control(IDC_ENGINE_CLOCK), VK_RETURN);
    });
    ui.Then([this] {
        ASSERT_EQ(winmodel::ShownBoxes().size(), 1u);
        EXPECT_EQ(winmodel::ShownBoxes()[0].text, "Only numerical values accepted!");
        // This refresh period starts after the box has been shown. The text and the focus are
        // checked once it has passed.
        ui.AdvanceTime(ClockDialog::kRefreshPeriodMs);
    });
    ui.Then([] {
        EXPECT_EQ(TextOf(IDC_ENGINE_CLOCK), "877,50");
        EXPECT_EQ(winmodel::Focus(), Control(IDC_ENGINE_CLOCK));
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

TEST_F(RefreshTest, ARepaintRefreshesOnlyWhileAutoUpdateIsOn) {
    recording::SetDevices({FullCard()});
    ui.Then([] {
        recording::ClearCalls();
        // Uncover repaints the dialog. With Auto Update off, a paint reads nothing.
        winmodel::Uncover(MainDialog());
    });
    ui.Then([] {
        EXPECT_EQ(ClockReads(), 0u);
        ClickControl(IDC_AUTO_UPDATE);
        // The log is cleared after the box is checked, so the single GetClocks expected comes from
        // the paint.
        recording::ClearCalls();
        winmodel::Uncover(MainDialog());
    });
    ui.Then([] { EXPECT_EQ(recording::CallLog({"GetClocks"}), Log{"GetClocks(dev0, flags=0)"}); });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

// Typing into the device list's edit field leaves no device selected: the
// refresh that the 3D button asks for stops before the library, and stays
// pending until a paint finds a device again.
TEST_F(RefreshTest, ARefreshWithoutASelectedDeviceStaysPendingForTheNextPaint) {
    recording::SetDevices({FullCard()});
    ui.Then([] {
        // Text typed into the combo's edit field leaves the selection at -1.
        Type(IDC_DEVICE, "Vir");
        ASSERT_EQ(winmodel::ComboSelection(Control(IDC_DEVICE)), -1);
        recording::ClearCalls();
        ClickControl(IDC_3D_CLOCKS);
        EXPECT_EQ(recording::CallLog(), Log{});
        // The field still shows the 2D value read at start, because the refresh stopped before the
        // library.
        EXPECT_EQ(TextOf(IDC_ENGINE_CLOCK), "500.00");
        winmodel::Uncover(MainDialog());
    });
    ui.Then([] {
        EXPECT_EQ(recording::CallLog(), Log{});
        // Another program's selection sends no notification of it.
        SendMessage(Control(IDC_DEVICE), CB_SETCURSEL, 0, 0);
        winmodel::Uncover(MainDialog());
    });
    ui.Then([] {
        const Log calls = recording::CallLog();
        // The five calls are the pending refresh, still in 3D from the earlier click: GetClocks
        // plus FullCard's four voltage rails.
        ASSERT_EQ(calls.size(), 5u);
        EXPECT_EQ(calls.front(), "GetClocks(dev0, flags=USE_3DCLOCKS)");
        EXPECT_EQ(TextOf(IDC_ENGINE_CLOCK), "600.00");
        recording::ClearCalls();
        // A further paint must read nothing, since the refresh that ran cleared the pending state.
        winmodel::Uncover(MainDialog());
    });
    ui.Then(
        [] { EXPECT_EQ(recording::CallLog(), Log{}) << "the refresh that ran is not pending"; });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

TEST_F(RefreshTest, TheTimerRefreshesTheDialogBehindAnOpenMessageBox) {
    recording::SetDevices({FullCard()});
    // With answerBoxesAtOnce set to false, the Clock Info box stays open until a step answers it.
    ui.answerBoxesAtOnce = false;
    ui.Then([] {
        ClickControl(IDC_AUTO_UPDATE);
        // The box's own loop runs the next two steps before this click returns.
        ClickControl(IDC_GET_CLOCK_INFO);
        // By the time the click returns, the box's loop has run the next two steps and the box has
        // been answered, so none is open.
        EXPECT_EQ(winmodel::OpenMessageBox(), nullptr);
    });
    ui.Then([this] {
        ASSERT_NE(winmodel::OpenMessageBox(), nullptr);
        EXPECT_EQ(winmodel::BoxOf(winmodel::OpenMessageBox())->caption, "Clock Info");
        recording::ClearCalls();
        recording::SetDevices({FullCardAt(52000)});
        // The timer still fires while the box is modal, and the dialog behind it shows the card's
        // new 520.00.
        ui.AdvanceTime(ClockDialog::kRefreshPeriodMs);
    });
    ui.Then([] {
        EXPECT_EQ(ClockReads(), 1u);
        EXPECT_EQ(TextOf(IDC_ENGINE_CLOCK), "520.00");
        ASSERT_NE(winmodel::OpenMessageBox(), nullptr);
        winmodel::AnswerBox(winmodel::OpenMessageBox());
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
    // StepsLeft being 0 shows that every queued step ran, including the two run inside the box's
    // loop.
    EXPECT_EQ(ui.StepsLeft(), 0u);
}

}  // namespace
