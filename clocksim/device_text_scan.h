// A pass over device-file text before the TOML parser sees it. The parser
// (toml++ as Debian ships it) has paths that end in undefined behaviour or a
// failed assertion; the scan refuses the invalid text that leads there and
// rewrites the one valid form that does, so that every valid file reaches
// the parser, and the parser never reaches those paths.
#ifndef KORVAN_CLOCKSIM_DEVICE_TEXT_SCAN_H
#define KORVAN_CLOCKSIM_DEVICE_TEXT_SCAN_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clocksim {

struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;  // in characters, as the parser counts them
};

struct TextFault {
    TextPosition at;
    std::string description;
};

struct ScannedText {
    std::string forParser;  // what the parser reads, meaning what the file means
    std::optional<TextFault> fault;

    // Where a position the parser reports on `forParser` lies in the file.
    TextPosition InFile(TextPosition inParserText) const;

    struct Widening {
        std::size_t line;
        std::size_t column;  // in `forParser`, of the first character written
        std::size_t extraColumns;
    };
    std::vector<Widening> widenings;
};

// `maxParts` bounds the parts of a dotted key or table header (a.b.c), which
// the parser follows by recursion; `tooDeep` is the fault for more.
ScannedText ScanDeviceText(std::string_view text, std::size_t maxParts, std::string_view tooDeep);

}  // namespace clocksim

#endif  // KORVAN_CLOCKSIM_DEVICE_TEXT_SCAN_H
