// The pages of a compiled help file, unpacked for a web browser where no
// viewer of compiled help is installed.
#ifndef KORVAN_HELPPAGES_HELP_PAGES_H
#define KORVAN_HELPPAGES_HELP_PAGES_H

#include <optional>
#include <string>

namespace helppages {

/// Unpacks the pages of the compiled help file `chmFile` into a folder of
/// their own below `cacheRoot` (created private to the user where missing)
/// and returns the full path of the help's default topic. A folder already
/// unpacked from the same file (same path, size and modification time) is
/// used again. nullopt when the file cannot be read as compiled help or the
/// pages cannot be written.
std::optional<std::string> UnpackHelpPages(const std::string& chmFile,
                                           const std::string& cacheRoot);

/// Where a page of the file goes below the unpacking folder: its path inside
/// the file ("/dialog.html") made relative, or nullopt for the file's own
/// records ("/#SYSTEM", "/$FIftiMain") and for any path that could lead out
/// of the folder.
std::optional<std::string> PlaceOfPage(const std::string& pathInFile);

}  // namespace helppages

#endif  // KORVAN_HELPPAGES_HELP_PAGES_H
