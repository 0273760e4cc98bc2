// Named locks as the system's named mutexes, in the session's namespace: the
// system drops one when its last holder ends, and it needs no folder.
#include "platform/named_lock.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace platform {
namespace {

class WindowsNamedLock final : public NamedLock {
  public:
    explicit WindowsNamedLock(HANDLE mutex) : m_mutex(mutex) {}
    ~WindowsNamedLock() override { ::CloseHandle(m_mutex); }
    WindowsNamedLock(const WindowsNamedLock&) = delete;
    WindowsNamedLock& operator=(const WindowsNamedLock&) = delete;

  private:
    HANDLE m_mutex;
};

}  // namespace

std::unique_ptr<NamedLock> OpenNamedLock(const std::string&, const std::string& name,
                                         bool& heldElsewhere, int& error) {
    heldElsewhere = false;
    const HANDLE mutex = ::CreateMutexA(nullptr, FALSE, name.empty() ? nullptr : name.c_str());
    const DWORD result = ::GetLastError();
    if (mutex == nullptr) {
        error = static_cast<int>(result);
        return nullptr;
    }
    heldElsewhere = result == ERROR_ALREADY_EXISTS;
    return std::make_unique<WindowsNamedLock>(mutex);
}

}  // namespace platform
