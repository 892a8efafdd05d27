// Multiply/divide and GTE latency: starting a unit records when its result is ready; reading
// the result early stalls by charging the remaining cycles.
#include "psx_cpu.h"

const u8 PSX_MULT_TAB24[24] = {14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14,
                               10, 10, 10, 10, 10, 10, 10, 10, 10, 7,  7,  7};

// A command's cycles less the one its instruction takes: what the CPU waits when it reads the
// result at once.
const u8 PSX_GTE_LAT_M1[64] = {
    14, 14, 0,  0,  0, 0,  7,  0,  0, 0,  0,  0,  5,  0,  0, 0,   // 0x00-0x0F
    7,  7,  7,  18, 12, 0, 43, 0,  0, 0,  7,  16, 10, 0,  13, 0,  // 0x10-0x1F
    29, 0,  0,  0,  0,  0, 0,  0,  4, 7,  16, 0,  0,  4,  4,  0,  // 0x20-0x2F
    22, 0,  0,  0,  0,  0, 0,  0,  0, 0,  0,  0,  0,  4,  4,  38, // 0x30-0x3F
};

namespace {

// A latency in guest cycles at the live scale, carrying the fraction.
u64 scaled_latency(u32 l) {
    if (g_psx_gcs_recip_q16 == PSX_GCS_ONE) return l;
    return psx_cyc_scale(l);
}

}  // namespace

u32 psx_mult_latency_s(i32 x) {
    u32 v = static_cast<u32>(x ^ (x >> 31)) | 0x400u;
    return PSX_MULT_TAB24[__builtin_clz(v)];
}

u32 psx_mult_latency_u(u32 x) { return PSX_MULT_TAB24[__builtin_clz(x | 0x400u)]; }

void psx_muldiv_set(CPUState* cpu, u32 latency) {
    psx_cyc_batch_flush();
    cpu->muldiv_ready_cycle = psx_cycle_count + scaled_latency(latency);
}

void psx_muldiv_stall(CPUState* cpu) {
    psx_cyc_batch_flush();
    const u64 now = psx_cycle_count;
    if (now >= cpu->muldiv_ready_cycle) return;
    if (cpu->muldiv_ready_cycle == now + 1) {
        cpu->muldiv_ready_cycle = now;  // a single remaining cycle is absorbed
        return;
    }
    u32 w = static_cast<u32>(cpu->muldiv_ready_cycle - now);
    u8& credit = cpu->load_latency[cpu->load_countdown_reg & 31u];
    credit = credit > w ? static_cast<u8>(credit - w) : 0;
    psx_advance_cycles(w);
}

u32 psx_gte_cmd_latency(u32 command) { return PSX_GTE_LAT_M1[command & 63u]; }

void psx_gte_set(CPUState* cpu, u32 latency) {
    psx_cyc_batch_flush();
    if (psx_cycle_count < cpu->gte_ready_cycle)
        psx_advance_cycles(static_cast<u32>(cpu->gte_ready_cycle - psx_cycle_count));
    cpu->gte_ready_cycle = psx_cycle_count + scaled_latency(latency);
}

void psx_gte_stall(CPUState* cpu) {
    psx_cyc_batch_flush();
    if (psx_cycle_count < cpu->gte_ready_cycle)
        psx_advance_cycles(static_cast<u32>(cpu->gte_ready_cycle - psx_cycle_count));
}

void psx_gte_read(CPUState* cpu, u32 dest_reg) {
    psx_cyc_batch_flush();
    if (psx_cycle_count >= cpu->gte_ready_cycle) {
        cpu->pending_load_latency = 0;
    } else {
        u32 w = static_cast<u32>(cpu->gte_ready_cycle - psx_cycle_count);
        cpu->pending_load_latency = w;
        psx_advance_cycles(w);
    }
    cpu->pending_load_reg = static_cast<u8>(psx_load_slot(dest_reg));
}
