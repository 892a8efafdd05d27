// Precise slices: a generated block that would run past the next device event, or that starts
// with an interrupt deliverable, is interpreted one instruction at a time instead, so the event
// or interrupt lands at the instruction where the console would see it.
#include "runtime/cpu/precise_slice.h"

#include "runtime/bus/bus.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/irq.h"
#include "runtime/common/env.h"
#include "runtime/cpu/interp.h"
#include "runtime/cpu/interp_internal.h"
#include "runtime/cpu/traps.h"
#include "runtime/hle/bios_backend.h"


// Decides whether a block is interpreted here and, if so, steps it until a point where dispatch
// can resume. The answer 0 means nothing was run and the caller executes its own form; 1 means the
// work is done and cpu->pc holds the continuation. Between instructions the loop may deliver one
// interrupt, and it also stops on an unsupported instruction, a call bail or the cap. The g_slice_
// variables only record what happened and steer nothing here.
u64 g_slice_fired = 0;
u64 g_slice_irq_taken = 0;
u32 g_slice_entry_deliverable = 0;
u32 g_slice_last_block = 0, g_slice_last_first_pc = 0, g_slice_last_first_insn = 0;
u32 g_slice_exit_reason = 0, g_slice_exit_iter = 0, g_slice_exit_pc = 0, g_slice_exit_want = 0;
u32 g_slice_exit_dispatchable = 0, g_slice_exit_dirty = 0, g_slice_exit_in_text = 0;
u32 g_slice_last_committed = 0, g_slice_last_istat = 0, g_slice_last_imask = 0, g_slice_last_sr = 0;

namespace {

// Counts interpreter steps, not cycles; a branch and its delay slot are one step. It bounds a loop
// in clean game text that never reaches a dispatchable point.
constexpr u32 k_slice_cap = 200000;

// PSX_PRECISE_ALWAYS and PSX_PRECISE_MARGIN, read at the first decision.
bool s_config_read = false;
bool s_always = false;
u32 s_margin = 0;

void read_config() {
    if (s_config_read) return;
    s_config_read = true;
    s_always = psx_env_flag("PSX_PRECISE_ALWAYS", false);
    const long long m = psx_env_int("PSX_PRECISE_MARGIN", 0);
    // Clamped before narrowing, so -5 becomes 0 and 5000000000 becomes 0xFFFFFFFF instead of
    // wrapping.
    s_margin = m > 0 ? static_cast<u32>(m > 0xFFFFFFFFll ? 0xFFFFFFFFll : m) : 0;
}

bool irq_deliverable(const CPUState* cpu) {
    const u32 sr = cpu->cop0[PSX_COP0_SR];
    const bool hw = (i_stat & i_mask) != 0;
    // Pending and enable bits share positions: Cause 0x100 with SR 0x101 leaves 0x100, deliverable
    // without SR bit 0x400, which only the hardware line needs.
    const bool sw = (cpu->cop0[PSX_COP0_CAUSE] & sr & 0x300u) != 0;
    if (!(hw || sw) || psx_get_in_exception() || !(sr & 1u)) return false;
    return (sr & 0x400u) || sw;
}

bool in_text(u32 pc) { return psx_game_address_in_text(pc) != 0; }

// A point where dispatch can take over again: outside the game text, on dirty RAM, or at the
// entry of a generated function.
bool dispatchable(u32 pc) { return !in_text(pc) || dirty_ram_is_dirty(pc) || psx_game_is_function_entry(pc); }

}  // namespace

u32 psx_precise_slice_init_from_env() {
    g_psx_precise_slice = psx_env_flag("PSX_PRECISE_SLICE", false) ? 1u : 0u;
    return g_psx_precise_slice;
}

int psx_slice_block_impl(CPUState* cpu, u32 block, u32 count, int force) {
    if (!g_psx_precise_slice || g_precise_mode || psx_get_in_exception()) return 0;
    read_config();
    // Widened to 64 bits: count 3 with margin 0xFFFFFFFF must give 0x100000002, not 2.
    const u64 need = u64{count} + s_margin;
    const bool deliverable = irq_deliverable(cpu);
    // Equality slices too: with 10 cycles left, a need of 10 is interpreted and 9 runs natively.
    if (!(deliverable || s_always || force || need > 0xFFFFFFFFull || need >= cycles_to_next_event())) return 0;

    ++g_slice_fired;
    g_slice_entry_deliverable = deliverable ? 1u : 0u;
    cpu->pc = block;
    const u32 saved_precise = g_precise_mode, saved_active = g_dirty_interp_active, saved_phase = g_exec_phase;
    g_precise_mode = 1;
    g_dirty_interp_active = 1;
    g_exec_phase = 1;
    g_slice_last_block = block;
    g_slice_last_first_pc = block;
    g_slice_last_first_insn = fetch_word(block);
    g_slice_exit_reason = g_slice_exit_iter = g_slice_exit_pc = g_slice_exit_want = 0;
    g_slice_exit_dispatchable = 0;
    g_slice_exit_dirty = dirty_ram_is_dirty(block) ? 1u : 0u;
    g_slice_exit_in_text = in_text(block) ? 1u : 0u;
    // A flag left over from earlier interpretation would end the slice after its first
    // instruction.
    g_unsupported_seen = 0;

    u32 pc = block;
    u32 reason = 0;
    u32 iter = 0;
    bool delivered = false;
    for (;;) {
        if (!delivered && irq_deliverable(cpu)) {
            g_slice_last_committed = pc;
            g_slice_last_istat = i_stat;
            g_slice_last_imask = i_mask;
            g_slice_last_sr = cpu->cop0[PSX_COP0_SR];
            // Zero serves as a marker: if it is still there after the pump, execution resumes at
            // the interrupted pc; otherwise the slice follows the address left in cpu->pc.
            cpu->pc = 0;
            dirty_ram_ld_delay_flush(cpu->gpr);
            interp_pump(cpu, pc, 7);
            ++g_slice_irq_taken;
            delivered = true;
            if (cpu->pc == 0) {
                if (pc != 0) ++g_async_rfe_fire_count;
                cpu->pc = pc;
            }
            pc = cpu->pc;
            if (g_psx_call_bail) {
                reason = 3;
                break;
            }
        }
        if (iter >= k_slice_cap) {
            reason = 4;
            break;
        }
        u32 next = pc + 4;
        // Cleared so that a nonzero value after the step, together with a nonzero result,
        // identifies a control transfer.
        cpu->pc = 0;
        const int res = exec_one_fetched(cpu, pc, fetch_word(pc), &next);
        ++g_dirty_ram_insns_run;
        ++iter;
        if (g_unsupported_seen) {
            g_unsupported_seen = 0;
            reason = 2;
            pc = res ? pc : next;
            break;
        }
        const bool transfer = res != 0 && cpu->pc != 0;
        pc = transfer ? cpu->pc : next;
        if (g_psx_call_bail) {
            reason = 3;
            break;
        }
        // Straight-line code does not stop here even outside the game text, so three additions and
        // a jump take four steps. Once an interrupt has been delivered, each step is checked.
        if ((transfer || delivered) && dispatchable(pc)) {
            reason = 1;
            break;
        }
    }

    // Generated code takes over with the registers in cpu->gpr, so a pending load is settled
    // before returning.
    dirty_ram_ld_delay_flush(cpu->gpr);
    cpu->pc = pc;
    g_slice_exit_reason = reason;
    g_slice_exit_iter = iter;
    g_slice_exit_pc = pc;
    g_slice_exit_want = reason == 1 ? 1u : 0u;
    const bool text = in_text(pc), dirty = dirty_ram_is_dirty(pc);
    g_slice_exit_in_text = text ? 1u : 0u;
    g_slice_exit_dirty = dirty ? 1u : 0u;
    g_slice_exit_dispatchable = (!text || dirty || psx_game_is_function_entry(pc)) ? 1u : 0u;
    g_precise_mode = saved_precise;
    g_dirty_interp_active = saved_active;
    g_exec_phase = saved_phase;
    return 1;
}

void psx_precise_slice_reset_for_tests() {
    s_config_read = false;
    g_precise_mode = 0;
}
