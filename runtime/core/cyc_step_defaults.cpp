// PLACEHOLDER instruction cache and VSync-query fast path until they land: fetches charge nothing
// and are only logged; the fast path never answers.
#include "runtime/core/cyc_step.h"

namespace {
PsxFetchPlaceholderLog s_log;
}

PsxFetchPlaceholderLog* psx_fetch_placeholder_log() { return &s_log; }
void psx_icache_fetch(CPUState*, u32 pc) {
    if (s_log.count < 16) s_log.pc[s_log.count] = pc;
    ++s_log.count;
}
bool psx_vsync_query_hle_try(CPUState*, u32) { return false; }
