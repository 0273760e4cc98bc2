// Start-up, the single-instance rule, the main dialog's template and teardown.
#include <stdlib.h>

#include <fstream>
#include <regex>
#include <set>

#include "batch/batch_options.h"
#include "framework/resources.h"
#include "tests/support/program_fixture.h"
#include "res/resource.h"

namespace {

using namespace win;

// What a copy of the templates cannot check: within each dialog the control
// ids are unique, and every control lies inside the dialog's frame.
TEST(DialogTemplates, IdsAreUniqueAndEveryControlLiesInsideItsDialog) {
    // Each dialog in the program's resources is checked; SCOPED_TRACE adds the dialog id and then
    // the control to any failure message.
    for (const DialogTemplate& dialog : ProgramResources().dialogs) {
        SCOPED_TRACE("dialog " + std::to_string(dialog.id));
        EXPECT_FALSE(dialog.controls.empty());
        std::set<int> ids;
        for (const ControlTemplate& control : dialog.controls) {
            SCOPED_TRACE(std::string("control ") + std::to_string(control.id) + " (" +
                         (control.text ? control.text : "") + ")");
            // An id of -1 is exempt, so any number of controls may share it. For other ids,
            // insert().second is false when the id was seen before in the same dialog.
            EXPECT_TRUE(control.id == -1 || ids.insert(control.id).second) << "id used twice";
            EXPECT_GE(control.x, 0);
            EXPECT_GE(control.y, 0);
            EXPECT_GT(control.cx, 0);
            EXPECT_GT(control.cy, 0);
            // Coordinates are in template units. A control at x 200 with cx 90 ends at 290, which
            // fails against a frame 281 wide.
            EXPECT_LE(control.x + control.cx, dialog.cx);
            EXPECT_LE(control.y + control.cy, dialog.cy);
        }
    }
}

class StartupTest : public ProgramTest {};

// ui.Then queues a step that runs once the main dialog is up. Children are copied out by reference
// so that their count can be checked after the run.
TEST_F(StartupTest, MainDialogIsBuiltFromItsTemplateControlByControl) {
    std::vector<HWND> children;
    ui.Then([&] {
        const HWND dialog = MainDialog();
        ASSERT_NE(dialog, nullptr);
        // Only these four style bits are compared; any other bits the dialog carries are ignored.
        EXPECT_EQ(winmodel::Style(dialog) & (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME),
                  WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
        const winmodel::Rect frame = winmodel::TemplateRect(dialog);
        EXPECT_EQ(frame.cx, 281);
        EXPECT_EQ(frame.cy, 247);
        children = winmodel::Children(dialog);
        const DialogTemplate* expected = ProgramResources().FindDialog(IDD_CLOCK_DIALOG);
        ASSERT_NE(expected, nullptr);
        // Children and template controls are compared by position, so the counts must match before
        // either is indexed.
        ASSERT_EQ(children.size(), expected->controls.size());
        for (size_t i = 0; i < children.size(); ++i) {
            const ControlTemplate& control = expected->controls[i];
            const std::string text = control.text ? control.text : "";
            SCOPED_TRACE("control #" + std::to_string(i + 1) + " (" + text + ")");
            const HWND child = children[i];
            EXPECT_EQ(winmodel::ControlId(child), control.id);
            EXPECT_EQ(winmodel::ClassName(child), control.className);
            EXPECT_EQ(winmodel::Text(child), text);
            const winmodel::Rect rect = winmodel::TemplateRect(child);
            EXPECT_EQ(std::vector<int>({rect.x, rect.y, rect.cx, rect.cy}),
                      std::vector<int>({control.x, control.y, control.cx, control.cy}));
            // The disabled bit is masked out, so the comparison holds whether or not the control
            // is enabled at that moment.
            EXPECT_EQ(winmodel::Style(child) & ~WS_DISABLED, control.style);
        }
        // The 33rd child must show the IDB_LOGO bitmap.
        EXPECT_EQ(winmodel::ImageId(children[32]), IDB_LOGO);
    });
    ThenClose();
    // Without a started library nothing overwrites the template's texts.
    recording::SetInitFailure("left as built");
    // The failed library start makes the run end with status 1, after the queued steps have run.
    EXPECT_EQ(RunKorvan(), 1);
    EXPECT_EQ(children.size(), 39u);
}

TEST_F(StartupTest, SecondInstanceEndsAtOnceWithoutWindowOrLibraryCall) {
    // The test creates the named mutex before the program starts. ERROR_SUCCESS shows that it was
    // created new here, and not found already open.
    const HANDLE firstInstance = CreateMutexA(nullptr, FALSE, "NameOfMutexObject");
    ASSERT_NE(firstInstance, nullptr);
    ASSERT_EQ(GetLastError(), ERROR_SUCCESS);
    recording::SetDevices({FullCard()});

    // Even with batch options, a second instance ends with status 0 and makes no library call, box
    // or window.
    EXPECT_EQ(RunKorvan({"-engclk=50000", "-viewclkinfo"}), 0);
    EXPECT_TRUE(recording::Calls().empty());
    EXPECT_TRUE(winmodel::ShownBoxes().empty());
    EXPECT_TRUE(winmodel::TopLevelWindows().empty());

    // Once the first instance has gone, the next start runs normally.
    CloseHandle(firstInstance);
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
    EXPECT_EQ(recording::CallLog({"InitializeClockLib"}).size(), 1u);
}

TEST_F(StartupTest, MutexFailureIsReportedFirstAndTheDialogStillRuns) {
    // A runtime "directory" that is a file leaves no place for the marker.
    const std::string notADirectory = (runtimeDir / "file").string();
    // Writing a regular file at the path makes XDG_RUNTIME_DIR name something that is not a
    // directory.
    std::ofstream(notADirectory) << "x";
    setenv("XDG_RUNTIME_DIR", notADirectory.c_str(), 1);
    recording::SetDevices({FullCard()});
    bool dialogRan = false;
    ui.Then([&] { dialogRan = MainDialog() != nullptr; });
    ThenClose();

    EXPECT_EQ(RunKorvan(), 0);
    ASSERT_FALSE(winmodel::ShownBoxes().empty());
    const winmodel::BoxRecord& first = winmodel::ShownBoxes().front();
    EXPECT_EQ(first.owner, nullptr);
    // The error number must be a positive decimal with no leading zero, followed by a period.
    EXPECT_TRUE(std::regex_match(first.text, std::regex(R"(CreateMutex Error: [1-9][0-9]*\.)")))
        << first.text;
    EXPECT_EQ(first.caption, "Error");
    EXPECT_EQ(first.type, MB_ICONERROR);
    EXPECT_TRUE(dialogRan);
    // Either outcome of the library's lifetime at this point is accepted: still started, or shut
    // down exactly once.
    EXPECT_TRUE(recording::IsInitialized() || recording::DeInitializeCount() == 1);
}

class EndingTest : public ProgramTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EndingTest, EndsTheDialogWithOneLibraryShutdown) {
    // True closes the dialog with the close box; false presses Escape.
    const bool useCloseBox = GetParam();
    recording::SetDevices({FullCard(), PlainCard()});
    ui.Then([useCloseBox] {
        if (useCloseBox) {
            winmodel::CloseWindow(MainDialog());
        } else {
            winmodel::PressKey(MainDialog(), VK_ESCAPE);
        }
    });
    EXPECT_EQ(RunKorvan(), 0);
    EXPECT_EQ(MainDialog(), nullptr);
    EXPECT_EQ(recording::DeInitializeCount(), 1);
    // The shutdown must come after every other library call.
    EXPECT_EQ(recording::CallLog().back(), "DeInitializeClockLib()");
    // Every queued UI step must have run before the dialog ended.
    EXPECT_EQ(ui.StepsLeft(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EscapeOrCloseBox, EndingTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "CloseBox" : "Escape"; });

TEST_F(StartupTest, FailedLibraryStartShowsItsReasonAndLeavesAnEmptyDialog) {
    recording::SetInitFailure("no card answers");
    // Batch options are set so that the call log can show no SetClocks follows the failed start,
    // only the start and the shutdown.
    g_batchOptions.batchMode = true;  // a batch does not run after a failed start
    g_batchOptions.engclk = true;
    g_batchOptions.engineClock = 50000;
    std::vector<std::string> items{"unread"};
    bool sliderEnabled = false;
    ui.Then([&] {
        // Both values are read while the dialog is up, because the dialog no longer exists once
        // RunKorvan returns.
        items = winmodel::ComboItems(Control(1031));
        sliderEnabled = IsEnabled(1035);
    });
    ThenClose();

    EXPECT_EQ(RunKorvan(), 1);
    ASSERT_EQ(winmodel::ShownBoxes().size(), 1u);
    const winmodel::BoxRecord& box = winmodel::ShownBoxes().front();
    EXPECT_EQ(box.text, "Failed: no card answers\n");
    EXPECT_EQ(box.caption, "Error!");
    EXPECT_EQ(box.type, MB_OK);
    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(sliderEnabled);
    EXPECT_EQ(recording::CallLog(),
              (std::vector<std::string>{"InitializeClockLib()", "DeInitializeClockLib()"}));
}

}  // namespace

namespace {

// The program's help file opens from the system menu alone: F1 goes to the
// framework's standard Help command, which opens nothing of the program's.
TEST_F(StartupTest, F1DoesNotOpenTheProgramsHelpFile) {
    // F1 is pressed on the engine clock control. Afterwards the dialog is still open and no box
    // has been shown.
    recording::SetDevices({FullCard()});
    bool stillOpen = false;
    ui.Then([] { winmodel::PressKey(Control(IDC_ENGINE_CLOCK), VK_F1); });
    ui.Then([&] { stillOpen = MainDialog() != nullptr; });
    ThenClose();
    EXPECT_EQ(RunKorvan(), 0);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(winmodel::ShownBoxes().empty());
}

}  // namespace
