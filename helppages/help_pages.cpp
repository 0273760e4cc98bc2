/*
 * Unpacks the pages of a compiled help file into a private per-user cache and returns the path of
 * the topic to open. UnpackHelpPages names the target folder after the file's path, size and
 * modification time, and reuses that folder when the default topic is already in it. Otherwise
 * chm_enumerate calls UnpackOne for each entry, sharing one Unpacking between calls; each entry is
 * filtered through PlaceOfPage, capped in size and written as a new file into a scratch folder.
 * The finished scratch folder is then renamed into place.
 */
#include "helppages/help_pages.h"

#include <chm_lib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace helppages {
namespace {

namespace fs = std::filesystem;

// Bounds for a damaged or hostile file: nothing it holds may fill the disk.
constexpr uint64_t kLargestPage = uint64_t{64} << 20;
// Counted over all pages together, from their declared lengths.
constexpr uint64_t kLargestTotal = uint64_t{256} << 20;
// The record of the help's system file that names its default topic.
constexpr uint16_t kDefaultTopicRecord = 2;

// Lets the Chm handle close the help file on every return path.
struct ChmCloser {
    void operator()(chmFile* file) const { chm_close(file); }
};
using Chm = std::unique_ptr<chmFile, ChmCloser>;

std::optional<std::vector<unsigned char>> ReadObject(chmFile* chm, chmUnitInfo& unit) {
    // Checked before the vector is allocated, so a declared length cannot force a huge allocation.
    if (unit.length > kLargestPage) return std::nullopt;
    std::vector<unsigned char> bytes(static_cast<size_t>(unit.length));
    if (unit.length == 0) return bytes;
    const LONGINT64 read =
        chm_retrieve_object(chm, &unit, bytes.data(), 0, static_cast<LONGINT64>(unit.length));
    // A short read counts as a failure, so a page is never kept partly read.
    if (read != static_cast<LONGINT64>(unit.length)) return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<std::string> PlaceOfPage(const std::string& path) {
    // Refuses entries such as "/#SYSTEM", "/$FIftiMain" and "/dir/", and any path with a drive
    // colon or a backslash.
    if (path.size() < 2 || path[0] != '/' || path[1] == '#' || path[1] == '$' ||
        path.back() == '/' || path.find(':') != std::string::npos ||
        path.find('\\') != std::string::npos) {
        return std::nullopt;
    }
    const fs::path relative = fs::path(path.substr(1)).lexically_normal();
    // A path like "//x" leaves "/x" after the leading slash is dropped, which has a root and is
    // refused.
    if (relative.empty() || relative.has_root_path()) return std::nullopt;
    for (const fs::path& part : relative) {
        // "/../x" stays "../x" after normalizing, and "/a/." becomes "a/" with an empty last part,
        // so both are refused here.
        if (part == ".." || part == "." || part.empty()) return std::nullopt;
    }
    return relative.string();
}

namespace {

std::optional<fs::path> PagePath(const std::string& pathInFile) {
    const std::optional<std::string> place = PlaceOfPage(pathInFile);
    if (!place) return std::nullopt;
    return fs::path(*place);
}

bool WriteNewFile(const fs::path& path, const std::vector<unsigned char>& bytes) {
    // O_EXCL and O_NOFOLLOW refuse an existing file or a link at the name, so two entries that map
    // to one place fail instead of one overwriting the other.
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) return false;
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t step = write(file, bytes.data() + written, bytes.size() - written);
        // Only an interrupted write is retried; a zero or failed write stops the loop and shows up
        // as a short count.
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0) break;
        written += static_cast<size_t>(step);
    }
    return close(file) == 0 && written == bytes.size();
}

// The state that UnpackOne carries from one enumerated entry to the next.
struct Unpacking {
    fs::path folder;
    uint64_t total = 0;
    bool failed = false;
    std::optional<std::string> firstPage;
};

int UnpackOne(chmFile* chm, chmUnitInfo* unit, void* context) {
    auto& unpacking = *static_cast<Unpacking*>(context);
    const std::optional<fs::path> relative = PagePath(unit->path);
    // Entries that PlaceOfPage refuses are skipped without stopping the enumeration.
    if (!relative) return CHM_ENUMERATOR_CONTINUE;
    const auto fail = [&unpacking] {
        unpacking.failed = true;
        return CHM_ENUMERATOR_FAILURE;
    };
    // The declared length is added before reading, so the total cap stops the unpacking before the
    // bytes are written.
    unpacking.total += unit->length;
    if (unpacking.total > kLargestTotal) return fail();
    const std::optional<std::vector<unsigned char>> bytes = ReadObject(chm, *unit);
    if (!bytes) return fail();
    const fs::path target = unpacking.folder / *relative;
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error || !WriteNewFile(target, *bytes)) return fail();
    const std::string extension = relative->extension().string();
    // The first .htm or .html in enumeration order becomes the fallback when the file names no
    // default topic.
    if (!unpacking.firstPage && (extension == ".html" || extension == ".htm")) {
        unpacking.firstPage = relative->string();
    }
    return CHM_ENUMERATOR_CONTINUE;
}

// The default topic that the file's system records name, if any: a list of
// (code, length, bytes) after a four-byte version.
std::optional<std::string> DefaultTopic(chmFile* chm) {
    chmUnitInfo unit{};
    if (chm_resolve_object(chm, "/#SYSTEM", &unit) != CHM_RESOLVE_SUCCESS) return std::nullopt;
    const std::optional<std::vector<unsigned char>> bytes = ReadObject(chm, unit);
    if (!bytes) return std::nullopt;
    const std::vector<unsigned char>& data = *bytes;
    const auto word = [&data](size_t at) {
        return static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
    };
    // For example, the record bytes 02 00 0B 00 followed by "/index.htm" and a zero give code 2
    // and length 11, and the topic becomes "index.htm".
    for (size_t at = 4; at + 4 <= data.size();) {
        const uint16_t code = word(at);
        const size_t length = word(at + 2);
        at += 4;
        // A record that claims to run past the data ends the scan.
        if (at + length > data.size()) break;
        if (code == kDefaultTopicRecord) {
            std::string topic(data.begin() + static_cast<std::ptrdiff_t>(at),
                              data.begin() + static_cast<std::ptrdiff_t>(at + length));
            // Up to its end mark or an anchor within the page, without a leading slash.
            topic = topic.substr(0, topic.find_first_of(std::string("\0#", 2)));
            topic.erase(0, topic.find_first_not_of('/'));
            // An empty topic keeps the scan going through later records.
            if (!topic.empty()) return topic;
        }
        at += length;
    }
    return std::nullopt;
}

bool MakePrivateFolder(const fs::path& folder) {
    // An existing folder is accepted only if lstat shows a real directory, not a link, that this
    // user owns.
    if (mkdir(folder.c_str(), 0700) == 0) return true;
    struct stat status {};
    return errno == EEXIST && lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == getuid();
}

// Names the unpacked folder after the file, so that a changed or moved
// file is unpacked afresh.
std::string FolderName(const std::string& chmFile, const struct stat& status) {
    const size_t key = std::hash<std::string>{}(chmFile + '\n' + std::to_string(status.st_size) +
                                                '\n' + std::to_string(status.st_mtim.tv_sec) + '.' +
                                                std::to_string(status.st_mtim.tv_nsec));
    char name[32];
    // The hash is printed as 16 hexadecimal digits.
    std::snprintf(name, sizeof name, "%016zx", key);
    return name;
}

std::optional<std::string> TopicIn(const fs::path& folder, const std::string& topic) {
    // The topic is prefixed with "/" and passed through the same path check, so a topic that leads
    // out of the folder is refused.
    const std::optional<fs::path> relative = PagePath("/" + topic);
    if (!relative || !fs::is_regular_file(folder / *relative)) return std::nullopt;
    return (folder / *relative).string();
}

}  // namespace

std::optional<std::string> UnpackHelpPages(const std::string& chmFile,
                                           const std::string& cacheRoot) {
    struct stat status {};
    if (stat(chmFile.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    const Chm chm(chm_open(chmFile.c_str()));
    if (!chm) return std::nullopt;

    const fs::path root = fs::path(cacheRoot) / "korvan";
    const fs::path help = root / "help";
    std::error_code error;
    // Errors here are ignored, because MakePrivateFolder decides whether the folders can be used.
    fs::create_directories(cacheRoot, error);
    if (!MakePrivateFolder(root) || !MakePrivateFolder(help)) return std::nullopt;
    const fs::path folder = help / FolderName(chmFile, status);

    std::optional<std::string> topic = DefaultTopic(chm.get());
    if (topic) {
        // A folder left by an earlier run of the same file is reused when the topic is already
        // there.
        if (auto ready = TopicIn(folder, *topic)) return ready;
    }
    // Unpacked beside the final folder and renamed into place whole, so that
    // another instance never sees half a folder.
    std::string scratch = (help / "unpacking-XXXXXX").string();
    // mkdtemp replaces the X characters in the string itself.
    if (mkdtemp(scratch.data()) == nullptr) return std::nullopt;
    Unpacking unpacking;
    unpacking.folder = scratch;
    chm_enumerate(chm.get(), CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, UnpackOne, &unpacking);
    if (!topic) topic = unpacking.firstPage;
    // The unpacking is dropped unless it both succeeded and contains the topic.
    if (unpacking.failed || !topic || !TopicIn(scratch, *topic)) {
        fs::remove_all(scratch, error);
        return std::nullopt;
    }
    // Renaming onto an existing non-empty folder fails.
    if (rename(scratch.c_str(), folder.c_str()) != 0) {
        // Another instance was faster, or a damaged earlier unpacking is in
        // the way: that one gives way to this one.
        if (!TopicIn(folder, *topic)) {
            // The folder in the way lacks the topic, so it is removed and this unpacking takes its
            // place.
            fs::remove_all(folder, error);
            rename(scratch.c_str(), folder.c_str());
        }
        // After a successful second rename the scratch path is gone, and this call does nothing.
        fs::remove_all(scratch, error);
    }
    // The final check is made in the folder itself, whichever unpacking ended up there.
    return TopicIn(folder, *topic);
}

}  // namespace helppages
