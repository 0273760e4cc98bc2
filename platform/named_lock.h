// A name that one process of this user holds at a time: the marker that an
// instance of a program runs. The kernel drops it when its holder ends, so a
// crashed instance never keeps the next one out.
#ifndef KORVAN_PLATFORM_NAMED_LOCK_H
#define KORVAN_PLATFORM_NAMED_LOCK_H

#include <memory>
#include <string>

namespace platform {

/// An opened lock; destroying it releases the name, if it was held.
class NamedLock {
  public:
    virtual ~NamedLock() = default;
};

/// Opens the lock of `name` among those of the program `owner` and holds it
/// when it is free. Null when the lock cannot be opened, with `error` set to
/// the system's error number; else `heldElsewhere` tells whether another
/// process holds the name (the lock returned is then only to be closed).
std::unique_ptr<NamedLock> OpenNamedLock(const std::string& owner, const std::string& name,
                                         bool& heldElsewhere, int& error);

/// Where the lock of `name` lives for this user: a file in the runtime
/// folder (platform/runtime_folder.h) whose lock marks that a process holds
/// the name.
std::string NamedLockPath(const std::string& owner, const std::string& name);

}  // namespace platform

#endif  // KORVAN_PLATFORM_NAMED_LOCK_H
