// halcyne-golden: runs a PS-X EXE on the whole machine and writes or checks its displayed picture.
//
//   halcyne-golden EXE [--frames N] [--bios ROM] [--png OUT.png] [--vram OUT.bin] [--expect BASE.png]
//
// The run stops when the program returns from main (our guest programs' start-up code ends in a
// break) or after N guest frames (default 600). --png writes the picture, --vram the 1 MiB VRAM.
// --expect compares the picture with a baseline: on a difference the picture goes to --png (or
// the baseline's name in the working folder) and a diff image beside it, and the exit status is 1.
// A program that returns a value other than 0 also fails. Bad arguments, EXEs or ROM images exit
// with status 2.
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/golden/golden_run.h"

#ifndef HALCYNE_BIOS_IMAGE_FILE
#define HALCYNE_BIOS_IMAGE_FILE ""
#endif

namespace {

int usage(const char* why) {
    std::fprintf(stderr, "halcyne-golden: %s\nusage: halcyne-golden EXE [--frames N] [--bios ROM] [--png OUT.png] "
                         "[--vram OUT.bin] [--expect BASE.png]\n", why);
    return 2;
}

bool write_png(const std::string& path, const std::vector<u8>& rgb, int w, int h) {
    if (stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3)) return true;
    std::fprintf(stderr, "halcyne-golden: cannot write %s\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    golden::RunRequest req;
    req.bios = HALCYNE_BIOS_IMAGE_FILE;
    std::string png, vram_out, expect;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--frames" && has_value) {
            char* end = nullptr;
            const unsigned long n = std::strtoul(argv[++i], &end, 10);
            if (!end || *end || n == 0 || n > 1000000) return usage("--frames takes a count from 1 to 1000000");
            req.max_frames = static_cast<u32>(n);
        } else if (a == "--bios" && has_value) {
            req.bios = argv[++i];
        } else if (a == "--png" && has_value) {
            png = argv[++i];
        } else if (a == "--vram" && has_value) {
            vram_out = argv[++i];
        } else if (a == "--expect" && has_value) {
            expect = argv[++i];
        } else if (a.rfind("--", 0) == 0) {
            return usage(("unknown or incomplete option " + a).c_str());
        } else if (req.exe.empty()) {
            req.exe = a;
        } else {
            return usage("one EXE at a time");
        }
    }
    if (req.exe.empty()) return usage("no EXE given");
    if (req.bios.empty()) return usage("no ROM image: give --bios");

    golden::RunResult r;
    std::string error;
    if (!golden::run(req, &r, &error)) {
        std::fprintf(stderr, "halcyne-golden: %s\n", error.c_str());
        return 2;
    }
    const std::string name = std::filesystem::path(req.exe).filename().string();
    std::printf("halcyne-golden: %s: %u frames, %llu cycles, %s %u\n", name.c_str(), r.frames,
                static_cast<unsigned long long>(r.cycles), r.finished ? "returned" : "still running, v0",
                r.exit_value);
    int status = 0;
    if (r.finished && r.exit_value != 0) {
        std::fprintf(stderr, "halcyne-golden: %s returned %u (the step that failed)\n", name.c_str(), r.exit_value);
        status = 1;
    }
    if (!vram_out.empty()) {
        std::ofstream f(vram_out, std::ios::binary);
        f.write(reinterpret_cast<const char*>(r.vram.data()), static_cast<std::streamsize>(r.vram.size()));
        if (!f) {
            std::fprintf(stderr, "halcyne-golden: cannot write %s\n", vram_out.c_str());
            return 2;
        }
    }
    if (expect.empty()) {
        if (!png.empty() && !write_png(png, r.rgb, r.width, r.height)) return 2;
        return status;
    }

    int w = 0, h = 0, channels = 0;
    u8* base = stbi_load(expect.c_str(), &w, &h, &channels, 3);
    if (!base) {
        std::fprintf(stderr, "halcyne-golden: cannot read the baseline %s\n", expect.c_str());
        return 2;
    }
    const std::vector<u8> baseline(base, base + static_cast<size_t>(w) * h * 3);
    stbi_image_free(base);
    const std::string out = png.empty() ? std::filesystem::path(expect).filename().string() : png;
    if (w != r.width || h != r.height) {
        std::fprintf(stderr, "halcyne-golden: %s shows %dx%d, the baseline %s is %dx%d; picture in %s\n", name.c_str(),
                     r.width, r.height, expect.c_str(), w, h, out.c_str());
        write_png(out, r.rgb, r.width, r.height);
        return 1;
    }
    std::vector<u8> diff;
    const size_t differ = golden::compare(r.rgb, baseline, w, h, &diff);
    if (differ) {
        const std::string diff_path = std::filesystem::path(out).replace_extension().string() + "_diff.png";
        write_png(out, r.rgb, w, h);
        write_png(diff_path, diff, w, h);
        std::fprintf(stderr, "halcyne-golden: %s: %zu pixels differ from %s; picture in %s, differences in %s\n",
                     name.c_str(), differ, expect.c_str(), out.c_str(), diff_path.c_str());
        return 1;
    }
    return status;
}
