/*
 * Helpers shared by the simulated library's tests. SetUp points TAVOCLOCK_STATE_DIR into the
 * test's scratch directory and clears TAVOCLOCK_DEVICES, so the built-in devices load unless a
 * test calls UseDeviceFile before starting the library. StartLibrary starts the library and
 * collects every enumerated record; StartFailure expects the start to be refused and returns the
 * reason. The probe helpers launch a second process that inherits this environment. TearDown shuts
 * the library down and clears both variables.
 */
#include "tests/clocksim/clocksim_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace clocksim_test {

// Engine values sit on the 675 grid (for example 54000 = 80 × 675) and memory values on the 900
// grid. VDDC has a 3D value and MVDDC does not.
const char* const kTestDeviceToml = R"(
[[device]]
name = "Test Card"
capabilities = ["VDDC", "MVDDC", "3DVDDC", "3DCLOCKS"]

[device.clocks_2d]
engine = { default = 67500, min = 54000, max = 81000 }
memory = { default = 90000, min = 72000, max = 108000 }

[device.clocks_3d]
engine = { default = 81000, min = 67500, max = 94500 }
memory = { default = 99000, min = 90000, max = 108000 }

[device.rails.vddc]
default = 1.0
min = 0.5
max = 4.0
step = 0.01
default_3d = 1.2

[device.rails.mvddc]
default = 1.5
min = 0.5
max = 4.0
step = 0.01
)";

ProcessResult RunProbe(const std::vector<std::string>& args) {
    return StartProbe(args).Finish();
}

RunningProcess StartProbe(const std::vector<std::string>& args) {
    // argv[0] is the probe executable's path, followed by the caller's arguments unchanged.
    std::vector<std::string> argv{CLOCKSIM_PROBE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunningProcess(argv);
}

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void ClockSimTest::SetUp() {
    // Only the path is set here; nothing creates the directory. Tests use its absence to show that
    // nothing was written.
    m_stateDir = m_scratch + "/state";
    setenv("TAVOCLOCK_STATE_DIR", m_stateDir.c_str(), 1);
    unsetenv("TAVOCLOCK_DEVICES");
}

void ClockSimTest::TearDown() {
    // Shuts down a library a test may have left started, so the next test starts fresh.
    DeInitializeClockLib();
    unsetenv("TAVOCLOCK_STATE_DIR");
    unsetenv("TAVOCLOCK_DEVICES");
}

std::string ClockSimTest::UseDeviceFile(const std::string& toml, const std::string& fileName) {
    const std::string path = m_scratch + "/" + fileName;
    WriteFileBytes(path, toml);
    setenv("TAVOCLOCK_DEVICES", path.c_str(), 1);
    return path;
}

std::vector<DeviceRecord> ClockSimTest::StartLibrary() {
    std::vector<DeviceRecord> devices;
    char reason[CLOCKLIB_ERROR_TEXT_SIZE] = {};
    if (!InitializeClockLib(reason)) {
        ADD_FAILURE() << "InitializeClockLib failed: " << reason;
        return devices;
    }
    DeviceRecord record{};
    bool more = true;
    // The record is pushed even on the call that returns 0, because that call fills the last
    // device. With three devices the loop runs three times.
    while (more) {
        more = EnumerateDevices(&record) != 0;
        devices.push_back(record);
    }
    return devices;
}

std::string ClockSimTest::StartFailure() {
    char reason[CLOCKLIB_ERROR_TEXT_SIZE] = {};
    EXPECT_EQ(InitializeClockLib(reason), 0) << "the library started";
    return reason;
}

}  // namespace clocksim_test
