#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "tests/contract/file_holder.h"

namespace {

class DescriptorHold final : public FileHold {
  public:
    explicit DescriptorHold(int fd) : m_fd(fd) {}
    ~DescriptorHold() override { close(m_fd); }
    DescriptorHold(const DescriptorHold&) = delete;
    DescriptorHold& operator=(const DescriptorHold&) = delete;

  private:
    int m_fd;
};

class LaterRelease final : public FileHold {
  public:
    LaterRelease(std::unique_ptr<FileHold> hold, std::chrono::milliseconds delay)
        : m_thread([hold = std::move(hold), delay]() mutable {
              std::this_thread::sleep_for(delay);
              hold.reset();
          }) {}
    ~LaterRelease() override { m_thread.join(); }
    LaterRelease(const LaterRelease&) = delete;
    LaterRelease& operator=(const LaterRelease&) = delete;

  private:
    std::thread m_thread;
};

}  // namespace

std::unique_ptr<FileHold> ReleaseLater(std::unique_ptr<FileHold> hold,
                                       std::chrono::milliseconds delay) {
    return std::make_unique<LaterRelease>(std::move(hold), delay);
}

std::unique_ptr<FileHold> HoldStateLock(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // An open-file-description lock: it keeps out other opens of this very
    // process too, as the record lock of another program would.
    struct flock first {};
    first.l_type = F_WRLCK;
    first.l_whence = SEEK_SET;
    first.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &first) != 0) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<DescriptorHold>(fd);
}

// Nothing here can keep a file from others: an open file is all it takes.
std::unique_ptr<FileHold> HoldFileOpen(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<DescriptorHold>(fd);
}
