#include "clocksim/device_text_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace clocksim {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsNonAscii(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// What ends a bare value for the parser.
bool IsValueEnd(char c) {
    return IsBlank(c) || (c >= '\n' && c <= '\r') || c == ']' || c == '}' || c == ',' || c == '#';
}

bool IsBareKeyByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// What may stand between the dots of one dotted key.
bool IsKeyPartByte(char c) {
    return IsBareKeyByte(c) || IsBlank(c);
}

struct CodePoint {
    char32_t value;
    std::size_t length;
};

// The Unicode scalar value encoded at `at`, if the bytes there are one in
// its shortest form.
std::optional<CodePoint> DecodeUtf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
    };
    const unsigned lead = byte(0);
    std::size_t length = 0;
    char32_t value = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // shorter form exists
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned next = byte(i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return std::nullopt;
        value = (value << 6) | (next & 0x3F);
    }
    return CodePoint{value, length};
}

std::string EscapeFor(char32_t value) {
    char escape[16];
    if (value < 0x10000) {
        std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(value));
    } else {
        std::snprintf(escape, sizeof escape, "\\U%08X", static_cast<unsigned>(value));
    }
    return escape;
}

// TOML's grammar for a value that is no string, array or inline table. The
// parser sorts such a value by a look at its characters and then takes for
// granted what the sort promises (a digit after a date's 'T', more of a
// time after a date and a space, …): an assertion in a checked build, an
// assumption the optimiser may act on otherwise. It only ever sees a value
// that has the form TOML gives it; ranges (month 13, hour 25, an integer
// past 64 bits) are left to it.
bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

bool IsBinaryDigit(char c) {
    return c == '0' || c == '1';
}

class ValueGrammar {
  public:
    explicit ValueGrammar(std::string_view text) : m_text(text) {}

    bool Matches() {
        return m_text == "true" || m_text == "false" || Whole(&ValueGrammar::Integer) ||
               Whole(&ValueGrammar::Float) || Whole(&ValueGrammar::DateTime) ||
               Whole(&ValueGrammar::Time);
    }

  private:
    bool Whole(bool (ValueGrammar::*form)()) {
        m_at = 0;
        return (this->*form)() && m_at == m_text.size();
    }

    bool Take(char c) {
        if (m_at >= m_text.size() || m_text[m_at] != c) return false;
        ++m_at;
        return true;
    }

    bool TakeOneOf(std::string_view chars) {
        if (m_at >= m_text.size() || chars.find(m_text[m_at]) == std::string_view::npos) {
            return false;
        }
        ++m_at;
        return true;
    }

    // DIGIT *( DIGIT / "_" DIGIT ), for digits of the given kind.
    bool Digits(bool (*isDigit)(char)) {
        if (m_at >= m_text.size() || !isDigit(m_text[m_at])) return false;
        ++m_at;
        while (m_at < m_text.size()) {
            if (isDigit(m_text[m_at])) {
                ++m_at;
            } else if (m_text[m_at] == '_' && m_at + 1 < m_text.size() &&
                       isDigit(m_text[m_at + 1])) {
                m_at += 2;
            } else {
                break;
            }
        }
        return true;
    }

    // A decimal integer: no leading zero but for 0 itself.
    bool Decimal() {
        TakeOneOf("+-");
        return Take('0') || Digits(IsDigit);
    }

    bool Integer() {
        if (m_text.size() > 2 && m_text[0] == '0') {
            m_at = 2;
            switch (m_text[1]) {
                case 'x':
                    return Digits(IsHexDigit);
                case 'o':
                    return Digits(IsOctalDigit);
                case 'b':
                    return Digits(IsBinaryDigit);
                default:
                    m_at = 0;
            }
        }
        return Decimal();
    }

    bool Float() {
        TakeOneOf("+-");
        const std::string_view rest = m_text.substr(m_at);
        if (rest == "inf" || rest == "nan") {
            m_at = m_text.size();
            return true;
        }
        m_at = 0;
        if (!Decimal()) return false;
        const bool fraction = Take('.');
        if (fraction && !Digits(IsDigit)) return false;
        const bool exponent = TakeOneOf("eE");
        if (exponent) {
            TakeOneOf("+-");
            if (!Digits(IsDigit)) return false;
        }
        return fraction || exponent;
    }

    // `shape` with 'D' for a digit; every other character stands for itself.
    bool Shape(std::string_view shape) {
        for (const char expected : shape) {
            if (m_at >= m_text.size()) return false;
            const char c = m_text[m_at];
            if (expected == 'D' ? !IsDigit(c) : c != expected) return false;
            ++m_at;
        }
        return true;
    }

    // Its fraction of a second takes no underscores.
    bool Time() {
        if (!Shape("DD:DD:DD")) return false;
        if (!Take('.')) return true;
        const std::size_t fraction = m_at;
        while (m_at < m_text.size() && IsDigit(m_text[m_at])) ++m_at;
        return m_at > fraction;
    }

    // A date, alone or with a time, with or without an offset.
    bool DateTime() {
        if (!Shape("DDDD-DD-DD")) return false;
        if (m_at == m_text.size()) return true;
        if (!TakeOneOf("Tt ") || !Time()) return false;
        if (TakeOneOf("Zz")) return true;
        return !TakeOneOf("+-") || Shape("DD:DD");
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

class Scanner {
  public:
    Scanner(std::string_view text, std::size_t maxParts, std::string_view tooDeep)
        : m_text(text), m_maxParts(maxParts), m_tooDeep(tooDeep) {}

    ScannedText Run() {
        std::size_t i =
            m_text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
        // The parser counts no column for a byte-order mark.
        m_lineStart = i;
        // The last byte that was no blank: a quote opens a string only after
        // one of "\n=[,{." (the parser reads one anywhere else as part of a
        // faulty bare value), and a '[' opens a table header only at the
        // start of a line outside any array.
        char lastMark = '\n';
        // Parts of a dotted key so far; values are skipped whole.
        std::size_t dots = 0;
        while (i < m_text.size() && !m_result.fault) {
            const char c = m_text[i];
            const bool afterMark =
                std::string_view("\n=[,{.").find(lastMark) != std::string_view::npos;
            if ((c == '"' || c == '\'') && afterMark) {
                lastMark = c;
                i = SkipString(i);
                continue;
            }
            if (c == '[' && lastMark == '\n' && m_open.empty()) {
                lastMark = c;
                dots = 0;
                i = SkipHeaderOpening(i);
                continue;
            }
            const bool valueMayStart =
                lastMark == '=' ||
                (!m_open.empty() && m_open.back() == '[' &&
                 std::string_view("[,\n").find(lastMark) != std::string_view::npos);
            if (valueMayStart &&
                std::string_view(" \t\r\n#[{],").find(c) == std::string_view::npos) {
                i = SkipBareValue(i);
                lastMark = m_text[i - 1];
                dots = 0;
                continue;
            }
            if (!IsBlank(c) && c != '\r') lastMark = c;
            if (c == '#') {
                i = std::min(m_text.find('\n', i), m_text.size());
                continue;
            }
            if (c == '.') {
                if (++dots >= m_maxParts) Fail(i, std::string(m_tooDeep));
            } else if (IsNonAscii(c)) {
                Fail(i, "a non-ASCII character may stand only in a quoted string or a comment");
            } else if (!IsKeyPartByte(c)) {
                dots = 0;
            }
            if (c == '[' || c == '{') m_open += c;
            if ((c == ']' || c == '}') && !m_open.empty()) m_open.pop_back();
            if (c == '\n') NewLine(i);
            ++i;
        }
        if (!m_result.fault) AssembleParserText();
        return std::move(m_result);
    }

  private:
    struct Replacement {
        std::size_t offset;
        std::size_t length;
        std::string text;
    };

    void NewLine(std::size_t at) {
        ++m_line;
        m_lineStart = at + 1;
        m_extraOnLine = 0;
    }

    std::size_t ColumnOf(std::size_t at) const {
        std::size_t column = 1;
        for (std::size_t j = m_lineStart; j < at; ++j) {
            if ((static_cast<unsigned char>(m_text[j]) & 0xC0) != 0x80) ++column;
        }
        return column;
    }

    void Fail(std::size_t at, std::string description) {
        m_result.fault = TextFault{{m_line, ColumnOf(at)}, std::move(description)};
    }

    // A value that is no string, array or inline table: up to what ends it
    // for the parser, and on past a space and a digit, as the parser reads
    // a date and its time (in valid TOML nothing else follows a value so).
    std::size_t SkipBareValue(std::size_t start) {
        const auto endFrom = [&](std::size_t i) {
            while (i < m_text.size() && !IsValueEnd(m_text[i])) ++i;
            return i;
        };
        std::size_t end = endFrom(start);
        if (ValueGrammar(m_text.substr(start, end - start)).Matches() && end + 1 < m_text.size() &&
            m_text[end] == ' ' && IsDigit(m_text[end + 1])) {
            end = endFrom(end + 1);
        }
        for (std::size_t i = start; i < end; ++i) {
            if (IsNonAscii(m_text[i])) {
                Fail(i, "a non-ASCII character may stand only in a quoted string or a comment");
                return end;
            }
        }
        const std::string_view value = m_text.substr(start, end - start);
        if (value.empty()) {
            Fail(start, "expected a value");
        } else if (!ValueGrammar(value).Matches()) {
            constexpr std::size_t kMaxQuoted = 32;
            std::string description = "'";
            description.append(value.substr(0, kMaxQuoted));
            if (value.size() > kMaxQuoted) description += "\u2026";
            description += "' is no value (a string needs quotes)";
            Fail(start, std::move(description));
        }
        return end;
    }

    // From the opening quote to just past the closing one; a single-line
    // string also ends before a line break, which the parser refuses.
    std::size_t SkipString(std::size_t open) {
        const char quote = m_text[open];
        const bool multiLine = m_text.substr(open, 3) == std::string(3, quote);
        const std::string_view closing = m_text.substr(open, multiLine ? 3 : 1);
        std::size_t i = open + closing.size();
        while (i < m_text.size() && !m_result.fault) {
            if (m_text.compare(i, closing.size(), closing) == 0) return i + closing.size();
            if (m_text[i] == '\n') {
                if (!multiLine) return i;
                NewLine(i);
                ++i;
            } else if (quote == '"' && m_text[i] == '\\') {
                i = SkipEscape(i, multiLine);
            } else {
                ++i;
            }
        }
        return std::min(i, m_text.size());
    }

    std::size_t SkipEscape(std::size_t backslash, bool multiLine) {
        const std::size_t next = backslash + 1;
        if (next >= m_text.size()) return next;
        const char escaped = m_text[next];
        if (IsNonAscii(escaped)) {
            Fail(backslash, "a backslash followed by a non-ASCII character is no escape sequence");
            return next;
        }
        // A line break ends a single-line string, which the parser refuses.
        if (!multiLine) return escaped == '\n' ? next : next + 1;
        if (!IsBlank(escaped) && escaped != '\r' && escaped != '\n') return next + 1;

        std::size_t i = next;
        while (i < m_text.size() && IsBlank(m_text[i])) ++i;
        const bool lineBreak =
            i < m_text.size() && (m_text[i] == '\n' || m_text.compare(i, 2, "\r\n") == 0);
        if (i < m_text.size() && !lineBreak) {
            Fail(backslash, "a line-ending backslash may be followed only by blanks on its line");
            return i;
        }
        return SkipTrimmedBlanks(i);
    }

    // After a line-ending backslash the parser skips blanks and line breaks
    // and tests the next character for a Unicode blank, a test that is
    // undefined for many characters (U+00A1 to U+0499 among them) and that
    // wrongly drops others (U+00A0). A non-ASCII character there is written
    // as its \u or \U escape instead, which means the same character and
    // keeps the parser on ASCII.
    std::size_t SkipTrimmedBlanks(std::size_t i) {
        while (i < m_text.size() &&
               (IsBlank(m_text[i]) || m_text[i] == '\r' || m_text[i] == '\n')) {
            if (m_text[i] == '\n') NewLine(i);
            ++i;
        }
        if (i >= m_text.size() || !IsNonAscii(m_text[i])) return i;
        const std::optional<CodePoint> character = DecodeUtf8(m_text, i);
        if (!character) {
            Fail(i, "not valid UTF-8");
            return i;
        }
        std::string escape = EscapeFor(character->value);
        const std::size_t extra = escape.size() - 1;
        m_result.widenings.push_back({m_line, ColumnOf(i) + m_extraOnLine, extra});
        m_extraOnLine += extra;
        m_replacements.push_back({i, character->length, std::move(escape)});
        return i + character->length;
    }

    // The parser takes for granted that a table header's first key starts
    // with a bare-key character or a quote (an assertion in a checked build,
    // an assumption the optimiser may act on otherwise).
    std::size_t SkipHeaderOpening(std::size_t open) {
        std::size_t i = open + 1;
        while (i < m_text.size() && IsBlank(m_text[i])) ++i;
        if (i < m_text.size() && m_text[i] == '[') {
            ++i;
            while (i < m_text.size() && IsBlank(m_text[i])) ++i;
        }
        if (i >= m_text.size()) return i;
        const char first = m_text[i];
        if (!IsBareKeyByte(first) && first != '"' && first != '\'' && first != ']') {
            Fail(i, "a table header must start with a key");
        }
        return i;
    }

    void AssembleParserText() {
        std::string& out = m_result.forParser;
        out.reserve(m_text.size());
        std::size_t copied = 0;
        for (const Replacement& replacement : m_replacements) {
            out.append(m_text.substr(copied, replacement.offset - copied));
            out.append(replacement.text);
            copied = replacement.offset + replacement.length;
        }
        out.append(m_text.substr(copied));
    }

    std::string_view m_text;
    std::size_t m_maxParts;
    std::string_view m_tooDeep;
    std::size_t m_line = 1;
    std::size_t m_lineStart = 0;
    std::size_t m_extraOnLine = 0;
    std::vector<Replacement> m_replacements;
    std::string m_open;  // the arrays and inline tables open, innermost last
    ScannedText m_result;
};

}  // namespace

TextPosition ScannedText::InFile(TextPosition inParserText) const {
    TextPosition result = inParserText;
    for (const Widening& widening : widenings) {
        if (widening.line != inParserText.line || inParserText.column <= widening.column) continue;
        result.column -= std::min(inParserText.column - widening.column, widening.extraColumns);
    }
    return result;
}

ScannedText ScanDeviceText(std::string_view text, std::size_t maxParts, std::string_view tooDeep) {
    return Scanner(text, maxParts, tooDeep).Run();
}

}  // namespace clocksim
