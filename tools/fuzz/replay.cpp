// halcyne-fuzz-replay: runs every fuzz target over its seeds and its committed inputs, without
// the fuzzer and without sanitizers, so that the ordinary test run checks them.
//
//   halcyne-fuzz-replay DIR... [--target NAME]
//
// Each DIR holds one folder per target (DIR/<target>/<input>). A crash ends the run; the line
// printed before each input names the one that did.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/fuzz/fuzz_targets.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    std::vector<fs::path> dirs;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--target" && i + 1 < argc) {
            only = argv[++i];
        } else {
            dirs.emplace_back(a);
        }
    }
    if (dirs.empty()) {
        std::fprintf(stderr, "usage: halcyne-fuzz-replay DIR... [--target NAME]\n");
        return 2;
    }
    if (!only.empty() && !halcyne_fuzz::find_target(only)) {
        std::fprintf(stderr, "halcyne: fuzz: no target \"%s\"\n", only.c_str());
        return 2;
    }
    size_t inputs = 0;
    for (const halcyne_fuzz::Target& t : halcyne_fuzz::targets()) {
        if (!only.empty() && t.name != only) continue;
        size_t own = 0;
        for (const fs::path& dir : dirs) {
            const fs::path folder = dir / std::string(t.name);
            std::error_code ec;
            if (!fs::is_directory(folder, ec)) continue;
            std::vector<fs::path> files;
            for (const auto& e : fs::directory_iterator(folder)) {
                if (e.is_regular_file()) files.push_back(e.path());
            }
            std::sort(files.begin(), files.end());
            for (const fs::path& f : files) {
                std::printf("%s: %s\n", std::string(t.name).c_str(), f.string().c_str());
                std::fflush(stdout);
                std::ifstream in(f, std::ios::binary);
                const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                static const unsigned char k_none = 0;
                t.run(bytes.empty() ? &k_none : bytes.data(), bytes.size());
                ++own;
            }
        }
        if (own == 0) {
            std::fprintf(stderr, "halcyne: fuzz: target %s has no inputs\n", std::string(t.name).c_str());
            return 1;
        }
        inputs += own;
    }
    std::printf("replayed %zu inputs\n", inputs);
    return 0;
}
