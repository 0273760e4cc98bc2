// What every system's state store shares, written once: which folder is used,
// the read cache that keeps an unchanged file from being read again, and the
// order in which opening checks the folder and the lock file. Each system's
// state_store_<system>.cpp supplies only the hooks declared here: the file
// operations of one folder, its per-user place and its path rules.
#ifndef KORVAN_CLOCKSIM_STATE_STORE_CORE_H
#define KORVAN_CLOCKSIM_STATE_STORE_CORE_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "clocksim/state_store.h"

namespace clocksim {

inline constexpr const char* kStateName = "state";
inline constexpr const char* kTempName = "state.new";
inline constexpr const char* kLockName = "lock";
// Every system refuses a folder it cannot write in these words, then says why.
inline constexpr const char* kNotWritableFault = "the state directory is not writable";
// How long a change waits for another process's lock on the state: a holder
// that keeps it this long is stuck (or stopped), and the change must not hang.
inline constexpr std::chrono::milliseconds kStateLockPatience{10000};
// How long every open of a file of the folder, to read or to write, waits
// for another program (a virus scanner, an indexer) that holds it open for
// a moment: such a hold lasts well under a second.
inline constexpr std::chrono::milliseconds kBusyFilePatience{2000};

// Which file a name showed at one moment, and which write of it: the state
// file is only ever replaced whole, so a new file or a new write shows here.
// Times are in the system's own units, only ever compared for equality.
struct FileVersion {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t written = 0;
    std::int64_t writtenFraction = 0;
    std::int64_t changed = 0;  // 0 where the system keeps no change time
    std::int64_t changedFraction = 0;

    bool operator==(const FileVersion&) const = default;
};

// What a system's read of the state file found. kBusy: another program held
// the file for a moment, and the same read may succeed soon.
struct StateLook {
    enum class Kind { kMissing, kFailed, kBusy, kUnchanged, kContent };
    Kind kind = Kind::kFailed;
    std::string fault;    // kFailed: why
    FileVersion version;  // kContent: the version read
};

// What a system's write of the state file came to. kBusy: another program
// (a virus scanner, an indexer) held a file open for a moment, so nothing
// was changed and the same write may succeed soon.
enum class WriteOutcome { kWritten, kBusy, kFailed };

// One try at the lock of the state. kHeld: another process holds it;
// kRetryNow: the lock file was swapped and reopened, to be tried again at once.
enum class LockAttempt { kLocked, kHeld, kRetryNow, kFailed };

// Tries `attempt` again while it says busy (setting `fault`), with pauses
// that double up to a quarter second, kBusyFilePatience in all. Returns
// whether it is still busy; `fault` then says how long it was tried.
bool RetryWhileBusy(const std::function<bool()>& attempt, std::string& fault);

class StateStoreCore : public StateStore {
  public:
    explicit StateStoreCore(const std::string& directory);

    const std::string& FilePath() const final { return m_filePath; }
    const std::string& Directory() const { return m_directory; }
    // The path of a file of the state folder.
    std::string PathInFolder(const char* name) const;
    StateRead Read() final;
    bool Replace(std::string_view text, std::string& fault) final;
    // Waits for the lock while another process holds it, at most the patience.
    bool Lock(std::string& fault) final;

    // Opens the lock file in the checked folder and checks that it is a plain
    // file of this user; false with `fault` set when it cannot.
    virtual bool OpenLockFile(std::string& fault) = 0;

    // Tests shorten the wait for a held lock; the words stay the same.
    void SetLockPatience(std::chrono::milliseconds patience) { m_lockPatience = patience; }

  protected:
    // One try at the lock, never waiting.
    virtual LockAttempt TryLock(std::string& fault) = 0;

    // Whether the folder opened is still the one its path names: a cleaner
    // of temporary folders may remove it, and another process make it anew.
    virtual bool FolderStillNamed() { return true; }
    // Opens the folder again by its path, with the checks made at the start,
    // and its lock file; false with `fault` set when it cannot.
    virtual bool ReopenFolder(std::string&) { return true; }

    // Reads the state file into `text` unless its version is `seen` (null
    // when no file was seen): kUnchanged then. Only a plain file of this user
    // of at most kMaxStateBytes is read.
    virtual StateLook ReadUnlessSeen(const FileVersion* seen, std::string& text) = 0;

    // Writes `text` to the temporary file and moves it over the state file,
    // setting `fault` unless written. When written, `written` holds the new
    // file's version where it can be told; otherwise the state file is as it was.
    virtual WriteOutcome WriteState(std::string_view text, std::string& fault,
                                    std::optional<FileVersion>& written) = 0;

    // Called when the cache forgets the version it saw, for a system that
    // keeps something alive to make that version's identity unique.
    virtual void ForgetSeen() {}

  private:
    enum class Seen { kNothing, kMissing, kFile };

    // Opens the folder again when it was removed or replaced.
    bool KeepFolder(std::string& fault);
    StateRead NoteMissing();
    StateRead Failed(std::string fault);
    void NoteFile(const FileVersion& version);
    void Forget();

    std::string m_directory;
    std::string m_filePath;
    Seen m_seen = Seen::kNothing;
    FileVersion m_seenVersion;
    std::chrono::milliseconds m_lockPatience = kStateLockPatience;
};

// The fault text for a file or folder that another user owns.
std::string ForeignOwnerFault(const std::string& owner, const std::string& thisUser);

// ---- Hooks: each system's implementation file defines these. ----

// How the system writes paths.
struct PathRules {
    char separator;
    std::string_view trailingSeparators;  // removed from the end of a folder's path
    std::size_t shortestPath;             // a root such as "/" keeps its separator
};
extern const PathRules kPathRules;

// The system's per-user place for the state folder, where
// TAVOCLOCK_STATE_DIR names none.
std::string DefaultStateDirectory();

// The folder's path as the store keeps using it, resolved now so that the
// folder checked is the folder written. False with `fault` set when it cannot be.
bool ResolveStateDirectory(std::string& directory, std::string& fault);

// Waits before a write that another program blocked is tried again.
void PauseBeforeRetry(std::chrono::milliseconds pause);

// Creates the folder if needed, opens it and checks that it is a folder of
// this user that others cannot change. Null with `fault` set when it is not.
std::unique_ptr<StateStoreCore> OpenStateFolder(const std::string& directory, std::string& fault);

// Opens the store in `directory`, a path resolved as ResolveStateDirectory
// leaves it: the folder, then its lock file.
StateStoreOpening OpenStateStoreIn(const std::string& directory);

}  // namespace clocksim

#endif  // KORVAN_CLOCKSIM_STATE_STORE_CORE_H
