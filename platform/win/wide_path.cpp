/*
 * Converts between the process's code page and UTF-16, and asks the system for full and final
 * paths, growing the buffer once when MAX_PATH characters are too few. SystemPath chains these
 * steps: it converts the path, returns it unchanged if it is already long-form, resolves it, and
 * adds a long prefix only when the resolved form is long enough to need one and names a file
 * system location.
 */
#include "platform/win/wide_path.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace winpath {
namespace {

// The long prefix is four characters. The share prefix also opens the device form "\\.\", so
// IsFileSystemPath tests the long prefix first and then rules out the device form.
constexpr std::wstring_view kLongPrefix = LR"(\\?\)";
constexpr std::wstring_view kSharePrefix = LR"(\\)";
// CreateDirectory leaves room for an 8.3 file name in the folder.
constexpr std::size_t kShortPathLimit = MAX_PATH - 12;

// ASCII letters only, either case.
bool IsDriveLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

}  // namespace

std::wstring Wide(std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // The size is passed explicitly rather than as -1, so the count excludes any terminator and
    // the string gets exactly that length. A failed conversion returns 0, which gives an empty
    // result.
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string Narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

std::wstring FullPath(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    // For example, a full path of 300 characters makes the first call return 301. The buffer grows
    // to 301, and the second call returns 300, which fits. If the size needed changes between the
    // two calls, the result is empty.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return {};
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        // Too small: the length asked for counts the terminator.
        full.resize(length);
    }
    return {};
}

std::wstring FinalPath(void* object) {
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length = GetFinalPathNameByHandleW(
            object, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        // Too small: Windows counts the terminator in the size it asks for, Wine does not.
        path.resize(length + 1);
    }
    return {};
}

bool IsFileSystemPath(std::wstring_view full) {
    if (full.starts_with(kLongPrefix)) {
        full.remove_prefix(kLongPrefix.size());
        if (full.starts_with(LR"(UNC\)")) return true;
    } else if (full.starts_with(kSharePrefix)) {
        return !full.starts_with(LR"(\\.\)");
    }
    // This rejects "C:a", which is relative to the drive's current directory. "\\?\C:\x" reaches
    // this check with its prefix removed and passes.
    return full.size() >= 3 && IsDriveLetter(full[0]) && full[1] == L':' && full[2] == L'\\';
}

std::wstring SystemPath(std::string_view path) {
    std::wstring wide = Wide(path);
    if (wide.starts_with(kLongPrefix)) return wide;
    const std::wstring full = FullPath(wide);
    // The path is returned as the caller wrote it, not in resolved form. A failed resolution gives
    // an empty full path, whose size 0 falls under the limit. The limit is 248 characters.
    if (full.size() < kShortPathLimit || !IsFileSystemPath(full)) return wide;
    if (full.starts_with(kSharePrefix)) {
        // For example, "\\srv\share\a" drops one backslash and becomes "\\?\UNC\srv\share\a".
        return std::wstring(kLongPrefix) + L"UNC" + full.substr(1);
    }
    return std::wstring(kLongPrefix) + full;
}

}  // namespace winpath
