// Named mutexes: handles over the platform's named locks, with the errors
// the program reads from GetLastError.
#include <cerrno>

#include "platform/named_lock.h"
#include "winmodel/model_state.h"

namespace winmodel::detail {
namespace {

DWORD ErrorFromErrno(int error) {
    return error == ENOENT || error == ENOTDIR ? win::ERROR_PATH_NOT_FOUND
                                               : win::ERROR_ACCESS_DENIED;
}

win::HANDLE RegisterMutex(std::unique_ptr<platform::NamedLock> lock, DWORD error) {
    const auto handle = NewHandle<win::HANDLE>();
    State().mutexes.emplace(KeyOf(handle), std::move(lock));
    SetLastError(error);
    return handle;
}

}  // namespace

void CloseAllMutexes() {
    State().mutexes.clear();
}

}  // namespace winmodel::detail

namespace win {

HANDLE CreateMutexA(const void*, BOOL, const char* name) {
    namespace detail = winmodel::detail;
    // Without a name nobody else can open it, so there is nothing to lock.
    if (name == nullptr || name[0] == '\0') return detail::RegisterMutex(nullptr, ERROR_SUCCESS);
    bool heldElsewhere = false;
    int error = 0;
    std::unique_ptr<platform::NamedLock> lock =
        platform::OpenNamedLock(detail::State().runtimeName, name, heldElsewhere, error);
    if (lock == nullptr) {
        detail::SetLastError(detail::ErrorFromErrno(error));
        return nullptr;
    }
    return detail::RegisterMutex(std::move(lock),
                                 heldElsewhere ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
}

BOOL CloseHandle(HANDLE handle) {
    auto& mutexes = winmodel::detail::State().mutexes;
    const auto found = mutexes.find(winmodel::detail::KeyOf(handle));
    if (found == mutexes.end()) {
        winmodel::detail::SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    mutexes.erase(found);
    return TRUE;
}

}  // namespace win

namespace winmodel {

std::string MutexPath(const char* name) {
    return platform::NamedLockPath(detail::State().runtimeName, name != nullptr ? name : "");
}

}  // namespace winmodel
