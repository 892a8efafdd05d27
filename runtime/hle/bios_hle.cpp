/*
 * Answers a handful of B0 event calls on the host and can skip the boot shell once. The event
 * state stays in guest RAM, so host and guest kernel can take turns on the same table from call to
 * call. psx_bios_hle_configure sets the switches and installs bios_hle_dispatch, which returns 1
 * with the result in v0, or 0 to let the guest code run. Calls through the A0, B0 and C0 vectors,
 * and a skipped shell, are logged in a ring that folds recent repeats.
 */
#include "runtime/hle/bios_hle.h"

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/hle/bios_backend.h"

int (*g_psx_bios_hle_hook)(CPUState* cpu, u32 phys_pc) = nullptr;

namespace {

u32 s_call_hle_on = 0;
u32 s_boot_skip_on = 0;
u32 s_shell_skipped = 0;
PsxHleRingEntry s_ring[PSX_HLE_RING_ENTRIES];
// Count of entries ever started and the next sequence number; modulo the ring size it gives the
// slot. A folded repeat leaves it alone.
u64 s_ring_seq = 0;

// The kernel's event control blocks.
constexpr u32 k_evcb_size = 28;
constexpr u32 k_evcb_max = 4096;
constexpr u32 k_ev_class = 0, k_ev_status = 4, k_ev_spec = 8, k_ev_mode = 12, k_ev_handler = 16;
constexpr u32 k_ev_free = 0, k_ev_disabled = 0x1000, k_ev_enabled = 0x2000, k_ev_ready = 0x4000;
constexpr u32 k_mode_call = 0x1000, k_mode_ready = 0x2000;
constexpr u32 k_event_desc = 0xF1000000u;

u32 current_tcb(CPUState* cpu) {
    const u32 pcb = cpu->read_word(0xA0000108u);
    // A pointer outside RAM yields thread 0 instead of a stray read: with 2 MiB of RAM, 0x80400000
    // masks to 0x400000 and is rejected.
    if (pcb == 0 || (pcb & 0x1FFFFFFFu) >= g_psx_ram_size) return 0;
    return cpu->read_word(0xA0000000u | (pcb & 0x1FFFFFFFu));
}

void record(CPUState* cpu, u32 vec, u32 fn, u32 v0, u8 route) {
    const u32* r = cpu->gpr;
    const u32 tcb = current_tcb(cpu);
    const u8 exc = psx_get_in_exception() ? 1 : 0;
    const u64 now = psx_get_cycle_count();
    // Looks back over at most eight entries, fewer while the ring is filling, so s_ring_seq - k
    // cannot wrap below zero.
    const u64 look = s_ring_seq < 8 ? s_ring_seq : 8;
    for (u64 k = 1; k <= look; ++k) {
        PsxHleRingEntry& e = s_ring[(s_ring_seq - k) % PSX_HLE_RING_ENTRIES];
        // The result and thread count as part of the call, so a polled TestEvent that turns from 0
        // to 1 starts a new entry.
        if (e.vec == vec && e.fn == fn && e.route == route && e.a0 == r[4] && e.a1 == r[5] && e.a2 == r[6] &&
            e.a3 == r[7] && e.ra == r[31] && e.v0 == v0 && e.tcb == tcb && e.exc == exc) {
            ++e.repeat;
            e.cycle_last = now;
            return;
        }
    }
    PsxHleRingEntry& e = s_ring[s_ring_seq % PSX_HLE_RING_ENTRIES];
    e = PsxHleRingEntry{s_ring_seq, now, now, vec, fn, r[4], r[5], r[6], r[7], r[31], v0, 1, tcb, route, exc};
    ++s_ring_seq;
}

struct EventTable {
    u32 base;
    u32 count;
    u32 block(u32 i) const { return base + k_evcb_size * i; }
};

bool event_table(CPUState* cpu, EventTable* t) {
    t->base = cpu->read_word(0xA0000120u);
    if (t->base == 0) return false;
    // The kernel stores the table size in bytes. 112 gives 4 blocks; 27 gives 0 and is refused, as
    // are 4,097 blocks.
    t->count = cpu->read_word(0xA0000124u) / k_evcb_size;
    return t->count >= 1 && t->count <= k_evcb_max;
}

// The block of an event descriptor: its low 16 bits index the table, unchecked, as the kernel's
// own services index it.
u32 event_block(const EventTable& t, u32 desc) { return t.block(desc & 0xFFFFu); }

void deliver_event(CPUState* cpu, const EventTable& t, u32 cls, u32 spec) {
    const u32 anchor = psx_bios_image.deliver_event_ret;
    for (u32 i = 0; i < t.count; ++i) {
        const u32 b = t.block(i);
        // Status is read as the loop reaches each block, so a handler run earlier in this pass can
        // enable or disable later ones. An event already ready is passed over until TestEvent
        // re-enables it.
        if (cpu->read_word(b + k_ev_status) != k_ev_enabled) continue;
        if (cpu->read_word(b + k_ev_class) != cls || cpu->read_word(b + k_ev_spec) != spec) continue;
        const u32 mode = cpu->read_word(b + k_ev_mode);
        if (mode == k_mode_ready) {
            cpu->write_word(b + k_ev_status, k_ev_ready);
        } else if (mode == k_mode_call) {
            const u32 handler = cpu->read_word(b + k_ev_handler);
            if (handler == 0 || anchor == 0) continue;
            // The handler runs as a nested guest call returning to the anchor; ra and the phase
            // are restored so the caller of DeliverEvent still resumes at its own address.
            const u32 saved_ra = cpu->gpr[31];
            const u32 saved_phase = g_exec_phase;
            cpu->gpr[31] = anchor;
            g_exec_phase = 3;
            psx_dispatch_call(cpu, handler, anchor);
            g_exec_phase = saved_phase;
            cpu->gpr[31] = saved_ra;
        }
    }
}

// Runs B0 service fn; false when the host does not answer it (the guest kernel then runs it).
bool event_service(CPUState* cpu, const EventTable& t, u32 fn, u32* v0, u32* cost) {
    // Copied up front because a handler run by DeliverEvent may overwrite these registers.
    const u32 a0 = cpu->gpr[4], a1 = cpu->gpr[5], a2 = cpu->gpr[6], a3 = cpu->gpr[7];
    u32 b = 0;
    switch (fn) {
    case 7:  // DeliverEvent
        deliver_event(cpu, t, a0, a1);
        *v0 = 0;
        *cost = 12 * t.count + 36;
        return true;
    case 8:  // OpenEvent
        // The first free block wins and its index goes into the descriptor: block 1 returns
        // 0xF1000001 and costs 6 * 1 + 46 = 52.
        for (u32 i = 0; i < t.count; ++i) {
            b = t.block(i);
            if (cpu->read_word(b + k_ev_status) != k_ev_free) continue;
            cpu->write_word(b + k_ev_class, a0);
            cpu->write_word(b + k_ev_spec, a1);
            cpu->write_word(b + k_ev_mode, a2);
            cpu->write_word(b + k_ev_handler, a3);
            // A new event starts disabled and receives nothing until EnableEvent.
            cpu->write_word(b + k_ev_status, k_ev_disabled);
            *v0 = k_event_desc | i;
            *cost = 6 * i + 46;
            return true;
        }
        *v0 = 0xFFFFFFFFu;
        *cost = 6 * t.count + 40;
        return true;
    case 9:  // CloseEvent
        b = event_block(t, a0);
        cpu->write_word(b + k_ev_status, k_ev_free);
        *v0 = 1;
        *cost = 36;
        return true;
    case 11:  // TestEvent
        b = event_block(t, a0);
        *v0 = 0;
        if (cpu->read_word(b + k_ev_status) == k_ev_ready) {
            // Testing consumes the ready state, so one delivery is reported once.
            cpu->write_word(b + k_ev_status, k_ev_enabled);
            *v0 = 1;
        }
        *cost = 40;
        return true;
    case 12:  // EnableEvent
    case 13:  // DisableEvent
        b = event_block(t, a0);
        // A free block stays free, since enabling it would hide it from OpenEvent; the call still
        // returns 1.
        if (cpu->read_word(b + k_ev_status) != k_ev_free)
            cpu->write_word(b + k_ev_status, fn == 12 ? k_ev_enabled : k_ev_disabled);
        *v0 = 1;
        *cost = 40;
        return true;
    default:  // WaitEvent (10) and every other call stay with the kernel
        return false;
    }
}

}  // namespace

int bios_hle_dispatch(CPUState* cpu, u32 phys_pc) {
    if (phys_pc == 0xA0u || phys_pc == 0xC0u) {
        record(cpu, phys_pc, cpu->gpr[9], 0, PSX_HLE_ROUTE_GUEST);
        return 0;
    }
    if (phys_pc == 0xB0u) {
        const u32 fn = cpu->gpr[9];
        EventTable t{};
        u32 v0 = 0, cost = 0;
        // event_table must fill t before event_service uses it. A refusal at any step leaves v0
        // and the cycle count unchanged for the guest kernel.
        if (!s_call_hle_on || !event_table(cpu, &t) || !event_service(cpu, t, fn, &v0, &cost)) {
            record(cpu, 0xB0u, fn, 0, PSX_HLE_ROUTE_GUEST);
            return 0;
        }
        cpu->gpr[2] = v0;
        psx_cpu_charge(cost);
        // Logged after the charge, so the time stamp includes the cost and calls made by event
        // handlers appear earlier in the ring.
        record(cpu, 0xB0u, fn, v0, PSX_HLE_ROUTE_HOST);
        return 1;
    }
    const u32 shell = psx_bios_image.shell_entry_phys;
    if (shell != 0 && phys_pc == shell && s_boot_skip_on && !s_shell_skipped && !fntrace_is_game_started()) {
        s_shell_skipped = 1;
        cpu->gpr[2] = 0;
        record(cpu, shell, 0, 0, PSX_HLE_ROUTE_SHELL_SKIPPED);
        return 1;
    }
    return 0;
}

void psx_bios_hle_configure(int call_hle, int boot_skip) {
    s_call_hle_on = call_hle && psx_bios_image.deliver_event_ret ? 1 : 0;
    s_boot_skip_on = boot_skip && psx_bios_image.shell_entry_phys ? 1 : 0;
    // Boot skip alone also installs the hook, so kernel calls are then logged though none is
    // answered.
    g_psx_bios_hle_hook = s_call_hle_on || s_boot_skip_on ? bios_hle_dispatch : nullptr;
    s_shell_skipped = 0;
}

PsxBiosHlePlan* psx_bios_hle_plan(PsxBiosHlePlan* out, const PsxBiosHlePlanIn* in) {
    if (!out) return nullptr;
    *out = PsxBiosHlePlan{};
    if (!in) return out;
    out->call_hle = in->call_hle && in->has_deliver_event ? 1 : 0;
    out->call_tier_unavailable = in->call_hle && !in->has_deliver_event ? 1 : 0;
    // Kernel-call HLE implies the skip unless the intro is kept; fast_boot overrides that. The
    // request counts here, not the anchor, so a missing deliver-event anchor does not block the
    // skip.
    const bool wanted = in->call_hle ? !in->keep_intro || in->fast_boot : in->fast_boot;
    if (wanted && in->game_entry_known) {
        out->boot_skip = in->has_shell_entry ? 1 : 0;
        out->boot_skip_unavailable = in->has_shell_entry ? 0 : 1;
    }
    return out;
}

int psx_bios_hle_enabled() { return s_call_hle_on ? 1 : 0; }
int psx_bios_hle_boot_skip_enabled() { return s_boot_skip_on ? 1 : 0; }
// Stays on after the shell has been skipped, until the game starts.
int psx_bios_hle_boot_turbo_active() { return s_boot_skip_on && !fntrace_is_game_started() ? 1 : 0; }

const char* psx_bios_hle_backend_name() { return s_call_hle_on ? "HLE (LLE fallback)" : "LLE (recompiled BIOS)"; }

u64 psx_hle_ring_seq() { return s_ring_seq; }

const PsxHleRingEntry* psx_hle_ring_entry(u64 seq) {
    // The first test keeps the subtraction from wrapping. With 16,404 entries written, 20 to
    // 16,403 are still held and 19 is gone.
    if (seq >= s_ring_seq || s_ring_seq - seq > PSX_HLE_RING_ENTRIES) return nullptr;
    return &s_ring[seq % PSX_HLE_RING_ENTRIES];
}
