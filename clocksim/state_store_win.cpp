// The state store's hooks on Windows: a per-user folder, a lock file held with
// LockFileEx, and a temporary file moved over the state file for atomic
// replacement. Reparse points (symbolic links, junctions) are never followed,
// and the folder and files must belong to this user where the volume records
// owners at all. Whether other users may write the folder is left to its
// access list: a folder the library creates under %LOCALAPPDATA% inherits
// that folder's private one.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: these depend on its types.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "clocksim/state_store_core.h"
#include "platform/win/wide_path.h"

namespace clocksim {
namespace {

// Where a refused change is told when the program has no standard error
// (started from Explorer, a shortcut or the Task Scheduler): beside the
// state, kept below the limit by starting it anew.
constexpr const char* kRefusalLogName = "refused.log";
constexpr std::uint64_t kRefusalLogLimit = 1 << 20;

std::string SystemMessage(DWORD error) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : std::string();
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    if (message.empty()) message = "system error " + std::to_string(error);
    return message;
}

std::string ErrorFault(const char* action, DWORD error = GetLastError()) {
    return std::string(action) + ": " + SystemMessage(error);
}

// Errors of a file that another program (a virus scanner, an indexer) holds
// open for a moment: an access tried again soon may succeed.
bool IsTransient(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_LOCK_VIOLATION;
}

// The outcome of a write that failed with the last error.
WriteOutcome WriteRefused(const char* action, std::string& fault) {
    const DWORD error = GetLastError();
    fault = ErrorFault(action, error);
    return IsTransient(error) ? WriteOutcome::kBusy : WriteOutcome::kFailed;
}

class Handle {
  public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Reset(); }
    HANDLE get() const { return m_handle; }
    void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (valid()) CloseHandle(m_handle);
        m_handle = handle;
    }
    HANDLE Release() {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle;
    }
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }

  private:
    HANDLE m_handle;
};

std::string SidText(PSID sid) {
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return "an unknown user";
    std::string result = text;
    LocalFree(text);
    return result;
}

// The accounts whose files count as this user's: the user, and the owner the
// user's token gives new files (Administrators, when elevated).
class ThisUser {
  public:
    ThisUser() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        m_user = TokenPart(token, TokenUser);
        m_owner = TokenPart(token, TokenOwner);
        CloseHandle(token);
    }

    PSID User() const {
        return m_user.empty() ? nullptr
                              : reinterpret_cast<const TOKEN_USER*>(m_user.data())->User.Sid;
    }

    bool Owns(PSID sid) const {
        if (EqualSid(sid, User())) return true;
        return !m_owner.empty() &&
               EqualSid(sid, reinterpret_cast<const TOKEN_OWNER*>(m_owner.data())->Owner);
    }

  private:
    static std::vector<unsigned char> TokenPart(HANDLE token, TOKEN_INFORMATION_CLASS part) {
        DWORD size = 0;
        GetTokenInformation(token, part, nullptr, 0, &size);
        std::vector<unsigned char> bytes(size);
        if (size == 0 || !GetTokenInformation(token, part, bytes.data(), size, &size)) return {};
        return bytes;
    }

    std::vector<unsigned char> m_user;
    std::vector<unsigned char> m_owner;
};

// Empty when the object belongs to this user, or when its volume keeps no
// owners (FAT) and so cannot say.
std::string OwnershipFault(HANDLE object) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                        nullptr, nullptr, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) return ErrorFault("cannot read its owner", error);
    std::string fault;
    const ThisUser user;
    if (owner != nullptr && user.User() != nullptr && !user.Owns(owner)) {
        fault = ForeignOwnerFault(SidText(owner), SidText(user.User()));
    }
    LocalFree(descriptor);
    return fault;
}

bool IsReparsePoint(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

const char* const kLinkFault = "is a symbolic link or junction, which is never followed";

// Opens a file of the state folder itself, never what a reparse point names.
HANDLE OpenInFolder(const std::wstring& path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(path.c_str(), access, share, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Empty when `file` is a plain file of this user.
std::string PlainFileFault(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
    if (!GetFileInformationByHandle(file, &info)) return ErrorFault("cannot examine");
    if (IsReparsePoint(info.dwFileAttributes)) return kLinkFault;
    if (GetFileType(file) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return "is not a regular file";
    }
    return OwnershipFault(file);
}

std::uint64_t Joined(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

FileVersion VersionOf(const BY_HANDLE_FILE_INFORMATION& info) {
    FileVersion version;
    version.volume = info.dwVolumeSerialNumber;
    version.file = Joined(info.nFileIndexHigh, info.nFileIndexLow);
    version.size = Joined(info.nFileSizeHigh, info.nFileSizeLow);
    version.written = static_cast<std::int64_t>(
        Joined(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    return version;
}

class WindowsStateStore final : public StateStoreCore {
  public:
    WindowsStateStore(const std::string& directory, HANDLE directoryHandle)
        : StateStoreCore(directory),
          m_directory(directoryHandle),
          m_lockPath(winpath::SystemPath(PathInFolder(kLockName))),
          m_tempPath(winpath::SystemPath(PathInFolder(kTempName))),
          m_statePath(winpath::SystemPath(FilePath())),
          m_folderFinalPath(winpath::Narrow(winpath::FinalPath(m_directory.get()))) {}

    bool OpenLockFile(std::string& fault) override {
        RetryWhileBusy(
            [&] {
                m_lock.Reset(OpenOrCreate(m_lockPath, GENERIC_READ | GENERIC_WRITE | READ_CONTROL,
                                          kLockName, fault));
                return !m_lock.valid() && IsTransient(GetLastError());
            },
            fault);
        return m_lock.valid();
    }

    void Unlock() override {
        OVERLAPPED whole{};
        UnlockFileEx(m_lock.get(), 0, 1, 0, &whole);
    }

    // Standard error where the program has one; else the debugger's output
    // (DebugView shows it) and refused.log in the state folder.
    void ReportRefusal(const std::string& reason) override {
        if (HasStandardError()) {
            // A full disk or a pipe whose reader has gone shows only in the
            // stream's error flag: the calls themselves report success.
            std::fprintf(stderr, "tavoclocklib: %s\n", reason.c_str());
            std::fflush(stderr);
            if (!std::ferror(stderr)) return;
            std::clearerr(stderr);
        }
        OutputDebugStringA(("tavoclocklib: " + reason + "\n").c_str());
        SYSTEMTIME now{};
        GetLocalTime(&now);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u ", now.wYear, now.wMonth,
                      now.wDay, now.wHour, now.wMinute, now.wSecond);
        AppendToRefusalLog(stamp + reason + "\r\n");
    }

  protected:
    // The byte that the Linux build locks too: Wine turns this lock into a
    // POSIX record lock on it.
    LockAttempt TryLock(std::string& fault) override {
        OVERLAPPED first{};
        if (LockFileEx(m_lock.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                       &first)) {
            return LockAttempt::kLocked;
        }
        if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING) {
            return LockAttempt::kHeld;
        }
        fault = ErrorFault("cannot lock");
        return LockAttempt::kFailed;
    }

    StateLook ReadUnlessSeen(const FileVersion* seen, std::string& text) override {
        Handle file(OpenForReading());
        if (!file.valid()) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND) return {StateLook::Kind::kMissing, {}, {}};
            // A reader may meet the file in the instant it is being
            // replaced, or while a scanner holds it.
            return {IsTransient(error) ? StateLook::Kind::kBusy : StateLook::Kind::kFailed,
                    ErrorFault("cannot open", error),
                    {}};
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (std::string fault = FileFault(file.get(), kStateName, info); !fault.empty()) {
            return Fault(std::move(fault));
        }
        const FileVersion version = VersionOf(info);
        if (seen && version == *seen) return {StateLook::Kind::kUnchanged, {}, {}};
        if (version.size > kMaxStateBytes) return Fault("too large to be a state file");

        text.assign(info.nFileSizeLow, '\0');
        DWORD total = 0;
        while (total < info.nFileSizeLow) {
            DWORD got = 0;
            if (!ReadFile(file.get(), text.data() + total, info.nFileSizeLow - total, &got,
                          nullptr)) {
                return Fault(ErrorFault("cannot read"));
            }
            if (got == 0) break;
            total += got;
        }
        text.resize(total);
        return {StateLook::Kind::kContent, {}, version};
    }

    // A scanner that opens the new file as it is closed, or the state file
    // while it is read, makes the move fail for a moment: busy.
    WriteOutcome WriteState(std::string_view text, std::string& fault,
                            std::optional<FileVersion>& written) override {
        // A temporary file left by a process killed mid-write is stale: only
        // the lock holder writes it.
        if (!DeleteFileW(m_tempPath.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
            return WriteRefused("cannot remove the stale temporary file", fault);
        }
        {
            Handle temp(OpenInFolder(m_tempPath, GENERIC_WRITE, 0, CREATE_NEW));
            if (!temp.valid()) return WriteRefused("cannot create a temporary file", fault);
            if (!WriteAll(temp.get(), text) || !FlushFileBuffers(temp.get())) {
                return Abandon(WriteRefused("cannot write", fault));
            }
        }
        if (!MoveFileExW(m_tempPath.c_str(), m_statePath.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return Abandon(WriteRefused("cannot write", fault));
        }
        Handle file(OpenForReading());
        BY_HANDLE_FILE_INFORMATION info{};
        if (file.valid() && GetFileInformationByHandle(file.get(), &info)) {
            written = VersionOf(info);
        }
        return WriteOutcome::kWritten;
    }

  private:
    // Opens the file `name` of the folder if there, else creates it new:
    // creating through a name that exists, as a link to nowhere does, would
    // make a file where it leads. Checks that it is a plain file of this
    // user in the folder; else null with `fault` set.
    HANDLE OpenOrCreate(const std::wstring& path, DWORD access, const char* name,
                        std::string& fault) const {
        constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
        Handle file;
        for (int attempt = 0; attempt < 2 && !file.valid(); ++attempt) {
            file.Reset(OpenInFolder(path, access, kShare, OPEN_EXISTING));
            if (file.valid() || GetLastError() != ERROR_FILE_NOT_FOUND) break;
            file.Reset(OpenInFolder(path, access, kShare, CREATE_NEW));
            if (!file.valid() && GetLastError() != ERROR_FILE_EXISTS) break;
        }
        if (!file.valid()) {
            // Twice there and not there: a name for nothing, such as a link
            // whose target is missing, not another process's new file.
            const DWORD error = GetLastError();
            fault = error == ERROR_FILE_EXISTS ? kLinkFault : ErrorFault("cannot open", error);
            SetLastError(error);  // tells the caller whether to try again
            return nullptr;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        fault = FileFault(file.get(), name, info);
        SetLastError(ERROR_SUCCESS);
        return fault.empty() ? file.Release() : nullptr;
    }

    static bool HasStandardError() {
        const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
        return error != nullptr && error != INVALID_HANDLE_VALUE;
    }

    // Appending only, so that lines of several processes never overwrite
    // each other. A log past its limit is removed and started anew.
    void AppendToRefusalLog(const std::string& line) const {
        const std::wstring path = winpath::SystemPath(PathInFolder(kRefusalLogName));
        constexpr DWORD kAccess = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | READ_CONTROL | DELETE;
        std::string fault;
        Handle log(OpenOrCreate(path, kAccess, kRefusalLogName, fault));
        LARGE_INTEGER size{};
        if (log.valid() && GetFileSizeEx(log.get(), &size) &&
            static_cast<std::uint64_t>(size.QuadPart) > kRefusalLogLimit) {
            FILE_DISPOSITION_INFO remove{};
            remove.DeleteFile = TRUE;
            SetFileInformationByHandle(log.get(), FileDispositionInfo, &remove, sizeof remove);
            log.Reset();
            log.Reset(OpenOrCreate(path, kAccess, kRefusalLogName, fault));
        }
        DWORD written = 0;
        if (log.valid()) {
            WriteFile(log.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        }
    }

    static StateLook Fault(std::string fault) {
        return {StateLook::Kind::kFailed, std::move(fault), {}};
    }

    // Empty when `file`, opened by its `name` in the folder, is a plain file
    // of this user that lies in the folder. Wine follows a Linux link to a
    // file without showing a reparse point, but the file then lies elsewhere.
    std::string FileFault(HANDLE file, const char* name, BY_HANDLE_FILE_INFORMATION& info) const {
        if (std::string fault = PlainFileFault(file, info); !fault.empty()) return fault;
        const std::string reached = winpath::Narrow(winpath::FinalPath(file));
        if (m_folderFinalPath.empty() || reached.empty()) return {};
        std::string folder = m_folderFinalPath;
        if (folder.back() != '\\') folder += '\\';
        const bool inFolder = reached.size() == folder.size() + std::strlen(name) &&
                              reached.compare(0, folder.size(), folder) == 0 &&
                              _stricmp(reached.c_str() + folder.size(), name) == 0;
        return inFolder ? std::string() : kLinkFault;
    }

    // Shared for delete, so that a reader never stops a writer's replace.
    HANDLE OpenForReading() const {
        return OpenInFolder(m_statePath, GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    }

    static bool WriteAll(HANDLE file, std::string_view text) {
        while (!text.empty()) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1 << 20));
            if (!WriteFile(file, text.data(), chunk, &written, nullptr) || written == 0) {
                return false;
            }
            text.remove_prefix(written);
        }
        return true;
    }

    WriteOutcome Abandon(WriteOutcome outcome) {
        DeleteFileW(m_tempPath.c_str());
        return outcome;
    }

    // Held without delete sharing, so the folder cannot be renamed or
    // replaced while the store uses paths inside it.
    Handle m_directory;
    Handle m_lock;
    std::wstring m_lockPath;
    std::wstring m_tempPath;
    std::wstring m_statePath;
    std::string m_folderFinalPath;
};

}  // namespace

const PathRules kPathRules{'\\', "\\/", 3};

// Whether the variable that the system takes the temporary folder from
// (TMP, else TEMP) holds a full path. The system makes a relative one full
// against the current folder, which is no place for the state.
bool TemporaryFolderIsFull() {
    for (const wchar_t* name : {L"TMP", L"TEMP"}) {
        const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
        if (length <= 1) continue;  // unset or empty: the system looks further
        std::wstring value(length, L'\0');
        value.resize(GetEnvironmentVariableW(name, value.data(), length));
        return winpath::IsFileSystemPath(value);
    }
    return true;
}

// Only a full path counts, as on every system: a relative one would make the
// cards' state depend on where the program was started.
std::string DefaultStateDirectory() {
    if (const char* local = std::getenv("LOCALAPPDATA");
        local && winpath::IsFileSystemPath(winpath::Wide(local))) {
        return std::string(local) + "\\tavoclock";
    }
    if (!TemporaryFolderIsFull()) return {};
    // The longest temporary folder the system hands out, counted in
    // characters: in UTF-8 its path may take three times as many bytes.
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring_view folder(temp, length <= MAX_PATH ? length : 0);
    if (!winpath::IsFileSystemPath(folder)) return {};
    return winpath::Narrow(folder) + "tavoclock";
}

// A drive-relative path ("Y:", "Y:sub") names the drive's current folder,
// which a file's path joined to it loses ("Y:\state" is at the root), and
// a relative one follows the current folder: both are made absolute once.
bool ResolveStateDirectory(std::string& directory, std::string& fault) {
    if (directory.empty()) {
        fault =
            "no folder for the state: TAVOCLOCK_STATE_DIR is not set, %LOCALAPPDATA% is not "
            "a full path, and the temporary folder (%TMP%) is not a full path, unknown or "
            "longer than 260 characters";
        return false;
    }
    const std::wstring full = winpath::FullPath(winpath::Wide(directory));
    if (full.empty()) {
        fault = ErrorFault("cannot resolve the state directory's path");
        return false;
    }
    directory = winpath::Narrow(full);
    return true;
}

void PauseBeforeRetry(std::chrono::milliseconds pause) {
    Sleep(static_cast<DWORD>(pause.count()));
}

std::unique_ptr<StateStoreCore> OpenStateFolder(const std::string& directory, std::string& fault) {
    const auto fail = [&fault](std::string why) {
        fault = std::move(why);
        return nullptr;
    };
    const std::wstring path = winpath::SystemPath(directory);
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return fail(ErrorFault("cannot create the state directory"));
    }
    const auto openFolder = [&path](DWORD access) {
        return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
    };
    // Asking for the right to add files too finds a folder that its access
    // list or its volume keeps from being written.
    constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | READ_CONTROL;
    Handle directoryHandle(openFolder(kFolderAccess | FILE_ADD_FILE));
    std::string writeRefusal;
    if (!directoryHandle.valid() &&
        (GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_WRITE_PROTECT)) {
        writeRefusal = SystemMessage(GetLastError());
        directoryHandle.Reset(openFolder(kFolderAccess));
    }
    if (!directoryHandle.valid()) return fail(ErrorFault("cannot open the state directory"));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(directoryHandle.get(), &info)) {
        return fail(ErrorFault("cannot examine the state directory"));
    }
    // Wine shows a link to a folder only in the entry that names it, not
    // through a handle opened by that name.
    const DWORD entry = GetFileAttributesW(path.c_str());
    if (IsReparsePoint(info.dwFileAttributes) ||
        (entry != INVALID_FILE_ATTRIBUTES && IsReparsePoint(entry))) {
        return fail(std::string("the state directory ") + kLinkFault);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return fail("the state directory is not a directory");
    }
    if (std::string owner = OwnershipFault(directoryHandle.get()); !owner.empty()) {
        return fail("the state directory " + owner);
    }
    // The attribute is how a folder is marked read-only (and how Wine shows
    // one whose mode the user cannot write).
    if (writeRefusal.empty() && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        writeRefusal = "read-only";
    }
    if (!writeRefusal.empty())
        return fail(std::string(kNotWritableFault) + " (" + writeRefusal + ")");
    return std::make_unique<WindowsStateStore>(directory, directoryHandle.Release());
}

}  // namespace clocksim
