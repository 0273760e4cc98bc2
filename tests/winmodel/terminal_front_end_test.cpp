// The terminal front end: message boxes printed, and a dialog that waits for a
// user who cannot come ends its loop.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/winmodel/case_name.h"
#include "tests/winmodel/test_dialog.h"

namespace {

using namespace win;

// Whatever the process writes to one of its standard streams meanwhile.
class CapturedStream {
  public:
    // Flushes first so output buffered before the capture is not caught, keeps a duplicate of the
    // stream's descriptor, and points the descriptor at a temporary file. If tmpfile fails, the
    // stream is left as it was and Take returns "".
    explicit CapturedStream(std::FILE* stream) : m_stream(stream), m_file(std::tmpfile()) {
        std::fflush(m_stream);
        m_saved = dup(fileno(m_stream));
        if (m_file != nullptr) dup2(fileno(m_file), fileno(m_stream));
    }
    ~CapturedStream() {
        // Restores before closing so the descriptor never points at a closed file.
        Restore();
        if (m_file != nullptr) std::fclose(m_file);
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    std::string Take() {
        // Restoring first flushes the stream's buffer into the file and stops capturing before the
        // file is read.
        Restore();
        std::string text;
        if (m_file == nullptr) return text;
        std::rewind(m_file);
        for (int c; (c = std::fgetc(m_file)) != EOF;) text += static_cast<char>(c);
        return text;
    }

  private:
    void Restore() {
        // m_saved of -1 marks the stream as restored, so later calls do nothing.
        if (m_saved < 0) return;
        std::fflush(m_stream);
        dup2(m_saved, fileno(m_stream));
        close(m_saved);
        m_saved = -1;
    }

    std::FILE* m_stream;
    std::FILE* m_file;
    int m_saved = -1;
};

// While the scripted front end lives it is the current one, and its user sees the windows. Once it
// is destroyed, another front end is current and the dialog it served is gone.
TEST(ScriptedFrontEndTest, ServesWhileItLivesAndLeavesTheTerminalAndAFreshModel) {
    {
        winmodel::ScriptedFrontEnd scripted;
        EXPECT_EQ(&winmodel::CurrentFrontEnd(), &scripted);
        CreateDialogParam(GetModuleHandle(), testdialog::kDialogId, nullptr,
                          &testdialog::SpyDialogProc, 0);
        ASSERT_EQ(winmodel::TopLevelWindows().size(), 1u);
        // The scripted user sees the windows, whether or not a display driver is there.
        EXPECT_FALSE(FactsOfRun().noDisplay);
    }
    EXPECT_EQ(dynamic_cast<winmodel::ScriptedFrontEnd*>(&winmodel::CurrentFrontEnd()), nullptr);
    EXPECT_TRUE(winmodel::TopLevelWindows().empty());
}

class TerminalFrontEndTest : public ::testing::Test {
  protected:
    TerminalFrontEndTest() {
        // Clears the front end and resets the model, with a fixed module path whose name serves as
        // the default caption; the destructor resets the model again.
        winmodel::SetFrontEnd(nullptr);
        winmodel::ResetForTest();
        winmodel::SetModuleFileNameForTest("/opt/korvan/korvan.exe");
    }
    ~TerminalFrontEndTest() override { winmodel::ResetForTest(); }
};

// printed is the exact text expected on stdout, or on stderr when toStderr is set, with nothing on
// the other stream.
struct BoxCase : NamedCase<BoxCase> {
    UINT type;
    const char* caption;
    const char* text;
    bool toStderr;
    const char* printed;
};

class TerminalBoxTest : public TerminalFrontEndTest,
                        public ::testing::WithParamInterface<BoxCase> {};

TEST_P(TerminalBoxTest, BoxIsPrintedToItsStreamAndAnsweredOk) {
    const BoxCase& param = GetParam();
    CapturedStream out(stdout);
    CapturedStream err(stderr);

    const int answer = MessageBox(nullptr, param.text, param.caption, param.type);

    const std::string printedOut = out.Take();
    const std::string printedErr = err.Take();
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(param.toStderr ? printedErr : printedOut, param.printed);
    EXPECT_EQ(param.toStderr ? printedOut : printedErr, "");
    EXPECT_EQ(winmodel::ShownBoxes().size(), 1u);
}

// Plain and information boxes print only their text to stdout, adding a newline only where it
// lacks one. Warning and error boxes go to stderr after "caption: ", and a null caption gives the
// program name taken from the module path.
INSTANTIATE_TEST_SUITE_P(
    Types, TerminalBoxTest,
    ::testing::Values(BoxCase{"Plain", MB_OK, "Korvan", "Clocks applied.", false,
                              "Clocks applied.\n"},
                      BoxCase{"InformationEndingInNewline", MB_ICONINFORMATION, "Korvan",
                              "Core\nMemory\n", false, "Core\nMemory\n"},
                      BoxCase{"Warning", MB_ICONWARNING, "Korvan", "Clock too high", true,
                              "Korvan: Clock too high\n"},
                      BoxCase{"ErrorWithoutCaption", MB_ICONERROR, nullptr, "No card found.\n",
                              true, "korvan: No card found.\n"}),
    CaseName());

// What that means for the run, and what is said about it, is the
// application's to decide: the terminal only reports the facts.
TEST_F(TerminalFrontEndTest, DialogWaitingForAUserEndsTheLoopSilentlyAndReportsWhy) {
    char program[] = "/usr/bin/korvan";
    char* argv[] = {program, nullptr};
    InitializePlatform(1, argv);
    // Before the loop runs, nothing yet says that no user can answer.
    EXPECT_FALSE(FactsOfRun().noUserCanAnswer);
    const HWND dialog = CreateDialogParam(GetModuleHandle(), testdialog::kDialogId, nullptr,
                                          &testdialog::SpyDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    CapturedStream out(stdout);
    CapturedStream err(stderr);

    MSG message{};
    // The loop must end with WM_QUIT and print nothing. The facts must then report that no user
    // can answer and there is no display, while no output was lost.
    while (GetMessage(&message, nullptr, 0, 0)) {
        if (!IsDialogMessage(dialog, &message)) DispatchMessage(&message);
    }

    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    const RunFacts facts = FactsOfRun();
    EXPECT_TRUE(facts.noUserCanAnswer);
    EXPECT_TRUE(facts.noDisplay);
    EXPECT_FALSE(facts.outputLost);
    EXPECT_EQ(out.Take(), "");
    EXPECT_EQ(err.Take(), "");
}

}  // namespace
