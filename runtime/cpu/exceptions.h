// Exception delivery and return: the interrupt check that generated code, the interpreter and the
// dispatchers call, the handler's jump frame and its escapes, the delivery cooldowns, the
// snapshot-safety tests and the delivery diagnostics.
#pragma once

#include <csetjmp>

#include <cstdint>

#include "psx_cpu.h"
#include "runtime/bus/cycle_scale.h"
#include "runtime/bus/exec_context.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/sampled_word.h"

struct PsxFiber;

struct PsxIrqCtxEntry {
    u64 seq;
    u64 entry_cycle;
    u32 frame;
    u32 istat, imask, sr;  // at delivery, the status before the push
    u32 d44;               // the game's watched RAM word at delivery (0 without one)
    u32 cdrom_active;      // the delivery carries the CD-ROM line
    u32 vblank;
    i32 dma_depth;         // DMA moving words when the interrupt was taken
    u32 take_pc;           // the resume address the delivery was asked for
    u32 epc;
    u32 exit_pc;
    u32 reason;
    u32 same_thread;
    u32 restored;
    u32 v0_exit;
    u32 v0_saved;
    u32 v1_exit;
    u32 v1_saved;
    u32 ra_exit;
    u32 ra_saved;
    u32 redirects;  // state restores inside the handler that continued it at a new pc
    u32 entry_sp;
    u32 pump_site;  // the interpreter pump the interrupt was taken in (0: none)
    u64 exit_cycle;
};
inline constexpr u32 PSX_IRQCTX_RING = 4096;
extern PsxIrqCtxEntry g_irqctx_ring[PSX_IRQCTX_RING];
extern u64 g_irqctx_seq;
// Exception statistics, read by the debug server: handlers ended and the guest cycles they ran
// (a nested handler's cycles count in its outer one too), and per source (the interrupt lines
// 0-10, then 11 for a software interrupt) the deliveries that carried it and their handlers'
// cycles. A delivery that carries several sources counts for each.
inline constexpr u32 PSX_EXC_SOURCES = 12;
extern u64 g_exc_exits_total, g_exc_cycles_total;
extern u64 g_exc_src_deliveries[PSX_EXC_SOURCES], g_exc_src_cycles[PSX_EXC_SOURCES];
// The asynchronous-return count and the nesting gate's state, read by the freeze check; nothing
// counts into them yet, so they read 0.
extern u64 g_async_rfe_set_count;
extern u64 g_nestgate_depth, g_nestgate_rfepend, g_nestgate_escreason, g_nestgate_iec;

extern i32 exception_nest_depth;
extern u64 post_exception_cooldown_until;
extern u32 g_exception_real_epc;
extern u32 g_exc_escape_reason;
extern u32 g_rfe_escape_pending;
extern std::jmp_buf exception_jmpbuf;
extern PsxFiber* g_exception_owner_fiber;
extern u64 g_exc_setjmp_epoch;
extern u32 g_async_rfe_resume_pc;
extern u64 g_irq_deliver_count;
// Deliveries that carried the vblank (line 0) and CD-ROM (line 2) interrupts.
extern u64 g_vblank_deliver_count, g_cdrom_deliver_count;
extern u64 exception_entries_total;
extern u64 exception_reentry_blocks;
extern u64 g_exc_call_bail_anomalies;  // deliveries that found the call-bail flag set
extern u16 g_irq_gate_code;

// Cooldowns after a handler returns.
inline constexpr u64 PSX_COOLDOWN_UNACKED = 8192;
inline constexpr u64 PSX_COOLDOWN_DEFAULT = 128;

// The resume context of a check asked from interpreted code, which the interpreter sets around
// its interrupt pumps: the pc the interpreted run resumes at (0: none, the compiled code's resume
// pc stands) and the pump site that asked (0: none). The check resumes there and the snapshot
// tests below judge by them.
extern u32 g_dirty_safe_resume_pc;
extern u32 g_cosim_dirty_pump_site;
// The load/store shadow's recording gate, a nesting count: while above 0 the shadow records
// nothing. Every check holds it for its duration (psx_irq_leave_check lets it go), host-side work
// through ls_suppress_begin and ls_suppress_end (ls_shadow.h).
extern i32 g_ls_suppress_record;

// The check's own state that its inline parts below read and keep.
// pc of the last check: g_irq_last_check_pc (exec_context.h); its guest cycle:
extern u64 g_irq_last_check_cycle;
extern u32 g_irq_defer_switch_pending;  // a deferred thread switch waits for a check
extern u64 g_irq_fast_maintenance;      // checks that left by a fast way; every period-th polls
extern u64 g_irq_path_entry;            // path counters of the check's diagnostics
extern u64 g_irq_path_fast_none;
inline constexpr u64 PSX_IRQ_MAINTENANCE_PERIOD = 16384;

void psx_check_interrupts(CPUState* cpu);
// The check at the entry of a dispatched generated function (pc its address); the inline form
// below answers the common cases without a call.
void psx_check_interrupts_dispatch_entry(CPUState* cpu, u32 pc);
// The full check with pc as the resume address, once the quick form has declined.
void psx_check_interrupts_at_full(CPUState* cpu, u32 pc);

// Two pcs name the same word whatever their segments.
__attribute__((always_inline)) inline bool psx_irq_same_pc(u32 a, u32 b) { return ((a ^ b) & 0x1FFFFFFFu) == 0; }
// Every way out of a check ends here: the load/store shadow records again once the outermost
// check leaves.
__attribute__((always_inline)) inline void psx_irq_leave_check() {
    if (g_ls_suppress_record > 0) --g_ls_suppress_record;
}

// The last check was made at pc (any segment) at the current guest cycle.
__attribute__((always_inline)) inline bool psx_interrupts_checked_at_current_cycle(u32 pc) {
    return psx_irq_same_pc(g_irq_last_check_pc, pc) && g_irq_last_check_cycle == psx_cycles_now();
}

// The batch flush of a quick answer, known to step no device (no accumulator, no replay or
// conservative stepping, and the batch ends below the deadline).
__attribute__((always_inline)) inline void psx_irq_quick_commit_batch() {
    if (const u32 b = g_psx_cyc_batch) {
        psx_cycle_count += b;
        g_psx_cyc_batch = 0;
        g_psx_cyc_batch_limit = 0;
    }
}
// The quick check's effects once its answer is "nothing to deliver": the batch flush, the path
// counters and the check's leave.
__attribute__((always_inline)) inline bool psx_irq_quick_none() {
    psx_irq_quick_commit_batch();
    ++g_irq_path_entry;
    ++g_irq_path_fast_none;
    ++g_irq_fast_maintenance;
    psx_irq_leave_check();
    return true;
}
// The quick check's last questions, the netplay hook and the idle skip: calls, kept out of line.
bool psx_check_interrupts_quick_netplay_idle();

// The check when it would find nothing to deliver and nothing to look after (nothing requested,
// no exception or deferred switch running, no save state, netplay or idle skip to serve, no
// maintenance turn, and a batch that commits without reaching the device deadline): does what
// the check does then and returns true; false, having changed nothing, when the full check must
// run. Inline: the interpreter asks it at every taken branch.
// `plain` is set when the answer came by the plain path (no netplay hook, no idle skip asked).
__attribute__((always_inline)) inline bool psx_check_interrupts_quick_noted(CPUState* cpu, u32& plain) {
    if (__builtin_expect(g_psx_guest_time_frozen != 0, 0)) {
        // Frozen guest time (a render pass) delivers nothing and looks after nothing: the full
        // check would only leave. Answered here, with the batch committed as below, so the pass's
        // loops keep their blocks; the deadline goes the full way, where the pass's watchdog is.
        if (psx_cycle_count + g_psx_cyc_batch >= psx_next_service_cycle) return false;
        psx_irq_quick_commit_batch();
        psx_irq_leave_check();
        return true;
    }
    // The rarely-set switches in one test: a shadow replay, conservative stepping, device
    // service, an accumulator, a guest exception or deferred switch running, a save state waiting.
    const u32 rare = g_ls_replay_active | g_event_step_conservative | psx_in_device_service | in_exception |
                     g_irq_defer_switch_pending | g_psx_savestate_pending;
    if ((rare | reinterpret_cast<std::uintptr_t>(g_psx_cyc_local_acc)) != 0 ||
        psx_cycle_count + g_psx_cyc_batch >= psx_next_service_cycle)
        return false;
    if ((i_stat & i_mask) | (cpu->cop0[PSX_COP0_SR] & cpu->cop0[PSX_COP0_CAUSE] & 0x300u)) return false;
    if ((g_irq_fast_maintenance + 1) % PSX_IRQ_MAINTENANCE_PERIOD == 0) return false;
    if (__builtin_expect(g_psx_state_hooks.netplay_active != nullptr || g_idle_skip_enabled != 0, 0))
        return psx_check_interrupts_quick_netplay_idle();
    plain = 1;
    return psx_irq_quick_none();
}
__attribute__((always_inline)) inline bool psx_check_interrupts_quick(CPUState* cpu) {
    u32 plain = 0;
    return psx_check_interrupts_quick_noted(cpu, plain);
}

// The quick check for a caller that asks it again and again with nothing but inline guest steps
// in between: no call out, so no device step, no register write outside the guest's own and no
// switch changed. `again` true says the previous ask answered through the plain path above (no
// netplay hook, no idle skip, guest time running); the switches and the interrupt lines then read
// as they did, and only the deadline and the maintenance turn are asked anew. Sets `again` for
// the next ask; the caller clears it whenever something ran out of line. (A frozen-time answer
// sets no note: it counts no maintenance, so a note taken at the turn would decline every other
// ask until the pass ends.)
__attribute__((always_inline)) inline bool psx_check_interrupts_quick_repeat(CPUState* cpu, bool& again) {
    if (again) {
        if (psx_cycle_count + g_psx_cyc_batch < psx_next_service_cycle &&
            (g_irq_fast_maintenance + 1) % PSX_IRQ_MAINTENANCE_PERIOD != 0)
            return psx_irq_quick_none();
        again = false;
        return false;
    }
    u32 plain = 0;
    if (!psx_check_interrupts_quick_noted(cpu, plain)) return false;
    again = plain != 0;
    return true;
}
// psx_check_interrupts_dispatch_entry in line: a dispatcher asks it at every transfer. `plain` as
// psx_check_interrupts_quick_noted sets it: the quick way answered now, by its plain path.
__attribute__((always_inline)) inline void psx_check_interrupts_dispatch_entry_inline(CPUState* cpu, u32 pc, u32& plain) {
    if (psx_interrupts_checked_at_current_cycle(pc)) return;
    // The quick form reads no resume pc: it is set only for the full check.
    if (__builtin_expect(psx_check_interrupts_quick_noted(cpu, plain), 1)) return;
    psx_check_interrupts_at_full(cpu, pc);
}
bool psx_interrupt_delivery_needed(CPUState* cpu);
void psx_rfe_escape_check(CPUState* cpu);
[[noreturn]] void psx_exception_longjmp();
void psx_irq_arm_compiled_resume_pc(u32 pc);
void psx_irq_clear_resume_latches();

u64 psx_last_irq_check_cycle();
u64 psx_interrupt_total_checks();
u64 psx_interrupt_fast_maintenance();
u64 psx_exception_setjmp_epoch();

void psx_snapshot_host_call_begin();
void psx_snapshot_host_call_end();
void psx_snapshot_host_call_reset();
i32 psx_snapshot_host_call_depth();
void psx_snapshot_host_call_restore(i32 depth);

u32 psx_irq_resume_context_snapshot_site();
u32 psx_irq_resume_context_snapshot_pc();
bool psx_irq_resume_context_snapshot_safe_at(u32 pc);
bool psx_irq_resume_context_snapshot_safe();

void psx_get_freeze_diag(u64* checks, u32* dispatches, u32* in_exc, u32* cooldown_left, u64* entries,
                         u64* blocked);
void psx_interrupt_delivery_diag(u64* need_defer, u64* need_irq, u64* skip_none, u64* skip_sr,
                                 u64* skip_cooldown, u64* skip_nested);
void psx_interrupt_check_path_diag(u64* entries, u64* fast_sr, u64* fast_none, u64* checks,
                                   u64* evals, u64* deliveries);
void interrupts_log_last_vblank_irqctx(const char* label);

// Deferred thread switch (set by return processing, performed by a later check).
u32 psx_defer_switch_pending();
// Clears the exception-side state (machine initialisation; keep_counters for a restore).
void psx_exceptions_reset(bool keep_counters);
// Forgets the cached PSX_EXC_CLEAR_RESUME_LATCH, PSX_SAME_THREAD_RESTORE and PSX_DEFER_SWITCH.
void psx_exceptions_reset_switches();
