// The whole machine: the heaviest golden-frame program (the shared scene drawn every frame
// through GP0, interpreter, every device, software renderer at 1x) as emulated frames per host
// second, and that as a ratio to the console's 59.94 Hz.
#include <chrono>
#include <cstdio>
#include <string>

#include "tools/bench/bench_report.h"
#include "tools/golden/golden_run.h"

int main() {
#ifndef HALCYNE_GUEST_GOLDEN_SCENE_EXE
    std::fprintf(stderr, "bench_golden: built without the guest programs (HALCYNE_TESTS off)\n");
    return 2;
#else
    golden::RunRequest req;
    req.exe = HALCYNE_GUEST_GOLDEN_SCENE_EXE;
    req.bios = HALCYNE_BIOS_IMAGE_FILE;
    double best = 0;
    golden::RunResult r;
    for (int i = 0; i < 3; ++i) {
        std::string error;
        const auto t0 = std::chrono::steady_clock::now();
        if (!golden::run(req, &r, &error)) {
            std::fprintf(stderr, "bench_golden: %s\n", error.c_str());
            return 2;
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double fps = r.frames / s;
        if (fps > best) best = fps;
    }
    std::printf("whole machine, golden scene program: %u frames, best of 3 = %.1f emulated frames per host second = "
                "%.2fx the console's 59.94 Hz\n", r.frames, best, best / 59.94);
    bench::last_line("bench_golden", best, "emulated frames/s (whole machine)", "console 59.94 Hz", best / 59.94);
    return 0;
#endif
}
