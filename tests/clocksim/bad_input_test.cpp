// Broken device files, broken state files and state directories that are not
// safely ours: the library refuses to start, says which file and why, and
// leaves everything as it found it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "clocklib/clock_library.h"
#include "tests/clocksim/clocksim_fixture.h"

namespace clocksim_test {
namespace {

namespace fs = std::filesystem;

// A valid clocks_2d table, appended after a device's other keys. Values are hundredths of a MHz on
// a step of 675; for example, 67500 is 100 × 675.
const char* const kClocks = R"(
[device.clocks_2d]
engine = { default = 67500, min = 54000, max = 81000 }
memory = { default = 90000, min = 72000, max = 108000 }
)";

// One refused file: label names the case in the trace, content is the whole file, and every entry
// of reasonHolds must appear in the reason.
struct DeviceFileCase {
    const char* label;
    std::string content;
    std::vector<std::string> reasonHolds;
};

// `part` repeated `parts` times, joined by dots.
std::string DottedKey(const std::string& part, int parts) {
    // For example, DottedKey("a", 3) gives a.a.a; a parts value of 1 or less gives part alone.
    std::string key = part;
    for (int i = 1; i < parts; ++i) key += "." + part;
    return key;
}

TEST_F(ClockSimTest, BrokenDeviceFilesAreNamedWithTheirFaultAndLeftAlone) {
    const std::string card = "[[device]]\nname = \"Card\"\n";
    const DeviceFileCase cases[] = {
        {"bad TOML", card + "[device.clocks_2d\n", {"line 3", "column"}},
        {"not UTF-8", card + "# \xff\xfe\n", {"line 3"}},
        {"no device", "# nothing here\n", {"no device"}},
        {"empty device list", "device = []\n", {"no device"}},
        {"device not a table", "device = 3\n", {"line 1", "[[device]]"}},
        {"missing name", std::string("[[device]]\n") + kClocks, {"line 1", "missing 'name'"}},
        {"missing clock set", card, {"line 1", "missing [device.clocks_2d]"}},
        {"missing limit",
         card + "[device.clocks_2d]\nengine = { default = 67500, min = 54000 }\n"
                "memory = { default = 90000, min = 72000, max = 108000 }\n",
         {"line 4", "missing 'clocks_2d.engine.max'"}},
        {"name of wrong type",
         std::string("[[device]]\nname = 7\n") + kClocks,
         {"line 2", "'name' must be a string"}},
        {"clock of wrong type",
         card + "[device.clocks_2d]\nengine = { default = 675.0, min = 675, max = 1350 }\n",
         {"line 4", "must be an integer"}},
        {"capabilities of wrong type",
         card + "capabilities = \"VDDC\"\n" + kClocks,
         {"line 3", "array of strings"}},
        {"volts of wrong type",
         card + "capabilities = [\"VDDC\"]\n" + kClocks +
             "[device.rails.vddc]\ndefault = \"1.1\"\nmin = 1.0\nmax = 1.2\nstep = 0.025\n",
         {"line 9", "'vddc.default' must be a number of volts"}},
        // The reason is a C string: a NUL shown as such, not cutting it.
        {"unknown capability with a NUL",
         card + "capabilities = [\"TU\\u0000RBO\"]\n" + kClocks,
         {"\"TU\\x00RBO\" (known: "}},
        {"unknown capability",
         card + "capabilities = [\"TURBO\"]\n" + kClocks,
         {"line 3", "unknown capability \"TURBO\""}},
        {"capability without its data",
         card + "capabilities = [\"VDDC\"]\n" + kClocks,
         {"\"VDDC\" needs a [device.rails.vddc] table"}},
        {"data without its capability",
         card + kClocks +
             "[device.rails.vddc]\ndefault = 1.1\nmin = 1.0\nmax = 1.2\nstep = 0.025\n",
         {"not among the capabilities"}},
        {"misspelt key", card + "nmae = \"x\"\n" + kClocks, {"line 3", "unknown key 'nmae'"}},
        {"clock off the step grid",
         card + "[device.clocks_2d]\nengine = { default = 67501, min = 54000, max = 81000 }\n",
         {"line 4", "multiple of 675"}},
        {"default outside limits",
         card + "[device.clocks_2d]\nengine = { default = 94500, min = 54000, max = 81000 }\n",
         {"min <= default <= max"}},
        {"two devices with one id",
         card + kClocks + "[[device]]\nname = \"Other\"\nid = \"Card\"\n" + kClocks,
         {"line 7", "device 2", "already used by device 1"}},
        // The parser would follow each part of a key by recursion: 150,000
        // parts overflow the stack.
        {"dotted key nested too deeply",
         card + DottedKey("a", 150'000) + " = 1\n",
         {"line 3, column 512: nested too deeply"}},
        {"table header nested too deeply",
         card + "[" + DottedKey("device", 257) + "]\n",
         {"line 3, column 1793: nested too deeply"}},
        {"quoted parts nested too deeply",
         card + DottedKey("'é'", 300) + " = 1\n",
         {"line 3, column 1024: nested too deeply"}},
        {"inline table's key nested too deeply",
         card + "x = { " + DottedKey("b", 300) + " = 1 }\n",
         {"line 3, column 518: nested too deeply"}},
        // The parser's test for Unicode blanks would reach code it declares
        // unreachable; TOML allows such characters only in strings and comments.
        {"non-ASCII character in a key", card + "a\u045e = 1\n", {"line 3, column 2: a non-ASCII"}},
        {"non-ASCII blank before a value",
         card + "a =\u00a01\n",
         {"line 3, column 4: a non-ASCII"}},
        // A quote inside a faulty bare value opens no string for the parser.
        {"non-ASCII after a quote in a bare value",
         card + "a = x\"\u0496\"\n",
         {"line 3, column 7: a non-ASCII"}},
        {"arrays nested too deeply",
         card + "x = " + std::string(300, '[') + std::string(300, ']') + "\n",
         {"line 3", "nested too deeply"}},
    };
    for (const DeviceFileCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Returns the path of the written device file, which is also the prefix the reason must
        // start with.
        const std::string path = UseDeviceFile(c.content);
        const std::string reason = StartFailure();
        // The reason must stay within the library's text limit, even for the key of 150,000 parts.
        EXPECT_LE(reason.size(), static_cast<std::size_t>(CLOCKLIB_ERROR_TEXT_MAX));
        // rfind from position 0 can match only at the start, so this checks that the reason begins
        // with the path and ": ".
        EXPECT_EQ(reason.rfind(path + ": ", 0), 0u) << reason;
        for (const std::string& part : c.reasonHolds) {
            EXPECT_NE(reason.find(part), std::string::npos) << reason << "\nlacks: " << part;
        }
        // A refused device file must be unchanged, byte for byte.
        EXPECT_EQ(ReadFile(path), c.content);
        // No case may create the state directory.
        EXPECT_FALSE(fs::exists(m_stateDir)) << "a refused start touches no state";
    }
}

// Names, ids and keys of up to a device file's limits, in a file of a long
// path: the reason still shows the file, the line and the whole fault, since
// what it quotes from the file is cut (at a character) instead.
TEST_F(ClockSimTest, LongTextsInAFaultAreShortenedSoTheWholeFaultShows) {
    // The 11-byte prefix plus 244 gives 255 bytes. The shown form keeps 32 bytes, 11 + 21, then an
    // ellipsis.
    const std::string longName = "Tavo Vireo " + std::string(244, 'x');  // the longest: 255 bytes
    const std::string shownName = "Tavo Vireo " + std::string(21, 'x') + "\u2026";
    std::string accented = "Tavo ";
    // 100 two-byte characters after a 5-byte prefix make 205 bytes, so this name is shortened too.
    for (int i = 0; i < 100; ++i) accented += "\u00e9";
    // 5 + 13 two-byte characters: a fourteenth would pass 32 bytes.
    std::string shownAccented = "Tavo ";
    for (int i = 0; i < 13; ++i) shownAccented += "\u00e9";
    shownAccented += "\u2026";
    const std::string missingMax =
        "[device.clocks_2d]\nengine = { default = 67500, min = 54000 }\n";
    const struct {
        const char* label;
        std::string content;
        std::string fault;
    } cases[] = {
        {"long name", "[[device]]\nname = \"" + longName + "\"\n" + missingMax,
         "line 4: device 1 (\"" + shownName + "\"): missing 'clocks_2d.engine.max'"},
        {"name of two-byte characters", "[[device]]\nname = \"" + accented + "\"\n" + missingMax,
         "line 4: device 1 (\"" + shownAccented + "\"): missing 'clocks_2d.engine.max'"},
        {"long id used twice",
         "[[device]]\nname = \"" + longName + "\"\n" + kClocks +
             "[[device]]\nname = \"Other\"\nid = \"" + longName + "\"\n" + kClocks,
         "line 7: device 2 (\"Other\"): id \"" + shownName +
             "\" is already used by device 1; give one of them its own id"},
        {"long unknown key", "[[device]]\n" + std::string(300, 'k') + " = 1\n",
         "line 2: device 1: unknown key '" + std::string(32, 'k') +
             "\u2026' in a [[device]] table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A 155-byte file name makes the path long, so only the end of the reason can be compared.
        UseDeviceFile(c.content, std::string(150, 'f') + ".toml");
        const std::string reason = StartFailure();
        EXPECT_LE(reason.size(), static_cast<std::size_t>(CLOCKLIB_ERROR_TEXT_MAX));
        // The head holding the long path may be cut. The line number, the device and the shortened
        // quoted text must all show in full.
        const std::string end = "f.toml: " + c.fault;
        EXPECT_TRUE(reason.ends_with(end)) << reason << "\ndoes not end with: " << end;
    }
}

TEST_F(ClockSimTest, DeviceFileThatCannotBeReadIsNamed) {
    // This file is never created, so opening it fails with ENOENT.
    const std::string missing = m_scratch + "/absent.toml";
    setenv("TAVOCLOCK_DEVICES", missing.c_str(), 1);
    EXPECT_EQ(StartFailure(), missing + ": cannot open: No such file or directory");

    const std::string directory = m_scratch + "/folder.toml";
    ASSERT_TRUE(fs::create_directory(directory));
    setenv("TAVOCLOCK_DEVICES", directory.c_str(), 1);
    // A directory opens but cannot be read, so the reason says cannot read, with the text for
    // EISDIR.
    EXPECT_EQ(StartFailure(), directory + ": cannot read: Is a directory");
    // Neither refusal may create the state directory.
    EXPECT_FALSE(fs::exists(m_stateDir));
}

TEST_F(ClockSimTest, DeviceFileWithoutReadPermissionIsNamed) {
    const std::string path = UseDeviceFile("# unreadable\n");
    // Mode 0 denies reading to every user but root, hence the root branch below.
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    // Root reads any file: as root, the user nobody tries its own file.
    if (geteuid() == 0) {
        // 0711 lets the other user reach the file through the scratch directory.
        ASSERT_EQ(chmod(m_scratch.c_str(), 0711), 0) << "nobody may reach the file";
        ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
    }
    std::string fault;
    const std::optional<std::string> refusal = RunUnprivileged(
        [] {
            // The library writes its reason here; the buffer is zero-filled before the call.
            char reason[CLOCKLIB_ERROR_TEXT_SIZE] = {};
            // A nonzero result means the library started, and that becomes a text that fails the
            // comparison below.
            return InitializeClockLib(reason) ? std::string("the library started")
                                              : std::string(reason);
        },
        fault);
    ASSERT_TRUE(refusal.has_value()) << fault;
    EXPECT_EQ(*refusal, path + ": cannot open: Permission denied");
}

TEST_F(ClockSimTest, BrokenStateFilesAreNamedWithTheirFaultAndLeftAlone) {
    const DeviceFileCase cases[] = {
        {"garbage",
         "\x7f"
         "ELF binary\x01\x02",
         {"not a state file"}},
        {"empty", "", {"not a state file"}},
        {"truncated", "tavoclock-state 1\n[Tavo Vireo 7950 XT]\nengine = 8", {"truncated"}},
        {"newer version", "tavoclock-state 2\nend\n", {"unsupported version 2"}},
        {"unknown setting",
         "tavoclock-state 1\n[Tavo Vireo 7950 XT]\nturbo = 1\nend\n",
         {"line 3", "unknown setting 'turbo'"}},
        {"value out of range",
         "tavoclock-state 1\n[Tavo Vireo 7950 XT]\nengine = 99999999999\nend\n",
         {"line 3", "'engine' needs a whole number"}},
        {"setting outside a device",
         "tavoclock-state 1\nengine = 81000\nend\n",
         {"line 2", "before any [device id]"}},
        {"text after the end", "tavoclock-state 1\nend\nengine = 1\n", {"line 3", "after"}},
    };
    // The state directory is made private (0700), as the mode checks further on require, so only
    // the state file's content is under test.
    ASSERT_TRUE(fs::create_directory(m_stateDir));
    fs::permissions(m_stateDir, fs::perms::owner_all, fs::perm_options::replace);
    const std::string path = m_stateDir + "/state";
    for (const DeviceFileCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The same state file is overwritten for each case.
        WriteFileBytes(path, c.content);
        const std::string reason = StartFailure();
        // Here the reason must begin with the state file's path, not with the device file's path.
        EXPECT_EQ(reason.rfind(path + ": ", 0), 0u) << reason;
        for (const std::string& part : c.reasonHolds) {
            EXPECT_NE(reason.find(part), std::string::npos) << reason << "\nlacks: " << part;
        }
        // A refused state file is left byte for byte.
        EXPECT_EQ(ReadFile(path), c.content);
    }
}

TEST_F(ClockSimTest, StateFileBrokenWhileRunningFailsCallsAndIsLeftAlone) {
    std::vector<DeviceRecord> devices = StartLibrary();
    ASSERT_FALSE(devices.empty());
    // 7 marks output values that the failing calls below must not write.
    uint32_t engine = 7, memory = 7;
    // 82350 is 122 steps of 675; a nonzero result means the set took effect and was stored.
    ASSERT_NE(SetClocks(&devices[0], 82350, &engine, 0, &memory, 0), 0);

    // Cut off inside a number, with no end line, like the truncated case above.
    const std::string broken = "tavoclock-state 1\n[Tavo Vireo 7950 XT]\nengine = 82";
    WriteFileBytes(m_stateDir + "/state", broken);
    engine = memory = 7;
    // Once the file is broken, the clock calls return 0 and IncreaseVoltage returns 0.0. 83025 is
    // one step above 82350.
    EXPECT_EQ(GetClocks(&devices[0], &engine, &memory, 0), 0);
    EXPECT_EQ(SetClocks(&devices[0], 83025, &engine, 0, &memory, 0), 0);
    EXPECT_EQ(IncreaseVoltage(&devices[0], VDDC), 0.0);
    // The failed calls left their output at the marker value.
    EXPECT_EQ(engine, 7u);
    // The failed set did not rewrite the broken file.
    EXPECT_EQ(ReadFile(m_stateDir + "/state"), broken);
}

struct PlantedLinkCase {
    const char* label;
    const char* stateDirSuffix;  // appended to the state directory's path
    const char* linkName;        // inside the state directory; empty: the directory itself
};

// A link planted where the library expects its own directory or files could
// make it write wherever the planter likes. It refuses instead.
TEST_F(ClockSimTest, PlantedSymbolicLinksAreRefusedNotFollowed) {
    // The state directory itself as a link, the same link reached through a trailing slash, and
    // links in place of the state file and the lock file inside a real directory.
    const PlantedLinkCase cases[] = {
        {"directory", "", ""},
        {"directory named with a trailing slash", "/", ""},
        {"state file", "", "state"},
        {"lock file", "", "lock"},
    };
    for (const PlantedLinkCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts with no state directory and a new, private, empty target.
        fs::remove_all(m_stateDir);
        const std::string target = m_scratch + "/target";
        fs::remove_all(target);
        ASSERT_TRUE(fs::create_directory(target));
        fs::permissions(target, fs::perms::owner_all, fs::perm_options::replace);
        std::string linkPath = m_stateDir;
        // With a link name, a real private state directory holds a link to a file with known
        // content.
        if (*c.linkName) {
            ASSERT_TRUE(fs::create_directory(m_stateDir));
            fs::permissions(m_stateDir, fs::perms::owner_all, fs::perm_options::replace);
            linkPath += std::string("/") + c.linkName;
            WriteFileBytes(target + "/victim", "precious\n");
            fs::create_symlink(target + "/victim", linkPath);
        } else {
            // Without a link name, the state directory's own path is the link to the target
            // directory.
            fs::create_directory_symlink(target, linkPath);
        }
        // The suffix adds the trailing slash in the second case; the expected reason still starts
        // with the path without it.
        setenv("TAVOCLOCK_STATE_DIR", (m_stateDir + c.stateDirSuffix).c_str(), 1);

        const std::string reason = StartFailure();
        EXPECT_NE(reason.find("symbolic link"), std::string::npos) << reason;
        EXPECT_EQ(reason.rfind(linkPath + ": ", 0), 0u) << reason;
        // A probe run that sets 82350 on device 0 must fail too, with exit status 3.
        EXPECT_EQ(RunProbe({"set", "0", "82350", "0"}).exitCode, 3);
        if (*c.linkName) {
            EXPECT_EQ(ReadFile(target + "/victim"), "precious\n");
            // The target must hold only the victim file: nothing was created beside it through the
            // link.
            EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1);
        } else {
            EXPECT_TRUE(fs::is_empty(target)) << "nothing was written through the link";
        }
    }
}

TEST_F(ClockSimTest, StateOfAnotherUserIsRefused) {
    // Handing files to another user needs root.
    if (geteuid() != 0) GTEST_SKIP() << "only root can give files to another user";
    ASSERT_TRUE(fs::create_directory(m_stateDir));
    fs::permissions(m_stateDir, fs::perms::owner_all, fs::perm_options::replace);
    // The directory goes to uid 65534, while the process runs as uid 0.
    ASSERT_EQ(chown(m_stateDir.c_str(), 65534, 65534), 0) << std::strerror(errno);
    EXPECT_EQ(StartFailure(),
              m_stateDir + ": the state directory belongs to user 65534, not to this user (0)");
    // The refused directory stays empty.
    EXPECT_TRUE(fs::is_empty(m_stateDir));

    // With the directory back under uid 0, the ownership check now reaches the state file.
    ASSERT_EQ(chown(m_stateDir.c_str(), 0, 0), 0) << std::strerror(errno);
    const std::string stateFile = m_stateDir + "/state";
    WriteFileBytes(stateFile, "tavoclock-state 1\nend\n");
    ASSERT_EQ(chown(stateFile.c_str(), 65534, 65534), 0) << std::strerror(errno);
    EXPECT_EQ(StartFailure(), stateFile + ": belongs to user 65534, not to this user (0)");
}

TEST_F(ClockSimTest, StateDirectoryThatIsNotPrivateAndWritableIsRefused) {
    struct ModeCase {
        fs::perms mode;
        const char* reasonHolds;
    };
    // 0500 is private but not writable, while 0770 and 0777 let other users write. The reason
    // prints the mode in octal.
    const ModeCase cases[] = {
        {fs::perms::owner_read | fs::perms::owner_exec, "is not writable (mode 0500)"},
        {fs::perms::owner_all | fs::perms::group_all, "written by other users (mode 0770)"},
        {fs::perms::all, "written by other users (mode 0777)"},
    };
    ASSERT_TRUE(fs::create_directory(m_stateDir));
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.reasonHolds);
        fs::permissions(m_stateDir, c.mode, fs::perm_options::replace);
        const std::string reason = StartFailure();
        EXPECT_EQ(reason.rfind(m_stateDir + ": the state directory ", 0), 0u) << reason;
        EXPECT_NE(reason.find(c.reasonHolds), std::string::npos) << reason;
        // No refused mode may lead to a file being created in the directory.
        EXPECT_TRUE(fs::is_empty(m_stateDir));
    }
}

// Checks only the lead and continuation bit patterns. A lead byte below 0x80 means one byte,
// 110xxxxx two, 1110xxxx three and 11110xxx four; any other lead, including a lone 10xxxxxx, is
// invalid. For é, 0xC3 >> 5 is 6, giving length 2, and 0xA9 & 0xC0 is 0x80.
bool IsValidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80         ? 1
                                   : (lead >> 5) == 6  ? 2
                                   : (lead >> 4) == 14 ? 3
                                   : (lead >> 3) == 30 ? 4
                                                       : 0;
        // A sequence running past the end, as a character cut in two would leave, is invalid.
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// A path far longer than the reason buffer keeps its file name and the fault;
// its head is cut between characters and the buffer is never overrun.
TEST_F(ClockSimTest, ReasonForALongPathKeepsFileAndFaultWithinTheBuffer) {
    std::string path = m_scratch;
    for (int level = 0; level < 3; ++level) {
        std::string component;
        // Each component is 60 é (120 bytes) plus x, 121 bytes in all. That is under the 255-byte
        // name limit, so the directories can be made, and together they exceed what the reason can
        // hold.
        for (int i = 0; i < 60; ++i) component += "\xc3\xa9";  // é: two bytes each
        path += "/" + component + "x";
        // The directories exist, so the failure is the missing devices.toml itself.
        ASSERT_TRUE(fs::create_directory(path));
    }
    path += "/devices.toml";
    setenv("TAVOCLOCK_DEVICES", path.c_str(), 1);

    char buffer[CLOCKLIB_ERROR_TEXT_SIZE];
    // '#' fills every byte, so any write past the terminating NUL shows up.
    std::memset(buffer, '#', sizeof buffer);
    // 0 means the library did not start.
    EXPECT_EQ(InitializeClockLib(buffer), 0);
    const char* nul = static_cast<const char*>(std::memchr(buffer, '\0', sizeof buffer));
    ASSERT_NE(nul, nullptr);
    const std::string reason(buffer, static_cast<std::size_t>(nul - buffer));
    EXPECT_LE(reason.size(), static_cast<std::size_t>(CLOCKLIB_ERROR_TEXT_MAX));
    // Cutting only between characters can drop up to three bytes of a four-byte character, so the
    // reason may fall up to 3 bytes short of the maximum.
    EXPECT_GE(reason.size(), static_cast<std::size_t>(CLOCKLIB_ERROR_TEXT_MAX) - 3)
        << "cut to fit, not dropped";
    // Every byte after the NUL must still be '#'.
    for (std::size_t i = reason.size() + 1; i < sizeof buffer; ++i) {
        EXPECT_EQ(buffer[i], '#') << "byte " << i << " was written";
    }
    // A leading ... marks the cut head.
    EXPECT_EQ(reason.rfind("...", 0), 0u) << reason;
    // The x ending the last component stays, with the file name and the whole fault after it.
    EXPECT_NE(reason.find("x/devices.toml: cannot open: No such file or directory"),
              std::string::npos)
        << reason;
    // A cut through an é would leave a lone lead byte, and this check would fail.
    EXPECT_TRUE(IsValidUtf8(reason)) << reason;
}

}  // namespace
}  // namespace clocksim_test
