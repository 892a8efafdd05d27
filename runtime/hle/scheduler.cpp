// The guest run loop and its escape point.
//
// Escapes are longjmps to g_scheduler_jmpbuf across any depth of generated-code, interpreter and
// device frames. Those frames must hold nothing with a destructor (no std::string, vector, lock
// guard, unique_ptr, ...): the jump skips their clean-up. What they count (nesting depths, the
// cycle batch, the host-call depth) is reset here instead, after every escape.
#include "runtime/hle/scheduler.h"

#include <cstdio>

#include "psx_game_call.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/log.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/traps.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/hle/poll_skip.h"
#include "runtime/hle/threads.h"
#include "runtime/platform/fiber.h"

std::jmp_buf g_scheduler_jmpbuf;
PsxSchedEscape g_sched_escape{};
u32 g_in_scheduler_run = 0;
u32 g_sched_return_tcb = 0;
u32 g_sched_top_level_resume = 0;
u32 g_sched_restore_edge_check = 0;
u32 g_return_to_lobby_req = 0;
PsxSchedEscapeEntry g_sched_escape_ring[PSX_SCHED_ESCAPE_RING];
u64 g_sched_escape_seq = 0;
u32 g_sched_escape_pending_cross_fiber = 0;

namespace {

constexpr u32 k_sentinel = PSX_EXCEPTION_SENTINEL;

// The context the run loop works on; escapes arrive without one.
CPUState* s_sched_cpu = nullptr;
// The fiber the run loop lives on (null: the thread was never converted).
PsxFiber* s_sched_fiber = nullptr;

// Everything the abandoned frames were counting goes back to rest.
void discard_abandoned_nesting() {
    psx_snapshot_host_call_reset();
    const ModFunctionEntryContext zero{};
    mod_runtime_function_entry_context_restore(&zero);
    overlay_loader_shadow_scheduler_escape_fixup();
    g_psx_call_bail = 0;
    g_psx_dispatch_depth = 0;
    psx_game_direct_calls_reset();
    psx_in_device_service = 0;
    g_call_unit_depth = 0;
    if (g_psx_cyc_local_acc) {
        *g_psx_cyc_local_acc = 0;
        g_psx_cyc_local_acc = nullptr;
    }
    g_psx_cyc_bb_defer = 0;
    g_psx_cyc_batch = 0;
}

[[noreturn]] void fatal_line(const char* text) { trap_crash(text); }

}  // namespace

// ---- Small accessors ----

int psx_is_dispatchable(u32 pc) { return pc != 0 && pc != k_sentinel; }

u32 psx_scheduler_top_level_resume_active() { return g_sched_top_level_resume; }
void psx_scheduler_top_level_resume_clear() { g_sched_top_level_resume = 0; }
u32 psx_return_to_lobby_requested() { return g_return_to_lobby_req; }
void psx_clear_return_to_lobby() { g_return_to_lobby_req = 0; }

int psx_scheduler_can_resume_at(u32 pc) {
    return g_in_scheduler_run && psx_is_dispatchable(pc) && psx_hle_scheduler_enabled() ? 1 : 0;
}

u32 psx_sched_current_tcb(CPUState* cpu) {
    const u32 ptr = cpu->read_word(0x108);
    return ptr ? cpu->read_word(ptr) : 0;
}

void psx_sched_set_current_tcb(CPUState* cpu, u32 tcb) {
    const u32 ptr = cpu->read_word(0x108);
    if (ptr) cpu->write_word(ptr, tcb);
}

int psx_sched_tcb_valid(CPUState* cpu, u32 tcb) {
    const u32 base = cpu->read_word(0x110);
    const u32 size = cpu->read_word(0x114);
    if (!base || !size) return 0;
    const u32 off = tcb - base;
    return off < size && off % PSX_TCB_SIZE == 0;
}

void psx_sched_save_context(CPUState* cpu, u32 tcb, u32 resume_pc) { psx_save_context_to_tcb(cpu, tcb, resume_pc); }

void psx_sched_escape_ring_add(CPUState* cpu, u32 kind, u32 a, u32 b, u32 c) {
    PsxSchedEscapeEntry& e = g_sched_escape_ring[g_sched_escape_seq % PSX_SCHED_ESCAPE_RING];
    e.seq = static_cast<u32>(g_sched_escape_seq);
    e.frame = frame_now();
    e.kind = kind;
    e.a = a;
    e.b = b;
    e.c = c;
    e.pc = cpu ? cpu->pc : 0;
    e.ra = cpu ? cpu->gpr[31] : 0;
    e.sp = cpu ? cpu->gpr[29] : 0;
    ++g_sched_escape_seq;
}

// ---- Escapes ----

void psx_scheduler_escape() {
    if (!g_in_scheduler_run) fatal_line("scheduler: escape requested while the guest run loop is not running");
    PsxFiber* here = psx_fiber_current();
    PsxFiber* home = s_sched_fiber ? s_sched_fiber : s_main_fiber;
    if (here && home && here != home) {
        // The run loop's frame lives on another stack: hand over to it and let it jump.
        g_sched_escape_pending_cross_fiber = 1;
        psx_fiber_switch(home);
        fatal_line("scheduler: a fiber came back after handing an escape to the run loop");
    }
    std::longjmp(g_scheduler_jmpbuf, 1);
}

int psx_scheduler_check_resume_pc(u32 pc, char* message, size_t message_size) {
    const char* why = nullptr;
    char buf[96];
    if (!psx_is_dispatchable(pc)) {
        std::snprintf(buf, sizeof buf, "savestate restore: non-dispatchable resume PC 0x%08X", pc);
        why = buf;
    } else if (pc & 3u) {
        std::snprintf(buf, sizeof buf, "savestate restore: misaligned resume PC 0x%08X", pc);
        why = buf;
    } else if (!g_in_scheduler_run) {
        std::snprintf(buf, sizeof buf, "savestate restore: the guest run loop is not running");
        why = buf;
    }
    if (!why) {
        if (message && message_size) message[0] = '\0';
        return 0;
    }
    if (message && message_size) std::snprintf(message, message_size, "%s", why);
    return -1;
}

void psx_scheduler_resume_at(u32 pc) {
    if (!psx_is_dispatchable(pc)) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "savestate restore: non-dispatchable resume PC 0x%08X", pc);
        fatal_line(msg);
    }
    g_sched_escape = {PSX_ESC_RESUME_PC, 0, pc};
    g_sched_top_level_resume = 1;
    g_sched_restore_edge_check = 1;
    psx_irq_arm_compiled_resume_pc(pc);
    psx_scheduler_escape();
}

void psx_scheduler_rfe_resume(CPUState* cpu, u32 pc, u32 tag) {
    g_sched_escape = {PSX_ESC_RESUME_PC, 0, pc};
    psx_sched_escape_ring_add(cpu, PSX_ESC_RESUME_PC, tag, 0, pc);
    psx_scheduler_escape();
}

void psx_request_return_to_lobby() {
    g_return_to_lobby_req = 1;
    if (!g_in_scheduler_run) return;
    g_sched_escape = {PSX_ESC_LOBBY, 0, 0};
    psx_scheduler_escape();
}

// ---- The run loop ----

int psx_scheduler_run(CPUState* cpu) {
    if (!psx_bios_active || !psx_bios_active->dispatch) {
        psx_log_error("scheduler: no BIOS back end is active; the guest cannot run");
        return PSX_SCHED_NO_BACKEND;
    }
    s_sched_cpu = cpu;
    s_sched_fiber = psx_fiber_current();
    g_in_scheduler_run = 1;
    g_poll_skip_cpu = cpu;
    psx_poll_skip_reset();
    g_sched_escape.kind = PSX_ESC_NONE;

    for (;;) {
        // Escape point. Nothing with a destructor may live in this frame or below it.
        if (setjmp(g_scheduler_jmpbuf) != 0) {
            g_sched_escape_pending_cross_fiber = 0;
            discard_abandoned_nesting();
        }
        CPUState* c = s_sched_cpu;

        u32 pc = 0;
        const u32 kind = g_sched_escape.kind;
        if (kind == PSX_ESC_STOP || kind == PSX_ESC_LOBBY) {
            g_in_scheduler_run = 0;
            g_poll_skip_cpu = nullptr;
            psx_poll_skip_stop();
            return static_cast<int>(kind);
        }
        if (kind == PSX_ESC_RESUME_PC && g_sched_escape.resume_pc != 0) {
            pc = g_sched_escape.resume_pc;
            g_sched_escape.kind = PSX_ESC_NONE;
            c->pc = pc;
            psx_irq_arm_compiled_resume_pc(pc);
            if (g_sched_restore_edge_check) {
                g_sched_restore_edge_check = 0;
                psx_check_interrupts_dispatch_entry(c, pc);
            }
        } else {
            const u32 tcb = psx_sched_current_tcb(c);
            if (psx_sched_tcb_valid(c, tcb)) {
                const u32 resume = psx_restore_context_from_tcb(c, tcb);
                if (!psx_is_dispatchable(resume)) {
                    char msg[112];
                    std::snprintf(msg, sizeof msg, "scheduler: TCB 0x%08X has non-dispatchable resume PC 0x%08X",
                                  tcb, resume);
                    fatal_line(msg);
                }
                g_sched_escape.kind = PSX_ESC_NONE;
                c->pc = resume;
                pc = resume;
            } else {
                g_sched_escape.kind = PSX_ESC_NONE;
                pc = c->pc;
            }
        }

        psx_dispatch(c, pc);

        // Hand control back to a thread that waits for the switched-to one to finish.
        const u32 r = g_sched_return_tcb;
        if (psx_sched_tcb_valid(c, r) && r != psx_sched_current_tcb(c)) {
            g_sched_return_tcb = 0;
            psx_sched_set_current_tcb(c, r);
            g_sched_escape.kind = PSX_ESC_RESTORE_TCB;
            psx_sched_escape_ring_add(c, PSX_ESC_RESTORE_TCB, psx_sched_current_tcb(c), r, 0);
            continue;
        }

        u32 recover_pc = 0;
        if (psx_netplay_rb_recover_null_pc(c, &recover_pc) && recover_pc) {
            g_sched_escape = {PSX_ESC_RESUME_PC, 0, recover_pc};
            continue;
        }

        g_sched_escape.kind = PSX_ESC_STOP;
        g_in_scheduler_run = 0;
        g_poll_skip_cpu = nullptr;
        psx_poll_skip_stop();
        return PSX_SCHED_END;
    }
}
