// PLACEHOLDER instruction cache, step and VSync-query fast path until they land: fetches and
// steps charge nothing and are only logged; the fast path never answers.
#include "runtime/core/cyc_step.h"

namespace {
PsxStepPlaceholderLog s_log;
}

PsxStepPlaceholderLog* psx_step_placeholder_log() { return &s_log; }
void psx_icache_fetch(CPUState*, u32 pc) {
    if (s_log.fetches < 16) s_log.fetch_pc[s_log.fetches] = pc;
    ++s_log.fetches;
}
void psx_cyc_step(CPUState*, u32 mask) {
    if (s_log.steps < 16) s_log.step_mask[s_log.steps] = mask;
    ++s_log.steps;
}
bool psx_vsync_query_hle_try(CPUState*, u32) { return false; }
