// Guest cycle scale (live scale, gates, RAM predicates) and the idle detector and skip.
#include "runtime/bus/cycle_scale.h"

#include <cstring>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/exec_context.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/common/env.h"

// ---- Guest cycle scale ----

namespace {

// A stored address has its top three bits cleared, and value is already cut by mask, so a check is
// one read, one AND and one compare.
struct RamPredicate {
    u32 address;  // physical
    u32 size;
    u32 mask;
    u32 value;
};

constexpr u32 k_max_scale = 64;
constexpr u32 k_max_predicates = 8;

u32 s_psx_gcs_cfg = 1;
u32 s_psx_gcs_live = 1;
u32 s_psx_gcs_gated = 0;
u32 s_psx_gcs_open = 0;
RamPredicate s_psx_gcs_ram[k_max_predicates];
u32 s_psx_gcs_ram_n = 0;
u32 s_psx_gcs_ram_open = 0;
u32 (*s_psx_gcs_ram_read)(u32, u32) = nullptr;

// Rounds to the nearest 1/65536: a scale of 3 gives (65536 + 1) / 3 = 21845, and 64 gives 65568 /
// 64 = 1024.
u32 reciprocal(u32 live) { return live <= 1 ? PSX_GCS_ONE : (65536u + live / 2) / live; }

// Scale and reciprocal change together. The carried fraction was accumulated under the old
// reciprocal, so it is dropped.
void set_live(u32 live) {
    s_psx_gcs_live = live;
    g_psx_gcs_recip_q16 = reciprocal(live);
    g_psx_gcs_frac = 0;
}

// True when the live scale changed.
bool reevaluate() {
    // Either condition alone holds the scale at 1. A gate that is not in use (not gated, or no
    // predicates) does not count as closed.
    const bool closed = (s_psx_gcs_gated && !s_psx_gcs_open) || (s_psx_gcs_ram_n > 0 && !s_psx_gcs_ram_open);
    const u32 live = closed ? 1 : s_psx_gcs_cfg;
    // Returning early keeps the carried fraction when a setter or gate call leaves the live scale
    // as it was.
    if (live == s_psx_gcs_live) return false;
    set_live(live);
    return true;
}

}  // namespace

void psx_guest_cycle_scale_set(u32 n) {
    s_psx_gcs_cfg = n == 0 ? 1 : n > k_max_scale ? k_max_scale : n;
    reevaluate();
}

void psx_guest_cycle_scale_set_gated(int gated) {
    s_psx_gcs_gated = gated ? 1 : 0;
    reevaluate();
}

u32 psx_guest_cycle_scale_gate_open(bool open) {
    // The gate state is kept even while gating is off, so a later set_gated(1) takes effect with
    // the last state given here.
    s_psx_gcs_open = open ? 1 : 0;
    return reevaluate() ? g_psx_gcs_recip_q16 : s_psx_gcs_live;
}

u32 psx_mod_set_guest_cycle_scale_gate(bool open) {
    // A nonzero scope code goes straight back to the caller before the gate is touched.
    if (const i32 scope = psx_mod_host_output_scope()) return static_cast<u32>(scope);
    return psx_guest_cycle_scale_gate_open(open);
}

void psx_guest_cycle_scale_set_ram_reader(u32 (*reader)(u32, u32)) { s_psx_gcs_ram_read = reader; }

bool psx_guest_cycle_scale_ram_gate_add(u32 address, u32 size, u32 mask, u32 value) {
    if (s_psx_gcs_ram_n >= k_max_predicates) return false;
    if (size != 1 && size != 2 && size != 4) return false;
    // Works as an alignment test because size is already known to be a power of two: 0x80010002
    // with size 4 leaves 2 and is refused.
    if (address & (size - 1)) return false;
    // Tests bits 23 to 28, so 0x80010000 passes (bit 31 is not looked at) while 0x1F801070 fails.
    if (address & 0x1F800000u) return false;  // main RAM only: no scratchpad, no I/O
    // Size 4 is left out because a shift by 32 is undefined. For size 2, a mask of 0xFFFFFF
    // becomes 0xFFFF.
    if (size < 4) mask &= (1u << (8 * size)) - 1;
    // Value bits outside the mask are cleared too; otherwise the masked read could never equal
    // them.
    s_psx_gcs_ram[s_psx_gcs_ram_n++] = {address & 0x1FFFFFFFu, size, mask, value & mask};
    // A new predicate has not been tested yet, so the whole set counts as not held and the scale
    // falls to 1 until a vertical blank finds every predicate true.
    s_psx_gcs_ram_open = 0;
    set_live(1);
    return true;
}

void psx_guest_cycle_scale_ram_gate_clear() {
    s_psx_gcs_ram_n = 0;
    s_psx_gcs_ram_open = 0;
    // With no predicates left, the configured scale can return at once, without waiting for a
    // vertical blank, unless the mod gate is closed.
    reevaluate();
}

void psx_guest_cycle_scale_vblank() {
    // Without a reader the held state stays as it is, so freshly added predicates keep the scale
    // at 1.
    if (s_psx_gcs_ram_n == 0 || !s_psx_gcs_ram_read) return;
    u32 held = 1;
    // Stops at the first predicate that fails; one failure closes the gate for them all.
    for (u32 i = 0; i < s_psx_gcs_ram_n && held; ++i) {
        const RamPredicate& p = s_psx_gcs_ram[i];
        held = (s_psx_gcs_ram_read(p.address, p.size) & p.mask) == p.value;
    }
    if (held == s_psx_gcs_ram_open) return;
    s_psx_gcs_ram_open = held;
    reevaluate();
}

u32 psx_guest_cycle_scale() { return s_psx_gcs_live; }
u32 psx_mod_guest_cycle_scale() { return s_psx_gcs_live; }
u32 psx_guest_cycle_scale_config() { return s_psx_gcs_cfg; }

void psx_guest_cycle_scale_snapshot(psx_gcs_snapshot* out) {
    if (!out) return;
    out->frac = g_psx_gcs_frac;
    out->gate_open = s_psx_gcs_open;
    out->ram_open = s_psx_gcs_ram_open;
}

void psx_guest_cycle_scale_restore(const psx_gcs_snapshot* in) {
    if (!in) return;
    s_psx_gcs_open = in->gate_open ? 1 : 0;
    // The held state is taken from the record without reading RAM, and stands until the next
    // vertical blank tests it.
    s_psx_gcs_ram_open = in->ram_open ? 1 : 0;
    reevaluate();
    // Must follow reevaluate(), which zeroes the fraction when the live scale changes. At scale 1
    // no fraction is carried.
    g_psx_gcs_frac = s_psx_gcs_live == 1 ? 0 : (in->frac & 0xFFFFu);
}

// ---- Idle skip ----

int g_idle_skip_enabled = -1;
int g_idle_skip_ext = -1;
u32 g_idle_note_suppress = 0;
u64 g_idle_skip_count = 0;
u64 g_idle_skip_cycles = 0;
u32 g_idle_skip_last_pc = 0;
u32 g_idle_skip_last_quantum = 0;

namespace {

// Marks an iteration without a store. It cannot be mistaken for a tracked address, because
// store_counter_loop() refuses addresses that are not word-aligned.
constexpr u32 k_no_store = 0xFFFFFFFFu;
constexpr u32 k_max_sites = 16;
constexpr u32 k_max_quantum = 32768;
// In guest cycles. A longer skip is refused outright, not shortened to this length.
constexpr u64 k_max_skip = 1200000;
constexpr u32 k_max_streak = 1000000;
constexpr u32 k_max_inner_edges = 8;

// These defaults let the tracker pointers be used without null checks. The all-ones word also
// fails the alignment test when read as a store address.
i32 s_dummy_track = 0;
u32 s_dummy_word = 0xFFFFFFFFu;

u32 s_idle_audited_only = 0;
u32 s_idle_sites[k_max_sites];
i32 s_idle_site_count = 0;
void (*s_idle_host_write)(u32, u32) = nullptr;
i32* s_track = &s_dummy_track;
u32* s_last_addr = &s_dummy_word;
u32* s_last_val = &s_dummy_word;

u32 s_idle_pc = 0;
u32 s_idle_have_snap = 0;
u32 s_idle_gpr[32];
u32 s_idle_hi = 0, s_idle_lo = 0;
u64 s_idle_last_cycle = 0, s_idle_last_stores = 0, s_idle_last_mmio = 0;
// Counts visits to other addresses in the iteration under way; s_idle_iter_edges holds the count
// of the last finished one.
u32 s_idle_edges = 0;
u32 s_idle_iter_edges = 0;
u32 s_idle_quantum = 0;
// -2 means no usable pattern, -1 that no register changed, and 1 to 31 names the one register that
// counts down by one.
i32 s_idle_progress_reg = -2;
i32 s_idle_progress_delta = 0;
u32 s_idle_mem_progress = 0;
u32 s_idle_store_addr = k_no_store;
i32 s_idle_store_val = 0;
u32 s_idle_streak = 0;

// Clears the candidate but not the store address or the counter baselines. With the pc at 0, the
// next ordinary visit goes through restart_at(), which sets those.
void reset_tracking() {
    s_idle_pc = 0;
    s_idle_have_snap = 0;
    s_idle_edges = 0;
    s_idle_streak = 0;
    s_idle_quantum = 0;
    s_idle_progress_reg = -2;
    s_idle_progress_delta = 0;
    s_idle_mem_progress = 0;
}

void drop_candidate() {
    s_idle_pc = 0;
    s_idle_streak = 0;
    s_idle_have_snap = 0;
    s_idle_edges = 0;
}

// The three baselines move together, so the next visit measures cycles, stores and device accesses
// over the same span.
void note_now() {
    s_idle_last_cycle = psx_cycles_now();
    s_idle_last_stores = g_guest_store_count;
    s_idle_last_mmio = g_mmio_access_count;
}

// Register 0 is left out, being constant zero on MIPS; compare() starts at 1 to match.
void copy_regs(const CPUState* cpu) {
    std::memcpy(s_idle_gpr + 1, cpu->gpr + 1, 31 * sizeof(u32));
    s_idle_hi = cpu->hi;
    s_idle_lo = cpu->lo;
}

// Makes pc the candidate without a snapshot. The next undisturbed visit takes the snapshot, and
// comparisons begin with the one after.
void restart_at(u32 pc) {
    s_idle_pc = pc;
    s_idle_streak = 0;
    s_idle_quantum = 0;
    s_idle_progress_delta = 0;
    s_idle_mem_progress = 0;
    s_idle_edges = 0;
    s_idle_progress_reg = -2;
    s_idle_have_snap = 0;
    s_idle_store_addr = k_no_store;
    note_now();
}

void first_snapshot(const CPUState* cpu, u32 store_addr, i32 store_val) {
    copy_regs(cpu);
    s_idle_have_snap = 1;
    s_idle_store_addr = store_addr;
    s_idle_store_val = store_val;
    s_idle_progress_reg = -2;
    note_now();
    // Has to be read before s_idle_edges is cleared below, as later iterations must show the same
    // number of inner visits.
    s_idle_iter_edges = s_idle_edges;
    s_idle_streak = 0;
    s_idle_quantum = 0;
    s_idle_progress_delta = 0;
    s_idle_mem_progress = 0;
    s_idle_edges = 0;
}

bool mmio_since_visit() { return g_mmio_access_count != s_idle_last_mmio; }

bool is_audited(u32 pc) {
    for (i32 i = 0; i < s_idle_site_count; ++i)
        if (s_idle_sites[i] == pc) return true;
    return false;
}

// Unlike restart_at(), keeps the candidate pc and the snapshot flag, so the next iteration can
// already start a new streak. A quantum of 0 matches no accepted iteration.
void break_streak() {
    s_idle_progress_reg = -2;
    s_idle_streak = 0;
    s_idle_quantum = 0;
    s_idle_progress_delta = 0;
    s_idle_mem_progress = 0;
}

// Cycles committed but not yet stepped by the devices, taken off the distance to the event;
// false when they already reach it.
bool less_unsynced(u32* a) {
    // With now at 1000, synced at 900 and *a at 150, the distance becomes 50; with *a at 100 the
    // event is already reached and the result is false.
    const u64 now = psx_cycle_count;
    const u64 synced = psx_devices_synced_cycle();
    if (now <= synced) return true;
    const u64 pending = now - synced;
    if (pending >= *a) return false;
    *a -= static_cast<u32>(pending);
    return true;
}

// Called by compare() once the loop has proved steady. Works out how many whole iterations fit,
// applies their effect on the counters, then advances guest time by that many quanta.
void skip(CPUState* cpu, u32 pc) {
    const u32 q = s_idle_quantum;
    u32 a = psx_idle_cycles_to_next_observable_event();
    if (a == 0) a = 1;
    const bool inner = s_idle_iter_edges != 0;
    const bool mem = s_idle_mem_progress != 0;
    u64 k;
    if (inner || mem) {
        if (!less_unsynced(&a)) return;
    }
    // The next iteration reaches the event by itself, so there is nothing to skip.
    if (q >= a) return;
    // For a = 100 and q = 8, the first form gives 99 / 8 = 12 iterations (96 cycles) and the
    // second 107 / 8 = 13 (104 cycles).
    if (inner)
        k = (a - 1) / q;  // stays short of the event
    else
        k = (static_cast<u64>(a) + q - 1) / q;  // passes the event by less than one iteration

    const i32 r = s_idle_progress_reg;
    if (r > 0) {
        const u32 v = cpu->gpr[r];
        // Leaves the counter at 1 or more, so the guest runs the last decrement and leaves the
        // loop itself. A counter of 0 gives a limit of 0 and no skip.
        const u64 limit = v == 0 ? 0 : v - 1u;
        if (limit < k) k = limit;
    }
    if (mem) {
        const u32 v = static_cast<u32>(s_idle_store_val);
        // The signed test refuses negative counters as well as 0 and 1.
        if (static_cast<i32>(v) < 2) return;
        if (v - 1u < k) k = v - 1u;
        if (k == 0 || k * q > k_max_skip) return;
        if (r > 0) cpu->gpr[r] -= static_cast<u32>(k);
        // The skipped iterations would have stored each lower value in turn; just the last of them
        // is written.
        if (s_idle_host_write) s_idle_host_write(s_idle_store_addr, v - static_cast<u32>(k));
    } else {
        if (k == 0 || k * q > k_max_skip) return;
        if (r > 0) cpu->gpr[r] -= static_cast<u32>(k);
    }

    const u32 cycles = static_cast<u32>(k * q);
    g_idle_skip_last_pc = pc;
    ++g_idle_skip_count;
    g_idle_skip_cycles += cycles;
    g_idle_skip_last_quantum = q;
    psx_advance_cycles(cycles);

    // The quantum and pattern stay, but the streak must reach four again before another skip.
    s_idle_streak = 0;
    // Taken after the counter register was lowered and, with note_now() below, after time
    // advanced. Otherwise the next iteration would look like a large jump and break the pattern.
    copy_regs(cpu);
    s_idle_have_snap = 1;
    if (mem)
        s_idle_store_val -= static_cast<i32>(k);
    else
        s_idle_store_addr = k_no_store;
    note_now();
}

// One iteration against the snapshot; the iteration's store is (store_addr, store_val).
void compare(CPUState* cpu, u32 pc, u32 store_addr, i32 store_val) {
    // A loop that touches a device register is not a pure wait, so it loses its candidate status
    // and its snapshot.
    if (mmio_since_visit()) {
        restart_at(pc);
        return;
    }
    int differ = 0;
    int which = -1;
    for (int i = 1; i < 32; ++i) {
        if (cpu->gpr[i] != s_idle_gpr[i]) {
            ++differ;
            which = i;
        }
    }
    i32 reg = -2;
    i32 delta = 0;
    // Any change of hi or lo leaves reg at -2, which fails the iteration below.
    if (cpu->hi == s_idle_hi && cpu->lo == s_idle_lo) {
        if (differ == 0) {
            reg = -1;
        } else if (differ == 1 && cpu->gpr[which] == s_idle_gpr[which] - 1u) {
            reg = which;
            delta = -1;
        }
    }

    bool ok = true;
    u32 mem = 0;
    if (store_addr != k_no_store) {
        // For example, a snapshot store of 10 followed by 9 at the same address qualifies. A
        // stored 1 does not, as that loop is about to end.
        const bool same_counter = store_addr == s_idle_store_addr && s_idle_store_val == store_val + 1 && store_val >= 2;
        // When a register counts down as well, it must hold the value just stored, so that skip()
        // can lower both by the same amount.
        const bool reg_agrees = reg <= 0 || static_cast<i32>(cpu->gpr[reg]) == store_val;
        if (same_counter && reg_agrees)
            mem = 1;
        else
            ok = false;
    } else if (s_idle_store_addr != k_no_store) {
        ok = false;
    }

    const u32 quantum = static_cast<u32>(psx_cycles_now() - s_idle_last_cycle);
    // A quantum of 0 must not get further, since skip() divides by it.
    if (!ok || quantum == 0 || quantum > k_max_quantum || reg == -2) {
        break_streak();
    } else if (quantum == s_idle_quantum && reg == s_idle_progress_reg && delta == s_idle_progress_delta &&
               mem == s_idle_mem_progress && s_idle_edges == s_idle_iter_edges) {
        if (s_idle_streak < k_max_streak) ++s_idle_streak;
    } else {
        // A valid iteration of another shape or length starts a new streak, counting itself as the
        // first.
        s_idle_quantum = quantum;
        s_idle_progress_reg = reg;
        s_idle_progress_delta = delta;
        s_idle_mem_progress = mem;
        s_idle_streak = 1;
    }

    // The snapshot moves forward on every visit, so each iteration is compared with the one just
    // before it.
    s_idle_store_addr = store_addr;
    s_idle_store_val = store_val;
    s_idle_iter_edges = s_idle_edges;
    copy_regs(cpu);
    s_idle_edges = 0;
    note_now();

    if (s_idle_streak <= 3) return;
    // An inner visit may hide work that the registers do not show, so such loops are skipped only
    // when a memory counter proves progress.
    if (s_idle_iter_edges != 0 && !s_idle_mem_progress) return;
    skip(cpu, pc);
}

// A plain loop (no store counter) at pc.
void plain_loop(CPUState* cpu, u32 pc) {
    // A store or a change of address starts over. For a steady loop the visits run: candidate,
    // snapshot, then comparisons.
    if (g_guest_store_count != s_idle_last_stores || pc != s_idle_pc) {
        restart_at(pc);
    } else if (s_idle_have_snap) {
        compare(cpu, pc, k_no_store, 0);
    } else if (!mmio_since_visit()) {
        first_snapshot(cpu, k_no_store, 0);
    } else {
        restart_at(pc);
    }
}

// Follows a loop that keeps its counter in memory and may pass through other checked addresses
// before returning to its head.
void store_counter_loop(CPUState* cpu, u32 pc) {
    if (s_idle_pc != 0 && pc != s_idle_pc) {
        // Up to eight visits elsewhere count as part of the iteration. A ninth, or a device
        // access, makes the new address the candidate.
        if (s_idle_edges < k_max_inner_edges && !mmio_since_visit()) {
            ++s_idle_edges;
            return;
        }
        restart_at(pc);
        return;
    }
    const u64 stores = g_guest_store_count - s_idle_last_stores;
    if (stores == 0) {
        plain_loop(cpu, pc);
        return;
    }
    const u32 addr = *s_last_addr;
    const u32 phys = addr & 0x1FFFFFFFu;
    const bool in_ram = phys < 0x00800000u;
    const bool in_scratch = phys >= 0x1F800000u && phys <= 0x1F8003FFu;
    // The tracker remembers just the latest store, so an iteration with two or more cannot be
    // judged. The store must also be an aligned word in RAM or scratchpad.
    if (stores != 1 || (addr & 3) || !(in_ram || in_scratch) || pc != s_idle_pc) {
        restart_at(pc);
        return;
    }
    const i32 val = static_cast<i32>(*s_last_val);
    if (s_idle_have_snap)
        compare(cpu, pc, addr, val);
    else if (!mmio_since_visit())
        first_snapshot(cpu, addr, val);
    else
        restart_at(pc);
}

bool skip_off() { return psx_netplay_active() || psx_selfcheck_enabled() || !psx_idle_skip_is_enabled(); }

void detect(CPUState* cpu, u32 pc) {
    if (skip_off()) return;
    if (s_idle_audited_only) {
        if (is_audited(pc)) {
            if (pc == 0) {
                drop_candidate();
                return;
            }
        } else {
            if (s_idle_pc || s_idle_edges || s_idle_have_snap) reset_tracking();
            return;
        }
    } else if (pc == 0) {
        drop_candidate();
        return;
    }
    // Dropping the candidate here keeps an iteration that spans one of these states from being
    // compared with a normal one.
    if (in_exception || g_psx_call_bail || g_precise_mode || g_ls_mode) {
        drop_candidate();
        return;
    }
    if (g_idle_skip_ext < 0) {
        g_idle_skip_ext = psx_env_flag("PSX_IDLE_SKIP_EXT", false) ? 1 : 0;
        if (!g_idle_skip_ext) *s_track = 0;
    }
    // Memory counters need a way to see the store and a way to write the lowered value back;
    // lacking either, the plain path is used.
    if (g_idle_skip_ext && s_idle_host_write && s_track != &s_dummy_track) {
        *s_track = 1;
        // Asks about the loop head when there is one, so that visits to inner addresses still
        // reach store_counter_loop().
        if (is_audited(s_idle_pc ? s_idle_pc : pc)) {
            store_counter_loop(cpu, pc);
            return;
        }
        *s_track = 0;
    }
    plain_loop(cpu, pc);
}

}  // namespace

bool psx_idle_skip_is_enabled() {
    if (g_idle_skip_enabled == 0) return false;  // the common answer first: every interrupt check asks
    // Comes before the environment is read, so the setting stays unresolved while either is
    // active.
    if (psx_netplay_active() || psx_selfcheck_enabled()) return false;
    if (g_idle_skip_enabled < 0) g_idle_skip_enabled = psx_env_flag("PSX_IDLE_SKIP", false) ? 1 : 0;
    return g_idle_skip_enabled != 0;
}

void psx_idle_note_check(CPUState* cpu, u32 pc) {
    if (g_ls_replay_active || g_idle_note_suppress) return;
    detect(cpu, pc);
    if (s_idle_audited_only) *s_track = 0;
}

void psx_idle_skip_set_host_writer(void (*writer)(u32, u32)) { s_idle_host_write = writer; }

void psx_idle_skip_set_store_tracker(i32* track_flag, u32* last_address, u32* last_value) {
    s_track = track_flag ? track_flag : &s_dummy_track;
    s_last_addr = last_address ? last_address : &s_dummy_word;
    s_last_val = last_value ? last_value : &s_dummy_word;
}

// The sites are copied, so the array need not outlive the call. Entries beyond the sixteenth are
// ignored; null or a negative count empties the list.
void psx_idle_skip_set_store_counter_sites(const u32* sites, int count) {
    if (!sites || count < 0) {
        s_idle_site_count = 0;
        return;
    }
    s_idle_site_count = count < static_cast<int>(k_max_sites) ? count : static_cast<int>(k_max_sites);
    for (i32 i = 0; i < s_idle_site_count; ++i) s_idle_sites[i] = sites[i];
}

void psx_idle_skip_set_audited_only(bool on) {
    // A streak built under the other mode must not carry over.
    reset_tracking();
    s_idle_audited_only = on ? 1 : 0;
    if (on) *s_track = 0;
}

void psx_idle_skip_resync_after_restore(u64 cycle) {
    // With the candidate cleared and these baselines renewed, no iteration is measured across the
    // restore.
    reset_tracking();
    s_idle_store_addr = k_no_store;
    s_idle_last_cycle = cycle;
    s_idle_last_stores = g_guest_store_count;
    s_idle_last_mmio = g_mmio_access_count;
}

// No build selects an idle-wait family of its own.
int psx_build_idle_wait_configure() { return -1; }
