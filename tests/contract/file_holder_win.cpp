/*
 * Gives the Windows forms of the file holds the contract tests use, each owning one handle that is
 * closed when the hold is destroyed. HoldStateLock opens the lock file shared for reading and
 * writing, then takes an exclusive lock on its first byte without waiting, returning null if
 * another holder has it. HoldFileOpen opens a file sharing nothing, so other opens fail until it
 * is released. ReleaseLater gives a hold to a system thread that sleeps for the delay and then
 * destroys it, and the returned object waits for that thread.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "tests/contract/file_holder.h"

namespace {

class HandleHold final : public FileHold {
  public:
    explicit HandleHold(HANDLE handle) : m_handle(handle) {}
    ~HandleHold() override { CloseHandle(m_handle); }
    HandleHold(const HandleHold&) = delete;
    HandleHold& operator=(const HandleHold&) = delete;

  private:
    HANDLE m_handle;
};

HANDLE Open(const std::string& path, DWORD access, DWORD share) {
    return CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// The system's own thread: the cross compiler's C++ library has none.
class LaterRelease final : public FileHold {
  public:
    LaterRelease(std::unique_ptr<FileHold> hold, std::chrono::milliseconds delay)
        : m_hold(std::move(hold)), m_delay(static_cast<DWORD>(delay.count())) {
        m_thread = CreateThread(nullptr, 0, &LaterRelease::Run, this, 0, nullptr);
        // Without a thread the hold is released at once, before construction returns, so the
        // destructor has nothing to wait for.
        if (m_thread == nullptr) Run(this);
    }
    ~LaterRelease() override {
        if (m_thread == nullptr) return;
        // Waiting keeps this object alive while Run still reads m_delay and resets m_hold.
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
    }
    LaterRelease(const LaterRelease&) = delete;
    LaterRelease& operator=(const LaterRelease&) = delete;

  private:
    static DWORD WINAPI Run(void* self) {
        auto* release = static_cast<LaterRelease*>(self);
        Sleep(release->m_delay);
        release->m_hold.reset();
        return 0;
    }

    std::unique_ptr<FileHold> m_hold;
    DWORD m_delay;
    HANDLE m_thread = nullptr;
};

}  // namespace

std::unique_ptr<FileHold> ReleaseLater(std::unique_ptr<FileHold> hold,
                                       std::chrono::milliseconds delay) {
    return std::make_unique<LaterRelease>(std::move(hold), delay);
}

std::unique_ptr<FileHold> HoldStateLock(const std::string& path) {
    const HANDLE file =
        Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    OVERLAPPED first{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first)) {
        CloseHandle(file);
        return nullptr;
    }
    return std::make_unique<HandleHold>(file);
}

std::unique_ptr<FileHold> HoldFileOpen(const std::string& path) {
    const HANDLE file = Open(path, GENERIC_READ, 0);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<HandleHold>(file);
}
