// The report file on Windows: what the append (framework/file_append.cpp)
// asks of the system.
//
// The lock is a byte-range lock on the file from its last byte on. Windows
// enforces such locks on every process, so while it is held no other writer,
// whether it locks or not, can write there: its write fails instead of being
// overwritten, and the file's end cannot move under this run.
#include "platform/append_target.h"
#include "platform/doubling_pauses.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "platform/win/wide_path.h"

namespace platform {
namespace {

constexpr const char* kNotRegularFile = "Not a regular file";
// How long to wait for another writer's lock on the report file before
// giving up: one that holds it for this long is stuck, and the run must not
// hang.
constexpr DWORD kAppendLockPatienceMs = 10000;
// The lock reaches to the largest offset a file can have.
constexpr int64_t kLockEnd = INT64_MAX;
// A virus scanner, an indexer or a backup may hold the file open without
// sharing for a moment: the open is tried again, with waits that double up
// to the longest, until all the opens of one append have waited this long.
constexpr std::chrono::milliseconds kFirstSharingPause{5};
constexpr std::chrono::milliseconds kLongestSharingPause{250};
constexpr std::chrono::milliseconds kSharingPatience{2000};

// The same words as on every other system for the reasons a user meets.
std::string Reason(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return "No such file or directory";
        case ERROR_ACCESS_DENIED:
            return "Permission denied";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return "No space left on device";
        case ERROR_FILENAME_EXCED_RANGE:
            return "File name too long";
        case ERROR_WRITE_PROTECT:
            return "Read-only file system";
        case ERROR_LOCK_VIOLATION:
        case ERROR_SHARING_VIOLATION:
            return "Locked by another program";
        default:
            break;
    }
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason.empty() ? "Error " + std::to_string(error) : reason;
}

std::string LastReason() {
    return Reason(GetLastError());
}

OVERLAPPED At(int64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    return at;
}

class WindowsAppendTarget final : public AppendTarget {
  public:
    WindowsAppendTarget(HANDLE file, bool created) : m_file(file), m_created(created) {}
    ~WindowsAppendTarget() override {
        if (m_file != INVALID_HANDLE_VALUE) Close();
    }
    WindowsAppendTarget(const WindowsAppendTarget&) = delete;
    WindowsAppendTarget& operator=(const WindowsAppendTarget&) = delete;

    std::string Lock() override {
        const DWORD start = GetTickCount();
        for (;;) {
            int64_t size = 0;
            if (std::string reason = Size(size); !reason.empty()) return reason;
            const int64_t from = size > 0 ? size - 1 : 0;
            if (TryLock(from)) {
                // Someone may have appended between reading the size and
                // locking: then the lock must start further on.
                int64_t now = 0;
                if (std::string reason = Size(now); !reason.empty()) return reason;
                if (now == size) return {};
                Unlock();
            } else if (GetLastError() != ERROR_LOCK_VIOLATION) {
                return LastReason();
            }
            if (GetTickCount() - start > kAppendLockPatienceMs) return Reason(ERROR_LOCK_VIOLATION);
            Sleep(5);
        }
    }

    std::string Size(int64_t& size) override {
        LARGE_INTEGER value{};
        if (!GetFileSizeEx(m_file, &value)) return LastReason();
        size = value.QuadPart;
        return {};
    }

    std::string ReadByte(int64_t offset, char& byte) override {
        OVERLAPPED at = At(offset);
        DWORD got = 0;
        if (!ReadFile(m_file, &byte, 1, &got, &at) && GetLastError() != ERROR_HANDLE_EOF) {
            return LastReason();
        }
        if (got == 0) byte = 0;
        return {};
    }

    // The range lock keeps the end still, so a failed write is always taken
    // back whole: nothing to refuse in advance.
    std::string Reserve(int64_t, int64_t) override { return {}; }

    std::string AppendAtEnd(const char* data, std::size_t size, int64_t& landedAt,
                            std::size_t& written) override {
        written = 0;
        if (std::string reason = Size(landedAt); !reason.empty()) return reason;
        OVERLAPPED at = At(landedAt);
        DWORD done = 0;
        const BOOL ok = WriteFile(m_file, data, static_cast<DWORD>(size), &done, &at);
        const DWORD error = GetLastError();
        written = done;
        if (!ok) return Reason(error);
        if (written < size) return Reason(ERROR_DISK_FULL);
        return {};
    }

    std::string OverwriteByte(int64_t offset, char byte) override {
        OVERLAPPED at = At(offset);
        DWORD done = 0;
        if (!WriteFile(m_file, &byte, 1, &done, &at)) return LastReason();
        return done == 1 ? std::string() : Reason(ERROR_DISK_FULL);
    }

    std::string CutBackIfSizeIs(int64_t expectedSize, int64_t newSize, bool& cut) override {
        cut = false;
        int64_t size = 0;
        if (std::string reason = Size(size); !reason.empty()) return reason;
        if (size != expectedSize) return {};
        LARGE_INTEGER end{};
        end.QuadPart = newSize;
        if (!SetFilePointerEx(m_file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(m_file)) {
            return LastReason();
        }
        cut = true;
        return {};
    }

    bool Created() const override { return m_created; }

    void RemoveIfEmpty() override {
        int64_t size = 0;
        if (!Size(size).empty() || size != 0) return;
        // Removed when closed, under whatever name the file has by then.
        FILE_DISPOSITION_INFO remove{};
        remove.DeleteFile = TRUE;
        SetFileInformationByHandle(m_file, FileDispositionInfo, &remove, sizeof remove);
    }

    std::string Close() override {
        if (m_locked) Unlock();
        const HANDLE file = m_file;
        m_file = INVALID_HANDLE_VALUE;
        return CloseHandle(file) ? std::string() : LastReason();
    }

  private:
    bool TryLock(int64_t from) {
        const uint64_t length = static_cast<uint64_t>(kLockEnd - from);
        OVERLAPPED at = At(from);
        m_locked = LockFileEx(m_file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                              static_cast<DWORD>(length & 0xFFFFFFFFu),
                              static_cast<DWORD>(length >> 32), &at);
        if (m_locked) m_lockFrom = from;
        return m_locked;
    }

    void Unlock() {
        const uint64_t length = static_cast<uint64_t>(kLockEnd - m_lockFrom);
        OVERLAPPED at = At(m_lockFrom);
        UnlockFileEx(m_file, 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
                     static_cast<DWORD>(length >> 32), &at);
        m_locked = false;
    }

    HANDLE m_file;
    bool m_created;
    bool m_locked = false;
    int64_t m_lockFrom = 0;
};

HANDLE OpenOnce(const std::wstring& path, DWORD disposition, DWORD access) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// `waited` counts the waits of every open of one append; each open starts
// its pauses afresh, within what is left of the patience.
HANDLE OpenReport(const std::wstring& path, DWORD disposition, DWORD access,
                  std::chrono::milliseconds& waited) {
    platform::DoublingPauses pauses(kFirstSharingPause, kLongestSharingPause,
                                    kSharingPatience - waited);
    for (;;) {
        const HANDLE file = OpenOnce(path, disposition, access);
        std::optional<std::chrono::milliseconds> pause;
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION ||
            !(pause = pauses.Next())) {
            waited += pauses.Waited();
            return file;
        }
        Sleep(static_cast<DWORD>(pause->count()));
    }
}

bool IsReadOnlyVolume(const std::wstring& path) {
    std::wstring volume(path.size() + 1, L'\0');
    DWORD flags = 0;
    return GetVolumePathNameW(path.c_str(), volume.data(), static_cast<DWORD>(volume.size())) &&
           GetVolumeInformationW(volume.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr,
                                 0) &&
           (flags & FILE_READ_ONLY_VOLUME) != 0;
}

// Windows refuses a folder and a read-only medium with the same error as a
// file the user may not write: told apart here, they read as on Linux.
std::string OpenRefusal(const std::wstring& path, DWORD error) {
    if (error == ERROR_ACCESS_DENIED) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return "Is a directory";
        }
        if (IsReadOnlyVolume(path)) return Reason(ERROR_WRITE_PROTECT);
    }
    return Reason(error);
}

// A file or folder as the system identifies it, whatever the path to it.
struct FileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(HANDLE object) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(object, &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// The lists of open handles that the system gives (facts of its native
// interface): a process's own from Windows 8 on, and the system-wide one,
// which Wine keeps and older systems give.
constexpr ULONG kProcessHandleList = 51;
constexpr ULONG kSystemHandleList = 64;
constexpr LONG kListTooSmall = static_cast<LONG>(0xC0000004);
struct ProcessHandleEntry {
    HANDLE handle;
    ULONG_PTR handleCount;
    ULONG_PTR pointerCount;
    ULONG access;
    ULONG typeIndex;
    ULONG attributes;
    ULONG reserved;
};
struct SystemHandleEntry {
    void* object;
    ULONG_PTR processId;
    ULONG_PTR handle;
    ULONG access;
    USHORT backTraceIndex;
    USHORT typeIndex;
    ULONG attributes;
    ULONG reserved;
};
struct HandleListHeader {
    ULONG_PTR count;
    ULONG_PTR reserved;
};

// Asks `query` for a list, growing the buffer until it fits; empty when the
// system gives none.
template <typename Query>
std::vector<unsigned char> HandleList(Query query) {
    constexpr std::size_t kLargestList = std::size_t{1} << 28;
    std::vector<unsigned char> list(std::size_t{1} << 16);
    while (list.size() <= kLargestList) {
        ULONG needed = 0;
        const LONG status = query(list.data(), static_cast<ULONG>(list.size()), &needed);
        if (status == 0) return list;
        if (status != kListTooSmall) return {};
        list.resize(std::max<std::size_t>(list.size() * 2, needed + 4096));
    }
    return {};
}

template <typename Entry>
const Entry* Entries(const std::vector<unsigned char>& list, std::size_t& count) {
    const auto* header = reinterpret_cast<const HandleListHeader*>(list.data());
    const std::size_t room = (list.size() - sizeof(HandleListHeader)) / sizeof(Entry);
    count = std::min<std::size_t>(header->count, room);
    return reinterpret_cast<const Entry*>(list.data() + sizeof(HandleListHeader));
}

std::vector<HANDLE> OpenHandles() {
    using QueryProcess = LONG(WINAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);
    using QuerySystem = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return {};
    // Through a plain function pointer, as the compiler asks for a cast
    // between function types.
    const auto queryProcess = reinterpret_cast<QueryProcess>(
        reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtQueryInformationProcess")));
    const auto querySystem = reinterpret_cast<QuerySystem>(
        reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtQuerySystemInformation")));
    std::vector<HANDLE> handles;
    std::size_t count = 0;
    if (queryProcess != nullptr) {
        const auto list = HandleList([queryProcess](void* buffer, ULONG size, ULONG* needed) {
            return queryProcess(GetCurrentProcess(), kProcessHandleList, buffer, size, needed);
        });
        if (!list.empty()) {
            const auto* entries = Entries<ProcessHandleEntry>(list, count);
            for (std::size_t i = 0; i < count; ++i) handles.push_back(entries[i].handle);
            return handles;
        }
    }
    if (querySystem != nullptr) {
        const auto list = HandleList([querySystem](void* buffer, ULONG size, ULONG* needed) {
            return querySystem(kSystemHandleList, buffer, size, needed);
        });
        if (!list.empty()) {
            const auto* entries = Entries<SystemHandleEntry>(list, count);
            const ULONG_PTR self = GetCurrentProcessId();
            for (std::size_t i = 0; i < count; ++i) {
                if (entries[i].processId == self) {
                    handles.push_back(reinterpret_cast<HANDLE>(entries[i].handle));
                }
            }
        }
    }
    return handles;
}

// Where the program keeps files for itself, such as the clock library's
// lock and the folder its state lies in: the files and folders open on
// handles that this process made and passes on to no program (an inherited
// handle, such as a redirected output, is the caller's). A report written
// among them would break what the program keeps there.
class OwnFiles {
  public:
    OwnFiles() {
        for (HANDLE handle : OpenHandles()) {
            DWORD flags = 0;
            if (!GetHandleInformation(handle, &flags) || (flags & HANDLE_FLAG_INHERIT) != 0 ||
                GetFileType(handle) != FILE_TYPE_DISK) {
                continue;
            }
            if (const auto identity = IdentityOf(handle)) m_kept.push_back(*identity);
        }
    }

    bool Holds(const FileIdentity& identity) const {
        return std::find(m_kept.begin(), m_kept.end(), identity) != m_kept.end();
    }

    /// Whether the folder that the full path `path` lies in is one of them,
    /// and so every file in it the program's.
    bool HoldsFolderOf(const std::wstring& path) const {
        const std::size_t slash = path.find_last_of(L'\\');
        if (slash == std::wstring::npos || m_kept.empty()) return false;
        std::wstring folder = path.substr(0, slash);
        // "C:" alone would be the drive's current folder, not its root.
        if (!folder.empty() && folder.back() == L':') folder += L'\\';
        const HANDLE handle =
            CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return false;
        const auto identity = IdentityOf(handle);
        CloseHandle(handle);
        return identity && Holds(*identity);
    }

  private:
    std::vector<FileIdentity> m_kept;
};

}  // namespace

std::unique_ptr<AppendTarget> OpenAppendTarget(const std::string& path, std::string& reason) {
    // Names such as NUL, CON, CONOUT$, AUX or COM1 (with any extension, in
    // any folder) name a device, which has no end to append at. Decided by
    // the name, before the open: opening a serial port raises its lines.
    const std::wstring full = winpath::FullPath(winpath::Wide(path));
    if (!full.empty() && !winpath::IsFileSystemPath(full)) {
        reason = kNotRegularFile;
        return nullptr;
    }
    // Taken before the report is opened, so that it holds only the program's.
    const OwnFiles own;
    // Refused before anything is made there, where the name shows it.
    if (own.HoldsFolderOf(full)) {
        reason = kOwnFileReason;
        return nullptr;
    }
    const std::wstring systemPath = winpath::SystemPath(path);
    // First as a new file, to know whether this run created it (and may
    // remove it again); an existing one needs no right to delete.
    bool created = true;
    bool madeNow = true;
    std::chrono::milliseconds waited{0};
    HANDLE file = OpenReport(systemPath, CREATE_NEW, GENERIC_READ | GENERIC_WRITE | DELETE, waited);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
        created = false;
        madeNow = false;
        file = OpenReport(systemPath, OPEN_EXISTING, GENERIC_READ | GENERIC_WRITE, waited);
        // Removed meanwhile: made anew, but not counted as this run's.
        if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
            file = OpenReport(systemPath, OPEN_ALWAYS, GENERIC_READ | GENERIC_WRITE, waited);
            madeNow = file != INVALID_HANDLE_VALUE && GetLastError() != ERROR_ALREADY_EXISTS;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        reason = OpenRefusal(systemPath, GetLastError());
        return nullptr;
    }
    // A pipe reached through a share, or a FIFO under Wine, has a file
    // system's name: its handle tells what it is.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        reason = kNotRegularFile;
        return nullptr;
    }
    // Reached through a link: the file itself, or the folder the link led
    // to, may be the program's own.
    const auto identity = IdentityOf(file);
    const std::wstring reached = winpath::FinalPath(file);
    if ((identity && own.Holds(*identity)) || (!reached.empty() && own.HoldsFolderOf(reached))) {
        LARGE_INTEGER size{};
        const bool empty = GetFileSizeEx(file, &size) && size.QuadPart == 0;
        CloseHandle(file);
        // What this open made there goes again, before the library meets it.
        if (madeNow && empty && !reached.empty()) DeleteFileW(reached.c_str());
        reason = kOwnFileReason;
        return nullptr;
    }
    return std::make_unique<WindowsAppendTarget>(file, created);
}

}  // namespace platform
