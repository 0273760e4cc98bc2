/*
 * Drives the whole program inside the test process. The constructor resets the batch options,
 * makes the test's own directory the runtime directory and fixes the module file name; RunKorvan
 * builds argv and enters AfxWinMain. The helpers find the main dialog by its exact title and act
 * on its controls through the window model. Steps are queued on ui before RunKorvan is called.
 */
#include "tests/support/in_process_program.h"

#include <stdlib.h>

#include "app/clock_app.h"
#include "batch/batch_options.h"
#include "res/resource.h"

InProcessProgramTest::InProcessProgramTest() {
    // The batch options are global, so they are reset here; otherwise one test's options would
    // carry into the next.
    g_batchOptions = BatchOptions{};
    // The single-instance marker lives in the user's runtime directory.
    setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    winmodel::SetModuleFileNameForTest("/opt/korvan/korvan");
}

InProcessProgramTest::~InProcessProgramTest() = default;

int InProcessProgramTest::RunKorvan(const std::vector<std::string>& arguments) {
    // The program's name comes first; for example, {"-viewclkinfo"} gives argc 2 with "korvan" and
    // "-viewclkinfo". The pointers point into `words`, which outlives the call.
    std::vector<std::string> words{"korvan"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // The app object is made before AfxWinMain and lives until it returns.
    ClockApp app;
    return AfxWinMain(static_cast<int>(words.size()), argv.data());
}

// The search is by exact title, so this gives nullptr once the dialog has closed, and Control then
// looks inside nullptr.
win::HWND InProcessProgramTest::MainDialog() {
    for (win::HWND window : winmodel::TopLevelWindows()) {
        if (winmodel::Text(window) == "Korvan - Tavo") return window;
    }
    return nullptr;
}

win::HWND InProcessProgramTest::Control(int id) {
    return win::GetDlgItem(MainDialog(), id);
}

std::string InProcessProgramTest::TextOf(int id) {
    return winmodel::Text(Control(id));
}

bool InProcessProgramTest::IsEnabled(int id) {
    return winmodel::IsEnabled(Control(id));
}

void InProcessProgramTest::Type(int id, const std::string& text) {
    winmodel::TypeText(Control(id), text);
}

void InProcessProgramTest::ClickControl(int id) {
    winmodel::Click(Control(id));
}

std::pair<std::string, std::string> InProcessProgramTest::ClockTexts() {
    return {TextOf(IDC_ENGINE_CLOCK), TextOf(IDC_MEMORY_CLOCK)};
}

std::string InProcessProgramTest::LastBoxText() {
    const auto& boxes = winmodel::ShownBoxes();
    return boxes.empty() ? "" : boxes.back().text;
}

void InProcessProgramTest::ThenClose() {
    // Escape in the main dialog is what ends the run and lets RunKorvan return.
    ui.Then([] { winmodel::PressKey(MainDialog(), win::VK_ESCAPE); });
}
