// The form every benchmark ends with, so that run_all.sh can tabulate them: one last line
// "NAME: FIGURE UNIT; REF_NAME ratio R", the figure measured against a reference that stands for
// the physical limit of the same job, timed in the same run.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstring>

namespace bench {

inline void last_line(const char* name, double figure, const char* unit, const char* reference, double ratio) {
    if (figure >= 1000)
        std::printf("%s: %.0f %s; %s ratio %.3g\n", name, figure, unit, reference, ratio);
    else
        std::printf("%s: %.4g %s; %s ratio %.3g\n", name, figure, unit, reference, ratio);
}

// True when the command line asks for the given flag ("--quick", "--check").
inline bool has_flag(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0) return true;
    return false;
}

// Seconds of the fastest of `runs` calls of f.
template <typename F>
double best_seconds(int runs, F&& f) {
    double best = 0;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (i == 0 || s < best) best = s;
    }
    return best;
}

// Seconds per call of f: each of `calls` calls timed on its own and summed, the fastest of `runs`
// such rounds, divided by `calls`.
template <typename F>
double best_seconds_per_call(int runs, int calls, F&& f) {
    double best = 0;
    for (int r = 0; r < runs; ++r) {
        double total = 0;
        for (int i = 0; i < calls; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            f();
            total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        if (r == 0 || total < best) best = total;
    }
    return best / calls;
}

}  // namespace bench
