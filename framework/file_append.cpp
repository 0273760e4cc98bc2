// The report file's append, written once over the provider's file operations.
//
// Other Korvans take the same lock, so they append one after the other.
// Writers that take no lock (a shell's ">>", an editor) are never written
// over: this run's bytes go to the end as it is at the moment of the write,
// the only existing byte ever written over is a trailing Ctrl-Z, and that
// only when this run's bytes landed right after it, so that nobody appended
// in between. A failed write takes back only this run's bytes, and only
// while nothing follows them. Where locks bind no one else (Linux), a writer
// without the lock could still append between that check and the cut; room
// and size limits are checked before the first byte, so that a roll-back,
// and with it this window, is rare.
#include "framework/file_append.h"

namespace {

// When a writer that took no lock appended between the report's first byte
// and the rest, and more after that, the report can neither be finished nor
// taken back without cutting into theirs.
constexpr const char* kInterleaved = "Another program wrote to the file at the same time";

// Takes back `count` bytes of this run written at `start`, but only while
// they still end the file: bytes others appended after them are never cut.
bool TakeBack(AppendTarget& file, int64_t start, std::size_t count) {
    if (count == 0) return true;
    bool cut = false;
    return file.CutBackIfSizeIs(start + static_cast<int64_t>(count), start, cut).empty() && cut;
}

// Appends `size` bytes in one write; when it fails, takes back what landed.
std::string AppendWhole(AppendTarget& file, const char* data, std::size_t size, int64_t& landedAt) {
    std::size_t written = 0;
    const std::string reason = file.AppendAtEnd(data, size, landedAt, written);
    if (!reason.empty()) TakeBack(file, landedAt, written);
    return reason;
}

std::string AppendLocked(AppendTarget& file, const std::string& bytes) {
    int64_t size = 0;
    std::string reason = file.Size(size);
    if (!reason.empty()) return reason;
    char last = 0;
    if (size > 0 && !(reason = file.ReadByte(size - 1, last)).empty()) return reason;

    if (bytes.size() <= 1) {
        // Nothing to put behind a Ctrl-Z: it is cut instead, but only while
        // it is still the last byte.
        if (last == kCtrlZ) {
            bool cut = false;
            if (!(reason = file.CutBackIfSizeIs(size, size - 1, cut)).empty()) return reason;
            size -= cut ? 1 : 0;
            last = 0;
        }
        if (bytes.empty()) return {};
    }
    // A trailing Ctrl-Z is written over by the report's first byte rather
    // than cut, so nothing ever has to be cut in front of others' bytes.
    const bool overCtrlZ = last == kCtrlZ;
    const std::size_t skipped = overCtrlZ ? 1 : 0;
    reason = file.Reserve(size, static_cast<int64_t>(bytes.size() - skipped));
    if (!reason.empty()) return reason;

    int64_t landedAt = 0;
    reason = AppendWhole(file, bytes.data() + skipped, bytes.size() - skipped, landedAt);
    if (!reason.empty() || !overCtrlZ) return reason;
    if (landedAt == size) {
        // Nothing came between: the Ctrl-Z is still the last byte before ours.
        reason = file.OverwriteByte(size - 1, bytes[0]);
        if (!reason.empty()) TakeBack(file, landedAt, bytes.size() - 1);
        return reason;
    }
    // Someone appended after the Ctrl-Z meanwhile: it no longer ends the
    // file and stays. The report goes again, whole, after everything.
    if (!TakeBack(file, landedAt, bytes.size() - 1)) return kInterleaved;
    return AppendWhole(file, bytes.data(), bytes.size(), landedAt);
}

}  // namespace

std::string AppendToTarget(AppendTarget& file, const std::string& bytes) {
    const std::string locked = file.Lock();
    if (!locked.empty()) return locked;
    const std::string reason = AppendLocked(file, bytes);
    // Still under the lock, so no other Korvan is writing into it.
    if (!reason.empty() && file.Created()) file.RemoveIfEmpty();
    return reason;
}

std::string AppendBytesToFile(const std::string& path, const std::string& bytes) {
    std::string reason;
    const std::unique_ptr<AppendTarget> file = platform::OpenAppendTarget(path, reason);
    if (!file) return reason;
    reason = AppendToTarget(*file, bytes);
    const std::string closed = file->Close();
    return reason.empty() ? closed : reason;
}
