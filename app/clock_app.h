// The application object: lets one instance work, runs the main dialog (and
// with it any batch the command line asks for) and ends the program.
#ifndef KORVAN_APP_CLOCK_APP_H
#define KORVAN_APP_CLOCK_APP_H

#include <string>
#include <vector>

#include "framework/afx.h"

/// What happened in a run, as far as its end depends on it: the
/// application's own facts and the platform's.
struct RunOutcome {
    bool anotherInstanceRunning = false;
    bool clockLibraryFailed = false;
    bool reportFileNotWritten = false;
    win::RunFacts platform;
};

/// How a run ends: the exit status, and what is said last.
struct RunEnd {
    int status = 0;
    /// Each is shown in an error box captioned with the command's name; on a
    /// terminal that is a line on standard error.
    std::vector<std::string> messages;
};

/// The exit-status table of the README, case by case in its order.
/// `commandName` is how the user starts the program, for the hint at its
/// options: "korvan" gives 'run "korvan -help"'.
RunEnd EndOfRun(const RunOutcome& outcome, const std::string& commandName);

class ClockApp : public CWinApp {
  public:
    ClockApp();
    ~ClockApp() override;

    const MessageMap* GetMessageMap() const override;
    /// Runs the main dialog, unless another instance is running; returns
    /// false, as the run is over either way.
    win::BOOL InitInstance() override;
    /// Says what EndOfRun says and returns its status.
    int ExitInstance() override;

    /// The single-instance marker, held for the whole run.
    win::HANDLE m_hMutex = nullptr;

  private:
    RunOutcome m_outcome;
};

#endif  // KORVAN_APP_CLOCK_APP_H
