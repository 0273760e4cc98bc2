#include "app/clock_app.h"

#include <cstdio>
#include <string>

#include "batch/clock_command_line_info.h"
#include "dialog/clock_dialog.h"

using namespace win;

namespace {

constexpr const char kInstanceMutexName[] = "NameOfMutexObject";

}  // namespace

ClockApp::ClockApp() {
    // Where a system has no session folder, the instance marker goes to a
    // folder of Korvan's own; the windowed front end is the GTK module that
    // gtkfront/ builds beside the program.
    m_programNames = {"korvan", "libkorvan-gtk.so"};
}

ClockApp::~ClockApp() = default;

const MessageMap* ClockApp::GetMessageMap() const {
    static const MessageMap map{CWinApp::GetMessageMap(),
                                {msgmap::Command(0, ID_HELP, &ClockApp::OnHelp)}};
    return &map;
}

BOOL ClockApp::InitInstance() {
    ClockCommandLineInfo commandLine;
    ParseCommandLine(commandLine);

    m_hMutex = CreateMutexA(nullptr, FALSE, kInstanceMutexName);
    const DWORD mutexError = GetLastError();
    if (m_hMutex == nullptr) {
        // Without the marker this instance still runs, unprotected.
        char text[64];
        std::snprintf(text, sizeof text, "CreateMutex Error: %d.", static_cast<int>(mutexError));
        win::MessageBox(nullptr, text, "Error", MB_ICONERROR);
    } else if (mutexError == ERROR_ALREADY_EXISTS) {
        m_outcome.anotherInstanceRunning = true;
        return FALSE;
    }

    AfxEnableControlContainer();
    Enable3dControlsStatic();

    ClockDialog dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_outcome.clockLibraryFailed = !dialog.ClockLibraryStarted();
    m_outcome.reportFileNotWritten = !dialog.ReportFileWritten();
    return FALSE;
}

int ClockApp::ExitInstance() {
    if (m_hMutex != nullptr) CloseHandle(m_hMutex);
    m_outcome.platform = win::FactsOfRun();
    const RunEnd end = EndOfRun(m_outcome, m_pszCommandName);
    for (const std::string& message : end.messages) {
        win::MessageBox(nullptr, message.c_str(), m_pszCommandName, MB_ICONERROR);
    }
    return end.status;
}

RunEnd EndOfRun(const RunOutcome& outcome, const std::string& commandName) {
    RunEnd end;
    // 0: another Korvan was already running; this one ended at once,
    // printing and changing nothing.
    if (outcome.anotherInstanceRunning) return end;
    // 0: the batch ran (the library's own refusals are not checked), or the
    // dialog was closed normally.
    end.status = 0;

    // 1: the clock library failed to start; its "Failed: ..." box said why.
    if (outcome.clockLibraryFailed) end.status = 1;
    // 1: the report file could not be written; a warning named the path.
    if (outcome.reportFileNotWritten) end.status = 1;
    // 1: an interactive run had no display to show the dialog on, or lost it.
    if (outcome.platform.noUserCanAnswer) {
        end.status = 1;
        if (outcome.platform.noDisplay) {
            const std::string& why = outcome.platform.windowsUnavailable;
            end.messages.push_back("no display to show the main dialog on" +
                                   (why.empty() ? "" : " (" + why + ")") + "; run \"" +
                                   commandName + " -help\" for the command-line options");
        }
    }
    // 1: text printed on the terminal could not be written. A reader that
    // stopped reading chose to; any other loss is worth a word.
    if (outcome.platform.outputLost) {
        end.status = 1;
        const std::string& failure = outcome.platform.standardOutputFailure;
        if (!failure.empty() && !outcome.platform.standardOutputReaderLeft) {
            end.messages.push_back("cannot write to standard output: " + failure);
        }
    }
    return end;
}
