// The report file as the append (framework/file_append.cpp) sees it: the few
// questions the algorithm asks of the system, answered by each system's
// implementation (platform/posix/, platform/win/).
#ifndef KORVAN_PLATFORM_APPEND_TARGET_H
#define KORVAN_PLATFORM_APPEND_TARGET_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

/// An open report file. Every operation returns an empty string on success,
/// else the system's reason.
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

/// Why a report may not go into a file the program keeps for itself, or
/// into the folder it keeps one in (the clock library's state): written
/// there, it would break what the program keeps.
inline constexpr const char* kOwnFileReason = "One of the program's own files";

/// Opens `path` for the append: refuses anything but a regular disk file.
/// Null with `reason` set when it cannot.
std::unique_ptr<AppendTarget> OpenAppendTarget(const std::string& path, std::string& reason);

}  // namespace platform

#endif  // KORVAN_PLATFORM_APPEND_TARGET_H
