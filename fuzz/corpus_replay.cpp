// Runs a fuzz target's code outside libFuzzer, with any compiler: each file
// named, and each file in each folder named, is one input, after the empty
// input that libFuzzer always tries first. The target aborts on a finding; an
// input that cannot be read, or none at all, fails the run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path path = argv[i];
        if (fs::is_directory(path)) {
            for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
                inputs.push_back(entry.path());
            }
        } else {
            inputs.push_back(path);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s FILE_OR_FOLDER... (no input given)\n", argv[0]);
        return 1;
    }
    static const uint8_t kNothing[1] = {};
    std::fprintf(stderr, "(the empty input)\n");
    LLVMFuzzerTestOneInput(kNothing, 0);
    for (const fs::path& input : inputs) {
        std::ifstream file(input, std::ios::binary);
        const std::string data{std::istreambuf_iterator<char>(file), {}};
        if (!file.good() && !file.eof()) {
            std::fprintf(stderr, "%s: cannot be read\n", input.c_str());
            return 1;
        }
        // Named first, so that a finding's report shows which input it was.
        std::fprintf(stderr, "%s\n", input.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    }
    std::fprintf(stderr, "%zu inputs ran without a finding\n", inputs.size());
    return 0;
}
