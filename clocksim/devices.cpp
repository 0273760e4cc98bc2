/*
 * Turns device descriptions, from a file or from text, into Device records, and also supplies a
 * fixed built-in list. LoadDeviceFile reads a regular file of at most 1 MiB and hands the text to
 * ParseDeviceText. ParseDeviceText first runs ScanDeviceText, which may refuse the text or rewrite
 * it, then parses the rewritten text with toml++. A parse error's position is mapped back to the
 * original file with InFile. DeviceFileReader then walks the parsed table, checking keys, types,
 * ranges and that each capability agrees with its data, and stops at the first fault. The result
 * carries either every device or none, plus a fault kind: kFile, kAtLine or kNoDevice.
 */
#include "clocksim/devices.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "clocklib/clock_library.h"
#include "clocksim/capability_bits.h"
#include "clocksim/device_text_scan.h"
#include "clocksim/regular_file.h"

namespace clocksim {
namespace {

// A device file is a handful of lines; anything bigger is not one.
constexpr std::size_t kMaxDeviceFileBytes = 1 << 20;
// Upper bound for any rail value in volts; ReadVolts refuses anything outside 0 to this, which
// also keeps ToMicrovolts well within int64_t.
constexpr double kMaxVolts = 10.0;
// A name or id may use all of DeviceRecord::name's storage but one byte; ReadText counts this in
// bytes, not characters.
constexpr std::size_t kMaxNameBytes = sizeof(DeviceRecord::name) - 1;

// Pairs the spelling a file uses in 'capabilities' with its flag bit.
struct CapabilityName {
    const char* name;
    uint32_t bit;
};

// ReadCapabilities matches names here exactly, so "SYSTEM_MEMORY" and "SYSTEM_MEMORY_ONLY" never
// match each other; the same list, in this order, is quoted back in the fault for an unknown name.
constexpr CapabilityName kCapabilityNames[] = {
    {"VDDC", kSupportsVddc},
    {"MVDDC", kSupportsMvddc},
    {"MVDDQ", kSupportsMvddq},
    {"VDDCI", kSupportsVddci},
    {"3DVDDC", kSupports3dVddc},
    {"3DMVDDC", kSupports3dMvddc},
    {"3DMVDDQ", kSupports3dMvddq},
    {"3DCLOCKS", kSupports3dClocks},
    {"SYSTEM_MEMORY", kSupportsSystemMemory},
    {"SYSTEM_MEMORY_ONLY", kSystemMemoryOnly},
};

// Ties each rail to the capability that must be listed when its table is given, and to the one for
// its 3D value.
struct RailCapabilities {
    Rail rail;
    uint32_t bit;
    uint32_t bit3d;  // 0: the rail has no 3D value
};

// ReadRails checks rails in this order, so it decides which rail's fault is reported first;
// VDDCI's zero bit3d makes ReadRail refuse a 'default_3d' key for it.
constexpr RailCapabilities kRailCapabilities[] = {
    {Rail::kVddc, kSupportsVddc, kSupports3dVddc},
    {Rail::kMvddc, kSupportsMvddc, kSupports3dMvddc},
    {Rail::kMvddq, kSupportsMvddq, kSupports3dMvddq},
    {Rail::kVddci, kSupportsVddci, 0},
};

// Reverse lookup for fault texts; a bit not in the table gives "?".
const char* CapabilityNameOf(uint32_t bit) {
    for (const auto& capability : kCapabilityNames) {
        if (capability.bit == bit) return capability.name;
    }
    return "?";
}

// Rounds to the nearest microvolt, so 1.1 V gives 1100000 even when 1.1 * 1e6 is not exact in a
// double.
int64_t ToMicrovolts(double volts) {
    return std::llround(volts * 1e6);
}

// The parser refuses arrays and inline tables nested deeper than this, but
// follows the parts of a dotted key or table header (a.b.c, [a.b.c]) by
// recursion without a limit: a few hundred kilobytes of "a.a.a…" would
// overflow the stack. The scan refuses such keys before it sees the text.
constexpr std::size_t kMaxNesting = TOML_MAX_NESTED_VALUES;
// Opening words of the fault for too deep a key, which ParseDeviceText also puts in place of the
// parser's own nesting message.
constexpr std::string_view kTooDeep = "nested too deeply";

void SetLocatedFault(DeviceFileResult& result, const TextPosition& at,
                     std::string_view description) {
    result.faultKind = DeviceFileFault::kAtLine;
    result.faultLine = static_cast<int>(at.line);
    result.fault = "line " + std::to_string(at.line) + ", column " + std::to_string(at.column) +
                   ": " + std::string(description);
}

// Text of the file as a fault quotes it (names, ids, keys): cut at a
// character's start and marked with an ellipsis when long, so that the
// file, the line and the fault itself still fit the caller's message buffer.
constexpr std::size_t kMaxQuotedBytes = 32;

// Keeps at most 32 bytes and moves the cut back while the first dropped byte is a UTF-8
// continuation byte. For example, if bytes 31 and 32 form one character, 31 bytes are kept and the
// ellipsis is added.
std::string Shortened(std::string_view text) {
    if (text.size() <= kMaxQuotedBytes) return std::string(text);
    std::size_t end = kMaxQuotedBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "\u2026";
}

// Walks one parsed device file. Every check stops at the first fault, which is
// kept with the line it was found on.
class DeviceFileReader {
  public:
    // A missing 'device' key or an empty array is a fault with no line, so m_faultLine stays 0 and
    // the caller reports kNoDevice. Anything other than an array of tables is a fault at that
    // node.
    bool Read(const toml::table& root, std::vector<Device>& devices) {
        if (!OnlyKnownKeys(root, {"device"}, "the file")) return false;
        const toml::node* deviceNode = root.get("device");
        const toml::array* deviceArray = deviceNode ? deviceNode->as_array() : nullptr;
        if (!deviceNode || (deviceArray && deviceArray->empty())) {
            m_fault = "no device: the file has no [[device]] table";
            return false;
        }
        if (!deviceArray || !deviceArray->is_array_of_tables()) {
            return Fail(*deviceNode, "'device' must be an array of tables, written [[device]]");
        }
        for (const toml::node& entry : *deviceArray) {
            // Reset for each device, so every later fault names the device by its place in the
            // file.
            m_context = "device " + std::to_string(devices.size() + 1);
            Device device;
            // as_table is never null here, since is_array_of_tables was checked above.
            if (!ReadDevice(*entry.as_table(), device)) return false;
            // An id is compared only with those of devices already read, and the fault names the
            // earlier device.
            for (std::size_t other = 0; other < devices.size(); ++other) {
                if (devices[other].id == device.id) {
                    return Fail(entry,
                                "id \"" + Shortened(device.id) + "\" is already used by device " +
                                    std::to_string(other + 1) + "; give one of them its own id");
                }
            }
            devices.push_back(std::move(device));
        }
        return true;
    }

    const std::string& fault() const { return m_fault; }
    /// The line of the fault; 0 when the file has no device at all.
    int faultLine() const { return m_faultLine; }

  private:
    // Reports a fault on the line where the node starts.
    bool Fail(const toml::node& where, const std::string& what) {
        return FailAt(where.source().begin.line, what);
    }

    bool FailAt(toml::source_index line, const std::string& what) {
        m_faultLine = static_cast<int>(line);
        m_fault = "line " + std::to_string(line) + ": ";
        if (!m_context.empty()) m_fault += m_context + ": ";
        m_fault += what;
        return false;
    }

    // Fails on the first unknown key the table yields and reports the line of the key itself, not
    // of its value.
    bool OnlyKnownKeys(const toml::table& table, std::initializer_list<std::string_view> known,
                       const std::string& owner) {
        for (const auto& [key, value] : table) {
            bool isKnown = false;
            for (std::string_view name : known) isKnown = isKnown || key.str() == name;
            if (!isKnown) {
                return FailAt(key.source().begin.line,
                              "unknown key '" + Shortened(key.str()) + "' in " + owner);
            }
        }
        return true;
    }

    // Returns null both when the key is absent and on a fault, so callers that pass required=false
    // check m_fault to tell the two apart. A missing required table is reported on the line of the
    // parent table.
    const toml::table* SubTable(const toml::table& table, std::string_view key, bool required,
                                const std::string& what) {
        const toml::node* node = table.get(key);
        if (!node) {
            if (required) Fail(table, "missing " + what);
            return nullptr;
        }
        if (!node->is_table()) {
            Fail(*node, what + " must be a table");
            return nullptr;
        }
        return node->as_table();
    }

    // Accepts a string of 1 to kMaxNameBytes bytes with no C0 control character or DEL and no
    // space at either end. Bytes from 0x80 up pass, so UTF-8 text is kept as it is.
    bool ReadText(const toml::table& table, std::string_view key, std::string& text) {
        const std::string label(key);
        const toml::node* node = table.get(key);
        if (!node) return Fail(table, "missing '" + label + "'");
        if (!node->is_string()) return Fail(*node, "'" + label + "' must be a string");
        text = node->as_string()->get();
        if (text.empty() || text.size() > kMaxNameBytes) {
            return Fail(*node, "'" + label + "' must have 1 to " + std::to_string(kMaxNameBytes) +
                                   " bytes");
        }
        for (char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F) {
                return Fail(*node, "'" + label + "' must not hold control characters");
            }
        }
        if (text.front() == ' ' || text.back() == ' ') {
            return Fail(*node, "'" + label + "' must not start or end with a space");
        }
        return true;
    }

    // The order matters: keys, name, id, capabilities, clocks_2d, clocks_3d, then rails. Faults
    // found before the name is read carry only "device N".
    bool ReadDevice(const toml::table& table, Device& device) {
        if (!OnlyKnownKeys(table, {"name", "id", "capabilities", "clocks_2d", "clocks_3d", "rails"},
                           "a [[device]] table")) {
            return false;
        }
        if (!ReadText(table, "name", device.name)) return false;
        m_context += " (\"" + Shortened(device.name) + "\")";
        // The id defaults to the name, so two devices with the same name and no id collide in
        // Read's duplicate check.
        device.id = device.name;
        if (table.contains("id") && !ReadText(table, "id", device.id)) return false;
        if (!ReadCapabilities(table, device.flags)) return false;

        const toml::table* clocks2d = SubTable(table, "clocks_2d", true, "[device.clocks_2d]");
        if (!clocks2d || !ReadClockSet(*clocks2d, "clocks_2d", device.clocks2d)) return false;

        const toml::table* clocks3d = SubTable(table, "clocks_3d", false, "[device.clocks_3d]");
        // SubTable returned null; m_fault tells a wrong type apart from an absent table.
        if (!m_fault.empty()) return false;
        if (clocks3d) {
            device.clocks3d.emplace();
            if (!ReadClockSet(*clocks3d, "clocks_3d", *device.clocks3d)) return false;
        }
        if (!Agrees(table, device.flags, kSupports3dClocks, clocks3d != nullptr,
                    "a [device.clocks_3d] table")) {
            return false;
        }
        if ((device.flags & kSystemMemoryOnly) && !(device.flags & kSupportsSystemMemory)) {
            return Fail(table, "capability \"SYSTEM_MEMORY_ONLY\" needs \"SYSTEM_MEMORY\" too");
        }
        return ReadRails(table, device);
    }

    // A missing list leaves flags as they were. A name listed twice only sets its bit again. A
    // name whose lookup leaves bit at 0 counts as unknown.
    bool ReadCapabilities(const toml::table& table, uint32_t& flags) {
        const toml::node* node = table.get("capabilities");
        if (!node) return true;
        const toml::array* list = node->as_array();
        if (!list) return Fail(*node, "'capabilities' must be an array of strings");
        for (const toml::node& item : *list) {
            if (!item.is_string()) return Fail(item, "'capabilities' must be an array of strings");
            const std::string& name = item.as_string()->get();
            uint32_t bit = 0;
            for (const auto& capability : kCapabilityNames) {
                if (name == capability.name) bit = capability.bit;
            }
            if (bit == 0) {
                std::string known;
                for (const auto& capability : kCapabilityNames) {
                    known += known.empty() ? "" : ", ";
                    known += capability.name;
                }
                return Fail(
                    item, "unknown capability \"" + Shortened(name) + "\" (known: " + known + ")");
            }
            flags |= bit;
        }
        return true;
    }

    // A capability is listed exactly when the data behind it is given.
    bool Agrees(const toml::node& where, uint32_t flags, uint32_t bit, bool dataGiven,
                const std::string& data) {
        const std::string name = std::string("\"") + CapabilityNameOf(bit) + "\"";
        if ((flags & bit) && !dataGiven) {
            return Fail(where, "capability " + name + " needs " + data);
        }
        if (!(flags & bit) && dataGiven) {
            return Fail(where, data + " is given but " + name + " is not among the capabilities");
        }
        return true;
    }

    // Engine is read before memory, each with its own step.
    bool ReadClockSet(const toml::table& table, const std::string& setName, ClockSet& set) {
        if (!OnlyKnownKeys(table, {"engine", "memory"}, "[device." + setName + "]")) return false;
        return ReadClock(table, setName + ".engine", "engine", kEngineClockStep, set.engine) &&
               ReadClock(table, setName + ".memory", "memory", kMemoryClockStep, set.memory);
    }

    // Each field must be an integer from 1 to 4294967295 and a multiple of the step. For example,
    // 0 and 4294967296 are both refused before any cast. The order check comes last and is
    // reported at the clock's own table.
    bool ReadClock(const toml::table& set, const std::string& label, std::string_view key,
                   uint32_t step, ClockLimits& clock) {
        const toml::table* table = SubTable(set, key, true, "'" + label + "'");
        if (!table) return false;
        if (!OnlyKnownKeys(*table, {"default", "min", "max"}, "'" + label + "'")) return false;
        const std::pair<std::string_view, uint32_t*> fields[] = {
            {"default", &clock.defaultValue}, {"min", &clock.min}, {"max", &clock.max}};
        for (const auto& [name, target] : fields) {
            const std::string fieldLabel = label + "." + std::string(name);
            const toml::node* node = table->get(name);
            if (!node) return Fail(*table, "missing '" + fieldLabel + "'");
            if (!node->is_integer()) {
                return Fail(*node, "'" + fieldLabel + "' must be an integer (10 kHz units)");
            }
            const int64_t value = node->as_integer()->get();
            if (value <= 0 || value > int64_t{UINT32_MAX}) {
                return Fail(*node, "'" + fieldLabel + "' must be between 1 and 4294967295");
            }
            // The value is already positive here, so the remainder is well defined.
            if (value % step != 0) {
                return Fail(*node,
                            "'" + fieldLabel + "' must be a multiple of " + std::to_string(step));
            }
            *target = static_cast<uint32_t>(value);
        }
        if (clock.min > clock.defaultValue || clock.defaultValue > clock.max) {
            return Fail(*table, "'" + label + "' needs min <= default <= max");
        }
        return true;
    }

    // A rail's table is required exactly when its capability is listed. A rail with a 3D bit also
    // needs 'default_3d' when that bit is listed. Only rails that pass are stored, at their Rail
    // index.
    bool ReadRails(const toml::table& deviceTable, Device& device) {
        const toml::table* rails = SubTable(deviceTable, "rails", false, "[device.rails]");
        if (!m_fault.empty()) return false;
        if (rails &&
            !OnlyKnownKeys(*rails, {"vddc", "mvddc", "mvddq", "vddci"}, "[device.rails]")) {
            return false;
        }
        for (const RailCapabilities& entry : kRailCapabilities) {
            const std::string key = RailKey(entry.rail);
            const std::string label = "[device.rails." + key + "]";
            const toml::table* table = rails ? SubTable(*rails, key, false, label) : nullptr;
            if (!m_fault.empty()) return false;
            // The cast gives both branches of the conditional one type. Without a rail table,
            // faults point at the device table.
            const toml::node& where = table ? static_cast<const toml::node&>(*table) : deviceTable;
            if (!Agrees(where, device.flags, entry.bit, table != nullptr,
                        "a " + label + " table")) {
                return false;
            }
            if (!table) {
                // Without a table, a listed 3D capability has no place for its value.
                if (device.flags & entry.bit3d) {
                    return Fail(where, std::string("capability \"") +
                                           CapabilityNameOf(entry.bit3d) + "\" needs " + label +
                                           " with 'default_3d'");
                }
                continue;
            }
            RailLimits limits;
            if (!ReadRail(*table, key, entry.bit3d != 0, limits)) return false;
            if (entry.bit3d &&
                !Agrees(where, device.flags, entry.bit3d, limits.default3dMicrovolts.has_value(),
                        "'" + key + ".default_3d'")) {
                return false;
            }
            device.rails[static_cast<std::size_t>(entry.rail)] = limits;
        }
        return true;
    }

    // Takes a float or an integer, so 1 and 1.0 both read as 1000000 µV.
    bool ReadVolts(const toml::table& table, const std::string& label, std::string_view key,
                   int64_t& microvolts) {
        const std::string fieldLabel = label + "." + std::string(key);
        const toml::node* node = table.get(key);
        if (!node) return Fail(table, "missing '" + fieldLabel + "'");
        double volts = 0;
        if (node->is_floating_point()) {
            volts = node->as_floating_point()->get();
        } else if (node->is_integer()) {
            volts = static_cast<double>(node->as_integer()->get());
        } else {
            return Fail(*node, "'" + fieldLabel + "' must be a number of volts");
        }
        // Written as a negated range test so NaN, for which every comparison is false, is refused
        // too; infinity fails the upper bound.
        if (!(volts >= 0.0 && volts <= kMaxVolts)) {
            return Fail(*node, "'" + fieldLabel + "' must be between 0 and 10 volts");
        }
        microvolts = ToMicrovolts(volts);
        return true;
    }

    // Which keys are allowed depends on whether the rail has a 3D value. The four required values
    // are read first, then checked.
    bool ReadRail(const toml::table& table, const std::string& key, bool has3d,
                  RailLimits& limits) {
        if (has3d ? !OnlyKnownKeys(table, {"default", "min", "max", "step", "default_3d"},
                                   "'" + key + "'")
                  : !OnlyKnownKeys(table, {"default", "min", "max", "step"},
                                   "'" + key + "' (a rail without a 3D value)")) {
            return false;
        }
        if (!ReadVolts(table, key, "default", limits.defaultMicrovolts) ||
            !ReadVolts(table, key, "min", limits.minMicrovolts) ||
            !ReadVolts(table, key, "max", limits.maxMicrovolts) ||
            !ReadVolts(table, key, "step", limits.stepMicrovolts)) {
            return false;
        }
        // The test is made after rounding, so 0.0000004 V rounds to 0 µV and is refused.
        if (limits.stepMicrovolts <= 0) return Fail(table, "'" + key + ".step' must be above 0");
        if (limits.minMicrovolts > limits.defaultMicrovolts ||
            limits.defaultMicrovolts > limits.maxMicrovolts) {
            return Fail(table, "'" + key + "' needs min <= default <= max");
        }
        if (table.contains("default_3d")) {
            int64_t default3d = 0;
            if (!ReadVolts(table, key, "default_3d", default3d)) return false;
            // 'default_3d' must lie within min and max, but it need not relate to 'default'.
            if (default3d < limits.minMicrovolts || default3d > limits.maxMicrovolts) {
                return Fail(table, "'" + key + ".default_3d' must lie within min and max");
            }
            limits.default3dMicrovolts = default3d;
        }
        return true;
    }

    // Prefix for faults, such as "device 2 ("X")".
    std::string m_context;
    // Empty until a fault occurs; SubTable's callers rely on this.
    std::string m_fault;
    // Stays 0 only for the faults that have no line.
    int m_faultLine = 0;
};

// Arguments go engine default, min, max, then memory default, min, max, in the same 10 kHz units a
// file uses.
ClockSet MakeClockSet(uint32_t engineDefault, uint32_t engineMin, uint32_t engineMax,
                      uint32_t memoryDefault, uint32_t memoryMin, uint32_t memoryMax) {
    return {{engineDefault, engineMin, engineMax}, {memoryDefault, memoryMin, memoryMax}};
}

// A rail with no 3D value leaves default3d empty, as ReadRail does when 'default_3d' is absent.
RailLimits MakeRail(int64_t defaultMicrovolts, int64_t minMicrovolts, int64_t maxMicrovolts,
                    int64_t stepMicrovolts, std::optional<int64_t> default3d = std::nullopt) {
    return {defaultMicrovolts, minMicrovolts, maxMicrovolts, stepMicrovolts, default3d};
}

}  // namespace

// The return after the switch covers a Rail value outside the listed enumerators.
const char* RailKey(Rail rail) {
    switch (rail) {
        case Rail::kVddc:
            return "vddc";
        case Rail::kMvddc:
            return "mvddc";
        case Rail::kMvddq:
            return "mvddq";
        case Rail::kVddci:
            return "vddci";
    }
    return "?";
}

// Each built-in device keeps the rules DeviceFileReader enforces on a file: 3D clocks and 3D rail
// values are given exactly where their capability bits are set. Clock numbers are in 10 kHz units,
// so 81000 is 810 MHz.
std::vector<Device> BuiltInDevices() {
    std::vector<Device> devices(3);

    Device& discrete = devices[0];
    discrete.id = discrete.name = "Tavo Vireo 7950 XT";
    discrete.flags = kSupportsVddc | kSupportsMvddc | kSupportsMvddq | kSupportsVddci |
                     kSupports3dVddc | kSupports3dMvddc | kSupports3dMvddq | kSupports3dClocks;
    discrete.clocks2d = MakeClockSet(81000, 60750, 101250, 90000, 72000, 108000);
    discrete.clocks3d = MakeClockSet(108000, 94500, 128250, 112500, 99000, 126000);
    discrete.rails = {MakeRail(1100000, 900000, 1300000, 25000, 1200000),
                      MakeRail(1500000, 1350000, 1650000, 25000, 1550000),
                      MakeRail(1500000, 1350000, 1650000, 25000, 1550000),
                      MakeRail(1000000, 900000, 1100000, 12500)};

    Device& integrated = devices[1];
    integrated.id = integrated.name = "Tavo Aster 760M Integrated";
    integrated.flags = kSupportsSystemMemory | kSystemMemoryOnly;
    integrated.clocks2d = MakeClockSet(54000, 40500, 67500, 36000, 18000, 54000);

    Device& budget = devices[2];
    budget.id = budget.name = "Tavo Corsa 5300";
    budget.flags = kSupportsVddc;
    budget.clocks2d = MakeClockSet(67500, 54000, 87750, 72000, 54000, 90000);
    // Only the VDDC slot is set, which matches its single capability.
    budget.rails[static_cast<std::size_t>(Rail::kVddc)] = MakeRail(1050000, 850000, 1250000, 25000);
    return devices;
}

// The scan runs before the parser, so text that would lead the parser into undefined behaviour
// never reaches it. The fault for too deep a key reads, for example, "nested too deeply (more than
// N levels)", with N equal to kMaxNesting.
DeviceFileResult ParseDeviceText(const std::string& text, const std::string& sourceName) {
    DeviceFileResult result;
    const std::string tooDeep =
        std::string(kTooDeep) + " (more than " + std::to_string(kMaxNesting) + " levels)";
    const ScannedText scanned = ScanDeviceText(text, kMaxNesting, tooDeep);
    if (scanned.fault) {
        SetLocatedFault(result, scanned.fault->at, scanned.fault->description);
        return result;
    }
    toml::table root;
    try {
        root = toml::parse(scanned.forParser, sourceName);
    } catch (const toml::parse_error& error) {
        // The scan may have widened characters into escapes in forParser, so the parser's column
        // is mapped back to the file's column before it is shown.
        const TextPosition at =
            scanned.InFile({error.source().begin.line, error.source().begin.column});
        // The parser's own words for nested arrays name its build setting;
        // the user gets the same words as for a too deep key.
        const bool nesting =
            error.description().find("exceeded maximum nested value depth") != std::string::npos;
        SetLocatedFault(result, at, nesting ? std::string_view(tooDeep) : error.description());
        return result;
    }
    DeviceFileReader reader;
    // Clearing the list means a fault never leaves a partial set of devices.
    if (!reader.Read(root, result.devices)) {
        result.devices.clear();
        result.fault = reader.fault();
        result.faultLine = reader.faultLine();
        result.faultKind =
            result.faultLine > 0 ? DeviceFileFault::kAtLine : DeviceFileFault::kNoDevice;
    }
    return result;
}

// result.fault is handed to OpenRegularFile for its message. The unique_ptr closes the file on
// every return below.
DeviceFileResult LoadDeviceFile(const std::string& path) {
    DeviceFileResult result;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenRegularFile(path, result.fault),
                                                         &std::fclose);
    if (!file) {
        result.faultKind = DeviceFileFault::kFile;
        return result;
    }
    std::string text;
    char chunk[4096];
    std::size_t got = 0;
    // Reads in 4 KiB chunks and stops as soon as the total passes 1 MiB, so a file of exactly 1
    // MiB is still accepted.
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        text.append(chunk, got);
        if (text.size() > kMaxDeviceFileBytes) {
            result.fault = "too large to be a device file (over 1 MiB)";
            result.faultKind = DeviceFileFault::kFile;
            return result;
        }
    }
    // fread returning 0 means either end of file or an error; ferror tells them apart, and errno
    // is the one left by the failing read.
    if (std::ferror(file.get())) {
        result.fault = std::string("cannot read: ") + std::strerror(errno);
        result.faultKind = DeviceFileFault::kFile;
        return result;
    }
    // The path serves as the source name, so parser errors are tied to this file.
    return ParseDeviceText(text, path);
}

}  // namespace clocksim
