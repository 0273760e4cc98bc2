// A clock entry (typed, pasted or stepped) belongs to the device and clock set
// it was made on: refreshes and focus moves leave it alone, a change of device
// or set ends it, and Set Clocks sends it nowhere else.
#include "dialog/clock_dialog.h"
#include "res/resource.h"
#include "tests/support/program_fixture.h"
#include "tests/winmodel/case_name.h"

namespace {

using namespace win;
using Log = std::vector<std::string>;

class PendingEntryTest : public ProgramTest {
  protected:
    static void ClickArrow(int spin, bool up) { winmodel::ClickUpDownArrow(Control(spin), up); }
    static void Choose(int index) { winmodel::ChooseComboItem(Control(IDC_DEVICE), index); }
};

enum class MoveOn { kOtherCard, k3DSet, k2DSet };

struct MovedEntryCase : NamedCase<MovedEntryCase> {
    bool start3D;
    int control;  // an up-down, whose up arrow is clicked, or a field typed in
    MoveOn move;
    // What the fields show afterwards: the clocks of the device and set moved to.
    const char* engineText;
    const char* memoryText;
};

class MovedEntryTest : public PendingEntryTest,
                       public ::testing::WithParamInterface<MovedEntryCase> {};

// Vireo (500.00/400.00, 3D 600.00/450.00) is first in the list, Corsa
// (300.00/270.00) second. Whatever the entry and however the fields move on,
// the entry goes with the set it was made on, and Set Clocks then finds
// nothing changed instead of setting it on the other card or set.
TEST_P(MovedEntryTest, EndsAndReachesNoOtherDeviceOrSet) {
    const MovedEntryCase& param = GetParam();
    recording::SetDevices({FullCard(), PlainCard()});
    ui.hasDisplay = true;
    ui.Then([&] {
        if (param.start3D) ClickControl(IDC_3D_CLOCKS);
        if (winmodel::Kind(Control(param.control)) == winmodel::WindowKind::UpDown) {
            ClickArrow(param.control, true);
        } else {
            Type(param.control, "650");
        }
        switch (param.move) {
            case MoveOn::kOtherCard:
                Choose(1);
                break;
            case MoveOn::k3DSet:
                ClickControl(IDC_3D_CLOCKS);
                break;
            case MoveOn::k2DSet:
                ClickControl(IDC_2D_CLOCKS);
                break;
        }
        const auto shown =
            std::make_pair(std::string(param.engineText), std::string(param.memoryText));
        EXPECT_EQ(ClockTexts(), shown);
        recording::ClearCalls();
        ClickControl(IDC_SET_CLOCKS);
        EXPECT_EQ(recording::CallLog({"SetClocks"}), Log{});
        EXPECT_EQ(LastBoxText(), "Clock Settings Not Modified!");
        EXPECT_EQ(ClockTexts(), shown);
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MovedEntryTest,
    ::testing::Values(MovedEntryCase{"EngineArrowThenAnotherCard", false, IDC_SPIN_ENGINE_CLOCK,
                                     MoveOn::kOtherCard, "300.00", "270.00"},
                      MovedEntryCase{"MemoryArrowThenAnotherCard", false, IDC_SPIN_MEMORY_CLOCK,
                                     MoveOn::kOtherCard, "300.00", "270.00"},
                      MovedEntryCase{"TypedIn3DThenAnotherCard", true, IDC_ENGINE_CLOCK,
                                     MoveOn::kOtherCard, "300.00", "270.00"},
                      MovedEntryCase{"MemoryArrowIn2DThen3D", false, IDC_SPIN_MEMORY_CLOCK,
                                     MoveOn::k3DSet, "600.00", "450.00"},
                      MovedEntryCase{"TypedIn3DThen2D", true, IDC_ENGINE_CLOCK, MoveOn::k2DSet,
                                     "500.00", "400.00"}),
    CaseName());

// Another program's selection sends no notification, so the fields still show
// Vireo when Set Clocks runs: it sends the entry nowhere and shows Corsa.
TEST_F(PendingEntryTest, SetClocksAfterASilentSelectionShowsTheSelectedCard) {
    recording::SetDevices({FullCard(), PlainCard()});
    ui.hasDisplay = true;
    ui.Then([] {
        Type(IDC_ENGINE_CLOCK, "550");
        SendMessage(Control(IDC_DEVICE), CB_SETCURSEL, 1, 0);
        recording::ClearCalls();
        ClickControl(IDC_SET_CLOCKS);
        EXPECT_EQ(recording::CallLog({"SetClocks"}), Log{});
        EXPECT_TRUE(winmodel::DisplayRequests().empty());
        EXPECT_EQ(ClockTexts(), std::make_pair(std::string("300.00"), std::string("270.00")));
        EXPECT_EQ(winmodel::ShownBoxes().size(), 0u);
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

// Choosing the card or set already shown is no move: the entry stays and is
// set where it was made.
TEST_F(PendingEntryTest, ChoosingTheShownCardOrSetAgainKeepsTheEntry) {
    recording::SetDevices({FullCard(), PlainCard()});
    ui.Then([] {
        ClickControl(IDC_3D_CLOCKS);
        ClickArrow(IDC_SPIN_ENGINE_CLOCK, true);
        Choose(0);
        ClickControl(IDC_3D_CLOCKS);
        EXPECT_EQ(TextOf(IDC_ENGINE_CLOCK), "601.00");
        recording::ClearCalls();
        ClickControl(IDC_SET_CLOCKS);
        EXPECT_EQ(recording::CallLog({"SetClocks"}),
                  Log{"SetClocks(dev0, 60100, 0, flags=USE_3DCLOCKS)"});
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

// Typing one clock, Tab, typing the other and Enter sets both, though Auto
// Update ticked while the focus was elsewhere.
TEST_F(PendingEntryTest, AnEntryOutlivesFocusMovesAndTicksUntilSetClocksTakesIt) {
    recording::SetDevices({FullCard()});
    ui.Then([] {
        ClickControl(IDC_AUTO_UPDATE);
        Type(IDC_ENGINE_CLOCK, "850");
        winmodel::PressKey(Control(IDC_ENGINE_CLOCK), VK_TAB);
    });
    ui.Then([this] {
        EXPECT_EQ(winmodel::Focus(), Control(IDC_MEMORY_CLOCK));
        Type(IDC_MEMORY_CLOCK, "954");
        ClickControl(IDC_GET_CLOCK_INFO);
        ui.AdvanceTime(ClockDialog::kRefreshPeriodMs);
    });
    ui.Then([] {
        EXPECT_EQ(ClockTexts(), std::make_pair(std::string("850"), std::string("954")));
        recording::ClearCalls();
        winmodel::PressKey(Control(IDC_MEMORY_CLOCK), VK_RETURN);
    });
    ui.Then([this] {
        EXPECT_EQ(recording::CallLog({"SetClocks"}), Log{"SetClocks(dev0, 85000, 95400, flags=0)"});
        EXPECT_EQ(ClockTexts(), std::make_pair(std::string("850.00"), std::string("954.00")));
        // Taken: the next tick shows the card's clocks again.
        recording::Device moved = FullCard();
        moved.engine = 86000;
        recording::SetDevices({moved});
        ui.AdvanceTime(ClockDialog::kRefreshPeriodMs);
    });
    ui.Then([] { EXPECT_EQ(TextOf(IDC_ENGINE_CLOCK), "860.00"); });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

class RefusedEntryTest : public PendingEntryTest,
                         public ::testing::WithParamInterface<const char*> {};

// Refused after a click on Set Clocks (which takes the focus) as after Enter:
// the entry stays as typed through the box and the ticks after it.
TEST_P(RefusedEntryTest, StaysAfterAMouseClickOnSetClocks) {
    recording::SetDevices({FullCard()});
    ui.Then([] {
        ClickControl(IDC_AUTO_UPDATE);
        Type(IDC_ENGINE_CLOCK, GetParam());
        ClickControl(IDC_SET_CLOCKS);
        EXPECT_EQ(LastBoxText(), "Only numerical values accepted!");
        EXPECT_EQ(winmodel::Focus(), Control(IDC_SET_CLOCKS));
    });
    ui.Then([this] { ui.AdvanceTime(10000); });
    ui.Then([] { EXPECT_EQ(TextOf(IDC_ENGINE_CLOCK), GetParam()); });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

INSTANTIATE_TEST_SUITE_P(Entries, RefusedEntryTest, ::testing::Values("12a", "877,50"));

}  // namespace
