// Native dispatch into registered shard candidates: the decision, the proof that the guest bytes
// are unchanged, the run itself, and the lazy loading of cached modules when a region first runs.
// Emulation thread only; the counters are plain words the debug server reads without locks.
#pragma once

#include "psx_types.h"

struct CPUState;

inline constexpr int OVERLAY_MISS_SLOTS = 16384;
inline constexpr int OVERLAY_RANGE_CACHE_SLOTS = 16384;
inline constexpr int OVERLAY_NATIVE_RING = 16384;
inline constexpr int OVERLAY_HOT_SLOTS = 256;
inline constexpr int OVERLAY_ACTIVE_STACK = 64;
inline constexpr int OVERLAY_BLOCK_CAP = 64;
inline constexpr int OVERLAY_LAZY_RECORD_CAP = 65536;
inline constexpr int OVERLAY_LAZY_LINK_CAP = 524288;
inline constexpr int OVERLAY_TRIED_REGIONS = 256;

struct OverlayDispatchCounters {
    u64 native, interpreted, would_run_native, native_calls;
    u64 non_kseg0_native, non_kseg0_interpreted, fast_path, diff_gated;
    i32 rehashes, rehash_misses, revalidations, invalidations, stale_refusals, self_mod_blacklists;
    u32 last_write_pc, last_write_address, last_write_size, last_crc;
    u64 block_hits;
    u64 lazy_loads;     // modules the lazy loader brought in
    u64 lazy_attempts;  // calls of the lazy loader
    int cache_found;    // the lazy loader found a module to load (whether or not it loaded)
};
extern OverlayDispatchCounters g_overlay_dispatch;

struct OverlayNativeRingEntry {
    u32 address;
    u32 expected_crc;
    u64 frame;
    u64 seq;
    u32 returned;
};

// The hook table entries the loader installs into the machine, and takes out again.
void overlay_loader_install_native_hooks();
void overlay_loader_remove_native_hooks();
// Empties the miss cache, the range lookup cache, the ring, the hot table, the active stack and
// the counters (start-up and tests).
void overlay_dispatch_reset();

int overlay_loader_dispatch_seg(CPUState* cpu, u32 address);
int overlay_native_dispatch(CPUState* cpu, u32 address);
int overlay_native_call(CPUState* cpu, u32 address);
i32 overlay_find_by_range(u32 segment, u32 physical);
bool overlay_validate_candidate(i32 index, bool exact);
// The page generation sum of a candidate's ranges in RAM now, as its validation compares it.
struct OverlayShardCandidate;
u32 overlay_candidate_pagegen_sum(const OverlayShardCandidate& c);
// The loader generation and the watched-code generation: +1, wrapping to 1 and then forgetting
// every miss.
void overlay_loader_bump_loader_gen();
void overlay_native_note_code_write();
void overlay_native_active_write_check(u32 ram_offset, u32 length);
void overlay_native_resync_after_restore();

void overlay_loader_set_native_exec(int on);
int overlay_loader_get_native_exec();
// Native block list: the new count, the count when already present, 0xFFFFFFFF when full.
u32 overlay_loader_native_block_add(u32 address);
void overlay_loader_native_block_clear();
u32 overlay_loader_native_block_list(u32* out, u32 capacity);
u64 overlay_loader_native_block_hits();
u32 overlay_loader_native_inprogress();
u32 overlay_loader_get_inprogress();
void overlay_loader_native_nesting(i32* depth, u32* entry);
void overlay_loader_set_native_nesting(i32 depth, u32 entry);
void overlay_loader_cps_probe_set(u32 address);
// hits, candidate, in range, found entry, range count, matched, outcome (and the address).
void overlay_loader_cps_probe_get(u32* address, u32* hits, i32* candidate, i32* in_range, u32* found_entry,
                                  i32* range_count, i32* matched, i32* outcome);
const OverlayNativeRingEntry* overlay_loader_native_ring(u64* next_seq);
// The hot-native table (on with PSX_RUNTIME_PERF_DIAG).
void overlay_loader_set_hot_table(int on);
// Top of the active native stack: candidate index, -1 when nothing runs.
i32 overlay_native_active_top();
// Whether the call path opens a call unit around native calls (PSX_OVERLAY_UNIT_DEFER).
bool overlay_unit_defer_enabled();

// ---- Interrupt checks and cycle charging in native code ----
struct OverlayIrqKnobs {
    int suppress;
    u32 rate_limit;
    u32 calls;
    u64 suppressed;
    u32 budget;
    u64 last_check_cycle;  // all ones: none yet
    int cdrom_only;
    int defer_cdrom;
    int post_pump;
    u64 skip_unit, skip_suppressed, skip_none, skip_status, skip_no_delivery, entered;
};
extern OverlayIrqKnobs g_overlay_irq;
void overlay_post_dispatch_irq_pump(CPUState* cpu);
void overlay_loader_set_irq_suppress(int on, u32 rate_limit);
void overlay_loader_get_irq_suppress(int* on, u32* rate_limit, u64* suppressed);
void overlay_loader_set_irq_budget(u32 cycles);
u32 overlay_loader_call_unit_depth();
// Forgets the knobs and counters (start-up and tests); the call-unit switch is read again.
void overlay_irq_reset();

// ---- The lazy manifest index ----
bool overlay_lazy_has_entry(u32 address);  // a record with exactly this entry (all 32 bits)
int try_load_region_impl(u32 segment, u32 physical);
bool lazy_bundle_matches(int cache_entry);
u32 overlay_loader_lazy_manifest_count();
int overlay_loader_lazy_manifest_overflow();
// Region starts the lazy loader was asked for, for status reports.
u32 overlay_loader_lazy_tried(u32* out, u32 capacity);
void overlay_lazy_reset();
void overlay_lazy_reset_tried();
// 1 when an indexed module of this region and name tag has every record indexed and matching RAM.
int overlay_loader_has_cached_crc(u32 region, u32 name_tag);

// ---- Start-up settings ----
struct OverlaySettings {
    int perf_diag;
    int image_warm;
    int diff_mode;
    u32 diff_addr;
};
extern OverlaySettings g_overlay_settings;
// Reads and applies the loader's environment settings (start-up step 8 and the warm switch).
void overlay_loader_apply_env_settings();
