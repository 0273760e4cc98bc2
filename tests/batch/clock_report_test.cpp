/*
 * Tests the clock report. FormatClockReport turns clock values, given in hundredths of a MHz, into
 * report text; a second block appears only when its flag is set. AppendReportToFile writes that
 * text to a file with CR LF line ends, after removing one trailing Ctrl-Z. It returns an empty
 * string on success, or a message that names the quoted path and the reason. A refused or partial
 * write leaves the file's earlier bytes as they were, and the fixture gives each test a fresh
 * temporary directory.
 */
#include "batch/clock_report.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/clock_reports.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(FormatClockReport, ListsTheClocksInMHz) {
    // Clocks are hundredths of a MHz, so 50000 gives 500.00 and 40000 gives 400.00. With the flag
    // false, the last two values (123 and 456) appear nowhere in the text.
    const ClockReport without3d = FormatClockReport(50000, 40000, false, 123, 456);
    EXPECT_EQ(without3d, "\nCurrent Clock Settings:\n\tEngine: 500.00\n\tMemory: 400.00\n");
    // The heading line with its two line feeds is 25 bytes and each clock line is 16 bytes, so 25
    // + 16 + 16 = 57.
    EXPECT_EQ(without3d.size(), 57u);

    // 0 prints as 0.00, and 5 prints as 0.05 with its leading zeros. 4294967295, the largest
    // 32-bit unsigned value, prints as 42949672.95. The true flag adds the 3D block, which is
    // built from the last two values.
    EXPECT_EQ(FormatClockReport(0, 5, true, 999, 4294967295u),
              "\nCurrent Clock Settings:\n\tEngine: 0.00\n\tMemory: 0.05\n"
              "\nCurrent 3D Clock Settings:\n\tEngine: 9.99\n\tMemory: 42949672.95\n");
}

// The package's test compares the installed program's report with this file,
// which must stay what the formatter gives for the first built-in device.
TEST(FormatClockReport, TheSharedReportFileIsTheFormattersOwn) {
    // KORVAN_SOURCE_DIR is joined to the relative path by string-literal concatenation, so the
    // file is read from the source tree and not from the build directory.
    EXPECT_EQ(ReadFileBytes(KORVAN_SOURCE_DIR "/tests/support/vireo-default-report.txt"),
              VireoReport());
}

// Builds the expected failure text: the path in double quotes, then the C library's message for
// the errno value.
std::string FailureFor(const std::string& path, int error) {
    return "Cannot write the clock report to \"" + path + "\": " + std::strerror(error);
}

constexpr char kReport[] = "\nCurrent Clock Settings:\n\tEngine: 500.00\n\tMemory: 400.00\n";
// kReport as the file must hold it, with every line feed written as CR LF.
constexpr char kReportOnDisk[] =
    "\r\nCurrent Clock Settings:\r\n\tEngine: 500.00\r\n\tMemory: 400.00\r\n";

class AppendReportToFileTest : public ::testing::Test {
  protected:
    // A new temporary directory for each test; File(name) gives a path inside it.
    TempDir m_dir;
};

TEST_F(AppendReportToFileTest, CreatesTheFileWithCrLfLineEnds) {
    const std::string path = m_dir.File("clocks.txt");
    // The file does not exist before this call, so the call must create it; an empty result means
    // success.
    ASSERT_EQ(AppendReportToFile(path, kReport), "");
    EXPECT_EQ(ReadFileBytes(path), kReportOnDisk);
}

TEST_F(AppendReportToFileTest, AppendsAfterWhatIsThere) {
    const std::string path = m_dir.File("clocks.txt");
    WriteFileBytes(path, "notes\r\n");
    ASSERT_EQ(AppendReportToFile(path, kReport), "");
    ASSERT_EQ(AppendReportToFile(path, FormatClockReport(1, 2, false, 0, 0)), "");
    // The report's own leading line feed leaves an empty line between reports.
    EXPECT_EQ(ReadFileBytes(path), std::string("notes\r\n") + kReportOnDisk +
                                       "\r\nCurrent Clock Settings:\r\n\tEngine: 0.01\r\n"
                                       "\tMemory: 0.02\r\n");
}

TEST_F(AppendReportToFileTest, RemovesOnlyOneTrailingCtrlZ) {
    // Each case pairs the bytes already in the file with the part of them that must remain ahead
    // of the report. Only a single 0x1a at the very end goes: of two, the first stays, and one
    // followed by CR LF is not trailing, so it stays too.
    const struct {
        const char* existing;
        const char* kept;
    } cases[] = {
        {"old\x1a", "old"},
        {"\x1a", ""},
        {"old\x1a\x1a", "old\x1a"},
        {"old\x1a\r\n", "old\x1a\r\n"},
    };
    for (const auto& c : cases) {
        const std::string path = m_dir.File("eof.txt");
        WriteFileBytes(path, c.existing);
        ASSERT_EQ(AppendReportToFile(path, kReport), "");
        EXPECT_EQ(ReadFileBytes(path), std::string(c.kept) + kReportOnDisk) << c.existing;
    }
    // An empty report still removes the trailing Ctrl-Z and adds nothing.
    const std::string path = m_dir.File("empty-report.txt");
    WriteFileBytes(path, "old\x1a");
    ASSERT_EQ(AppendReportToFile(path, ""), "");
    EXPECT_EQ(ReadFileBytes(path), "old");
}

TEST_F(AppendReportToFileTest, RefusesPathsThatCannotBeWritten) {
    const std::string missingDirectory = m_dir.File("missing/clocks.txt");
    // 5000 bytes is past the 255-byte NAME_MAX for a path component, so open fails with
    // ENAMETOOLONG.
    const std::string longName = m_dir.File(std::string(5000, 'n'));
    const struct {
        std::string path;
        int error;
        // For the NUL case the message must show the embedded byte as \x00, and the error must be
        // EINVAL.
        std::string shown;  // the path as the message shows it, when not as it is
    } cases[] = {
        {"", ENOENT, ""},
        {missingDirectory, ENOENT, ""},
        {m_dir.path().string(), EISDIR, ""},
        {longName, ENAMETOOLONG, ""},
        {m_dir.File("with") + std::string("\0nul", 4), EINVAL, m_dir.File("with\\x00nul")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppendReportToFile(c.path, kReport),
                  FailureFor(c.shown.empty() ? c.path : c.shown, c.error));
    }
    // No refusal may create the missing directory or leave any file in the test directory.
    EXPECT_FALSE(std::filesystem::exists(missingDirectory));
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.path())) << "a refused write left a file behind";
}

TEST_F(AppendReportToFileTest, RefusesAFileWithoutWritePermission) {
    const std::string path = m_dir.File("read-only.txt");
    WriteFileBytes(path, "keep");
    // 0444 removes write permission for everyone, and the file keeps "keep" for the final check.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // Root writes any file: as root, the user nobody tries its own file.
    if (geteuid() == 0) {
        // 0711 lets another user pass through the directory to the file without listing it or
        // writing in it.
        ASSERT_EQ(chmod(m_dir.path().c_str(), 0711), 0) << "nobody may reach the file";
        ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
    }
    std::string fault;
    const std::optional<std::string> message =
        RunUnprivileged([&path] { return AppendReportToFile(path, kReport); }, fault);
    ASSERT_TRUE(message.has_value()) << fault;
    EXPECT_EQ(*message, FailureFor(path, EACCES));
    EXPECT_EQ(ReadFileBytes(path), "keep");
}

TEST(AppendReportToFile, RefusesAKernelFileEvenForRoot) {
    const std::string path = "/proc/sys/kernel/osrelease";
    // Either EACCES or EROFS is accepted for this file.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not available here";
    const std::string message = AppendReportToFile(path, kReport);
    EXPECT_TRUE(message == FailureFor(path, EACCES) || message == FailureFor(path, EROFS))
        << message;
}

// A device other than a terminal or /dev/null has no end to append at, and a
// FIFO that nobody reads would swallow the report: refused, never waited on.
TEST_F(AppendReportToFileTest, RefusesWhatWouldLoseTheReportInsteadOfWaitingOnIt) {
    const std::string fifo = m_dir.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {fifo, "No program reads from the pipe"},
        {"/dev/full", "Not a regular file"},
    };
    // /dev/full is a device, not a regular file. These refusals carry a text reason instead of the
    // strerror text that FailureFor uses.
    for (const auto& c : cases) {
        EXPECT_EQ(AppendReportToFile(c.path, kReport),
                  "Cannot write the clock report to \"" + c.path + "\": " + c.reason);
    }
}

// A file size limit makes the write stop part-way, as a full disk does.
TEST_F(AppendReportToFileTest, UndoesAPartialWrite) {
    const std::string path = m_dir.File("limited.txt");
    // The trailing Ctrl-Z must be back after the failed write, so undoing covers the removed byte
    // as well as the appended ones.
    WriteFileBytes(path, "old\x1a");

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Past the limit the kernel would otherwise stop the process with a signal.
    const sighandler_t savedHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // 20 bytes is far below what the append needs: the on-disk report alone is 61 bytes.
    limited.rlim_cur = 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string message = AppendReportToFile(path, kReport);
    // The limit and the handler are put back before any check, so a failing expectation cannot
    // leave later tests under them.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedHandler);

    // Once SIGXFSZ is ignored, a write past the limit fails with EFBIG.
    EXPECT_EQ(message, FailureFor(path, EFBIG));
    EXPECT_EQ(ReadFileBytes(path), "old\x1a");
}

}  // namespace
