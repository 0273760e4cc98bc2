// The state store's shared logic; the system's hooks come from
// state_store_<system>.cpp.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "clocksim/state_store_core.h"
#include "platform/doubling_pauses.h"

namespace clocksim {
namespace {

using std::chrono::milliseconds;

// Waits for a file held for a moment double up to the longest and stop once
// they add up to the patience.
constexpr milliseconds kFirstRetryPause{5};
constexpr milliseconds kLongestRetryPause{250};
// Waits for a held lock double from 1 ms up to 50 ms, so a short change of
// another process is waited for briefly and a long one costs little.
constexpr milliseconds kFirstLockPause{1};
constexpr milliseconds kLongestLockPause{50};

// "10 seconds", or the milliseconds of a patience that is no whole second.
std::string PatienceText(milliseconds patience) {
    if (patience.count() % 1000 == 0) return std::to_string(patience.count() / 1000) + " seconds";
    return std::to_string(patience.count()) + " ms";
}

std::string ChooseDirectory() {
    const char* chosen = std::getenv("TAVOCLOCK_STATE_DIR");
    std::string directory = chosen && *chosen ? chosen : DefaultStateDirectory();
    // A trailing separator would make the system look through a link that
    // the folder's name is, where the checks must see the link itself.
    while (directory.size() > kPathRules.shortestPath &&
           kPathRules.trailingSeparators.find(directory.back()) != std::string_view::npos) {
        directory.pop_back();
    }
    return directory;
}

}  // namespace

void StateStore::ReportRefusal(const std::string& reason) {
    std::fprintf(stderr, "tavoclocklib: %s\n", reason.c_str());
}

StateStoreCore::StateStoreCore(const std::string& directory)
    : m_directory(directory), m_filePath(PathInFolder(kStateName)) {}

std::string StateStoreCore::PathInFolder(const char* name) const {
    // A root folder's path ends in its separator already.
    if (!m_directory.empty() && m_directory.back() == kPathRules.separator)
        return m_directory + name;
    return m_directory + kPathRules.separator + name;
}

bool RetryWhileBusy(const std::function<bool()>& attempt, std::string& fault) {
    bool busy = attempt();
    int attempts = 1;
    platform::DoublingPauses pauses(kFirstRetryPause, kLongestRetryPause, kBusyFilePatience);
    for (std::optional<milliseconds> pause; busy && (pause = pauses.Next()); ++attempts) {
        PauseBeforeRetry(*pause);
        busy = attempt();
    }
    if (busy) {
        fault += " (still so after " + std::to_string(attempts) + " attempts in " +
                 std::to_string(pauses.Waited().count()) + " ms)";
    }
    return busy;
}

bool StateStoreCore::KeepFolder(std::string& fault) {
    if (FolderStillNamed()) return true;
    Forget();
    return ReopenFolder(fault);
}

StateRead StateStoreCore::Read() {
    StateRead result{StateRead::Kind::kContent, {}};
    if (std::string fault; !KeepFolder(fault)) return Failed(std::move(fault));
    StateLook look;
    RetryWhileBusy(
        [&] {
            result.text.clear();
            look = ReadUnlessSeen(m_seen == Seen::kFile ? &m_seenVersion : nullptr, result.text);
            return look.kind == StateLook::Kind::kBusy;
        },
        look.fault);
    switch (look.kind) {
        case StateLook::Kind::kMissing:
            return NoteMissing();
        case StateLook::Kind::kFailed:
        case StateLook::Kind::kBusy:
            return Failed(std::move(look.fault));
        case StateLook::Kind::kUnchanged:
            return {StateRead::Kind::kUnchanged, {}};
        case StateLook::Kind::kContent:
            break;
    }
    NoteFile(look.version);
    return result;
}

bool StateStoreCore::Replace(std::string_view text, std::string& fault) {
    // A file that every later start would refuse to read is never written.
    if (text.size() > kMaxStateBytes) {
        fault = "the new state would take " + std::to_string(text.size()) +
                " bytes, more than the " + std::to_string(kMaxStateBytes) +
                " a state file may have";
        return false;
    }
    std::optional<FileVersion> written;
    WriteOutcome outcome = WriteOutcome::kFailed;
    RetryWhileBusy(
        [&] {
            outcome = WriteState(text, fault, written);
            return outcome == WriteOutcome::kBusy;
        },
        fault);
    if (outcome != WriteOutcome::kWritten) return false;
    // Nobody else replaces the file while the lock is held, so what was just
    // written is what the next Read would find.
    if (written) {
        NoteFile(*written);
    } else {
        Forget();
    }
    return true;
}

bool StateStoreCore::Lock(std::string& fault) {
    if (!KeepFolder(fault)) return false;
    // The patience is kept by the clock: a lock file swapped under this one
    // is tried again at once, without a pause to count.
    const auto deadline = std::chrono::steady_clock::now() + m_lockPatience;
    platform::DoublingPauses pauses(kFirstLockPause, kLongestLockPause, m_lockPatience);
    for (;;) {
        const LockAttempt attempt = TryLock(fault);
        if (attempt == LockAttempt::kLocked) return true;
        if (attempt == LockAttempt::kFailed) return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            fault = "the state directory " + Directory() +
                    " has been locked by another program for " + PatienceText(m_lockPatience);
            return false;
        }
        if (attempt == LockAttempt::kHeld) {
            if (const auto pause = pauses.Next()) PauseBeforeRetry(*pause);
        }
    }
}

StateRead StateStoreCore::NoteMissing() {
    const bool unchanged = m_seen == Seen::kMissing;
    Forget();
    m_seen = Seen::kMissing;
    return {unchanged ? StateRead::Kind::kUnchanged : StateRead::Kind::kMissing, {}};
}

StateRead StateStoreCore::Failed(std::string fault) {
    Forget();
    return {StateRead::Kind::kFailed, std::move(fault)};
}

void StateStoreCore::NoteFile(const FileVersion& version) {
    m_seenVersion = version;
    m_seen = Seen::kFile;
}

void StateStoreCore::Forget() {
    ForgetSeen();
    m_seen = Seen::kNothing;
}

std::string ForeignOwnerFault(const std::string& owner, const std::string& thisUser) {
    return "belongs to user " + owner + ", not to this user (" + thisUser + ")";
}

StateStoreOpening OpenStateStore() {
    StateStoreOpening opening;
    std::string directory = ChooseDirectory();
    opening.subject = directory;
    if (!ResolveStateDirectory(directory, opening.fault)) return opening;
    return OpenStateStoreIn(directory);
}

StateStoreOpening OpenStateStoreIn(const std::string& directory) {
    StateStoreOpening opening;
    opening.subject = directory;
    std::unique_ptr<StateStoreCore> store = OpenStateFolder(directory, opening.fault);
    if (!store) return opening;
    opening.subject = store->PathInFolder(kLockName);
    if (!store->OpenLockFile(opening.fault)) return opening;
    opening.subject.clear();
    opening.store = std::move(store);
    return opening;
}

}  // namespace clocksim
