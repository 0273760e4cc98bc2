// Regression: a device file that was a FIFO made the library's start wait
// forever for a writer, and with it every program that loads the library.
// Nothing but a regular file is read: a device is refused before it is
// opened, however the path reaches it.
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/clocksim/clocksim_fixture.h"

namespace clocksim_test {
namespace {

TEST_F(ClockSimTest, DeviceFileThatIsNoRegularFileIsRefusedWithoutHanging) {
    const std::string fifo = m_scratch + "/devices.toml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string linkToFifo = m_scratch + "/link.toml";
    std::filesystem::create_symlink(fifo, linkToFifo);
    const struct {
        const char* label;
        std::string path;
    } cases[] = {
        {"a FIFO", fifo},
        {"a symbolic link to a FIFO", linkToFifo},
        {"a character device", "/dev/null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        setenv("TAVOCLOCK_DEVICES", c.path.c_str(), 1);

        // In a second process, so that a regression fails the test instead of stalling it.
        RunningProcess probe = StartProbe({"get", "0"});
        pollfd output{probe.outputFd(), POLLIN, 0};
        const int ready = poll(&output, 1, 20000);
        if (ready == 0) kill(probe.pid(), SIGKILL);
        const ProcessResult result = probe.Finish();
        ASSERT_NE(ready, 0) << "the library's start still waits on " << c.path;
        EXPECT_EQ(result.exitCode, 3) << "the library refuses to start";

        EXPECT_EQ(StartFailure(), c.path + ": is not a regular file");
        EXPECT_FALSE(std::filesystem::exists(m_stateDir));
    }
}

}  // namespace
}  // namespace clocksim_test
