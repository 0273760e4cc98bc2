/*
 * Serves clock and voltage reads and edits for the loaded devices, with each value taken from the
 * device's limits unless the shared state file overrides it. Current re-reads the store on every
 * call, parses new content and caches it. Edits pass through Change and ApplyChange, which lock
 * the store, re-read it, edit a copy, write it back and only then replace the cache. The file
 * holds only values that differ from a default, so an absent name always means the default.
 */
#include "clocksim/simulator.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string_view>

#include "clocksim/reason_text.h"

namespace clocksim {
namespace {

// One adjustable value of a device, as the state file names it.
struct Setting {
    std::string name;
    int64_t defaultValue;
    int64_t min;
    int64_t max;
};

// 3D values get a "_3d" suffix so that they sit beside the 2D values of the same clock in one
// device's settings.
Setting ClockSetting(const char* clock, ClockSetChoice set, const ClockLimits& limits) {
    return {std::string(clock) + (set == ClockSetChoice::k3d ? "_3d" : ""), limits.defaultValue,
            limits.min, limits.max};
}

// Null when the device has no 3D set; callers turn that into nullopt before PairOf dereferences
// the result.
const ClockSet* ClocksOf(const Device& device, ClockSetChoice set) {
    if (set == ClockSetChoice::k2d) return &device.clocks2d;
    return device.clocks3d ? &*device.clocks3d : nullptr;
}

// A 3D voltage exists only when the rail has a 3D default, and it shares the 2D limits.
std::optional<Setting> VoltageSetting(const Device& device, Rail rail, bool threeD) {
    const std::optional<RailLimits>& limits = device.RailAt(rail);
    if (!limits) return std::nullopt;
    if (!threeD) {
        return Setting{RailKey(rail), limits->defaultMicrovolts, limits->minMicrovolts,
                       limits->maxMicrovolts};
    }
    if (!limits->default3dMicrovolts) return std::nullopt;
    return Setting{std::string(RailKey(rail)) + "_3d", *limits->default3dMicrovolts,
                   limits->minMicrovolts, limits->maxMicrovolts};
}

// A device with no entry gets one shared empty map, so all its values read as defaults.
const DeviceSettings& SettingsOf(const StateChanges& changes, const Device& device) {
    static const DeviceSettings kNoChanges;
    const auto settings = changes.find(device.id);
    return settings == changes.end() ? kNoChanges : settings->second;
}

// Values from before a device file's limits changed are clamped, not refused.
int64_t ValueOf(const DeviceSettings& settings, const Setting& setting) {
    const auto value = settings.find(setting.name);
    if (value == settings.end()) return setting.defaultValue;
    return std::clamp(value->second, setting.min, setting.max);
}

// Erasing on the default keeps the file to departures only; ApplyChange then drops a device whose
// settings have become empty.
void Store(DeviceSettings& settings, const Setting& setting, int64_t value) {
    if (value == setting.defaultValue) {
        settings.erase(setting.name);
    } else {
        settings[setting.name] = value;
    }
}

// The division truncates to a multiple of the step. An engine request of 50000 with step 675 gives
// 74 × 675 = 49950, which is then clamped to the limits.
int64_t QuantiseAndClamp(uint32_t requested, uint32_t step, const Setting& setting) {
    const int64_t quantised = int64_t{requested / step} * step;
    return std::clamp(quantised, setting.min, setting.max);
}

ClockPair PairOf(const StateChanges& changes, const Device& device, ClockSetChoice set) {
    const ClockSet& clocks = *ClocksOf(device, set);
    const DeviceSettings& settings = SettingsOf(changes, device);
    return {static_cast<uint32_t>(ValueOf(settings, ClockSetting("engine", set, clocks.engine))),
            static_cast<uint32_t>(ValueOf(settings, ClockSetting("memory", set, clocks.memory)))};
}

// For example, 1150000 µV gives 1.15 V.
double ToVolts(int64_t microvolts) {
    return static_cast<double>(microvolts) / 1e6;
}

}  // namespace

Simulator::Simulator(std::vector<Device> devices, std::unique_ptr<StateStore> store)
    : m_devices(std::move(devices)), m_store(std::move(store)) {}

Simulator::Opening Simulator::Open() {
    Opening opening;
    std::vector<Device> devices;
    // An unset or empty variable selects the built-in devices.
    if (const char* path = std::getenv("TAVOCLOCK_DEVICES"); path && *path) {
        DeviceFileResult loaded = LoadDeviceFile(path);
        if (loaded.devices.empty()) {
            opening.reason = FitReason(path, loaded.fault);
            return opening;
        }
        devices = std::move(loaded.devices);
    } else {
        devices = BuiltInDevices();
    }

    StateStoreOpening storeOpening = OpenStateStore();
    if (!storeOpening.store) {
        opening.reason = FitReason(storeOpening.subject, storeOpening.fault);
        return opening;
    }
    std::unique_ptr<Simulator> simulator(
        new Simulator(std::move(devices), std::move(storeOpening.store)));
    // The first read proves the state file readable or parseable; the reason then names the state
    // file.
    if (!simulator->Current()) {
        opening.reason = FitReason(simulator->m_store->FilePath(), simulator->m_lastFault);
        return opening;
    }
    opening.simulator = std::move(simulator);
    return opening;
}

// An unchanged file keeps whatever the last read left, so a file that failed to parse keeps
// returning null with the same m_lastFault until it changes.
const StateChanges* Simulator::Current() {
    StateRead read = m_store->Read();
    switch (read.kind) {
        case StateRead::Kind::kUnchanged:
            break;
        case StateRead::Kind::kMissing:
            // A missing file means nothing was changed: every value is at its default.
            m_cached.clear();
            m_cacheValid = true;
            break;
        case StateRead::Kind::kContent: {
            StateParseResult parsed = ParseState(read.text);
            m_cacheValid = parsed.changes.has_value();
            if (m_cacheValid) {
                m_cached = std::move(*parsed.changes);
            } else {
                m_lastFault = std::move(parsed.fault);
            }
            break;
        }
        case StateRead::Kind::kFailed:
            m_cacheValid = false;
            m_lastFault = std::move(read.text);
            break;
    }
    return m_cacheValid ? &m_cached : nullptr;
}

bool Simulator::Change(const Device& device, const std::function<void(DeviceSettings&)>& edit) {
    if (ApplyChange(device, edit)) return true;
    // No change is lost without a word.
    m_store->ReportRefusal(m_store->FilePath() + ": " + m_lastFault + "; the change was not made");
    return false;
}

bool Simulator::ApplyChange(const Device& device,
                            const std::function<void(DeviceSettings&)>& edit) {
    if (!m_store->Lock(m_lastFault)) return false;
    // Releases the lock on every return after a successful Lock, including one through an
    // exception from edit.
    struct Unlocker {
        StateStore& store;
        ~Unlocker() { store.Unlock(); }
    } unlocker{*m_store};

    // Read under the lock so the edit applies to the latest state other processes have written.
    const StateChanges* current = Current();
    if (!current) return false;
    // Edits a copy, so a failed write leaves m_cached as it was.
    StateChanges next = *current;
    // operator[] creates an empty entry for a device not yet listed; the next line removes it
    // again if the edit left it empty.
    edit(next[device.id]);
    if (next[device.id].empty()) next.erase(device.id);
    // An edit that changes nothing, such as setting a clock to its current value, succeeds without
    // writing.
    if (next == *current) return true;
    std::string text = FormatState(next);
    if (text.size() > kMaxStateBytes) {
        // Devices of earlier device files keep their settings while they fit,
        // for when that file is used again; they never crowd out a change.
        std::set<std::string_view> listed;
        for (const Device& listedDevice : m_devices) listed.insert(listedDevice.id);
        // If the text is still too large after devices not in m_devices are dropped, Replace
        // refuses it and the fault explains why.
        std::erase_if(next, [&listed](const auto& entry) { return !listed.contains(entry.first); });
        text = FormatState(next);
    }
    if (!m_store->Replace(text, m_lastFault)) return false;
    // The cache becomes what was written, which later reads through m_cached rely on.
    m_cached = std::move(next);
    m_cacheValid = true;
    return true;
}

std::optional<ClockPair> Simulator::ReadClocks(const Device& device, ClockSetChoice set) {
    if (!ClocksOf(device, set)) return std::nullopt;
    const StateChanges* changes = Current();
    if (!changes) return std::nullopt;
    return PairOf(*changes, device, set);
}

std::optional<ClockPair> Simulator::SetClocks(const Device& device, ClockSetChoice set,
                                              uint32_t engine, uint32_t memory) {
    const ClockSet* clocks = ClocksOf(device, set);
    if (!clocks) return std::nullopt;
    const Setting engineSetting = ClockSetting("engine", set, clocks->engine);
    const Setting memorySetting = ClockSetting("memory", set, clocks->memory);
    // A request of 0 skips that clock, so only the non-zero values are stored.
    const bool changed = Change(device, [&](DeviceSettings& settings) {
        if (engine != 0) {
            Store(settings, engineSetting,
                  QuantiseAndClamp(engine, kEngineClockStep, engineSetting));
        }
        if (memory != 0) {
            Store(settings, memorySetting,
                  QuantiseAndClamp(memory, kMemoryClockStep, memorySetting));
        }
    });
    if (!changed) return std::nullopt;
    // m_cached is valid here, because ApplyChange either stored it or returned at the no-change
    // check after Current filled it.
    return PairOf(m_cached, device, set);
}

std::optional<ClockPair> Simulator::RestoreClocks(const Device& device, bool engine, bool memory) {
    const ClockSetChoice set = ClockSetChoice::k2d;
    const bool changed = Change(device, [&](DeviceSettings& settings) {
        // Erasing a name restores the default, because ValueOf falls back to it.
        if (engine) settings.erase(ClockSetting("engine", set, device.clocks2d.engine).name);
        if (memory) settings.erase(ClockSetting("memory", set, device.clocks2d.memory).name);
    });
    if (!changed) return std::nullopt;
    return PairOf(m_cached, device, set);
}

std::optional<double> Simulator::ReadVoltage(const Device& device, Rail rail, bool threeD) {
    const std::optional<Setting> setting = VoltageSetting(device, rail, threeD);
    if (!setting) return std::nullopt;
    const StateChanges* changes = Current();
    if (!changes) return std::nullopt;
    return ToVolts(ValueOf(SettingsOf(*changes, device), *setting));
}

std::optional<double> Simulator::StepVoltage(const Device& device, Rail rail, bool threeD,
                                             int direction) {
    const std::optional<Setting> setting = VoltageSetting(device, rail, threeD);
    if (!setting) return std::nullopt;
    // RailAt has a value here because VoltageSetting succeeded; the sign of direction sets the way
    // of the step.
    const int64_t step = device.RailAt(rail)->stepMicrovolts * direction;
    const bool changed = Change(device, [&](DeviceSettings& settings) {
        // A stored value outside newer limits is clamped before stepping. With a 12500 µV step,
        // 1150000 goes up to 1162500 unless the maximum is lower.
        const int64_t now = ValueOf(settings, *setting);
        Store(settings, *setting, std::clamp(now + step, setting->min, setting->max));
    });
    if (!changed) return std::nullopt;
    return ToVolts(ValueOf(SettingsOf(m_cached, device), *setting));
}

}  // namespace clocksim
