#include "batch/batch_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "batch/clock_command_line_info.h"
#include "framework/afx.h"

using namespace win;

namespace {

// An application that only reads its command line, as the program's does
// first, and then ends.
class CommandLineOnlyApp : public CWinApp {
  public:
    BOOL InitInstance() override {
        ClockCommandLineInfo commandLine;
        ParseCommandLine(commandLine);
        return FALSE;
    }
};

// Parses arguments as start-up does, through the framework's entry point:
// it removes one leading '-' or '/' before the program's parser sees them.
BatchOptions ParseCommandLine(std::initializer_list<std::string> arguments) {
    std::vector<std::string> words{"korvan"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    g_batchOptions = BatchOptions{};
    CommandLineOnlyApp app;
    AfxWinMain(static_cast<int>(words.size()), argv.data());
    return g_batchOptions;
}

// Everything that differs from a fresh record, so a failing case shows
// exactly what was set: the flags as the keyword table names them, then the
// numbers and the path.
std::string Describe(const BatchOptions& o) {
    std::string text;
    const auto flag = [&](bool set, const char* name) {
        if (set) text += std::string(text.empty() ? "" : " ") + name;
    };
    const auto number = [&](int32_t value, const char* name) {
        if (value != 0) flag(true, (std::string(name) + "=" + std::to_string(value)).c_str());
    };
    flag(o.batchMode, "batchMode");
    // Each flag once, named by its first keyword, in the keyword table's order.
    std::vector<bool BatchOptions::*> named;
    for (const BatchKeyword& keyword : BatchKeywords()) {
        if (keyword.flag == nullptr || std::ranges::count(named, keyword.flag) > 0) continue;
        named.push_back(keyword.flag);
        flag(o.*keyword.flag, std::string(keyword.text.substr(0, keyword.text.find('='))).c_str());
    }
    number(o.engineClock, "engineClock");
    number(o.memoryClock, "memoryClock");
    number(o.engineStep, "engineStep");
    number(o.memoryStep, "memoryStep");
    number(o.engineClock3d, "engineClock3d");
    number(o.memoryClock3d, "memoryClock3d");
    number(o.engineStep3d, "engineStep3d");
    number(o.memoryStep3d, "memoryStep3d");
    if (!o.reportPath.empty()) flag(true, ("reportPath=" + o.reportPath).c_str());
    return text;
}

struct CommandLineCase {
    std::initializer_list<std::string> arguments;
    const char* expected;
};

TEST(ParseBatchArgument, CommandLinesGiveTheseOptions) {
    const CommandLineCase cases[] = {
        // Nothing that matches: no batch.
        {{}, ""},
        {{"-"}, ""},
        {{"/"}, ""},
        {{"--restore"}, ""},
        {{"Help", "RESTORE", "3DRESTORE"}, ""},
        {{"setvolt=1"}, ""},
        // Keywords match as prefixes, case-sensitively, first match winning.
        {{"/h"}, "batchMode help"},
        {{"-?"}, "batchMode help"},
        {{"hello"}, "batchMode help"},
        {{"help"}, "batchMode help"},
        {{"restoreall"}, "batchMode restore"},
        {{"incvolt3d"}, "batchMode incvolt"},
        {{"-decvolt"}, "batchMode decvolt"},
        {{"resetmclk", "/resetsclk"}, "batchMode resetmclk resetsclk"},
        {{"viewclkinfo"}, "batchMode viewclkinfo"},
        {{"3drestore"}, "batchMode"},
        // Numbers: read as decimals, truncated toward zero, clamped to int32.
        {{"-engclk=450.9"}, "batchMode engclk engineClock=450"},
        {{"engclk=-0.5"}, "batchMode engclk"},
        {{"engclk=12abc"}, "batchMode engclk engineClock=12"},
        {{"engclk=abc"}, "batchMode engclk"},
        {{"engclk="}, "batchMode engclk"},
        {{"engclk=1e30"}, "batchMode engclk engineClock=2147483647"},
        {{"memclk=-1e30"}, "batchMode memclk memoryClock=-2147483648"},
        {{"memclk=-250"}, "batchMode memclk memoryClock=-250"},
        {{"engclk=0x10"}, "batchMode engclk"},
        {{"engclk=inf"}, "batchMode engclk"},
        {{"engclk=  +7.9e2"}, "batchMode engclk engineClock=790"},
        {{"engclk=1", "engclk=2"}, "batchMode engclk engineClock=2"},
        {{"engclk3d=300", "memclk3d=200"},
         "batchMode engclk3d memclk3d engineClock3d=300 memoryClock3d=200"},
        // Steps: fields shared between keywords take the last value given.
        {{"incsclk=10", "decsclk=4"}, "batchMode incsclk decsclk engineStep=4"},
        {{"incmclk=3", "decmclk=6"}, "batchMode incmclk decmclk memoryStep=6"},
        {{"incclk=5", "incmclk=2"}, "batchMode incmclk incclk engineStep=5 memoryStep=2"},
        {{"incmclk=2", "incclk=5"}, "batchMode incmclk incclk engineStep=5 memoryStep=5"},
        {{"decclk=8"}, "batchMode decclk engineStep=8 memoryStep=8"},
        {{"incsclk3d=1", "incmclk3d=2"},
         "batchMode incmclk3d incsclk3d engineStep3d=1 memoryStep3d=2"},
        {{"decsclk3d=3", "decmclk3d=4"},
         "batchMode decmclk3d decsclk3d engineStep3d=3 memoryStep3d=4"},
        {{"incclk3d=7"}, "batchMode incclk3d engineStep3d=7 memoryStep3d=7"},
        {{"decmclk3d=1", "decclk3d=9"},
         "batchMode decmclk3d decclk3d engineStep3d=9 memoryStep3d=9"},
        // setvolt leaves batch mode, until a later batch keyword enters it again.
        {{"restore", "setvolt=1"}, "restore"},
        {{"setvolt=1", "restore"}, "batchMode restore"},
        // The report path is the whole rest of the argument; the last one wins.
        {{"printclkinfo=C:\\My Reports\\clk 1.txt"},
         "batchMode printclkinfo reportPath=C:\\My Reports\\clk 1.txt"},
        {{"printclkinfo=first", "-printclkinfo=/tmp/second"},
         "batchMode printclkinfo reportPath=/tmp/second"},
        {{"printclkinfo="}, "batchMode printclkinfo"},
    };
    for (const CommandLineCase& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments) shown += " " + argument;
        EXPECT_EQ(Describe(ParseCommandLine(c.arguments)), c.expected) << "Korvan" << shown;
    }
}

TEST(ParseBatchArgument, KeepsALongReportPathWhole) {
    const std::string path = "/tmp/" + std::string(5000, 'r');
    EXPECT_EQ(ParseCommandLine({"-printclkinfo=" + path}).reportPath, path);
}

TEST(ParseBatchArgument, NullTextChangesNothing) {
    BatchOptions options;
    ParseBatchArgument(nullptr, options);
    EXPECT_EQ(Describe(options), "");
}

// The help's bytes, pinned here once; every other test compares with
// BatchHelpText().
constexpr char kHelpText[] =
    "COMMAND: Korvan <OPTION>\n\n"
    "<OPTION> List\n"
    "-help/h/? : displays help\n"
    "-incmclk= : increment memory clock by target value\n"
    "-decmclk= : decrement memory clock by target value\n"
    "-incsclk= : increment engine clock by target value\n"
    "-decsclk= : decrement engine clock by target value\n"
    "-incmclk3d= : increment 3d memory clock by target value\n"
    "-decmclk3d= : decrement 3d memory clock by target value\n"
    "-incsclk3d= : increment 3d engine clock by target value\n"
    "-decsclk3d= : decrement 3d engine clock by target value\n"
    "-resetmclk : resets memory clock\n"
    "-resetsclk : resets engine clock\n"
    "-engclk=<target clk in KHz> : sets engine clock to target value\n"
    "-memclk=<target clk in KHz> : sets memory clock to target value\n"
    "-restore : restore clocks to BIOS default\n"
    "-viewclkinfo : displays clock information\n"
    "-printclkinfo=<filename> : print clock info to <filename>\n"
    "\n  *option can be specified either with or without '-'\n";

TEST(BatchHelpText, ListsTheDescribedOptionsOfTheKeywordTable) {
    EXPECT_EQ(BatchHelpText(), kHelpText);
}

// The table lists options in the help's order, not by length: that is safe
// only while no keyword begins with another that sets something else.
TEST(BatchKeywords, NoneBeginsWithAnotherThatSetsADifferentFlag) {
    const std::vector<BatchKeyword> keywords = BatchKeywords();
    for (const BatchKeyword& longer : keywords) {
        for (const BatchKeyword& shorter : keywords) {
            if (&longer == &shorter || !longer.text.starts_with(shorter.text)) continue;
            EXPECT_EQ(longer.flag, shorter.flag)
                << "\"" << longer.text << "\" begins with \"" << shorter.text << "\"";
        }
    }
}

}  // namespace
