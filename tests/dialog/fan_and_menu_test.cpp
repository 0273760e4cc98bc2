// The fan controls, which drive nothing, and the system menu's About box and
// help file.
#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/program_fixture.h"
#include "res/resource.h"
#include "tests/winmodel/case_name.h"

namespace {

using namespace win;
using Log = std::vector<std::string>;
namespace fs = std::filesystem;

// Every child's text, enabled state and check state: what the user can see.
Log DialogState(HWND dialog) {
    Log state;
    for (HWND child : winmodel::Children(dialog)) {
        // Each entry reads "id 'text' on|off check"; for example, an enabled, unchecked control
        // with id 5 and text "Go" gives "5 'Go' on 0". Comparing two snapshots therefore catches
        // any change of text, enabled state or check state, and also any change in the order of
        // the controls.
        state.push_back(std::to_string(winmodel::ControlId(child)) + " '" + winmodel::Text(child) +
                        "' " + (winmodel::IsEnabled(child) ? "on" : "off") + " " +
                        std::to_string(winmodel::CheckState(child)));
    }
    return state;
}

class FanControlsTest : public ProgramTest {
  protected:
    // The slider's state is read afresh on each call, so a check made after a click sees the
    // position the slider holds at that moment.
    static winmodel::TrackbarState Slider() { return winmodel::Trackbar(Control(IDC_FAN_SPEED)); }
};

TEST_F(FanControlsTest, TheCheckBoxSwitchesTheSliderWhichDrivesNothing) {
    recording::SetDevices({FullCard()});
    // The steps queued with ui.Then run once the dialog is waiting for its user, and RunKorvan
    // below drives them.
    ui.Then([] {
        EXPECT_FALSE(IsEnabled(IDC_FAN_SPEED));
        ClickControl(IDC_MANUAL_FAN);
        EXPECT_TRUE(IsEnabled(IDC_FAN_SPEED));

        // The log is cleared after the checkbox clicks, so it later holds only what moving the
        // slider caused.
        recording::ClearCalls();
        // This snapshot is taken with the slider already enabled, so the later comparison shows
        // that moving it changed no other control.
        const Log before = DialogState(MainDialog());
        winmodel::MoveTrackbar(Control(IDC_FAN_SPEED), 8);
        EXPECT_EQ(Slider().position, 8);
        // An empty call log means that moving the slider made no library call at all.
        EXPECT_EQ(recording::CallLog(), Log{});
        EXPECT_EQ(DialogState(MainDialog()), before);
        EXPECT_EQ(TextOf(IDC_FAN_RPM), "");
        EXPECT_TRUE(winmodel::ShownBoxes().empty());

        // Unchecking disables the slider, and checking again re-enables it, both times without
        // moving it from 8.
        ClickControl(IDC_MANUAL_FAN);
        EXPECT_FALSE(IsEnabled(IDC_FAN_SPEED));
        EXPECT_EQ(Slider().position, 8);
        ClickControl(IDC_MANUAL_FAN);
        EXPECT_TRUE(IsEnabled(IDC_FAN_SPEED));
        EXPECT_EQ(Slider().position, 8);
    });
    // ThenClose queues the closing of the dialog, and the exit code 0 shows that the start and the
    // run were both normal.
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

// A failed start skips the slider's set-up: it stays enabled with 1036
// unchecked, so the first click only checks the box.
TEST_F(FanControlsTest, AfterAFailedStartTheSecondClickDisablesTheSlider) {
    // The library's start-up fails with this message, so the dialog comes up without its device
    // set-up.
    recording::SetInitFailure("no card");
    ui.Then([] {
        EXPECT_TRUE(IsEnabled(IDC_FAN_SPEED));
        ClickControl(IDC_MANUAL_FAN);
        EXPECT_TRUE(IsEnabled(IDC_FAN_SPEED));
        ClickControl(IDC_MANUAL_FAN);
        EXPECT_FALSE(IsEnabled(IDC_FAN_SPEED));
    });
    ThenClose();
    // RunKorvan returns 1 after the failed start, even though the dialog still ran every queued
    // step.
    EXPECT_EQ(RunKorvan(), 1);
}

// Looks for the About box by its caption among the top-level windows and returns nullptr when none
// is open, which the later step uses to check that the box has closed.
HWND AboutBox() {
    for (HWND window : winmodel::TopLevelWindows()) {
        if (winmodel::Text(window) == "About Korvan") return window;
    }
    return nullptr;
}

struct AboutCase : NamedCase<AboutCase> {
    // The system-menu command sent to the main dialog.
    UINT command;
    bool closeWithOk;  // else Escape
};

class AboutBoxTest : public ProgramTest, public ::testing::WithParamInterface<AboutCase> {};

// Only the command's upper bits count: 17 to 31 open the About box too.
TEST_P(AboutBoxTest, OpensOverTheDisabledMainDialogAndReturnsWithNothingChanged) {
    const AboutCase& param = GetParam();
    recording::SetDevices({FullCard()});
    Log before;
    // This step records the dialog's state and clears the log before choosing the command, because
    // the About box is modal and the next step runs only inside its loop.
    ui.Then([&] {
        before = DialogState(MainDialog());
        recording::ClearCalls();
        winmodel::ChooseSystemCommand(MainDialog(), param.command);
    });
    // The About box's own loop runs this step.
    ui.Then([&] {
        const HWND about = AboutBox();
        ASSERT_NE(about, nullptr);
        // The box is owned by the main dialog, and the main dialog stays disabled while the box is
        // open.
        EXPECT_EQ(GetParent(about), MainDialog());
        EXPECT_FALSE(winmodel::IsEnabled(MainDialog()));
        const winmodel::Rect frame = winmodel::TemplateRect(about);
        EXPECT_EQ(std::make_pair(frame.cx, frame.cy), std::make_pair(235, 55));
        const std::vector<HWND> controls = winmodel::Children(about);
        // There are four controls in template order: the image with id 1054, two statics without
        // an id, and the button with id 1.
        ASSERT_EQ(controls.size(), 4u);
        Log kinds;
        for (HWND control : controls) {
            kinds.push_back(std::to_string(winmodel::ControlId(control)) + " " +
                            winmodel::ClassName(control));
        }
        EXPECT_EQ(kinds, (Log{"1054 Static", "-1 Static", "-1 Static", "1 Button"}));
        EXPECT_EQ(winmodel::ImageId(controls[0]), IDR_MAINFRAME);
        EXPECT_EQ(winmodel::Text(controls[1]), "Tavo Korvan Version 5.22");
        EXPECT_EQ(winmodel::Text(controls[3]), "OK");
        // The box must close the same way whichever way it is dismissed.
        if (param.closeWithOk) {
            winmodel::Click(controls[3]);
        } else {
            winmodel::PressKey(about, VK_ESCAPE);
        }
    });
    // After the box is dismissed, the main dialog is enabled again and looks as before, with no
    // library call and no message box.
    ui.Then([&] {
        EXPECT_EQ(AboutBox(), nullptr);
        EXPECT_TRUE(winmodel::IsEnabled(MainDialog()));
        EXPECT_EQ(DialogState(MainDialog()), before);
        EXPECT_EQ(recording::CallLog(), Log{});
        EXPECT_TRUE(winmodel::ShownBoxes().empty());
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
    // Zero steps left shows that every queued step ran, including the one inside the About box's
    // loop.
    EXPECT_EQ(ui.StepsLeft(), 0u);
}

// Three cases: the menu's own About command and the commands 17 and 31, closed alternately with OK
// and with Escape.
INSTANTIATE_TEST_SUITE_P(Cases, AboutBoxTest,
                         ::testing::Values(AboutCase{"Command16ClosedWithOk", IDM_ABOUTBOX, true},
                                           AboutCase{"Command17ClosedWithEscape", 17, false},
                                           AboutCase{"Command31ClosedWithOk", 31, true}),
                         CaseName());

class HelpFileTest : public ProgramTest {
  protected:
    // The fixture reports a program path inside "tools", so the program looks for clock.chm beside
    // it, and it installs a script as the help viewer.
    HelpFileTest() {
        fs::create_directories(runtimeDir / "tools");
        winmodel::SetModuleFileNameForTest(program.string());
        // A viewer that notes each file it is asked to show, one line each.
        std::ofstream(viewer) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << viewerLog.string()
                              << "\"\n";
        // The script must be executable, or the viewer could not be started.
        fs::permissions(viewer, fs::perms::owner_all);
        winmodel::SetHelpViewerForTest(viewer.string());
    }

    // The viewer runs detached, so its note comes when it comes: wait for
    // `count` lines, within a bound.
    Log WaitForViewerLines(size_t count) const {
        Log lines;
        // Up to 1000 tries, 10 ms apart (about 10 s in all), each re-reading the whole log; when
        // time runs out it returns what it has, so the caller's comparison shows how many lines
        // are missing.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            lines.clear();
            std::ifstream log(viewerLog);
            for (std::string line; std::getline(log, line);) lines.push_back(line);
            if (lines.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return lines;
    }

    const fs::path program = runtimeDir / "tools" / "clock.exe";
    const fs::path helpFile = runtimeDir / "tools" / "clock.chm";
    const fs::path viewer = runtimeDir / "viewer";
    const fs::path viewerLog = runtimeDir / "viewer.log";
};

// Only the command's upper bits count: 33 to 47 open help too. The program
// keeps no handle, so every choice asks the viewer again.
TEST_F(HelpFileTest, EachHelpCommandAsksTheViewerForTheFileBesideTheProgram) {
    // A help file now exists beside the program, so every command below finds it.
    std::ofstream(helpFile) << "ITSF";
    recording::SetDevices({FullCard()});
    const std::vector<UINT> commands{IDM_HELP, 33, 47};
    for (size_t i = 0; i < commands.size(); ++i) {
        // Each command is its own step, and the step after it waits for the running total: after
        // 33 (i = 1) it expects two lines, both the help file's path.
        ui.Then([command = commands[i]] { winmodel::ChooseSystemCommand(MainDialog(), command); });
        ui.Then([this, seen = i + 1] {
            EXPECT_EQ(WaitForViewerLines(seen), Log(seen, helpFile.string()));
        });
    }
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
    EXPECT_TRUE(winmodel::ShownBoxes().empty());
    // Once the program has exited, the log holds exactly as many lines as commands were chosen.
    EXPECT_EQ(WaitForViewerLines(commands.size()).size(), commands.size());
}

// A program path that Windows takes (120 characters) but that UTF-8 spells
// in more than MAX_PATH bytes: no buffer on the way may cut it.
TEST_F(HelpFileTest, AProgramPathPastMaxPathBytesFindsItsHelpFile) {
    const std::string ji = "\xE6\x99\x82";  // U+6642, three bytes in UTF-8
    std::string name;
    // Thirty 3-byte characters make a 90-byte name; four of them nested give 120 characters, or at
    // least 360 bytes, below runtimeDir.
    for (int i = 0; i < 30; ++i) name += ji;
    fs::path folder = runtimeDir;
    for (int depth = 0; depth < 4; ++depth) folder /= name;
    fs::create_directories(folder);
    // This guard makes sure the path really is longer than MAX_PATH in bytes, so the test cannot
    // pass on a short path.
    ASSERT_GT(folder.string().size(), size_t{MAX_PATH});
    const fs::path farHelpFile = folder / "clock.chm";
    std::ofstream(farHelpFile) << "ITSF";
    // The program is reported to live in the deep folder, so its help file must be looked for
    // there.
    winmodel::SetModuleFileNameForTest((folder / "clock.exe").string());
    recording::SetDevices({FullCard()});
    ui.Then([] { winmodel::ChooseSystemCommand(MainDialog(), IDM_HELP); });
    ui.Then([&] {
        EXPECT_EQ(WaitForViewerLines(1), Log{farHelpFile.string()});
        EXPECT_TRUE(winmodel::ShownBoxes().empty());
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
}

struct HelpFailureCase : NamedCase<HelpFailureCase> {
    bool fileThere;  // the help file exists, but no viewer nor browser can show it
    // The exact text the message box must show.
    const char* expectedText;
};

class HelpFailureTest : public HelpFileTest,
                        public ::testing::WithParamInterface<HelpFailureCase> {};

TEST_P(HelpFailureTest, TheBoxSaysWhatIsMissingAndNothingChanges) {
    const HelpFailureCase& param = GetParam();
    // With the file in place, the viewer is replaced by an empty one, so only the showing can
    // fail; without the file, the lookup already fails.
    if (param.fileThere) {
        std::ofstream(helpFile) << "ITSF";
        winmodel::SetHelpViewerForTest("");
    }
    recording::SetDevices({FullCard()});
    Log before;
    ui.Then([&before] {
        before = DialogState(MainDialog());
        winmodel::ChooseSystemCommand(MainDialog(), IDM_HELP);
    });
    ui.Then([&before, &param] {
        // Exactly one OK box with this caption, owned by the main dialog, while the dialog's
        // controls stay as they were.
        ASSERT_EQ(winmodel::ShownBoxes().size(), 1u);
        const winmodel::BoxRecord& box = winmodel::ShownBoxes()[0];
        EXPECT_EQ(box.text, param.expectedText);
        EXPECT_EQ(box.caption, "TavoDiag");
        EXPECT_EQ(box.type, MB_OK);
        EXPECT_EQ(box.owner, MainDialog());
        EXPECT_EQ(DialogState(MainDialog()), before);
    });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
    // No log file means the viewer script never ran in either case.
    EXPECT_FALSE(fs::exists(viewerLog));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HelpFailureTest,
    ::testing::Values(HelpFailureCase{"MissingFile", false, "Cannot find 'Korvan' help file!"},
                      HelpFailureCase{
                          "NothingToShowIt", true,
                          "Cannot show 'Korvan' help: no help viewer and no web browser is "
                          "installed."}),
    CaseName());

class SystemMenuTest : public ProgramTest {};

// SC_MOVE keeps its default handling and opens neither the About box nor a message box; SC_CLOSE
// then ends the run, which is why no ThenClose is queued.
TEST_F(SystemMenuTest, OtherCommandsKeepTheirDefaultHandling) {
    recording::SetDevices({FullCard()});
    ui.Then([] { winmodel::ChooseSystemCommand(MainDialog(), SC_MOVE); });
    ui.Then([] {
        EXPECT_NE(MainDialog(), nullptr);
        EXPECT_EQ(AboutBox(), nullptr);
        EXPECT_TRUE(winmodel::ShownBoxes().empty());
        winmodel::ChooseSystemCommand(MainDialog(), SC_CLOSE);
    });
    EXPECT_EQ(RunKorvan(), 0);
    // After the run the main dialog is gone, every step has run, and the library was shut down
    // exactly once.
    EXPECT_EQ(MainDialog(), nullptr);
    EXPECT_EQ(ui.StepsLeft(), 0u);
    EXPECT_EQ(recording::DeInitializeCount(), 1);
}

}  // namespace
