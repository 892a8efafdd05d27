// The VSync-query fast path. The replay reproduces the routine instruction by instruction:
// fetches through the cache model, one load-delay step per instruction and the timed loads.
#include "runtime/cpu/vsync_query.h"

#include <cstdio>

#include "runtime/cdrom/cdrom.h"
#include "runtime/bus/cycles.h"
#include "runtime/cpu/icache.h"
#include "runtime/cpu/interp_internal.h"
#include "runtime/bus/irq.h"

// Replays one guest routine on the host and leaves the counter word in v0 as its result. Callers
// come in through the configured address or with addresses of their own; both ways meet in one
// gate that checks the switch, the argument and the precise mode before the replay starts. A false
// return comes before any register or guest memory is written, so the call can still be run
// another way. Configuration, switches, return-address lists and statistics are file-wide state
// without locks, kept until the reset.
u32 g_psx_vsync_query_routine = 0;

namespace {

constexpr u32 k_max_sites = 48;
constexpr u32 k_v0 = 2, k_v1 = 3, k_a0 = 4, k_s0 = 16, k_s1 = 17, k_sp = 29, k_ra = 31;

// An alias, not a copy: configuring or resetting the fast path also changes the global that other
// files read through the header.
u32& s_cfg_func = g_psx_vsync_query_routine;
u32 s_cfg_counter = 0, s_cfg_gpustat_ptr = 0, s_cfg_timer1_ptr = 0, s_cfg_timer1_cache = 0;
u32 s_enabled = 1, s_horizon_enabled = 1, s_extra_horizon_enabled = 1, s_horizon_any = 0;
u32 s_horizon_sites[k_max_sites], s_horizon_site_count = 0;
u32 s_extra_horizon_sites[k_max_sites], s_extra_horizon_site_count = 0;
// Each entered call adds one to s_calls and one to exactly one of the other four, so calls equals
// handled plus the three fallbacks.
u64 s_calls = 0, s_handled = 0, s_fallback_mode = 0, s_fallback_diagnostic = 0, s_fallback_layout = 0;
u64 s_horizon_hits = 0, s_horizon_cycles = 0, s_extra_horizon_hits = 0, s_extra_horizon_cycles = 0;

// Register sets are passed as bit masks: bit(31) | bit(29) is 0xA0000000, ra and sp. r must stay
// below 32.
constexpr u32 bit(u32 r) { return 1u << r; }

bool in_list(const u32* list, u32 n, u32 v) {
    for (u32 i = 0; i < n; ++i)
        if (list[i] == v) return true;
    return false;
}

// Zero, a duplicate and anything past the 48th entry are dropped without a sign to the caller.
void add_site(u32* list, u32* n, u32 v) {
    if (v == 0 || *n >= k_max_sites || in_list(list, *n, v)) return;
    list[(*n)++] = v;
}

inline void step(CPUState* cpu, u32 mask) { psx_cyc_step(cpu, mask); }
inline void fetch(CPUState* cpu, u32 pc) { psx_icache_fetch(cpu, pc); }
inline u32 load(CPUState* cpu, u32 a, u32 rt, u32 base) { return interp_timed_load_word(cpu, a, rt, bit(base)); }
// The guest pc of the store is recorded before the write, so a crash report written during the
// write names this store.
inline void store(CPUState* cpu, u32 pc, u32 a, u32 v) {
    g_debug_last_store_pc = pc;
    cpu->write_word(a, v);
}

bool replay(CPUState* cpu, u32 A, u32 counter, u32 gpustat_ptr, u32 timer1_ptr, u32 timer1_cache) {
    u32* r = cpu->gpr;
    // The pointer words must hold the GPU status and timer 1 counter addresses, because the device
    // reads below are charged to those fixed addresses. This test comes before the first change to
    // guest state; past it the replay runs to the end and returns true.
    if (cpu->read_word(gpustat_ptr) != 0x1F801814u || cpu->read_word(timer1_ptr) != 0x1F801110u) {
        ++s_fallback_layout;
        return false;
    }
    ++s_handled;
    const u32 ra = r[k_ra];
    const int kind = in_list(s_horizon_sites, s_horizon_site_count, ra)             ? 1
                     : in_list(s_extra_horizon_sites, s_extra_horizon_site_count, ra) ? 2
                                                                                        : 0;
    if (s_horizon_enabled && cdrom_load_in_progress() &&
        (s_horizon_any || kind == 1 || (kind == 2 && s_extra_horizon_enabled))) {
        // Picks the skip length. If the next event is 64 cycles away or less, the CD-ROM interrupt
        // distance is tried instead; a length outside 65 to 1,200,000 skips nothing. With the next
        // event at 5000 the clock moves 5000 cycles; at 30 the CD-ROM distance decides. Time moves
        // before the first fetch, so interrupts that fall due are there for the polls below.
        u32 j = cycles_to_next_event();
        if (j <= 64) j = cdrom_cycles_to_irq(0xFFFFFFFFu);
        if (j >= 65 && j <= 1200000) {
            psx_advance_cycles(j);
            if (kind == 2) {
                ++s_extra_horizon_hits;
                s_extra_horizon_cycles += j;
            } else {
                ++s_horizon_hits;
                s_horizon_cycles += j;
            }
        }
    }

    // 1-2: the two pointer words.
    fetch(cpu, A);
    step(cpu, bit(k_v0));
    r[k_v0] = load(cpu, gpustat_ptr, k_v0, k_v0);
    step(cpu, bit(k_v1));
    r[k_v1] = load(cpu, timer1_ptr, k_v1, k_v1);
    // 3: the frame.
    fetch(cpu, A + 16);
    step(cpu, bit(k_sp));
    r[k_sp] -= 32;
    step(cpu, bit(k_ra) | bit(k_sp));
    store(cpu, A + 20, r[k_sp] + 24, r[k_ra]);
    step(cpu, bit(k_s1) | bit(k_sp));
    store(cpu, A + 24, r[k_sp] + 20, r[k_s1]);
    step(cpu, bit(k_s0) | bit(k_sp));
    store(cpu, A + 28, r[k_sp] + 16, r[k_s0]);
    // 4: the device reads, for their timing only.
    fetch(cpu, A + 32);
    psx_cyc_load_word_timing_only(cpu, 0x1F801814u, k_s0, bit(k_v0));
    psx_cyc_load_word_timing_only(cpu, 0x1F801110u, k_v0, bit(k_v1));
    // Zero stands in for both device values. They don't reach the caller: v0 is overwritten by the
    // counter, and s0 and s1 are reloaded from the frame.
    r[k_s0] = 0;
    r[k_v0] = 0;
    // 5: the cached timer value.
    step(cpu, bit(k_v1));
    r[k_v1] = load(cpu, timer1_cache, k_v1, k_v1);
    // 6.
    fetch(cpu, A + 48);
    step(cpu, 0);
    step(cpu, bit(k_v0) | bit(k_v1));
    r[k_v0] -= r[k_v1];
    step(cpu, bit(k_a0));
    step(cpu, bit(k_s1) | bit(k_v0));
    r[k_s1] = r[k_v0] & 0xFFFFu;
    // 7-8: the counter.
    psx_check_interrupts_at(cpu, A + 64);
    fetch(cpu, A + 64);
    step(cpu, bit(k_v0));
    r[k_v0] = load(cpu, counter, k_v0, k_v0);
    step(cpu, 0);
    step(cpu, 0);
    // 9-10: the epilogue.
    psx_check_interrupts_at(cpu, A + 304);
    fetch(cpu, A + 304);
    r[k_ra] = load(cpu, r[k_sp] + 24, k_ra, k_sp);
    r[k_s1] = load(cpu, r[k_sp] + 20, k_s1, k_sp);
    r[k_s0] = load(cpu, r[k_sp] + 16, k_s0, k_sp);
    step(cpu, bit(k_sp));
    r[k_sp] += 32;
    // 11: return.
    fetch(cpu, A + 320);
    step(cpu, bit(k_ra));
    step(cpu, 0);
    // The return goes through the ra reloaded from the frame; the copy taken at the start serves
    // the site lookup alone.
    psx_check_interrupts_at(cpu, r[k_ra]);
    cpu->pc = r[k_ra];
    r[0] = 0;
    return true;
}

bool enter(CPUState* cpu, u32 A, u32 counter, u32 gpustat_ptr, u32 timer1_ptr, u32 timer1_cache) {
    ++s_calls;
    // Only the argument -1 is replayed. A switched-off fast path is counted under the same
    // fallback as another argument.
    if (!s_enabled || cpu->gpr[k_a0] != 0xFFFFFFFFu) {
        ++s_fallback_mode;
        return false;
    }
    if (g_precise_mode) {
        ++s_fallback_diagnostic;
        return false;
    }
    return replay(cpu, A, counter, gpustat_ptr, timer1_ptr, timer1_cache);
}

}  // namespace

void psx_vsync_query_hle_configure(u32 routine, u32 counter, u32 gpustat_ptr, u32 timer1_ptr, u32 timer1_cache) {
    s_cfg_func = routine;
    s_cfg_counter = counter;
    s_cfg_gpustat_ptr = gpustat_ptr;
    s_cfg_timer1_ptr = timer1_ptr;
    s_cfg_timer1_cache = timer1_cache;
}

// Zero means not configured, so a call to guest address 0 is not matched either.
bool psx_vsync_query_hle_try(CPUState* cpu, u32 address) {
    if (!cpu || s_cfg_func == 0 || address != s_cfg_func) return false;
    return enter(cpu, s_cfg_func, s_cfg_counter, s_cfg_gpustat_ptr, s_cfg_timer1_ptr, s_cfg_timer1_cache);
}

// Uses the caller's addresses and ignores the stored configuration, but shares the switches, site
// lists and counters.
bool psx_vsync_query_hle_enter(CPUState* cpu, u32 routine, u32 counter, u32 gpustat_ptr, u32 timer1_ptr,
                               u32 timer1_cache) {
    if (!cpu) return false;
    return enter(cpu, routine, counter, gpustat_ptr, timer1_ptr, timer1_cache);
}

bool psx_vsync_query_hle_set_enabled(bool on) { return (s_enabled = on ? 1 : 0) != 0; }
bool psx_vsync_query_hle_set_horizon_enabled(bool on) { return (s_horizon_enabled = on ? 1 : 0) != 0; }
bool psx_vsync_query_hle_set_extra_horizon_enabled(bool on) { return (s_extra_horizon_enabled = on ? 1 : 0) != 0; }
// With this on, the return address no longer decides whether time is skipped. It still picks the
// statistics: a site in the extra list counts there, any other in the plain ones.
bool psx_vsync_query_hle_set_horizon_any(bool on) { return (s_horizon_any = on ? 1 : 0) != 0; }

void psx_vsync_query_hle_add_event_horizon_site(u32 ra) { add_site(s_horizon_sites, &s_horizon_site_count, ra); }
void psx_vsync_query_hle_add_extra_event_horizon_site(u32 ra) {
    add_site(s_extra_horizon_sites, &s_extra_horizon_site_count, ra);
}

// Writes bare key-value pairs, so the caller supplies the braces. The result is snprintf's: the
// length the full text needs, which can exceed size. A null buffer or a size of 0 therefore
// measures the text.
i32 psx_vsync_query_hle_stats_json(char* buffer, i32 size) {
    char scratch[1];
    if (!buffer || size <= 0) {
        buffer = scratch;
        size = 1;
    }
    return std::snprintf(
        buffer, static_cast<size_t>(size),
        "\"enabled\":%d,\"horizon_enabled\":%d,\"extra_horizon_enabled\":%d,\"horizon_any\":%d,\"calls\":%llu,"
        "\"handled\":%llu,\"fallback_mode\":%llu,\"fallback_diagnostic\":%llu,\"fallback_layout\":%llu,"
        "\"horizon_sites\":%u,\"horizon_hits\":%llu,\"horizon_cycles\":%llu,\"extra_horizon_sites\":%u,"
        "\"extra_horizon_hits\":%llu,\"extra_horizon_cycles\":%llu",
        static_cast<int>(s_enabled), static_cast<int>(s_horizon_enabled), static_cast<int>(s_extra_horizon_enabled),
        static_cast<int>(s_horizon_any), static_cast<unsigned long long>(s_calls),
        static_cast<unsigned long long>(s_handled), static_cast<unsigned long long>(s_fallback_mode),
        static_cast<unsigned long long>(s_fallback_diagnostic), static_cast<unsigned long long>(s_fallback_layout),
        s_horizon_site_count, static_cast<unsigned long long>(s_horizon_hits),
        static_cast<unsigned long long>(s_horizon_cycles), s_extra_horizon_site_count,
        static_cast<unsigned long long>(s_extra_horizon_hits), static_cast<unsigned long long>(s_extra_horizon_cycles));
}

void psx_vsync_query_hle_horizon_totals(u64* hits, u64* cycles) {
    if (hits) *hits = s_horizon_hits + s_extra_horizon_hits;
    if (cycles) *cycles = s_horizon_cycles + s_extra_horizon_cycles;
}

// The site arrays keep their old words; a count of 0 puts them out of reach.
void psx_vsync_query_hle_reset() {
    s_cfg_func = s_cfg_counter = s_cfg_gpustat_ptr = s_cfg_timer1_ptr = s_cfg_timer1_cache = 0;
    s_enabled = s_horizon_enabled = s_extra_horizon_enabled = 1;
    s_horizon_any = 0;
    s_horizon_site_count = s_extra_horizon_site_count = 0;
    s_calls = s_handled = s_fallback_mode = s_fallback_diagnostic = s_fallback_layout = 0;
    s_horizon_hits = s_horizon_cycles = s_extra_horizon_hits = s_extra_horizon_cycles = 0;
}
