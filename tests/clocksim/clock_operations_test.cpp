// What one process sees of the simulated library: its exported values, its
// devices, and how clocks and voltages move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "clocklib/clock_library.h"
#include "tests/clocksim/clocksim_fixture.h"

namespace clocksim_test {
namespace {

struct NamedValue {
    const char* name;
    int value;
};

// The order matters. The test below treats the first ten entries as bits of one capability word
// and the rest as selectors. Inserting a constant ahead of the tenth entry shifts which ones are
// checked as single bits.
std::vector<NamedValue> ExportedValues() {
    return {{"SUPPORTS_VDDC", SUPPORTS_VDDC},
            {"SUPPORTS_MVDDC", SUPPORTS_MVDDC},
            {"SUPPORTS_MVDDQ", SUPPORTS_MVDDQ},
            {"SUPPORTS_VDDCI", SUPPORTS_VDDCI},
            {"SUPPORTS_3DVDDC", SUPPORTS_3DVDDC},
            {"SUPPORTS_3DMVDDC", SUPPORTS_3DMVDDC},
            {"SUPPORTS_3DMVDDQ", SUPPORTS_3DMVDDQ},
            {"SUPPORTS_3DCLOCKS", SUPPORTS_3DCLOCKS},
            {"SUPPORTS_SYSTEM_MEMORY", SUPPORTS_SYSTEM_MEMORY},
            {"SYSTEM_MEMORY_ONLY", SYSTEM_MEMORY_ONLY},
            {"USE_3DCLOCKS", USE_3DCLOCKS},
            {"RESTORE_CLOCKS", RESTORE_CLOCKS},
            {"VDDC", VDDC},
            {"MVDDC", MVDDC},
            {"MVDDQ", MVDDQ},
            {"VDDCI", VDDCI},
            {"USE_3DVOLTAGE", USE_3DVOLTAGE}};
}

// Each of the 17 values is checked against every later one, 136 pairs in all. The rail selectors
// must also stay clear of the USE_3DVOLTAGE bit, so that OR-ing that bit in picks the 3D value
// without changing which rail is meant.
TEST(ExportedValues, AreDistinctNonZeroAndShapedForTheirUse) {
    const std::vector<NamedValue> values = ExportedValues();
    // The count guards the fixed range 0..9 used below. It also forces the list to be revisited
    // whenever the library adds a constant.
    ASSERT_EQ(values.size(), 17u);
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_NE(values[i].value, 0) << values[i].name;
        for (std::size_t j = i + 1; j < values.size(); ++j) {
            EXPECT_NE(values[i].value, values[j].value) << values[i].name << " " << values[j].name;
        }
    }
    // The first ten are capability bits of one flags word.
    for (std::size_t i = 0; i < 10; ++i) {
        const auto bits = static_cast<unsigned>(values[i].value);
        // x & (x - 1) clears the lowest set bit, so it is zero only when at most one bit was set.
        // Zero is already refused above. For example, 8 & 7 is 0 and passes, while 12 & 11 is 8
        // and fails.
        EXPECT_EQ(bits & (bits - 1), 0u) << values[i].name << " is not a single bit";
    }
    for (int rail : {VDDC, MVDDC, MVDDQ, VDDCI}) {
        EXPECT_EQ(rail & USE_3DVOLTAGE, 0) << "rail " << rail;
    }
}

// SetUp has unset TAVOCLOCK_DEVICES, so only the built-in devices appear. The library is started
// directly so that each EnumerateDevices return value can be recorded.
TEST_F(ClockSimTest, BuiltInDevicesCoverEachKindOutOfAlphabeticalOrder) {
    char reason[CLOCKLIB_ERROR_TEXT_SIZE] = {};
    ASSERT_NE(InitializeClockLib(reason), 0) << reason;
    std::vector<DeviceRecord> devices;
    std::vector<int> more;
    for (int i = 0; i < 3; ++i) {
        DeviceRecord record{};
        // Even the call that returns 0 fills the record, because that call carries the last
        // device. This is why the record is pushed regardless of the return value.
        more.push_back(EnumerateDevices(&record));
        devices.push_back(record);
    }
    EXPECT_NE(more[0], 0);
    EXPECT_NE(more[1], 0);
    EXPECT_EQ(more[2], 0) << "the call filling the last device returns 0";

    std::vector<std::string> names;
    for (const DeviceRecord& device : devices) names.emplace_back(device.name);
    // Three distinct names that are neither ascending nor descending show that enumeration keeps
    // its own order rather than sorting by name.
    EXPECT_FALSE(std::is_sorted(names.begin(), names.end()));
    EXPECT_FALSE(std::is_sorted(names.rbegin(), names.rend()));

    // ORs the listed bits into one flags word, in the same form as DeviceRecord::flags.
    const auto flags = [](std::initializer_list<int> bits) {
        uint32_t all = 0;
        for (int bit : bits) all |= static_cast<uint32_t>(bit);
        return all;
    };
    std::vector<uint32_t> actual;
    for (const DeviceRecord& device : devices) actual.push_back(device.flags);
    const uint32_t fullCard =
        flags({SUPPORTS_VDDC, SUPPORTS_MVDDC, SUPPORTS_MVDDQ, SUPPORTS_VDDCI, SUPPORTS_3DVDDC,
               SUPPORTS_3DMVDDC, SUPPORTS_3DMVDDQ, SUPPORTS_3DCLOCKS});
    const uint32_t plainCard = flags({SUPPORTS_VDDC});
    const uint32_t integrated = flags({SUPPORTS_SYSTEM_MEMORY, SYSTEM_MEMORY_ONLY});
    std::vector<uint32_t> expected{fullCard, plainCard, integrated};
    // Both lists are sorted so the comparison checks that each kind appears once, whatever
    // position the library gives it.
    std::sort(actual.begin(), actual.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(actual, expected);

    DeviceRecord again{};
    // This is a fourth call, made after the call that returned 0. The test expects it to begin
    // again at the first device rather than fail.
    EnumerateDevices(&again);
    EXPECT_STREQ(again.name, devices[0].name) << "a new enumeration starts at the first device";
}

// Every built-in clock can be moved at least 100 MHz both ways from a default
// that sits on the step grid, which the program's dialog needs.
TEST_F(ClockSimTest, BuiltInClocksHaveRoomAroundStepAlignedDefaults) {
    std::vector<DeviceRecord> devices = StartLibrary();
    ASSERT_EQ(devices.size(), 3u);
    for (DeviceRecord& device : devices) {
        std::vector<int> sets{0};
        // Set 0 selects the 2D clocks and is always tried. The 3D set is tried only on devices
        // whose flags advertise it.
        if (device.flags & static_cast<uint32_t>(SUPPORTS_3DCLOCKS)) sets.push_back(USE_3DCLOCKS);
        for (int set : sets) {
            SCOPED_TRACE(std::string(device.name) + (set ? " 3D" : " 2D"));
            uint32_t engine = 0, memory = 0, engineMax = 0, memoryMax = 0, engineMin = 0,
                     memoryMin = 0;
            // The defaults must be read first, because the two SetClocks calls below leave the
            // device at its maximum and then at its minimum.
            ASSERT_NE(GetClocks(&device, &engine, &memory, set), 0);
            // The steps are 675 for the engine and 900 for memory, and defaults must sit on them.
            // For example, the test card's 67500 is 100 × 675.
            EXPECT_EQ(engine % 675, 0u);
            EXPECT_EQ(memory % 900, 0u);
            // UINT32_MAX is expected to clamp to each clock's maximum, and 1 to its minimum. The
            // outputs report the clock actually in effect, which yields the limits.
            ASSERT_NE(SetClocks(&device, UINT32_MAX, &engineMax, UINT32_MAX, &memoryMax, set), 0);
            ASSERT_NE(SetClocks(&device, 1, &engineMin, 1, &memoryMin, set), 0);
            EXPECT_GE(engineMax, engine + 10000);
            EXPECT_GE(memoryMax, memory + 10000);
            EXPECT_LE(engineMin + 10000, engine);
            EXPECT_LE(memoryMin + 10000, memory);
        }
    }
}

// Every test here runs against the single card defined in kTestDeviceToml rather than the built-in
// devices.
class TestCardTest : public ClockSimTest {
  protected:
    void SetUp() override {
        // The base SetUp unsets TAVOCLOCK_DEVICES, so UseDeviceFile has to come after it.
        // Otherwise the built-in devices would load instead.
        ClockSimTest::SetUp();
        UseDeviceFile(kTestDeviceToml);
        std::vector<DeviceRecord> devices = StartLibrary();
        // A fatal failure here stops SetUp, and gtest then skips the test body, so m_card is never
        // used unfilled.
        ASSERT_EQ(devices.size(), 1u);
        m_card = devices[0];
    }

    // Returns (engine, memory) for the chosen set. If GetClocks refuses, the test fails and (0, 0)
    // comes back.
    std::pair<uint32_t, uint32_t> Clocks(int set) {
        uint32_t engine = 0, memory = 0;
        EXPECT_NE(GetClocks(&m_card, &engine, &memory, set), 0);
        return {engine, memory};
    }

    // Returns the clocks reported as in effect after the request. The set may be 0, USE_3DCLOCKS
    // or RESTORE_CLOCKS.
    std::pair<uint32_t, uint32_t> Set(uint32_t engine, uint32_t memory, int set) {
        uint32_t engineOut = 0, memoryOut = 0;
        EXPECT_NE(SetClocks(&m_card, engine, &engineOut, memory, &memoryOut, set), 0);
        return {engineOut, memoryOut};
    }

    // A copy of the one record enumerated in SetUp. Every call in these tests passes its address.
    DeviceRecord m_card{};
};

// One requested value is sent as both the engine and the memory input, so a single case checks
// both grids.
struct QuantiseCase {
    uint32_t requested;
    uint32_t engine;  // what the engine clock becomes
    uint32_t memory;  // what the memory clock becomes
};

// The test card's 2D limits: engine 54000..81000, memory 72000..108000.
TEST_F(TestCardTest, ClocksAreQuantisedDownAndClampedToLimits) {
    // Requests round down to multiples of 675 or 900 counted from zero, then clamp to the limits.
    // For 76274, the engine's next step 113 × 675 = 76275 is one away, so it drops to 112 × 675 =
    // 75600; memory drops to 84 × 900 = 75600 because 85 × 900 = 76500. For 53999, the engine
    // rounds to 79 × 675 = 53325, which is below the minimum and rises to 54000.
    const QuantiseCase cases[] = {
        {75600, 75600, 75600},        // on both grids
        {75601, 75600, 75600},        // just above: down, never up
        {76274, 75600, 75600},        // engine one short of its next step
        {76275, 76275, 75600},        // engine's next step; memory still below its next
        {76499, 76275, 75600},        // memory one short of its next step
        {76500, 76275, 76500},        // memory's next step
        {53999, 54000, 72000},        // below both minimums
        {1, 54000, 72000},            // the smallest request
        {81674, 81000, 81000},        // engine just below its next step past the maximum
        {UINT32_MAX, 81000, 108000},  // far above
    };
    for (const QuantiseCase& c : cases) {
        SCOPED_TRACE(c.requested);
        const auto outputs = Set(c.requested, c.requested, 0);
        EXPECT_EQ(outputs, std::make_pair(c.engine, c.memory));
        // What SetClocks reports must be what a later GetClocks reads, so the reported value is
        // not merely computed while a different one is stored.
        EXPECT_EQ(Clocks(0), outputs);
    }
}

TEST_F(TestCardTest, ZeroInputLeavesThatClockAndEachSetIsSeparate) {
    const auto defaults2d = Clocks(0);
    const auto defaults3d = Clocks(USE_3DCLOCKS);
    EXPECT_EQ(defaults2d, std::make_pair(67500u, 90000u));
    EXPECT_EQ(defaults3d, std::make_pair(81000u, 99000u));

    // 70875 is 105 × 675. A memory input of 0 keeps the 90000 default, and the following 0 engine
    // input keeps 70875.
    EXPECT_EQ(Set(70875, 0, 0), std::make_pair(70875u, 90000u));
    EXPECT_EQ(Set(0, 99000, 0), std::make_pair(70875u, 99000u));
    EXPECT_EQ(Set(0, 0, 0), std::make_pair(70875u, 99000u));
    EXPECT_EQ(Clocks(USE_3DCLOCKS), defaults3d) << "2D changes leave the 3D set";

    // The 3D limits differ from the 2D ones. Here 90900 = 101 × 900 lies in 90000..108000, and
    // 87750 = 130 × 675 lies in 67500..94500.
    EXPECT_EQ(Set(0, 90900, USE_3DCLOCKS), std::make_pair(81000u, 90900u));
    EXPECT_EQ(Set(87750, 0, USE_3DCLOCKS), std::make_pair(87750u, 90900u));
    EXPECT_EQ(Clocks(0), std::make_pair(70875u, 99000u)) << "3D changes leave the 2D set";
}

TEST_F(TestCardTest, RestoreBringsBackTheChosen2dDefaults) {
    // An input of 1 asks for that clock's 2D default from the device file, 67500 or 90000. An
    // input of 0 leaves that clock as it is.
    struct RestoreCase {
        uint32_t engineInput;
        uint32_t memoryInput;
        std::pair<uint32_t, uint32_t> after;
    };
    const RestoreCase cases[] = {
        {1, 0, {67500, 99000}},
        {0, 1, {70875, 90000}},
        {1, 1, {67500, 90000}},
        {0, 0, {70875, 99000}},
    };
    for (const RestoreCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.engineInput) + "," + std::to_string(c.memoryInput));
        // Each case starts from the same moved state in both sets, so the result depends only on
        // that case's inputs. It also shows that the 3D set survives a restore.
        Set(70875, 99000, 0);
        Set(87750, 90900, USE_3DCLOCKS);
        EXPECT_EQ(Set(c.engineInput, c.memoryInput, RESTORE_CLOCKS), c.after);
        EXPECT_EQ(Clocks(0), c.after);
        EXPECT_EQ(Clocks(USE_3DCLOCKS), std::make_pair(87750u, 90900u));
    }
}

TEST_F(TestCardTest, RefusedRequestsChangeNothingAndLeaveOutputs) {
    Set(70875, 99000, 0);
    // A sentinel that SetClocks and GetClocks would overwrite if they wrote their outputs despite
    // refusing.
    const uint32_t untouched = 12345;
    uint32_t engine = untouched, memory = untouched;
    // RESTORE_CLOCKS takes only 0 and 1; anything else is a caller mixing up selectors.
    EXPECT_EQ(SetClocks(&m_card, 2, &engine, 1, &memory, RESTORE_CLOCKS), 0);
    // Combining USE_3DCLOCKS with RESTORE_CLOCKS is refused. So is passing the SUPPORTS_3DCLOCKS
    // capability bit as a set selector. So is reading clocks with RESTORE_CLOCKS.
    EXPECT_EQ(SetClocks(&m_card, 60750, &engine, 0, &memory, USE_3DCLOCKS | RESTORE_CLOCKS), 0);
    EXPECT_EQ(SetClocks(&m_card, 60750, &engine, 0, &memory, SUPPORTS_3DCLOCKS), 0);
    EXPECT_EQ(GetClocks(&m_card, &engine, &memory, RESTORE_CLOCKS), 0);
    EXPECT_EQ(engine, untouched);
    EXPECT_EQ(memory, untouched);
    EXPECT_EQ(Clocks(0), std::make_pair(70875u, 99000u));

    // Null outputs are simply not written.
    EXPECT_NE(SetClocks(&m_card, 60750, nullptr, 0, nullptr, 0), 0);
    EXPECT_NE(GetClocks(&m_card, nullptr, nullptr, 0), 0);
    EXPECT_EQ(Clocks(0).first, 60750u);
}

TEST_F(TestCardTest, VoltagesStepWithinLimitsPerRailAndSet) {
    // From the test card: VDDC defaults to 1.0 in 2D and 1.2 in 3D, with a step of 0.01. Each rail
    // and set moves independently.
    EXPECT_DOUBLE_EQ(GetVoltage(&m_card, VDDC), 1.0);
    EXPECT_DOUBLE_EQ(GetVoltage(&m_card, VDDC | USE_3DVOLTAGE), 1.2);
    EXPECT_DOUBLE_EQ(IncreaseVoltage(&m_card, VDDC), 1.01);
    EXPECT_DOUBLE_EQ(IncreaseVoltage(&m_card, VDDC), 1.02);
    EXPECT_DOUBLE_EQ(DecreaseVoltage(&m_card, VDDC | USE_3DVOLTAGE), 1.19);
    EXPECT_DOUBLE_EQ(GetVoltage(&m_card, VDDC), 1.02);
    EXPECT_DOUBLE_EQ(GetVoltage(&m_card, VDDC | USE_3DVOLTAGE), 1.19);
    EXPECT_DOUBLE_EQ(GetVoltage(&m_card, MVDDC), 1.5) << "other rails are unmoved";

    // Steps stop at the limits and report the limit.
    double volts = 0;
    // From 1.5 to the 4.0 maximum is 250 steps, and from 4.0 down to 0.5 is 350 steps. So 400
    // calls reach each limit and then keep pressing against it.
    for (int i = 0; i < 400; ++i) volts = IncreaseVoltage(&m_card, MVDDC);
    EXPECT_DOUBLE_EQ(volts, 4.0);
    for (int i = 0; i < 400; ++i) volts = DecreaseVoltage(&m_card, MVDDC);
    EXPECT_DOUBLE_EQ(volts, 0.5);
    EXPECT_DOUBLE_EQ(DecreaseVoltage(&m_card, MVDDC), 0.5);
}

TEST_F(TestCardTest, RailsTheCardLacksAndBadRailSelectorsGiveZero) {
    // MVDDQ and VDDCI are not on the card, and MVDDC has no 3D value. A bare USE_3DVOLTAGE names
    // no rail. SUPPORTS_VDDC and RESTORE_CLOCKS are not rail selectors, and -1 sets every bit.
    const int missing[] = {
        MVDDQ, VDDCI, MVDDC | USE_3DVOLTAGE, USE_3DVOLTAGE, SUPPORTS_VDDC, VDDC | RESTORE_CLOCKS,
        -1};
    for (int rail : missing) {
        SCOPED_TRACE(rail);
        EXPECT_EQ(GetVoltage(&m_card, rail), 0.0);
        EXPECT_EQ(IncreaseVoltage(&m_card, rail), 0.0);
        EXPECT_EQ(DecreaseVoltage(&m_card, rail), 0.0);
    }
    // Refused voltage calls must not create the state file under the state directory.
    EXPECT_FALSE(std::filesystem::exists(m_stateDir + "/state")) << "nothing was changed";
}

TEST_F(ClockSimTest, ThreeDClocksOfACardWithoutThemAreRefused) {
    std::vector<DeviceRecord> devices = StartLibrary();
    // Picks the first built-in device without SUPPORTS_3DCLOCKS. The assertion that follows
    // requires that one exists.
    auto plain = std::find_if(devices.begin(), devices.end(), [](const DeviceRecord& d) {
        return !(d.flags & static_cast<uint32_t>(SUPPORTS_3DCLOCKS));
    });
    ASSERT_NE(plain, devices.end());
    // 7 is a sentinel that a refused call must leave in place.
    uint32_t engine = 7, memory = 7;
    EXPECT_EQ(GetClocks(&*plain, &engine, &memory, USE_3DCLOCKS), 0);
    EXPECT_EQ(SetClocks(&*plain, 60750, &engine, 72000, &memory, USE_3DCLOCKS), 0);
    EXPECT_EQ(engine, 7u);
    EXPECT_EQ(memory, 7u);
    EXPECT_FALSE(std::filesystem::exists(m_stateDir + "/state"));
}

TEST_F(ClockSimTest, RecordsNamingNoDeviceAndCallsOutsideASessionAreRefused) {
    // A refused call returns 0 from the clock functions and 0.0 from the voltage functions, and
    // writes neither output.
    const auto expectRefused = [](DeviceRecord* record) {
        uint32_t engine = 7, memory = 7;
        EXPECT_EQ(GetClocks(record, &engine, &memory, 0), 0);
        EXPECT_EQ(SetClocks(record, 60750, &engine, 72000, &memory, 0), 0);
        EXPECT_EQ(SetClocks(record, 1, &engine, 1, &memory, RESTORE_CLOCKS), 0);
        EXPECT_EQ(GetVoltage(record, VDDC), 0.0);
        EXPECT_EQ(IncreaseVoltage(record, VDDC), 0.0);
        EXPECT_EQ(DecreaseVoltage(record, VDDC), 0.0);
        EXPECT_EQ(engine, 7u);
        EXPECT_EQ(memory, 7u);
    };

    DeviceRecord before{};
    // Before InitializeClockLib there is nothing to enumerate, the record is expected to stay
    // zeroed, and DeInitializeClockLib returns 0.
    EXPECT_EQ(EnumerateDevices(&before), 0);
    EXPECT_EQ(before.name[0], '\0') << "no device before InitializeClockLib";
    expectRefused(&before);
    EXPECT_EQ(DeInitializeClockLib(), 0);

    std::vector<DeviceRecord> devices = StartLibrary();
    ASSERT_FALSE(devices.empty());
    DeviceRecord zeroed{};
    // A copy of a real record whose libraryHandle is changed to 1000 must not reach a device.
    DeviceRecord unknown = devices[0];
    unknown.libraryHandle = 1000;
    expectRefused(nullptr);
    expectRefused(&zeroed);
    expectRefused(&unknown);
    EXPECT_EQ(EnumerateDevices(nullptr), 0);

    // DeInitializeClockLib succeeds once the library has started. After that, even a record that
    // was valid in the session is refused.
    EXPECT_NE(DeInitializeClockLib(), 0);
    expectRefused(&devices[0]);
    EXPECT_FALSE(std::filesystem::exists(m_stateDir + "/state"));
}

TEST_F(ClockSimTest, StartsWithoutAReasonBuffer) {
    // The null reason buffer must be accepted both when the start succeeds and when it fails.
    EXPECT_NE(InitializeClockLib(nullptr), 0);
    // absent.toml is never created in the scratch directory, so this start is expected to fail.
    setenv("TAVOCLOCK_DEVICES", (m_scratch + "/absent.toml").c_str(), 1);
    EXPECT_EQ(InitializeClockLib(nullptr), 0);
}

}  // namespace
}  // namespace clocksim_test
