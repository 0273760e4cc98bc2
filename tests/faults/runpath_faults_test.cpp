// Every program and library built: the places its RUNPATH (or RPATH) names
// for libraries are absolute or beside the binary. An empty or relative
// entry means the current directory, from which a planted libgcc_s.so.1 or
// libstdc++.so.6 would be loaded into the program.
#include <filesystem>
#include <fstream>
#include <regex>

#include "fault_fixture.h"

namespace faults {
namespace {

bool IsElf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    return in.read(magic, sizeof magic) && std::string(magic, 4) ==
                                               "\x7f"
                                               "ELF";
}

// The RUNPATH and RPATH entries of `binary`, as readelf shows them.
std::vector<std::string> SearchPaths(const std::string& binary) {
    const ProcessResult shown = RunProcess({"/usr/bin/readelf", "-d", binary});
    EXPECT_EQ(shown.exitCode, 0) << binary << ": " << shown.err;
    static const std::regex kEntry(
        R"(\((?:RUNPATH|RPATH)\)\s+Library (?:runpath|rpath): \[(.*)\])");
    std::vector<std::string> entries;
    for (std::sregex_iterator it(shown.out.begin(), shown.out.end(), kEntry), end; it != end;
         ++it) {
        const std::string list = (*it)[1];
        std::size_t start = 0;
        for (std::size_t colon; (colon = list.find(':', start)) != std::string::npos;
             start = colon + 1) {
            entries.push_back(list.substr(start, colon - start));
        }
        entries.push_back(list.substr(start));
    }
    return entries;
}

TEST(RunpathTest, EveryBuiltBinaryLooksForLibrariesOnlyInFixedPlaces) {
    const std::filesystem::path buildDirectory = std::filesystem::path(KorvanPath()).parent_path();
    int binaries = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(buildDirectory)) {
        if (!entry.is_regular_file() || !IsElf(entry.path()) ||
            entry.path().string().find("/CMakeFiles/") != std::string::npos) {
            continue;
        }
        ++binaries;
        for (const std::string& place : SearchPaths(entry.path().string())) {
            EXPECT_TRUE(place.rfind('/', 0) == 0 || place.rfind("$ORIGIN", 0) == 0)
                << entry.path() << " searches \"" << place << "\"";
        }
    }
    EXPECT_GT(binaries, 2);
}

}  // namespace
}  // namespace faults
