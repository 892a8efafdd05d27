// Per-instruction time and the load-delay model of the interpreter: the full step's form, and the
// form the fast step and the pre-decoded blocks share, with the batched charge of the fast step's
// open gate (see interp_fast.h). Everything here runs per instruction: it stays inline. Included
// by the interpreter alone.
#pragma once

#include <cstddef>
#include <cstring>

#include "psx_cpu.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/exec_context.h"
#include "runtime/cpu/interp_step.h"
#include "runtime/isa/mips_decode.h"

namespace interp_internal {

// Per-instruction time: run in a load's shadow or charge a cycle, clear the credits of the
// registers the instruction touches (never r0's: its slot goes to the sink), retire the pending
// load.
__attribute__((always_inline)) inline void instruction_time(CPUState* cpu, u32 w, MipsOp o) {
    u8* credit = cpu->load_latency;
    const u32 c = cpu->load_countdown_reg & 31u;
    if (credit[c])
        --credit[c];
    else if (!g_ls_replay_active)
        psx_cyc_charge(1);
    u32 roles = mips_roles(o).timing;
    if (__builtin_expect(o == MipsOp::Invalid, 0) && mips_op(w) == k_regimm) roles = k_mips_rs;
    if (roles) {
        const u8 keep0 = credit[0];
        credit[(roles & k_mips_rs) ? mips_rs(w) : 0u] = 0;
        credit[(roles & k_mips_rt) ? mips_rt(w) : 0u] = 0;
        credit[(roles & k_mips_rd) ? mips_rd(w) : 0u] = 0;
        credit[(roles & k_mips_r31) ? 31u : 0u] = 0;
        credit[0] = keep0;
    }
    const u32 p = cpu->pending_load_reg < 32 ? cpu->pending_load_reg : 32u;
    credit[p] = static_cast<u8>(cpu->pending_load_latency);
    cpu->prev_pending_load_reg = static_cast<u8>(p);
    cpu->pending_load_reg = 32;
    cpu->load_countdown_reg = static_cast<u8>(c | (p & 31u));
}

// psx_cyc_charge while the gate is open: its switches are known, only the batch is tested.
__attribute__((always_inline)) inline void gated_charge(u32 n, bool& gate) {
    if (gate) {
        const u32 b = g_psx_cyc_batch;
        const u64 f = u64{b} + n;  // 64-bit: a sum that would carry is never below the limit
        if (__builtin_expect(b != 0, 1)) {
            if (__builtin_expect(f < g_psx_cyc_batch_limit, 1)) {
                g_psx_cyc_batch = static_cast<u32>(f);
                return;
            }
        } else if (psx_cycle_count < psx_next_service_cycle) {
            // A new batch below the deadline, as the general rule starts it.
            // psx_cyc_new_batch_limit written out: with the call, the run loop's registers are
            // allocated worse (about 3% more host instructions on the interpreter bench).
            const u64 gap = psx_next_service_cycle - psx_cycle_count;
            const u32 limit = gap < PSX_CYC_BATCH_MAX ? static_cast<u32>(gap) : PSX_CYC_BATCH_MAX;
            g_psx_cyc_batch_limit = limit;
            if (f < limit) {
                g_psx_cyc_batch = n;
                return;
            }
        }
        gate = false;
        psx_cyc_charge_general(n);
        return;
    }
    psx_cyc_charge(n);
}

// No load pending and none retired by the step before (both slots hold "no register", 32), read
// as one 16-bit word.
__attribute__((always_inline)) inline bool no_load_pending(const CPUState* cpu) {
    static_assert(offsetof(CPUState, pending_load_reg) == offsetof(CPUState, prev_pending_load_reg) + 1);
    u16 pair;
    std::memcpy(&pair, &cpu->prev_pending_load_reg, 2);
    return pair == 0x2020u;
}

// Per-instruction time with the instruction's register fields and timing roles known; `charge`
// takes the cycles the step charges (the run loop's batched charge, or a plan's count).
template <class Charge>
__attribute__((always_inline)) inline void step_time(CPUState* cpu, u32 roles, u32 rs, u32 rt, u32 rd, Charge&& charge) {
    u8* credit = cpu->load_latency;
    const u32 c = cpu->load_countdown_reg & 31u;
    if (credit[c])
        --credit[c];
    else
        charge(1u);
    if (roles) {
        const u8 keep0 = credit[0];
        if (roles & k_mips_rs) credit[rs] = 0;
        if (roles & k_mips_rt) credit[rt] = 0;
        if (roles & k_mips_rd) credit[rd] = 0;
        if (roles & k_mips_r31) credit[31] = 0;
        credit[0] = keep0;
    }
    // Nothing pending and nothing retired by the step before: the retire below would only give
    // the sink the latency (a load that names no register may have changed it) and write the
    // values the model holds (the countdown register is c, never above 31).
    if (__builtin_expect(no_load_pending(cpu), 1)) {
        cpu->load_latency_sink = static_cast<u8>(cpu->pending_load_latency);
        return;
    }
    const u32 p = cpu->pending_load_reg < 32 ? cpu->pending_load_reg : 32u;
    credit[p] = static_cast<u8>(cpu->pending_load_latency);
    cpu->prev_pending_load_reg = static_cast<u8>(p);
    cpu->pending_load_reg = 32;
    cpu->load_countdown_reg = static_cast<u8>(c | (p & 31u));
}

template <u32 kRoles>
__attribute__((always_inline)) inline void fast_time(CPUState* cpu, u32 rs, u32 rt, u32 rd, bool& gate) {
    step_time(cpu, kRoles, rs, rt, rd, [&gate](u32 n) __attribute__((always_inline)) { gated_charge(n, gate); });
}

// A RAM load's begin and issue (latency 5) in the load-delay model: with no load pending and none
// retired by the step before, what psx_cyc_load_begin_with and psx_cyc_load_issue_with do then,
// written out (the sink takes the old latency, the countdown register's credit is spent or
// charged and cleared, the base register's credit is cleared); else those two.
template <class Charge>
__attribute__((always_inline)) inline void load_timing(CPUState* cpu, u32 rt, u32 src, Charge&& charge) {
    if (__builtin_expect(no_load_pending(cpu), 1)) {
        u8* credit = cpu->load_latency;
        const u32 c = cpu->load_countdown_reg & 31u;
        if (!credit[c]) charge(1u);
        if (const u32 m = src & ~1u) credit[__builtin_ctz(m)] = 0;  // one base register
        credit[32] = static_cast<u8>(cpu->pending_load_latency);
        credit[c] = 0;
        cpu->load_countdown_reg = 0;
        cpu->pending_load_latency = 5;
        charge(7u);  // nothing was pending: two cycles more
        cpu->pending_load_reg = static_cast<u8>(rt);
        return;
    }
    psx_cyc_load_begin_with(cpu, rt, src, charge);
    psx_cyc_load_issue_with(cpu, rt, 5, charge);
}

__attribute__((always_inline)) inline void fast_load_timing(CPUState* cpu, u32 rt, u32 src, bool& gate) {
    load_timing(cpu, rt, src, [&gate](u32 n) __attribute__((always_inline)) { gated_charge(n, gate); });
}

}  // namespace interp_internal
