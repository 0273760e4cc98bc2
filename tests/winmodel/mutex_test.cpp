// The named mutex: one holder per user, safe against files planted by others,
// and released by the kernel when its holder dies.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/winmodel/case_name.h"
#include "winmodel/model.h"
#include "winmodel/scripted_front_end.h"

namespace {

using namespace win;
namespace fs = std::filesystem;

// The name passed to CreateMutexA; MutexPath maps it to this name plus ".lock" inside the runtime
// directory.
constexpr const char* kName = "Korvan.SingleInstance";
// A user id other than the test's own, used for chown and setuid below.
constexpr uid_t kOtherUser = 65534;

// Points XDG_RUNTIME_DIR at a fresh temporary directory for each test so lock files land there.
// The destructor puts back the earlier value, or unsets it, so later tests see the environment
// unchanged.
class MutexTest : public ::testing::Test {
  protected:
    MutexTest() {
        // As the program names its runtime files.
        SetProgramNames({"korvan", nullptr});
        // An optional keeps "was unset" apart from "was empty".
        if (const char* previous = std::getenv("XDG_RUNTIME_DIR")) m_savedRuntime = previous;
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }
    ~MutexTest() override {
        if (m_savedRuntime) {
            setenv("XDG_RUNTIME_DIR", m_savedRuntime->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

    // Kept alive for the whole test so the scripted front end is the current one throughout.
    winmodel::ScriptedFrontEnd frontEnd;
    TempDir runtime;

  private:
    std::optional<std::string> m_savedRuntime;
};

TEST_F(MutexTest, SecondCreateSeesTheNameTakenUntilTheHolderClosesIt) {
    const HANDLE first = CreateMutexA(nullptr, FALSE, kName);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(winmodel::MutexPath(kName), runtime.File("Korvan.SingleInstance.lock"));
    // The lock file is created readable and writable by its owner only.
    EXPECT_EQ(fs::status(winmodel::MutexPath(kName)).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);

    // Within one process a second create of the held name still returns a handle, reporting
    // ERROR_ALREADY_EXISTS as the platform does.
    const HANDLE second = CreateMutexA(nullptr, FALSE, kName);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_TRUE(CloseHandle(first));
    // The first handle is already closed, so closing it again fails.
    EXPECT_FALSE(CloseHandle(first));

    // With both handles closed no one holds the name, and the create reports success again.
    const HANDLE third = CreateMutexA(nullptr, FALSE, kName);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

TEST_F(MutexTest, NamesCannotLeaveTheRuntimeDirectory) {
    // "..", "/" and "\" must not form a path: the lock file's parent is still the runtime
    // directory itself.
    const std::string path = winmodel::MutexPath("../Global\\x");
    EXPECT_EQ(fs::path(path).parent_path(), runtime.path());
    ASSERT_NE(CreateMutexA(nullptr, FALSE, "../Global\\x"), nullptr);
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(MutexTest, LinkAtTheLockPathIsRefusedAndNotFollowed) {
    TempDir elsewhere;
    const std::string target = elsewhere.File("target");
    // A symbolic link at the lock path points at a file that does not exist yet. The create must
    // fail without following the link, so the target is never created.
    fs::create_symlink(target, winmodel::MutexPath(kName));

    EXPECT_EQ(CreateMutexA(nullptr, FALSE, kName), nullptr);
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(MutexTest, LockFileOfAnotherUserIsRefused) {
    // Only root can chown the planted file to another user. The create must then be refused with
    // ERROR_ACCESS_DENIED and leave the file's bytes as they were.
    if (geteuid() != 0) GTEST_SKIP() << "planting another user's file takes root";
    const std::string path = winmodel::MutexPath(kName);
    WriteFileBytes(path, "planted");
    ASSERT_EQ(chown(path.c_str(), kOtherUser, kOtherUser), 0);

    EXPECT_EQ(CreateMutexA(nullptr, FALSE, kName), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadFileBytes(path), "planted");
}

// needsRoot marks the cases that chown. spoil breaks the runtime directory or XDG_RUNTIME_DIR
// before the create and is given the fixture's directory and a second, empty one.
struct RuntimeCase : NamedCase<RuntimeCase> {
    bool needsRoot;
    void (*spoil)(const fs::path& runtime, const fs::path& elsewhere);
};

class UntrustedRuntimeTest : public MutexTest, public ::testing::WithParamInterface<RuntimeCase> {};

TEST_P(UntrustedRuntimeTest, MutexIsRefused) {
    if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "takes root";
    TempDir elsewhere;
    GetParam().spoil(runtime.path(), elsewhere.path());

    EXPECT_EQ(CreateMutexA(nullptr, FALSE, kName), nullptr);
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
    // Nothing may be written through the spoiled setting into the second directory.
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Directories, UntrustedRuntimeTest,
    ::testing::Values(RuntimeCase{"WritableByOthers", false,
                                  [](const fs::path& runtime, const fs::path&) {
                                      // Mode 0777 lets group and others write into the runtime
                                      // directory.
                                      fs::permissions(runtime, fs::perms::all);
                                  }},
                      RuntimeCase{"LinkToADirectory", false,
                                  [](const fs::path& runtime, const fs::path& elsewhere) {
                                      fs::create_directory_symlink(elsewhere, runtime / "link");
                                      // XDG_RUNTIME_DIR now names a symbolic link whose target is
                                      // an ordinary directory.
                                      setenv("XDG_RUNTIME_DIR", (runtime / "link").c_str(), 1);
                                  }},
                      RuntimeCase{"Missing", false,
                                  [](const fs::path& runtime, const fs::path&) {
                                      // A runtime directory that does not exist.
                                      setenv("XDG_RUNTIME_DIR", (runtime / "gone").c_str(), 1);
                                  }},
                      RuntimeCase{"OwnedByAnotherUser", true,
                                  [](const fs::path& runtime, const fs::path&) {
                                      ASSERT_EQ(chown(runtime.c_str(), kOtherUser, kOtherUser), 0);
                                  }}),
    CaseName());

TEST_F(MutexTest, WithoutARuntimeDirectoryAPrivateOneUnderTmpIsUsed) {
    unsetenv("XDG_RUNTIME_DIR");
    // With XDG_RUNTIME_DIR unset, lock files go to a directory under /tmp named after the program
    // and ending in the effective uid, e.g. ending in "-1000" for uid 1000.
    const fs::path expectedDirectory = "/tmp/korvan-" + std::to_string(geteuid());
    EXPECT_EQ(fs::path(winmodel::MutexPath(kName)).parent_path(), expectedDirectory);

    const HANDLE mutex = CreateMutexA(nullptr, FALSE, "Korvan.FallbackTest");
    ASSERT_NE(mutex, nullptr);

    struct stat status {};
    // lstat, not stat, so the directory must be a real directory and not a link; it must be owned
    // by this user.
    ASSERT_EQ(lstat(expectedDirectory.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // 077 masks the group and other permission bits, which must all be clear.
    EXPECT_EQ(status.st_mode & 077, 0u);
    EXPECT_EQ(status.st_uid, geteuid());
    CloseHandle(mutex);
    // The fallback directory is shared across runs, so the lock file is removed to leave nothing
    // behind.
    fs::remove(winmodel::MutexPath("Korvan.FallbackTest"));
}

// A process that holds the mutex until it is killed; killed and reaped at the
// latest when the test ends.
class Holder {
  public:
    // The child creates the mutex and reports over the pipe whether it got it fresh. The parent
    // blocks on the read, so holding() is true only once the child holds the name.
    Holder() {
        int ready[2];
        if (pipe(ready) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            const HANDLE held = CreateMutexA(nullptr, FALSE, kName);
            // 'y' only for a fresh hold; ERROR_ALREADY_EXISTS would mean some other holder.
            const char answer = held != nullptr && GetLastError() == ERROR_SUCCESS ? 'y' : 'n';
            if (write(ready[1], &answer, 1) != 1) _exit(1);
            // The child never returns into the test; it waits until SIGKILL.
            for (;;) pause();
        }
        // The parent closes its write end so that a child dying before it writes gives end of file
        // instead of a read that blocks forever.
        close(ready[1]);
        char answer = 'n';
        m_holding = m_pid > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
    }
    ~Holder() { Kill(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool holding() const { return m_holding; }
    // SIGKILL gives the child no chance to clean up, and waitpid reaps it. Setting m_pid to -1
    // makes a second call, such as the one from the destructor, do nothing.
    void Kill() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

  private:
    pid_t m_pid = -1;
    bool m_holding = false;
};

// The lock file stays behind after the holder is killed, yet the next create reports success: the
// hold ends with the holding process.
TEST_F(MutexTest, KilledHolderDoesNotBlockTheNextStart) {
    Holder holder;
    ASSERT_TRUE(holder.holding());
    const HANDLE whileHeld = CreateMutexA(nullptr, FALSE, kName);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(whileHeld);

    holder.Kill();

    EXPECT_NE(CreateMutexA(nullptr, FALSE, kName), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

// Runs `start` in a child process and returns its exit status, or nullopt
// when it has not ended after `seconds` (it is killed then): a start that
// hangs fails the test instead of hanging it.
std::optional<int> RunBounded(const std::function<int()>& start, double seconds) {
    const pid_t child = fork();
    // _exit skips the atexit handlers and stdio flushes the child inherited from the test process.
    if (child == 0) _exit(start());
    if (child < 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    // Polls every 2 ms without blocking until the child ends or the deadline passes.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A child ended by a signal reports 128 plus the signal's number, as shells do: SIGKILL gives
    // 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A start as the program makes it: 0 when it found another instance running.
int StartSeesAnotherInstance() {
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, kName);
    // Only a handle together with ERROR_ALREADY_EXISTS counts as another instance.
    const bool another = mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
    CloseHandle(mutex);
    return another ? 0 : 1;
}

// With the lock file gone, every start asks the holder over its name; the
// holder answers each, so no start waits, however many there are.
TEST_F(MutexTest, HolderAnswersEveryStartAfterItsLockFileIsRemoved) {
    Holder holder;
    ASSERT_TRUE(holder.holding());
    ASSERT_TRUE(fs::remove(winmodel::MutexPath(kName)));

    // Twenty starts in a row, each in its own child and bounded at 10 seconds, must all see the
    // holder.
    for (int start = 1; start <= 20; ++start) {
        EXPECT_EQ(RunBounded(StartSeesAnotherInstance, 10.0), 0) << "start " << start;
    }
}

// Binds the abstract name an instance of this user would hold, as anyone who
// reads the runtime directory's device and inode can, listens with no room
// in its queue and fills it; runs as another user where the test may switch.
class Squatter {
  public:
    explicit Squatter(const fs::path& runtime) {
        struct stat status {};
        if (stat(runtime.c_str(), &status) != 0) return;
        // The socket name is built from the runtime directory's device and inode, so anyone who
        // can stat that directory can form it.
        const std::string name = "korvan-mutex/" + std::to_string(status.st_dev) + ":" +
                                 std::to_string(status.st_ino) + "/" + kName + ".lock";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path[0] stays zero from the value initialisation, which puts the name in Linux's
        // abstract namespace. The length counts that zero byte and the name, but no terminator.
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        const auto* raw = reinterpret_cast<const sockaddr*>(&address);

        int ready[2];
        if (pipe(ready) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            // As root the child drops to the other user before binding; if that fails it exits and
            // squatting() stays false.
            if (geteuid() == 0 && setuid(kOtherUser) != 0) _exit(1);
            const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
            const int filler = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            const int overflow = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            // Listens with backlog 0, and a nonblocking filler connects to take up the queue. full
            // is true only if a second nonblocking connect is then turned away with EAGAIN.
            const bool full = bind(listener, raw, length) == 0 && listen(listener, 0) == 0 &&
                              connect(filler, raw, length) == 0 &&
                              connect(overflow, raw, length) != 0 && errno == EAGAIN;
            const char answer = full ? 'y' : 'n';
            if (write(ready[1], &answer, 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(ready[1]);
        char answer = 'n';
        m_squatting = m_pid > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
    }
    ~Squatter() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    Squatter(const Squatter&) = delete;
    Squatter& operator=(const Squatter&) = delete;

    bool squatting() const { return m_squatting; }

  private:
    pid_t m_pid = -1;
    bool m_squatting = false;
};

// The start must not take the squatter for another instance, so it exits with status 1, and it
// must finish in under a second even though the squatter's queue is full.
TEST_F(MutexTest, SquatterWithAFullQueueNeitherHoldsUpNorKeepsOutAStart) {
    Squatter squatter(runtime.path());
    ASSERT_TRUE(squatter.squatting());

    const auto started = std::chrono::steady_clock::now();
    const std::optional<int> seesAnother = RunBounded(StartSeesAnotherInstance, 10.0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(seesAnother, 1) << "the squatter kept the start out or hung it";
    EXPECT_LT(took.count(), 1.0);
}

}  // namespace
