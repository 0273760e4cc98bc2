/*
 * Tests CarryOutBatch against the recording clock library and a FakeHost that stands in for the
 * dialog. Before each test, and again before each table case, the fixture starts the library with
 * one card, enumerates it into m_device and clears the call log, so each logged call comes from
 * the batch alone. Run parses the arguments into fresh BatchOptions, carries out the batch and
 * returns the call log. The FakeHost stamps each message box and quit request with the number of
 * library calls made so far, which lets a test check their order against those calls.
 */
#include "batch/batch_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "batch/clock_report.h"
#include "framework/win.h"
#include "tests/support/clock_reports.h"
#include "tests/support/recording_clock_library.h"
#include "tests/support/temp_dir.h"

namespace {

// Records what the batch shows and when it quits, each with the number of
// library calls made before it, so the order against those calls is checked too.
class FakeHost : public BatchHost {
  public:
    // One ShowMessage call; callsBefore is the length of the call log at the moment the box was
    // shown, so 0 means it came before any library call.
    struct Box {
        std::string text;
        const char* caption;
        unsigned type;
        size_t callsBefore;
    };

    // Left null to stand for "no device selected"; the batch then makes no library call at all.
    DeviceRecord* device = nullptr;
    // When false, the clock report has no 3D clocks and the 3D GetClocks call is not made.
    bool supports3D = true;
    std::vector<Box> boxes;
    /// For each quit request, the number of library calls made before it.
    std::vector<size_t> quits;

    DeviceRecord* SelectedDevice() override { return device; }
    bool Supports3D() const override { return supports3D; }
    void ShowMessage(const std::string& text, const char* caption, unsigned type) override {
        boxes.push_back({text, caption, type, recording::Calls().size()});
    }
    void PostQuit() override { quits.push_back(recording::Calls().size()); }
};

// Feeds each argument in order into ParseBatchArgument, with no framework stripping, so a later
// argument overwrites fields that an earlier one set.
BatchOptions ParseCommandLine(std::initializer_list<std::string> arguments) {
    BatchOptions options;
    for (const std::string& argument : arguments) ParseBatchArgument(argument.c_str(), options);
    return options;
}

// One card with both clock sets and a core rail, enumerated as start-up does,
// with the start-up calls cleared from the log.
class RunBatchTest : public ::testing::Test {
  protected:
    // Each test gets a started library and ends with one shutdown, so tests cannot see each
    // other's device state.
    void SetUp() override { StartLibrary(); }
    void TearDown() override { DeInitializeClockLib(); }

    // Reset drops the previous devices and call log. Clocks are in 10 kHz units, so an engine
    // clock of 50000 is 500 MHz. The flags give the card 3D clocks and a core voltage rail.
    void StartLibrary() {
        recording::Reset();
        recording::Device card;
        card.name = "Card";
        card.flags = static_cast<uint32_t>(SUPPORTS_3DCLOCKS | SUPPORTS_VDDC);
        card.engine = 50000;
        card.memory = 60000;
        card.engine3d = 40000;
        card.memory3d = 30000;
        card.voltages = {{VDDC, 1.2}};
        recording::SetDevices({card});
        char errorText[CLOCKLIB_ERROR_TEXT_SIZE] = {};
        // errorText receives the library's reason, which the assertion message prints if the start
        // fails.
        ASSERT_NE(InitializeClockLib(errorText), 0) << errorText;
        // Fills m_device as start-up does. Clearing the calls afterwards keeps enumeration out of
        // every expected log.
        EnumerateDevices(&m_device);
        recording::ClearCalls();
        m_host.device = &m_device;
    }

    // The result stays in m_result so that tests can check reportFileWritten after the run.
    std::vector<std::string> Run(std::initializer_list<std::string> arguments) {
        m_result = CarryOutBatch(ParseCommandLine(arguments), m_host);
        return recording::CallLog();
    }

    DeviceRecord m_device{};
    FakeHost m_host;
    BatchResult m_result;
};

using Log = std::vector<std::string>;

// Each expected log is the exact sequence of calls. A step is in MHz and is multiplied by 100:
// incsclk=10 reads 50000 and sets 51000. A result at or below zero becomes 1, as in decsclk=600,
// where 50000 - 60000 goes below zero. A result past 4294967295 stays at that value, as in
// incmclk3d=42949673, where 30000 + 4294967300 is too large.
TEST_F(RunBatchTest, CommandLinesMakeTheseLibraryCalls) {
    const struct {
        std::initializer_list<std::string> arguments;
        Log calls;
    } cases[] = {
        {{"help"}, {}},
        {{"3drestore"}, {}},
        {{"setvolt=1"}, {}},
        {{"engclk=50675"}, {"SetClocks(dev0, 50675, 0, flags=0)"}},
        {{"memclk=-1"}, {"SetClocks(dev0, 0, 4294967295, flags=0)"}},
        {{"memclk=300", "engclk=200"}, {"SetClocks(dev0, 200, 300, flags=0)"}},
        {{"memclk3d=30000"}, {"SetClocks(dev0, 0, 30000, flags=USE_3DCLOCKS)"}},
        {{"engclk=1", "engclk3d=2"},
         {"SetClocks(dev0, 1, 0, flags=0)", "SetClocks(dev0, 2, 0, flags=USE_3DCLOCKS)"}},
        // A step is in MHz, a clock in 10 kHz; each step reads the clocks afresh.
        {{"incsclk=10"}, {"GetClocks(dev0, flags=0)", "SetClocks(dev0, 51000, 0, flags=0)"}},
        {{"incsclk=10", "decsclk=10"},
         {"GetClocks(dev0, flags=0)", "SetClocks(dev0, 51000, 0, flags=0)",
          "GetClocks(dev0, flags=0)", "SetClocks(dev0, 50000, 0, flags=0)"}},
        {{"incclk=5", "incmclk=2"},
         {"GetClocks(dev0, flags=0)", "SetClocks(dev0, 0, 60200, flags=0)",
          "GetClocks(dev0, flags=0)", "SetClocks(dev0, 50500, 60400, flags=0)"}},
        {{"decclk=1"}, {"GetClocks(dev0, flags=0)", "SetClocks(dev0, 49900, 59900, flags=0)"}},
        // 2D: memory before engine; 3D: engine before memory.
        {{"incsclk=1", "incmclk=1"},
         {"GetClocks(dev0, flags=0)", "SetClocks(dev0, 0, 60100, flags=0)",
          "GetClocks(dev0, flags=0)", "SetClocks(dev0, 50100, 0, flags=0)"}},
        {{"decsclk=1", "decmclk=1"},
         {"GetClocks(dev0, flags=0)", "SetClocks(dev0, 0, 59900, flags=0)",
          "GetClocks(dev0, flags=0)", "SetClocks(dev0, 49900, 0, flags=0)"}},
        {{"incmclk3d=1", "incsclk3d=1"},
         {"GetClocks(dev0, flags=USE_3DCLOCKS)", "SetClocks(dev0, 40100, 0, flags=USE_3DCLOCKS)",
          "GetClocks(dev0, flags=USE_3DCLOCKS)", "SetClocks(dev0, 0, 30100, flags=USE_3DCLOCKS)"}},
        {{"decmclk3d=1", "decsclk3d=1"},
         {"GetClocks(dev0, flags=USE_3DCLOCKS)", "SetClocks(dev0, 39900, 0, flags=USE_3DCLOCKS)",
          "GetClocks(dev0, flags=USE_3DCLOCKS)", "SetClocks(dev0, 0, 29900, flags=USE_3DCLOCKS)"}},
        // Both share the 3D steps, so the last value given moves both ways.
        {{"decclk3d=2", "incclk3d=1"},
         {"GetClocks(dev0, flags=USE_3DCLOCKS)",
          "SetClocks(dev0, 40100, 30100, flags=USE_3DCLOCKS)",
          "GetClocks(dev0, flags=USE_3DCLOCKS)",
          "SetClocks(dev0, 40000, 30000, flags=USE_3DCLOCKS)"}},
        // A step never turns around: to zero or below it asks for 1 (0 would mean
        // "unchanged"), past the 32-bit range for the largest clock.
        {{"decsclk=600"}, {"GetClocks(dev0, flags=0)", "SetClocks(dev0, 1, 0, flags=0)"}},
        {{"decsclk=500"}, {"GetClocks(dev0, flags=0)", "SetClocks(dev0, 1, 0, flags=0)"}},
        {{"incsclk=2147483647"},
         {"GetClocks(dev0, flags=0)", "SetClocks(dev0, 4294967295, 0, flags=0)"}},
        {{"decclk3d=2147483647"},
         {"GetClocks(dev0, flags=USE_3DCLOCKS)", "SetClocks(dev0, 1, 1, flags=USE_3DCLOCKS)"}},
        {{"incmclk3d=42949673"},
         {"GetClocks(dev0, flags=USE_3DCLOCKS)",
          "SetClocks(dev0, 0, 4294967295, flags=USE_3DCLOCKS)"}},
        // Restores pass 1 for each clock to restore.
        {{"restore", "resetmclk"},
         {"SetClocks(dev0, 0, 1, flags=RESTORE_CLOCKS)",
          "SetClocks(dev0, 1, 1, flags=RESTORE_CLOCKS)"}},
        {{"resetsclk"}, {"SetClocks(dev0, 1, 0, flags=RESTORE_CLOCKS)"}},
        {{"incvolt"}, {"IncreaseVoltage(dev0, VDDC)"}},
        {{"decvolt"}, {"DecreaseVoltage(dev0, VDDC)"}},
        // Everything at once: the fixed order, whatever the command line's.
        {{"decvolt", "viewclkinfo", "restore", "resetsclk", "decclk=1", "incclk3d=1", "memclk3d=7",
          "engclk=8"},
         {"SetClocks(dev0, 8, 0, flags=0)", "SetClocks(dev0, 0, 7, flags=USE_3DCLOCKS)",
          "GetClocks(dev0, flags=USE_3DCLOCKS)", "SetClocks(dev0, 40100, 107, flags=USE_3DCLOCKS)",
          "GetClocks(dev0, flags=0)", "SetClocks(dev0, 1, 59900, flags=0)",
          "SetClocks(dev0, 1, 0, flags=RESTORE_CLOCKS)",
          "SetClocks(dev0, 1, 1, flags=RESTORE_CLOCKS)", "GetClocks(dev0, flags=0)",
          "GetClocks(dev0, flags=USE_3DCLOCKS)", "DecreaseVoltage(dev0, VDDC)"}},
    };
    // Restarting per case restores the clocks to 50000/60000, because the recording device keeps
    // the clocks it was set to. In "incclk=5, incmclk=2", for example, the second GetClocks sees
    // memory 60200 and sets 60400.
    for (const auto& c : cases) {
        StartLibrary();
        std::string shown;
        for (const std::string& argument : c.arguments) shown += " " + argument;
        EXPECT_EQ(Run(c.arguments), c.calls) << "Korvan" << shown;
    }
}

// Help shows its box before any library call and asks to quit. The batch still carries out engclk,
// then asks to quit once more after that one call.
TEST_F(RunBatchTest, HelpShowsTheUsageAndQuitsButTheBatchGoesOn) {
    EXPECT_EQ(Run({"help", "engclk=50675"}), Log{"SetClocks(dev0, 50675, 0, flags=0)"});

    ASSERT_EQ(m_host.boxes.size(), 1u);
    const FakeHost::Box& box = m_host.boxes[0];
    EXPECT_EQ(box.text, BatchHelpText());
    EXPECT_EQ(box.caption, nullptr);
    EXPECT_EQ(box.type, win::MB_OK);
    EXPECT_EQ(box.callsBefore, 0u);

    // One quit after 0 calls (from help) and one after 1 call (at the end of the batch).
    EXPECT_EQ(m_host.quits, (std::vector<size_t>{0, 1}));
    // No report file was asked for, so the run counts as having written it.
    EXPECT_TRUE(m_result.reportFileWritten);
}

// When both are given, viewclkinfo wins: the report is shown in a box and no file is created at
// the path.
TEST_F(RunBatchTest, ViewShowsTheReportAndWritesNoFile) {
    TempDir dir;
    const std::string path = dir.File("clocks.txt");
    Run({"viewclkinfo", "printclkinfo=" + path});

    ASSERT_EQ(m_host.boxes.size(), 1u);
    // The report is built from the card's unchanged clocks, with the 3D pair included because
    // supports3D is true.
    EXPECT_EQ(m_host.boxes[0].text, FormatClockReport(50000, 60000, true, 40000, 30000));
    EXPECT_STREQ(m_host.boxes[0].caption, "Clock Info");
    EXPECT_EQ(m_host.boxes[0].type, win::MB_OK);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(m_host.quits.size(), 1u);
    EXPECT_TRUE(m_result.reportFileWritten);
}

// Only the 2D GetClocks appears in the log, and the report carries zeros for the 3D clocks.
TEST_F(RunBatchTest, ReportLeavesOutThe3DClocksWhenTheDialogHasNone) {
    m_host.supports3D = false;
    EXPECT_EQ(Run({"viewclkinfo"}), Log{"GetClocks(dev0, flags=0)"});
    ASSERT_EQ(m_host.boxes.size(), 1u);
    EXPECT_EQ(m_host.boxes[0].text, FormatClockReport(50000, 60000, false, 0, 0));
}

// The step runs before the report, so the file holds 51000 and not 50000, and no box is shown.
TEST_F(RunBatchTest, PrintAppendsTheReportToTheFile) {
    TempDir dir;
    const std::string path = dir.File("clocks.txt");
    Run({"incsclk=10", "printclkinfo=" + path});

    EXPECT_TRUE(m_host.boxes.empty());
    EXPECT_EQ(ReadFileBytes(path), OnDisk(FormatClockReport(51000, 60000, true, 40000, 30000)));
    EXPECT_EQ(m_host.quits.size(), 1u);
    EXPECT_TRUE(m_result.reportFileWritten);
}

// The report's parent directory does not exist, so opening the file fails with ENOENT. The batch
// shows a warning, goes on to the voltage change, and reports the failure in its result.
TEST_F(RunBatchTest, AnUnwritableReportWarnsGoesOnAndSaysSo) {
    TempDir dir;
    const std::string path = dir.File("missing/clocks.txt");
    EXPECT_EQ(Run({"printclkinfo=" + path, "incvolt"}),
              (Log{"GetClocks(dev0, flags=0)", "GetClocks(dev0, flags=USE_3DCLOCKS)",
                   "IncreaseVoltage(dev0, VDDC)"}));

    ASSERT_EQ(m_host.boxes.size(), 1u);
    EXPECT_EQ(m_host.boxes[0].text,
              "Cannot write the clock report to \"" + path + "\": " + std::strerror(ENOENT));
    EXPECT_STREQ(m_host.boxes[0].caption, "Clock Info");
    EXPECT_EQ(m_host.boxes[0].type, win::MB_ICONWARNING);
    // A single quit, asked for only after all three calls, so the warning does not end the batch
    // early.
    EXPECT_EQ(m_host.quits, std::vector<size_t>{3});
    EXPECT_FALSE(m_result.reportFileWritten);
}

// Every option that needs the device is skipped. Help, which needs none, still shows its box, and
// the batch asks to quit twice.
TEST_F(RunBatchTest, WithoutADeviceNothingReachesTheLibrary) {
    m_host.device = nullptr;
    EXPECT_EQ(Run({"help", "engclk=1", "incclk=1", "restore", "viewclkinfo", "incvolt"}), Log{});
    ASSERT_EQ(m_host.boxes.size(), 1u);
    EXPECT_EQ(m_host.boxes[0].caption, nullptr);
    EXPECT_EQ(m_host.quits.size(), 2u);
    EXPECT_TRUE(m_result.reportFileWritten);
}

}  // namespace
