// Paths as the system's wide calls take them, for the Windows code of the
// program and of the simulated library alike. The narrow calls convert a
// path into a buffer of MAX_PATH characters and fail beyond it, whatever
// the manifest says, so both call the wide ones through these.
#ifndef KORVAN_PLATFORM_WIN_WIDE_PATH_H
#define KORVAN_PLATFORM_WIN_WIDE_PATH_H

#include <string>
#include <string_view>

namespace winpath {

/// `text` in the process's code page (UTF-8 under the program's manifest) as
/// UTF-16, converted as the narrow calls would.
std::wstring Wide(std::string_view text);

/// UTF-16 `text` back in the process's code page.
std::string Narrow(std::wstring_view text);

/// The full path of `path` as the system resolves it: "C:\dir\..\a.txt" gives
/// "C:\a.txt", "nul.txt" gives "\\.\nul". Empty when it cannot be resolved.
std::wstring FullPath(const std::wstring& path);

/// Whether the full path is one of the file system's: "C:\...", a share
/// "\\server\share\..." or their long forms "\\?\C:\..." and "\\?\UNC\...".
/// The system turns a device name, wherever it stands ("COM1", "nul.txt",
/// "C:\dir\con", "CONOUT$"), into the device namespace "\\.\COM1" instead.
bool IsFileSystemPath(std::wstring_view full);

/// The path of an open file or folder (a HANDLE) as the system reaches it,
/// through every link on the way, in its long form "\\?\C:\...". Empty when
/// the system cannot tell.
std::wstring FinalPath(void* object);

/// `path` for the wide file calls. A path whose full form reaches the
/// system's limit for a folder (MAX_PATH less room for an 8.3 name) is given
/// as that full form behind "\\?\" ("\\?\UNC\" for a share), which lifts the
/// limit; any other path is passed as written, so that relative paths and
/// device names keep their meaning. "C:\Temp\a.txt" stays as it is.
std::wstring SystemPath(std::string_view path);

}  // namespace winpath

#endif  // KORVAN_PLATFORM_WIN_WIDE_PATH_H
