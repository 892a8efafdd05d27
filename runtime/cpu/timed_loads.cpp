// Timed loads: the wait of each memory region charged into guest time, and the per-register
// load-delay state that lets independent instructions run in a load's shadow.
#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/common/env.h"
#include "runtime/cpu/ls_shadow.h"

i32 g_psx_load_delay = -1;
i32 g_psx_poll_proof = -1;

namespace {

i32 s_mmio_wait = -1;

enum LoadKind { k_word = 0, k_half = 1, k_byte = 2, k_lwc2 = 3 };

struct Wait {
    u32 w[4];
};
constexpr Wait k_ram{{5, 5, 5, 4}};
constexpr Wait k_slow{{2, 2, 2, 1}};  // every address not listed, the mod arenas
constexpr Wait k_io{{3, 3, 3, 2}};

bool mmio_wait_on() {
    if (s_mmio_wait < 0) s_mmio_wait = psx_env_flag("PSX_MMIO_WAIT", true) ? 1 : 0;
    return s_mmio_wait > 0;
}

u32 poll_proof_cycles() {
    if (g_psx_poll_proof < 0) {
        long long v = psx_env_int("PSX_POLL_PROOF", 0);
        g_psx_poll_proof = v > 0 ? static_cast<i32>(v > 0x7FFFFFFF ? 0x7FFFFFFF : v) : 0;
    }
    return static_cast<u32>(g_psx_poll_proof);
}

constexpr bool in_range(u32 a, u32 lo, u32 hi) { return a - lo <= hi - lo; }

inline bool is_ram(u32 a) { return a < 0xC0000000u && (a & 0x1F800000u) == 0; }
inline bool is_scratchpad(u32 a) { return a < 0xC0000000u && in_range(a & 0x1FFFFFFFu, 0x1F800000u, 0x1F8003FFu); }

// The wait class of each 4-byte granule of the register window 0x1F801000-0x1F802FFF: the flat
// wait, the I/O ports', or the access time memory control sets for the CD-ROM, the SPU and
// expansion region 2.
enum WaitClass : u8 { w_slow, w_io, w_cdrom, w_spu, w_exp2 };
constexpr u32 k_io_first = 0x1F801000u, k_io_last = 0x1F802FFFu;
struct WaitClasses {
    u8 of[(k_io_last - k_io_first + 1) / 4];
};
constexpr WaitClass wait_class_of(u32 p) {
    if (in_range(p, 0x1F801C00u, 0x1F801FFFu)) return w_spu;
    if (in_range(p, 0x1F801800u, 0x1F80180Fu)) return w_cdrom;
    if (in_range(p, 0x1F802000u, 0x1F802FFFu)) return w_exp2;
    if (in_range(p, 0x1F801810u, 0x1F801817u) || in_range(p, 0x1F801820u, 0x1F801827u) ||
        in_range(p, 0x1F801000u, 0x1F801023u) || in_range(p, 0x1F801040u, 0x1F80105Fu) ||
        in_range(p, 0x1F801070u, 0x1F801077u) || in_range(p, 0x1F801080u, 0x1F80113Fu))
        return w_io;
    return w_slow;
}
constexpr WaitClasses make_wait_classes() {
    WaitClasses t{};
    for (u32 g = 0; g < sizeof t.of; ++g) t.of[g] = wait_class_of(k_io_first + 4 * g);
    return t;
}
constexpr WaitClasses k_wait_classes = make_wait_classes();

// The region wait of an address that is neither RAM nor the scratchpad. Off, the switch leaves
// the flat wait everywhere.
u32 region_wait(u32 a, LoadKind kind) {
    if (a >= 0xC0000000u || !mmio_wait_on()) return k_slow.w[kind];
    const u32 p = a & 0x1FFFFFFFu;
    if (in_range(p, k_io_first, k_io_last)) {
        switch (k_wait_classes.of[(p - k_io_first) >> 2]) {
            case w_io: return k_io.w[kind];
            case w_cdrom: return g_psx_region_wait[PSX_TIMED_CDROM][kind];
            case w_spu: return g_psx_region_wait[PSX_TIMED_SPU][kind];
            case w_exp2: return g_psx_region_wait[PSX_TIMED_EXP2][kind];
            default: return k_slow.w[kind];
        }
    }
    if (in_range(p, 0x1FC00000u, 0x1FC7FFFFu)) return g_psx_region_wait[PSX_TIMED_ROM][kind];
    if (in_range(p, 0x1FA00000u, 0x1FBFFFFFu)) return g_psx_region_wait[PSX_TIMED_EXP3][kind];
    // Expansion region 1, where the mod memory arena's bytes in use answer at the flat wait.
    if (in_range(p, 0x1F000000u, 0x1F7FFFFFu) && p - 0x1F000000u >= mod_memory_used)
        return g_psx_region_wait[PSX_TIMED_EXP1][kind];
    return k_slow.w[kind];
}

// Steps 2 to 7 of a timed load: the instruction step, the commit of the pending load, and the
// region's wait. The model is on when this runs.
void timed_load_charges(CPUState* cpu, u32 a, u32 rt, u32 src, LoadKind kind) {
    psx_cyc_load_begin(cpu, rt, src);
    if (is_scratchpad(a)) {
        cpu->pending_load_latency = 0;
        cpu->pending_load_reg = static_cast<u8>(psx_load_slot(rt));
        return;
    }
    psx_cyc_load_issue(cpu, rt, is_ram(a) ? k_ram.w[kind] : region_wait(a, kind));
    if (is_ram(a) && !g_ls_replay_active) {
        if (u32 pp = poll_proof_cycles()) psx_cyc_charge(pp);
    }
}

// RAM can be read in place: no shadow, recording, watch or DMA needs to see the access.
inline bool direct_ram_ok(u32 a) {
    return (g_ls_mode | g_ls_replay_active) == 0 && g_ds_recording == 0 && g_ram_read_watch_active == 0 &&
           g_dma_exec_depth == 0 && is_ram(a);
}

}  // namespace

void psx_timed_loads_reset_switches() {
    g_psx_load_delay = -1;
    s_mmio_wait = -1;
    g_psx_poll_proof = -1;
}

u32 psx_cyc_region_wait_word(u32 a) { return region_wait(a, k_word); }
u32 psx_cyc_region_wait_half(u32 a) { return region_wait(a, k_half); }

bool psx_load_delay_enabled() {
    if (g_psx_load_delay < 0) g_psx_load_delay = psx_env_flag("PSX_LOAD_DELAY", true) ? 1 : 0;
    return g_psx_load_delay > 0;
}

u32 psx_cyc_load_word_slow(CPUState* cpu, u32 a, u32 rt, u32 src) {
    if (psx_load_delay_enabled()) timed_load_charges(cpu, a, rt, src, k_word);
    return psx_read_word(a);
}

u16 psx_cyc_load_half_slow(CPUState* cpu, u32 a, u32 rt, u32 src) {
    if (psx_load_delay_enabled()) timed_load_charges(cpu, a, rt, src, k_half);
    return static_cast<u16>(psx_read_half(a));
}

u8 psx_cyc_load_byte(CPUState* cpu, u32 a, u32 rt, u32 src) {
    if (psx_load_delay_enabled()) timed_load_charges(cpu, a, rt, src, k_byte);
    if (direct_ram_ok(a)) return g_psx_ram[a & g_psx_ram_mask];
    return static_cast<u8>(psx_read_byte(a));
}

void psx_cyc_load_word_timing_only(CPUState* cpu, u32 a, u32 rt, u32 src) {
    if (psx_load_delay_enabled()) timed_load_charges(cpu, a, rt, src, k_word);
}

u32 psx_cyc_lwc2_read(CPUState* cpu, u32 a) {
    cpu->load_latency[cpu->load_countdown_reg & 31u] = 0;
    cpu->load_countdown_reg = 0;
    if (is_scratchpad(a)) {
        cpu->pending_load_reg = PSX_NO_LOAD_REG;
        cpu->pending_load_latency = 0;
    } else {
        psx_cyc_load_issue(cpu, PSX_NO_LOAD_REG, is_ram(a) ? k_ram.w[k_lwc2] : region_wait(a, k_lwc2));
        if (is_ram(a) && !g_ls_replay_active) {
            if (u32 pp = poll_proof_cycles()) psx_cyc_charge(pp);
        }
    }
    u32 off = a & g_psx_ram_mask;
    if (direct_ram_ok(a) && off <= g_psx_ram_mask - 3) {
        u32 v;
        std::memcpy(&v, g_psx_ram + off, 4);
        return v;
    }
    return psx_read_word(a);
}
