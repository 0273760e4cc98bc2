// Appending to a file, the one file operation the program needs: the report
// file. The algorithm is written once (file_append.cpp); each provider opens
// the file and answers the few questions it asks of the system (winmodel/ on
// Linux, winnative/ on Windows).
#ifndef KORVAN_FRAMEWORK_FILE_APPEND_H
#define KORVAN_FRAMEWORK_FILE_APPEND_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

/// The end-of-file mark of old text files, which an append writes over.
constexpr char kCtrlZ = 26;

/// Appends `bytes` to the regular file at `path`, creating it when missing.
/// Bytes that other processes append at the same time are never lost or
/// overwritten; a Ctrl-Z that still ends the file is written over; a failed
/// write removes only this run's bytes (and a file this run created).
/// Returns an empty string on success, else the reason.
std::string AppendBytesToFile(const std::string& path, const std::string& bytes);

/// An open report file as the append sees it. Every operation returns an
/// empty string on success, else the system's reason.
class AppendTarget {
  public:
    virtual ~AppendTarget() = default;

    /// Keeps every other appender that takes the same lock out until Close.
    virtual std::string Lock() = 0;
    virtual std::string Size(int64_t& size) = 0;
    virtual std::string ReadByte(int64_t offset, char& byte) = 0;
    /// Refuses in advance what would fail half-way: room on the disk, a
    /// limit on the file's size. Nothing of the file changes.
    virtual std::string Reserve(int64_t offset, int64_t length) = 0;
    /// One write at the file's end as it is at that moment, wherever others
    /// have moved it: sets where the bytes landed and how many were written.
    virtual std::string AppendAtEnd(const char* data, std::size_t size, int64_t& landedAt,
                                    std::size_t& written) = 0;
    /// Writes over one existing byte.
    virtual std::string OverwriteByte(int64_t offset, char byte) = 0;
    /// Cuts the file to `newSize` only while it is `expectedSize` long:
    /// sets `cut` to whether it did.
    virtual std::string CutBackIfSizeIs(int64_t expectedSize, int64_t newSize, bool& cut) = 0;
    /// Whether the open created the file.
    virtual bool Created() const = 0;
    /// Removes the file this run created while it is still empty and still
    /// under its name.
    virtual void RemoveIfEmpty() = 0;
    /// Releases the lock and the file.
    virtual std::string Close() = 0;
};

/// Opens `path` for the append: refuses anything but a regular disk file.
/// Null with `reason` set when it cannot. Each provider implements it.
std::unique_ptr<AppendTarget> OpenAppendTarget(const std::string& path, std::string& reason);

/// The append itself, over an opened target (tests drive it through a
/// stand-in that plays the other writers).
std::string AppendToTarget(AppendTarget& file, const std::string& bytes);

#endif  // KORVAN_FRAMEWORK_FILE_APPEND_H
