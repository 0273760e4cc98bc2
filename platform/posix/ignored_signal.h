// A signal ignored for the length of one operation, so that the call that
// would raise it fails with an error the program can report instead.
// Ignored only meanwhile: programs started later (the help viewer) inherit
// the default again.
#ifndef KORVAN_PLATFORM_POSIX_IGNORED_SIGNAL_H
#define KORVAN_PLATFORM_POSIX_IGNORED_SIGNAL_H

#include <signal.h>

class IgnoredSignal {
  public:
    explicit IgnoredSignal(int signal) : m_signal(signal) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        m_restore = sigaction(m_signal, &ignore, &m_previous) == 0;
    }
    ~IgnoredSignal() {
        if (m_restore) sigaction(m_signal, &m_previous, nullptr);
    }
    IgnoredSignal(const IgnoredSignal&) = delete;
    IgnoredSignal& operator=(const IgnoredSignal&) = delete;

  private:
    int m_signal;
    struct sigaction m_previous {};
    bool m_restore = false;
};

#endif  // KORVAN_PLATFORM_POSIX_IGNORED_SIGNAL_H
