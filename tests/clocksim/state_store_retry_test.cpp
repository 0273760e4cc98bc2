// The state store's answer to a write that another program blocks for a
// moment, as a virus scanner or an indexer holding the new file open does on
// Windows. No program here can hold a file against a rename, so the system's
// write is stood in for by one that is busy a given number of times.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

#include "clocksim/state_store_core.h"

namespace clocksim {
namespace {

constexpr const char* kBusyFault = "cannot write: the file is in use by another program";
constexpr const char* kHardFault = "cannot write: the disk is full";

// A state folder in memory whose writes are busy `busyWrites` times, then
// end as `lastOutcome`.
class BlockedFolder final : public StateStoreCore {
  public:
    BlockedFolder(int busyWrites, WriteOutcome lastOutcome)
        : StateStoreCore("/blocked"), m_busyWrites(busyWrites), m_lastOutcome(lastOutcome) {}

    bool OpenLockFile(std::string&) override { return true; }
    void Unlock() override {}

    const std::string& content() const { return m_content; }
    int attempts() const { return m_attempts; }

  protected:
    LockAttempt TryLock(std::string&) override { return LockAttempt::kLocked; }

    StateLook ReadUnlessSeen(const FileVersion* seen, std::string& text) override {
        if (seen && *seen == Version()) return {StateLook::Kind::kUnchanged, {}, {}};
        text = m_content;
        return {StateLook::Kind::kContent, {}, Version()};
    }

    WriteOutcome WriteState(std::string_view text, std::string& fault,
                            std::optional<FileVersion>& written) override {
        ++m_attempts;
        if (m_busyWrites > 0) {
            --m_busyWrites;
            fault = kBusyFault;
            return WriteOutcome::kBusy;
        }
        if (m_lastOutcome == WriteOutcome::kFailed) {
            fault = kHardFault;
            return WriteOutcome::kFailed;
        }
        m_content = text;
        ++m_writes;
        written = Version();
        return WriteOutcome::kWritten;
    }

  private:
    FileVersion Version() const {
        FileVersion version;
        version.file = static_cast<std::uint64_t>(m_writes);
        return version;
    }

    int m_busyWrites;
    WriteOutcome m_lastOutcome;
    std::string m_content = "old";
    int m_writes = 0;
    int m_attempts = 0;
};

struct BlockedWrite {
    const char* name;
    int busyWrites;
    WriteOutcome lastOutcome;
    bool replaced;
    const char* faultStart;  // the fault when not replaced
};

const BlockedWrite kBlockedWrites[] = {
    {"NeverBusy", 0, WriteOutcome::kWritten, true, ""},
    {"BusyForAMoment", 4, WriteOutcome::kWritten, true, ""},
    {"BusyForGood", INT_MAX, WriteOutcome::kWritten, false, kBusyFault},
    {"BusyThenFailing", 2, WriteOutcome::kFailed, false, kHardFault},
    {"FailingAtOnce", 0, WriteOutcome::kFailed, false, kHardFault},
};

void PrintTo(const BlockedWrite& blocked, std::ostream* out) {
    *out << blocked.name;
}

class BlockedWriteTest : public ::testing::TestWithParam<BlockedWrite> {};

TEST_P(BlockedWriteTest, IsRetriedWhileBusyAndNeverLostWithoutAFault) {
    const BlockedWrite& blocked = GetParam();
    BlockedFolder folder(blocked.busyWrites, blocked.lastOutcome);
    ASSERT_EQ(folder.Read().kind, StateRead::Kind::kContent);

    std::string fault;
    const bool replaced = folder.Replace("new", fault);

    EXPECT_EQ(replaced, blocked.replaced) << fault;
    if (replaced) {
        EXPECT_EQ(folder.attempts(), blocked.busyWrites + 1);
        EXPECT_EQ(folder.content(), "new");
        EXPECT_EQ(folder.Read().kind, StateRead::Kind::kUnchanged)
            << "the store knows the file it wrote";
        return;
    }
    EXPECT_EQ(fault.rfind(blocked.faultStart, 0), 0u) << fault;
    EXPECT_EQ(folder.content(), "old");
    if (blocked.lastOutcome == WriteOutcome::kFailed) {
        EXPECT_EQ(folder.attempts(), blocked.busyWrites + 1) << "a hard failure is not retried";
    } else {
        // Retried, but not for ever, and the fault says so.
        EXPECT_GT(folder.attempts(), 3);
        EXPECT_LT(folder.attempts(), 100);
        EXPECT_NE(fault.find("still so after " + std::to_string(folder.attempts()) + " attempts"),
                  std::string::npos)
            << fault;
    }
    EXPECT_EQ(folder.Read().kind, StateRead::Kind::kUnchanged) << "the old file stays in use";
}

INSTANTIATE_TEST_SUITE_P(Writes, BlockedWriteTest, ::testing::ValuesIn(kBlockedWrites),
                         [](const auto& param) { return std::string(param.param.name); });

// Every start refuses a state file larger than kMaxStateBytes, so no write
// may leave one: the old state stays, and the fault says why.
TEST(StateStoreSizeTest, WriteLargerThanAStartReadsIsRefusedAndTheOldStateKept) {
    BlockedFolder folder(0, WriteOutcome::kWritten);
    std::string fault;
    EXPECT_FALSE(folder.Replace(std::string(kMaxStateBytes + 1, 'x'), fault));
    EXPECT_EQ(fault,
              "the new state would take 1048577 bytes, more than the 1048576 a state file may "
              "have");
    EXPECT_EQ(folder.content(), "old");
    EXPECT_EQ(folder.attempts(), 0);

    EXPECT_TRUE(folder.Replace(std::string(kMaxStateBytes, 'x'), fault));
    EXPECT_EQ(folder.content().size(), kMaxStateBytes);
}

}  // namespace
}  // namespace clocksim
