// The whole machine: the heaviest golden-frame program (the shared scene drawn every frame
// through GP0, interpreter, every device, software renderer at 1x) as emulated frames per host
// second, and that as a ratio to the console's 59.94 Hz: once with every round of the guest's
// device waits run, once with them skipped (the last line). `--no-skip` or `--skip` runs one way.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/hle/poll_skip.h"
#include "tools/bench/bench_report.h"
#include "tools/golden/golden_run.h"

int main(int argc, char** argv) {
#ifndef HALCYNE_GUEST_GOLDEN_SCENE_EXE
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "bench_golden: built without the guest programs (HALCYNE_TESTS off)\n");
    return 2;
#else
    golden::RunRequest req;
    req.exe = HALCYNE_GUEST_GOLDEN_SCENE_EXE;
    req.bios = HALCYNE_BIOS_IMAGE_FILE;
    std::vector<bool> ways;
    if (!bench::has_flag(argc, argv, "--skip")) ways.push_back(false);
    if (!bench::has_flag(argc, argv, "--no-skip")) ways.push_back(true);
    for (const bool skip : ways) {
        psx_poll_skip_set_enabled(skip);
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
        std::printf("whole machine, golden scene program (%s): %u frames, best of 3 = %.1f emulated frames per host "
                    "second = %.2fx the console's 59.94 Hz\n",
                    skip ? "waits skipped" : "every wait round run", r.frames, best, best / 59.94);
        bench::last_line(skip ? "bench_golden" : "bench_golden_no_skip", best, "emulated frames/s (whole machine)",
                         "console 59.94 Hz", best / 59.94);
    }
    return 0;
#endif
}
