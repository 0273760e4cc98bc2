// The user's runtime folder: the session's when the system names one, else a
// private one of the program's own, else none.
#include "platform/runtime_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// One case: the value to give XDG_RUNTIME_DIR, the owner passed in, and the path expected back
// along with whether it is the private fallback.
struct FolderCase {
    const char* name;
    const char* runtimeVariable;  // null: unset
    const char* owner;
    std::string expectedPath;
    bool expectedFallback;
};

// The constructor saves XDG_RUNTIME_DIR and the destructor restores it, or unsets it if it was
// unset, so that one case's setting never reaches later tests.
class RuntimeFolderTest : public ::testing::TestWithParam<FolderCase> {
  protected:
    RuntimeFolderTest() {
        if (const char* previous = std::getenv("XDG_RUNTIME_DIR")) m_saved = previous;
    }
    ~RuntimeFolderTest() override {
        if (m_saved) {
            setenv("XDG_RUNTIME_DIR", m_saved->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

  private:
    std::optional<std::string> m_saved;
};

// The fallback expected for the owner korvan: for example, "/tmp/korvan-1000" for effective uid
// 1000.
const std::string kPrivate = "/tmp/korvan-" + std::to_string(geteuid());

TEST_P(RuntimeFolderTest, IsTheSessionsAbsoluteFolderElseTheOwnersElseNone) {
    const FolderCase& c = GetParam();
    if (c.runtimeVariable != nullptr) {
        setenv("XDG_RUNTIME_DIR", c.runtimeVariable, 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
    const platform::RuntimeFolder folder = platform::UserRuntimeFolder(c.owner);
    EXPECT_EQ(folder.path, c.expectedPath);
    EXPECT_EQ(folder.privateFallback, c.expectedFallback);
}

// An absolute session folder wins, even with an empty owner. An unset, empty or relative variable
// gives the owner's private folder. With neither a session folder nor an owner, the path is empty
// and not a fallback. The lambda names each case by its name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeFolderTest,
    ::testing::Values(FolderCase{"Session", "/run/user/1000", "korvan", "/run/user/1000", false},
                      FolderCase{"SessionWithoutOwner", "/run/user/1000", "", "/run/user/1000",
                                 false},
                      FolderCase{"Unset", nullptr, "korvan", kPrivate, true},
                      FolderCase{"Empty", "", "korvan", kPrivate, true},
                      FolderCase{"Relative", "run/user", "korvan", kPrivate, true},
                      FolderCase{"NeitherSessionNorOwner", nullptr, "", "", false}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
