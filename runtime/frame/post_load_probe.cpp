// The post-load probe: after a state load, one line per vblank for the next 300 vblanks of what
// the guest and the devices did, to find loads that stall (no new GP0 command). Counters are
// reported as differences since the previous probe frame; the largest device advance is the
// frame's own.
#include <cstdio>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycle_scale.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/irq.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/common/env.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/interp.h"
#include "runtime/cpu/vsync_query.h"
#include "runtime/frame/runtime_diag.h"
#include "runtime/gpu/gpu.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/hle/bios_hle.h"
#include "runtime/hle/scheduler.h"
#include "runtime/native/overlay_loader.h"
#include "runtime/platform/host_clock.h"
#include "runtime/render/gl_renderer.h"

namespace {

using ull = unsigned long long;

// Counters that the probe reports as differences.
struct ProbeCounters {
    u64 gp0;
    u64 vb_raise, vb_deliver, vb_ack;
    u64 dirty_blocks, dirty_insns, dirty_pumps, stores;
    // In the order of the chk(...) group on the probe line: e, fsr, fn, mid, eval, irq. The ci
    // array below likewise follows its own group: unit, supp, none, sr, deliv, enter.
    u64 chk[6];
    u64 cycles;
    u64 ci[6];
    u64 adv_calls, adv_sum, svc_calls;
    u64 idle_n, idle_cycles;
    u64 hz_n, hz_cycles;
    // Host clock ticks, from which the line's host_ms is computed.
    u64 counter;
};

// Counts how often an address was seen, for the first eight distinct addresses. Entries from n
// upward are unused, so a zeroed table is an empty one.
struct PcTable {
    u32 addr[8];
    u32 count[8];
    int n;
    void add(u32 a) {
        for (int i = 0; i < n; ++i)
            if (addr[i] == a) {
                // Sticks at the maximum, because wrapping would show a very frequent address as a
                // rare one.
                if (count[i] != 0xFFFFFFFFu) ++count[i];
                return;
            }
        // Once the table is full, new addresses are dropped, while those already in it still
        // count.
        if (n == 8) return;
        addr[n] = a;
        count[n] = 1;
        ++n;
    }
};

// The probe runs while left is above 0, so the zeroed state is an idle probe. The totals cover the
// whole run, whereas the stall count and the two address tables cover one stall and are cleared
// when it ends.
struct Probe {
    int left;
    int index;
    ProbeCounters base;
    u64 swap_tot, skip_tot, dirty_tot, gp0_tot;
    bool stalled;
    int stall_vblanks;
    PcTable stall_pcs, live_pcs;
} s_probe{};

// Takes the raw running values without subtracting anything. A counter added to the struct must be
// filled here as well, or its difference will read 0.
void read_counters(ProbeCounters* c) {
    *c = ProbeCounters{};
    c->gp0 = gpu_get_gp0_count();
    c->vb_raise = g_vblank_raise_count;
    c->vb_deliver = g_vblank_deliver_count;
    c->vb_ack = g_vblank_ack_count;
    c->dirty_blocks = g_dirty_ram_blocks_run;
    c->dirty_insns = psx_dirty_ram_instr_count();
    c->dirty_pumps = g_dirty_pump_count;
    c->stores = g_guest_store_count;
    psx_interrupt_check_path_diag(&c->chk[0], &c->chk[1], &c->chk[2], &c->chk[3], &c->chk[4], &c->chk[5]);
    c->cycles = psx_get_cycle_count();
    overlay_loader_get_ci_skip_diag(c->ci);
    c->adv_calls = g_plp_adv_calls;
    c->adv_sum = g_plp_adv_sum;
    c->svc_calls = g_plp_svc_calls;
    c->idle_n = g_idle_skip_count;
    c->idle_cycles = g_idle_skip_cycles;
    psx_vsync_query_hle_horizon_totals(&c->hz_n, &c->hz_cycles);
    c->counter = psx_host_perf_counter();
}

// The head is used as the printf format, so it must hold exactly one %s for the label. A null
// label prints as empty text.
void dump(const char* head, const PcTable& t, const char* label) {
    std::fprintf(stderr, head, label ? label : "");
    for (int i = 0; i < t.n; ++i) std::fprintf(stderr, " 0x%08X\u00D7%u", t.addr[i], t.count[i]);
    std::fprintf(stderr, "\n");
}

}  // namespace

// Does nothing and returns 0 unless the variable's value begins with 1. Arming during a run throws
// the old run away and starts a new one.
int post_load_probe_arm() {
    const char* v = psx_env_str("PSX_POST_LOAD_PROBE");
    if (!v || v[0] != '1') return 0;
    s_probe = Probe{};
    s_probe.left = k_post_load_probe_frames;
    // Taken at arming time, so the first probe line shows what happened between the load and the
    // first vblank.
    read_counters(&s_probe.base);
    u64 skips = 0, swaps = 0, marks = 0;
    int force = 0;
    gl_renderer_present_probe_take(&skips, &swaps, &marks, &force);  // start the probe's counts afresh
    return 1;
}

void post_load_probe_stall_pc_dump(const char* label) {
    dump("post_load_probe stall_pcs (%s):", s_probe.stall_pcs, label);
}
void post_load_probe_live_pc_dump(const char* label) { dump("post_load_probe live_pcs (%s):", s_probe.live_pcs, label); }

// Runs once per vblank: takes a snapshot, compares it with the previous one, tracks stalls,
// perhaps prints a line, and then makes the snapshot the new base. When no run is active it
// returns before reading anything.
void post_load_probe_on_vblank(int turbo, int presented) {
    Probe& p = s_probe;
    if (p.left <= 0) return;
    // Both counters move before the work, so lines are numbered from 1 and the last frame sees
    // left at 0, which triggers the closing summary.
    ++p.index;
    --p.left;

    ProbeCounters now;
    // One snapshot serves both as this frame's end and as the next frame's start, so events that
    // happen while the line is being printed are counted in the next frame and not lost.
    read_counters(&now);
    // A maximum cannot be turned into a per-frame value by subtraction, so it is read and then
    // cleared for the next frame.
    const u32 max_chunk = g_plp_adv_max_chunk;
    g_plp_adv_max_chunk = 0;
    const ProbeCounters& b = p.base;
    u64 skips = 0, swaps = 0, marks = 0;
    int force = 0;
    // Gives the counts since the previous take, which is why they go into the totals without
    // subtracting a base.
    gl_renderer_present_probe_take(&skips, &swaps, &marks, &force);
    const u64 gp0 = now.gp0 - b.gp0;
    p.swap_tot += swaps;
    p.skip_tot += skips;
    p.dirty_tot += marks;
    p.gp0_tot += gp0;

    GpuDisplayInfo disp{};
    gpu_get_display_info(&disp);
    const int rect_dirty = gl_renderer_present_rect_dirty(disp.display_x, disp.display_y, disp.width, disp.height);
    CdromDebugState cd{};
    cdrom_debug_snapshot(&cd);
    u64 checks = 0, entries = 0, blocked = 0;
    u32 dispatches = 0, in_exc = 0, cool = 0;
    psx_get_freeze_diag(&checks, &dispatches, &in_exc, &cool, &entries, &blocked);
    const u32 irq_pc = psx_last_irq_check_pc();
    const u32 resume_pc = psx_compiled_irq_resume_pc();
    const u32 func = g_debug_current_func_addr;
    // The CPU pointer may be null; the registers and the scheduler's block then read as 0 instead
    // of being dereferenced.
    CPUState* cpu = debug_cpu_ptr;
    const u32 live = cpu ? cpu->pc : 0;
    const u32 ra = cpu ? cpu->gpr[31] : 0;
    const u32 sr = cpu ? cpu->cop0[PSX_COP0_SR] : 0;
    const u32 cause = cpu ? cpu->cop0[PSX_COP0_CAUSE] : 0;
    const u32 tcb = cpu ? psx_sched_current_tcb(cpu) : 0;
    const int unit = static_cast<int>(g_call_unit_depth);
    const int depth = static_cast<int>(g_psx_dispatch_depth);
    // Ticks become milliseconds: a difference of 166,667 at 10,000,000 ticks a second is 16.67 ms.
    const double host_ms =
        static_cast<double>(now.counter - b.counter) * 1000.0 / static_cast<double>(psx_host_perf_frequency());

    // A vblank without a new GP0 command counts as stalled. Each one adds two addresses to
    // stall_pcs, the interrupt-check address (or the resume address if that is 0) and the current
    // function, and one to live_pcs. If the first two are equal, that address counts twice.
    if (gp0 == 0) {
        p.stalled = true;
        ++p.stall_vblanks;
        p.stall_pcs.add(irq_pc ? irq_pc : resume_pc);
        p.stall_pcs.add(func);
        p.live_pcs.add(live);
    } else if (p.stalled) {
        // The first vblank with GP0 work after a stall reports its length. The tables are dumped
        // before they are cleared, so the next stall starts with empty ones.
        std::fprintf(stderr,
                     "post_load_probe STALL_END at #%d after %d vblanks (irq_pc=0x%08X resume=0x%08X func=0x%08X "
                     "live=0x%08X ra=0x%08X unit=%d disp=%d)\n",
                     p.index, p.stall_vblanks, irq_pc, resume_pc, func, live, ra, unit, depth);
        post_load_probe_stall_pc_dump("end");
        post_load_probe_live_pc_dump("end");
        p.stalled = false;
        p.stall_vblanks = 0;
        p.stall_pcs = PcTable{};
        p.live_pcs = PcTable{};
    }

    // Prints each stalled vblank, the first 32, then every 15th, and the last. A run of 300
    // without a stall gives 32 lines plus 18 from #45 to #300, so 50 in all.
    if (p.stalled || p.index <= 32 || p.index % 15 == 0 || p.left == 0) {
        // The arguments must match the format in order and in type. The 64-bit values are cast to
        // unsigned long long because u64 may be a different type on some platforms, and %llu needs
        // exactly that one. iec is bit 0 of the status register and im2 bit 10, so sr=0x00000401
        // prints both as 1.
        std::fprintf(
            stderr,
            "post_load_probe #%d: live=0x%08X ra=0x%08X irq_pc=0x%08X resume=0x%08X func=0x%08X store=0x%08X "
            "idle=0x%08X unit=%d disp=%d turbo=%d reached=%d swap=%llu skip=%llu dirty_marks=%llu force=%d "
            "rect_dirty=%d fb=%ux%u@(%u,%u) dis=%d d24=%d gp0=%llu cd(pend=%d cmd=0x%02X dly=%d read=%d rdly=%d "
            "xa=%d wait=%d boost=%d) exc=%d cool=%d istat=0x%X imask=0x%X vb(r=%llu d=%llu a=%llu) tcb=0x%08X "
            "gp9f8=%d gpA48=%d dirty_blks=%llu dins=%llu dpump=%llu stores=%llu sr=0x%08X iec=%d im2=%d "
            "cause=0x%08X cyc=%llu host_ms=%.2f chk(e=%llu fsr=%llu fn=%llu mid=%llu eval=%llu irq=%llu) "
            "ci(unit=%llu supp=%llu none=%llu sr=%llu deliv=%llu enter=%llu) adv(n=%llu sum=%llu max=%u svc=%llu) "
            "idle_skip(n=%llu cyc=%llu) hz(n=%llu cyc=%llu)\n",
            p.index, live, ra, irq_pc, resume_pc, func, g_debug_last_store_pc, 0u, unit, depth, turbo, presented,
            static_cast<ull>(swaps), static_cast<ull>(skips), static_cast<ull>(marks), force, rect_dirty,
            static_cast<unsigned>(disp.width), static_cast<unsigned>(disp.height),
            static_cast<unsigned>(disp.display_x), static_cast<unsigned>(disp.display_y), disp.disabled, disp.depth24,
            static_cast<ull>(gp0), cd.pending_active, cd.pending_cmd, cd.pending_cycles, cd.reading, cd.read_delay,
            cdrom_xa_stream_active(), cdrom_savestate_cd_wait_active(), cdrom_savestate_boost_vblanks_remaining(),
            static_cast<int>(in_exc), static_cast<int>(cool), i_stat, i_mask,
            static_cast<ull>(now.vb_raise - b.vb_raise), static_cast<ull>(now.vb_deliver - b.vb_deliver),
            static_cast<ull>(now.vb_ack - b.vb_ack), tcb, 0, 0, static_cast<ull>(now.dirty_blocks - b.dirty_blocks),
            static_cast<ull>(now.dirty_insns - b.dirty_insns), static_cast<ull>(now.dirty_pumps - b.dirty_pumps),
            static_cast<ull>(now.stores - b.stores), sr, static_cast<int>(sr & 1), static_cast<int>((sr >> 10) & 1),
            cause, static_cast<ull>(now.cycles - b.cycles), host_ms, static_cast<ull>(now.chk[0] - b.chk[0]),
            static_cast<ull>(now.chk[1] - b.chk[1]), static_cast<ull>(now.chk[2] - b.chk[2]),
            static_cast<ull>(now.chk[3] - b.chk[3]), static_cast<ull>(now.chk[4] - b.chk[4]),
            static_cast<ull>(now.chk[5] - b.chk[5]), static_cast<ull>(now.ci[0] - b.ci[0]),
            static_cast<ull>(now.ci[1] - b.ci[1]), static_cast<ull>(now.ci[2] - b.ci[2]),
            static_cast<ull>(now.ci[3] - b.ci[3]), static_cast<ull>(now.ci[4] - b.ci[4]),
            static_cast<ull>(now.ci[5] - b.ci[5]), static_cast<ull>(now.adv_calls - b.adv_calls),
            static_cast<ull>(now.adv_sum - b.adv_sum), max_chunk, static_cast<ull>(now.svc_calls - b.svc_calls),
            static_cast<ull>(now.idle_n - b.idle_n), static_cast<ull>(now.idle_cycles - b.idle_cycles),
            static_cast<ull>(now.hz_n - b.hz_n), static_cast<ull>(now.hz_cycles - b.hz_cycles));
    }
    // Done whether or not a line was printed, so line #45 describes that one vblank and not
    // everything since #32.
    p.base = now;

    if (p.left == 0) {
        // A stall that lasts to the end never reaches the STALL_END branch, so its addresses are
        // dumped here.
        if (p.stalled) {
            post_load_probe_stall_pc_dump("done-still-stalled");
            post_load_probe_live_pc_dump("done-still-stalled");
        }
        std::fprintf(stderr, "post_load_probe DONE: n=%d swap_tot=%llu skip_tot=%llu dirty_tot=%llu gp0_tot=%llu\n",
                     p.index, static_cast<ull>(p.swap_tot), static_cast<ull>(p.skip_tot), static_cast<ull>(p.dirty_tot),
                     static_cast<ull>(p.gp0_tot));
    }
}

// A zeroed probe has left at 0, so the vblank hook stays idle until the next arming.
void post_load_probe_reset_for_tests() { s_probe = Probe{}; }
