// Set Clocks: the checks of the two entries, the request to the display
// driver, the step test and what the library is asked.
#include "dialog/clock_dialog.h"
#include "tests/support/program_fixture.h"
#include "res/resource.h"
#include "tests/winmodel/case_name.h"

namespace {

using namespace win;
using Log = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

// Fixture for the Set Clocks button. Each test types into the clock fields inside ui.Then steps,
// queues the close with ThenClose and runs the program with RunKorvan, which must return 0.
class SetClocksTest : public ProgramTest {
  protected:
    // A display is on by default, so each press reaches the display driver and is recorded in
    // DisplayRequests. Tests of the failing driver path set hasDisplay to false in their bodies,
    // before RunKorvan runs.
    SetClocksTest() { ui.hasDisplay = true; }

    // Enter in either clock field triggers the same action, as
    // EnterInEitherClockFieldSetsTheClocks shows.
    static void PressSetClocks() { ClickControl(IDC_SET_CLOCKS); }

    // The two clocks of a request as the driver reads them: little-endian
    // words at offsets 40 and 44.
    static std::pair<uint32_t, uint32_t> RequestedClocks(const winmodel::DisplayRequest& request) {
        // Builds each word least significant byte first. at() throws if the request is shorter
        // than offset plus 4, so a short request fails the test instead of reading past its end.
        // Example: bytes 0x60, 0xEA, 0, 0 give 0x60 + (0xEA << 8) = 96 + 59904 = 60000.
        const auto word = [&request](size_t offset) {
            uint32_t value = 0;
            for (size_t i = 0; i < 4; ++i) {
                value |= static_cast<uint32_t>(request.input.at(offset + i)) << (8 * i);
            }
            return value;
        };
        // The pair is (engine, memory), matching the layout checked byte by byte in
        // HandsTheDriverOneZeroFilledRequestWithBothEntries, where offset 40 holds 60000 and
        // offset 44 holds 45000.
        return {word(40), word(44)};
    }
};

// One refused press: the texts typed into each field and the box expected. The leading string of
// each brace list initialises the NamedCase base, which gives the case its name.
struct RefusalCase : NamedCase<RefusalCase> {
    const char* memoryText;
    const char* engineText;
    const char* boxText;
    const char* caption;
    // MB_ICONWARNING for a faulty entry, MB_ICONINFORMATION when nothing would change.
    UINT type;
};

class SetClocksRefusalTest : public SetClocksTest,
                             public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SetClocksRefusalTest, RefusesWithOneBoxAndChangesNothing) {
    const RefusalCase& param = GetParam();
    recording::SetDevices({FullCard()});
    ui.Then([&] {
        Type(IDC_MEMORY_CLOCK, param.memoryText);
        Type(IDC_ENGINE_CLOCK, param.engineText);
        // Clearing here drops the calls made while the dialog started, so an empty log below
        // proves the refused press asked the library nothing.
        recording::ClearCalls();
        PressSetClocks();
        // ASSERT ends this step when no box or several boxes were shown, so front() is never
        // reached on an empty list.
        ASSERT_EQ(winmodel::ShownBoxes().size(), 1u);
        const winmodel::BoxRecord& box = winmodel::ShownBoxes().front();
        EXPECT_EQ(box.text, param.boxText);
        EXPECT_EQ(box.caption, param.caption);
        EXPECT_EQ(box.type, param.type);
        EXPECT_EQ(box.owner, MainDialog());
        EXPECT_TRUE(winmodel::DisplayRequests().empty());
        EXPECT_EQ(recording::CallLog(), Log{});
        // ClockTexts is (engine, memory). A refused press leaves both fields exactly as typed.
        EXPECT_EQ(ClockTexts(),
                  std::make_pair(std::string(param.engineText), std::string(param.memoryText)));
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

constexpr const char* kNotNumeric = "Only numerical values accepted!";
constexpr const char* kOutOfRange = "Clock value out of range! The largest is 42949672.95.";

// The memory entry is examined completely before the engine entry: only the
// first fault is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetClocksRefusalTest,
    ::testing::Values(
        RefusalCase{"MemoryMissing", "", "x", "Memory clock value is missing!", "Memory Clock",
                    MB_ICONWARNING},
        RefusalCase{"MemoryNotNumeric", "40O.00", "", kNotNumeric, "Memory Clock", MB_ICONWARNING},
        RefusalCase{"MemoryTooLarge", "42949672.96", "", kOutOfRange, "Memory Clock",
                    MB_ICONWARNING},
        RefusalCase{"MemoryOf19DigitsTooLarge", "1234567890123456789", "", kOutOfRange,
                    "Memory Clock", MB_ICONWARNING},
        RefusalCase{"EngineMissing", "400.00", "", "Engine clock value is missing!", "Engine Clock",
                    MB_ICONWARNING},
        RefusalCase{"EngineNegative", "400.00", "-1.00", kNotNumeric, "Engine Clock",
                    MB_ICONWARNING},
        RefusalCase{"EngineWithSpace", "400.00", " 500", kNotNumeric, "Engine Clock",
                    MB_ICONWARNING},
        RefusalCase{"EngineOf20Digits", "400.00", "12345678901234567890", kNotNumeric,
                    "Engine Clock", MB_ICONWARNING},
        RefusalCase{"EngineTooLarge", "400.00", "99999999", kOutOfRange, "Engine Clock",
                    MB_ICONWARNING},
        RefusalCase{"NothingChanged", "400.00", "500.00", "Clock Settings Not Modified!",
                    "Clock Settings", MB_ICONINFORMATION},
        RefusalCase{"NothingChangedBelowTheShownDecimals", "400.001", "500.009",
                    "Clock Settings Not Modified!", "Clock Settings", MB_ICONINFORMATION}),
    CaseName());

// One accepted entry: the control it is typed into, the value expected at the driver and the
// library, and the field's text afterwards.
struct EntryCase : NamedCase<EntryCase> {
    int field;
    const char* text;
    uint32_t entry;  // in the library's unit
    // The field is re-shown with two decimals from the truncated value, so "1.15" becomes "1.14".
    // An entry of 0 leaves the typed text in place.
    const char* shown;
};

class ClockEntryTest : public SetClocksTest, public ::testing::WithParamInterface<EntryCase> {};

// MHz × 100.0 in double precision, truncated: what reaches the driver and
// the library. The other clock is left as shown and so reaches the library
// as 0.
TEST_P(ClockEntryTest, ConvertsTheEntryForTheDriverAndTheLibrary) {
    const EntryCase& param = GetParam();
    // Picks which half of the driver pair and which library argument carry the entry.
    const bool engine = param.field == IDC_ENGINE_CLOCK;
    recording::SetDevices({FullCard()});
    ui.Then([&] {
        Type(param.field, param.text);
        PressSetClocks();
        // Streaming LastBoxText prints an unexpected box's text when this fails.
        EXPECT_EQ(winmodel::ShownBoxes().size(), 0u) << LastBoxText();
        ASSERT_EQ(winmodel::DisplayRequests().size(), 1u);
        const auto requested = RequestedClocks(winmodel::DisplayRequests()[0]);
        // The driver gets both fields as shown. The untouched one still holds the card's starting
        // text, 500.00 or 400.00, so typing "1.15" into the engine field gives (114, 40000).
        EXPECT_EQ(requested, engine ? std::make_pair(param.entry, 40000u)
                                    : std::make_pair(50000u, param.entry));
        const std::string entry = std::to_string(param.entry);
        // Filtering to SetClocks ignores the reads the dialog makes. The untouched clock reaches
        // the library as 0, which leaves it alone.
        EXPECT_EQ(recording::CallLog({"SetClocks"}),
                  Log{engine ? "SetClocks(dev0, " + entry + ", 0, flags=0)"
                             : "SetClocks(dev0, 0, " + entry + ", flags=0)"});
        EXPECT_EQ(TextOf(param.field), param.shown);
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClockEntryTest,
    ::testing::Values(
        // 1.15 × 100.0 lies just below 115.
        EntryCase{"JustBelowAWholeUnit", IDC_ENGINE_CLOCK, "1.15", 114, "1.14"},
        EntryCase{"JustBelowAWholeUnitInMemory", IDC_MEMORY_CLOCK, "325.03", 32502, "325.02"},
        EntryCase{"SecondPointEndsTheNumber", IDC_ENGINE_CLOCK, "12.5.3", 1250, "12.50"},
        EntryCase{"TrailingPoint", IDC_ENGINE_CLOCK, "5.", 500, "5.00"},
        EntryCase{"LeadingPoint", IDC_MEMORY_CLOCK, ".5", 50, "0.50"},
        EntryCase{"LeadingZeros", IDC_ENGINE_CLOCK, "0012", 1200, "12.00"},
        EntryCase{"Largest", IDC_ENGINE_CLOCK, "42949672.95", 4294967295u, "42949672.95"},
        // Nothing for the library to change: the edit keeps what was typed.
        EntryCase{"LonePoint", IDC_ENGINE_CLOCK, ".", 0, "."},
        EntryCase{"Zero", IDC_MEMORY_CLOCK, "0", 0, "0"}),
    CaseName());

// Without ClearCalls the log also holds the read made when the dialog started, hence the two
// GetClocks entries; the second is the one the press makes.
TEST_F(SetClocksTest, HandsTheDriverOneZeroFilledRequestWithBothEntries) {
    recording::SetDevices({FullCard()});
    ui.Then([] {
        Type(IDC_ENGINE_CLOCK, "600.00");
        Type(IDC_MEMORY_CLOCK, "450.00");
        PressSetClocks();
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);

    // Only the first 48 bytes are listed. Everything from offset 48 up to the length of 96 given
    // in the first word is zero.
    Bytes expected{
        96,   0,    0,    0,  // the request's length
        0x12, 0,    0x11, 0,  // 0x00110012
        0,    0,    0,    0,  //
        0,    0,    0,    0,  //
        80,   0,    0,    0,  // bytes from here to the end
        15,   0,    0,    0,  //
        0,    0,    0,    0,  //
        0,    0,    0,    0,  //
        64,   0,    0,    0,  // bytes from here to the end
        3,    0,    0,    0,  //
        0x60, 0xEA, 0,    0,  // engine 60000
        0xC8, 0xAF, 0,    0,  // memory 45000
    };
    // Pads with zeros to the 96 bytes the first word announces, so a request of any other length
    // fails the comparison.
    expected.resize(96, 0);
    ASSERT_EQ(winmodel::DisplayRequests().size(), 1u);
    EXPECT_EQ(winmodel::DisplayRequests()[0].escape, 29446);
    EXPECT_EQ(winmodel::DisplayRequests()[0].input, expected);
    EXPECT_EQ(recording::CallLog({"GetClocks", "SetClocks"}),
              (Log{"GetClocks(dev0, flags=0)", "GetClocks(dev0, flags=0)",
                   "SetClocks(dev0, 60000, 45000, flags=0)"}));
}

// The driver request fails here, yet the library call still goes through and the entry is kept.
TEST_F(SetClocksTest, WithoutADisplayTheLibraryIsStillAsked) {
    // Overrides the fixture's constructor; it takes effect because RunKorvan has not started the
    // program yet.
    ui.hasDisplay = false;
    recording::SetDevices({FullCard()});
    ui.Then([] {
        Type(IDC_ENGINE_CLOCK, "600.00");
        recording::ClearCalls();
        PressSetClocks();
        ASSERT_EQ(winmodel::ShownBoxes().size(), 1u);
        const winmodel::BoxRecord& box = winmodel::ShownBoxes().front();
        EXPECT_EQ(box.text, "Fail to talk to display driver");
        EXPECT_EQ(box.caption, "korvan");  // the module's name
        EXPECT_EQ(box.type, MB_OK);
        EXPECT_EQ(box.owner, MainDialog());
        // With no display, no driver request is recorded.
        EXPECT_TRUE(winmodel::DisplayRequests().empty());
        EXPECT_EQ(recording::CallLog(),
                  (Log{"GetClocks(dev0, flags=0)", "SetClocks(dev0, 60000, 0, flags=0)"}));
        // The engine text stays as typed. The memory text, never touched, still shows its starting
        // 400.00.
        EXPECT_EQ(ClockTexts(), std::make_pair(std::string("600.00"), std::string("400.00")));
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

// 405.00 MHz is 60 engine steps of 675 and 45 memory steps of 900: entries
// just above them already are the clocks in effect.
TEST_F(SetClocksTest, EntriesThatReduceToTheCurrentClocksSkipTheLibrary) {
    // Both 2D clocks sit exactly on their steps: 40500 is 60 × 675 and 45 × 900.
    recording::Device card = FullCard();
    card.engine = 40500;
    card.memory = 40500;
    recording::SetDevices({card});
    ui.Then([this] {
        Type(IDC_ENGINE_CLOCK, "406.00");
        Type(IDC_MEMORY_CLOCK, "405.50");
        recording::ClearCalls();
        PressSetClocks();
        // Only the step test's read reaches the library. 40600 / 675 is 60.1, truncated to 60
        // steps, which is 40500. 40550 / 900 is 45.05, truncated to 45 steps, which is also 40500.
        // Both entries therefore match the current clocks and SetClocks is skipped.
        EXPECT_EQ(recording::CallLog(), Log{"GetClocks(dev0, flags=0)"});
        ASSERT_EQ(winmodel::DisplayRequests().size(), 1u);
        // The driver still receives the raw entries, not the reduced clocks.
        EXPECT_EQ(RequestedClocks(winmodel::DisplayRequests()[0]), std::make_pair(40600u, 40550u));
        // The fields are rewritten with the clocks read, not with the entries.
        EXPECT_EQ(ClockTexts(), std::make_pair(std::string("405.00"), std::string("405.00")));
        // What was read is kept: the same texts again change nothing.
        PressSetClocks();
        EXPECT_EQ(LastBoxText(), "Clock Settings Not Modified!");

        // The engine entry alone reducing to its clock is not enough.
        Type(IDC_ENGINE_CLOCK, "406.00");
        // 41500 / 900 is 46.1, so 46 steps, which is 41400 and differs from 40500.
        Type(IDC_MEMORY_CLOCK, "415.00");
        recording::ClearCalls();
        PressSetClocks();
        // Once any clock differs, both raw entries are passed on, the engine's 40600 included
        // rather than 0.
        EXPECT_EQ(recording::CallLog({"SetClocks"}), Log{"SetClocks(dev0, 40600, 41500, flags=0)"});
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

TEST_F(SetClocksTest, OnlyTheChangedClockIsSetShownAndKept) {
    recording::SetDevices({FullCard()});
    ui.Then([] {
        // The memory clock moves behind the dialog's back; a clock the user
        // left alone is neither shown nor kept afresh.
        recording::Device moved = FullCard();
        // Changing the recorded device directly stands for a change made outside the dialog;
        // nothing in the dialog reads it.
        moved.memory = 41000;
        recording::SetDevices({moved});
        Type(IDC_ENGINE_CLOCK, "550.00");
        recording::ClearCalls();
        PressSetClocks();
        // Memory goes to the library as 0 because its text still matches the 400.00 kept from the
        // start, so the moved 41000 is never noticed.
        EXPECT_EQ(recording::CallLog({"SetClocks"}), Log{"SetClocks(dev0, 55000, 0, flags=0)"});
        // Only the engine field is rewritten. The memory field keeps 400.00 though the card now
        // runs at 410.00.
        EXPECT_EQ(ClockTexts(), std::make_pair(std::string("550.00"), std::string("400.00")));
        // The kept engine clock is now 550.00 and the kept memory clock still 400.00, so the
        // unchanged texts count as no change.
        PressSetClocks();
        EXPECT_EQ(LastBoxText(), "Clock Settings Not Modified!");
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

// The driver's box runs a loop in which Auto Update refreshes the kept clocks;
// what counts as unchanged is decided after it, against them.
TEST_F(SetClocksTest, ARefreshBehindTheDriverBoxDecidesWhatIsUnchanged) {
    // No display makes the press show the driver's failure box. answerBoxesAtOnce false leaves it
    // open, so the next queued steps run inside its loop before PressSetClocks returns.
    ui.hasDisplay = false;
    ui.answerBoxesAtOnce = false;
    recording::SetDevices({FullCard()});
    ui.Then([] {
        // Auto Update must be on for the timer below to refresh the kept clocks.
        ClickControl(IDC_AUTO_UPDATE);
        Type(IDC_ENGINE_CLOCK, "550.00");
        PressSetClocks();
        // This check runs after the box closed. The entries were 55000 and 40000, while the
        // refresh inside the box made the kept memory 41000, so 40000 counts as changed and is
        // sent instead of 0.
        EXPECT_EQ(recording::CallLog({"SetClocks"}), Log{"SetClocks(dev0, 55000, 40000, flags=0)"});
        // The fields show what was set, replacing the 410.00 the refresh had put in the memory
        // field.
        EXPECT_EQ(ClockTexts(), std::make_pair(std::string("550.00"), std::string("400.00")));
    });
    ui.Then([this] {
        // Confirms this step runs while the driver box is still open.
        ASSERT_NE(winmodel::OpenMessageBox(), nullptr);
        recording::Device moved = FullCard();
        moved.memory = 41000;
        recording::SetDevices({moved});
        // One full refresh period fires Auto Update, which reads the moved memory clock.
        ui.AdvanceTime(ClockDialog::kRefreshPeriodMs);
    });
    ui.Then([] {
        EXPECT_EQ(TextOf(IDC_MEMORY_CLOCK), "410.00");
        // Closing the box lets the first step's press continue to the library call.
        winmodel::AnswerBox(winmodel::OpenMessageBox());
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
    // Every queued step ran, including those run inside the box's loop.
    EXPECT_EQ(ui.StepsLeft(), 0u);
}

// In 3D mode the step test reads the 3D set, the one SetClocks changes:
// entries equal to the 2D clocks are set, not shown as set while the 3D set
// stays as it was.
TEST_F(SetClocksTest, ThreeDModeTestsAndSetsThe3DSet) {
    // FullCard's 3D set shows as 600.00 and 450.00 once 3D is chosen, so these 2D values differ
    // from it.
    recording::Device card = FullCard();
    card.engine = 40500;  // 2D clocks on their steps of 675 and 900
    card.memory = 40500;
    recording::SetDevices({card});
    ui.Then([] {
        // Switches the fields, the step test and the library flags to the 3D set.
        ClickControl(IDC_3D_CLOCKS);
        ASSERT_EQ(ClockTexts(), std::make_pair(std::string("600.00"), std::string("450.00")));
        // Equal to the 2D clocks but not to the 3D ones, so both are set.
        Type(IDC_ENGINE_CLOCK, "405.00");
        Type(IDC_MEMORY_CLOCK, "405.00");
        recording::ClearCalls();
        PressSetClocks();
        EXPECT_EQ(recording::CallLog(), (Log{"GetClocks(dev0, flags=USE_3DCLOCKS)",
                                             "SetClocks(dev0, 40500, 40500, flags=USE_3DCLOCKS)"}));
        // The 3D set took the entries, and the 2D engine clock keeps its 40500.
        EXPECT_EQ(recording::Devices()[0].engine3d, 40500u);
        EXPECT_EQ(recording::Devices()[0].memory3d, 40500u);
        EXPECT_EQ(recording::Devices()[0].engine, 40500u);

        // Entries that reduce to the 3D clocks now in effect skip the library.
        Type(IDC_ENGINE_CLOCK, "406.00");
        Type(IDC_MEMORY_CLOCK, "405.50");
        recording::ClearCalls();
        PressSetClocks();
        EXPECT_EQ(recording::CallLog(), Log{"GetClocks(dev0, flags=USE_3DCLOCKS)"});
        // The driver still got a second request, though the library was skipped.
        EXPECT_EQ(winmodel::DisplayRequests().size(), 2u);
        EXPECT_EQ(ClockTexts(), std::make_pair(std::string("405.00"), std::string("405.00")));
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

// Each key press is checked in the following step.
TEST_F(SetClocksTest, EnterInEitherClockFieldSetsTheClocks) {
    recording::SetDevices({FullCard()});
    ui.Then([] {
        Type(IDC_ENGINE_CLOCK, "550.00");
        // Enter in the engine field sends only the engine clock; memory goes as 0.
        winmodel::PressKey(Control(IDC_ENGINE_CLOCK), VK_RETURN);
    });
    ui.Then([] {
        EXPECT_EQ(recording::CallLog({"SetClocks"}), Log{"SetClocks(dev0, 55000, 0, flags=0)"});
        Type(IDC_MEMORY_CLOCK, "410.00");
        winmodel::PressKey(Control(IDC_MEMORY_CLOCK), VK_RETURN);
    });
    ui.Then([] {
        EXPECT_EQ(recording::CallLog({"SetClocks"}), (Log{"SetClocks(dev0, 55000, 0, flags=0)",
                                                          "SetClocks(dev0, 0, 41000, flags=0)"}));
        // Enter did not close the dialog.
        EXPECT_NE(MainDialog(), nullptr);
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

TEST_F(SetClocksTest, AnEntryOfZeroLeavesThatClockAndItsKeptValue) {
    recording::SetDevices({FullCard()});
    ui.Then([] {
        // "0" is accepted and converts to 0, which is also the library's value for leaving a clock
        // alone.
        Type(IDC_ENGINE_CLOCK, "0");
        PressSetClocks();
        // The library is still called, with 0 for both clocks.
        EXPECT_EQ(recording::CallLog({"SetClocks"}), Log{"SetClocks(dev0, 0, 0, flags=0)"});
        // The field keeps "0" rather than being re-shown, as in the Zero entry case.
        EXPECT_EQ(ClockTexts(), std::make_pair(std::string("0"), std::string("400.00")));
        // The engine clock kept is still the one read at the start.
        Type(IDC_ENGINE_CLOCK, "500.00");
        PressSetClocks();
        EXPECT_EQ(LastBoxText(), "Clock Settings Not Modified!");
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

TEST_F(SetClocksTest, WithoutASelectedDeviceOnlyTheDriverHearsOfIt) {
    recording::SetDevices({FullCard()});
    ui.Then([] {
        // A typed name in the device box leaves no device selected.
        Type(IDC_DEVICE, "Vireo");
        Type(IDC_ENGINE_CLOCK, "550.00");
        recording::ClearCalls();
        PressSetClocks();
        // The driver request is made without a device.
        EXPECT_EQ(winmodel::DisplayRequests().size(), 1u);
        EXPECT_EQ(recording::CallLog(), Log{});
        // The engine field keeps the typed 550.00, and no box reports the missing device.
        EXPECT_EQ(ClockTexts(), std::make_pair(std::string("550.00"), std::string("400.00")));
        EXPECT_TRUE(winmodel::ShownBoxes().empty());
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

}  // namespace
