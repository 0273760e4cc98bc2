// Random sequences of what a user does in the dialog, each step checked
// against a small model of what the user sees: every clock or voltage change
// goes to the selected device and the shown clock set with the values the
// fields show, no field shows another device's or set's clock, and an entry
// ends only when Set Clocks takes it, its clock is restored, or the device
// or the set changes.
//
// make test runs the seeds from 1 up for a few seconds. To run longer, or to
// replay one seed:
//   KORVAN_RANDOM_USER_SECONDS=300 ./dialog_tests --gtest_filter='RandomUserTest.*'
//   KORVAN_RANDOM_USER_SEED=1234 ./dialog_tests --gtest_filter='RandomUserTest.*'
// A failing sequence is printed with its seed and every action it took.
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>

#include "dialog/clock_dialog.h"
#include "dialog/set_clocks_logic.h"
#include "res/resource.h"
#include "tests/support/program_fixture.h"
#include "units/units.h"

namespace {

using namespace win;

constexpr int kMostSequencesPerRun = 1000;
constexpr std::chrono::seconds kRunTime{3};
constexpr int kActionsPerSequence = 40;

struct ClockField {
    int edit;
    int spin;
    int restore;
};
// Engine first, memory second, everywhere below.
constexpr std::array<ClockField, 2> kClockFields{{
    {IDC_ENGINE_CLOCK, IDC_SPIN_ENGINE_CLOCK, IDC_RESTORE_ENGINE_CLOCK},
    {IDC_MEMORY_CLOCK, IDC_SPIN_MEMORY_CLOCK, IDC_RESTORE_MEMORY_CLOCK},
}};

struct VoltageField {
    int edit;
    int spin;
    const int& rail;
};
const std::array<VoltageField, 4> kVoltageFields{{
    {IDC_VDDC, IDC_SPIN_VDDC, VDDC},
    {IDC_MVDDC, IDC_SPIN_MVDDC, MVDDC},
    {IDC_MVDDQ, IDC_SPIN_MVDDQ, MVDDQ},
    {IDC_VDDCI, IDC_SPIN_VDDCI, VDDCI},
}};

// What the user can see and rely on, kept beside the running program.
struct SeenDialog {
    int device = 0;
    bool clocks3D = false;
    bool autoUpdate = false;
    // An entry being made, as the user left it; none where the field shows the card.
    std::array<std::optional<std::string>, 2> entries;
    // The clock a field without an entry shows: the card's, as last read.
    std::array<uint32_t, 2> shownClocks{};
    // Set Clocks leaves a clock entered as 0 alone, and the 0 in its field
    // until the next refresh.
    std::array<bool, 2> zeroLeft{};
};

class RandomUserTest : public ProgramTest {
  protected:
    /// Runs one sequence; returns "" or what went wrong, with the actions.
    std::string RunSequence(uint32_t seed);

  private:
    static std::vector<recording::Device> Devices();
    static uint32_t CardClock(int device, bool clocks3D, size_t field);
    static std::string ExpectedVoltageText(const SeenDialog& seen, const VoltageField& field);

    // One action: what it did, for the trace; the model follows once the
    // program has handled it (keys and ticks are handled after the step).
    void Act(SeenDialog& seen);
    void Expect(bool holds, const std::string& what);
    void CheckCalls(const std::vector<recording::Call>& expected);
    void CheckFields(const SeenDialog& seen);

    // The model's side of each action, run once the program has handled it.
    void ShowSelected(SeenDialog& seen, int device, bool clocks3D);
    void SetClocksAsSeen(SeenDialog& seen, const std::array<std::string, 2>& texts);
    void StepAsSeen(SeenDialog& seen, int spin, bool up, const std::string& fieldText);

    std::mt19937 m_random;
    std::vector<std::string> m_trace;
    std::string m_failure;
    std::function<void(SeenDialog&)> m_followUp;
    std::vector<recording::Call> m_expectedCalls;
};

std::vector<recording::Device> RandomUserTest::Devices() {
    recording::Device twin = FullCard();
    twin.name = "Vireo Twin";
    twin.engine = 51000;
    twin.memory = 41000;
    twin.engine3d = 61000;
    twin.memory3d = 46000;
    return {FullCard(), PlainCard(), twin, IntegratedDevice()};
}

uint32_t RandomUserTest::CardClock(int device, bool clocks3D, size_t field) {
    const recording::Device& card = recording::Devices()[static_cast<size_t>(device)];
    if (clocks3D) return field == 0 ? card.engine3d : card.memory3d;
    return field == 0 ? card.engine : card.memory;
}

std::string RandomUserTest::ExpectedVoltageText(const SeenDialog& seen, const VoltageField& field) {
    const recording::Device& card = recording::Devices()[static_cast<size_t>(seen.device)];
    const int key = seen.clocks3D ? (field.rail | USE_3DVOLTAGE) : field.rail;
    const auto voltage = card.voltages.find(key);
    return voltage == card.voltages.end() ? "N/A" : FormatVolts(voltage->second);
}

void RandomUserTest::Expect(bool holds, const std::string& what) {
    if (!holds && m_failure.empty()) m_failure = what;
}

std::string Describe(const std::vector<recording::Call>& calls) {
    std::string text;
    for (const recording::Call& call : calls) text += " " + recording::Describe(call);
    return text.empty() ? " none" : text;
}

void RandomUserTest::CheckCalls(const std::vector<recording::Call>& expected) {
    std::vector<recording::Call> changes;
    for (const recording::Call& call : recording::Calls()) {
        if (call.function == "SetClocks" || call.function == "IncreaseVoltage" ||
            call.function == "DecreaseVoltage") {
            changes.push_back(call);
        }
    }
    Expect(Describe(changes) == Describe(expected),
           "changes sent:" + Describe(changes) + "; expected:" + Describe(expected));
}

void RandomUserTest::CheckFields(const SeenDialog& seen) {
    Expect(winmodel::ComboSelection(Control(IDC_DEVICE)) == seen.device, "another device selected");
    for (size_t i = 0; i < kClockFields.size(); ++i) {
        const std::string text = TextOf(kClockFields[i].edit);
        const char* name = i == 0 ? "engine" : "memory";
        if (seen.entries[i]) {
            Expect(text == *seen.entries[i], std::string(name) + " entry \"" + *seen.entries[i] +
                                                 "\" lost: the field shows \"" + text + "\"");
            continue;
        }
        // Set Clocks leaves an entry equal to the card's clock as typed ("500"
        // for 500.00), so the field is compared by its value.
        uint32_t value = 0;
        const bool readable = ReadClockEntryText(text.c_str(), static_cast<int>(text.size()),
                                                 value) == ClockEntryFault::None;
        const uint32_t expected = seen.zeroLeft[i] ? 0 : seen.shownClocks[i];
        Expect(readable && value == expected, std::string(name) + " field shows \"" + text +
                                                  "\", not the card's " + FormatClockMHz(expected));
    }
    for (const VoltageField& field : kVoltageFields) {
        const std::string expected = ExpectedVoltageText(seen, field);
        Expect(TextOf(field.edit) == expected, "voltage field " + std::to_string(field.edit) +
                                                   " shows " + TextOf(field.edit) +
                                                   ", not the card's " + expected);
    }
}

// A refresh: the fields show the selected device's set; entries made for
// another device or set end.
void RandomUserTest::ShowSelected(SeenDialog& seen, int device, bool clocks3D) {
    if (device != seen.device || clocks3D != seen.clocks3D) seen.entries = {};
    seen.device = device;
    seen.clocks3D = clocks3D;
    for (size_t i = 0; i < 2; ++i) seen.shownClocks[i] = CardClock(device, clocks3D, i);
    seen.zeroLeft = {};
}

void RandomUserTest::SetClocksAsSeen(SeenDialog& seen, const std::array<std::string, 2>& texts) {
    std::array<uint32_t, 2> entries{};
    // Memory is read first; a refused entry stays as it was.
    for (size_t i : {size_t{1}, size_t{0}}) {
        if (ReadClockEntryText(texts[i].c_str(), static_cast<int>(texts[i].size()), entries[i]) !=
            ClockEntryFault::None) {
            m_expectedCalls.clear();
            return;
        }
    }
    // Both entries are taken: the fields show them as typed, equal to the
    // card's clocks or about to be replaced by them, so no 0 is left over.
    seen.entries = {};
    seen.zeroLeft = {};
    if (entries == seen.shownClocks) return;
    // A clock equal to the one shown is left alone (0); the library may
    // already be at the entries, and then nothing is sent.
    std::array<uint32_t, 2> sent{};
    for (size_t i = 0; i < 2; ++i) sent[i] = entries[i] == seen.shownClocks[i] ? 0 : entries[i];
    const bool alreadyThere =
        ClocksAlreadyAtEntries(entries[0], entries[1], CardClock(seen.device, seen.clocks3D, 0),
                               CardClock(seen.device, seen.clocks3D, 1));
    if (!alreadyThere) {
        m_expectedCalls = {{.function = "SetClocks",
                            .device = static_cast<uint32_t>(seen.device),
                            .engine = sent[0],
                            .memory = sent[1],
                            .flags = seen.clocks3D ? USE_3DCLOCKS : 0}};
    }
    m_followUp = [sent, entries](SeenDialog& after) {
        for (size_t i = 0; i < 2; ++i) {
            if (sent[i] != 0) after.shownClocks[i] = CardClock(after.device, after.clocks3D, i);
            after.zeroLeft[i] = entries[i] == 0 && sent[i] == 0;
        }
    };
}

void RandomUserTest::StepAsSeen(SeenDialog& seen, int spin, bool up, const std::string& fieldText) {
    if (!IsEnabled(spin)) return;
    for (size_t i = 0; i < 2; ++i) {
        if (spin != kClockFields[i].spin) continue;
        seen.entries[i] = FormatDecimal(ReadDecimal(fieldText.c_str()) + (up ? 1.0 : -1.0), 2);
        return;
    }
    for (const VoltageField& field : kVoltageFields) {
        if (spin != field.spin) continue;
        m_expectedCalls = {{.function = up ? "IncreaseVoltage" : "DecreaseVoltage",
                            .device = static_cast<uint32_t>(seen.device),
                            .flags = seen.clocks3D ? (field.rail | USE_3DVOLTAGE) : field.rail}};
    }
}

// Texts a user types or pastes: clocks, clocks read off another card, and
// ones Set Clocks refuses.
std::string EntryText(std::mt19937& random) {
    static const std::array<const char*, 8> kTexts{"300.00", "600.00", "510",   "12a",
                                                   "877,50", "",       "-1.00", "0"};
    std::uniform_int_distribution<int> pick(0, 12);
    const int choice = pick(random);
    if (choice < static_cast<int>(kTexts.size())) return kTexts[static_cast<size_t>(choice)];
    std::uniform_int_distribution<int> mhz(100, 1500);
    return std::to_string(mhz(random)) + ".50";
}

void RandomUserTest::Act(SeenDialog& seen) {
    auto roll = [this](int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); };
    m_expectedCalls.clear();
    m_followUp = nullptr;
    recording::ClearCalls();
    switch (roll(12)) {
        case 0: {
            const int device = roll(static_cast<int>(Devices().size()));
            m_trace.push_back("choose device " + std::to_string(device));
            winmodel::ChooseComboItem(Control(IDC_DEVICE), device);
            const bool has3D = recording::Devices()[static_cast<size_t>(device)].flags &
                               static_cast<uint32_t>(SUPPORTS_3DCLOCKS);
            ShowSelected(seen, device, seen.clocks3D && has3D);
            break;
        }
        case 1: {
            const bool to3D = roll(2) == 1;
            const int radio = to3D ? IDC_3D_CLOCKS : IDC_2D_CLOCKS;
            m_trace.push_back(to3D ? "click 3D Clocks" : "click 2D Clocks");
            const bool enabled = IsEnabled(radio);
            ClickControl(radio);
            if (enabled) ShowSelected(seen, seen.device, to3D);
            break;
        }
        case 2: {
            const size_t i = static_cast<size_t>(roll(2));
            const std::string text = EntryText(m_random);
            m_trace.push_back("type \"" + text + "\" in " + (i == 0 ? "engine" : "memory"));
            const bool enabled = IsEnabled(kClockFields[i].edit);
            Type(kClockFields[i].edit, text);
            if (enabled) seen.entries[i] = text;
            break;
        }
        case 3:
        case 4: {
            const std::array<int, 6> spins{IDC_SPIN_ENGINE_CLOCK, IDC_SPIN_MEMORY_CLOCK,
                                           IDC_SPIN_VDDC,         IDC_SPIN_MVDDC,
                                           IDC_SPIN_MVDDQ,        IDC_SPIN_VDDCI};
            const int spin = spins[static_cast<size_t>(roll(6))];
            const bool up = roll(2) == 1;
            const HWND field = winmodel::FieldOf(Control(spin));
            const std::string text = winmodel::Text(field);
            // The arrow itself, or Up/Down in its field.
            if (roll(2) == 0) {
                m_trace.push_back(std::string(up ? "up" : "down") + " arrow of " +
                                  std::to_string(spin));
                StepAsSeen(seen, spin, up, text);
                winmodel::ClickUpDownArrow(Control(spin), up);
            } else {
                m_trace.push_back(std::string(up ? "Up" : "Down") + " key in field of " +
                                  std::to_string(spin));
                if (winmodel::IsEnabled(field)) StepAsSeen(seen, spin, up, text);
                winmodel::PressKey(field, up ? VK_UP : VK_DOWN);
            }
            break;
        }
        case 5: {
            const int which = roll(3);
            const int button =
                which == 2 ? IDC_RESTORE_CLOCKS : kClockFields[static_cast<size_t>(which)].restore;
            m_trace.push_back("click restore " + std::to_string(button));
            if (!IsEnabled(button)) {
                ClickControl(button);
                break;
            }
            const bool engine = which != 1;
            const bool memory = which != 0;
            m_expectedCalls = {{.function = "SetClocks",
                                .device = static_cast<uint32_t>(seen.device),
                                .engine = engine ? 1u : 0u,
                                .memory = memory ? 1u : 0u,
                                .flags = RESTORE_CLOCKS}};
            ClickControl(button);
            m_followUp = [engine, memory](SeenDialog& after) {
                for (size_t i = 0; i < 2; ++i) {
                    if (!(i == 0 ? engine : memory)) continue;
                    after.entries[i].reset();
                    after.zeroLeft[i] = false;
                    after.shownClocks[i] = CardClock(after.device, after.clocks3D, i);
                }
            };
            break;
        }
        case 6:
        case 7: {
            const std::array<std::string, 2> texts{TextOf(IDC_ENGINE_CLOCK),
                                                   TextOf(IDC_MEMORY_CLOCK)};
            const bool withEnter = roll(2) == 1;
            m_trace.push_back(withEnter ? "Enter in a field" : "click Set Clocks");
            SetClocksAsSeen(seen, texts);
            if (withEnter) {
                // Enter in the first field that takes keys (an integrated
                // device's clock fields are off).
                for (int id : {IDC_ENGINE_CLOCK, IDC_MEMORY_CLOCK, IDC_VDDC}) {
                    if (!IsEnabled(id)) continue;
                    winmodel::PressKey(Control(id), VK_RETURN);
                    break;
                }
            } else {
                ClickControl(IDC_SET_CLOCKS);
            }
            break;
        }
        case 8:
            m_trace.push_back("click Auto Update");
            ClickControl(IDC_AUTO_UPDATE);
            seen.autoUpdate = !seen.autoUpdate;
            break;
        case 9:
        case 10:
            m_trace.push_back("wait 5 s");
            ui.AdvanceTime(ClockDialog::kRefreshPeriodMs);
            if (seen.autoUpdate) {
                m_followUp = [this](SeenDialog& after) {
                    ShowSelected(after, after.device, after.clocks3D);
                };
            }
            break;
        default: {
            // Another program sets a clock of some card meanwhile.
            std::vector<recording::Device> cards = recording::Devices();
            const size_t device = static_cast<size_t>(roll(static_cast<int>(cards.size())));
            const uint32_t clock = 20000 + static_cast<uint32_t>(roll(100)) * 900;
            const bool in3D =
                (cards[device].flags & static_cast<uint32_t>(SUPPORTS_3DCLOCKS)) && roll(2) == 1;
            uint32_t& target = roll(2) == 0
                                   ? (in3D ? cards[device].engine3d : cards[device].engine)
                                   : (in3D ? cards[device].memory3d : cards[device].memory);
            target = clock;
            m_trace.push_back("another program sets a clock of device " + std::to_string(device) +
                              (in3D ? " (3D)" : "") + " to " + FormatClockMHz(clock));
            recording::SetDevices(cards);
            break;
        }
    }
}

std::string RandomUserTest::RunSequence(uint32_t seed) {
    winmodel::ResetForTest();
    recording::Reset();
    recording::SetDevices(Devices());
    ui.hasDisplay = true;
    m_random.seed(seed);
    m_trace.clear();
    m_failure.clear();
    auto seen = std::make_shared<SeenDialog>();
    ui.Then([this, seen] {
        ShowSelected(*seen, 0, false);
        CheckFields(*seen);
        Act(*seen);
    });
    for (int i = 1; i < kActionsPerSequence; ++i) {
        ui.Then([this, seen] {
            if (!m_failure.empty()) return;
            CheckCalls(m_expectedCalls);
            if (m_followUp) m_followUp(*seen);
            CheckFields(*seen);
            if (m_failure.empty()) Act(*seen);
        });
    }
    ui.Then([this, seen] {
        if (!m_failure.empty()) return;
        CheckCalls(m_expectedCalls);
        if (m_followUp) m_followUp(*seen);
        CheckFields(*seen);
    });
    ThenClose();
    RunKorvan();
    if (m_failure.empty()) return "";
    std::ostringstream report;
    report << "seed " << seed << " (replay: KORVAN_RANDOM_USER_SEED=" << seed << "): " << m_failure
           << "\nafter:\n";
    for (size_t i = 0; i < m_trace.size(); ++i)
        report << "  " << i + 1 << ". " << m_trace[i] << "\n";
    return report.str();
}

TEST_F(RandomUserTest, EveryChangeGoesToTheShownDeviceAndSetAndNoEntryIsLost) {
    if (const char* replay = std::getenv("KORVAN_RANDOM_USER_SEED")) {
        const std::string failure =
            RunSequence(static_cast<uint32_t>(std::strtoul(replay, nullptr, 10)));
        EXPECT_EQ(failure, "");
        return;
    }
    // The time only bounds the loop (a sanitizer build runs far fewer
    // sequences in it); nothing fails for being slow. make test's run takes
    // the seeds from 1 up, so that a failure there repeats; the longer run
    // draws them afresh.
    const char* seconds = std::getenv("KORVAN_RANDOM_USER_SECONDS");
    const auto end = std::chrono::steady_clock::now() +
                     (seconds != nullptr ? std::chrono::seconds(std::atoi(seconds)) : kRunTime);
    std::random_device source;
    int sequences = 0;
    while (std::chrono::steady_clock::now() < end &&
           (seconds != nullptr || sequences < kMostSequencesPerRun)) {
        const uint32_t seed = seconds != nullptr ? source() : static_cast<uint32_t>(sequences + 1);
        const std::string failure = RunSequence(seed);
        ASSERT_EQ(failure, "");
        ++sequences;
    }
    std::printf("%d random sequences of %d actions\n", sequences, kActionsPerSequence);
}

}  // namespace
