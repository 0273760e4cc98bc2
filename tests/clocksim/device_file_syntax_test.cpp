// TOML 1.0 as the device-file reader takes it. Every valid form of the
// language reaches the device rules with its meaning intact; every invalid
// one is refused with its line and column. Run in the sanitizer build, the
// same cases show that the parser never reaches undefined behaviour or a
// failed assertion on the way. The documents are also the device-file
// fuzzer's seeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "clocksim/devices.h"

namespace {

using clocksim::Device;
using clocksim::DeviceFileResult;
using clocksim::ParseDeviceText;
using clocksim::Rail;

// Prepended as a byte-order mark. It is accepted only at the very start of a document; a later one
// is expected to be refused as non-ASCII text.
const std::string kBom = "\xEF\xBB\xBF";

// Faults of the text carry a column; the device rules name only a line.
bool IsTextFault(const std::string& fault) {
    // Faults found in the text begin "line N, column M: ". Faults from the device rules name only
    // a line, so the absence of a column shows that parsing got as far as the rules.
    static const std::regex kLocated("^line [0-9]+, column [0-9]+: ");
    return std::regex_search(fault, kLocated);
}

// Turns every LF into CRLF, including line breaks inside strings. For example, "a\nb" becomes
// "a\r\nb". A CR that is already present is left as it is.
std::string WithCrlf(const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// A device whose name, engine default and VDDC default are given as TOML.
std::string Card(const std::string& name, const std::string& engine = "81000",
                 const std::string& volts = "1.1") {
    // The name and numbers are pasted in as raw TOML, so a string name must carry its own quotes.
    // The result is 11 lines, each ending in a line break.
    return "[[device]]\n"
           "name = " +
           name +
           "\n"
           "capabilities = [\"VDDC\"]\n"
           "[device.clocks_2d]\n"
           "engine = { default = " +
           engine +
           ", min = 675, max = 675000 }\n"
           "memory = { default = 90000, min = 900, max = 900000 }\n"
           "[device.rails.vddc]\n"
           "default = " +
           volts +
           "\n"
           "min = 0.5\n"
           "max = 2\n"
           "step = 0.025\n";
}

// The reference device. The shape tests compare against it, and WithCapability edits its
// capability list.
const std::string kPlainCard = Card("\"Card\"");

// The defaults match Card's defaults, so each case states only the one value it changes.
struct ValueCase {
    std::string label;
    std::string document;
    std::string name = "Card";
    uint32_t engine = 81000;
    // 1'100'000 microvolts is the 1.1 V that Card writes as VDDC's default.
    int64_t vddcMicrovolts = 1'100'000;
};

ValueCase NameIs(const std::string& label, const std::string& toml, const std::string& name) {
    return {label, Card(toml), name};
}

ValueCase EngineIs(const std::string& label, const std::string& toml, uint32_t engine) {
    return {label, Card("\"Card\"", toml), "Card", engine};
}

ValueCase VddcIs(const std::string& label, const std::string& toml, int64_t microvolts) {
    return {label, Card("\"Card\"", "81000", toml), "Card", 81000, microvolts};
}

// The number forms all decode to the same 81000. For example, 0x13C68 is 65536 + 3 × 4096 + 12 ×
// 256 + 6 × 16 + 8, and 0o236150 is 2 × 32768 + 3 × 4096 + 6 × 512 + 64 + 5 × 8. A line-ending
// backslash drops the blanks and line breaks after it, but characters that are not TOML blanks,
// such as a no-break space, survive.
std::vector<ValueCase> ValueCases() {
    return {
        NameIs("basic string", R"("Tavo 7950")", "Tavo 7950"),
        NameIs("basic escapes", R"("q\" b\\ \u00C4rger \U0001F600")",
               "q\" b\\ \u00C4rger \U0001F600"),
        NameIs("raw non-ASCII and emoji", "\"\u00C4rger \U0001F600 \u4E2D\"",
               "\u00C4rger \U0001F600 \u4E2D"),
        NameIs("literal string", R"('C:\Temp\x "q"')", R"(C:\Temp\x "q")"),
        NameIs("multi-line literal", "'''\nit's ''ok'''", "it's ''ok"),
        NameIs("multi-line literal ending in a quote", "'''a''''", "a'"),
        NameIs("multi-line basic, first line break trimmed", "\"\"\"\nTavo\"\"\"", "Tavo"),
        NameIs("multi-line basic with quotes", R"("""say "hi" ""x""""")", R"(say "hi" ""x"")"),
        NameIs("multi-line basic escapes", R"("""\"\"\" \\ \u00e9""")", "\"\"\" \\ \u00E9"),
        NameIs("line-ending backslash", "\"\"\"Tavo \\\n    Vireo\"\"\"", "Tavo Vireo"),
        NameIs("line-ending backslash before U+00C4", "\"\"\"Tavo \\\n    \u00C4rger 7950\"\"\"",
               "Tavo \u00C4rger 7950"),
        NameIs("line-ending backslash before U+0499", "\"\"\"x\\\n\u0499\"\"\"", "x\u0499"),
        NameIs("line-ending backslash before U+00A1", "\"\"\"x\\\n\u00A1\"\"\"", "x\u00A1"),
        NameIs("line-ending backslash before U+FB50", "\"\"\"x\\\n  \uFB50y\"\"\"", "x\uFB50y"),
        NameIs("line-ending backslash keeps a no-break space", "\"\"\"Tavo\\\n\u00A0Vireo\"\"\"",
               "Tavo\u00A0Vireo"),
        NameIs("line-ending backslash keeps U+3000", "\"\"\"Tavo\\\n \u3000Vireo\"\"\"",
               "Tavo\u3000Vireo"),
        NameIs("line-ending backslash before an emoji", "\"\"\"x \\\n \U0001F600\"\"\"",
               "x \U0001F600"),
        NameIs("line-ending backslash, blanks and empty lines",
               "\"\"\"Tavo \\  \t\n\n \t \u00C4\"\"\"", "Tavo \u00C4"),
        NameIs("two line-ending backslashes", "\"\"\"a\\\n  \\\n  \u00C4b\"\"\"", "a\u00C4b"),
        NameIs("line-ending backslash before an escape", "\"\"\"a\\\n  \\u00C4\"\"\"", "a\u00C4"),
        NameIs("line-ending backslash with CRLF", "\"\"\"Tavo \\\r\n    \u00C4rger\"\"\"",
               "Tavo \u00C4rger"),
        {"whole file with CRLF", WithCrlf(Card("\"\"\"Tavo \\\n  \u00C4rger\"\"\"")),
         "Tavo \u00C4rger"},
        {"byte-order mark", kBom + Card("\"\u00C4rger\""), "\u00C4rger"},
        {"byte-order mark and CRLF", kBom + WithCrlf(kPlainCard)},
        EngineIs("underscores", "81_000", 81000),
        EngineIs("plus sign", "+81000", 81000),
        EngineIs("hexadecimal", "0x13C68", 81000),
        EngineIs("hexadecimal, lower case and underscore", "0x1_3c68", 81000),
        EngineIs("octal", "0o236150", 81000),
        EngineIs("binary", "0b1_0011_1100_0110_1000", 81000),
        VddcIs("fraction", "1.25", 1'250'000),
        VddcIs("exponent", "125e-2", 1'250'000),
        VddcIs("fraction and exponent", "0.125E+1", 1'250'000),
        VddcIs("underscores in a float", "1_2_5.0e-2", 1'250'000),
        VddcIs("plus sign on a float", "+1.25", 1'250'000),
        VddcIs("integer volts", "1", 1'000'000),
    };
}

// The escapes that give control characters cannot stand in a name; the
// fault about an unknown capability quotes the string as read.
struct ControlCase {
    // The label names the case in failure traces and in the seed file's name.
    const char* label;
    std::string toml;
    // The string as decoded. Unknown-capability faults quote it byte for byte, control characters
    // included.
    std::string value;
};

// In a multi-line literal string, a CRLF is expected to be read as a single LF. An escaped
// backslash before a line break is not a line-ending backslash, so the break stays.
const ControlCase kControlCases[] = {
    {"short escapes", R"("\b\t\n\f\r")", "\b\t\n\f\r"},
    {"\\u escapes", R"("\u0001\u007F")", "\x01\x7F"},
    {"tab in a literal string", "'a\tb'", "a\tb"},
    {"line break in a multi-line basic string", "\"\"\"a\nb\"\"\"", "a\nb"},
    {"CRLF in a multi-line literal string", "'''a\r\nb'''", "a\nb"},
    {"escaped backslash at a line end", "\"\"\"a\\\\\nb\"\"\"", "a\\\nb"},
};

// Replaces the 8-character ["VDDC"] with a two-element list. The given string becomes a second
// capability, which the rules then reject as unknown.
std::string WithCapability(const std::string& toml) {
    std::string card = kPlainCard;
    card.replace(card.find("[\"VDDC\"]"), 8, "[\"VDDC\", " + toml + "]");
    return card;
}

// Device files written in every shape TOML allows: each gives the same device.
struct ShapeCase {
    const char* label;
    std::string document;
};

// Each document spells kPlainCard's content differently: dotted, quoted and escaped keys, inline
// tables, an inline array of tables, sub-tables declared before their parent, and blanks in
// unusual places. An escaped key in a rail header must name the same rail as the plain key.
std::vector<ShapeCase> ShapeCases() {
    return {
        {"comments everywhere",
         "# a device file \u00E9\t\U0001F600\n[[device]] # trailing\n  name = \"Card\" # x\n"
         "capabilities = [ # open\n  \"VDDC\", # first\n] # closed\n"
         "[device.clocks_2d]\nengine = { default = 81000, min = 675, max = 675000 }\n"
         "memory = { default = 90000, min = 900, max = 900000 }\n"
         "[device.rails.vddc]\ndefault = 1.1\nmin = 0.5\nmax = 2\nstep = 0.025\n#end"},
        {"dotted keys",
         "[[device]]\nname = \"Card\"\ncapabilities = [\"VDDC\"]\n"
         "clocks_2d.engine.default = 81000\nclocks_2d.engine.min = 675\n"
         "clocks_2d . engine . max = 675000\nclocks_2d.memory = { default = 90000, min = 900, "
         "max = 900000 }\nrails.vddc.default = 1.1\nrails.vddc.min = 0.5\nrails.vddc.max = 2\n"
         "rails.vddc.step = 0.025\n"},
        {"quoted keys and headers",
         "[[\"device\"]]\n\"name\" = \"Card\"\n'capabilities' = [\"VDDC\"]\n"
         "[ device . \"clocks_2d\" ]\n\"engine\" = { 'default' = 81000, \"min\" = 675, max = "
         "675000 }\n"
         "memory = { default = 90000, min = 900, max = 900000 }\n"
         "[device.'rails'.\"\\u0076ddc\"]\ndefault = 1.1\nmin = 0.5\nmax = 2\nstep = 0.025\n"},
        {"one inline table",
         "[[device]]\nname = \"Card\"\ncapabilities = [\"VDDC\"]\n"
         "clocks_2d = { engine = { default = 81000, min = 675, max = 675000 }, memory = { "
         "default = 90000, min = 900, max = 900000 } }\n"
         "rails = { vddc = { default = 1.1, min = 0.5, max = 2, step = 0.025 } }\n"},
        {"array of tables written inline",
         "device = [ { name = \"Card\", capabilities = [\"VDDC\"], "
         "clocks_2d.engine = { default = 81000, min = 675, max = "
         "675000 }, clocks_2d.memory = { default = 90000, min = "
         "900, max = 900000 }, rails.vddc = { default = 1.1, min = "
         "0.5, max = 2, step = 0.025 } } ]\n"},
        {"sub-tables before their parent",
         "[[device]]\nname = \"Card\"\ncapabilities = [\"VDDC\"]\n[device.rails.vddc]\ndefault = "
         "1.1\nmin = 0.5\nmax = 2\nstep = 0.025\n"
         "[device.clocks_2d]\nengine = { default = 81000, min = 675, max = 675000 }\n"
         "memory = { default = 90000, min = 900, max = 900000 }\n"
         "[device.rails]\n"},
        {"blanks, tabs and empty lines",
         "\n\n\t[[ device ]]\t\n\n name\t=\t\"Card\"\n"
         "capabilities=[\"VDDC\"]\n[device.clocks_2d]\n"
         "engine={default=81000,min=675,max=675000}\n"
         "memory = {default = 90000 , min = 900 , max = 900000}\n"
         "[device.rails.vddc]\ndefault=1.1\nmin=0.5\nmax=2\n"
         "step=0.025"},
    };
}

// Valid TOML that no device file uses: the file is read, and the rules
// refuse what it holds.
struct RulesCase {
    const char* label;
    std::string toml;
};

// Every case is valid TOML with a top-level key the device rules do not know, such as x. The
// expected fault is an unknown key without a column.
const RulesCase kRulesCases[] = {
    {"offset date-time", "x = 1979-05-27T07:32:00Z"},
    {"offset date-time with fraction and offset", "x = 1979-05-27T00:32:00.999999-07:00"},
    {"lower-case t and z", "x = 1979-05-27t07:32:00z"},
    {"space as separator", "x = 1979-05-27 07:32:00+01:30"},
    {"local date-time", "x = 1979-05-27T07:32:00.5"},
    {"local date", "x = 1979-05-27"},
    {"local time", "x = 07:32:00.123"},
    {"leap day", "x = 2000-02-29"},
    {"booleans", "x = [true, false]"},
    {"infinity and nan", "x = [inf, +inf, -inf, nan, +nan, -nan]"},
    {"integer limits", "x = [9223372036854775807, -9223372036854775808, 0, +0, -0]"},
    {"float forms", "x = [0.0, -0.0, 6.626e-34, 5e+22, 1e06, -2E-2, 9_224_617.445_991]"},
    {"mixed nested arrays", "x = [ [1, 2], [\"a\", 'b'], [1.5, {a = 1}], [], ]"},
    {"multi-line array with comments", "x = [\n  1, # one\n  2,\n  # none\n]"},
    {"empty inline table", "x = {}"},
    {"nested inline tables", "x = { a = { b = { c = 1 } }, d.e = 2 }"},
    {"bare keys", "A-b_9 = 1\n1234 = 2\n-_- = 3"},
    {"quoted keys", "\"a b\" = 1\n'c.d' = 2\n\"\\u00e9\" = 3\n\"\u00E9\u00E9\" = 4"},
    {"empty quoted keys", "\"\" = 1\nx.'' = 2"},
    {"dotted keys with blanks", "x . y\t.z = 1\nx.w = 2"},
    {"dotted key defining a table's sub-table", "[x]\ny.z = 1\n[x.w]"},
    {"array of tables with sub-tables", "[[x]]\na = 1\n[x.y]\nb = 2\n[[x]]\n[[x.z]]"},
    {"super-table after its sub-table", "[x.y.z]\n[x]"},
    {"key named like a value", "true = 1\ninf = 2\n1e3 = 3"},
    {"keys shaped like faulty values",
     "1979-05-27Tx = 1\n[1979-05-27T]\ny = { 0x = 1, 1979-05-27 . 1 = 2 }\nz.1e_1 = 3"},
    {"comment holding every kind of character", "# \u00E9 \u00A0 \U0001F600 \" ''' \\ \t\nx = 1"},
    {"strings of every kind in an array", "x = [\"a\", 'b', \"\"\"c\"\"\", '''d''']"},
    {"multi-line strings over lines", "x = \"\"\"\na\n  \\\n  b \"\"\"\ny = '''\n\u00E9\n'''"},
};

struct FaultCase {
    const char* label;
    std::string document;
    std::string faultStart;
};

// Invalid TOML, refused with its position. Where the parser finds the
// fault only its line is pinned; where the scan does, the column too.
std::vector<FaultCase> FaultCases() {
    const std::string card = kPlainCard;  // 11 lines
    return {
        // A table header's key must start with a key character or a quote.
        {"lone opening bracket", "[", "line 1, column "},
        {"header of a bang", "[!]", "line 1, column 2: a table header must start with a key"},
        {"header of a dot", "[.]", "line 1, column 2: a table header must start with a key"},
        {"header of two dots", "[..]", "line 1, column 2: a table header must start with a key"},
        {"array header of a bang", card + "[[ !]]", "line 12, column 4: a table header must start"},
        {"header broken by a line break", "[\na = 1",
         "line 1, column 2: a table header must start"},
        {"header holding a comment", "[ # x\n", "line 1, column 3: a table header must start"},
        {"header without a key", "[]", "line 1, column "},
        {"header with an empty part", "[a..b]", "line 1, column "},
        {"header ending in a dot", "[a.]", "line 1, column "},
        {"header of two words", "[a b]", "line 1, column "},
        {"header with a value after it", "[a] x = 1", "line 1, column "},
        {"brackets of an array header apart", "[ [a]]", "line 1, column "},
        {"table defined twice", "[a]\n[a]", "line 2, column "},
        {"table over a value", "[a]\nb = 1\n[a.b]", "line 3, column "},
        {"table over an array of tables", "[[a]]\n[a]", "line 2, column "},
        {"table over an inline table", "a = {}\n[a]", "line 2, column "},
        // Strings.
        {"backslash before a non-ASCII character", "x = \"\"\"\\\u00C4\"\"\"",
         "line 1, column 8: a backslash followed by a non-ASCII"},
        {"backslash before a non-ASCII character, single-line", "\n x = \"a\\\u00E9\"",
         "line 2, column 8: a backslash followed by a non-ASCII"},
        {"line-ending backslash before text on its line", "x = \"\"\"a\\ \u00C4\"\"\"",
         "line 1, column 9: a line-ending backslash may be followed only by blanks"},
        {"line-ending backslash before a lone CR", "x = \"\"\"a\\ \r\"\"\"",
         "line 1, column 9: a line-ending backslash"},
        {"line-ending backslash before bytes that are no UTF-8", "x = \"\"\"a\\\n\xC3\x28\"\"\"",
         "line 2, column 1: not valid UTF-8"},
        {"line-ending backslash in a literal string", "x = '''a\\\n\u00C4'''\ny = !",
         "line 3, column "},
        {"word without quotes", "name = Tavo Vireo",
         "line 1, column 8: 'Tavo' is no value (a string needs quotes)"},
        {"unknown escape", "x = \"\\x41\"", "line 1, column "},
        {"escape of TOML 1.1", "x = \"\\e\"", "line 1, column "},
        {"short \\u escape", "x = \"\\u00E\"", "line 1, column "},
        {"escaped surrogate", "x = \"\\uD800\"", "line 1, column "},
        {"escape beyond Unicode", "x = \"\\U00110000\"", "line 1, column "},
        {"line break in a basic string", "x = \"a\nb\"", "line 1, column "},
        {"line break in a literal string", "x = 'a\nb'", "line 1, column "},
        {"backslash before a line break in a basic string", "x = \"a\\\nb\"", "line 1, column "},
        {"control character in a string", "x = \"a\x01\"", "line 1, column "},
        {"DEL in a literal string", "x = 'a\x7F'", "line 1, column "},
        {"unclosed basic string", "x = \"abc", "line 1, column "},
        {"unclosed multi-line string", "x = \"\"\"abc\n", "line 1, column "},
        {"three quotes in a multi-line literal", "x = '''a''''''", "line 1, column "},
        {"string not UTF-8", "x = \"\xC3\x28\"", "line 1, column "},
        {"surrogate written in UTF-8", "x = \"\xED\xA0\x80\"", "line 1, column "},
        // Keys.
        {"value without a key", "= 1", "line 1, column "},
        {"key without a value", "a =", "line 1, column "},
        {"key without an equals sign", "a 1", "line 1, column "},
        {"two pairs on a line", "a = 1 b = 2", "line 1, column "},
        {"key defined twice", "a = 1\na = 2", "line 2, column "},
        {"dotted key over a value", "a = 1\na.b = 2", "line 2, column "},
        {"key with an empty part", "a..b = 1", "line 1, column "},
        {"key ending in a dot", "a. = 1", "line 1, column "},
        {"multi-line string as a key", "\"\"\"a\"\"\" = 1", "line 1, column "},
        {"non-ASCII bare key", "\u00E4 = 1", "line 1, column 1: a non-ASCII character"},
        {"non-ASCII blank before a value", "a =\u00A01", "line 1, column 4: a non-ASCII character"},
        {"non-ASCII after a quote in a bare value", "a = x\"\u0496\"",
         "line 1, column 7: a non-ASCII character"},
        {"byte-order mark after the start", "a = 1\n" + kBom, "line 2, column 1: a non-ASCII"},
        // Inline tables and arrays.
        {"inline table with a trailing comma", "a = {b = 1,}", "line 1, column "},
        {"inline table over lines", "a = {b = 1,\nc = 2}", "line 1, column "},
        {"inline table extended", "a = {b = 1}\na.c = 2", "line 2, column "},
        {"array with an empty element", "a = [1,,2]", "line 1, column "},
        {"array of a comma", "a = [,]", "line 1, column "},
        {"unclosed array", "a = [1, 2\nb = 3", "line 2, column "},
        {"closing brace in an array", "a = [}", "line 1, column 6: expected a value"},
        {"closing brace after a comma in an array", "a = [[1, 2], }in = 'b']",
         "line 1, column 14: expected a value"},
        {"closing brace on its own line in an array", "a = [ # x\n  }",
         "line 2, column 3: expected a value"},
        // Numbers.
        {"leading zero", "a = 081000", "line 1, column "},
        {"double underscore", "a = 81__000", "line 1, column "},
        {"leading underscore", "a = _81000", "line 1, column "},
        {"trailing underscore", "a = 81000_", "line 1, column "},
        {"empty hexadecimal", "a = 0x", "line 1, column "},
        {"upper-case prefix", "a = 0X1F", "line 1, column "},
        {"signed hexadecimal", "a = +0x1F", "line 1, column "},
        {"binary digit 2", "a = 0b102", "line 1, column "},
        {"octal digit 8", "a = 0o78", "line 1, column "},
        {"integer overflow", "a = 9223372036854775808", "line 1, column "},
        {"float without integer part", "a = .5", "line 1, column "},
        {"float without fraction", "a = 5.", "line 1, column "},
        {"float with a dot before its exponent", "a = 1.e1", "line 1, column "},
        {"float with an empty exponent", "a = 1e", "line 1, column "},
        {"float with an underscore after the dot", "a = 1._5", "line 1, column "},
        {"infinity spelt out", "a = infinity", "line 1, column "},
        {"nan in capitals", "a = NaN", "line 1, column "},
        // Dates and times.
        {"month 13", "a = 1979-13-01", "line 1, column "},
        {"February 30", "a = 1979-02-30", "line 1, column "},
        {"hour 25", "a = 25:00:00", "line 1, column "},
        {"minute 60", "a = 07:60:00", "line 1, column "},
        {"offset beyond a day", "a = 1979-05-27T07:32:00+24:00", "line 1, column "},
        {"one-digit day", "a = 1979-05-7", "line 1, column "},
        {"date-time with a quote after its T", "a = 1958-05-27T\"MVDDC\"07:30:00",
         "line 1, column 5: '1958-05-27T\"MVDDC\"07:30:00' is no value"},
        {"date-time without its time", "a = [1979-05-27T]", "line 1, column 6: '1979-05-27T' is"},
        {"fraction of a second with an underscore", "a = 07:32:00.1_0", "line 1, column 5: '07"},
        {"time without seconds", "a = 07:32", "line 1, column 5: '07:32' is no value"},
        {"date and a digit", "a = 1979-05-27 1\n", "line 1, column 5: '1979-05-27 1' is no value"},
        {"date and a digit in an array", "a = [1979-05-27 7]",
         "line 1, column 6: '1979-05-27 7' is no value"},
        {"date with an underscore and a digit", "a = 1979-05-27_ 1#",
         "line 1, column 5: '1979-05-27_' is no value"},
        {"date and a digit at the end", "a = 1979-05-27 1", "line 1, column "},
        // Comments and line ends.
        {"control character in a comment", "# a\x01\n", "line 1, column "},
        {"lone CR as a line end", "a = 1\rb = 2", "line 1, column "},
        // Positions after line-ending backslashes, found by the scan and by
        // the parser (which reads each non-ASCII character after them as an
        // escape six characters wide).
        {"scan fault after line-ending backslashes",
         "[[device]]\nname = \"\"\"Tavo \\\n  Vireo \\\n  7950\"\"\"\nx = \u00E9\n",
         "line 5, column 5: a non-ASCII character"},
        {"scan fault after CRLF line-ending backslashes",
         WithCrlf("[[device]]\nname = \"\"\"Tavo \\\n  Vireo \\\n  7950\"\"\"\nx = \u00E9\n"),
         "line 5, column 5: a non-ASCII character"},
        {"parser fault after a non-ASCII character after a line-ending backslash",
         "x = \"\"\"a\\\n  \u00C4b\"\"\" y = 1", "line 2, column 9: "},
    };
}

// Expects exactly one device. When there is none, it returns a default Device so the field
// comparisons fail instead of reading past an empty vector.
Device Only(const DeviceFileResult& result) {
    EXPECT_EQ(result.devices.size(), 1u) << result.fault;
    return result.devices.empty() ? Device{} : result.devices.front();
}

// Each document is parsed on its own. The name, the 2D engine default and the VDDC default in
// microvolts must keep the value the TOML spells; for example, 125e-2 gives 1'250'000.
TEST(DeviceFileSyntax, StringsAndNumbersOfEveryFormKeepTheirValue) {
    for (const ValueCase& c : ValueCases()) {
        SCOPED_TRACE(c.label);
        const Device device = Only(ParseDeviceText(c.document, "devices.toml"));
        EXPECT_EQ(device.name, c.name);
        EXPECT_EQ(device.clocks2d.engine.defaultValue, c.engine);
        const auto& vddc = device.RailAt(Rail::kVddc);
        // ASSERT_TRUE returns from the whole test, so the remaining cases are skipped once a
        // document loses its rail.
        ASSERT_TRUE(vddc.has_value());
        EXPECT_EQ(vddc->defaultMicrovolts, c.vddcMicrovolts);
    }
}

TEST(DeviceFileSyntax, EscapesOfControlCharactersKeepTheirValue) {
    for (const ControlCase& c : kControlCases) {
        SCOPED_TRACE(c.label);
        const DeviceFileResult result = ParseDeviceText(WithCapability(c.toml), "devices.toml");
        // The fault must quote the decoded string. For the tab-in-a-literal case that is a, a real
        // tab, then b, inside double quotes.
        EXPECT_NE(result.fault.find("unknown capability \"" + c.value + "\""), std::string::npos)
            << result.fault;
    }
}

TEST(DeviceFileSyntax, EveryShapeOfADeviceFileGivesTheSameDevice) {
    const Device expected = Only(ParseDeviceText(kPlainCard, "devices.toml"));
    for (const ShapeCase& c : ShapeCases()) {
        SCOPED_TRACE(c.label);
        const Device device = Only(ParseDeviceText(c.document, "devices.toml"));
        EXPECT_EQ(device.name, expected.name);
        EXPECT_EQ(device.flags, expected.flags);
        EXPECT_EQ(device.clocks2d.engine.max, expected.clocks2d.engine.max);
        EXPECT_EQ(device.clocks2d.memory.defaultValue, expected.clocks2d.memory.defaultValue);
        ASSERT_TRUE(device.RailAt(Rail::kVddc).has_value());
        // The 0.025 V step in every shape is 25'000 microvolts.
        EXPECT_EQ(device.RailAt(Rail::kVddc)->stepMicrovolts, 25'000);
    }
}

TEST(DeviceFileSyntax, ValidTomlOfEveryKindReachesTheDeviceRules) {
    for (const RulesCase& c : kRulesCases) {
        SCOPED_TRACE(c.label);
        // A final line break is appended. This is the same document that the seed test stores for
        // these cases.
        const DeviceFileResult result = ParseDeviceText(std::string(c.toml) + "\n", "devices.toml");
        EXPECT_TRUE(result.devices.empty());
        EXPECT_FALSE(IsTextFault(result.fault)) << result.fault;
        EXPECT_NE(result.fault.find("unknown key"), std::string::npos) << result.fault;
    }
    // An empty file, a byte-order mark alone, and blank lines with a comment all parse. Each is
    // refused only as having no device.
    for (const std::string& empty : {std::string(), kBom, std::string("\n\r\n# nothing\n")}) {
        const DeviceFileResult result = ParseDeviceText(empty, "devices.toml");
        // rfind(prefix, 0) == 0 checks that the fault starts with the prefix.
        EXPECT_EQ(result.fault.rfind("no device", 0), 0u);
        EXPECT_EQ(result.faultKind, clocksim::DeviceFileFault::kNoDevice);
    }
}

TEST(DeviceFileSyntax, InvalidTomlIsRefusedWithItsPosition) {
    for (const FaultCase& c : FaultCases()) {
        SCOPED_TRACE(c.label);
        const DeviceFileResult result = ParseDeviceText(c.document, "devices.toml");
        EXPECT_TRUE(result.devices.empty());
        EXPECT_EQ(result.fault.rfind(c.faultStart, 0), 0u) << result.fault;
        // The kind and line that callers check, as the words give them.
        EXPECT_EQ(result.faultKind, clocksim::DeviceFileFault::kAtLine);
        EXPECT_EQ("line " + std::to_string(result.faultLine) + ",",
                  result.fault.substr(0, result.fault.find(',') + 1));
    }
}

std::string SeedName(const std::string& label) {
    std::string name = "syntax-";
    for (const char c : label) {
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        const bool kept = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9');
        if (kept) {
            name += lower;
        } else if (name.back() != '-') {
            name += '-';
        }
    }
    return name + ".toml";
}

// Every document above, one file each, among the fuzzer's seeds. With
// KORVAN_WRITE_SEEDS set the test writes them there instead.
TEST(DeviceFileSyntax, EveryDocumentIsASeedOfTheDeviceFileFuzzer) {
    // The documents are collected in exactly the form each test parses them: control cases inside
    // WithCapability, and rules cases with their appended line break.
    std::vector<std::pair<std::string, std::string>> documents;
    for (const ValueCase& c : ValueCases()) documents.emplace_back(c.label, c.document);
    for (const ControlCase& c : kControlCases)
        documents.emplace_back(c.label, WithCapability(c.toml));
    for (const ShapeCase& c : ShapeCases()) documents.emplace_back(c.label, c.document);
    for (const RulesCase& c : kRulesCases)
        documents.emplace_back(c.label, std::string(c.toml) + "\n");
    for (const FaultCase& c : FaultCases()) documents.emplace_back(c.label, c.document);

    const std::filesystem::path corpus = KORVAN_DEVICE_FILE_CORPUS;
    // Any value, even an empty one, switches the test to writing seeds instead of comparing.
    const bool write = std::getenv("KORVAN_WRITE_SEEDS") != nullptr;
    for (const auto& [label, document] : documents) {
        SCOPED_TRACE(label);
        const std::filesystem::path path = corpus / SeedName(label);
        if (write) {
            // The temporary stream is flushed and closed at the end of this statement.
            std::ofstream(path, std::ios::binary) << document;
            continue;
        }
        std::ifstream file(path, std::ios::binary);
        // A seed file that is missing or unreadable reads as empty, so it fails the comparison and
        // prints the hint.
        const std::string seed{std::istreambuf_iterator<char>(file), {}};
        EXPECT_EQ(seed, document) << path << " is out of date: run with KORVAN_WRITE_SEEDS=1";
    }
}

}  // namespace
