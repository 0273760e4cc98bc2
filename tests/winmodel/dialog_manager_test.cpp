// Dialogs built from templates, their keyboard handling and their end.
#include <algorithm>
#include <string>

#include "tests/winmodel/case_name.h"
#include "tests/winmodel/test_dialog.h"

namespace testdialog {
namespace {

using namespace win;

// Tests the dialog manager: building a dialog from its template, WM_INITDIALOG and the focus it
// chooses, the default push button, keys turned into WM_COMMAND, closing, the Tab ring and
// destruction. Each test opens the dialog itself through DialogTest's Open and records messages
// through the spy. Where the user acts, the test queues actions with frontEnd.Then, which run only
// when RunLoop is called.
WPARAM Clicked(int id) {
    return MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED);
}

TEST_F(DialogTest, BuildsEveryControlOfTheTemplateBeforeWmInitDialog) {
    std::vector<HWND> childrenAtInit;
    bool visibleAtInit = true;
    // The handler inspects the dialog while WM_INITDIALOG is being handled, so the test can tell
    // what already exists at that moment.
    spy.handler = [&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_INITDIALOG) return std::nullopt;
        childrenAtInit = winmodel::Children(window);
        visibleAtInit = winmodel::IsVisible(window);
        return TRUE;
    };

    // 1234 must come back as WM_INITDIALOG's lParam, and wParam must be the edit, the control that
    // would get the focus.
    ASSERT_NE(Open(1234), nullptr);

    ASSERT_FALSE(spy.messages.empty());
    EXPECT_EQ(spy.messages.front().message, WM_INITDIALOG);
    EXPECT_EQ(spy.messages.front().wParam, reinterpret_cast<WPARAM>(Item(kEditId)));
    EXPECT_EQ(spy.messages.front().lParam, 1234);
    // The dialog is hidden during WM_INITDIALOG and shown once creation finishes.
    EXPECT_FALSE(visibleAtInit);
    EXPECT_TRUE(winmodel::IsVisible(dialog));
    EXPECT_EQ(winmodel::Text(dialog), "Test dialog");

    const std::vector<HWND> children = winmodel::Children(dialog);
    EXPECT_EQ(childrenAtInit, children);
    // The template's 13 controls, in template order; the second is the Apply default push button
    // at 100,10, sized 50 by 14 as the template gives it.
    ASSERT_EQ(children.size(), 13u);
    EXPECT_EQ(winmodel::ControlId(children[1]), kApplyId);
    EXPECT_EQ(winmodel::ClassName(children[1]), kButtonClass);
    EXPECT_EQ(winmodel::Text(children[1]), "&Apply");
    EXPECT_EQ(winmodel::Style(children[1]) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    const winmodel::Rect rect = winmodel::TemplateRect(children[1]);
    EXPECT_EQ(std::vector<int>({rect.x, rect.y, rect.cx, rect.cy}),
              std::vector<int>({100, 10, 50, 14}));
    EXPECT_EQ(winmodel::ImageId(Item(kPictureId)), kIconId);
    EXPECT_FALSE(winmodel::IsEnabled(Item(kDisabledButtonId)));
    EXPECT_TRUE(winmodel::IsEnabled(Item(kResetId)));
    EXPECT_EQ(GetParent(Item(kEditId)), dialog);
    EXPECT_EQ(GetDlgCtrlID(Item(kEditId)), kEditId);
}

TEST_F(DialogTest, FocusGoesToTheFirstTabStopOnlyWhenWmInitDialogAsksForIt) {
    spy.handler = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // Returning FALSE means no focus is set for the procedure.
        if (message == WM_INITDIALOG) return FALSE;
        return std::nullopt;
    };
    Open();
    EXPECT_EQ(winmodel::Focus(), nullptr);

    // With the handler removed, the focus goes to the first tab stop, the edit.
    spy.handler = nullptr;
    // The first dialog is destroyed so Open can replace dialog with a new one.
    DestroyWindow(dialog);
    Open();
    EXPECT_EQ(winmodel::Focus(), Item(kEditId));
}

TEST_F(DialogTest, MissingTemplateCreatesNothing) {
    EXPECT_EQ(CreateDialogParam(GetModuleHandle(), kMissingDialogId, nullptr, &SpyDialogProc, 0),
              nullptr);
    // No window is left behind, and the procedure never receives a message.
    EXPECT_TRUE(winmodel::TopLevelWindows().empty());
    EXPECT_TRUE(spy.messages.empty());
}

TEST_F(DialogTest, DefaultIdNamesTheDefaultPushButton) {
    Open();
    // The default id is in the low word, with DC_HASDEFID in the high word.
    EXPECT_EQ(SendMessage(dialog, DM_GETDEFID, 0, 0),
              static_cast<LRESULT>(MAKEWPARAM(kApplyId, DC_HASDEFID)));
}

struct KeyCase : NamedCase<KeyCase> {
    int focusId;
    WPARAM key;
    WPARAM expectedCommand;
    bool fromButton;  // lParam is the button's window rather than 0
};

class DialogKeyTest : public DialogTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DialogKeyTest, KeyReachesTheDialogAsACommand) {
    const KeyCase& param = GetParam();
    Open();
    frontEnd.Then([&] { winmodel::PressKey(Item(param.focusId), param.key); });

    RunLoop();
    EXPECT_TRUE(FactsOfRun().noUserCanAnswer);

    // A key pressed on a button takes the focus from the edit, which says so first.
    auto commands = spy.Of(WM_COMMAND);
    std::erase_if(commands, [](const auto& command) {
        return command.wParam == MAKEWPARAM(kEditId, EN_KILLFOCUS);
    });
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, param.expectedCommand);
    // The expected source is the button whose id is the command's low word, for example Apply's
    // window for Enter in the edit; for Escape and F1, lParam is 0.
    const HWND expectedSource = param.fromButton ? Item(LOWORD(param.expectedCommand)) : nullptr;
    EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(expectedSource));
}

// Escape gives IDCANCEL even though the dialog has no Cancel button, and F1 gives ID_HELP with a
// zero notification code.
INSTANTIATE_TEST_SUITE_P(
    Keys, DialogKeyTest,
    ::testing::Values(
        KeyCase{"EnterInEditRunsDefaultButton", kEditId, VK_RETURN, Clicked(kApplyId), true},
        KeyCase{"EnterOnPushButtonRunsThatButton", kResetId, VK_RETURN, Clicked(kResetId), true},
        KeyCase{"EscapeCancelsWithoutCancelButton", kEditId, VK_ESCAPE, Clicked(IDCANCEL), false},
        KeyCase{"F1AsksForTheStandardHelpCommand", kEditId, VK_F1, MAKEWPARAM(ID_HELP, 0), false}),
    CaseName());

TEST_F(DialogTest, EnterDoesNothingWhileTheDefaultButtonIsDisabled) {
    Open();
    EnableWindow(Item(kApplyId), FALSE);
    frontEnd.Then([&] { winmodel::PressKey(Item(kEditId), VK_RETURN); });
    RunLoop();
    // A disabled default button makes Enter produce no command at all.
    EXPECT_TRUE(spy.Commands().empty());
}

TEST_F(DialogTest, ClosingTheDialogCancelsItWithoutDestroyingIt) {
    Open();
    // WM_CLOSE sent by the program and a close from the front end each produce one IDCANCEL click,
    // and neither destroys the dialog.
    SendMessage(dialog, WM_CLOSE, 0, 0);
    frontEnd.Then([&] { winmodel::CloseWindow(dialog); });
    RunLoop();

    EXPECT_EQ(spy.Commands(), (std::vector<WPARAM>{Clicked(IDCANCEL), Clicked(IDCANCEL)}));
    EXPECT_TRUE(IsWindow(dialog));
}

TEST_F(DialogTest, TabMovesToTheNextEnabledVisibleTabStopAndWraps) {
    Open();
    // Hiding Reset takes it out of the ring, and the disabled button is skipped too. The radio
    // group is entered once, at Low, and the seventh Tab wraps back to the edit.
    ShowWindow(Item(kResetId), SW_HIDE);
    std::vector<int> visited;
    // A key is handled once the loop takes it, so each step sees where the
    // previous Tab went.
    for (int i = 0; i < 7; ++i) {
        frontEnd.Then([&] {
            visited.push_back(GetDlgCtrlID(winmodel::Focus()));
            winmodel::PressKey(winmodel::Focus(), VK_TAB);
        });
    }
    RunLoop();
    // The focus after the last queued Tab completes the list.
    visited.push_back(GetDlgCtrlID(winmodel::Focus()));

    EXPECT_EQ(visited, (std::vector<int>{kEditId, kApplyId, kCheckId, kRadioLowId, kRadioOtherId,
                                         kComboId, kSliderId, kEditId}));
}

TEST_F(DialogTest, ShiftTabWalksTheRingExactlyBackwardsAndEntersRadioGroupsAtTheCheckedButton) {
    Open();
    // Setting a radio button's check makes the checked one its group's tab stop.
    SendMessage(Item(kRadioHighId), BM_SETCHECK, BST_CHECKED, 0);
    SendMessage(Item(kRadioLowId), BM_SETCHECK, BST_UNCHECKED, 0);
    // Once round the ring of eight tab stops, with or without Shift.
    const auto walk = [&](bool withShift) {
        std::vector<int> visited;
        for (int i = 0; i < 8; ++i) {
            // The actions hold visited by reference, so RunLoop must run them before walk returns
            // and visited goes out of scope.
            frontEnd.Then([&visited, withShift] {
                visited.push_back(GetDlgCtrlID(winmodel::Focus()));
                winmodel::PressKey(winmodel::Focus(), VK_TAB, withShift);
            });
        }
        RunLoop();
        visited.push_back(GetDlgCtrlID(winmodel::Focus()));
        return visited;
    };

    const std::vector<int> forward = walk(false);
    std::vector<int> backward = walk(true);

    EXPECT_EQ(forward, (std::vector<int>{kEditId, kApplyId, kResetId, kCheckId, kRadioHighId,
                                         kRadioOtherId, kComboId, kSliderId, kEditId}));
    // The backward walk, reversed, must equal the forward one exactly, including entering the
    // radio group at High.
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, forward);
}

TEST_F(DialogTest, DestroyingTellsWindowThenChildrenAndEndsWithTheWindowAlone) {
    Open();
    const HWND edit = Item(kEditId);
    // A running timer lets the test check that destruction also stops the dialog's timers.
    SetTimer(dialog, 1, 1000, nullptr);
    bool childAliveAtDestroy = false;
    bool childAliveAtNcDestroy = true;
    spy.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_DESTROY) childAliveAtDestroy = IsWindow(edit);
        if (message == WM_NCDESTROY) childAliveAtNcDestroy = IsWindow(edit);
        return std::nullopt;
    };

    EXPECT_TRUE(DestroyWindow(dialog));

    // WM_DESTROY arrives while the children still exist, and WM_NCDESTROY after they are gone, as
    // the last message.
    EXPECT_TRUE(childAliveAtDestroy);
    EXPECT_FALSE(childAliveAtNcDestroy);
    ASSERT_GE(spy.messages.size(), 2u);
    EXPECT_EQ(spy.messages.back().message, WM_NCDESTROY);
    EXPECT_FALSE(IsWindow(dialog));
    // Destruction leaves no timer running and no focus.
    EXPECT_TRUE(winmodel::RunningTimers().empty());
    EXPECT_EQ(winmodel::Focus(), nullptr);
    // A stale handle is harmless and never names a new window.
    EXPECT_EQ(SendMessage(dialog, WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_FALSE(DestroyWindow(dialog));
    const HWND stale = dialog;
    Open();
    // A new dialog gets a handle different from the destroyed one.
    EXPECT_NE(dialog, stale);
    EXPECT_FALSE(IsWindow(stale));
}

}  // namespace
}  // namespace testdialog
