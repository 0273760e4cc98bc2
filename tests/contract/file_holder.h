// What another program does to the state folder's files, as each system
// lets it: holds the lock, or keeps a file open so that others must wait.
#ifndef KORVAN_TESTS_CONTRACT_FILE_HOLDER_H
#define KORVAN_TESTS_CONTRACT_FILE_HOLDER_H

#include <chrono>
#include <memory>
#include <string>

/// Released when destroyed.
class FileHold {
  public:
    virtual ~FileHold() = default;
};

/// Holds the first byte of the lock file at `path` as another Korvan
/// changing the state does. Null when it cannot.
std::unique_ptr<FileHold> HoldStateLock(const std::string& path);

/// Keeps the file at `path` open as a virus scanner or an indexer does: on
/// Windows shared with nobody, so every other open of it fails meanwhile.
/// Null when it cannot.
std::unique_ptr<FileHold> HoldFileOpen(const std::string& path);

/// Releases `hold` after `delay`, on a thread of its own that the returned
/// object waits for when destroyed.
std::unique_ptr<FileHold> ReleaseLater(std::unique_ptr<FileHold> hold,
                                       std::chrono::milliseconds delay);

#endif  // KORVAN_TESTS_CONTRACT_FILE_HOLDER_H
