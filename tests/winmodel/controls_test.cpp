// The common controls as a program and a user meet them.
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "tests/winmodel/case_name.h"
#include "tests/winmodel/test_dialog.h"

namespace testdialog {
namespace {

using namespace win;
using winmodel::CheckState;
using winmodel::Click;
using winmodel::Text;

// Drives the dialog's common controls (up-down, check box, radio buttons, edit, combo box and
// trackbar) through the winmodel user actions and through messages, and checks the resulting state
// and what the parent hears. Most tests build on ControlsTest, which opens the dialog first. They
// then install a spy handler or read the spy's recorded commands and notifications. Actions queued
// with frontEnd.Then run only when RunLoop is called. Parameterised suites cover arrow direction
// by range, input a control must ignore when it cannot be reached, and the changes a mirroring
// front end must be told of. A last test pins how ampersands split into shown text and a mnemonic
// letter.
WPARAM Notification(int id, UINT code) {
    return MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code));
}

// Opening in the constructor means every test on this fixture, and ComboTest's member
// initialisers, find the dialog and its controls already created.
class ControlsTest : public DialogTest {
  protected:
    ControlsTest() { Open(); }
};

struct UpDownCase : NamedCase<UpDownCase> {
    bool positiveRange;  // lower 0, upper 100 instead of the default lower 100, upper 0
    // Which arrow ClickUpDownArrow presses: true for the up arrow.
    bool upArrow;
    // The iDelta the parent must see in UDN_DELTAPOS, and also the step the position takes when
    // the parent allows it.
    int expectedDelta;
};

class UpDownDirectionTest : public ControlsTest,
                            public ::testing::WithParamInterface<UpDownCase> {};

// Worked case: the default range runs from lower 100 to upper 0, so from 50 the up arrow moves
// toward 0, proposes -1 and leaves 49. With the range set to 0..100, the same arrow proposes +1
// and gives 51.
TEST_P(UpDownDirectionTest, ArrowProposesDeltaByRangeDirectionAndAppliesIt) {
    const UpDownCase& param = GetParam();
    const HWND spin = Item(kSpinId);
    // UDM_SETRANGE takes the upper limit in the low word and the lower limit in the high word, so
    // this sets lower 0, upper 100.
    if (param.positiveRange) SendMessage(spin, UDM_SETRANGE, 0, MAKEWPARAM(100, 0));
    SendMessage(spin, UDM_SETPOS, 0, 50);
    int seenPosition = -1;
    int seenDelta = 0;
    // Returning 0 from the notification lets the step go ahead; the refusal test below returns
    // nonzero instead.
    spy.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (message != WM_NOTIFY) return std::nullopt;
        const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
        EXPECT_EQ(wParam, static_cast<WPARAM>(kSpinId));
        EXPECT_EQ(change->hdr.hwndFrom, spin);
        EXPECT_EQ(change->hdr.idFrom, static_cast<UINT_PTR>(kSpinId));
        EXPECT_EQ(change->hdr.code, UDN_DELTAPOS);
        // iPos is the position before the step, so it must still read 50 here.
        seenPosition = change->iPos;
        seenDelta = change->iDelta;
        return 0;
    };

    winmodel::ClickUpDownArrow(spin, param.upArrow);

    EXPECT_EQ(seenPosition, 50);
    EXPECT_EQ(seenDelta, param.expectedDelta);
    EXPECT_EQ(winmodel::UpDown(spin).position, 50 + param.expectedDelta);
    // UDM_GETPOS carries the position in its low word, so only that word is compared.
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(SendMessage(spin, UDM_GETPOS, 0, 0))),
              50 + param.expectedDelta);
}

INSTANTIATE_TEST_SUITE_P(Ranges, UpDownDirectionTest,
                         ::testing::Values(UpDownCase{"DefaultRangeUpArrow", false, true, -1},
                                           UpDownCase{"DefaultRangeDownArrow", false, false, +1},
                                           UpDownCase{"PositiveRangeUpArrow", true, true, +1},
                                           UpDownCase{"PositiveRangeDownArrow", true, false, -1}),
                         CaseName());

TEST_F(ControlsTest, UpDownKeepsItsPositionWhenTheParentRefusesAndStaysInRange) {
    const HWND spin = Item(kSpinId);
    // The default range reads back with upper 0 in the low word and lower 100 in the high word.
    EXPECT_EQ(SendMessage(spin, UDM_GETRANGE, 0, 0), MAKEWPARAM(0, 100));
    // Sets lower 0, upper 10.
    SendMessage(spin, UDM_SETRANGE, 0, MAKEWPARAM(10, 0));
    // UDM_SETPOS returns the previous position, which was 0.
    EXPECT_EQ(SendMessage(spin, UDM_SETPOS, 0, 10), 0);

    bool refuse = true;
    spy.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // A nonzero answer to UDN_DELTAPOS refuses the step, so the down arrow's proposed 9 is
        // never applied.
        if (message == WM_NOTIFY) return refuse ? 1 : 0;
        return std::nullopt;
    };
    winmodel::ClickUpDownArrow(spin, false);
    EXPECT_EQ(winmodel::UpDown(spin).position, 10);

    refuse = false;
    winmodel::ClickUpDownArrow(spin, true);  // already at the top: no wrap
    EXPECT_EQ(winmodel::UpDown(spin).position, 10);
    // Both clicks sent UDN_DELTAPOS, including the one at the upper limit that could not move.
    EXPECT_EQ(spy.Of(WM_NOTIFY).size(), 2u);
}

TEST_F(ControlsTest, AutoCheckBoxHasToggledWhenItsClickArrives) {
    const HWND check = Item(kCheckId);
    std::vector<LRESULT> statesSeen;
    // The check state is read from inside BN_CLICKED, which proves the toggle happened before the
    // notification: the first click sees checked, the second unchecked.
    spy.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_COMMAND && wParam == Notification(kCheckId, BN_CLICKED)) {
            statesSeen.push_back(SendMessage(check, BM_GETCHECK, 0, 0));
        }
        return std::nullopt;
    };

    Click(check);
    Click(check);

    EXPECT_EQ(statesSeen, (std::vector<LRESULT>{BST_CHECKED, BST_UNCHECKED}));
    // Clicking also gives the check box the focus.
    EXPECT_EQ(winmodel::Focus(), check);
}

TEST_F(ControlsTest, AutoRadioButtonChecksItselfAndClearsOnlyItsOwnGroup) {
    // Other belongs to a different group, so its check must survive the clicks in the Low/Mid/High
    // group.
    SendMessage(Item(kRadioOtherId), BM_SETCHECK, BST_CHECKED, 0);
    Click(Item(kRadioLowId));
    Click(Item(kRadioHighId));

    EXPECT_EQ(CheckState(Item(kRadioLowId)), BST_UNCHECKED);
    EXPECT_EQ(CheckState(Item(kRadioMidId)), BST_UNCHECKED);
    // Mid was never clicked, and High's click cleared Low, leaving one check in the group.
    EXPECT_EQ(CheckState(Item(kRadioHighId)), BST_CHECKED);
    EXPECT_EQ(CheckState(Item(kRadioOtherId)), BST_CHECKED);
    // The first click takes the focus from the edit, which says so.
    EXPECT_EQ(spy.Commands(), (std::vector<WPARAM>{Notification(kEditId, EN_KILLFOCUS),
                                                   Notification(kRadioLowId, BN_CLICKED),
                                                   Notification(kRadioHighId, BN_CLICKED)}));
}

TEST_F(ControlsTest, ArrowKeysMoveTheCheckWithinTheRadioGroupAndWrap) {
    const HWND disabledMid = Item(kRadioMidId);
    // Mid is disabled, so the arrow keys must skip it.
    EnableWindow(disabledMid, FALSE);
    Click(Item(kRadioLowId));
    // Dropping the setup click's messages leaves only the arrow keys' commands to compare.
    spy.messages.clear();
    frontEnd.Then([&] { winmodel::PressKey(Item(kRadioLowId), VK_DOWN); });
    // The second press goes to whatever holds the focus after the first, here High. Down from the
    // group's last button then wraps to Low.
    frontEnd.Then([&] { winmodel::PressKey(winmodel::Focus(), VK_DOWN); });

    RunLoop();

    // Low → High (the disabled Mid is skipped) → back to Low.
    EXPECT_EQ(spy.Commands(), (std::vector<WPARAM>{Notification(kRadioHighId, BN_CLICKED),
                                                   Notification(kRadioLowId, BN_CLICKED)}));
    EXPECT_EQ(CheckState(Item(kRadioLowId)), BST_CHECKED);
    EXPECT_EQ(CheckState(Item(kRadioHighId)), BST_UNCHECKED);
    EXPECT_EQ(winmodel::Focus(), Item(kRadioLowId));
}

// Focus moved by the front end's toolkit presses nothing; a control the user
// cannot reach does not take it.
TEST_F(ControlsTest, TakingTheFocusMovesOnlyTheFocus) {
    // A hidden control cannot be reached, so the focus stays on the edit that opening the dialog
    // focused.
    ShowWindow(Item(kCheckId), SW_HIDE);
    winmodel::TakeFocus(Item(kCheckId));
    EXPECT_EQ(winmodel::Focus(), Item(kEditId));

    winmodel::TakeFocus(Item(kResetId));
    EXPECT_EQ(winmodel::Focus(), Item(kResetId));
    // The single command is the edit reporting that it lost the focus.
    EXPECT_EQ(spy.Commands(), std::vector<WPARAM>{Notification(kEditId, EN_KILLFOCUS)});
}

TEST_F(ControlsTest, GetWindowTextCopiesOneLessThanTheBufferAndTerminates) {
    const HWND edit = Item(kEditId);
    const std::string longText = "0123456789abcdefghijklmnopqrstuvwxyz";
    SetWindowText(edit, longText.c_str());
    char buffer[20];
    // Filling the buffer with 'X' means the std::string below stops at 19 characters only if a
    // terminator was really written.
    std::memset(buffer, 'X', sizeof buffer);

    // 36 characters go into a 20-byte buffer: 19 are copied, the last byte takes the terminator,
    // and the return counts only the copied characters.
    EXPECT_EQ(GetWindowText(edit, buffer, 20), 19);
    EXPECT_EQ(std::string(buffer), longText.substr(0, 19));
    // The length reports all 36 characters, whatever buffer was used before.
    EXPECT_EQ(GetWindowTextLength(edit), static_cast<int>(longText.size()));
    // A zero-size buffer copies nothing and returns 0.
    EXPECT_EQ(GetWindowText(edit, buffer, 0), 0);
}

TEST_F(ControlsTest, TypingHonoursReadOnlyAndTheLimitAndNotifies) {
    const HWND edit = Item(kEditId);
    SendMessage(edit, EM_LIMITTEXT, 5, 0);
    // The limit of 5 cuts the seven typed characters to "12345".
    winmodel::TypeText(edit, "1234567");
    EXPECT_EQ(Text(edit), "12345");
    // Only the user's changes mark the text as modified.
    EXPECT_EQ(SendMessage(edit, EM_GETMODIFY, 0, 0), TRUE);

    SendMessage(edit, EM_SETREADONLY, TRUE, 0);
    // Read-only refuses the user's typing. The program's SetWindowText below passes both read-only
    // and the limit, and leaves the modified flag cleared.
    winmodel::TypeText(edit, "typed");
    EXPECT_EQ(Text(edit), "12345");
    SetWindowText(edit, "set by the program, beyond the limit");
    EXPECT_EQ(Text(edit), "set by the program, beyond the limit");
    EXPECT_EQ(SendMessage(edit, EM_GETMODIFY, 0, 0), FALSE);

    // One EN_CHANGE for the typing, one for the program's text; none for the
    // refused typing.
    EXPECT_EQ(spy.Commands(), (std::vector<WPARAM>{Notification(kEditId, EN_CHANGE),
                                                   Notification(kEditId, EN_CHANGE)}));
}

// Adds three items at construction and records the index each CB_ADDSTRING returned, so tests can
// check both the order and the answers.
class ComboTest : public ControlsTest {
  protected:
    ComboTest() {
        for (const char* item : {"Idle", "3D", "Custom"}) {
            addedAt.push_back(SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item)));
        }
    }
    // Initialised before the constructor body runs and after the ControlsTest base has opened the
    // dialog, so Item can find the combo.
    const HWND combo = Item(kComboId);
    std::vector<LRESULT> addedAt;
};

TEST_F(ComboTest, KeepsItemsInOrderAddedAndReadsThemBack) {
    // Items keep the order they were added in: indices 0, 1 and 2.
    EXPECT_EQ(addedAt, (std::vector<LRESULT>{0, 1, 2}));
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 3);
    // Adding items selects none of them.
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    // "Custom" has 6 characters; the 7-byte buffer below leaves room for the terminator.
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXTLEN, 2, 0), 6);
    char item[7];
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(item)), 6);
    EXPECT_STREQ(item, "Custom");
    // Index 3 is one past the last item and is rejected.
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXTLEN, 3, 0), CB_ERR);
    // A null string is refused rather than added.
    EXPECT_EQ(SendMessage(combo, CB_ADDSTRING, 0, 0), CB_ERR);
}

TEST_F(ComboTest, SetCurSelShowsTheItemSilentlyAndOutOfRangeClearsTheSelection) {
    // Selecting by message returns the index and copies the item into the combo's text.
    EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Text(combo), "3D");

    // An out-of-range index returns CB_ERR and also clears the earlier selection.
    EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 7, 0), CB_ERR);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    // Neither CB_SETCURSEL sent a notification.
    EXPECT_TRUE(spy.Commands().empty());

    // Emptying the list also empties the shown text.
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(Text(combo), "");
}

TEST_F(ComboTest, ChoosingSelectsAndNotifiesWhileTypingLeavesNoSelection) {
    // Choosing as the user selects item 2 and sends CBN_SELCHANGE, after the edit reports losing
    // the focus.
    winmodel::ChooseComboItem(combo, 2);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Text(combo), "Custom");

    // Typing replaces the text, drops the selection, leaves the items unchanged and sends
    // CBN_EDITCHANGE.
    winmodel::TypeText(combo, "Quiet");
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(Text(combo), "Quiet");
    EXPECT_EQ(winmodel::ComboItems(combo), (std::vector<std::string>{"Idle", "3D", "Custom"}));

    EXPECT_EQ(spy.Commands(), (std::vector<WPARAM>{Notification(kEditId, EN_KILLFOCUS),
                                                   Notification(kComboId, CBN_SELCHANGE),
                                                   Notification(kComboId, CBN_EDITCHANGE)}));
}

TEST_F(ControlsTest, TrackbarKeepsItsPositionInRangeAndCountsTicks) {
    const HWND slider = Item(kSliderId);
    EXPECT_EQ(SendMessage(slider, TBM_GETRANGEMAX, 0, 0), 100);
    // The default range 0..100 has a tick at every value, 101 in all.
    EXPECT_EQ(SendMessage(slider, TBM_GETNUMTICS, 0, 0), 101);

    // Position 80 is set first, so narrowing the range to 10..45 must pull it down to 45.
    SendMessage(slider, TBM_SETPOS, TRUE, 80);
    SendMessage(slider, TBM_SETRANGEMIN, TRUE, 10);
    SendMessage(slider, TBM_SETRANGEMAX, TRUE, 45);
    EXPECT_EQ(SendMessage(slider, TBM_GETPOS, 0, 0), 45);
    // A position below the minimum is clamped up to 10.
    SendMessage(slider, TBM_SETPOS, TRUE, -3);
    EXPECT_EQ(SendMessage(slider, TBM_GETPOS, 0, 0), 10);

    SendMessage(slider, TBM_SETTICFREQ, 10, 0);
    // Ticks at 10, 20, 30, 40 and the end at 45.
    EXPECT_EQ(SendMessage(slider, TBM_GETNUMTICS, 0, 0), 5);
}

TEST_F(ControlsTest, MovingTheTrackbarReportsPositionEndAndRelease) {
    const HWND slider = Item(kSliderId);
    std::vector<std::pair<UINT, WPARAM>> seen;  // WM_NOTIFY with its code
    spy.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_HSCROLL) {
            // The scroll message names the trackbar itself in lParam.
            EXPECT_EQ(lParam, reinterpret_cast<LPARAM>(slider));
            seen.emplace_back(message, wParam);
        } else if (message == WM_NOTIFY) {
            seen.emplace_back(message, reinterpret_cast<const NMHDR*>(lParam)->code);
        }
        return std::nullopt;
    };

    // 150 is past the maximum of 100, so the thumb stops at 100. TB_THUMBPOSITION carries 100 in
    // its high word, followed by TB_ENDTRACK and then NM_RELEASEDCAPTURE.
    winmodel::MoveTrackbar(slider, 150);

    EXPECT_EQ(seen, (std::vector<std::pair<UINT, WPARAM>>{
                        {WM_HSCROLL, MAKEWPARAM(static_cast<WORD>(TB_THUMBPOSITION), 100)},
                        {WM_HSCROLL, TB_ENDTRACK},
                        {WM_NOTIFY, NM_RELEASEDCAPTURE}}));
    EXPECT_EQ(winmodel::Trackbar(slider).position, 100);
}

// The state a user could change, in one string to compare before and after.
std::string Snapshot(HWND control) {
    // Every reader is applied whatever the control's class, so this one function serves each
    // IgnoredInputCase; the '|' separators keep the fields apart.
    const auto trackbar = winmodel::Trackbar(control);
    return Text(control) + "|" + std::to_string(CheckState(control)) + "|" +
           std::to_string(winmodel::ComboSelection(control)) + "|" +
           std::to_string(winmodel::UpDown(control).position) + "|" +
           std::to_string(trackbar.position);
}

struct IgnoredInputCase : NamedCase<IgnoredInputCase> {
    int id;
    // Receives the dialog as well, so one case can disable the whole dialog rather than the
    // control.
    void (*disable)(HWND dialog, HWND control);
    // The user's action, or in one case a program message, that must have no effect.
    void (*act)(HWND control);
};

class IgnoredInputTest : public ControlsTest,
                         public ::testing::WithParamInterface<IgnoredInputCase> {};

TEST_P(IgnoredInputTest, ControlThatCannotBeReachedIgnoresTheUser) {
    const IgnoredInputCase& param = GetParam();
    const HWND control = Item(param.id);
    // Gives the combo an item, so choosing item 0 would succeed if the combo were reachable.
    SendMessage(Item(kComboId), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Idle"));
    param.disable(dialog, control);
    const std::string before = Snapshot(control);
    // Cleared after disabling, so messages caused by disabling or hiding are not taken for
    // reactions to the action.
    spy.messages.clear();

    param.act(control);

    // The unchanged snapshot and the three empty message lists together show the action changed
    // nothing and told the parent nothing.
    EXPECT_EQ(Snapshot(control), before);
    EXPECT_TRUE(spy.Commands().empty());
    EXPECT_TRUE(spy.Of(WM_NOTIFY).empty());
    EXPECT_TRUE(spy.Of(WM_HSCROLL).empty());
}

// Each of these has the signature of IgnoredInputCase::disable and uses only the handle it needs.
void DisableControl(HWND, HWND control) {
    EnableWindow(control, FALSE);
}
void HideControl(HWND, HWND control) {
    ShowWindow(control, SW_HIDE);
}
void DisableDialog(HWND dialog, HWND) {
    EnableWindow(dialog, FALSE);
}
// Leaves the control as the template made it, for the button the template already disables.
void KeepTemplateState(HWND, HWND) {}

// The last case shows that a disabled button ignores BM_CLICK from the program as well as a click
// from the user.
INSTANTIATE_TEST_SUITE_P(
    Controls, IgnoredInputTest,
    ::testing::Values(IgnoredInputCase{"DisabledByTemplate", kDisabledButtonId, KeepTemplateState,
                                       Click},
                      IgnoredInputCase{"DisabledCheckBox", kCheckId, DisableControl, Click},
                      IgnoredInputCase{"HiddenCheckBox", kCheckId, HideControl, Click},
                      IgnoredInputCase{"CheckBoxOfDisabledDialog", kCheckId, DisableDialog, Click},
                      IgnoredInputCase{"DisabledRadio", kRadioMidId, DisableControl, Click},
                      IgnoredInputCase{"DisabledEdit", kEditId, DisableControl,
                                       [](HWND edit) { winmodel::TypeText(edit, "typed"); }},
                      IgnoredInputCase{"DisabledCombo", kComboId, DisableControl,
                                       [](HWND combo) { winmodel::ChooseComboItem(combo, 0); }},
                      IgnoredInputCase{"DisabledUpDown", kSpinId, DisableControl,
                                       [](HWND spin) { winmodel::ClickUpDownArrow(spin, true); }},
                      IgnoredInputCase{"DisabledTrackbar", kSliderId, DisableControl,
                                       [](HWND slider) { winmodel::MoveTrackbar(slider, 40); }},
                      IgnoredInputCase{"DisabledButtonClickedByMessage", kResetId, DisableControl,
                                       [](HWND button) { SendMessage(button, BM_CLICK, 0, 0); }}),
    CaseName());

TEST_F(ControlsTest, EnableWindowReportsThePreviousStateAndTellsTheWindowOfChangesOnly) {
    // EnableWindow returns nonzero only if the window was disabled before; it was enabled here, so
    // the result is FALSE.
    EXPECT_EQ(EnableWindow(dialog, FALSE), FALSE);
    // Already disabled: the result is nonzero, and no WM_ENABLE is sent since nothing changed.
    EXPECT_NE(EnableWindow(dialog, FALSE), FALSE);
    // Enabling changes the state back, so a second WM_ENABLE follows with TRUE.
    EXPECT_NE(EnableWindow(dialog, TRUE), FALSE);

    const auto enables = spy.Of(WM_ENABLE);
    ASSERT_EQ(enables.size(), 2u);
    EXPECT_EQ(enables[0].wParam, static_cast<WPARAM>(FALSE));
    EXPECT_EQ(enables[1].wParam, static_cast<WPARAM>(TRUE));
}

// What a view that mirrors the model hears of it.
class MirroringFrontEnd : public winmodel::ScriptedFrontEnd {
  public:
    void OnWindowCreated(HWND window) override { created.push_back(window); }
    void OnWindowChanged(HWND window) override { changed.insert(window); }
    void OnWindowDestroyed(HWND window) override { destroyed.push_back(window); }

    // Creation and destruction keep their order so tests can check it.
    std::vector<HWND> created;
    // A set, because only which windows changed matters, not how often or in what order.
    std::set<HWND> changed;
    std::vector<HWND> destroyed;
};

class ViewNotificationTest : public ::testing::Test {
  protected:
    // Declared before dialog, so the view exists before the dialog is created in the member
    // initialiser below.
    MirroringFrontEnd view;
    HWND dialog = CreateDialogParam(GetModuleHandle(), kDialogId, nullptr, &SpyDialogProc, 0);
};

TEST_F(ViewNotificationTest, ViewHearsOfEveryWindowComingAndGoing) {
    // The view must hear of the dialog first and then of each child, in the order Children lists
    // them.
    std::vector<HWND> everyWindow{dialog};
    for (HWND child : winmodel::Children(dialog)) everyWindow.push_back(child);
    EXPECT_EQ(view.created, everyWindow);

    DestroyWindow(dialog);

    // Destroying the dialog takes its children with it; the dialog's own destruction is reported
    // last.
    ASSERT_EQ(view.destroyed.size(), everyWindow.size());
    EXPECT_EQ(view.destroyed.back(), dialog);
}

struct ChangeCase : NamedCase<ChangeCase> {
    int id;
    void (*change)(HWND control);
};

class ViewChangeTest : public ViewNotificationTest,
                       public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ViewChangeTest, StateChangeIsReportedForItsWindow) {
    const HWND control = GetDlgItem(dialog, GetParam().id);
    // Forgets the changes from creating the dialog, so only the case's change can satisfy the
    // check.
    view.changed.clear();

    GetParam().change(control);

    EXPECT_TRUE(view.changed.contains(control));
}

// The cases mix user actions and program messages, covering text, read-only, checks, enabled and
// visible state, combo items, up-down position, and trackbar range and position.
INSTANTIATE_TEST_SUITE_P(
    Changes, ViewChangeTest,
    ::testing::Values(
        ChangeCase{"Typing", kEditId, [](HWND edit) { winmodel::TypeText(edit, "1"); }},
        ChangeCase{"ProgramText", kEditId, [](HWND edit) { SetWindowText(edit, "1"); }},
        ChangeCase{"ReadOnly", kEditId,
                   [](HWND edit) { SendMessage(edit, EM_SETREADONLY, TRUE, 0); }},
        ChangeCase{"CheckBoxClick", kCheckId, Click},
        ChangeCase{"SetCheck", kRadioMidId,
                   [](HWND radio) { SendMessage(radio, BM_SETCHECK, BST_CHECKED, 0); }},
        ChangeCase{"Disable", kResetId, [](HWND button) { EnableWindow(button, FALSE); }},
        ChangeCase{"Hide", kResetId, [](HWND button) { ShowWindow(button, SW_HIDE); }},
        ChangeCase{"ComboItem", kComboId,
                   [](HWND combo) {
                       SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Idle"));
                   }},
        ChangeCase{"UpDownPosition", kSpinId,
                   [](HWND spin) { SendMessage(spin, UDM_SETPOS, 0, 40); }},
        ChangeCase{"TrackbarRange", kSliderId,
                   [](HWND slider) { SendMessage(slider, TBM_SETRANGEMAX, TRUE, 40); }},
        ChangeCase{"TrackbarMove", kSliderId,
                   [](HWND slider) { winmodel::MoveTrackbar(slider, 40); }}),
    CaseName());

// One reading of "&" for every front end: what a label shows and which
// letter the keyboard reaches it by.
TEST(SplitMnemonicTest, ReadsAmpersandsAsTheControlShowsThem) {
    // shown is the label text with the markers removed; letter is the index into shown of the
    // mnemonic letter, or none.
    struct Case {
        const char* text;
        const char* shown;
        std::optional<size_t> letter;
    };
    // Worked cases: "Set &Clocks" shows "Set Clocks" with letter 4. "&&" is a literal ampersand,
    // so "&&&x" shows "&x" with x at 1. Only the first single "&" marks a letter in "&a&b". A
    // trailing "&" is dropped and marks nothing.
    for (const Case& c :
         {Case{"&About Korvan...", "About Korvan...", 0}, Case{"Set &Clocks", "Set Clocks", 4},
          Case{"R&&D", "R&D", std::nullopt}, Case{"&&&x", "&x", 1}, Case{"&a&b", "ab", 0},
          Case{"ends &", "ends ", std::nullopt}, Case{"", "", std::nullopt}}) {
        const winmodel::MnemonicText split = winmodel::SplitMnemonic(c.text);
        // Streaming the input names the failing case, since every case shares this loop.
        EXPECT_EQ(split.shown, c.shown) << c.text;
        EXPECT_EQ(split.letter, c.letter) << c.text;
    }
}

}  // namespace
}  // namespace testdialog
