#include "batch/batch_options.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "units/units.h"

BatchOptions g_batchOptions;

namespace {

enum class ValueKind { kNone, kNumber, kPath };

struct Keyword {
    std::string_view text;
    bool BatchOptions::*flag;  // null: the keyword sets no flag of its own
    ValueKind value;
    int32_t BatchOptions::*number;      // where a number goes
    int32_t BatchOptions::*alsoNumber;  // a second field that takes the same number
    bool batchMode;                     // what batchMode becomes on a match
    // The help's line: what stands for the value after the keyword, and what
    // the option does. No description: the help leaves the keyword out. An
    // alias joins the line of the keyword before it ("-help/h/?").
    std::string_view valueHint = {};
    std::string_view description = {};
    bool alias = false;
};

// The one list of options: the parser tries them in this order, and the help
// lists the described ones in the same order. The first keyword the text
// begins with decides, and for a keyword ending in '=' the rest of the text
// is its value. Extra characters after a keyword are ignored ("restoreall"
// restores). Order decides nothing else: no keyword begins with another's
// text unless both set the same flag (a test holds this).
constexpr Keyword kKeywords[] = {
    {"help", &BatchOptions::help, ValueKind::kNone, nullptr, nullptr, true, "", "displays help"},
    {"h", &BatchOptions::help, ValueKind::kNone, nullptr, nullptr, true, "", "", true},
    {"?", &BatchOptions::help, ValueKind::kNone, nullptr, nullptr, true, "", "", true},
    {"incmclk=", &BatchOptions::incmclk, ValueKind::kNumber, &BatchOptions::memoryStep, nullptr,
     true, "", "increment memory clock by target value"},
    {"decmclk=", &BatchOptions::decmclk, ValueKind::kNumber, &BatchOptions::memoryStep, nullptr,
     true, "", "decrement memory clock by target value"},
    {"incsclk=", &BatchOptions::incsclk, ValueKind::kNumber, &BatchOptions::engineStep, nullptr,
     true, "", "increment engine clock by target value"},
    {"decsclk=", &BatchOptions::decsclk, ValueKind::kNumber, &BatchOptions::engineStep, nullptr,
     true, "", "decrement engine clock by target value"},
    {"incmclk3d=", &BatchOptions::incmclk3d, ValueKind::kNumber, &BatchOptions::memoryStep3d,
     nullptr, true, "", "increment 3d memory clock by target value"},
    {"decmclk3d=", &BatchOptions::decmclk3d, ValueKind::kNumber, &BatchOptions::memoryStep3d,
     nullptr, true, "", "decrement 3d memory clock by target value"},
    {"incsclk3d=", &BatchOptions::incsclk3d, ValueKind::kNumber, &BatchOptions::engineStep3d,
     nullptr, true, "", "increment 3d engine clock by target value"},
    {"decsclk3d=", &BatchOptions::decsclk3d, ValueKind::kNumber, &BatchOptions::engineStep3d,
     nullptr, true, "", "decrement 3d engine clock by target value"},
    {"resetmclk", &BatchOptions::resetmclk, ValueKind::kNone, nullptr, nullptr, true, "",
     "resets memory clock"},
    {"resetsclk", &BatchOptions::resetsclk, ValueKind::kNone, nullptr, nullptr, true, "",
     "resets engine clock"},
    {"engclk=", &BatchOptions::engclk, ValueKind::kNumber, &BatchOptions::engineClock, nullptr,
     true, "<target clk in KHz>", "sets engine clock to target value"},
    {"memclk=", &BatchOptions::memclk, ValueKind::kNumber, &BatchOptions::memoryClock, nullptr,
     true, "<target clk in KHz>", "sets memory clock to target value"},
    {"restore", &BatchOptions::restore, ValueKind::kNone, nullptr, nullptr, true, "",
     "restore clocks to BIOS default"},
    {"viewclkinfo", &BatchOptions::viewclkinfo, ValueKind::kNone, nullptr, nullptr, true, "",
     "displays clock information"},
    {"printclkinfo=", &BatchOptions::printclkinfo, ValueKind::kPath, nullptr, nullptr, true,
     "<filename>", "print clock info to <filename>"},
    // Options the help does not list.
    {"engclk3d=", &BatchOptions::engclk3d, ValueKind::kNumber, &BatchOptions::engineClock3d,
     nullptr, true},
    {"memclk3d=", &BatchOptions::memclk3d, ValueKind::kNumber, &BatchOptions::memoryClock3d,
     nullptr, true},
    {"incclk=", &BatchOptions::incclk, ValueKind::kNumber, &BatchOptions::engineStep,
     &BatchOptions::memoryStep, true},
    {"decclk=", &BatchOptions::decclk, ValueKind::kNumber, &BatchOptions::engineStep,
     &BatchOptions::memoryStep, true},
    {"incclk3d=", &BatchOptions::incclk3d, ValueKind::kNumber, &BatchOptions::engineStep3d,
     &BatchOptions::memoryStep3d, true},
    {"decclk3d=", &BatchOptions::decclk3d, ValueKind::kNumber, &BatchOptions::engineStep3d,
     &BatchOptions::memoryStep3d, true},
    {"3drestore", nullptr, ValueKind::kNone, nullptr, nullptr, true},
    // Setting a voltage is interactive: it takes the program out of batch mode.
    {"setvolt=", nullptr, ValueKind::kNone, nullptr, nullptr, false},
    {"incvolt", &BatchOptions::incvolt, ValueKind::kNone, nullptr, nullptr, true},
    {"decvolt", &BatchOptions::decvolt, ValueKind::kNone, nullptr, nullptr, true},
};

}  // namespace

void ParseBatchArgument(const char* text, BatchOptions& options) {
    if (text == nullptr) return;
    for (const Keyword& keyword : kKeywords) {
        if (std::strncmp(text, keyword.text.data(), keyword.text.size()) != 0) continue;
        const char* value = text + keyword.text.size();
        if (keyword.flag != nullptr) options.*keyword.flag = true;
        if (keyword.value == ValueKind::kNumber) {
            const int32_t number = TruncateToInt32(ReadDecimal(value));
            options.*keyword.number = number;
            if (keyword.alsoNumber != nullptr) options.*keyword.alsoNumber = number;
        } else if (keyword.value == ValueKind::kPath) {
            options.reportPath = value;
        }
        options.batchMode = keyword.batchMode;
        return;
    }
}

std::string BatchHelpText() {
    std::string text = "COMMAND: Korvan <OPTION>\n\n<OPTION> List\n";
    for (const Keyword* keyword = std::begin(kKeywords); keyword != std::end(kKeywords);
         ++keyword) {
        if (keyword->description.empty()) continue;
        text += "-";
        text += keyword->text;
        for (const Keyword* alias = keyword + 1; alias != std::end(kKeywords) && alias->alias;
             ++alias) {
            text += "/";
            text += alias->text;
        }
        text += keyword->valueHint;
        text += " : ";
        text += keyword->description;
        text += "\n";
    }
    return text + "\n  *option can be specified either with or without '-'\n";
}

std::vector<BatchKeyword> BatchKeywords() {
    std::vector<BatchKeyword> keywords;
    for (const Keyword& keyword : kKeywords) keywords.push_back({keyword.text, keyword.flag});
    return keywords;
}
