// The decisions Set Clocks makes without a window: what an entry reads as,
// whether the card is already at the entries, and the driver's request.
#include "dialog/set_clocks_logic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct EntryCase {
    const char* text;
    int fullLength;  // -1: the text's own length
    ClockEntryFault fault;
    uint32_t clock;  // in 10 kHz, when read
};

void PrintTo(const EntryCase& entry, std::ostream* out) {
    *out << '"' << entry.text << '"';
}

const EntryCase kEntries[] = {
    {"810", -1, ClockEntryFault::None, 81000},
    {"877.5", -1, ClockEntryFault::None, 87750},
    // Truncated, not rounded: 0.009 MHz is under one unit.
    {"0.009", -1, ClockEntryFault::None, 0},
    {"1.239", -1, ClockEntryFault::None, 123},
    {".5", -1, ClockEntryFault::None, 50},
    // A point alone reads as 0, which Set Clocks then leaves alone.
    {".", -1, ClockEntryFault::None, 0},
    {"", -1, ClockEntryFault::Missing, 0},
    {"12a", -1, ClockEntryFault::NotNumeric, 0},
    {"877,50", -1, ClockEntryFault::NotNumeric, 0},
    {"-5", -1, ClockEntryFault::NotNumeric, 0},
    {" 5", -1, ClockEntryFault::NotNumeric, 0},
    {"1e3", -1, ClockEntryFault::NotNumeric, 0},
    // 19 characters fit the 20-byte buffer; 20 do not, even when all digits.
    {"0000000000000000810", -1, ClockEntryFault::None, 81000},
    {"0000000000000000810", 20, ClockEntryFault::NotNumeric, 0},
    // The largest clock the unit holds, and the first that it does not.
    {"42949672.95", -1, ClockEntryFault::None, 4294967295u},
    {"42949672.96", -1, ClockEntryFault::OutOfRange, 0},
};

class ClockEntryTextTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ClockEntryTextTest, ReadsAsTheTableSays) {
    const EntryCase& entry = GetParam();
    const int length =
        entry.fullLength >= 0 ? entry.fullLength : static_cast<int>(std::strlen(entry.text));
    uint32_t clock = 0;
    EXPECT_EQ(ReadClockEntryText(entry.text, length, clock), entry.fault);
    if (entry.fault == ClockEntryFault::None) {
        EXPECT_EQ(clock, entry.clock);
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, ClockEntryTextTest, ::testing::ValuesIn(kEntries));

struct StepCase {
    uint32_t engineEntry, memoryEntry, currentEngine, currentMemory;
    bool alreadyThere;
};

// Engine clocks move in steps of 675 units, memory clocks in steps of 900.
const StepCase kSteps[] = {
    {81000, 90000, 81000, 90000, true},
    // An entry inside the card's current step is already there.
    {81674, 90899, 81000, 90000, true},
    {81675, 90000, 81000, 90000, false},
    {81000, 90900, 81000, 90000, false},
    // Both must be there, not one.
    {81000, 99000, 81000, 90000, false},
    {0, 0, 0, 0, true},
};

TEST(ClocksAlreadyAtEntries, FollowsEachClocksStep) {
    for (const StepCase& c : kSteps) {
        EXPECT_EQ(
            ClocksAlreadyAtEntries(c.engineEntry, c.memoryEntry, c.currentEngine, c.currentMemory),
            c.alreadyThere)
            << c.engineEntry << "/" << c.memoryEntry << " against " << c.currentEngine << "/"
            << c.currentMemory;
    }
}

uint32_t FieldAt(const ClockEscapeRequest& request, std::size_t offset) {
    return static_cast<uint32_t>(request[offset]) |
           static_cast<uint32_t>(request[offset + 1]) << 8 |
           static_cast<uint32_t>(request[offset + 2]) << 16 |
           static_cast<uint32_t>(request[offset + 3]) << 24;
}

TEST(BuildClockEscapeRequest, PutsTheEntriesIntoTheDriversLayout) {
    const ClockEscapeRequest request = BuildClockEscapeRequest(0x01020304, 90000);
    // Offset → value: sizes of the request and its two nested parts, their
    // codes, then the two clocks; every other byte is zero.
    const std::pair<std::size_t, uint32_t> kFields[] = {
        {0, 96},  {4, 0x00110012}, {16, 80},         {20, 15},
        {32, 64}, {36, 3},         {40, 0x01020304}, {44, 90000},
    };
    ClockEscapeRequest expected{};
    for (const auto& [offset, value] : kFields) {
        EXPECT_EQ(FieldAt(request, offset), value) << "at " << offset;
        for (std::size_t i = 0; i < 4; ++i) {
            expected[offset + i] = static_cast<unsigned char>(value >> (8 * i));
        }
    }
    EXPECT_EQ(request, expected);
    // Little-endian whatever the host: the low byte first.
    EXPECT_EQ(request[40], 0x04);
}

}  // namespace
