// The help's pages unpacked for a web browser from the program's own help file.
#include "helppages/help_pages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Only the permission bits (07777) are kept, so the result compares directly with 0700 or 0600. A
// failed stat counts as a test failure and returns 0 from the zeroed struct.
mode_t ModeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST(HelpPagesTest, UnpacksEveryPageIntoAPrivateFolderAndGivesTheDefaultTopic) {
    TempDir cache;
    const std::optional<std::string> topic =
        helppages::UnpackHelpPages(KORVAN_HELP_FILE, cache.File("cache"));

    ASSERT_TRUE(topic.has_value());
    EXPECT_EQ(fs::path(*topic).filename(), "index.html");
    EXPECT_NE(ReadFileBytes(*topic).find("<html"), std::string::npos);
    const fs::path folder = fs::path(*topic).parent_path();
    for (const char* page : {"dialog.html", "batch.html", "devices.html"}) {
        EXPECT_TRUE(fs::is_regular_file(folder / page)) << page;
    }
    // Both the korvan folder and its help folder are private to the user (0700), and the default
    // page is readable by its owner only (0600).
    EXPECT_EQ(ModeOf(cache.path() / "cache" / "korvan"), 0700u);
    EXPECT_EQ(ModeOf(cache.path() / "cache" / "korvan" / "help"), 0700u);
    EXPECT_EQ(ModeOf(*topic), 0600u);

    // The same file again: the same folder, and nothing left of a second unpacking.
    EXPECT_EQ(helppages::UnpackHelpPages(KORVAN_HELP_FILE, cache.File("cache")), topic);
    // Exactly one entry in the help folder's parent shows that the second call reused the first
    // folder instead of adding one beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.parent_path()), fs::directory_iterator{}),
              1);
}

TEST(HelpPagesTest, WhatIsNoHelpFileGivesNothingAndLeavesNothing) {
    TempDir scratch;
    // A file that begins like a help file but holds nothing valid after that; this file, a missing
    // file and a directory must each give nullopt.
    WriteFileBytes(scratch.File("broken.chm"), "ITSF and then nothing that makes sense");
    for (const std::string& file :
         {scratch.File("broken.chm"), scratch.File("missing.chm"), scratch.path().string()}) {
        EXPECT_EQ(helppages::UnpackHelpPages(file, scratch.File("cache")), std::nullopt) << file;
    }
    const fs::path help = scratch.path() / "cache" / "korvan" / "help";
    // The help folder may be absent or empty; either way no part of a failed unpacking remains.
    EXPECT_TRUE(!fs::exists(help) || fs::is_empty(help));
}

TEST(HelpPagesTest, OnlyPagesThatStayInsideTheFolderHaveAPlace) {
    // Each archive path has a relative place only if it starts with a single '/', names a file
    // rather than a folder, and never climbs out. For example, "/a/./b.html" becomes "a/b.html",
    // while "/a/../../outside.html" climbs above the root and has none. Names starting with '#' or
    // '$' and the drive-style "/c:\windows.html" have none either.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"/index.html", "index.html"},
        {"/images/clock.png", "images/clock.png"},
        {"/a/./b.html", "a/b.html"},
        {"/#SYSTEM", std::nullopt},
        {"/$FIftiMain", std::nullopt},
        {"/../outside.html", std::nullopt},
        {"/a/../../outside.html", std::nullopt},
        {"//etc/passwd", std::nullopt},
        {"/images/", std::nullopt},
        {"/", std::nullopt},
        {"index.html", std::nullopt},
        {"/c:\\windows.html", std::nullopt},
        {"/..", std::nullopt},
    };
    for (const auto& [path, place] : cases) {
        EXPECT_EQ(helppages::PlaceOfPage(path), place) << path;
    }
}

}  // namespace
