// The report file's append against a file in memory whose other writers
// strike between its steps, as writers that take no lock can.
#include "framework/file_append.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

namespace {

// The reason AppendAtEnd returns on a short write; the cases below expect AppendToTarget to pass
// it on word for word.
constexpr const char* kNoRoom = "No space left on device";

// An AppendTarget kept in memory: each write, overwrite or cut first lets OthersWrite add the next
// queued string. This mimics a writer that takes no lock and strikes between the append's steps,
// while Lock and Close never fail.
class MemoryFile final : public AppendTarget {
  public:
    std::string content;
    bool created = false;
    bool removed = false;
    // std::string::npos means no limit: AppendAtEnd then writes everything and never lowers it.
    std::size_t room = std::string::npos;  // bytes the disk still takes
    // Returned as is by Reserve; an empty string lets the append go ahead.
    std::string reserveFault;
    // What another writer appends just before each write or cut, in order.
    std::deque<std::string> others;

    std::string Lock() override { return {}; }
    std::string Size(int64_t& size) override {
        size = static_cast<int64_t>(content.size());
        return {};
    }
    std::string ReadByte(int64_t offset, char& byte) override {
        // at() throws for an offset past the end, so a read beyond the content fails the test
        // instead of reading stray memory.
        byte = content.at(static_cast<std::size_t>(offset));
        return {};
    }
    std::string Reserve(int64_t, int64_t) override { return reserveFault; }
    std::string AppendAtEnd(const char* data, std::size_t size, int64_t& landedAt,
                            std::size_t& written) override {
        OthersWrite();
        landedAt = static_cast<int64_t>(content.size());
        // For example, room 3 and the ten-byte report: three bytes land, room drops to 0, and
        // kNoRoom is returned.
        written = std::min(size, room);
        room -= room == std::string::npos ? 0 : written;
        content.append(data, written);
        return written == size ? std::string() : kNoRoom;
    }
    std::string OverwriteByte(int64_t offset, char byte) override {
        OthersWrite();
        content.at(static_cast<std::size_t>(offset)) = byte;
        return {};
    }
    // Cuts only while the size is still the one the caller saw; if another writer appended in
    // between, cut stays false and their bytes are kept.
    std::string CutBackIfSizeIs(int64_t expectedSize, int64_t newSize, bool& cut) override {
        OthersWrite();
        cut = content.size() == static_cast<std::size_t>(expectedSize);
        if (cut) content.resize(static_cast<std::size_t>(newSize));
        return {};
    }
    bool Created() const override { return created; }
    // Records only whether the content was empty at the moment of the call.
    void RemoveIfEmpty() override { removed = content.empty(); }
    std::string Close() override { return {}; }

  private:
    // Uses one queued string per call; an empty entry lets that step pass untouched, so
    // "OthersAfterReport" strikes only at the second step.
    void OthersWrite() {
        if (others.empty()) return;
        content += others.front();
        others.pop_front();
    }
};

// Starts and ends with a carriage return, so a case can show the report with its first byte
// missing (kReport.substr(1)).
const std::string kReport = "\r\nreport\r\n";

// after is the expected content once the append ends; reason is the expected return, empty for
// success.
struct AppendCase {
    const char* name;
    std::string before;
    std::deque<std::string> others;
    std::size_t room;
    std::string reserveFault;
    std::string after;
    std::string reason;
};

TEST(FileAppendTest, OthersBytesAreNeverLostAndOnlyThisRunsAreTakenBack) {
    // A single Ctrl-Z byte, put at the end of the old content to be replaced, or at its start to
    // show it stays.
    const std::string z(1, kCtrlZ);
    const AppendCase cases[] = {
        {"Plain", "old", {}, std::string::npos, "", "old" + kReport, ""},
        {"CtrlZReplaced", "old" + z, {}, std::string::npos, "", "old" + kReport, ""},
        {"CtrlZInTheMiddleStays", z + "old", {}, std::string::npos, "", z + "old" + kReport, ""},
        {"OthersFirst", "old", {"F\n"}, std::string::npos, "", "oldF\n" + kReport, ""},
        // Someone appended after the Ctrl-Z: it stays, and the report follows whole.
        {"OthersAfterCtrlZ",
         "old" + z,
         {"F\n"},
         std::string::npos,
         "",
         "old" + z + "F\n" + kReport,
         ""},
        // Someone appended after the report had landed behind the Ctrl-Z.
        {"OthersAfterReport",
         "old" + z,
         {"", "G\n"},
         std::string::npos,
         "",
         "old" + kReport + "G\n",
         ""},
        // Before and after: neither finished nor taken back without cutting theirs.
        {"OthersAroundReport",
         "old" + z,
         {"F\n", "G\n"},
         std::string::npos,
         "",
         "old" + z + "F\n" + kReport.substr(1) + "G\n",
         "Another program wrote to the file at the same time"},
        {"DiskFull", "old", {}, 3, "", "old", kNoRoom},
        {"DiskFullAfterCtrlZ", "old" + z, {}, 3, "", "old" + z, kNoRoom},
        // Bytes others wrote after this run's half are kept, and so is that half.
        {"DiskFullThenOthers",
         "old",
         {"", "G\n"},
         3,
         "",
         "old" + kReport.substr(0, 3) + "G\n",
         kNoRoom},
        {"RefusedInAdvance",
         "old" + z,
         {},
         std::string::npos,
         "File too large",
         "old" + z,
         "File too large"},
    };
    // A fresh MemoryFile for each case, so one case's queue or room never carries into the next.
    for (const AppendCase& c : cases) {
        MemoryFile file;
        file.content = c.before;
        file.others = c.others;
        file.room = c.room;
        file.reserveFault = c.reserveFault;
        EXPECT_EQ(AppendToTarget(file, kReport), c.reason) << c.name;
        EXPECT_EQ(file.content, c.after) << c.name;
    }
}

TEST(FileAppendTest, FileThisRunCreatedIsRemovedOnlyWhenTheAppendFailed) {
    // With full set, room 0 makes the first append write nothing and fail, and only that file
    // should be removed.
    for (const bool full : {false, true}) {
        MemoryFile file;
        file.created = true;
        file.room = full ? 0 : std::string::npos;
        EXPECT_EQ(AppendToTarget(file, kReport), full ? kNoRoom : "");
        EXPECT_EQ(file.removed, full);
    }
}

}  // namespace
