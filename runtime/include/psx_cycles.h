// Guest time as generated code sees it: the cycle-accounting globals and the inline charging
// helpers that every generated file and native shard carries its own copy of.
//
// A charge only adds to the count (or to a batch) and compares with the device deadline; the
// devices are stepped out of line when the deadline is reached. Included by psx_cpu.h.
#pragma once

#include <cstring>

#include "psx_cpu.h"

// ---- Cycle-accounting state (defined in runtime/bus/cycles.cpp) ----
extern u64 psx_cycle_count;           // committed guest cycles
extern u64 psx_next_service_cycle;    // device deadline; 0 forces a service at the next commit
extern u32 psx_in_device_service;     // non-zero while devices are stepped
extern u32 g_psx_cyc_batch;           // charged but not yet committed
extern u32 g_psx_cyc_batch_limit;     // size at which the current batch commits
extern u32* g_psx_cyc_local_acc;      // optional caller-owned accumulator
extern u32 g_psx_gcs_recip_q16;       // guest cycle scale as a 16.16 reciprocal (0x10000 = 1.0)
extern u32 g_psx_gcs_frac;            // carried fraction of scaled charges
extern u32 g_psx_gcs_batch;           // scaled charges are batched too
extern u32 g_psx_guest_time_frozen;   // no device steps while set
extern u32 g_event_step_conservative; // every charge is stepped one cycle at a time
extern u64 g_psx_cycle_fast_limit;
extern u32 g_psx_cyc_bb_defer;        // generated-function depth (contract global)
extern u32 g_psx_service_epoch;       // counts the device services and slow advances (any may step devices)

// ---- Flags of other modules that the fast paths test ----
extern u32 g_ls_mode;                 // load/store shadow: 0 off, 1 record, 2 replay
extern u32 g_ls_replay_active;        // a shadow replay is running
extern i32 g_ds_recording;            // data-shard recording
extern u32 g_ram_read_watch_active;   // debug RAM read watch
extern i32 g_dma_exec_depth;          // above 0 while DMA moves words
extern u8* g_psx_ram;                 // guest main RAM (8 MiB of host memory)
extern u8* const g_psx_scratchpad;    // the data scratchpad, 1 KiB
extern u32 g_psx_ram_mask;            // g_psx_ram_size - 1
extern i32 g_psx_load_delay;          // -1 unread, 0 off, 1 on

// ---- Out-of-line parts of guest time and the timed loads ----
void psx_advance_cycles_slow(u32 n);
void psx_devices_service_to_now();
bool psx_load_delay_enabled();
u32 psx_cyc_load_word_slow(CPUState* cpu, u32 address, u32 dest_reg, u32 src_mask);
u16 psx_cyc_load_half_slow(CPUState* cpu, u32 address, u32 dest_reg, u32 src_mask);
u8 psx_cyc_load_byte(CPUState* cpu, u32 address, u32 dest_reg, u32 src_mask);
void psx_cyc_load_word_timing_only(CPUState* cpu, u32 address, u32 dest_reg, u32 src_mask);
u32 psx_cyc_lwc2_read(CPUState* cpu, u32 address);

inline constexpr u32 PSX_GCS_ONE = 0x10000u;
inline constexpr u32 PSX_CYC_BATCH_MAX = 64;
inline constexpr u32 PSX_CYC_ACC_MAX = 0x0FFFFFFFu;
inline constexpr u64 PSX_SERVICE_HORIZON = 16384;

// commit(n): the one step every helper ends in.
inline void psx_cyc_commit(u32 n) {
    if (g_ls_replay_active | g_event_step_conservative) {
        psx_advance_cycles_slow(n);
        return;
    }
    psx_cycle_count += n;
    if (psx_in_device_service) return;
    if (psx_cycle_count >= psx_next_service_cycle) psx_devices_service_to_now();
}

// Commits the pending batch together with n; a sum that would carry is committed in two steps.
inline void psx_cyc_commit_batch_with(u32 n) {
    u32 b = g_psx_cyc_batch;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    u32 s = b + n;
    if (s >= b) {
        if (s) psx_cyc_commit(s);
    } else {
        psx_cyc_commit(b);
        psx_cyc_commit(n);
    }
}

// Scales n by the guest cycle scale, carrying the fraction; 0 means "stays in the fraction".
inline u32 psx_cyc_scale(u32 n) {
    u64 t = static_cast<u64>(n) * g_psx_gcs_recip_q16 + g_psx_gcs_frac;
    g_psx_gcs_frac = static_cast<u32>(t & 0xFFFFu);
    return static_cast<u32>(t >> 16);
}

// Per basic block: scale, then commit any pending batch and the block's cycles.
inline void psx_cpu_charge(u32 n) {
    if (g_psx_gcs_recip_q16 != PSX_GCS_ONE) {
        n = psx_cyc_scale(n);
        if (n == 0) return;
    }
    if (g_psx_cyc_batch)
        psx_cyc_commit_batch_with(n);
    else
        psx_cyc_commit(n);
}

// Commits the pending batch and n unscaled.
inline void psx_advance_cycles(u32 n) {
    if (g_psx_cyc_batch)
        psx_cyc_commit_batch_with(n);
    else if (n)
        psx_cyc_commit(n);
}

// Commits the old batch and a charge that would have carried out of 32 bits.
inline void psx_cyc_commit_split(u32 n) {
    u32 b = g_psx_cyc_batch;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    psx_cyc_commit(b);
    psx_cyc_commit(n);
}

// Limit of a new batch: the distance to the deadline, at most 64 cycles.
inline u32 psx_cyc_new_batch_limit() {
    u64 gap = psx_next_service_cycle - psx_cycle_count;
    return gap < PSX_CYC_BATCH_MAX ? static_cast<u32>(gap) : PSX_CYC_BATCH_MAX;
}

// Every case of the batched charge; psx_cyc_charge below takes the common one inline first.
inline void psx_cyc_charge_general(u32 n) {
    if (g_psx_gcs_recip_q16 != PSX_GCS_ONE) {
        if (!g_psx_gcs_batch) {
            psx_cpu_charge(n);
            return;
        }
        u32 s = psx_cyc_scale(n);
        if (s == 0) return;
        if (g_ls_replay_active | g_event_step_conservative) {
            u32 b = g_psx_cyc_batch;
            g_psx_cyc_batch = 0;
            g_psx_cyc_batch_limit = 0;
            u32 sum = b + s;
            if (sum >= b) {
                psx_advance_cycles_slow(sum);
            } else {
                psx_advance_cycles_slow(b);
                psx_advance_cycles_slow(s);
            }
            return;
        }
        if (psx_in_device_service) {
            psx_cycle_count += s;
            return;
        }
        u32 b = g_psx_cyc_batch;
        u32 f = b + s;
        if (f < b) {
            psx_advance_cycles(s);
        } else if (b == 0) {
            if (psx_cycle_count >= psx_next_service_cycle) {
                g_psx_cyc_batch_limit = 1;
                psx_advance_cycles(s);
                return;
            }
            g_psx_cyc_batch_limit = psx_cyc_new_batch_limit();
            if (f < g_psx_cyc_batch_limit)
                g_psx_cyc_batch = f;
            else
                psx_advance_cycles(s);
        } else if (f < g_psx_cyc_batch_limit) {
            g_psx_cyc_batch = f;
        } else {
            psx_advance_cycles(s);
        }
        return;
    }

    if (g_ls_replay_active | g_event_step_conservative) {
        u32 b = g_psx_cyc_batch;
        g_psx_cyc_batch = 0;
        g_psx_cyc_batch_limit = 0;
        u32 sum = b + n;
        if (sum >= b) {
            psx_advance_cycles_slow(sum);
        } else {
            psx_advance_cycles_slow(b);
            psx_advance_cycles_slow(n);
        }
        return;
    }
    if (psx_in_device_service) {
        psx_cycle_count += n;
        return;
    }
    if (u32* acc = g_psx_cyc_local_acc) {
        u32 sum = *acc + n;
        if (sum >= *acc && sum <= PSX_CYC_ACC_MAX) {
            *acc = sum;
            return;
        }
        u32 old = *acc;
        *acc = 0;
        g_psx_cyc_local_acc = nullptr;
        if (g_psx_cyc_batch)
            psx_cyc_commit_batch_with(old);
        else if (old)
            psx_cyc_commit(old);
        g_psx_cyc_local_acc = acc;
        *acc = n;
        return;
    }
    u32 b = g_psx_cyc_batch;
    u32 f = b + n;
    if (f < b) {
        psx_cyc_commit_split(n);
        return;
    }
    if (g_psx_cyc_bb_defer > 0) {
        g_psx_cyc_batch = f;
        return;
    }
    if (b == 0) {
        if (psx_cycle_count >= psx_next_service_cycle) {
            g_psx_cyc_batch_limit = 1;
            psx_cyc_commit(f);
            return;
        }
        g_psx_cyc_batch_limit = psx_cyc_new_batch_limit();
        if (f < g_psx_cyc_batch_limit)
            g_psx_cyc_batch = f;
        else
            psx_cyc_commit(f);
        return;
    }
    if (f < g_psx_cyc_batch_limit) {
        g_psx_cyc_batch = f;
        return;
    }
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    psx_cyc_commit(f);
}

// Batched charge, used by the timed loads and the instruction step. The common case (scale 1.0,
// no replay, conservative stepping, device service, accumulator or generated-function depth,
// and a running batch that stays below its limit) only grows the batch; it is what the general
// rule does in that case, tested in a few instructions.
__attribute__((always_inline)) inline void psx_cyc_charge(u32 n) {
    const u32 b = g_psx_cyc_batch;
    const u32 f = b + n;
    if (__builtin_expect(((g_psx_gcs_recip_q16 ^ PSX_GCS_ONE) | g_ls_replay_active | g_event_step_conservative |
                          psx_in_device_service | g_psx_cyc_bb_defer) == 0 &&
                             g_psx_cyc_local_acc == nullptr && b != 0 && f >= b && f < g_psx_cyc_batch_limit,
                         1)) {
        g_psx_cyc_batch = f;
        return;
    }
    psx_cyc_charge_general(n);
}

// Commits the local accumulator and the batch; called before every control transfer. The
// _inline form is the same body for callers that want it inline whatever the compiler decides.
__attribute__((always_inline)) inline void psx_cyc_batch_flush_inline() {
    if (u32* acc = g_psx_cyc_local_acc) {
        if (u32 v = *acc) {
            *acc = 0;
            g_psx_cyc_local_acc = nullptr;
            if (g_psx_cyc_batch)
                psx_cyc_commit_batch_with(v);
            else
                psx_cyc_commit(v);
            g_psx_cyc_local_acc = acc;
        }
    }
    if (g_psx_cyc_batch) psx_cyc_commit_batch_with(0);
}

inline void psx_cyc_batch_flush() { psx_cyc_batch_flush_inline(); }

// Called first on the slow way of generated code's quick forms: a call to a cold function makes
// the compiler place that way apart from the common path. It does nothing.
[[gnu::cold, gnu::noipa]] void psx_cold_path();

// ---- The calls above in a form that never calls out ----
// Generated code keeps guest registers in host locals and writes them back only around calls out
// of line. Each _quick form does exactly what its full form does when that needs no call, and
// answers true; otherwise it changes nothing and answers false, and the caller runs the full form.

// `again` is generated code's note that its last interrupt check answered the quick way at the
// scale 1.0 and only inline guest steps ran since (no call out, no batched inline charge): the
// scale is 1.0, no batch is pending, and no accumulator, replay, conservative stepping or device
// service is active (the check found them so, and only code out of line changes them).

// psx_cpu_charge(n) when the scale is 1.0, no batch is pending, time is neither replayed nor
// stepped conservatively, and the charge stops short of the device deadline (or devices are being
// stepped already).
__attribute__((always_inline)) inline bool psx_cpu_charge_quick(u32 n, bool again) {
    if (again) {
        const u64 now = psx_cycle_count + n;
        if (now >= psx_next_service_cycle) return false;
        psx_cycle_count = now;
        return true;
    }
    if (((g_psx_gcs_recip_q16 ^ PSX_GCS_ONE) | g_psx_cyc_batch | g_ls_replay_active | g_event_step_conservative) != 0)
        return false;
    const u64 now = psx_cycle_count + n;
    if (now >= psx_next_service_cycle && !psx_in_device_service) return false;
    psx_cycle_count = now;
    return true;
}

// psx_cyc_charge(n) inside a generated function (depth above 0): the charge joins the batch.
__attribute__((always_inline)) inline bool psx_cyc_charge_quick(u32 n) {
    const u32 b = g_psx_cyc_batch;
    const u32 f = b + n;
    if (((g_psx_gcs_recip_q16 ^ PSX_GCS_ONE) | g_ls_replay_active | g_event_step_conservative | psx_in_device_service) !=
            0 ||
        g_psx_cyc_local_acc != nullptr || f < b || g_psx_cyc_bb_defer == 0)
        return false;
    g_psx_cyc_batch = f;
    return true;
}

// psx_cyc_batch_flush() without an accumulator, when the batch commits short of the deadline
// (with `again`: nothing to commit).
__attribute__((always_inline)) inline bool psx_cyc_batch_flush_quick(bool again) {
    if (again) return true;
    if (g_psx_cyc_local_acc != nullptr) return false;
    const u32 b = g_psx_cyc_batch;
    if (b == 0) return true;
    if (g_ls_replay_active | g_event_step_conservative) return false;
    const u64 now = psx_cycle_count + b;
    if (now >= psx_next_service_cycle && !psx_in_device_service) return false;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    psx_cycle_count = now;
    return true;
}

// psx_get_cycle_count as an inline expression: the committed count, the batch and the
// accumulator.
__attribute__((always_inline)) inline u64 psx_cycles_now() {
    return psx_cycle_count + g_psx_cyc_batch + (g_psx_cyc_local_acc ? *g_psx_cyc_local_acc : 0);
}

// Leaves a generated function; the batch is settled when the depth returns to 0.
inline void psx_cyc_bb_defer_end() {
    if (g_psx_cyc_bb_defer > 0) --g_psx_cyc_bb_defer;
    if (g_psx_cyc_bb_defer == 0) psx_cyc_batch_flush();
}

// ---- Load-delay model, inline parts ----

// A register number as a credit slot: 0..31, or the sink slot 32 for "no register".
inline u32 psx_load_slot(u32 r) { return r < 32 ? r : 32; }

// One instruction's step: run in a load's shadow or charge a cycle, clear the credits of the
// registers the instruction touches, and retire the pending load.
inline void psx_cyc_step(CPUState* cpu, u32 mask) {
    u8* credit = cpu->load_latency;  // 33 slots: the sink follows the 32 registers
    u32 c = cpu->load_countdown_reg & 31u;
    if (credit[c])
        --credit[c];
    else
        psx_cyc_charge(1);
    for (u32 m = mask & ~1u; m; m &= m - 1) credit[__builtin_ctz(m)] = 0;
    u32 p = psx_load_slot(cpu->pending_load_reg);
    credit[p] = static_cast<u8>(cpu->pending_load_latency);
    cpu->prev_pending_load_reg = static_cast<u8>(p);
    cpu->pending_load_reg = 32;
    cpu->load_countdown_reg = static_cast<u8>(c | (p & 31u));
}

// The instruction step and commit that every timed load begins with (model on). The _with forms
// take the charge as a parameter (the interpreter passes its own form of the same batched charge).
template <class Charge>
__attribute__((always_inline)) inline void psx_cyc_load_begin_with(CPUState* cpu, u32 rt, u32 src, Charge&& charge) {
    u8* credit = cpu->load_latency;
    u32 c = cpu->load_countdown_reg & 31u;
    if (credit[c])
        --credit[c];
    else
        charge(1u);
    for (u32 m = src & ~1u; m; m &= m - 1) credit[__builtin_ctz(m)] = 0;
    u32 p = psx_load_slot(cpu->pending_load_reg);
    if (p == rt) p = 0;
    credit[p] = static_cast<u8>(cpu->pending_load_latency);
    cpu->prev_pending_load_reg = static_cast<u8>(p);
    cpu->pending_load_reg = 32;
    credit[(p & 31) | c] = 0;
    cpu->load_countdown_reg = 0;
}

inline void psx_cyc_load_begin(CPUState* cpu, u32 rt, u32 src) {
    psx_cyc_load_begin_with(cpu, rt, src, [](u32 n) __attribute__((always_inline)) { psx_cyc_charge(n); });
}

// A load that waits w cycles: the wait is charged when it issues and the destination stays
// pending (two extra cycles when nothing was pending before).
template <class Charge>
__attribute__((always_inline)) inline void psx_cyc_load_issue_with(CPUState* cpu, u32 rt, u32 w, Charge&& charge) {
    cpu->pending_load_latency = w;
    charge(cpu->prev_pending_load_reg == 32 ? w + 2 : w);
    cpu->pending_load_reg = static_cast<u8>(psx_load_slot(rt));
}

inline void psx_cyc_load_issue(CPUState* cpu, u32 rt, u32 w) {
    psx_cyc_load_issue_with(cpu, rt, w, [](u32 n) __attribute__((always_inline)) { psx_cyc_charge(n); });
}

// ---- Native RAM span loads ----

inline bool psx_span_direct_ok(u32 address) {
    return address < 0xC0000000u && (g_ls_mode | g_ls_replay_active) == 0 &&
           (static_cast<u32>(g_ds_recording) | g_ram_read_watch_active | static_cast<u32>(g_dma_exec_depth)) == 0 &&
           (address & 0x1F800000u) == 0 && g_psx_ram != nullptr;
}

inline constexpr u32 k_psx_span_scratch_bytes = 0x400u;

// The scratchpad's offset of an n-byte read that stays inside it with no switch watching reads
// (the bus reads it so too); k_psx_span_scratch_bytes otherwise.
inline u32 psx_span_scratch_offset(u32 address, u32 n) {
    const u32 s = (address & 0x1FFFFFFFu) - 0x1F800000u;
    if (address >= 0xC0000000u || s > k_psx_span_scratch_bytes - n || (g_ls_mode | g_ls_replay_active) != 0 ||
        (static_cast<u32>(g_ds_recording) | static_cast<u32>(g_dma_exec_depth)) != 0)
        return k_psx_span_scratch_bytes;
    return s;
}

inline u32 psx_native_span_word(CPUState* cpu, u32 address) {
    if (psx_span_direct_ok(address)) {
        u32 off = address & g_psx_ram_mask & 0x1FFFFFFFu;
        if (off <= g_psx_ram_mask - 3) {
            u32 v;
            std::memcpy(&v, g_psx_ram + off, 4);
            return v;
        }
    }
    if (const u32 s = psx_span_scratch_offset(address, 4); s < k_psx_span_scratch_bytes) {
        u32 v;
        std::memcpy(&v, g_psx_scratchpad + s, 4);
        return v;
    }
    return cpu->read_word(address);
}

inline u32 psx_native_span_half(CPUState* cpu, u32 address) {
    if (psx_span_direct_ok(address)) {
        u32 off = address & g_psx_ram_mask & 0x1FFFFFFFu;
        if (off <= g_psx_ram_mask - 1) {
            u16 v;
            std::memcpy(&v, g_psx_ram + off, 2);
            return v;
        }
    }
    if (const u32 s = psx_span_scratch_offset(address, 2); s < k_psx_span_scratch_bytes) {
        u16 v;
        std::memcpy(&v, g_psx_scratchpad + s, 2);
        return v;
    }
    return cpu->read_half(address) & 0xFFFFu;
}

inline u32 psx_native_span_byte(CPUState* cpu, u32 address) {
    if (psx_span_direct_ok(address)) return g_psx_ram[address & g_psx_ram_mask & 0x1FFFFFFFu];
    if (const u32 s = psx_span_scratch_offset(address, 1); s < k_psx_span_scratch_bytes) return g_psx_scratchpad[s];
    return cpu->read_byte(address) & 0xFFu;
}

// The span loads' direct reads, RAM or the scratchpad: true with the value, or false having read
// nothing (the caller then takes the full form, which reads through the bus).
__attribute__((always_inline)) inline bool psx_native_span_word_quick(u32 address, u32& v) {
    const u32 off = address & g_psx_ram_mask & 0x1FFFFFFFu;
    if (psx_span_direct_ok(address) && off <= g_psx_ram_mask - 3) {
        std::memcpy(&v, g_psx_ram + off, 4);
        return true;
    }
    const u32 s = psx_span_scratch_offset(address, 4);
    if (s >= k_psx_span_scratch_bytes) return false;
    std::memcpy(&v, g_psx_scratchpad + s, 4);
    return true;
}

__attribute__((always_inline)) inline bool psx_native_span_half_quick(u32 address, u32& v) {
    const u32 off = address & g_psx_ram_mask & 0x1FFFFFFFu;
    u16 h;
    if (psx_span_direct_ok(address) && off <= g_psx_ram_mask - 1) {
        std::memcpy(&h, g_psx_ram + off, 2);
    } else {
        const u32 s = psx_span_scratch_offset(address, 2);
        if (s >= k_psx_span_scratch_bytes) return false;
        std::memcpy(&h, g_psx_scratchpad + s, 2);
    }
    v = h;
    return true;
}

__attribute__((always_inline)) inline bool psx_native_span_byte_quick(u32 address, u32& v) {
    if (psx_span_direct_ok(address)) {
        v = g_psx_ram[address & g_psx_ram_mask & 0x1FFFFFFFu];
        return true;
    }
    const u32 s = psx_span_scratch_offset(address, 1);
    if (s >= k_psx_span_scratch_bytes) return false;
    v = g_psx_scratchpad[s];
    return true;
}

// Inline fast path of the timed word load for plain RAM; rt is the destination register and
// src the mask of the registers the load reads. Generated copies pass constants.
__attribute__((always_inline)) inline u32 psx_cyc_load_word_r(CPUState* cpu, u32 address, u32 rt, u32 src) {
    u32 off = address & g_psx_ram_mask & 0x1FFFFFFFu;
    // The word must lie inside RAM: a misaligned address at the very end takes the bus.
    if (address >= 0xC0000000u || g_ls_mode || (address & 0x1F800000u) || g_ds_recording || g_psx_ram == nullptr ||
        off > g_psx_ram_mask - 3)
        return psx_cyc_load_word_slow(cpu, address, rt, src);
    if (g_psx_load_delay > 0 || (g_psx_load_delay < 0 && psx_load_delay_enabled())) {
        psx_cyc_load_begin(cpu, rt, src);
        psx_cyc_load_issue(cpu, rt, 5);
    }
    u32 v;
    std::memcpy(&v, g_psx_ram + off, 4);
    return v;
}

// The form the generator specialises for each load's destination and base-register mask.
template <u32 Rt = 0, u32 SrcMask = 0>
inline u32 psx_cyc_load_word(CPUState* cpu, u32 address) {
    return psx_cyc_load_word_r(cpu, address, Rt, SrcMask);
}

// The waits' common answers in line: each does what its full form (psx_cpu.h) does when nothing is
// batched or accumulated (so the full form's flush would do nothing) and the unit is ready or its
// wait ends short of the device deadline (the set: the scale is 1.0), and answers true; otherwise
// it changes nothing and answers false, and the caller runs the full form.
PSX_GENERATED_INLINE bool psx_wait_settled() {
    return (g_psx_cyc_batch | reinterpret_cast<std::uintptr_t>(g_psx_cyc_local_acc)) == 0;
}
PSX_GENERATED_INLINE bool psx_muldiv_set_quick(CPUState* cpu, u32 latency) {
    if (!psx_wait_settled() || g_psx_gcs_recip_q16 != PSX_GCS_ONE) return false;
    cpu->muldiv_ready_cycle = psx_cycle_count + latency;
    return true;
}
// The wait up to `ready` that the full waits make when it ends short of the device deadline and
// time is neither replayed nor stepped conservatively: guest time moves to `ready`. False (nothing
// changed) otherwise, or for a wait too long for the full form's 32-bit step.
PSX_GENERATED_INLINE bool psx_wait_until_quick(u64 ready) {
    const u64 now = psx_cycle_count;
    if ((g_ls_replay_active | g_event_step_conservative) != 0 || ready >= psx_next_service_cycle ||
        ready - now > 0xFFFFFFFFu)
        return false;
    psx_cycle_count = ready;
    return true;
}
PSX_GENERATED_INLINE bool psx_muldiv_stall_quick(CPUState* cpu) {
    if (!psx_wait_settled()) return false;
    const u64 now = psx_cycle_count, ready = cpu->muldiv_ready_cycle;
    if (now >= ready) return true;
    if (ready == now + 1) {
        cpu->muldiv_ready_cycle = now;  // a single remaining cycle is absorbed
        return true;
    }
    if (!psx_wait_until_quick(ready)) return false;
    const u32 w = static_cast<u32>(ready - now);
    u8& credit = cpu->load_latency[cpu->load_countdown_reg & 31u];
    credit = credit > w ? static_cast<u8>(credit - w) : 0;
    return true;
}
PSX_GENERATED_INLINE bool psx_gte_stall_quick(CPUState* cpu) {
    if (!psx_wait_settled()) return false;
    const u64 ready = cpu->gte_ready_cycle;
    return psx_cycle_count >= ready || psx_wait_until_quick(ready);
}
PSX_GENERATED_INLINE bool psx_gte_read_quick(CPUState* cpu, u32 dest_reg) {
    if (!psx_wait_settled()) return false;
    const u64 now = psx_cycle_count, ready = cpu->gte_ready_cycle;
    if (now >= ready) {
        cpu->pending_load_latency = 0;
    } else {
        if (!psx_wait_until_quick(ready)) return false;
        cpu->pending_load_latency = static_cast<u32>(ready - now);
    }
    cpu->pending_load_reg = static_cast<u8>(psx_load_slot(dest_reg));
    return true;
}

// ---- The switch word of generated bodies that keep the registers in locals ----
// Such a body reads the rarely-set switches its loads, stores and precision hooks ask into a local
// once, and again wherever it reads its registers back after a call out (and after a GTE command
// whose wait stepped devices): they then test a bit of the local, not the switches, at every
// instruction. Only code out of line changes a switch, and the calls such a body makes without
// reading its registers back (the plain stores, the GTE's commands and register moves, the
// precision hooks) change none except by stepping devices.
inline constexpr u32 k_psx_sw_ram = 1u;      // span loads may read RAM directly
inline constexpr u32 k_psx_sw_scratch = 2u;  // span loads may read the scratchpad directly
inline constexpr u32 k_psx_sw_pgxp = 4u;     // the precision layer is on
inline constexpr u32 k_psx_sw_store = 8u;    // stores are the bus's own and no switch reaching every store is set
// (declared again here: psx_cpu.h declares them after it includes this file)
extern u32 g_pgxp_active;
void psx_pgxp_alu_active(CPUState* cpu, u32 instr, u32 result, u32 op1, u32 op2);
void pgxp_hook_muldiv(CPUState* cpu, u32 instr, u32 hi, u32 lo, u32 op1, u32 op2);
void pgxp_hook_load(CPUState* cpu, u32 instr, u32 address, u32 value);
void pgxp_hook_store(CPUState* cpu, u32 instr, u32 address, u32 value);
void pgxp_hook_cop2(CPUState* cpu, u32 instr, u32 value, u32 address);
PSX_GENERATED_INLINE u32 psx_generated_switches(const CPUState* cpu) {
    u32 sw = g_pgxp_active != 0 ? k_psx_sw_pgxp : 0u;
    if (cpu->write_word == psx_write_word && cpu->write_half == psx_write_half && cpu->write_byte == psx_write_byte &&
        psx_plain_store_switches_ok())
        sw |= k_psx_sw_store;
    if ((g_ls_mode | g_ls_replay_active | static_cast<u32>(g_ds_recording) | static_cast<u32>(g_dma_exec_depth)) == 0) {
        sw |= k_psx_sw_scratch;
        if (g_ram_read_watch_active == 0 && g_psx_ram != nullptr) sw |= k_psx_sw_ram;
    }
    return sw | g_psx_service_epoch << 8;
}
// Whether devices may have been stepped since the word was read (it keeps the service count's
// low 24 bits above its switch bits): after a call that changes a switch, the interrupt lines or
// guest time past the deadline only by stepping devices (a GTE command's wait), the word is read
// again and the interrupt check's note dropped only then.
PSX_GENERATED_INLINE bool psx_generated_switches_stale(u32 sw) { return (sw >> 8) != (g_psx_service_epoch & 0xFFFFFFu); }

// psx_native_span_*_quick with the switches taken from the word: the same answers.
template <u32 N>
PSX_GENERATED_INLINE bool psx_span_sw(u32 sw, u32 address, u32& v) {
    if (address >= 0xC0000000u) return false;
    const u8* at;
    if ((address & 0x1F800000u) == 0) {
        const u32 off = address & g_psx_ram_mask & 0x1FFFFFFFu;
        if ((sw & k_psx_sw_ram) == 0 || off > g_psx_ram_mask - (N - 1)) return false;
        at = g_psx_ram + off;
    } else {
        const u32 s = (address & 0x1FFFFFFFu) - 0x1F800000u;
        if ((sw & k_psx_sw_scratch) == 0 || s > k_psx_span_scratch_bytes - N) return false;
        at = g_psx_scratchpad + s;
    }
    v = psx_get_bytes<N>(at);
    return true;
}
PSX_GENERATED_INLINE bool psx_native_span_word_sw(u32 sw, u32 address, u32& v) { return psx_span_sw<4>(sw, address, v); }
PSX_GENERATED_INLINE bool psx_native_span_half_sw(u32 sw, u32 address, u32& v) { return psx_span_sw<2>(sw, address, v); }
PSX_GENERATED_INLINE bool psx_native_span_byte_sw(u32 sw, u32 address, u32& v) { return psx_span_sw<1>(sw, address, v); }

// The precision hooks with the layer's flag taken from the word.
PSX_GENERATED_INLINE void psx_pgxp_alu_op_sw(u32 sw, CPUState* cpu, u32 instr, u32 result, u32 op1, u32 op2) {
    if (__builtin_expect((sw & k_psx_sw_pgxp) != 0, 0)) psx_pgxp_alu_active(cpu, instr, result, op1, op2);
}
PSX_GENERATED_INLINE void psx_pgxp_muldiv_sw(u32 sw, CPUState* cpu, u32 instr, u32 hi, u32 lo, u32 op1, u32 op2) {
    if (__builtin_expect((sw & k_psx_sw_pgxp) != 0, 0)) pgxp_hook_muldiv(cpu, instr, hi, lo, op1, op2);
}
PSX_GENERATED_INLINE void psx_pgxp_load_sw(u32 sw, CPUState* cpu, u32 instr, u32 address, u32 value) {
    if (__builtin_expect((sw & k_psx_sw_pgxp) != 0, 0)) pgxp_hook_load(cpu, instr, address, value);
}
PSX_GENERATED_INLINE void psx_pgxp_store_sw(u32 sw, CPUState* cpu, u32 instr, u32 address, u32 value) {
    if (__builtin_expect((sw & k_psx_sw_pgxp) != 0, 0)) pgxp_hook_store(cpu, instr, address, value);
}
PSX_GENERATED_INLINE void psx_pgxp_cop2_sw(u32 sw, CPUState* cpu, u32 instr, u32 value, u32 address) {
    if (__builtin_expect((sw & k_psx_sw_pgxp) != 0, 0)) pgxp_hook_cop2(cpu, instr, value, address);
}

// psx_store_*_quick with the switches taken from the word: the same answers, the store made in line
// when the switches are known clear.
template <int N>
PSX_GENERATED_INLINE bool psx_store_known_plain(u32 a, u32 v) {
    ++g_bus_store_count;
    if (psx_plain_store_page_store<N>(a, v)) return true;
    // The scratchpad: an address below 0x1F800000 in its segment wraps to a large offset.
    const u32 s = (a & 0x1FFFFFFFu) - 0x1F800000u;
    if (s <= k_psx_span_scratch_bytes - N && a <= 0xBFFFFFFFu) {
        ++g_guest_store_count;
        std::memcpy(g_psx_scratchpad + s, &v, N);
        return true;
    }
    if ((a & 0x1F800000u) != 0) return false;
    return psx_store_plain_checked(a, v, N);
}
// ---- The access windows of generated code ----
// A run of loads and stores through one base register is tested once, for the bytes it reaches:
// all in RAM without crossing the end of a mirror (and, for stores, in pages known plain), or all
// in the scratchpad, with the switches its kinds of access need. The answer is the host pointer
// for the lowest address, or null, and each access then goes its own way as before. Only code out
// of line changes what the test reads, and a run has none between its accesses.
inline constexpr u32 k_psx_window_loads = 1u, k_psx_window_stores = 2u, k_psx_window_both = 3u;
template <u32 Kinds>
PSX_GENERATED_INLINE u8* psx_window_sw(u32 sw, u32 a, u32 len) {
    const u32 last = a + (len - 1);
    if (last < a || last >= 0xC0000000u) return nullptr;
    if ((Kinds & k_psx_window_stores) != 0 && (sw & k_psx_sw_store) == 0) return nullptr;
    if (((a | last) & 0x1F800000u) == 0) {
        // The high address bits only grow from a to last: both ends clear means every byte is.
        if ((Kinds & k_psx_window_loads) != 0 && (sw & k_psx_sw_ram) == 0) return nullptr;
        const u32 off = a & g_psx_ram_mask & 0x1FFFFFFFu;
        if (off > g_psx_ram_mask - (len - 1)) return nullptr;
        if constexpr ((Kinds & k_psx_window_stores) != 0) {
            if (((a | last) & 0x40000000u) != 0 || !g_psx_plain_store_page[off >> 12] ||
                !g_psx_plain_store_page[(off + len - 1) >> 12])
                return nullptr;
        }
        return g_psx_ram + off;
    }
    const u32 s = (a & 0x1FFFFFFFu) - 0x1F800000u;
    if (s > k_psx_span_scratch_bytes - len) return nullptr;
    if ((Kinds & k_psx_window_loads) != 0 && (sw & k_psx_sw_scratch) == 0) return nullptr;
    return g_psx_scratchpad + s;
}
// A store through a window: what psx_store_known_plain makes there, counted as it counts it (a
// load through one is psx_get_bytes).
template <u32 N>
PSX_GENERATED_INLINE void psx_window_store(u8* at, u32 v) {
    ++g_bus_store_count;
    ++g_guest_store_count;
    psx_put_bytes<N>(at, v);
}

PSX_GENERATED_INLINE bool psx_store_word_sw(u32 sw, CPUState* cpu, u32 a, u32 v) {
    if (sw & k_psx_sw_store) return psx_store_known_plain<4>(a, v);
    return cpu->write_word == psx_write_word && psx_store_plain_word(a, v);
}
PSX_GENERATED_INLINE bool psx_store_half_sw(u32 sw, CPUState* cpu, u32 a, u32 v) {
    if (sw & k_psx_sw_store) return psx_store_known_plain<2>(a, v);
    return cpu->write_half == psx_write_half && psx_store_plain_half(a, v);
}
PSX_GENERATED_INLINE bool psx_store_byte_sw(u32 sw, CPUState* cpu, u32 a, u32 v) {
    if (sw & k_psx_sw_store) return psx_store_known_plain<1>(a, v);
    return cpu->write_byte == psx_write_byte && psx_store_plain_byte(a, v);
}
