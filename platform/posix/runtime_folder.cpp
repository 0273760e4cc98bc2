/*
 * Picks this user's runtime folder: the session's one when XDG_RUNTIME_DIR is absolute, else a
 * private folder under /tmp.
 */
#include "platform/runtime_folder.h"

#include <unistd.h>

#include <cstdlib>

namespace platform {

RuntimeFolder UserRuntimeFolder(const std::string& owner) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return {runtime, false};
    if (owner.empty()) return {};
    // Unset, empty or relative variable lands here: owner "app" with uid 1000 gives /tmp/app-1000.
    return {"/tmp/" + owner + "-" + std::to_string(geteuid()), true};
}

}  // namespace platform
