// This user's folder for runtime files: locks and state that live as long as
// the session, shared by every process of the user.
#ifndef KORVAN_PLATFORM_RUNTIME_FOLDER_H
#define KORVAN_PLATFORM_RUNTIME_FOLDER_H

#include <string>

namespace platform {

struct RuntimeFolder {
    std::string path;  // empty: there is none
    /// A folder of the owner's own under /tmp, standing in for the session's:
    /// the caller makes it when missing and checks it is this user's alone.
    bool privateFallback = false;
};

/// $XDG_RUNTIME_DIR, but only an absolute path, as for every user of the
/// variable (a relative one would depend on where the program started);
/// else /tmp/OWNER-UID, or none when `owner` is empty.
RuntimeFolder UserRuntimeFolder(const std::string& owner);

}  // namespace platform

#endif  // KORVAN_PLATFORM_RUNTIME_FOLDER_H
