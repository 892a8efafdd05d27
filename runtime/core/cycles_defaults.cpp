// Placeholder guest time until the cycle-accounting module lands: charges add straight to the
// count (no batching, no devices), the load-delay model is off, and the timed loads are plain
// reads through the CPU context. The real module replaces these lines and deletes them here.
#include "runtime/core/cycles.h"

u64 psx_cycle_count = 0;
u32 g_psx_render_pass_active = 0;

u64 psx_get_cycle_count() { return psx_cycle_count; }

void psx_cyc_charge(u32 n) { psx_cycle_count += n; }
void psx_cyc_step(CPUState* cpu, u32 mask) {
    u8* credit = cpu->load_latency;
    u32 c = cpu->load_countdown_reg & 31u;
    if (credit[c])
        --credit[c];
    else
        psx_cyc_charge(1);
    for (u32 m = mask & ~1u; m; m &= m - 1) credit[__builtin_ctz(m)] = 0;
    u32 p = cpu->pending_load_reg < 32 ? cpu->pending_load_reg : 32u;
    credit[p] = static_cast<u8>(cpu->pending_load_latency);
    cpu->prev_pending_load_reg = static_cast<u8>(p);
    cpu->pending_load_reg = 32;
    cpu->load_countdown_reg = static_cast<u8>(c | (p & 31u));
}
bool psx_load_delay_enabled() { return false; }
u16 psx_cyc_load_half_slow(CPUState* cpu, u32 a, u32, u32) { return static_cast<u16>(cpu->read_half(a)); }
u8 psx_cyc_load_byte(CPUState* cpu, u32 a, u32, u32) { return static_cast<u8>(cpu->read_byte(a)); }
void psx_cyc_load_word_timing_only(CPUState*, u32, u32, u32) {}
u32 psx_cyc_lwc2_read(CPUState* cpu, u32 a) { return cpu->read_word(a); }
void psx_advance_cycles(u32 n) { psx_cycle_count += n; }
