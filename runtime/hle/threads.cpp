// Guest threads and system calls.
//
// Under the HLE scheduler a switch saves the old thread's context into its TCB and escapes to the
// run loop (a longjmp: no frame between here and the run loop may own anything with a destructor).
// In fiber mode each guest thread runs on a host fiber of its own and a switch is a fiber switch.
#include "runtime/hle/threads.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "runtime/bus/cycles.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/cpu/data_shards.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/traps.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/hle/scheduler.h"
#include "runtime/platform/fiber.h"

// The running count modulo 256 picks the slot, so the ring keeps the newest 256 saves and
// restores: entry 256 overwrites slot 0.
PsxThreadCtxEntry g_thread_ctx_ring[PSX_THREAD_CTX_RING];
u64 g_thread_ctx_ring_seq = 0;
PsxHostThread s_host_threads[PSX_HOST_THREADS];
PsxFiber* s_main_fiber = nullptr;
int g_pending_exception_longjmp = 0;

namespace {

constexpr u32 k_sentinel = PSX_EXCEPTION_SENTINEL;
constexpr u32 k_sr = PSX_COP0_SR;
constexpr u32 k_cause = PSX_COP0_CAUSE;
constexpr u32 k_epc = PSX_COP0_EPC;

int s_hle_default = 1;
int s_hle_cached = -1;
u32 s_fiber_stack_kb = 0;  // 0 = not read

void event(int kind, CPUState* cpu, u32 a, u32 b, u32 c) { debug_server_log_thread_event(kind, cpu, a, b, c); }

// Exception entry shifts the low six SR bits, three pairs of interrupt enable and user mode, left
// by two: 0x401 becomes 0x404, so interrupts go off and the old pair is kept.
u32 pushed_sr(u32 sr) { return (sr & ~0x3Fu) | ((sr << 2) & 0x3Cu); }
// Undoes pushed_sr, 0x404 giving 0x401 again. Bits 4 and 5 come out as zero, unlike in the last
// branch of change_thread_fallback, which keeps them.
u32 popped_sr(u32 sr) { return (sr & ~0x3Fu) | ((sr >> 2) & 0xFu); }

void ring_add(CPUState* cpu, u8 op, u32 tcb, u32 resume_pc) {
    PsxThreadCtxEntry& e = g_thread_ctx_ring[g_thread_ctx_ring_seq % PSX_THREAD_CTX_RING];
    e.seq = static_cast<u32>(g_thread_ctx_ring_seq);
    e.frame = frame_now();
    e.op = op;
    e.tcb = tcb;
    e.resume_pc = resume_pc;
    e.sp = cpu->gpr[29];
    e.ra = cpu->gpr[31];
    e.sr = cpu->cop0[k_sr];
    e.epc = cpu->cop0[k_epc];
    ++g_thread_ctx_ring_seq;
}

// The sentinel is no real place to resume, so both save and restore stop here rather than let a
// thread continue at it.
[[noreturn]] void sentinel_fatal(u32 tcb, const char* where) {
    char msg[160];
    std::snprintf(msg, sizeof msg, "fatal: exception sentinel 0x%08X persisted in TCB 0x%08X resume PC (%s)",
                  k_sentinel, tcb, where);
    trap_crash(msg);
}

u32 tcb_status(CPUState* cpu, u32 tcb) { return cpu->read_word(tcb); }

// ChangeThread's way out when no switch is made: continue the current thread as its TCB says,
// or return from the call as an exception return would.
int change_thread_fallback(CPUState* cpu) {
    const u32 cur = psx_sched_current_tcb(cpu);
    if (cur != 0) {
        // Here every register from r1 up is loaded, k0 included, while
        // psx_restore_context_from_tcb puts the resume PC into k0. r0 is hard-wired to zero and is
        // skipped.
        for (u32 i = 1; i < 32; ++i) cpu->gpr[i] = cpu->read_word(cur + 0x08 + 4 * i);
        cpu->hi = cpu->read_word(cur + 0x8C);
        cpu->lo = cpu->read_word(cur + 0x90);
        cpu->pc = cpu->read_word(cur + PSX_TCB_RESUME_PC);
        cpu->cop0[k_sr] = popped_sr(cpu->read_word(cur + 0x94));
        // Inside an exception the host frames of the handler must be left too. The escape comes
        // last, when the guest registers, PC and SR are already those of the thread to continue.
        if (psx_get_in_exception()) {
            g_exc_escape_reason = 2;
            g_rfe_escape_pending = 0;
            psx_exception_longjmp();
        }
        return 1;
    }
    const u32 sr = cpu->cop0[k_sr];
    // With no current TCB the live SR is popped in place and EPC gives the address, as rfe and a
    // jump would do.
    cpu->cop0[k_sr] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
    cpu->pc = cpu->cop0[k_epc];
    return 1;
}

PsxHostThread* find_entry(u32 tcb) {
    for (PsxHostThread& e : s_host_threads)
        if (e.in_use && e.tcb == tcb) return &e;
    return nullptr;
}

PsxHostThread* take_free_entry() {
    for (PsxHostThread& e : s_host_threads)
        if (!e.in_use) {
            // The null fiber left by this clearing is what tells change_thread_fibers to create
            // one. The entry is not marked used here, so the caller must set in_use before it asks
            // for another, or it gets the same slot twice.
            e = {};
            return &e;
        }
    trap_crash("BIOS thread fiber table full");
}

// After a switch brings this fiber back: an escape that another fiber made for us is taken now.
void take_pending_escapes() {
    PsxFiber* here = psx_fiber_current();
    // A longjmp is valid only on the stack that called setjmp, so the escape waits until its owner
    // fiber runs. The flag is cleared first because nothing after the jump runs here.
    if (g_pending_exception_longjmp && here == g_exception_owner_fiber) {
        const int code = g_pending_exception_longjmp;
        g_pending_exception_longjmp = 0;
        overlay_loader_shadow_escape_fixup(g_exc_setjmp_epoch);
        std::longjmp(exception_jmpbuf, code);
    }
    // The run loop's jump buffer belongs to the main fiber, so the same rule applies with
    // s_main_fiber as the owner.
    if (g_sched_escape_pending_cross_fiber && here == s_main_fiber) {
        g_sched_escape_pending_cross_fiber = 0;
        std::longjmp(g_scheduler_jmpbuf, 1);
    }
}

int change_thread_hle(CPUState* cpu, u32 cur, u32 next) {
    cur = psx_sched_current_tcb(cpu);
    event(3, cpu, cur, next, 0);
    if (!psx_sched_tcb_valid(cpu, cur) || !psx_sched_tcb_valid(cpu, next)) {
        event(4, cpu, cur, next, 0);
        return change_thread_fallback(cpu);
    }
    // A switch to itself succeeds at once: registers stay as they are, nothing is saved, and the
    // target's status is not looked at.
    if (next == cur) {
        event(5, cpu, next, next, cpu->gpr[31]);
        g_pc0_reason = 1;
        cpu->pc = 0;
        return 0;
    }
    if (tcb_status(cpu, next) != PSX_TCB_IN_USE) {
        event(7, cpu, cur, next, 0);
        return change_thread_fallback(cpu);
    }
    // This must come before the save: when it bails, neither the TCB nor the current-thread
    // pointer has been touched.
    if (overlay_loader_shadow_native_thread_switch_bail()) return 1;
    const u32 st = tcb_status(cpu, cur);
    // The saved resume PC is ra, so the thread later continues just after its ChangeThread call.
    // In any other status its context is not written.
    if (st == PSX_TCB_IN_USE || st == PSX_TCB_FREE) psx_save_context_to_tcb(cpu, cur, cpu->gpr[31]);
    psx_sched_set_current_tcb(cpu, next);
    // The target's registers are not loaded here. The escape record names the TCB to restore, and
    // the return TCB lets the run loop go back to the old thread when the new one's dispatch ends.
    g_sched_escape = {PSX_ESC_RESTORE_TCB, next, 0};
    g_sched_return_tcb = cur;
    psx_sched_escape_ring_add(cpu, PSX_ESC_RESTORE_TCB, cur, next, 0);
    event(8, cpu, cur, next, 0);
    if (parity_trace_is_armed())
        parity_trace_record(3, cpu->pc, cpu->gpr[31], cpu->gpr[29], next, parity_rw_cb, cpu);
    psx_scheduler_escape();
}

int change_thread_fibers(CPUState* cpu, u32 cur, u32 next) {
    cur = psx_sched_current_tcb(cpu);
    ds_note_thread_switch();
    event(3, cpu, cur, next, 0);
    if (!psx_sched_tcb_valid(cpu, cur) || !psx_sched_tcb_valid(cpu, next)) {
        event(4, cpu, cur, next, 0);
        return change_thread_fallback(cpu);
    }
    if (next == cur) {
        event(5, cpu, next, next, cpu->gpr[31]);
        g_pc0_reason = 1;
        cpu->pc = 0;
        return 0;
    }
    if (overlay_loader_shadow_native_thread_switch_bail()) return 1;
    // The host thread must itself be a fiber before it can switch to another one or be named as
    // the one to return to.
    if (!s_main_fiber) {
        s_main_fiber = psx_fiber_convert_thread();
        if (!s_main_fiber) trap_crash("psx_fiber_convert_thread failed");
    }
    PsxFiber* running = psx_fiber_current();

    // The running thread is tied to whatever fiber it is on now. The first thread is therefore
    // tied to the main fiber, which is not marked as owned and so is not destroyed below.
    PsxHostThread* ce = find_entry(cur);
    if (!ce) ce = take_free_entry();
    ce->tcb = cur;
    ce->fiber = running;
    ce->cpu = cpu;
    ce->in_use = 1;
    ce->owns_fiber = running != s_main_fiber ? 1 : 0;
    ce->finished = 0;

    bool restore_old = false;
    const u32 st = tcb_status(cpu, cur);
    // A thread that has already been marked free is still saved, but its fiber counts as finished:
    // a later switch to that TCB starts a new fiber instead of returning into the old stack.
    if (st == PSX_TCB_IN_USE || st == PSX_TCB_FREE) {
        psx_save_context_to_tcb(cpu, cur, cpu->gpr[31]);
        if (st == PSX_TCB_IN_USE) restore_old = true;
        if (st == PSX_TCB_FREE) ce->finished = 1;
    }
    event(6, cpu, cur, next, 0);

    // Unlike in change_thread_hle, the save above has already happened. The fallback then reloads
    // that context and continues at this call's ra.
    if (tcb_status(cpu, next) != PSX_TCB_IN_USE) {
        event(7, cpu, cur, next, 0);
        return change_thread_fallback(cpu);
    }
    PsxHostThread* ne = find_entry(next);
    if (!ne) ne = take_free_entry();
    bool create = false;
    if (!ne->fiber) {
        create = true;
    } else if (ne->finished) {
        // A fiber cannot free the stack it is running on, hence the test against the running one.
        if (ne->owns_fiber && ne->fiber != running) psx_fiber_destroy(ne->fiber);
        create = true;
    }
    if (create) {
        ne->tcb = next;
        ne->cpu = cpu;
        ne->return_fiber = nullptr;
        ne->return_tcb = 0;
        ne->owns_fiber = 1;
        ne->finished = 0;
        ne->in_use = 1;
        // The fiber gets a pointer to its table entry, which stays valid because the table is
        // static. Its code first runs at the switch below.
        ne->fiber = psx_fiber_create(psx_fiber_stack_bytes(), psx_thread_fiber_entry, ne);
        if (!ne->fiber) trap_crash("psx_fiber_create failed for BIOS thread");
    }
    // Set on each switch, not just at creation, so a thread that ends goes back to whoever
    // switched to it last.
    ne->return_tcb = cur;
    ne->return_fiber = running;

    psx_sched_set_current_tcb(cpu, next);
    psx_restore_context_from_tcb(cpu, next);
    event(8, cpu, cur, next, 0);
    psx_fiber_switch(ne->fiber);

    // Some fiber switched back to this one.
    if (restore_old && psx_sched_tcb_valid(cpu, cur)) {
        psx_sched_set_current_tcb(cpu, cur);
        psx_restore_context_from_tcb(cpu, cur);
    }
    // Kept after the restore, so that an escape leaves with this thread's registers in place.
    take_pending_escapes();
    event(9, cpu, next, psx_sched_current_tcb(cpu), 0);
    g_pc0_reason = 2;
    cpu->pc = 0;
    return 0;
}

}  // namespace

// ---- Modes ----

int psx_hle_scheduler_enabled() {
    // A negative cache means undecided. The first call fixes the mode until the default is set
    // again or the threads are reset.
    if (s_hle_cached < 0) s_hle_cached = s_hle_default;
    return s_hle_cached;
}

void psx_hle_scheduler_set_default(int flag) {
    s_hle_default = flag ? 1 : 0;
    s_hle_cached = -1;
}

u32 psx_fiber_stack_bytes() {
    if (s_fiber_stack_kb == 0) {
        const char* v = psx_env_str("PSX_FIBER_STACK_KB");
        u32 kb = 1024;
        if (v && *v) {
            u64 n = 0;
            // Parsing stops at the first character that is not a digit: "2048k" gives 2048, and
            // "abc" gives 0, which the minimum below lifts to 256. Unset or empty means 1024.
            for (const char* p = v; *p && std::isdigit(static_cast<unsigned char>(*p)); ++p) {
                n = n * 10 + static_cast<u64>(*p - '0');
                if (n > 1048576) n = 1048576;  // 1 GiB per stack is already far beyond use
            }
            kb = n <= 255 ? 256 : static_cast<u32>(n);
        }
        s_fiber_stack_kb = kb;
    }
    // Cannot overflow: the cap of 1048576 KiB gives exactly 2^30 bytes.
    return s_fiber_stack_kb * 1024u;
}

// The mode goes back to the HLE scheduler, so a caller that wants fibers must choose them again
// afterwards. s_main_fiber is kept, since the host thread is still a fiber.
void psx_threads_reset() {
    for (PsxHostThread& e : s_host_threads) e = {};
    g_pending_exception_longjmp = 0;
    s_hle_cached = -1;
    s_hle_default = 1;
    s_fiber_stack_kb = 0;
}

// ---- Context save and restore ----

void psx_save_context_to_tcb(CPUState* cpu, u32 tcb, u32 resume_pc) {
    // Checked before the first write, so a refused save leaves the TCB as it was.
    if (resume_pc == k_sentinel) sentinel_fatal(tcb, "save_context_to_tcb");
    // Register i sits at 0x08 + 4 * i: r1 at 0x0C, r31 at 0x84, right below the resume PC at 0x88.
    // The k0 slot at 0x70 is left alone.
    for (u32 i = 1; i < 32; ++i)
        if (i != 26) cpu->write_word(tcb + 0x08 + 4 * i, cpu->gpr[i]);
    cpu->write_word(tcb + PSX_TCB_RESUME_PC, resume_pc);
    cpu->write_word(tcb + 0x8C, cpu->hi);
    cpu->write_word(tcb + 0x90, cpu->lo);
    cpu->write_word(tcb + 0x94, pushed_sr(cpu->cop0[k_sr]));
    cpu->write_word(tcb + 0x98, cpu->cop0[k_cause]);
    ring_add(cpu, 0, tcb, resume_pc);
    event(1, cpu, tcb, tcb, resume_pc);
}

// Loads the context but leaves cpu->pc alone. A starting fiber dispatches to the returned address,
// while a resumed one ignores it because its host stack already knows where to go on.
u32 psx_restore_context_from_tcb(CPUState* cpu, u32 tcb) {
    for (u32 i = 1; i < 32; ++i)
        if (i != 26) cpu->gpr[i] = cpu->read_word(tcb + 0x08 + 4 * i);
    cpu->hi = cpu->read_word(tcb + 0x8C);
    cpu->lo = cpu->read_word(tcb + 0x90);
    cpu->cop0[k_sr] = popped_sr(cpu->read_word(tcb + 0x94));
    cpu->cop0[k_cause] = cpu->read_word(tcb + 0x98);
    // The Cause just loaded dates from the save, so its hardware interrupt bit has to be brought
    // up to date.
    psx_irq_refresh_cause_ip2();
    const u32 resume = cpu->read_word(tcb + PSX_TCB_RESUME_PC);
    if (resume == k_sentinel) sentinel_fatal(tcb, "restore_context_from_tcb");
    cpu->gpr[26] = resume;
    ring_add(cpu, 1, tcb, resume);
    event(2, cpu, psx_sched_current_tcb(cpu), tcb, resume);
    return resume;
}

// ---- System calls ----

int psx_syscall(CPUState* cpu, u32) {
    // The call number is in a0. A result of 0 comes with pc cleared and means the call is done and
    // its caller simply goes on.
    const u32 fn = cpu->gpr[4];
    switch (fn) {
        case 1:  // EnterCriticalSection
            // v0 tells whether interrupts were on before, so a nested call gets 0 and can know not
            // to turn them back on.
            cpu->gpr[2] = cpu->cop0[k_sr] & 1u;
            cpu->cop0[k_sr] &= ~1u;
            g_pc0_reason = 3;
            cpu->pc = 0;
            return 0;
        case 2:  // ExitCriticalSection
            // Sets the interrupt enable bit and also bit 10, the mask bit of the hardware
            // interrupt line. Without the latter, device interrupts could stay blocked.
            cpu->cop0[k_sr] |= 0x401u;
            g_pc0_reason = 3;
            cpu->pc = 0;
            return 0;
        case 3: {  // ChangeThread(a1)
            const u32 next = cpu->gpr[5];
            const u32 cur = psx_sched_current_tcb(cpu);
            const bool in_exc = psx_get_in_exception() != 0;
            event(in_exc ? 24 : 20, cpu, cur, next, cpu->pc);
            // A render pass must never leave its stack for a fiber's: it is unwound to its start.
            if (g_psx_render_pass_active && next != cur) render_pass_guest_thread_switch();
            if (in_exc) return change_thread_fallback(cpu);
            return psx_hle_scheduler_enabled() ? change_thread_hle(cpu, cur, next)
                                               : change_thread_fibers(cpu, cur, next);
        }
        default:
            break;
    }
    if (cpu->read_word(0x80000080u) == 0) {
        char msg[128];
        std::snprintf(msg, sizeof msg, "SYSCALL %u with no handler @ PC=0x%08X", fn, cpu->pc);
        trap_crash(msg);
    }
    cpu->cop0[k_epc] = cpu->pc;
    // Clears the exception code field, bits 2 to 6, and puts in code 8, syscall: 8 << 2 is 0x20.
    cpu->cop0[k_cause] = (cpu->cop0[k_cause] & 0xFFFFFF83u) | 0x20u;
    cpu->cop0[k_sr] = pushed_sr(cpu->cop0[k_sr]);
    // Bit 22 is BEV, which moves the general exception vector from RAM to ROM.
    psx_dispatch(cpu, (cpu->cop0[k_sr] & (1u << 22)) ? 0xBFC00180u : 0x80000080u);
    return 1;
}

// ---- Thread fibers ----

void psx_thread_fiber_entry(void* param) {
    auto* entry = static_cast<PsxHostThread*>(param);
    CPUState* cpu = entry->cpu;
    event(10, cpu, psx_sched_current_tcb(cpu), entry->tcb, 0);
    psx_sched_set_current_tcb(cpu, entry->tcb);
    if (cpu->read_word(entry->tcb + PSX_TCB_RESUME_PC) == k_sentinel)
        sentinel_fatal(entry->tcb, "thread_fiber_entry dispatch");
    const u32 resume = psx_restore_context_from_tcb(cpu, entry->tcb);
    g_pc0_reason = 0;
    // A resume PC of 0 means there is nothing to run, and the thread ends at once.
    if (resume != 0) psx_dispatch(cpu, resume);
    event(psx_get_in_exception() ? 26 : 13, cpu, psx_sched_current_tcb(cpu), entry->tcb, g_pc0_reason);
    event(11, cpu, psx_sched_current_tcb(cpu), entry->tcb, resume);
    // Must be set before the switch away, so that the next switch to this TCB replaces the fiber
    // instead of entering a stack that has run out.
    entry->finished = 1;
    if (entry->return_fiber) {
        // The thread being returned to gets its registers and current-thread pointer back before
        // its stack continues.
        if (psx_sched_tcb_valid(cpu, entry->return_tcb)) {
            psx_sched_set_current_tcb(cpu, entry->return_tcb);
            psx_restore_context_from_tcb(cpu, entry->return_tcb);
        }
        event(12, cpu, entry->tcb, entry->return_tcb, 0);
        psx_fiber_switch(entry->return_fiber);
    }
    trap_crash("BIOS thread fiber returned with no scheduler target");
}
