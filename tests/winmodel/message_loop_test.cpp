// Sent and queued messages, the quit request, timers on the virtual clock and
// the nested loops of message boxes.
#include <string>

#include "tests/winmodel/case_name.h"
#include "tests/winmodel/test_dialog.h"

namespace testdialog {
namespace {

using namespace win;

// Private message number in the application's range above WM_USER; the tests post it and expect it
// back with its parameters unchanged.
constexpr UINT kPrivateMessage = WM_USER + 77;

// Every test built on this fixture starts with the test dialog opened by Open() in the
// constructor, before the test body runs.
class MessageLoopTest : public DialogTest {
  protected:
    MessageLoopTest() { Open(); }
};

TEST_F(MessageLoopTest, SentPaintRunsTheHandlerBeforeSendMessageReturns) {
    bool painted = false;
    // The handler must run inside SendMessage itself, because `painted` is checked right after the
    // call with no loop run in between. BeginPaint has to yield a device context for the window
    // being painted.
    spy.handler = [&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_PAINT) return std::nullopt;
        PAINTSTRUCT paint{};
        EXPECT_NE(BeginPaint(window, &paint), nullptr);
        EndPaint(window, &paint);
        painted = true;
        return 0;
    };

    SendMessage(dialog, WM_PAINT, 0, 0);

    EXPECT_TRUE(painted);
}

TEST_F(MessageLoopTest, SendingToAnInvalidWindowReturnsZero) {
    const HWND edit = Item(kEditId);
    // Destroying the dialog takes its edit child with it, so the saved handle is stale: sends to
    // it and to a null window both return 0, and a post to it fails.
    DestroyWindow(dialog);
    EXPECT_EQ(SendMessage(edit, WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_EQ(SendMessage(nullptr, WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_FALSE(PostMessage(edit, kPrivateMessage, 0, 0));
}

TEST_F(MessageLoopTest, PostedMessagesComeFirstThenQuitThenPaintThenTimers) {
    SetTimer(dialog, 9, 100, nullptr);
    // Timer 9 is due at 100 ms; the queued step moves the virtual clock exactly there once the
    // loop finds nothing else to fetch.
    frontEnd.Then([&] { frontEnd.AdvanceTime(100); });
    // The dialog was shown on creation, so it already waits for its paint.
    PostMessage(dialog, kPrivateMessage, 1, 2);
    PostQuitMessage(7);

    MSG message{};
    // The expected order starts with the posted message (wParam 1). WM_QUIT follows and makes
    // GetMessage return FALSE with exit code 7. Then comes the paint still pending from creation,
    // and only after the clock step does WM_TIMER 9 arrive, stamped with time 100.
    EXPECT_TRUE(GetMessage(&message, nullptr, 0, 0));
    EXPECT_EQ(message.message, kPrivateMessage);
    EXPECT_EQ(message.wParam, 1u);
    EXPECT_FALSE(GetMessage(&message, nullptr, 0, 0));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 7u);
    EXPECT_TRUE(GetMessage(&message, nullptr, 0, 0));
    EXPECT_EQ(message.message, WM_PAINT);
    EXPECT_EQ(message.hwnd, dialog);
    // The paint is dispatched so the window can validate itself; on the platform a window left
    // invalid keeps yielding WM_PAINT.
    DispatchMessage(&message);
    EXPECT_TRUE(GetMessage(&message, nullptr, 0, 0));
    EXPECT_EQ(message.message, WM_TIMER);
    EXPECT_EQ(message.wParam, 9u);
    EXPECT_EQ(message.time, 100u);
}

TEST_F(MessageLoopTest, UncoveredWindowIsPaintedOnceBeforeWaitingForInput) {
    RunLoop();  // paints the newly shown dialog, then runs out of input
    spy.messages.clear();
    // Uncovering the already painted dialog invalidates it; the second run must deliver exactly
    // one WM_PAINT and then end because no input can come.
    frontEnd.Then([&] { winmodel::Uncover(dialog); });

    RunLoop();
    EXPECT_TRUE(FactsOfRun().noUserCanAnswer);

    EXPECT_EQ(spy.Of(WM_PAINT).size(), 1u);
}

TEST_F(MessageLoopTest, TimersFireInDueOrderOncePerPeriodAcrossAnAdvance) {
    std::vector<std::pair<WPARAM, DWORD>> fired;
    spy.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_TIMER) fired.emplace_back(wParam, static_cast<DWORD>(frontEnd.NowMs()));
        return std::nullopt;
    };
    // With a window given, SetTimer returns the caller's id.
    EXPECT_EQ(SetTimer(dialog, 5, 5000, nullptr), 5u);
    EXPECT_EQ(SetTimer(dialog, 3, 3000, nullptr), 3u);
    // One jump of 10000 ms passes several due times. Each timer fires once per elapsed period, in
    // due order, and NowMs inside the handler reads each due time rather than 10000. Timer 3 fires
    // at 3000, 6000 and 9000, and timer 5 at 5000 and 10000.
    frontEnd.Then([&] { frontEnd.AdvanceTime(10000); });

    RunLoop();

    EXPECT_EQ(fired, (std::vector<std::pair<WPARAM, DWORD>>{
                         {3, 3000}, {5, 5000}, {3, 6000}, {3, 9000}, {5, 10000}}));
}

TEST_F(MessageLoopTest, TimerIsReplacedByItsIdAndStopsWhenKilled) {
    int ticks = 0;
    spy.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_TIMER) ++ticks;
        return std::nullopt;
    };
    SetTimer(dialog, 1, 1000, nullptr);
    // A second SetTimer with the same window and id replaces the first, so one timer with period
    // 4000 remains.
    SetTimer(dialog, 1, 4000, nullptr);
    ASSERT_EQ(winmodel::RunningTimers().size(), 1u);
    EXPECT_EQ(winmodel::RunningTimers()[0].periodMs, 4000u);

    // 8000 ms at period 4000 gives ticks at 4000 and 8000; after the kill a further 8000 ms must
    // add none.
    frontEnd.Then([&] { frontEnd.AdvanceTime(8000); });
    frontEnd.Then([&] {
        EXPECT_EQ(ticks, 2);
        EXPECT_TRUE(KillTimer(dialog, 1));
        frontEnd.AdvanceTime(8000);
    });
    RunLoop();

    EXPECT_EQ(ticks, 2);
    // A second kill fails because no timer with that id is left.
    EXPECT_FALSE(KillTimer(dialog, 1));
    EXPECT_TRUE(winmodel::RunningTimers().empty());
}

// Plain globals, because a TIMERPROC is a bare function pointer that cannot capture test state;
// the test that uses them resets the call count first.
HWND g_procWindow = nullptr;
DWORD g_procTime = 0;
int g_procCalls = 0;

// Fails the test if it is reached at all.
void NeverCalledTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    ADD_FAILURE() << "called";
}

void RecordingTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time) {
    EXPECT_EQ(message, WM_TIMER);
    EXPECT_EQ(id, 4u);
    g_procWindow = window;
    g_procTime = time;
    ++g_procCalls;
}

TEST_F(MessageLoopTest, TimerWithAProcedureCallsItInsteadOfTheWindow) {
    g_procCalls = 0;
    SetTimer(dialog, 4, 250, &RecordingTimerProc);
    frontEnd.Then([&] { frontEnd.AdvanceTime(250); });
    // A posted imitation must not reach a procedure no timer registered.
    PostMessage(dialog, WM_TIMER, 4, reinterpret_cast<LPARAM>(&NeverCalledTimerProc));

    // The posted message carries NeverCalledTimerProc in lParam but registers no timer. The run
    // must call only the procedure given to SetTimer, once at 250 ms with the dialog as its
    // window, and the spy must see no WM_TIMER.
    RunLoop();

    EXPECT_EQ(g_procCalls, 1);
    EXPECT_EQ(g_procWindow, dialog);
    EXPECT_EQ(g_procTime, 250u);
    EXPECT_TRUE(spy.Of(WM_TIMER).empty());
}

// Fixture whose boxes wait for an explicit answer. Clicking Apply shows an information box from
// inside the dialog's handler, so the box's loop runs nested in the dispatch of WM_COMMAND.
class MessageBoxLoopTest : public MessageLoopTest {
  protected:
    MessageBoxLoopTest() {
        frontEnd.answerBoxesAtOnce = false;
        // Apply shows a box; its answer is kept once the box returns.
        spy.handler = [this](HWND window, UINT message, WPARAM wParam,
                             LPARAM) -> std::optional<LRESULT> {
            // Counts the timers that reach the dialog, including those delivered while the box's
            // own loop runs.
            if (message == WM_TIMER) ++ticks;
            if (message == WM_COMMAND && wParam == MAKEWPARAM(kApplyId, BN_CLICKED)) {
                // With quitBeforeBox set, exit code 3 is posted before the box appears, so the
                // box's loop starts with a quit pending.
                if (quitBeforeBox) PostQuitMessage(3);
                answer = MessageBox(window, "Clocks applied.", "Korvan", MB_ICONINFORMATION);
            }
            return std::nullopt;
        };
    }

    int ticks = 0;
    bool quitBeforeBox = false;
    // Stays empty until MessageBox returns, so a test step can tell an open box from an answered
    // one.
    std::optional<int> answer;
};

// Four steps run in order. Click Apply, then see the box with the dialog disabled and advance 5000
// ms. See the timer fire once while the box stays open and unanswered. Finally answer it and check
// IDOK, the box destroyed and the dialog enabled again.
TEST_F(MessageBoxLoopTest, TimerKeepsFiringInsideTheBoxLoopUntilTheBoxIsAnswered) {
    SetTimer(dialog, 1, 5000, nullptr);
    HWND box = nullptr;
    frontEnd.Then([&] { winmodel::Click(Item(kApplyId)); });
    frontEnd.Then([&] {
        box = winmodel::OpenMessageBox();
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(IsWindowEnabled(dialog));
        frontEnd.AdvanceTime(5000);
    });
    frontEnd.Then([&] {
        EXPECT_EQ(ticks, 1);
        EXPECT_EQ(winmodel::OpenMessageBox(), box);
        EXPECT_FALSE(answer.has_value());
        winmodel::AnswerBox(box);
    });
    frontEnd.Then([&] {
        EXPECT_EQ(answer, IDOK);
        EXPECT_EQ(winmodel::OpenMessageBox(), nullptr);
        EXPECT_FALSE(IsWindow(box));
        EXPECT_TRUE(IsWindowEnabled(dialog));
    });

    RunLoop();
    EXPECT_TRUE(FactsOfRun().noUserCanAnswer);

    EXPECT_EQ(frontEnd.StepsLeft(), 0u);
    ASSERT_EQ(winmodel::ShownBoxes().size(), 1u);
    const winmodel::BoxRecord& record = winmodel::ShownBoxes()[0];
    EXPECT_EQ(record.owner, dialog);
    EXPECT_EQ(record.text, "Clocks applied.");
    EXPECT_EQ(record.caption, "Korvan");
    EXPECT_EQ(record.type, MB_ICONINFORMATION);
}

// The pending quit does not close the box, which still waits for the second step's answer.
// Afterwards the quit ends the outer loop with code 3 before the third step can run, leaving one
// step unused.
TEST_F(MessageBoxLoopTest, BoxShownWhileAQuitIsPendingStillWaitsAndTheQuitEndsTheOuterLoop) {
    quitBeforeBox = true;
    bool boxWaited = false;
    frontEnd.Then([&] { winmodel::Click(Item(kApplyId)); });
    frontEnd.Then([&] {
        boxWaited = winmodel::OpenMessageBox() != nullptr;
        winmodel::AnswerBox(winmodel::OpenMessageBox());
    });
    frontEnd.Then([] { ADD_FAILURE() << "the outer loop waited despite the quit request"; });

    EXPECT_EQ(RunLoop(), 3);

    EXPECT_TRUE(boxWaited);
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(frontEnd.StepsLeft(), 1u);
}

// One key pressed on the open box; Enter and Escape must both answer IDOK on a box with only an OK
// button.
struct BoxKeyCase : NamedCase<BoxKeyCase> {
    WPARAM key;
};

class MessageBoxKeyTest : public MessageBoxLoopTest,
                          public ::testing::WithParamInterface<BoxKeyCase> {};

TEST_P(MessageBoxKeyTest, KeyOnTheBoxAnswersOk) {
    frontEnd.Then([&] { winmodel::Click(Item(kApplyId)); });
    frontEnd.Then([&] { winmodel::PressKey(winmodel::OpenMessageBox(), GetParam().key); });
    frontEnd.Then([&] { EXPECT_EQ(answer, IDOK); });

    RunLoop();

    EXPECT_EQ(frontEnd.StepsLeft(), 0u);
    EXPECT_EQ(answer, IDOK);
}

INSTANTIATE_TEST_SUITE_P(Keys, MessageBoxKeyTest,
                         ::testing::Values(BoxKeyCase{"Enter", VK_RETURN},
                                           BoxKeyCase{"Escape", VK_ESCAPE}),
                         CaseName());

// With no step left to answer it, the waiting box closes itself with IDOK, the dialog is enabled
// again, and the outer loop then reports that no user can answer.
TEST_F(MessageBoxLoopTest, BoxWithNoInputToComeClosesWithOk) {
    frontEnd.Then([&] { winmodel::Click(Item(kApplyId)); });

    RunLoop();
    EXPECT_TRUE(FactsOfRun().noUserCanAnswer);

    EXPECT_EQ(answer, IDOK);
    EXPECT_TRUE(IsWindowEnabled(dialog));
}

// The base fixture answers boxes at once. A null caption becomes the module file's name without
// directory and extension, and an owner given as the edit control resolves to the dialog.
// Afterwards the dialog is still the only top-level window.
TEST_F(MessageLoopTest, BoxAnsweredAtOnceIsRecordedWithTheApplicationNameForCaption) {
    winmodel::SetModuleFileNameForTest("/opt/tools/korvan.exe");

    EXPECT_EQ(MessageBox(Item(kEditId), "Done", nullptr, MB_OK), IDOK);

    ASSERT_EQ(winmodel::ShownBoxes().size(), 1u);
    EXPECT_EQ(winmodel::ShownBoxes()[0].caption, "korvan");
    // The box belongs to the control's top-level window.
    EXPECT_EQ(winmodel::ShownBoxes()[0].owner, dialog);
    EXPECT_TRUE(IsWindowEnabled(dialog));
    EXPECT_EQ(winmodel::TopLevelWindows(), std::vector<HWND>{dialog});
}

}  // namespace
}  // namespace testdialog
