// Native dispatch: which registered candidate may run for a guest address, the proof that its
// guest bytes are still in RAM, and the run itself. Declining is always safe; running stale
// native code never is, so every path validates first.
#include "runtime/native/native_dispatch.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/interp.h"
#include "runtime/host/mod_services.h"
#include "runtime/isa/digest.h"
#include "runtime/native/native_fingerprint.h"
#include "runtime/native/native_shadow.h"
#include "runtime/native/shard_loader.h"

// Turns a guest address into a run of native code, or into a 0 that leaves the address to the
// interpreter. The dispatch and call hooks meet in overlay_loader_dispatch_seg, which asks the
// miss cache, then the exact candidates, then dispatch_slow for range candidates and a load
// attempt. A candidate that validates goes through run_exact or run_range to run_native.
// Candidates live in g_overlay_loader; s_d holds the caches, the stack of active runs and the
// debug switches. The miss cache rests on generation counters, so code writes and loads must bump
// them, and ensure() must run before a table is indexed.
OverlayDispatchCounters g_overlay_dispatch;

namespace {

constexpr u32 k_phys = 0x1FFFFFFFu;
constexpr u32 k_kseg0 = 0x80000000u;
constexpr u32 k_kseg1 = 0xA0000000u;

// A remembered "nothing to run here". It holds only while all three generations still match, so
// bumping one of them voids the whole table without a sweep.
struct MissEntry {
    u32 address;
    u32 code_gen;
    u32 watch_gen;
    u32 loader_gen;
};
struct RangeCacheEntry {
    u32 key;
    u32 gen;
    i32 cand;
};
struct HotEntry {
    u32 entry;
    u64 count;
};
// One watched physical address and what the last range lookup there came to. Outcome codes: 0 no
// candidate, 1 failed validation, 2 handed to native code, 3 touches a device, 4 native execution
// off or blocked, 5 under shadow comparison.
struct Probe {
    u32 address;
    u32 hits;
    i32 candidate;
    i32 in_range;
    u32 found_entry;
    i32 range_count;
    i32 matched;
    i32 outcome;
    bool armed;
};

struct DispatchState {
    std::vector<MissEntry> miss;
    std::vector<RangeCacheEntry> range_cache;
    std::vector<OverlayNativeRingEntry> ring;
    // Starts at 1; the run with sequence n is written to slot (n - 1) % OVERLAY_NATIVE_RING.
    u64 ring_seq = 1;
    std::vector<HotEntry> hot;
    bool hot_on = false;
    // Candidate indices of the native runs now in progress, the innermost at depth - 1. Writes to
    // RAM are checked against these.
    i32 stack[OVERLAY_ACTIVE_STACK];
    i32 depth = 0;
    u32 block[OVERLAY_BLOCK_CAP];
    u32 block_count = 0;
    int native_exec = 1;
    // Entry address of the innermost native run, 0 when there is none.
    u32 inprogress = 0;
    // Never 0, because it starts at 1 and wraps to 1. A zeroed miss entry therefore cannot match,
    // not even for address 0.
    u32 watch_gen = 1;
    Probe probe{};
};
DispatchState s_d;

// The miss table stands for all three tables: they are sized together, so a non-empty one means
// the others are ready too.
void ensure() {
    if (!s_d.miss.empty()) return;
    s_d.miss.assign(OVERLAY_MISS_SLOTS, MissEntry{0, 0, 0, 0});
    s_d.range_cache.assign(OVERLAY_RANGE_CACHE_SLOTS, RangeCacheEntry{0, 0xFFFFFFFFu, -1});
    s_d.ring.assign(OVERLAY_NATIVE_RING, OverlayNativeRingEntry{});
}

void clear_miss_cache() {
    ensure();
    std::fill(s_d.miss.begin(), s_d.miss.end(), MissEntry{0, 0, 0, 0});
}

// After a wrap, old miss entries could carry a generation that is about to be used again, so the
// table is emptied before counting restarts at 1.
u32 bump_wrapping(u32 g) {
    if (g == 0xFFFFFFFFu) {
        clear_miss_cache();
        return 1;
    }
    return g + 1;
}

bool segment_ok(u32 s) { return s == 0 || s == k_kseg0 || s == k_kseg1; }

// The sum is made in 64 bits, so a long range near the top of the 32-bit space cannot wrap round
// and appear to fit.
bool range_in_ram(u32 start, u32 length) {
    return g_psx_ram && static_cast<u64>(start & g_psx_ram_mask) + length <= g_psx_ram_size;
}

bool on_block_list(u32 physical) {
    for (u32 i = 0; i < s_d.block_count; ++i)
        if (s_d.block[i] == physical) return true;
    return false;
}

// An outcome or matched value of -1 leaves that field as it was, so try_range can note the match
// first and run_range can add the outcome later. The candidate is overwritten each time.
void probe_note(u32 p, i32 cand, i32 outcome, i32 matched) {
    Probe& pr = s_d.probe;
    if (!pr.armed || pr.address != p) return;
    pr.candidate = cand;
    if (outcome != -1) pr.outcome = outcome;
    if (matched != -1) pr.matched = matched;
}

void hot_note(u32 entry) {
    if (s_d.hot.empty()) s_d.hot.assign(OVERLAY_HOT_SLOTS, HotEntry{0, 0});
    HotEntry& h = s_d.hot[((entry >> 2) * 0x9E3779B1u) & 0xFFu];
    // A different entry that hashes to the same slot evicts the old one, and its count is lost:
    // the table is an estimate, not an exact tally.
    if (h.entry != entry) {
        h.entry = entry;
        h.count = 0;
    }
    ++h.count;
}

// Runs candidate `ci` (range entries have set cpu->pc to their resume address); `ring_address`
// is what the ring records.
int run_native(CPUState* cpu, i32 ci, u32 ring_address) {
    OverlayLoaderState& s = g_overlay_loader;
    OverlayDispatchCounters& k = g_overlay_dispatch;
    const OverlayShardCandidate& c = s.cands[static_cast<size_t>(ci)];
    OverlayNativeRingEntry& ring = s_d.ring[(s_d.ring_seq - 1) % OVERLAY_NATIVE_RING];
    // The last field stays 0 until the native function has returned, so an entry caught with 0
    // there shows a run that has not come back.
    ring = {ring_address, c.expected_crc, s_frame_count, s_d.ring_seq++, 0};
    ++k.native_calls;
    const u32 saved_inprogress = s_d.inprogress;
    s_d.inprogress = c.entry;
    if (s_d.hot_on) hot_note(c.entry);
    // Remembered so that a run beyond the stack's capacity does not pop its caller's slot on the
    // way out.
    const bool pushed = s_d.depth < OVERLAY_ACTIVE_STACK;
    if (pushed) s_d.stack[s_d.depth++] = ci;

    ++k.native;
    // Cycles pending under the caller's flush function are settled before the pointer moves to
    // this shard's owner. After the call the callee's are settled in the same way, before the
    // caller's pointer is restored.
    if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
    void (*const saved_flush)() = g_overlay_flush_pending_cycles;
    const u32 saved_phase = g_exec_phase;
    g_overlay_flush_pending_cycles = s.flush[static_cast<size_t>(c.owner)];
    g_exec_phase = 2;
    c.fn(cpu);
    if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
    g_overlay_flush_pending_cycles = saved_flush;
    g_exec_phase = saved_phase;

    // Runs after the caller's flush pointer and phase are back, but while this candidate is still
    // on the active stack.
    overlay_post_dispatch_irq_pump(cpu);
    if (pushed && s_d.depth > 0) --s_d.depth;
    s_d.inprogress = saved_inprogress;
    ring.returned = 1;
    if (s.bad_entry_flag) {
        // The shard had no resume point there: the interpreter goes on from the context it left.
        s.bad_entry_flag = 0;
        // Takes back the count made before the call, so native excludes runs that ended at a bad
        // entry while native_calls still includes them.
        --k.native;
        return 0;
    }
    return 1;
}

// The gates an exact candidate passes after validation; a 0 from any of them hands the address to
// the interpreter. The shadow comparison comes before the native switch and the block list, so a
// candidate under comparison is compared even when native execution is off.
int run_exact(CPUState* cpu, i32 ci, u32 a) {
    OverlayDispatchCounters& k = g_overlay_dispatch;
    const OverlayShardCandidate& c = g_overlay_loader.cands[static_cast<size_t>(ci)];
    if (c.device_touch) return 0;
    // Not asked while a shadow run is in progress, so a nested dispatch does not start a second
    // comparison.
    if (!overlay_loader_shadow_in_progress() && overlay_shadow_under_comparison(ci, a)) {
        if (psx_get_in_exception()) {
            ++k.diff_gated;
            return 0;
        }
        return run_shadow_diff(cpu, ci, a);
    }
    if (!s_d.native_exec) {
        ++k.would_run_native;
        return 0;
    }
    if (on_block_list(c.entry)) {
        ++k.block_hits;
        ++k.would_run_native;
        return 0;
    }
    return run_native(cpu, ci, c.entry);
}

int run_range(CPUState* cpu, i32 ci, u32 a) {
    OverlayDispatchCounters& k = g_overlay_dispatch;
    const OverlayShardCandidate& c = g_overlay_loader.cands[static_cast<size_t>(ci)];
    const u32 p = a & k_phys;
    if (c.device_touch) {
        probe_note(p, ci, 3, -1);
        return 0;
    }
    // The candidate being replayed skips the comparison, switch and block list gates below;
    // otherwise the replay itself would be declined.
    if (overlay_shadow_replaying() == ci) {
        probe_note(p, ci, 2, -1);
        cpu->pc = a;
        return run_native(cpu, ci, a);
    }
    if (overlay_shadow_under_comparison(ci, a)) {
        ++k.diff_gated;
        probe_note(p, ci, 5, -1);
        return 0;
    }
    // A block covers a range run by the candidate's entry or by the resume address itself.
    // Switching native execution off counts as would_run_native but not as a block hit.
    if (!s_d.native_exec || (s_d.block_count && (on_block_list(c.entry) || on_block_list(p)))) {
        if (s_d.native_exec) ++k.block_hits;
        ++k.would_run_native;
        probe_note(p, ci, 4, -1);
        return 0;
    }
    probe_note(p, ci, 2, -1);
    cpu->pc = a;  // the native function resumes at this internal address
    return run_native(cpu, ci, a);
}

// Besides holding p, a candidate must have its entry at its lowest range start. With ranges
// 0x1000+0x100 and 0x2000+0x40, p = 0x2010 lies inside the second (0x10 < 0x40); entry 0x1000 is
// accepted and entry 0x2000 refused.
bool candidate_matches(const OverlayShardCandidate& c, u32 segment, u32 p) {
    if (c.state == OVERLAY_CAND_BLACKLISTED || c.segment != segment || c.range_count < 1) return false;
    bool inside = false;
    u32 lowest = 0xFFFFFFFFu;
    for (int r = 0; r < c.range_count; ++r) {
        if (c.range_start[r] < lowest) lowest = c.range_start[r];
        if (p >= c.range_start[r] && p - c.range_start[r] < c.range_len[r]) inside = true;
    }
    return inside && c.entry == lowest;
}

// What the armed probe shows of a range lookup at p: the candidate found (its entry and range
// count) and how many candidates of the segment hold p in a range.
[[gnu::cold, gnu::noinline]] void probe_found(u32 s, u32 p, i32 ci) {
    const OverlayLoaderState& st = g_overlay_loader;
    Probe& pr = s_d.probe;
    if (ci >= 0) {
        pr.found_entry = st.cands[static_cast<size_t>(ci)].entry;
        pr.range_count = st.cands[static_cast<size_t>(ci)].range_count;
    }
    i32 n = 0;
    auto holds = [&](const OverlayShardCandidate& c) {
        if (c.state == OVERLAY_CAND_BLACKLISTED || c.segment != s) return false;
        for (int r = 0; r < c.range_count; ++r)
            if (p >= c.range_start[r] && p - c.range_start[r] < c.range_len[r]) return true;
        return false;
    };
    // The page lists cover only the first 0x800000 bytes and are not used after an overflow; in
    // both cases all candidates are scanned instead.
    if (st.range_overflow || p >= 0x800000u) {
        for (const OverlayShardCandidate& c : st.cands) n += holds(c);
    } else {
        for (i32 l = st.page_head[p >> 12]; l >= 0; l = st.links[static_cast<size_t>(l)].next)
            n += holds(st.cands[static_cast<size_t>(st.links[static_cast<size_t>(l)].cand)]);
    }
    pr.in_range = n;
}

// Step 5 of the decision: -1 when no valid range candidate ran or declined; else its answer.
int try_range(CPUState* cpu, u32 a, bool* declined) {
    const u32 s = a & 0xE0000000u, p = a & k_phys;
    const i32 ci = overlay_find_by_range(s, p);
    *declined = false;
    if (__builtin_expect(s_d.probe.armed, 0) && s_d.probe.address == p && !g_overlay_loader.page_head.empty())
        probe_found(s, p, ci);
    if (ci < 0) {
        probe_note(p, -1, 0, -1);
        return -1;
    }
    // A failed check counts as finding nothing, so the caller may still try a load. A candidate
    // that validates but is then declined sets *declined, which ends the dispatch.
    if (!overlay_validate_candidate(ci, false)) {
        probe_note(p, ci, 1, 0);
        return -1;
    }
    probe_note(p, ci, -1, 1);
    const int r = run_range(cpu, ci, a);
    if (!r) *declined = true;
    return r;
}

}  // namespace

// Clears the caches, history and counters, but leaves the native switch, the block list and the
// hot table switch as the user set them.
void overlay_dispatch_reset() {
    ensure();
    clear_miss_cache();
    std::fill(s_d.range_cache.begin(), s_d.range_cache.end(), RangeCacheEntry{0, 0xFFFFFFFFu, -1});
    std::fill(s_d.ring.begin(), s_d.ring.end(), OverlayNativeRingEntry{});
    s_d.ring_seq = 1;
    s_d.hot.clear();
    s_d.depth = 0;
    s_d.inprogress = 0;
    s_d.watch_gen = 1;
    s_d.probe = Probe{};
    g_overlay_dispatch = OverlayDispatchCounters{};
    overlay_shadow_reset();
}

void overlay_loader_bump_loader_gen() { g_overlay_loader.loader_gen = bump_wrapping(g_overlay_loader.loader_gen); }
void overlay_native_note_code_write() { s_d.watch_gen = bump_wrapping(s_d.watch_gen); }

void overlay_loader_clear_lazy_miss() {
    overlay_loader_bump_loader_gen();
    overlay_lazy_reset_tried();
}

// Flipping the top bit makes the stored sum differ from an unchanged page sum, for example 0x12
// becomes 0x80000012. The next validation then hashes RAM again, which also lets a stale candidate
// become valid if its bytes are back.
void overlay_native_resync_after_restore() {
    for (OverlayShardCandidate& c : g_overlay_loader.cands) c.validation_gen ^= 0x80000000u;
}

namespace {

// The page generation sum of c's ranges in RAM (overlay_watch_pagegen_sum, inline: this is the
// dispatch's hot path).
inline u32 candidate_pagegen_sum(const OverlayShardCandidate& c) {
    u32 sum = 0;
    for (int r = 0; r < c.range_count; ++r) {
        // An empty range must be skipped: at offset 0 its last byte, off + 0 - 1, would wrap and
        // the loop would run far beyond RAM's pages.
        if (!c.range_len[r] || !range_in_ram(c.range_start[r], c.range_len[r])) continue;
        const u32 off = c.range_start[r] & g_psx_ram_mask;
        // Counts each page the range touches, not just the first. Offset 0x10FF0 with length 0x20
        // ends at 0x1100F, so pages 0x10 and 0x11 both contribute.
        for (u32 pg = off >> 12, last = (off + c.range_len[r] - 1) >> 12; pg <= last; ++pg) sum += overlay_page_gen[pg];
    }
    return sum;
}

bool validate_rehash(OverlayShardCandidate& c, u32 sum, bool exact);

}  // namespace

u32 overlay_candidate_pagegen_sum(const OverlayShardCandidate& c) { return candidate_pagegen_sum(c); }

namespace {

// overlay_validate_candidate with its common answer (no page written since the last check) in
// the caller's line and the CRC out of it.
__attribute__((always_inline)) inline bool validate_inline(i32 ci, bool exact) {
    OverlayShardCandidate& c = g_overlay_loader.cands[static_cast<size_t>(ci)];
    if (c.state == OVERLAY_CAND_BLACKLISTED) return false;
    const u32 sum = candidate_pagegen_sum(c);
    if (__builtin_expect(sum == c.validation_gen, 1)) {
        // The same bytes have already failed the CRC, so a stale candidate is refused without
        // hashing until one of its pages changes.
        if (c.state == OVERLAY_CAND_STALE) return false;
        ++g_overlay_dispatch.fast_path;
        return true;
    }
    return validate_rehash(c, sum, exact);
}

}  // namespace

bool overlay_validate_candidate(i32 ci, bool exact) { return validate_inline(ci, exact); }

namespace {

// Hashes the candidate's ranges as one CRC chained in array order, so the order must be the one
// that expected_crc was made with. The exact flag affects only the revalidations counter.
__attribute__((noinline)) bool validate_rehash(OverlayShardCandidate& c, u32 sum, bool exact) {
    OverlayLoaderState& s = g_overlay_loader;
    OverlayDispatchCounters& k = g_overlay_dispatch;
    ++k.rehashes;
    bool ok = true;
    u32 crc = 0xFFFFFFFFu;
    for (int r = 0; r < c.range_count && ok; ++r) {
        if (!range_in_ram(c.range_start[r], c.range_len[r])) {
            ok = false;
            break;
        }
        crc = crc32_update(crc, memory_get_ram_ptr() + (c.range_start[r] & g_psx_ram_mask), c.range_len[r]);
    }
    k.last_crc = ok ? ~crc : 0;
    // Stored on failure as well as success; otherwise a stale candidate would be hashed again at
    // every lookup.
    c.validation_gen = sum;
    ok = ok && ~crc == c.expected_crc && ranges_delay_slots_hashed(c.range_start, c.range_len, c.range_count);
    if (ok) {
        // valid_count moves only when the state changes, so hashing a candidate that stays valid
        // or stays stale does not count it twice.
        if (c.state != OVERLAY_CAND_VALID) {
            c.state = OVERLAY_CAND_VALID;
            ++s.valid_count;
            if (exact) ++k.revalidations;
        }
        return true;
    }
    ++k.rehash_misses;
    if (c.state == OVERLAY_CAND_VALID) {
        ++k.invalidations;
        if (s.valid_count > 0) --s.valid_count;
    }
    c.state = OVERLAY_CAND_STALE;
    ++k.stale_refusals;
    return false;
}

}  // namespace

i32 overlay_find_by_range(u32 segment, u32 p) {
    OverlayLoaderState& s = g_overlay_loader;
    if (!s.active || p >= 0x800000u || s.exact.empty()) return -1;
    ensure();
    const u32 key = segment | p;
    RangeCacheEntry& e = s_d.range_cache[(key * 0x9E3779B1u) & 0x3FFFu];
    // A cached -1 is accepted while range_gen is unchanged. A cached candidate is matched and
    // validated again, since its bytes may have been overwritten, and if that fails the full
    // search below replaces the entry.
    if (e.key == key && e.gen == s.range_gen) {
        if (e.cand < 0) return -1;
        const OverlayShardCandidate& c = s.cands[static_cast<size_t>(e.cand)];
        if (candidate_matches(c, segment, p) && overlay_validate_candidate(e.cand, false)) return e.cand;
    }
    i32 best = -1;
    auto consider = [&](i32 ci) {
        const OverlayShardCandidate& c = s.cands[static_cast<size_t>(ci)];
        if (!candidate_matches(c, segment, p)) return;
        if (best >= 0) {
            const OverlayShardCandidate& b = s.cands[static_cast<size_t>(best)];
            // The higher tier wins, and within a tier the higher index. With index 4 in tier 1 and
            // indices 2 and 7 in tier 2, 7 is chosen; if 7 fails validation, 2 is kept.
            if (c.tier < b.tier || (c.tier == b.tier && ci < best)) return;
        }
        // Validated last because it may have to hash RAM, and before replacing best so that a
        // stale candidate cannot push out a good one.
        if (overlay_validate_candidate(ci, false)) best = ci;
    };
    if (s.range_overflow) {
        for (size_t i = 0; i < s.cands.size(); ++i) consider(static_cast<i32>(i));
    } else {
        for (i32 l = s.page_head[p >> 12]; l >= 0; l = s.links[static_cast<size_t>(l)].next)
            consider(s.links[static_cast<size_t>(l)].cand);
    }
    e = {key, s.range_gen, best};
    return best;
}

namespace {

// The exact candidates of p in tier order: 1 ran, 0 declined, -1 none valid (`seen` says whether
// the chain held any for the segment).
__attribute__((always_inline)) inline int try_exact(CPUState* cpu, u32 p, u32 seg, bool* seen, int* ran) {
    OverlayLoaderState& s = g_overlay_loader;
    *seen = false;
    for (i32 ci = overlay_exact_chain_head(p); ci >= 0; ci = s.cands[static_cast<size_t>(ci)].next_same_entry) {
        const OverlayShardCandidate& c = s.cands[static_cast<size_t>(ci)];
        // The chain is looked up by physical address alone, so candidates of another segment are
        // passed over here.
        if (c.segment != seg || c.entry != p) continue;
        *seen = true;
        if (c.state == OVERLAY_CAND_BLACKLISTED) continue;
        // The first candidate that validates settles the lookup: 1 is returned even when run_exact
        // declines, and *ran tells the two apart. Lower candidates in the chain are not tried
        // after a decline.
        if (validate_inline(ci, true)) {
            *ran = run_exact(cpu, ci, seg | p);
            return 1;
        }
    }
    return 0;
}

// Everything after a first exact lookup that found nothing to run: range entries, the load
// attempt and the miss. Kept out of line so that the hot exact path stays small.
__attribute__((noinline)) int dispatch_slow(CPUState* cpu, u32 a, bool seen) {
    OverlayLoaderState& s = g_overlay_loader;
    const u32 p = a & k_phys, seg = a & 0xE0000000u;
    // Clean low text: the boot image below the overlay floor, never written since.
    const bool clean_low = p >= 0x10000u && p < g_overlay_region_floor && !dirty_ram_is_dirty(a);
    bool tried = false, loaded = false;
    // Returns true when the range lookup settled the dispatch, whether the candidate ran or was
    // declined; ran is 1 only in the first case.
    auto range = [&](int* ran) {
        bool declined;
        const int r = try_range(cpu, a, &declined);
        *ran = r > 0 ? r : 0;
        return r > 0 || declined;
    };
    int ran = 0;
    for (;;) {
        if (tried && try_exact(cpu, p, seg, &seen, &ran)) return ran;
        if (!seen) {
            if (!s.active || clean_low) {
                if (g_psx_cps_mode && range(&ran)) return ran;
                break;
            }
            if (g_psx_cps_mode) {
                const i32 ci = overlay_find_by_range(seg, p);
                // A range candidate normally goes before a load. The exception is one that touches
                // a device while the lazy loader knows an entry at a: run_range would decline it
                // and end the dispatch, so the load gets its chance first.
                if (ci >= 0 && (!overlay_lazy_has_entry(a) || !s.cands[static_cast<size_t>(ci)].device_touch || tried)) {
                    if (range(&ran)) return ran;
                    if (tried) break;
                }
            }
        }
        // Load attempt: at most one successful load per dispatch.
        if (!s.active || clean_low) break;
        if (!(tried && loaded)) {
            tried = true;
            const u64 t = host_span_begin();
            const int got = try_load_region_impl(seg, p);
            host_span_end(6, t, p);
            if (got) {
                loaded = true;
                continue;
            }
        }
        // Last resort after a failed load, or after a loaded shard gave nothing to run. It also
        // serves addresses whose exact candidates were seen but did not validate.
        if (g_psx_cps_mode && range(&ran)) return ran;
        break;
    }
    // Reached only when nothing valid was found, since declined candidates return earlier.
    // Addresses 0x10000 apart share a slot, such as 0x80100000 and 0x80110000, and the stored full
    // address tells them apart.
    if (!clean_low) s_d.miss[(a >> 2) & 0x3FFFu] = {a, g_dirty_ram_code_gen, s_d.watch_gen, s.loader_gen};
    return 0;
}

// Out of the dispatch's line: plugins with entry hooks are rare.
[[gnu::cold, gnu::noinline]] bool entry_hooked(u32 p) { return mod_services().function_entry_has_hook(p) != 0; }

}  // namespace

int overlay_loader_dispatch_seg(CPUState* cpu, u32 a) {
    const OverlayLoaderState& s = g_overlay_loader;
    const u32 p = a & k_phys, seg = a & 0xE0000000u;
    if (!segment_ok(seg) || s.exact.empty()) return 0;
    // A plugin's entry hook runs where the interpreter enters the function, so it stays there.
    if (__builtin_expect(g_psx_mod_function_entry_hooks != 0, 0) && entry_hooked(p)) return 0;
    ensure();
    if (__builtin_expect(s_d.probe.armed, 0) && s_d.probe.address == p) ++s_d.probe.hits;
    // Checked before any candidate is looked at, so repeated misses cost one table read until code
    // is written or the loader's generation moves.
    const MissEntry& miss = s_d.miss[(a >> 2) & 0x3FFFu];
    if (miss.address == a && miss.code_gen == g_dirty_ram_code_gen && miss.watch_gen == s_d.watch_gen &&
        miss.loader_gen == s.loader_gen)
        return 0;  // clean low text is never recorded
    bool seen;
    int ran = 0;
    if (try_exact(cpu, p, seg, &seen, &ran)) return ran;
    return dispatch_slow(cpu, a, seen);
}

namespace {

void count_segment(u32 a, int ran) {
    if ((a & 0xE0000000u) == k_kseg0) return;
    if (ran)
        ++g_overlay_dispatch.non_kseg0_native;
    else
        ++g_overlay_dispatch.non_kseg0_interpreted;
}

}  // namespace

int overlay_native_dispatch(CPUState* cpu, u32 a) {
    if (!g_overlay_loader.active) return 0;
    const int ran = overlay_loader_dispatch_seg(cpu, a);
    if (!ran) ++g_overlay_dispatch.interpreted;
    count_segment(a, ran);
    return ran;
}

// Read from the environment once, at the first call; later changes have no effect. On unless the
// value starts with 0, n or N.
bool overlay_unit_defer_enabled() {
    static const bool on = [] {
        const char* v = psx_env_str("PSX_OVERLAY_UNIT_DEFER");
        return !(v && (v[0] == '0' || v[0] == 'n' || v[0] == 'N'));
    }();
    return on;
}

// Unlike overlay_native_dispatch, this returns 0 without counting anything unless a has an exact
// candidate in its segment or an entry known to the lazy loader. It also gives up at once when
// native execution is off.
int overlay_native_call(CPUState* cpu, u32 a) {
    OverlayLoaderState& s = g_overlay_loader;
    const u32 seg = a & 0xE0000000u, p = a & k_phys;
    if (!s.active || !s_d.native_exec || !segment_ok(seg)) return 0;
    bool known = overlay_lazy_has_entry(a);
    for (i32 ci = overlay_exact_chain_head(p); ci >= 0 && !known; ci = s.cands[static_cast<size_t>(ci)].next_same_entry)
        known = s.cands[static_cast<size_t>(ci)].segment == seg && s.cands[static_cast<size_t>(ci)].entry == p;
    if (!known) return 0;
    const bool fp = overlay_fp_enabled();
    OverlayRegsSnap snap;
    // Must be taken before the dispatch, which changes the registers; it is logged as the input
    // state only if native code ran.
    if (fp) overlay_regs_snap(&snap, cpu);
    const bool unit = overlay_unit_defer_enabled();
    if (unit) ++g_call_unit_depth;
    const int ran = overlay_loader_dispatch_seg(cpu, a);
    if (unit) --g_call_unit_depth;
    if (!ran) ++g_overlay_dispatch.interpreted;
    count_segment(a, ran);
    if (ran && fp) overlay_fp_log(a, &snap, cpu, 1);
    return ran;
}

void overlay_native_active_write_check(u32 ram_offset, u32 length) {
    OverlayLoaderState& s = g_overlay_loader;
    // The whole stack is checked, not just the top, because an inner run can overwrite the code of
    // one of its callers. A candidate that appears twice is counted once, as the second time it is
    // already blacklisted.
    for (i32 i = 0; i < s_d.depth; ++i) {
        OverlayShardCandidate& c = s.cands[static_cast<size_t>(s_d.stack[i])];
        if (c.state == OVERLAY_CAND_BLACKLISTED) continue;
        bool hit = false;
        for (int r = 0; r < c.range_count && !hit; ++r) {
            const u64 a = c.range_start[r] & g_psx_ram_mask;
            // Both ranges exclude their end. For code at 0x100000 of length 0x40, a 4-byte write
            // at 0x100040 misses, while one at 0x0FFFFE hits because it reaches 0x100001.
            hit = ram_offset < a + c.range_len[r] && a < static_cast<u64>(ram_offset) + length;
        }
        if (!hit) continue;
        // Code that rewrites itself while it runs never runs natively again.
        c.state = OVERLAY_CAND_BLACKLISTED;
        ++g_overlay_dispatch.self_mod_blacklists;
        if (s.valid_count > 0) --s.valid_count;
        g_overlay_dispatch.last_write_address = ram_offset;
        g_overlay_dispatch.last_write_size = length;
        g_overlay_dispatch.last_write_pc = g_debug_last_store_pc;
        overlay_loader_log("blacklist self-mod entry 0x%08X (write 0x%08X)", c.entry, ram_offset);
    }
}

namespace {

bool native_is_candidate(u32 physical) { return overlay_entry_bitmap_test(physical & k_phys); }
u32 native_resident_crc_at(u32, u32* out) {
    if (out) *out = 0;
    return g_overlay_dispatch.last_crc;
}

}  // namespace

void overlay_loader_install_native_hooks() {
    PsxNativeHooks& h = g_psx_native_hooks;
    h.dispatch = overlay_native_dispatch;
    h.call_native = overlay_native_call;
    h.is_candidate = native_is_candidate;
    h.note_code_write = overlay_native_note_code_write;
    h.active_write_check = overlay_native_active_write_check;
    h.resync_after_restore = overlay_native_resync_after_restore;
    h.resident_crc_at = native_resident_crc_at;
    h.fp_enabled = overlay_loader_fp_enabled;
    h.fp_log = [](u32 address, const OverlayRegsSnap* in, const CPUState* cpu, int native) {
        overlay_loader_fp_log(address, in, cpu, native);
    };
    overlay_shadow_install_hooks();
}

void overlay_loader_remove_native_hooks() {
    PsxNativeHooks& h = g_psx_native_hooks;
    h.dispatch = nullptr;
    h.call_native = nullptr;
    h.is_candidate = nullptr;
    h.note_code_write = nullptr;
    h.active_write_check = nullptr;
    // This hook and resident_crc_at go back to the struct's own defaults, while the others are set
    // to null.
    h.resync_after_restore = PsxNativeHooks{}.resync_after_restore;
    h.resident_crc_at = PsxNativeHooks{}.resident_crc_at;
    h.fp_enabled = nullptr;
    h.fp_log = nullptr;
    overlay_shadow_remove_hooks();
}

// ---- Switches the debug server and start-up set ----

void overlay_loader_set_native_exec(int on) { s_d.native_exec = on ? 1 : 0; }
int overlay_loader_get_native_exec() { return s_d.native_exec; }

// Returns the number of blocked addresses, unchanged for a duplicate, or 0xFFFFFFFF when the list
// is full. Addresses are stored without their segment, so one entry blocks all its mirrors.
u32 overlay_loader_native_block_add(u32 address) {
    const u32 p = address & k_phys;
    if (on_block_list(p)) return s_d.block_count;
    if (s_d.block_count >= OVERLAY_BLOCK_CAP) return 0xFFFFFFFFu;
    s_d.block[s_d.block_count++] = p;
    return s_d.block_count;
}
void overlay_loader_native_block_clear() { s_d.block_count = 0; }
// Returns the full count even when capacity is smaller, so a caller can tell that the list was cut
// short.
u32 overlay_loader_native_block_list(u32* out, u32 capacity) {
    for (u32 i = 0; i < s_d.block_count && i < capacity; ++i) out[i] = s_d.block[i];
    return s_d.block_count;
}
u64 overlay_loader_native_block_hits() { return g_overlay_dispatch.block_hits; }

// Read by the phase sampler's thread too: a relaxed atomic read of the word the dispatch writes.
u32 overlay_loader_native_inprogress() { return std::atomic_ref<u32>(s_d.inprogress).load(std::memory_order_relaxed); }
u32 overlay_loader_get_inprogress() { return s_d.inprogress; }
void overlay_loader_native_nesting(i32* depth, u32* entry) {
    *depth = s_d.depth;
    *entry = s_d.inprogress;
}
// Restores only the depth and the entry, not the stack's contents. A depth out of bounds is
// ignored, but the entry is still set.
void overlay_loader_set_native_nesting(i32 depth, u32 entry) {
    if (depth >= 0 && depth <= OVERLAY_ACTIVE_STACK) s_d.depth = depth;
    s_d.inprogress = entry;
}
i32 overlay_native_active_top() { return s_d.depth > 0 ? s_d.stack[s_d.depth - 1] : -1; }

void overlay_loader_cps_probe_set(u32 address) {
    // Candidate -2 means that no lookup has been noted yet, as opposed to -1 for a lookup that
    // found nothing.
    s_d.probe = Probe{address & k_phys, 0, -2, 0, 0, -1, -1, -1, true};
}
void overlay_loader_cps_probe_get(u32* address, u32* hits, i32* candidate, i32* in_range, u32* found_entry,
                                  i32* range_count, i32* matched, i32* outcome) {
    const Probe& p = s_d.probe;
    *address = p.address;
    *hits = p.hits;
    *candidate = p.candidate;
    *in_range = p.in_range;
    *found_entry = p.found_entry;
    *range_count = p.range_count;
    *matched = p.matched;
    *outcome = p.outcome;
}

// *next_seq is the number the next run will take, so the newest entry is at (*next_seq - 2) %
// OVERLAY_NATIVE_RING once something has run. With 4, the newest is sequence 3 in slot 2.
const OverlayNativeRingEntry* overlay_loader_native_ring(u64* next_seq) {
    ensure();
    *next_seq = s_d.ring_seq;
    return s_d.ring.data();
}

void overlay_loader_set_hot_table(int on) { s_d.hot_on = on != 0; }

// Reports the busiest entry since the last call and empties the table on the way, so each call
// starts a new counting period. Both outputs are 0 when nothing was counted.
void overlay_loader_take_hot_native(u32* owner, u64* activations) {
    *owner = 0;
    *activations = 0;
    for (HotEntry& h : s_d.hot) {
        if (h.count > *activations) {
            *owner = h.entry;
            *activations = h.count;
        }
        h = HotEntry{0, 0};
    }
}
