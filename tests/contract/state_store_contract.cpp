// The state store's promises, and the report's about the store's files,
// written once and run against each system's store: on Linux by ctest, on
// Windows under Wine by the Windows tests.
// Each case is a row of the table; the program prints one line a case and
// ends with status 1 when any promise fails.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "clocksim/state_store_core.h"
#include "platform/append_target.h"
#include "tests/contract/file_holder.h"

namespace {

using clocksim::StateRead;
using clocksim::StateStoreCore;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Short, so that a refusal comes soon; the words are those of the real one.
constexpr milliseconds kTestLockPatience{600};
// Longer than any system's own quick retries, well within the patience.
constexpr milliseconds kMomentaryHold{400};

// A case's failures, one line each.
class Findings {
  public:
    void Check(bool holds, const std::string& what) {
        if (!holds) m_lines += "\n    " + what;
    }
    bool Clean() const { return m_lines.empty(); }
    const std::string& Lines() const { return m_lines; }

  private:
    std::string m_lines;
};

// A fresh state folder of its own in the system's temporary folder.
struct Folder {
    explicit Folder(const std::string& name)
        : path((std::filesystem::temp_directory_path() /
                ("korvan-contract-" + name + "-" +
                 std::to_string(Clock::now().time_since_epoch().count())))
                   .string()) {}
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string File(const char* name) const {
        return (std::filesystem::path(path) / name).string();
    }

    std::string path;
};

// A store of the folder, as a Korvan opens it; null with `findings` told why.
std::unique_ptr<StateStoreCore> Open(const Folder& folder, Findings& findings) {
    clocksim::StateStoreOpening opening = clocksim::OpenStateStoreIn(folder.path);
    findings.Check(opening.store != nullptr,
                   "cannot open the store: " + opening.subject + ": " + opening.fault);
    auto* core = dynamic_cast<StateStoreCore*>(opening.store.get());
    if (core != nullptr) opening.store.release();
    return std::unique_ptr<StateStoreCore>(core);
}

// Replaces the state under the lock, as a change does; "" or the fault.
std::string Change(StateStoreCore& store, const std::string& text) {
    std::string fault;
    if (!store.Lock(fault)) return "lock: " + fault;
    const bool replaced = store.Replace(text, fault);
    store.Unlock();
    return replaced ? std::string() : "replace: " + fault;
}

// The state as the store reads it now: its text, or a word for what it found.
std::string Content(StateStoreCore& store) {
    const StateRead read = store.Read();
    switch (read.kind) {
        case StateRead::Kind::kContent:
            return read.text;
        case StateRead::Kind::kMissing:
            return "<missing>";
        case StateRead::Kind::kUnchanged:
            return "<unchanged>";
        case StateRead::Kind::kFailed:
            break;
    }
    return "<failed: " + read.text + ">";
}

void HeldLockIsWaitedForThenRefusedInTheseWords(Findings& findings) {
    Folder folder("held-lock");
    auto store = Open(folder, findings);
    if (!store) return;
    store->SetLockPatience(kTestLockPatience);
    auto hold = HoldStateLock(folder.File("lock"));
    findings.Check(hold != nullptr, "cannot hold the lock");
    if (!hold) return;

    const auto started = Clock::now();
    std::string fault;
    const bool locked = store->Lock(fault);
    const auto waited = std::chrono::duration_cast<milliseconds>(Clock::now() - started);
    if (locked) store->Unlock();
    findings.Check(!locked, "locked what another program holds");
    findings.Check(fault == "the state directory " + folder.path +
                                " has been locked by another program for 600 ms",
                   "fault: " + fault);
    findings.Check(waited >= kTestLockPatience,
                   "gave up after " + std::to_string(waited.count()) + " ms");
}

void LockHeldForAMomentIsWaitedFor(Findings& findings) {
    Folder folder("brief-lock");
    auto store = Open(folder, findings);
    if (!store) return;
    store->SetLockPatience(kTestLockPatience * 3);
    auto hold = HoldStateLock(folder.File("lock"));
    findings.Check(hold != nullptr, "cannot hold the lock");
    if (!hold) return;
    std::string outcome;
    {
        const auto release = ReleaseLater(std::move(hold), kMomentaryHold);
        outcome = Change(*store, "after the holder");
    }
    findings.Check(outcome.empty(), outcome);
    findings.Check(Content(*store) == "<unchanged>", "the store forgot what it wrote");
}

void StateFileHeldForAMomentIsWaitedFor(Findings& findings) {
    Folder folder("held-state");
    auto writer = Open(folder, findings);
    if (!writer) return;
    findings.Check(Change(*writer, "first").empty(), "cannot write the first state");

    // A reader at start: the library opening as the holder keeps the file.
    auto hold = HoldFileOpen(folder.File("state"));
    findings.Check(hold != nullptr, "cannot hold the state file");
    std::unique_ptr<StateStoreCore> reader;
    std::string read;
    {
        const auto release = ReleaseLater(std::move(hold), kMomentaryHold);
        reader = Open(folder, findings);
        if (reader) read = Content(*reader);
    }
    findings.Check(read == "first", "read at start: " + read);

    // A change, whose write meets the held file.
    hold = HoldFileOpen(folder.File("state"));
    std::string outcome;
    {
        const auto release = ReleaseLater(std::move(hold), kMomentaryHold);
        outcome = Change(*writer, "second");
    }
    findings.Check(outcome.empty(), "change: " + outcome);

    // A reader of the changed file.
    hold = HoldFileOpen(folder.File("state"));
    if (reader) {
        const auto release = ReleaseLater(std::move(hold), kMomentaryHold);
        read = Content(*reader);
    }
    findings.Check(read == "second", "read after the change: " + read);
}

void LockFileHeldForAMomentAtStartIsWaitedFor(Findings& findings) {
    Folder folder("held-lock-file");
    {
        auto first = Open(folder, findings);
        if (!first) return;
    }
    auto hold = HoldFileOpen(folder.File("lock"));
    findings.Check(hold != nullptr, "cannot hold the lock file");
    std::unique_ptr<StateStoreCore> store;
    {
        const auto release = ReleaseLater(std::move(hold), kMomentaryHold);
        store = Open(folder, findings);
    }
    if (store) findings.Check(Change(*store, "changed").empty(), "cannot change");
}

// Removed as a cleaner of temporary folders does, where the system lets it:
// Windows keeps a folder in use, and the store must then simply go on.
void RemovedFolderMadeAgainIsOpenedAgain(Findings& findings) {
    Folder folder("removed");
    auto running = Open(folder, findings);
    if (!running) return;
    findings.Check(Change(*running, "before").empty(), "cannot write the first state");
    findings.Check(Content(*running) == "<unchanged>", "the store forgot what it wrote");

    std::error_code ignored;
    std::filesystem::remove_all(folder.path, ignored);
    // Another Korvan, started meanwhile, makes the folder again and changes.
    auto another = Open(folder, findings);
    if (!another) return;
    findings.Check(Change(*another, "by another").empty(), "the other cannot change");

    const std::string seen = Content(*running);
    findings.Check(seen == "by another", "the running store reads: " + seen);
    const std::string outcome = Change(*running, "by the first again");
    findings.Check(outcome.empty(), "the running store cannot change: " + outcome);
    const std::string seenByAnother = Content(*another);
    findings.Check(seenByAnother == "by the first again", "the other reads: " + seenByAnother);
}

// A report aimed at the store's files, or anywhere in its folder, is
// refused in these words before anything is made there, whether or not the
// state exists yet; a report elsewhere is taken.
void ReportAmongTheStoresFilesIsRefused(Findings& findings) {
    Folder folder("report");
    auto store = Open(folder, findings);
    if (!store) return;
    const auto expectRefused = [&findings](const std::string& path, const std::string& when) {
        std::string reason;
        std::unique_ptr<platform::AppendTarget> target = platform::OpenAppendTarget(path, reason);
        if (target) target->Close();
        findings.Check(target == nullptr && reason == platform::kOwnFileReason,
                       path + when + ": " + (target ? "taken" : "refused: " + reason));
    };
    expectRefused(folder.File("state"), " before the state exists");
    expectRefused(folder.File("lock"), "");
    expectRefused(folder.File("report.txt"), "");
    findings.Check(!std::filesystem::exists(folder.File("state")), "a state file was made");
    findings.Check(!std::filesystem::exists(folder.File("report.txt")), "a report file was made");

    findings.Check(Change(*store, "kept").empty(), "cannot change");
    expectRefused(folder.File("state"), " after a change");
    auto reader = Open(folder, findings);
    const std::string kept = reader ? Content(*reader) : "kept";
    findings.Check(kept == "kept", "the state became: " + kept);

    Folder elsewhere("report-elsewhere");
    std::filesystem::create_directories(elsewhere.path);
    std::string reason;
    auto target = platform::OpenAppendTarget(elsewhere.File("report.txt"), reason);
    findings.Check(target != nullptr, "a report elsewhere refused: " + reason);
    if (target) {
        target->RemoveIfEmpty();
        target->Close();
    }
}

struct Promise {
    const char* name;
    void (*check)(Findings&);
};

const Promise kPromises[] = {
    {"a held lock is waited for, then refused in these words",
     HeldLockIsWaitedForThenRefusedInTheseWords},
    {"a lock held for a moment is waited for", LockHeldForAMomentIsWaitedFor},
    {"a state file held for a moment is waited for, to read and to write",
     StateFileHeldForAMomentIsWaitedFor},
    {"a lock file held for a moment at start is waited for",
     LockFileHeldForAMomentAtStartIsWaitedFor},
    {"a folder removed and made again is opened again", RemovedFolderMadeAgainIsOpenedAgain},
    {"a report among the store's files is refused", ReportAmongTheStoresFilesIsRefused},
};

}  // namespace

int main() {
    int failed = 0;
    for (const Promise& promise : kPromises) {
        Findings findings;
        promise.check(findings);
        std::printf("%s %s%s\n", findings.Clean() ? "PASS" : "FAIL", promise.name,
                    findings.Lines().c_str());
        failed += findings.Clean() ? 0 : 1;
    }
    std::printf("%d of %zu promises failed\n", failed, std::size(kPromises));
    return failed == 0 ? 0 : 1;
}
