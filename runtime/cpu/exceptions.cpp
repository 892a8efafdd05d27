// Exception delivery and return.
//
// A delivered interrupt runs the guest's handler synchronously: a nested dispatch on the host
// stack under exception_jmpbuf. The handler ends by returning from the dispatcher or by a longjmp
// back to that frame (RFE escape, sentinel return, state-restore escape). Frames between the
// handler's dispatch and the escape must not own anything with a destructor; every module value
// changed for the handler's duration is saved in the delivery frame and put back after it.
#include "runtime/cpu/exceptions.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "psx_game_call.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycle_scale.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/guest_sites.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/traps.h"
#include "runtime/gpu/gpu.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/hle/scheduler.h"
#include "runtime/hle/threads.h"
#include "runtime/isa/mips_decode.h"
#include "runtime/platform/fiber.h"

// A delivery takes slot g_irqctx_seq % PSX_IRQCTX_RING. The entry half is written before the
// handler runs and the exit half after it, so an entry whose handler is still running has zeros in
// its exit fields.
PsxIrqCtxEntry g_irqctx_ring[PSX_IRQCTX_RING];
u64 g_irqctx_seq = 0;
u64 g_exc_exits_total = 0, g_exc_cycles_total = 0;
// A delivery that carries several lines is counted under each of them, with its whole cycle cost,
// so these can add up to more than the totals above.
u64 g_exc_src_deliveries[PSX_EXC_SOURCES] = {}, g_exc_src_cycles[PSX_EXC_SOURCES] = {};
u64 g_async_rfe_set_count = 0;
u64 g_nestgate_depth = 0, g_nestgate_rfepend = 0, g_nestgate_escreason = 0, g_nestgate_iec = 0;

// Counts the deliveries now on the host stack. The check refuses a further one once this exceeds
// 1, so a handler that turns interrupts back on can be interrupted, but that second handler
// cannot.
i32 exception_nest_depth = 0;
// Guest cycle count before which the check refuses deliveries; 0 means no cooldown.
u64 post_exception_cooldown_until = 0;
u32 g_exception_real_epc = 0;
// 0 while nothing is decided, 1 once the handler has executed RFE, 3 when the delivery had no
// usable resume address and EPC is the sentinel.
u32 g_exc_escape_reason = 0;
u32 g_rfe_escape_pending = 0;
std::jmp_buf exception_jmpbuf;
PsxFiber* g_exception_owner_fiber = nullptr;
u64 g_exc_setjmp_epoch = 0;
u32 g_async_rfe_resume_pc = 0;
u64 g_irq_deliver_count = 0;
u64 g_vblank_deliver_count = 0, g_cdrom_deliver_count = 0;
u64 exception_entries_total = 0;
u64 exception_reentry_blocks = 0;
u64 g_exc_call_bail_anomalies = 0;
u16 g_irq_gate_code = 0xFFFF;
u32 g_dirty_safe_resume_pc = 0;
u32 g_cosim_dirty_pump_site = 0;
i32 g_ls_suppress_record = 0;
u64 g_irq_last_check_cycle = ~0ull;
u32 g_irq_defer_switch_pending = 0;
u64 g_irq_fast_maintenance = 0;
u32 g_psx_irq_entry_note = 0;
u64 g_irq_path_entry = 0;
u64 g_irq_path_fast_none = 0;

namespace {

constexpr u32 k_sentinel = PSX_EXCEPTION_SENTINEL;
constexpr u32 k_sr = PSX_COP0_SR;
constexpr u32 k_cause = PSX_COP0_CAUSE;
constexpr u32 k_epc = PSX_COP0_EPC;
constexpr u32 k_iec = 1u;
constexpr u32 k_im2 = 1u << 10;
constexpr u32 k_bev = 1u << 22;

// Meaningful only while g_irq_defer_switch_pending is set: the thread deliver() put back, and the
// one the kernel chose.
u32 s_defer_switch_from = 0;
u32 s_defer_switch_target = 0;
i32 s_snapshot_host_call_depth = 0;
u32 s_last_istat = 0;

u64 total_checks = 0;
u64 s_irq_path_fast_sr = 0;
u64 s_irq_path_eval = 0;
u64 s_need_defer = 0;
u64 s_need_irq = 0;
u64 s_skip_none = 0;
u64 s_skip_sr = 0;
u64 s_skip_cooldown = 0;
u64 s_skip_nested = 0;

long long s_clear_latch = -1;   // -1 not read
int s_same_thread_env = -2;     // -2 not read; -1 automatic; 0..3
int s_defer_switch_env = -1;    // -1 not read

bool clear_resume_latch() {
    if (s_clear_latch < 0) {
        const long long v = psx_env_int("PSX_EXC_CLEAR_RESUME_LATCH", 1);
        s_clear_latch = v != 0 ? 1 : 0;
    }
    return s_clear_latch == 1;
}

// Only the environment value is cached. In automatic mode the choice between 3 and 1 is made on
// every call, so it follows the current self-check and netplay state. A value outside -1..3 counts
// as automatic.
int same_thread_mode() {
    if (s_same_thread_env == -2) {
        const long long v = psx_env_int("PSX_SAME_THREAD_RESTORE", -1);
        s_same_thread_env = (v < -1 || v > 3) ? -1 : static_cast<int>(v);
    }
    if (s_same_thread_env >= 0) return s_same_thread_env;
    return (psx_selfcheck_enabled() || psx_netplay_active()) ? 3 : 1;
}

bool defer_switch_on() {
    if (s_defer_switch_env < 0) {
        const char* v = psx_env_str("PSX_DEFER_SWITCH");
        s_defer_switch_env = (v && v[0] == '0') ? 0 : 1;
    }
    return s_defer_switch_env == 1;
}

// SR keeps three two-bit mode pairs in its low six bits. The push moves them up by one pair and
// leaves the current pair 0, which turns interrupts off: 0x401 becomes 0x404, and popped_sr turns
// that back into 0x401.
u32 pushed_sr(u32 sr) { return (sr & ~0x3Fu) | ((sr << 2) & 0x3Cu); }
u32 popped_sr(u32 sr) { return (sr & ~0x3Fu) | ((sr >> 2) & 0x0Fu); }
bool real_pc(u32 pc) { return pc != 0 && pc != k_sentinel; }

// A recorded interpreted PC wins over the compiled one; the result is 0 when neither is set.
u32 check_pc() { return g_dirty_safe_resume_pc ? g_dirty_safe_resume_pc : g_irq_compiled_resume_pc; }

void record_check(u32 pc) {
    g_irq_last_check_pc = pc;
    g_irq_last_check_cycle = psx_get_cycle_count();
}

void maintenance_polls(CPUState* cpu, u32 pc) {
    savestate_poll(cpu, pc);
    psx_netplay_poll_snap(cpu, pc);
    psx_selfcheck_poll(cpu, pc);
    psx_rewind_poll(cpu, pc);
}

inline void fast_maintenance(CPUState* cpu) {
    ++g_irq_fast_maintenance;
    if (g_irq_fast_maintenance % PSX_IRQ_MAINTENANCE_PERIOD == 0 || g_psx_savestate_pending) {
        // The recorded resume context's PC while one is (interpreted code), else the compiled one.
        maintenance_polls(cpu, check_pc());
        debug_server_poll();
    }
}

// The current TCB as the kernel records it: word 0x108 points at the process control block.
u32 current_tcb(CPUState* cpu) {
    // Word 0 of the control block is the TCB pointer. With no control block recorded the result is
    // 0, which deliver() never counts as the same thread.
    const u32 pcb = cpu->read_word(0x108);
    return pcb ? cpu->read_word(pcb & 0x1FFFFFFFu) : 0;
}

// A jump back skips the exits of the calls nested in the handler, so the function-entry context
// and the host call depth are put back to their values at delivery on every way out of it.
void restore_call_context(const ModFunctionEntryContext* ctx, i32 host_depth) {
    mod_runtime_function_entry_context_restore(ctx);
    s_snapshot_host_call_depth = host_depth;
}

[[noreturn]] void exception_escape(int status) {
    if (!in_exception) trap_crash("exception escape with no guest exception handler running");
    overlay_loader_shadow_escape_fixup(g_exc_setjmp_epoch);
    PsxFiber* here = psx_fiber_current();
    if (g_exception_owner_fiber && here != g_exception_owner_fiber) {
        // The handler's frame lives on the owner fiber's stack: let that fiber take the jump.
        g_pending_exception_longjmp = status;
        psx_fiber_switch(g_exception_owner_fiber);
        trap_crash("exception escape: the owner fiber switched back without taking the escape");
    }
    std::longjmp(exception_jmpbuf, status);
}

// Runs the handler under the exception frame. Kept apart so that only `target` changes between
// setjmp and the jumps back.
// Returns how many times a state restore continued the handler at a new pc.
__attribute__((noinline)) u32 run_handler(CPUState* const cpu, const u32 handler,
                                          const ModFunctionEntryContext* const ctx, const i32 host_depth) {
    // Volatile because both change after setjmp and are read after a longjmp; a plain local would
    // have an indeterminate value then.
    volatile u32 target = handler;
    volatile u32 redirects = 0;
    for (;;) {
        int status;
        // The language allows setjmp only in a few places, such as the controlling expression of a
        // switch, so its value reaches status through the cases and not by assignment.
        switch (setjmp(exception_jmpbuf)) {
            case 0: status = 0; break;
            case 1: status = 1; break;
            case 2: status = 2; break;
            default: status = 3; break;
        }
        if (status == 0) {
            psx_dispatch(cpu, target);
            restore_call_context(ctx, host_depth);
            return redirects;
        }
        restore_call_context(ctx, host_depth);
        if (status == 2) {
            // The kernel restored a saved register state: continue the handler at the new pc.
            g_psx_dispatch_depth = 0;
            debug_server_log_restore_event(3, cpu->pc, 2);
            target = cpu->pc;
            redirects = redirects + 1;
            // Going round again arms the frame with a fresh setjmp before the dispatch, and the
            // continued handler may be redirected again in the same way.
            continue;
        }
        if (status == 1) {
            g_psx_dispatch_depth = 0;
            debug_server_log_restore_event(4, cpu->pc, 1);
        }
        return redirects;
    }
}

[[noreturn]] void escape_to_thread(CPUState* cpu, u32 tcb) {
    // The latches describe the code being abandoned and must not be taken for the resume point of
    // the thread entered next. g_sched_escape has to be filled before the escape, which does not
    // return.
    g_irq_compiled_resume_pc = 0;
    g_dirty_interp_active = 0;
    psx_irq_leave_check();
    g_sched_escape = {PSX_ESC_RESTORE_TCB, tcb, 0};
    (void)cpu;
    psx_scheduler_escape();
}

// Returns true when the check must end here (a shadow run refused the switch).
bool process_deferred_switch(CPUState* cpu, u32 pc) {
    if (!g_irq_defer_switch_pending || !psx_hle_scheduler_enabled()) return false;
    const u32 from = s_defer_switch_from;
    const u32 target = s_defer_switch_target;
    // The request is void once another thread is current: saving this context into the old
    // thread's TCB would replace its registers with those of a different thread.
    if (!from || !target || from != psx_sched_current_tcb(cpu)) {
        g_irq_defer_switch_pending = 0;
        s_defer_switch_from = s_defer_switch_target = 0;
        debug_server_log_thread_event(33, cpu, from, target, pc);
        return false;
    }
    // pc gets saved as the thread's resume address, so the request stays pending until a check
    // comes with an aligned address the dispatcher can enter, outside a pump site.
    if (!pc || (pc & 3u) || !psx_is_dispatchable(pc) || g_cosim_dirty_pump_site) return false;  // later
    if (overlay_loader_shadow_native_thread_switch_bail()) return true;
    // Cleared first, since escape_to_thread does not return and the request would still be pending
    // in the new thread.
    g_irq_defer_switch_pending = 0;
    s_defer_switch_from = s_defer_switch_target = 0;
    psx_save_context_to_tcb(cpu, from, pc);
    psx_sched_set_current_tcb(cpu, target);
    debug_server_log_thread_event(32, cpu, from, target, pc);
    escape_to_thread(cpu, target);
}

// The sources a delivery carries, by their statistics index: the pending enabled lines (bits
// 0-10) and bit 11 for a pending enabled software interrupt.
u32 delivery_sources(u32 hw, u32 sr, u32 cause) {
    return (hw & 0x7FFu) | ((sr & cause & 0x300u) ? 1u << 11 : 0u);
}

void count_sources(u32 sources, u64* per_source, u64 amount) {
    for (u32 i = 0; i < PSX_EXC_SOURCES; ++i)
        if (sources & (1u << i)) per_source[i] += amount;
}

// Enters the guest handler and, once it ends, decides where the guest goes on: back in the
// interrupted code, with or without the snapshot of its registers; at another saved PC of the same
// thread; in the interrupted thread with a switch left pending; or in the new thread at once, in
// which case control does not return to the caller.
void deliver(CPUState* cpu, u32 cpc) {
    const u32 hw = i_stat & i_mask;
    g_irq_gate_code = 0x100;
    event_ring_record_aux(1, 0, cpc);
    ++g_irq_deliver_count;
    if (hw & 1u) ++g_vblank_deliver_count;
    if (hw & 4u) ++g_cdrom_deliver_count;
    const u32 sources = delivery_sources(hw, cpu->cop0[k_sr], cpu->cop0[k_cause]);
    count_sources(sources, g_exc_src_deliveries, 1);
    const u64 entry_cycle = psx_get_cycle_count();

    PsxIrqCtxEntry* const ring = &g_irqctx_ring[g_irqctx_seq % PSX_IRQCTX_RING];
    *ring = {};
    ring->seq = g_irqctx_seq;
    ring->entry_cycle = entry_cycle;
    ring->frame = frame_now();
    ring->istat = i_stat;
    ring->imask = i_mask;
    ring->sr = cpu->cop0[k_sr];
    ring->take_pc = cpc;
    ring->entry_sp = cpu->gpr[29];
    ring->vblank = hw & 1u;
    ring->cdrom_active = (hw >> 2) & 1u;
    ring->dma_depth = g_dma_exec_depth;
    ring->pump_site = g_cosim_dirty_pump_site;
    if (g_psx_watched_word_offset != ~0u) psx_peek_word(0x80000000u | g_psx_watched_word_offset, &ring->d44);
    // Advanced before the handler runs, so a nested delivery writes the next slot and not this
    // one.
    ++g_irqctx_seq;

    // The previous value goes back into in_exception at the end, so leaving a nested handler does
    // not look like leaving the outer one.
    const u32 nested = in_exception;
    const u32 istat_at = i_stat;
    in_exception = 1;
    ++exception_nest_depth;
    ++exception_entries_total;

    // Clearing bits 2-6 sets the exception code to 0, an interrupt. Bit 10 follows the hardware
    // lines alone, and the software interrupt bits 8-9 stay as they were.
    u32 cause = cpu->cop0[k_cause] & ~0x7Cu;
    cause = hw ? (cause | k_im2) : (cause & ~k_im2);
    cpu->cop0[k_cause] = cause;
    g_rfe_escape_pending = 0;

    const u32 sr_before = cpu->cop0[k_sr];
    cpu->cop0[k_sr] = pushed_sr(sr_before);

    u32 resume = cpc;
    if (resume == 0 && psx_scheduler_top_level_resume_active()) resume = cpu->pc;
    const u32 rphys = resume & 0x1FFFFFFFu;
    // Accepts word-aligned addresses in RAM or the 512 KB BIOS ROM: 0xBFC00180 has the physical
    // address 0x1FC00180 and passes, while 0x80010002 fails on alignment.
    const bool valid = !(resume & 3u) && (rphys < g_psx_ram_size || (rphys >= 0x1FC00000u && rphys < 0x1FC80000u));
    u32 epc;
    if (valid) {
        epc = resume;
        g_exc_escape_reason = 0;
    } else {
        // With no address to return to, EPC gets the sentinel, and a zero word, which is a MIPS
        // nop, is placed there. If reason 3 still stands when the handler ends, the registers are
        // restored from the snapshot.
        psx_host_write_word(k_sentinel, 0);
        epc = k_sentinel;
        g_exc_escape_reason = 3;
    }
    cpu->cop0[k_epc] = epc;
    g_exception_real_epc = epc;
    ring->epc = epc;

    u32 snap_gpr[32];
    // Taken before the vector code below loads its register, so a restore gives back what the
    // interrupted code had.
    std::memcpy(snap_gpr, cpu->gpr, sizeof snap_gpr);
    const u32 snap_hi = cpu->hi;
    const u32 snap_lo = cpu->lo;
    const u32 t0 = current_tcb(cpu);

    u32 handler;
    if (sr_before & k_bev) {
        handler = 0xBFC00180u;
    } else {
        // The RAM vector is not executed but worked out from its first two words, taken as a lui
        // and addiu pair. 0x3C1A0000 and 0x275A0C80 give 0 + 0xC80 = 0xC80, and k0 is left holding
        // it as the pair would do. Register 0 is skipped because it must stay zero.
        const u32 w0 = cpu->read_word(0x80000080u);
        const u32 w1 = cpu->read_word(0x80000084u);
        handler = (w0 << 16) + mips_simm(w1);
        if (mips_rt(w1) != 0) cpu->gpr[mips_rt(w1)] = handler;
    }

    // Everything the handler may change for its duration is kept here and put back after it.
    std::jmp_buf saved_frame;
    // exception_jmpbuf is a single global. A nested delivery overwrites it, and the outer handler
    // could not escape afterwards unless its frame were put back.
    std::memcpy(saved_frame, exception_jmpbuf, sizeof saved_frame);
    PsxFiber* const saved_owner = g_exception_owner_fiber;
    g_exception_owner_fiber = psx_fiber_current();
    if (g_psx_call_bail) {
        g_psx_call_bail = 0;
        ++g_exc_call_bail_anomalies;
    }
    const u32 saved_interp = g_dirty_interp_active;
    g_dirty_interp_active = 0;
    const u32 saved_safe = g_dirty_safe_resume_pc;
    const bool cleared_safe = clear_resume_latch();
    // Checks made inside the handler would otherwise report the interrupted code's interpreted PC
    // as their own, since check_pc() prefers it.
    if (cleared_safe) g_dirty_safe_resume_pc = 0;
    const u32 saved_phase = g_exec_phase;
    g_exec_phase = 3;
    const u32 saved_depth = g_psx_dispatch_depth;
    // The handler counts its dispatch depth from zero; tests for nested dispatches would otherwise
    // include the interrupted code's frames.
    g_psx_dispatch_depth = 0;
    // The handler's jumps back leave the direct calls it nested unreturned.
    const PsxGameDirectState saved_direct = psx_game_direct_state();
    // A state-restore escape leaves the generated function that called it without its exit.
    const u32 saved_bb_defer = g_psx_cyc_bb_defer;
    ModFunctionEntryContext saved_ctx{};
    mod_runtime_function_entry_context_save(&saved_ctx);
    const i32 saved_host_depth = s_snapshot_host_call_depth;
    // Gives this handler frame a new number, which the escapes pass to the shadow-run fixup.
    ++g_exc_setjmp_epoch;

    ring->redirects = run_handler(cpu, handler, &saved_ctx, saved_host_depth);

    // The return processing below may leave through the scheduler, so the interrupted code's host
    // state goes back before any decision is taken.
    std::memcpy(exception_jmpbuf, saved_frame, sizeof saved_frame);
    g_exception_owner_fiber = saved_owner;
    g_dirty_interp_active = saved_interp;
    if (cleared_safe) g_dirty_safe_resume_pc = saved_safe;
    g_exec_phase = saved_phase;
    g_psx_dispatch_depth = saved_depth;
    psx_game_direct_state_restore(saved_direct);
    g_psx_cyc_bb_defer = saved_bb_defer;

    // The handler has ended, whichever way it left: its guest cycles, nested handlers' included.
    const u64 exit_cycle = psx_get_cycle_count();
    const u64 spent = exit_cycle - entry_cycle;
    ring->exit_cycle = exit_cycle;
    ++g_exc_exits_total;
    g_exc_cycles_total += spent;
    count_sources(sources, g_exc_src_cycles, spent);

    // ---- Return processing ----
    const u32 R = g_exc_escape_reason;
    // E is read back from the global, which a nested delivery also writes, while D is this
    // delivery's own EPC.
    const u32 E = g_exception_real_epc;
    const u32 D = epc;
    u32 PC = cpu->pc;
    const u32 t1 = current_tcb(cpu);
    const bool same = t0 != 0 && t0 == t1;
    const bool top = saved_safe == 0 && !nested;
    const int mode = same_thread_mode();

    // Mode 1 restores when the handler returned to the interrupted address, mode 2 asks for the
    // same thread as well, and mode 3 goes by an RFE in the same thread whatever the address. Mode
    // 0 leaves restoring to the sentinel and reason 3 rules below.
    bool restore = false;
    bool from_same_rule = false;
    if (mode == 1)
        restore = R != 3 && E != 0 && psx_irq_same_pc(PC, E);
    else if (mode == 2)
        restore = R != 3 && E != 0 && psx_irq_same_pc(PC, E) && same;
    else if (mode == 3)
        restore = R == 1 && same;
    from_same_rule = restore;

    if (E == k_sentinel && same && R == 1) {
        // The kernel saw only the sentinel as EPC, so the PC it returned to is replaced. At the
        // scheduler's top level the compiled resume latch supplies it, or the last checked PC when
        // that latch is 0; elsewhere PC becomes 0.
        if (psx_scheduler_top_level_resume_active()) {
            const u32 v = g_irq_compiled_resume_pc ? g_irq_compiled_resume_pc : g_irq_last_check_pc;
            if (v) PC = v;
        } else {
            PC = 0;
        }
        restore = true;
        from_same_rule = true;
    }

    bool resume_by_rfe = false;
    if (top && R == 1) {
        u32 saved_resume = 0;
        u32 d_word = 0;
        // If D holds a GTE command, a return to D + 4 is taken as the kernel stepping over it, an
        // ordinary return and no change of context: D = 0x80012000 with PC = 0x80012004.
        const bool gte_skip = PC == D + 4 && psx_peek_word(D, &d_word) && mips_decode(d_word) == MipsOp::Cop2Cmd;
        if (real_pc(D) && same && PC != 0 && !psx_irq_same_pc(PC, D) && psx_scheduler_can_resume_at(PC) &&
            psx_peek_word(t1 + PSX_TCB_RESUME_PC, &saved_resume) && saved_resume == PC && !gte_skip) {
            // The RFE led the same thread to an address other than the interrupted one, and its
            // TCB holds that address too. The registers now belong to that context, so the
            // snapshot must not overwrite them.
            resume_by_rfe = true;
            restore = false;
        }
    } else if (R == 3) {
        restore = true;
    }

    // Recorded ahead of the restore, while the handler's registers can still be told from the
    // snapshot.
    ring->exit_pc = PC;
    ring->reason = R;
    ring->same_thread = resume_by_rfe ? 0 : (from_same_rule ? 1 : 0);
    ring->restored = restore ? 1 : 0;
    ring->v0_exit = cpu->gpr[2];
    ring->v0_saved = snap_gpr[2];
    ring->v1_exit = cpu->gpr[3];
    ring->v1_saved = snap_gpr[3];
    ring->ra_exit = cpu->gpr[31];
    ring->ra_saved = snap_gpr[31];

    if (restore) {
        // By MIPS convention k0 belongs to the kernel. On a plain RFE return to the interrupted
        // address in mode 1 it keeps the handler's value, and the other registers come from the
        // snapshot.
        const bool keep_k0 = mode == 1 && R == 1 && from_same_rule && t0 != 0 && !nested && same && real_pc(D) &&
                             psx_irq_same_pc(PC, D) && psx_irq_same_pc(PC, E);
        const u32 k0 = cpu->gpr[26];
        std::memcpy(cpu->gpr, snap_gpr, sizeof snap_gpr);
        if (keep_k0) cpu->gpr[26] = k0;
        cpu->hi = snap_hi;
        cpu->lo = snap_lo;
    }
    cpu->pc = PC;

    g_rfe_escape_pending = 0;
    g_exc_escape_reason = 0;
    // The check delivers only with IEc set, so an RFE that undid the push has set it again. If it
    // is still clear the pop is done here: 0x404 becomes 0x401.
    if (!(cpu->cop0[k_sr] & k_iec)) cpu->cop0[k_sr] = popped_sr(cpu->cop0[k_sr]);
    in_exception = nested;
    if (exception_nest_depth > 0) --exception_nest_depth;

    const u64 now = psx_get_cycle_count();
    // An unchanged i_stat with a line still pending means that nothing was acknowledged. Otherwise
    // bit 7, the controller and memory card line, lifts the cooldown if it was acknowledged or is
    // pending, so the next such interrupt is not held up: 0x81 before and 0x01 after gives 0.
    if ((i_stat & i_mask) && i_stat == istat_at)
        post_exception_cooldown_until = now + PSX_COOLDOWN_UNACKED;
    else if (((istat_at & 0x80u) && !(i_stat & 0x80u)) || (i_stat & i_mask & 0x80u))
        post_exception_cooldown_until = 0;
    else
        post_exception_cooldown_until = now + PSX_COOLDOWN_DEFAULT;

    // This case requires t0 == t1, so the thread switch further down never applies to it.
    if (resume_by_rfe) {
        if (overlay_loader_shadow_native_thread_switch_bail()) return;
        psx_cyc_batch_flush();
        g_irq_compiled_resume_pc = 0;
        g_dirty_interp_active = 0;
        psx_irq_leave_check();
        psx_scheduler_rfe_resume(cpu, PC, t1);
    }

    if (!nested && psx_hle_scheduler_enabled() && t0 && t1 && t0 != t1 && cpu->read_word(t1) == PSX_TCB_IN_USE) {
        if (overlay_loader_shadow_native_thread_switch_bail()) return;
        // Escaping at once would abandon the host frames of the interrupted calls, so with any of
        // them open the switch is put off, provided the interrupted thread can go on from E. The
        // mask turns away the first 64 KB: 0x80001234 gives 0, 0x80012340 gives 0x10000.
        const bool defer = defer_switch_on() && (E & 0x1FFF0000u) && (g_call_unit_depth || g_psx_dispatch_depth) &&
                           E != 0 && !(E & 3u) && E != k_sentinel && psx_is_dispatchable(E);
        if (defer) {
            std::memcpy(cpu->gpr, snap_gpr, sizeof snap_gpr);
            cpu->hi = snap_hi;
            cpu->lo = snap_lo;
            // SR gets its value from before the push, and t0 becomes current again below;
            // process_deferred_switch drops the request if it finds another thread current.
            cpu->cop0[k_sr] = sr_before;
            cpu->pc = E;
            psx_sched_set_current_tcb(cpu, t0);
            s_defer_switch_from = t0;
            s_defer_switch_target = t1;
            g_irq_defer_switch_pending = 1;
            g_irq_compiled_resume_pc = 0;
            debug_server_log_thread_event(31, cpu, t0, t1, cpu->pc);
            return;
        }
        debug_server_log_thread_event(30, cpu, t0, t1, cpu->pc);
        escape_to_thread(cpu, t1);
    }
}

// Logs only a change of code, as a refusal repeated on every check would flood the event ring.
// 0x201 is a refused nesting, 0x202 the cooldown, 0x203 interrupts off and 0x204 hardware lines
// masked in SR; deliver() stores 0x100.
void gate(u16 code) {
    if (code != g_irq_gate_code) {
        const u8 detail = code == 0x201 ? 1 : code == 0x202 ? 2 : code == 0x203 ? 3 : 4;
        event_ring_record_aux(2, detail, 0);
    }
    g_irq_gate_code = code;
}

// Outside the cooldown (clearing it when it has run out)?
bool cooldown_passed() {
    if (post_exception_cooldown_until == 0) return true;
    if (psx_get_cycle_count() < post_exception_cooldown_until) return false;
    post_exception_cooldown_until = 0;
    return true;
}

// Two routes lead to the decision at the end. The full one first services scheduled events, polls
// and a deferred switch; the direct one serves a hardware line that is already pending. When
// nothing can be delivered, the body returns early after light maintenance.
__attribute__((always_inline)) inline void check_body(CPUState* cpu, bool* rerun_present) {
    if (g_psx_guest_time_frozen) return;
    // Cycles still held in the batch must reach the clock first, because the cooldown and the
    // timestamps are judged by it.
    psx_cyc_batch_flush_inline();

    if (psx_netplay_active() && !in_exception && !g_irq_defer_switch_pending) {
        gpu_vblank_flush_present();
        // Noted before the delivery, so that check_full can flush the present once more after the
        // handler has run.
        if (psx_interrupt_delivery_needed(cpu)) *rerun_present = true;
        const u32 cpc = check_pc();
        const PsxGameSites* g = psx_game_sites();
        // At a listed hold address the check ends here if VBlank is the sole pending line: a
        // masked i_stat of 1 returns, 5 goes on.
        if (g && psx_site_listed(g->present_hold_pcs, g->present_hold_pc_count, cpc) && (i_stat & i_mask) == 1u)
            return;
    }

    const u32 sr0 = cpu->cop0[k_sr];
    bool full = false;
    bool direct = false;
    if (in_exception) {
        ++g_irq_path_entry;
        // A handler can be interrupted only after it has set IEc again itself.
        if (!(sr0 & k_iec)) return;
        full = true;
    } else {
        if (g_psx_savestate_pending) savestate_poll(cpu, check_pc());
        ++g_irq_path_entry;
        // Tested again because the savestate poll may have changed it.
        if (in_exception) {
            if (!(cpu->cop0[k_sr] & k_iec)) return;
            full = true;
        }
    }

    if (!full) {
        const u32 sr = cpu->cop0[k_sr];
        u32 hw = i_stat & i_mask;
        const u32 sw = sr & cpu->cop0[k_cause] & 0x300u;
        // A pending line that SR shuts off cannot be delivered, so this common refusal skips event
        // servicing and the gate log.
        if (!g_irq_defer_switch_pending && hw && (!(sr & k_iec) || !(sr & k_im2))) {
            ++s_irq_path_fast_sr;
            fast_maintenance(cpu);
            return;
        }
        if (!hw && !sw && !g_irq_defer_switch_pending) {
            bool woke = false;
            if (psx_idle_skip_is_enabled()) {
                const u32 cpc = check_pc();
                record_check(cpc);
                psx_idle_note_check(cpu, cpc);
                // Noting an idle check can bring on the next event, so the lines are read again;
                // one raised this way takes the direct route.
                hw = i_stat & i_mask;
                woke = hw != 0;
            }
            if (!woke) {
                ++g_irq_path_fast_none;
                fast_maintenance(cpu);
                return;
            }
            full = g_irq_defer_switch_pending != 0;
            direct = !full;
        } else if (g_irq_defer_switch_pending || (!hw && sw)) {
            full = true;
        } else {
            direct = true;
        }
    }

    const u32 cpc = check_pc();
    if (full) {
        record_check(cpc);
        ++g_ls_suppress_record;
        ++total_checks;
        if (total_checks % PSX_IRQ_MAINTENANCE_PERIOD == 0) debug_server_poll();
        interrupts_update_sio_progress();
        if (in_exception) {
            if (!(i_stat & i_mask)) psx_idle_note_check(cpu, cpc);
        } else {
            interrupts_service_scheduled_events();
            if (!(i_stat & i_mask)) psx_idle_note_check(cpu, cpc);
            if (!in_exception) {
                maintenance_polls(cpu, cpc);
                if (process_deferred_switch(cpu, cpc)) return;
                ++dispatch_count;
            }
        }
        if (i_stat != s_last_istat) {
            s_last_istat = i_stat;
            event_ring_record_aux(4, 0, i_stat);
        }
    } else if (direct) {
        record_check(cpc);
        ++g_ls_suppress_record;
        ++total_checks;
        if (total_checks % PSX_IRQ_MAINTENANCE_PERIOD == 0 || g_psx_savestate_pending) {
            maintenance_polls(cpu, cpc);
            debug_server_poll();
        }
    }

    ++s_irq_path_eval;
    // Read afresh, since the event servicing and polls above can change both SR and the pending
    // lines.
    const u32 sr = cpu->cop0[k_sr];
    const u32 hw = i_stat & i_mask;
    const u32 sw = sr & cpu->cop0[k_cause] & 0x300u;
    if (!(hw | sw)) {
        g_irq_gate_code = 0;
        return;
    }
    if (!in_exception) {
        // The cooldown is tested ahead of IEc, so with both in force the code recorded is 0x202.
        if (!cooldown_passed()) return gate(0x202);
        if (!(sr & k_iec)) return gate(0x203);
    } else {
        // A handler that has begun its return must not be interrupted: a new delivery resets the
        // pending flag and the reason, and the return would be lost.
        if (exception_nest_depth > 1 || g_rfe_escape_pending || g_exc_escape_reason || !(sr & k_iec)) {
            ++exception_reentry_blocks;
            return gate(0x201);
        }
        if (!cooldown_passed()) return gate(0x202);
    }
    // Hardware lines need the IM2 bit of SR as well, whereas sw was already masked with its own SR
    // bits.
    if ((hw && (sr & k_im2)) || sw) {
        deliver(cpu, cpc);
        return;
    }
    gate(0x204);
}

}  // namespace

// ---- The check ----

bool psx_check_interrupts_quick_netplay_idle() {
    // The idle-skip switch tested here first: off, the call would answer false at once.
    if (psx_netplay_active() || (g_idle_skip_enabled != 0 && psx_idle_skip_is_enabled())) return false;
    // Netplay and idle skipping have work to do even with nothing pending, so they decline the
    // quick answer; after false the full check has to run.
    return psx_irq_quick_none();
}

namespace {
// The check once its quick form has declined.
void check_full(CPUState* cpu) {
    bool rerun_present = false;
    check_body(cpu, &rerun_present);
    // Has to follow the body on each normal end. The exits that leave through the scheduler call
    // it themselves first.
    psx_irq_leave_check();
    if (rerun_present && !g_irq_defer_switch_pending) gpu_vblank_flush_present();
}
}  // namespace

void psx_check_interrupts(CPUState* cpu) {
    if (psx_check_interrupts_quick(cpu)) return;
    check_full(cpu);
}

void psx_check_interrupts_at(CPUState* cpu, u32 resume_pc) {
    // Saved so that a check made inside a handler leaves the outer resume PC as it was. A
    // scheduler escape skips the line that puts it back, and those paths set the latch to 0
    // themselves.
    const u32 saved = g_irq_compiled_resume_pc;
    g_irq_compiled_resume_pc = resume_pc;
    psx_check_interrupts(cpu);
    g_irq_compiled_resume_pc = saved;
}

void psx_check_interrupts_dispatch_entry(CPUState* cpu, u32 pc) {
    u32 plain = 0;
    psx_check_interrupts_dispatch_entry_inline(cpu, pc, plain);
}

void psx_check_interrupts_at_full(CPUState* cpu, u32 pc) {
    const u32 saved = g_irq_compiled_resume_pc;
    g_irq_compiled_resume_pc = pc;
    check_full(cpu);
    g_irq_compiled_resume_pc = saved;
}

bool psx_interrupt_delivery_needed(CPUState* cpu) {
    // A forecast that leaves the state alone: an expired cooldown is passed over, not cleared, and
    // software interrupts are not considered. Unless guest time is frozen, a call adds to exactly
    // one of the need and skip counters.
    if (g_psx_guest_time_frozen) return false;
    if (g_irq_defer_switch_pending) {
        ++s_need_defer;
        return true;
    }
    if (!(i_stat & i_mask)) {
        ++s_skip_none;
        return false;
    }
    const u32 sr = cpu->cop0[k_sr];
    if (!(sr & k_iec) || !(sr & k_im2)) {
        ++s_skip_sr;
        return false;
    }
    if (post_exception_cooldown_until && psx_get_cycle_count() < post_exception_cooldown_until) {
        ++s_skip_cooldown;
        return false;
    }
    if (in_exception && (exception_nest_depth > 1 || g_rfe_escape_pending || g_exc_escape_reason)) {
        ++s_skip_nested;
        return false;
    }
    ++s_need_irq;
    return true;
}

// ---- Handler ends ----

u32 psx_rfe_mark_escape() {
    g_rfe_escape_pending = 1;
    // Reason 3 stands until psx_rfe_escape_check sees a PC other than the sentinel, which shows
    // that the RFE led to a real address.
    if (in_exception && g_exc_escape_reason != 3) g_exc_escape_reason = 1;
    return in_exception;
}

void psx_rfe_escape_check(CPUState* cpu) {
    if (!g_rfe_escape_pending) return;
    if (in_exception) {
        if (cpu->pc == k_sentinel) return;  // the sentinel's dispatch ends the handler
        // The flag stays set here, because the frame to jump to lies on the owner fiber's stack.
        if (g_exception_owner_fiber && psx_fiber_current() != g_exception_owner_fiber) return;
        g_rfe_escape_pending = 0;
        if (g_exc_escape_reason == 3) g_exc_escape_reason = 1;
        overlay_loader_shadow_escape_fixup(g_exc_setjmp_epoch);
        std::longjmp(exception_jmpbuf, 1);
    }
    g_rfe_escape_pending = 0;
    // Outside a handler an RFE can load a thread's saved context. With no nested host frames there
    // is nothing to drop, and execution can go on at cpu->pc.
    if (!(g_psx_dispatch_depth > 1 || g_call_unit_depth)) return;
    if (!psx_scheduler_can_resume_at(cpu->pc)) return;
    u32 pcb = 0, tcb = 0, saved = 0;
    if (!psx_peek_word(0x108, &pcb) || !pcb) return;
    if (!psx_peek_word(pcb, &tcb) || !tcb) return;
    if (!psx_peek_word(tcb + PSX_TCB_RESUME_PC, &saved) || !saved) return;
    // The chain from 0x108 through the control block and TCB must end in a saved PC equal to
    // cpu->pc; otherwise this was not a return to the current thread's saved context.
    if (saved != cpu->pc) return;
    if (overlay_loader_shadow_native_thread_switch_bail()) return;
    psx_cyc_batch_flush();
    g_irq_compiled_resume_pc = 0;
    g_dirty_interp_active = 0;
    psx_scheduler_rfe_resume(cpu, cpu->pc, tcb);
}

void psx_exception_longjmp() {
    debug_server_log_restore_event(2, debug_cpu_ptr ? debug_cpu_ptr->pc : 0, 1);
    exception_escape(1);
}

u32 psx_restore_state_escape() {
    // 0 tells the caller that no handler is there to continue. In the other case control does not
    // come back: run_handler dispatches again at cpu->pc.
    if (!in_exception) return 0;
    debug_server_log_restore_event(1, debug_cpu_ptr ? debug_cpu_ptr->pc : 0, 2);
    exception_escape(2);
}

// ---- Latches and accessors ----

void psx_irq_arm_compiled_resume_pc(u32 pc) {
    // A zero or misaligned address leaves the earlier latches in place.
    if (pc == 0 || (pc & 3u)) return;
    g_irq_compiled_resume_pc = pc;
    g_irq_last_check_pc = pc;
}

void psx_irq_clear_resume_latches() {
    g_irq_compiled_resume_pc = 0;
    g_irq_last_check_pc = 0;
    g_irq_last_check_cycle = ~0ull;
}

u64 psx_last_irq_check_cycle() { return g_irq_last_check_cycle; }
u64 psx_interrupt_total_checks() { return total_checks; }
u64 psx_interrupt_fast_maintenance() { return g_irq_fast_maintenance; }
u64 psx_exception_setjmp_epoch() { return g_exc_setjmp_epoch; }
u32 psx_defer_switch_pending() { return g_irq_defer_switch_pending; }

void psx_snapshot_host_call_begin() { ++s_snapshot_host_call_depth; }
void psx_snapshot_host_call_end() {
    // A reset can fall between a begin and its end, so the count stops at 0 instead of going
    // negative.
    if (s_snapshot_host_call_depth > 0) --s_snapshot_host_call_depth;
}
void psx_snapshot_host_call_reset() { s_snapshot_host_call_depth = 0; }
i32 psx_snapshot_host_call_depth() { return s_snapshot_host_call_depth; }
void psx_snapshot_host_call_restore(i32 depth) { s_snapshot_host_call_depth = depth; }

u32 psx_irq_resume_context_snapshot_site() { return g_cosim_dirty_pump_site; }
u32 psx_irq_resume_context_snapshot_pc() { return g_dirty_safe_resume_pc; }

bool psx_irq_resume_context_snapshot_safe_at(u32 pc) {
    if (psx_mod_function_entry_active() || s_snapshot_host_call_depth != 0) return false;
    const u32 site = g_cosim_dirty_pump_site;
    if (site == 0) return true;
    // Inside a pump site pc must also equal the recorded interpreted resume address, at the
    // outermost dispatch level and out of any handler, since open host frames are not part of the
    // guest's state.
    if (g_psx_dispatch_depth > 1 || pc == 0 || in_exception || g_call_unit_depth || (pc & 3u)) return false;
    const u32 safe = g_dirty_safe_resume_pc;
    return safe != 0 && psx_irq_same_pc(safe, pc) && (site == 1 || site == 2 || site == 3 || site == 4 || site == 6);
}

bool psx_irq_resume_context_snapshot_safe() { return psx_irq_resume_context_snapshot_safe_at(g_dirty_safe_resume_pc); }

// ---- Diagnostics ----

void psx_get_freeze_diag(u64* checks, u32* dispatches, u32* in_exc, u32* cooldown_left, u64* entries,
                         u64* blocked) {
    const u64 now = psx_get_cycle_count();
    if (checks) *checks = total_checks;
    if (dispatches) *dispatches = dispatch_count;
    if (in_exc) *in_exc = in_exception;
    // An expired cooldown reports 0; the unsigned difference would wrap to a huge number.
    if (cooldown_left)
        *cooldown_left = post_exception_cooldown_until > now ? static_cast<u32>(post_exception_cooldown_until - now) : 0;
    if (entries) *entries = exception_entries_total;
    if (blocked) *blocked = exception_reentry_blocks;
}

void psx_interrupt_delivery_diag(u64* need_defer, u64* need_irq, u64* skip_none, u64* skip_sr, u64* skip_cooldown,
                                 u64* skip_nested) {
    if (need_defer) *need_defer = s_need_defer;
    if (need_irq) *need_irq = s_need_irq;
    if (skip_none) *skip_none = s_skip_none;
    if (skip_sr) *skip_sr = s_skip_sr;
    if (skip_cooldown) *skip_cooldown = s_skip_cooldown;
    if (skip_nested) *skip_nested = s_skip_nested;
}

void psx_interrupt_check_path_diag(u64* entries, u64* fast_sr, u64* fast_none, u64* checks, u64* evals,
                                   u64* deliveries) {
    if (entries) *entries = g_irq_path_entry;
    if (fast_sr) *fast_sr = s_irq_path_fast_sr;
    if (fast_none) *fast_none = g_irq_path_fast_none;
    if (checks) *checks = total_checks;
    if (evals) *evals = s_irq_path_eval;
    if (deliveries) *deliveries = g_irq_deliver_count;
}

void interrupts_log_last_vblank_irqctx(const char* label) {
    const u64 n = g_irqctx_seq < PSX_IRQCTX_RING ? g_irqctx_seq : PSX_IRQCTX_RING;
    for (u64 i = 0; i < n; ++i) {
        // Newest first: with a sequence of 5 the walk reads entries 4, 3, 2, 1, 0. i stays below
        // n, and n is at most the sequence, so the subtraction cannot wrap.
        const PsxIrqCtxEntry& e = g_irqctx_ring[(g_irqctx_seq - 1 - i) % PSX_IRQCTX_RING];
        if (!e.vblank) continue;
        std::fprintf(stderr,
                     "halcyne: rb irqctx %s vb seq=%llu cyc=%llu restored=%u same_thr=%u reason=%u exit_pc=%08x "
                     "epc=%08x v0_exit=%08x v0_saved=%08x v1_exit=%08x v1_saved=%08x\n",
                     label ? label : "?", static_cast<unsigned long long>(e.seq),
                     static_cast<unsigned long long>(e.entry_cycle), e.restored, e.same_thread, e.reason, e.exit_pc,
                     e.epc, e.v0_exit, e.v0_saved, e.v1_exit, e.v1_saved);
        std::fflush(stderr);
        return;
    }
}

// ---- Lifecycle ----

void psx_exceptions_reset(bool keep_counters) {
    // Clears the handler state and the latches. The delivery counts, cycle sums and context ring
    // keep their contents whatever keep_counters says.
    in_exception = 0;
    exception_nest_depth = 0;
    post_exception_cooldown_until = 0;
    g_irq_defer_switch_pending = 0;
    s_defer_switch_from = s_defer_switch_target = 0;
    psx_irq_clear_resume_latches();
    g_exception_real_epc = 0;
    g_exc_escape_reason = 0;
    g_rfe_escape_pending = 0;
    g_dirty_safe_resume_pc = 0;
    g_cosim_dirty_pump_site = 0;
    total_checks = 0;
    g_irq_fast_maintenance = 0;
    if (!keep_counters) {
        exception_entries_total = 0;
        exception_reentry_blocks = 0;
    }
}

void psx_exceptions_reset_switches() {
    // Back to the unread marks, so the next use reads the environment again.
    s_clear_latch = -1;
    s_same_thread_env = -2;
    s_defer_switch_env = -1;
}
