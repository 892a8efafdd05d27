// Shadow diff of native against interpreted code.
#include "runtime/native/native_shadow.h"

#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "psx_cpu.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/icache.h"
#include "runtime/cpu/interp.h"
#include "runtime/cpu/ls_shadow.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/native/native_dispatch.h"
#include "runtime/native/native_json.h"
#include "runtime/native/shard_loader.h"

// Checks a native overlay function against the interpreter on one real guest call. run_shadow_diff
// first interprets the call on the live CPU while its loads, stores and instruction cache activity
// are recorded, then replays the native function on a copy of the starting registers, and compares
// the two end states. The guest continues from the interpreted result; the native one serves the
// verdict alone. Equal runs add to the candidate's pass count, while a difference clears it, marks
// the candidate and may keep a record for the JSON dumps. The state shared by these steps sits in
// s_sh, and the installed hooks use it to unwind a comparison that a non-local jump cuts short.
OverlayShadowCounters g_overlay_shadow;

namespace {

// Drops the top three address bits so that mirrors of one location compare equal: 0x80140000 and
// 0xA0140000 both become 0x00140000.
constexpr u32 k_phys = 0x1FFFFFFFu;
// Upper bound on resumed dispatches in one native replay, so code that keeps handing back a new pc
// cannot hold the comparison forever.
constexpr u32 k_replay_continuations = 8192;

// What a run saves: the end of a run puts back the two switches it turned, an escape all of it.
struct Saved {
    int suppress;
    int native_exec;
    i32 mmio_watch;
    u32 phase;
    u32 call_bail;
    u32 fn_entry;
    u32 irq_calls;
    u64 irq_suppressed;
};

// Register picture of the first divergence since the last reset. Later divergences leave it alone,
// so it goes with the address that overlay_loader_get_shadow_summary reports as first.
struct Detail {
    bool captured = false;
    u32 entry = 0;
    u32 gpr_native[32]{}, gpr_interp[32]{};
    u32 hi_native = 0, hi_interp = 0, lo_native = 0, lo_interp = 0;
};

struct ShadowState {
    // True from the start of run_shadow_diff until it returns or an escape cleans up. The escape
    // hooks do nothing to the comparison when it is false.
    bool in_progress = false;
    // Candidate index while its native code is being replayed, -1 otherwise. With in_progress set,
    // -1 means the interpreted reference run or the work around the replay, which is how an escape
    // knows whether native code was running.
    i32 replaying = -1;
    u64 epoch = 0;
    bool scheduler_bail = false;
    // This flag and cycle_replay say which sandboxes are open, so that an escape closes just those
    // that were entered.
    bool gte_sandbox = false;
    bool cycle_replay = false;
    Saved saved{};
    std::vector<OverlayShadowRecord> records;
    // Count of kept records by entry address; it stops one function that diverges repeatedly from
    // filling the whole list.
    std::unordered_map<u32, u32> per_entry;
    Detail detail;
};
ShadowState s_sh;

// Must run before either execution: the saved values are the ones an escape returns to. Clearing
// scheduler_bail here keeps a thread switch in an earlier comparison from condemning this
// candidate.
void save_and_change() {
    Saved& v = s_sh.saved;
    v.suppress = g_overlay_irq.suppress;
    v.native_exec = overlay_loader_get_native_exec();
    v.mmio_watch = g_shadow_mmio_watch;
    v.phase = g_exec_phase;
    v.call_bail = g_psx_call_bail;
    v.fn_entry = g_psx_last_fn_entry;
    v.irq_calls = g_overlay_irq.calls;
    v.irq_suppressed = g_overlay_irq.suppressed;
    g_overlay_irq.suppress = 1;         // neither run takes an interrupt
    overlay_loader_set_native_exec(0);  // nested dispatches in the reference run interpret
    g_shadow_mmio_watch = 1;
    s_sh.scheduler_bail = false;
}

// Used by the escape path alone. A normal finish puts back fewer values, because the call bail,
// phase and counters are by then those of a completed guest call.
void restore_saved() {
    const Saved& v = s_sh.saved;
    g_overlay_irq.suppress = v.suppress;
    overlay_loader_set_native_exec(v.native_exec);
    g_shadow_mmio_watch = v.mmio_watch;
    g_exec_phase = v.phase;
    g_psx_call_bail = v.call_bail;
    g_psx_last_fn_entry = v.fn_entry;
    g_overlay_irq.calls = v.irq_calls;
    g_overlay_irq.suppressed = v.irq_suppressed;
}

bool ranges_overlap(const OverlayShardCandidate& a, const OverlayShardCandidate& b) {
    // Ranges are half-open, so neighbours do not overlap: 0x100 with length 0x10 and 0x110 with
    // length 0x10 fail the second test, since 0x110 < 0x110 is false.
    for (int i = 0; i < a.range_count; ++i)
        for (int j = 0; j < b.range_count; ++j)
            if (a.range_start[i] < b.range_start[j] + b.range_len[j] && b.range_start[j] < a.range_start[i] + a.range_len[i])
                return true;
    return false;
}

bool contains(const OverlayShardCandidate& c, u32 p) {
    if (c.entry == p) return true;
    // Subtracting the start before comparing with the length avoids forming start + length, which
    // could wrap. The entry test above accepts the entry address even when no range holds it.
    for (int r = 0; r < c.range_count; ++r)
        if (p >= c.range_start[r] && p - c.range_start[r] < c.range_len[r]) return true;
    return false;
}

// First difference of the two end states in kind order: kind (0 none), index, the two values.
struct Difference {
    i32 kind = 0, index = -1;
    u32 native = 0, interp = 0;
};

// Stops at the first unequal element and stores its position as the index. On equality it leaves
// *d untouched, which lets calls be chained with ||.
template <typename T>
bool differ_array(const T* n, const T* i, int count, i32 kind, Difference* d) {
    for (int k = 0; k < count; ++k)
        if (n[k] != i[k]) {
            *d = {kind, k, static_cast<u32>(n[k]), static_cast<u32>(i[k])};
            return true;
        }
    return false;
}

// The 32 load-delay counts and the byte after them.
const u8* load_delays(const CPUState& c) { return reinterpret_cast<const u8*>(&c) + offsetof(CPUState, load_latency); }

// The || chain stops at the first mismatch, so one kind is reported even if much more differs, and
// the order of the terms decides which. Values are cut to 32 bits after the 64-bit test: cycle
// counts 0x100000005 and 5 are a difference, yet both values read 5. The record's native_cycles
// and interp_cycles keep the full counts.
Difference compare(const CPUState& n, const CPUState& i, u64 native_cycles, u64 interp_cycles) {
    Difference d;
    auto one = [&](u64 a, u64 b, i32 kind) {
        if (a == b) return false;
        d = {kind, -1, static_cast<u32>(a), static_cast<u32>(b)};
        return true;
    };
    if (one(n.pc, i.pc, OVERLAY_DIV_PC) || differ_array(n.gpr, i.gpr, 32, OVERLAY_DIV_GPR, &d) ||
        one(n.hi, i.hi, OVERLAY_DIV_HI) || one(n.lo, i.lo, OVERLAY_DIV_LO) ||
        differ_array(n.cop0, i.cop0, 32, OVERLAY_DIV_COP0, &d) ||
        differ_array(n.cop2_data, i.cop2_data, 32, OVERLAY_DIV_GTE_DATA, &d) ||
        differ_array(n.cop2_ctrl, i.cop2_ctrl, 32, OVERLAY_DIV_GTE_CTRL, &d) ||
        one(n.muldiv_ready_cycle, i.muldiv_ready_cycle, OVERLAY_DIV_MULDIV_READY) ||
        one(n.gte_ready_cycle, i.gte_ready_cycle, OVERLAY_DIV_GTE_READY) ||
        differ_array(load_delays(n), load_delays(i), 33, OVERLAY_DIV_LOAD_DELAYS, &d) ||
        one(n.load_countdown_reg, i.load_countdown_reg, OVERLAY_DIV_COUNTDOWN_REG) ||
        one(n.prev_pending_load_reg, i.prev_pending_load_reg, OVERLAY_DIV_PREV_PENDING) ||
        one(n.pending_load_reg, i.pending_load_reg, OVERLAY_DIV_PENDING) ||
        one(n.pending_load_latency, i.pending_load_latency, OVERLAY_DIV_PENDING_LATENCY) ||
        one(native_cycles, interp_cycles, OVERLAY_DIV_CYCLES)) {
        return d;
    }
    return Difference{};
}

// Ends the native career of the replaying candidate and undoes whatever the run had entered.
void shadow_escape_cleanup() {
    // A reference run that escapes has replaying at -1, so no candidate is marked for it; the
    // candidate is blamed only when the jump left its native replay.
    OverlayLoaderState& s = g_overlay_loader;
    const i32 ci = s_sh.replaying;
    if (ci >= 0 && ci < static_cast<i32>(s.cands.size())) {
        OverlayShardCandidate& c = s.cands[static_cast<size_t>(ci)];
        c.shadow_passes = 0;
        c.device_touch = 1;
    }
    // Whether these two sandboxes are open depends on how far replay_native got, hence the flags.
    // The two aborts below run in either case, since recording may also have been under way.
    if (s_sh.gte_sandbox) gte_replay_side_effects_end();
    if (s_sh.cycle_replay) psx_cycle_replay_end();
    psx_icache_shadow_abort();
    ls_shadow_abort();
    ++g_overlay_shadow.escapes;
    if (ci >= 0) {
        ++g_overlay_shadow.escapes_native;
        gte_precision_speculative_end();
    }
    s_sh.in_progress = false;
    s_sh.replaying = -1;
    s_sh.gte_sandbox = s_sh.cycle_replay = false;
    // Comes last so that the saved switches and counters win over anything the cleanup calls above
    // changed.
    restore_saved();
}

// The pointer is cleared before the call, so the pending flush cannot run a second time from
// inside itself, and no flush function of the code being abandoned stays installed.
void flush_pending_cycles() {
    if (void (*f)() = g_overlay_flush_pending_cycles) {
        g_overlay_flush_pending_cycles = nullptr;
        f();
    }
}

// Cleans up only if the comparison began at the given epoch or a later one. A comparison started
// at epoch 5 is ended by a fixup for 5 or 3, but one for 6 leaves it running, as that jump stays
// inside it.
void escape_fixup(u64 epoch) {
    flush_pending_cycles();
    if (s_sh.in_progress && s_sh.epoch >= epoch) shadow_escape_cleanup();
}

// Takes no epoch: whatever comparison is running is ended.
void scheduler_escape_fixup() {
    flush_pending_cycles();
    if (s_sh.in_progress) shadow_escape_cleanup();
}

// Answers 0 in the reference run, where a thread switch may go ahead. In a native replay it raises
// the call bail instead, which ends the continuation loop, and remembers the event in
// scheduler_bail because replay_native later restores the bail to its earlier value.
int thread_switch_bail() {
    if (s_sh.replaying < 0) return 0;
    s_sh.scheduler_bail = true;
    g_psx_call_bail = 1;
    return 1;
}

int diff_active() { return s_sh.in_progress ? 1 : 0; }

// The native replay on `copy`: false when a sandbox could not be entered (nothing ran).
bool replay_native(CPUState* copy, i32 ci, u64 start_cycles, u32 return_address, u64* native_cycles,
                   bool* trace_ok, OverlayShadowRecord* rec) {
    OverlayLoaderState& s = g_overlay_loader;
    const OverlayShardCandidate& c = s.cands[static_cast<size_t>(ci)];
    // The sandboxes open in a fixed order, each only if the one before succeeded, so gte_sandbox
    // being true implies that all of them are open. The failure branch closes what was opened
    // before any native code has run.
    if (!ls_shadow_replay_begin()) return false;
    const bool icache = psx_icache_shadow_replay_begin();
    s_sh.cycle_replay = icache && psx_cycle_replay_begin(start_cycles);
    s_sh.gte_sandbox = s_sh.cycle_replay && gte_replay_side_effects_begin() != 0;
    if (!s_sh.gte_sandbox) {
        if (s_sh.cycle_replay) psx_cycle_replay_end();
        s_sh.cycle_replay = false;
        psx_icache_shadow_abort();
        ls_shadow_abort();
        return false;
    }
    // These globals hold what the reference run left, which belongs to the guest. The replay
    // changes them as a side effect, so they are put back at the end.
    const u32 fn_entry = g_psx_last_fn_entry, irq_calls = g_overlay_irq.calls, bail = g_psx_call_bail;
    const u64 irq_suppressed = g_overlay_irq.suppressed;
    s_sh.replaying = ci;
    // Pending cycles go out through the function installed now, before the pointer is switched to
    // the one of the shard that owns the candidate.
    if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
    void (*const saved_flush)() = g_overlay_flush_pending_cycles;
    const u32 saved_phase = g_exec_phase;
    g_overlay_flush_pending_cycles = s.flush[static_cast<size_t>(c.owner)];
    g_exec_phase = 2;
    // Zeroed so that a nonzero pc after the call can only be a resume address the native code
    // stored.
    copy->pc = 0;
    c.fn(copy);
    // The candidate's last charges must reach the cycle count before psx_cycle_replay_end reads
    // it, or the native run would look too short.
    if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
    g_overlay_flush_pending_cycles = saved_flush;
    g_exec_phase = 3;
    // Follows a function that left through a resume address. If it stores 0x80140020 while the
    // return address is 0x80010010, that target is dispatched with pc zeroed again; a pc of 0 or
    // 0x80010010 afterwards ends the loop, as does a raised call bail. Native execution is still
    // switched off here.
    for (u32 n = 0; n < k_replay_continuations && copy->pc != 0 && copy->pc != return_address && !g_psx_call_bail; ++n) {
        const u32 target = copy->pc;
        copy->pc = 0;
        psx_dispatch_call(copy, target, return_address);
    }
    g_exec_phase = saved_phase;
    // From here on an escape no longer counts against the candidate, whose code has finished.
    s_sh.replaying = -1;
    gte_replay_side_effects_end();
    s_sh.gte_sandbox = false;
    *native_cycles = psx_cycle_replay_end() - start_cycles;
    s_sh.cycle_replay = false;
    psx_icache_shadow_replay_end();
    i32 index = 0;
    u32 kind = 0, pc = 0, address = 0, interp = 0, trace = 0;
    *trace_ok = ls_shadow_replay_end(&index, &kind, &pc, &address, &interp, &trace) != 0;
    // The number of trace operations the replay got through, kept on success too, so it can be set
    // against trace_ops from the recording.
    rec->replay_ops = static_cast<u32>(index);
    if (!*trace_ok) {
        rec->trace_kind = static_cast<i32>(kind);
        rec->trace_pc = pc;
        rec->trace_address = address;
        rec->trace_expected = trace;
        rec->trace_actual = interp;
    }
    psx_icache_shadow_abort();
    g_psx_last_fn_entry = fn_entry;
    g_overlay_irq.calls = irq_calls;
    g_overlay_irq.suppressed = irq_suppressed;
    // Hides a bail raised by thread_switch_bail from the guest; scheduler_bail still carries the
    // news to the comparison.
    g_psx_call_bail = bail;
    return true;
}

void note_divergence(i32 ci, const OverlayShadowRecord& rec, const CPUState& native, const CPUState& interp) {
    OverlayLoaderState& s = g_overlay_loader;
    OverlayShardCandidate& c = s.cands[static_cast<size_t>(ci)];
    ++g_overlay_shadow.divergences;
    // Passes have to be consecutive: one divergence sends the candidate back to zero.
    c.shadow_passes = 0;
    c.device_touch = 1;
    // A thread switch during the replay blacklists the candidate whatever kind was recorded, since
    // an earlier register difference may have taken precedence. valid_count drops only when a
    // valid candidate leaves that state, so it is not reduced twice for the same one.
    if (s_sh.scheduler_bail && c.state != OVERLAY_CAND_BLACKLISTED) {
        if (c.state == OVERLAY_CAND_VALID && s.valid_count > 0) --s.valid_count;
        c.state = OVERLAY_CAND_BLACKLISTED;
        overlay_loader_log("blacklist shadow scheduler divergence 0x%08X", c.entry);
    }
    Detail& d = s_sh.detail;
    if (!d.captured) {
        d.captured = true;
        d.entry = c.entry;
        std::memcpy(d.gpr_native, native.gpr, sizeof d.gpr_native);
        std::memcpy(d.gpr_interp, interp.gpr, sizeof d.gpr_interp);
        d.hi_native = native.hi;
        d.hi_interp = interp.hi;
        d.lo_native = native.lo;
        d.lo_interp = interp.lo;
    }
    u32& mine = s_sh.per_entry[c.entry];
    // The divergence has already been counted above, so the total can exceed the number of records
    // once either cap is reached.
    if (s_sh.records.size() >= OVERLAY_SHADOW_RECORD_CAP || mine >= OVERLAY_SHADOW_RECORDS_PER_ENTRY) return;
    ++mine;
    s_sh.records.push_back(rec);
}

}  // namespace

// With a filter set, a candidate qualifies by containing the address or by sharing code with a
// candidate that starts there. For filter 0x140100 and a function covering 0x140100 to 0x14017F, a
// candidate beginning at 0x140140 does not contain the address but overlaps that function, so it
// is selected too.
bool cand_selected_for_diff(i32 ci) {
    const OverlayLoaderState& s = g_overlay_loader;
    const OverlayShardCandidate& c = s.cands[static_cast<size_t>(ci)];
    const u32 filter = g_overlay_settings.diff_addr & k_phys;
    if (filter == 0 || contains(c, filter)) return true;
    for (i32 fi = overlay_exact_chain_head(filter); fi >= 0; fi = s.cands[static_cast<size_t>(fi)].next_same_entry) {
        const OverlayShardCandidate& f = s.cands[static_cast<size_t>(fi)];
        if (f.entry == filter && ranges_overlap(f, c)) return true;
    }
    return false;
}

// Calls below physical 0x10000 are not compared. Without a filter a candidate drops out after
// OVERLAY_SHADOW_PASSES matching runs; with one set, it goes on being compared however often it
// has passed.
bool overlay_shadow_under_comparison(i32 ci, u32 address) {
    if (!g_overlay_settings.diff_mode || (address & k_phys) < 0x10000u) return false;
    const OverlayShardCandidate& c = g_overlay_loader.cands[static_cast<size_t>(ci)];
    if (g_overlay_settings.diff_addr == 0 && c.shadow_passes >= OVERLAY_SHADOW_PASSES) return false;
    return cand_selected_for_diff(ci);
}

i32 overlay_shadow_replaying() { return s_sh.replaying; }

// Performs the guest call in every case and returns 1, even when nothing could be compared. *cpu
// ends as the interpreter left it.
int run_shadow_diff(CPUState* cpu, i32 ci, u32 address) {
    OverlayShardCandidate& c = g_overlay_loader.cands[static_cast<size_t>(ci)];
    s_sh.in_progress = true;
    s_sh.epoch = psx_exception_setjmp_epoch();
    save_and_change();

    // Both must be taken before the reference run, which overwrites the registers: the native
    // replay has to begin from the same state and be judged against the same return address.
    const CPUState start = *cpu;
    const u32 return_address = cpu->gpr[31];
    const u64 c0 = psx_get_cycle_count();
    OverlayShadowRecord rec{};
    // -1 marks a field that does not apply. ram_offset is not set again here, so records report it
    // as -1.
    rec.index = rec.reg = -1;
    rec.ram_offset = -1;
    rec.entry = c.entry;

    const bool icache = psx_icache_shadow_record_begin();
    const bool traced = icache && ls_shadow_record_begin();
    // Without a recording there is nothing to replay from, but the guest still needs its call, so
    // it is interpreted and counted as skipped.
    if (!traced) {
        if (icache) psx_icache_shadow_abort();
        dirty_ram_dispatch(cpu, address, return_address);
        ++g_overlay_shadow.calls;
        ++g_overlay_shadow.skipped_device;
    } else {
        const u64 mmio_before = g_shadow_mmio_hits;
        dirty_ram_dispatch(cpu, address, return_address);
        i32 length = 0;
        u32 saw_exception = 0;
        // The watch counter is compared with its value from before the run: 12 before and 12 after
        // means no device access, 13 means the run is skipped. The trace must also have ended
        // properly.
        const bool recorded = ls_shadow_record_end(&length, &saw_exception) != 0;
        // A device register read or written cannot be fed back from the trace.
        const bool replayable = recorded && g_shadow_mmio_hits == mmio_before;
        ++g_overlay_shadow.calls;
        const CPUState interp = *cpu;
        const u64 interp_cycles = psx_get_cycle_count() - c0;
        rec.trace_ops = static_cast<u32>(length);
        if (!replayable) {
            // The trace touched a device: it cannot be replayed, so nothing is compared.
            ++g_overlay_shadow.skipped_device;
            psx_icache_shadow_abort();
        } else {
            CPUState native = start;
            u64 native_cycles = 0;
            bool trace_ok = true;
            Difference d;
            // A sandbox that would not open takes the divergence path below, so it also clears the
            // passes and marks the candidate.
            if (!replay_native(&native, ci, c0, return_address, &native_cycles, &trace_ok, &rec)) {
                d.kind = OVERLAY_DIV_NO_COMPARISON;
            } else {
                // The interpreter stops at the return address, a native function returns with no
                // resume word: both mean the function returned.
                CPUState returned = interp;
                // Only 0 is rewritten. Any other pc, such as a resume address left when the
                // continuation limit ran out, is compared as it stands.
                if (native.pc == 0) native.pc = return_address;
                if (returned.pc == 0) returned.pc = return_address;
                d = compare(native, returned, native_cycles, interp_cycles);
                // Equal registers are not enough: a replay that strayed from the recorded
                // accesses, or one stopped by a thread switch, is still a divergence. A state
                // difference found first keeps its own kind.
                if (!d.kind && !trace_ok) d.kind = OVERLAY_DIV_NO_COMPARISON;
                if (!d.kind && s_sh.scheduler_bail) d.kind = OVERLAY_DIV_THREAD_SWITCH;
            }
            rec.native_cycles = native_cycles;
            rec.interp_cycles = interp_cycles;
            if (!d.kind) {
                // Capped at the value where overlay_shadow_under_comparison stops choosing the
                // candidate, so continued runs under an address filter do not push the count
                // higher.
                if (c.shadow_passes < OVERLAY_SHADOW_PASSES) ++c.shadow_passes;
            } else {
                // calls was already incremented for this run, so the first compared call has
                // number 1.
                rec.seq = g_overlay_shadow.calls;
                rec.kind = d.kind;
                rec.index = d.index;
                rec.native_value = d.native;
                rec.interp_value = d.interp;
                if (d.kind == OVERLAY_DIV_GPR) rec.reg = d.index;
                rec.hi = d.kind == OVERLAY_DIV_HI;
                rec.lo = d.kind == OVERLAY_DIV_LO;
                note_divergence(ci, rec, native, interp);
            }
        }
    }
    // What the reference run left (a raised call bail, the function it traced last) is the guest's
    // and stays; only the two switches the comparison turned are put back.
    g_overlay_irq.suppress = s_sh.saved.suppress;
    overlay_loader_set_native_exec(s_sh.saved.native_exec);
    s_sh.in_progress = false;
    return 1;
}

void overlay_loader_set_diff_mode(int on) { g_overlay_settings.diff_mode = on ? 1 : 0; }
int overlay_loader_shadow_in_progress() { return s_sh.in_progress ? 1 : 0; }
// Points into the file's static state, so the address stays valid and a caller can poll the flag
// without a call.
const bool* overlay_shadow_in_progress_flag() { return &s_sh.in_progress; }

// The pointer leads into a vector: the next stored record may move it and a reset empties it, so
// callers should not hold it across further comparisons.
const OverlayShadowRecord* overlay_shadow_records(u32* count) {
    *count = static_cast<u32>(s_sh.records.size());
    return s_sh.records.data();
}

void overlay_loader_get_shadow_summary(u64* runs, u64* divergences, u32* first_divergence) {
    *runs = g_overlay_shadow.calls;
    *divergences = g_overlay_shadow.divergences;
    *first_divergence = s_sh.detail.captured ? s_sh.detail.entry : 0;
}

// Writes whole records while they fit. When room runs out the loop stops and the closing brackets
// are still added, so a small buffer loses later records rather than ending inside one.
int overlay_loader_dump_shadow(char* buffer, int size) {
    const OverlayShadowCounters& k = g_overlay_shadow;
    NativeJsonOut o(buffer, size);
    o.add("{\"diff_mode\":%d,\"shadow_calls\":%llu,\"divergences\":%llu,\"skipped_device\":%llu,\"interior_gated\":%llu,"
          "\"in_shadow\":%d,\"native_exec\":%d,\"escapes\":%u,\"escapes_native\":%u,\"records\":[",
          g_overlay_settings.diff_mode, static_cast<unsigned long long>(k.calls),
          static_cast<unsigned long long>(k.divergences), static_cast<unsigned long long>(k.skipped_device),
          static_cast<unsigned long long>(g_overlay_dispatch.diff_gated), s_sh.in_progress ? 1 : 0,
          overlay_loader_get_native_exec(), k.escapes, k.escapes_native);
    for (const OverlayShadowRecord& r : s_sh.records) {
        if (!o.room(200)) break;
        if (!o.add("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"kind\":%d,\"index\":%d,\"reg\":%d,\"reg_native\":\"0x%08X\","
                   "\"reg_interp\":\"0x%08X\",\"hi\":%d,\"lo\":%d,\"ram_off\":%lld,\"ram_native\":\"0x%08X\","
                   "\"ram_interp\":\"0x%08X\",\"cycle_native\":%llu,\"cycle_interp\":%llu,\"trace_ops\":%u,"
                   "\"replay_ops\":%u,\"trace_kind\":%d,\"trace_pc\":\"0x%08X\",\"trace_addr\":\"0x%08X\","
                   "\"trace_expected\":\"0x%08X\",\"trace_actual\":\"0x%08X\"}",
                   o.sep(), static_cast<unsigned long long>(r.seq), r.entry, r.kind, r.index, r.reg, r.native_value,
                   r.interp_value, r.hi, r.lo, static_cast<long long>(r.ram_offset), r.ram_native, r.ram_interp,
                   static_cast<unsigned long long>(r.native_cycles), static_cast<unsigned long long>(r.interp_cycles),
                   r.trace_ops, r.replay_ops, r.trace_kind, r.trace_pc, r.trace_address, r.trace_expected,
                   r.trace_actual))
            break;
        // Called only after a record went in, so the separator for the next one matches what has
        // been written.
        o.entry_written();
    }
    o.add("]}");
    return o.length();
}

int overlay_loader_dump_shadow_detail(char* buffer, int size) {
    static const char* const k_names[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                            "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                            "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};
    const Detail& d = s_sh.detail;
    NativeJsonOut o(buffer, size);
    o.add("{\"captured\":%d,\"addr\":\"0x%08X\",\"regs\":[", d.captured ? 1 : 0, d.entry);
    for (int r = 0; r < 32; ++r) {
        // Lists just the registers that differ. Before any divergence both arrays are zero, so
        // regs comes out empty and captured is 0.
        if (d.gpr_native[r] == d.gpr_interp[r]) continue;
        if (!o.room(160) || !o.add("%s{\"r\":%d,\"name\":\"%s\",\"native\":\"0x%08X\",\"interp\":\"0x%08X\"}", o.sep(), r,
                                   k_names[r], d.gpr_native[r], d.gpr_interp[r]))
            break;
        o.entry_written();
    }
    o.add("],\"hi\":{\"native\":\"0x%08X\",\"interp\":\"0x%08X\"},\"lo\":{\"native\":\"0x%08X\",\"interp\":\"0x%08X\"}}",
          d.hi_native, d.hi_interp, d.lo_native, d.lo_interp);
    return o.length();
}

// Until these are installed, jumps and thread switches elsewhere in the runtime cannot reach s_sh,
// so install them before comparisons run.
void overlay_shadow_install_hooks() {
    PsxNativeHooks& h = g_psx_native_hooks;
    h.shadow_diff_active = diff_active;
    h.shadow_escape_fixup = escape_fixup;
    h.shadow_scheduler_escape_fixup = scheduler_escape_fixup;
    h.shadow_thread_switch_bail = thread_switch_bail;
}

void overlay_shadow_remove_hooks() {
    PsxNativeHooks& h = g_psx_native_hooks;
    h.shadow_diff_active = nullptr;
    h.shadow_escape_fixup = nullptr;
    h.shadow_scheduler_escape_fixup = nullptr;
    h.shadow_thread_switch_bail = nullptr;
}

// Forgets state without closing sandboxes or putting back saved switches, so it belongs between
// comparisons, not inside one. The epoch, saved values and scheduler_bail need no clearing, as
// each comparison sets them at its start.
void overlay_shadow_reset() {
    s_sh.in_progress = false;
    s_sh.replaying = -1;
    s_sh.gte_sandbox = s_sh.cycle_replay = false;
    s_sh.records.clear();
    s_sh.per_entry.clear();
    s_sh.detail = Detail{};
    g_overlay_shadow = OverlayShadowCounters{};
}
