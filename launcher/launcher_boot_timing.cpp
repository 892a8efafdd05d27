/*
 * Prints the time since the previous mark and since the first one. The first mark reads the
 * environment, keeps the decision and starts the clock, so a later change of the variables has no
 * effect until the reset.
 */
#include "launcher/launcher_boot_timing.h"

#include <cstdio>

#include "runtime/common/env.h"
#include "runtime/platform/host_clock.h"

namespace {

int s_on = -1;  // -1 undecided, 0 off, 1 on
u64 s_freq = 0, s_t0 = 0, s_prev = 0;

bool bt_wanted() {
    const char* v = psx_env_str("PSX_LAUNCHER_BOOT_TIMING");
    if (!v || !*v) v = psx_env_str("LNG_BOOT_TIMING");
    return v && *v && psx_env_parse_flag(v, PsxEnvRule::NotZero) == 1;
}

}  // namespace

void launcher_boot_timing_mark(const char* name) {
    if (s_on < 0) {
        // Off is stored first, so a counter frequency of zero leaves timing off and the divisions
        // below never divide by zero.
        s_on = 0;
        if (bt_wanted()) {
            s_freq = psx_host_perf_frequency();
            if (s_freq != 0) {
                s_on = 1;
                s_t0 = s_prev = psx_host_perf_counter();
            }
        }
    }
    if (s_on != 1) return;
    const u64 now = psx_host_perf_counter();
    const double delta = static_cast<double>(now - s_prev) * 1000.0 / static_cast<double>(s_freq);
    const double total = static_cast<double>(now - s_t0) * 1000.0 / static_cast<double>(s_freq);
    s_prev = now;
    std::fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", delta, total, name && *name ? name : "?");
    std::fflush(stderr);
}

void launcher_boot_timing_reset_for_tests() {
    s_on = -1;
    s_freq = s_t0 = s_prev = 0;
}
