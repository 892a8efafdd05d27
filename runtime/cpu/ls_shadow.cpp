// The load/store shadow: a run of native code is recorded as the trace of its guest memory reads
// and writes, then replayed in the interpreter with reads answered from the trace and writes
// compared against it. Besides the record/replay API of the native pipeline, two compare modes
// (per block leader, per generated function) replay and compare automatically inside a frame
// window; only their window setters arm them.
#include "runtime/cpu/ls_shadow.h"

#include <cstdio>
#include <cstring>

#include "runtime/bus/bus.h"
#include "runtime/bus/bus_watch.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/text_out.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/interp.h"


namespace {
// The bus gets this gate as a callback. A nested suppression count above zero keeps host-side
// accesses out of the trace while a recording stays open.
bool may_record() { return g_ls_suppress_record == 0; }

// The mode and the bus's watch bits change together: recording sees every access after it is
// made (reads) or before (writes), a replay answers them all.
void set_mode(u32 mode) {
    g_ls_mode = mode;
    // The callbacks go in before the watch bits below are raised, so an access that sees a bit
    // finds its hook. Switching off just clears the bits; the pointers stay.
    if (mode != 0) {
        PsxBusObservers& o = g_psx_bus_observers;
        o.shadow_may_record = may_record;
        o.shadow_read = ls_read_hook;
        o.shadow_write = ls_write_hook;
        o.shadow_unreplayable = ls_shadow_record_unreplayable;
    }
    psx_bus_watch_set(k_psx_watch_shadow_record, mode == 1);
    psx_bus_watch_set(k_psx_watch_shadow_replay, mode == 2);
}
}  // namespace
u32 g_ls_dirty_observe = 0;
u32 g_ls_func_watched = 0;

namespace {

// One access with its address exactly as the hook received it. Replay compares unmasked addresses,
// so two mirrors of the same RAM cell count as different.
struct TraceEntry {
    u8 kind;  // 0 read, 1 write
    u8 size;
    u32 address;
    u32 value;
};
constexpr i32 k_trace_cap = PSX_LS_TRACE_CAP;
// A report keeps entries from the start of the trace, not from around the divergence. A divergence
// at entry 100 still shows entries 0 to 47, with div_idx giving the true position.
constexpr int k_kept_entries = 48;
// One buffer serves the API and both compare modes. The owner, mode and active checks keep them
// apart, because a second recording would overwrite the first.
TraceEntry s_trace[k_trace_cap];
i32 s_count = 0;
i32 s_replay_idx = 0;
u32 s_owner = 0;  // 0 none, 1 recording through the API, 2 replaying through the API
// Overflow and unreplayable describe the recording and outlive its end, so a later replay can be
// refused. Mismatch and exhausted describe one replay and are cleared when the next starts.
u32 s_overflow = 0, s_unreplayable = 0, s_mismatch = 0, s_exhausted = 0;
// Exception entries (exceptions.h) when the API's recording began: a handler entered during it
// leaves the count moved.
u64 s_record_entries = 0;
// Details of the first mismatch. For kinds 1 and 2 the interp and trace fields hold addresses, for
// kind 3 the two written values.
u32 s_mm_kind = 0, s_mm_pc = 0, s_mm_addr = 0, s_mm_interp = 0, s_mm_trace = 0;
// The bus hooks receive no PC, so replay_step leaves the current instruction's address here for
// note_mismatch to pick up.
u32 s_replay_pc = 0;

// Found latches: each mode keeps its first divergence and then starts no more recordings. The kind
// is an index into that mode's own name table.
struct Divergence {
    u32 found, kind, frame, address, pc, addr, interp, native;
    i32 reg;
    TraceEntry trace[k_kept_entries];
    int trace_n;
    i32 div_idx;
};

// Block compare mode.
struct BlockMode {
    // First and last frame to compare, both included.
    u32 lo = 0, hi = 0;
    u32 record_only = 0;
    u32 recording = 0;  // a block is being recorded
    u32 block = 0;
    // Registers at the block's leader, taken together with an empty trace so that replay starts
    // from the state that produced the traffic.
    CPUState snap{};
    u64 checked = 0;
    Divergence div{};
} s_blk;

// Function compare mode.
struct FuncMode {
    u32 lo = 0, hi = 0;
    u32 record_only = 0;
    u32 active = 0;     // a function is being watched
    u32 recording = 0;  // its trace is being recorded
    u32 entry = 0;
    u32 frame = 0;
    u64 entries = 0;  // exception entries when the function was entered
    CPUState snap{};
    u64 segments = 0, skip_irq = 0, skip_overflow = 0, skip_unhandled = 0, skip_conflict = 0, skip_disabled = 0;
    u32 trace_ops = 0, replay_ops = 0, steps = 0;
    Divergence div{};
} s_fn;

// The position is the kind number returned by block_kind_of_mismatch, so reordering the names
// would mislabel reports.
const char* const k_block_kinds[] = {"none",      "reg",       "hi",        "lo",
                                     "write-val", "read-addr", "write-addr", "trace-exhausted",
                                     "compiled-extra-ops", "path-cap"};
// Numbered differently from the block kinds: a wrong written value is 4 there and 5 here.
// func_replay also assigns these positions as literals.
const char* const k_func_kinds[] = {"none",       "gpr",          "hi",          "lo",
                                    "pc",         "write-val",    "read-addr",   "write-addr",
                                    "trace-exhausted", "trace-leftover", "path-cap", "unsupported"};

inline u32 phys(u32 a) { return a & 0x1FFFFFFFu; }
// Takes a physical address, so callers pass it through phys first. The first 64 KiB are left out.
inline bool in_ram_window(u32 p) { return p >= 0x10000u && p < g_psx_ram_size; }

void trace_clear() {
    s_count = 0;
    s_replay_idx = 0;
    s_overflow = s_unreplayable = 0;
}

void mismatch_clear() {
    s_mismatch = s_exhausted = 0;
    s_mm_kind = s_mm_pc = s_mm_addr = s_mm_interp = s_mm_trace = 0;
}

void append(u8 kind, u32 address, u32 size, u32 value) {
    // A full trace keeps its first entries and drops the rest. The flag marks it incomplete: 65537
    // reads give a length of 65536 and a recording that cannot be replayed.
    if (s_count >= k_trace_cap) {
        s_overflow = 1;
        return;
    }
    s_trace[s_count++] = {kind, static_cast<u8>(size), address, value};
}

void note_mismatch(u32 kind, u32 address, u32 interp, u32 trace) {
    // After one wrong access the following ones are compared against the wrong entries, so just
    // the first is meaningful.
    if (s_mismatch) return;
    s_mismatch = 1;
    s_mm_kind = kind;
    s_mm_pc = s_replay_pc;
    s_mm_addr = address;
    s_mm_interp = interp;
    s_mm_trace = trace;
}

// Mismatch kind 1, 2, 3 (read address, write address, write value) as a mode's kind index.
u32 block_kind_of_mismatch() {
    // Valid once a mismatch or exhaustion has been flagged; with no mismatch the answer is
    // exhaustion. Raw kind 3, a wrong written value, becomes 4.
    if (s_mismatch) return s_mm_kind == 1 ? 5u : s_mm_kind == 2 ? 6u : 4u;
    return 7u;
}
u32 func_kind_of_mismatch() {
    if (s_mismatch) return s_mm_kind == 1 ? 6u : s_mm_kind == 2 ? 7u : 5u;
    return 8u;
}

void keep_trace(Divergence* d) {
    const int n = s_count < k_kept_entries ? s_count : k_kept_entries;
    std::memcpy(d->trace, s_trace, sizeof(TraceEntry) * static_cast<unsigned>(n));
    d->trace_n = n;
    // For a wrong address this is the index of the offending entry. For a wrong value it is one
    // past it, because ls_write_hook advances first: a bad store at entry 1 gives 2.
    d->div_idx = s_replay_idx;
}

// Replay uses the interpreter's global unsupported-instruction record as its own stop signal.
// Saving and restoring it keeps a replay from altering what normal execution has reported.
struct UnsupportedRecord {
    u32 seen, pc, insn;
    const char* reason;
};
UnsupportedRecord save_unsupported() {
    return {g_unsupported_seen, g_unsupported_pc, g_unsupported_insn, g_unsupported_reason};
}
void restore_unsupported(const UnsupportedRecord& u) {
    g_unsupported_seen = u.seen;
    g_unsupported_pc = u.pc;
    g_unsupported_insn = u.insn;
    g_unsupported_reason = u.reason;
}

// The trace and its count are untouched, so one recording can be replayed many times.
void replay_enter() {
    s_replay_idx = 0;
    mismatch_clear();
    g_ls_replay_active = 1;
    set_mode(2);
}
// The replay index and mismatch details survive, and callers read their verdict from them
// afterwards.
void replay_leave() {
    set_mode(0);
    g_ls_replay_active = 0;
}

// One interpreted step of a replay on ctx; true when the step ended straight-line execution
// (its continuation is then in ctx->pc) and writes the next PC.
bool replay_step(CPUState* ctx, u32* pc) {
    s_replay_pc = *pc;
    u32 next = *pc + 4;
    // Cleared so that a non-zero value after the step can only have been put there by the step
    // itself.
    ctx->pc = 0;
    const int res = exec_one_fetched(ctx, *pc, fetch_word(*pc), &next);
    // A step can end straight-line execution without storing a PC. Then next is used, which starts
    // as the following instruction and may have been changed by the step.
    const bool transfer = res != 0 && ctx->pc != 0;
    *pc = transfer ? ctx->pc : next;
    return res != 0;
}

// Replays the recorded block from its snapshot up to the next leader.
void block_replay(u32 next_leader) {
    // Replay runs on a copy, so the live registers are not touched.
    CPUState ctx = s_blk.snap;
    const UnsupportedRecord saved = save_unsupported();
    g_unsupported_seen = 0;
    replay_enter();
    // Leaders are normalised to the 0x80000000 mirror: 0x00012340 is fetched from 0x80012340.
    u32 pc = (s_blk.block & 0x1FFFFFFFu) | 0x80000000u;
    // The bound stops a block that meets neither a transfer nor the next leader. Hitting it is not
    // reported as a divergence.
    for (int i = 0; i < 512 && !s_mismatch && !s_exhausted; ++i) {
        if (replay_step(&ctx, &pc) || g_unsupported_seen) break;
        // Checked after the step, so a block that is its own next leader still runs at least one
        // instruction.
        if (phys(pc) == phys(next_leader)) break;
    }
    replay_leave();
    restore_unsupported(saved);
    ++s_blk.checked;
    if ((s_mismatch || s_exhausted) && !s_blk.div.found) {
        Divergence& d = s_blk.div;
        d.found = 1;
        d.kind = block_kind_of_mismatch();
        d.frame = frame_now();
        d.address = s_blk.block;
        d.pc = s_mm_pc;
        d.addr = s_mm_addr;
        d.interp = s_mm_interp;
        d.native = s_mm_trace;
        d.reg = 0;
        keep_trace(&d);
    }
}

void block_stop_recording() {
    if (!s_blk.recording) return;
    s_blk.recording = 0;
    // The mode is switched off only if it is still recording, so a replay in progress is not
    // disturbed.
    if (g_ls_mode == 1) set_mode(0);
}

// Replays the watched function from its snapshot and compares it with the native result.
void func_replay(const CPUState* native) {
    CPUState ctx = s_fn.snap;
    // A native run that leaves pc at zero returned normally, so the replay should end at the
    // return address held on entry. A non-zero pc is where the native code asked to continue.
    const u32 target = native->pc ? native->pc : s_fn.snap.gpr[31];
    const UnsupportedRecord saved = save_unsupported();
    g_unsupported_seen = 0;
    replay_enter();
    u32 pc = s_fn.entry;
    u32 steps = 0, kind = 0, native_value = 0, interp_value = 0;
    i32 reg = 0;
    bool arrived = false;
    for (;;) {
        if (steps >= 250000) {
            kind = 10;
            break;
        }
        // Kept because replay_step moves pc on, while an unsupported instruction must be reported
        // at its own address.
        const u32 at = pc;
        replay_step(&ctx, &pc);
        ++steps;
        if (g_unsupported_seen) {
            kind = 11;
            native_value = g_unsupported_insn;
            interp_value = at;
            break;
        }
        if (s_mismatch || s_exhausted) {
            kind = func_kind_of_mismatch();
            break;
        }
        // Both conditions are needed. Passing the target address with trace entries left is not
        // the end, and a fully used trace may still be followed by instructions that only change
        // registers.
        if (phys(pc) == phys(target) && s_replay_idx == s_count) {
            arrived = true;
            break;
        }
    }
    const i32 replayed = s_replay_idx;
    replay_leave();
    restore_unsupported(saved);
    ++s_fn.segments;
    if (arrived) {
        // Register 0 is hardwired to zero and skipped. The first difference ends the comparison,
        // with hi and lo looked at only when all general registers agree.
        for (u32 r = 1; r < 32 && !kind; ++r)
            if (ctx.gpr[r] != native->gpr[r]) {
                kind = 1;
                reg = static_cast<i32>(r);
                interp_value = ctx.gpr[r];
                native_value = native->gpr[r];
            }
        if (!kind && ctx.hi != native->hi) {
            kind = 2;
            interp_value = ctx.hi;
            native_value = native->hi;
        } else if (!kind && ctx.lo != native->lo) {
            kind = 3;
            interp_value = ctx.lo;
            native_value = native->lo;
        }
    } else if (kind == 0 && s_replay_idx != s_count) {
        kind = 9;
    }
    if (kind == 0 && arrived && phys(pc) != phys(target)) kind = 4;
    if (!kind || s_fn.div.found) return;
    Divergence& d = s_fn.div;
    d.found = 1;
    d.kind = kind;
    d.frame = s_fn.frame;
    d.address = s_fn.entry;
    if (s_mismatch) {
        d.pc = s_mm_pc;
        d.addr = s_mm_addr;
        d.interp = s_mm_interp;
        d.native = s_mm_trace;
    } else {
        // No mismatch was noted, so the values come from the loop. For an unsupported instruction
        // interp_value carries its address, reported as addr, and native_value its instruction
        // word.
        d.pc = pc;
        d.addr = kind == 11 ? interp_value : 0;
        d.interp = kind == 11 ? 0 : interp_value;
        d.native = native_value;
    }
    d.reg = reg;
    s_fn.trace_ops = static_cast<u32>(s_count);
    s_fn.replay_ops = static_cast<u32>(replayed);
    s_fn.steps = steps;
    keep_trace(&d);
}

// ---- JSON ----

void put_common(TextOut& o, const Divergence& d, const char* const* names, u32 name_n, const char* address_key) {
    // The object is left open here: each report adds its own fields, and put_trace closes it.
    o.put("{\"found\":%u,\"kind\":\"%s\",\"frame\":%u,\"%s\":\"0x%08X\",\"pc\":\"0x%08X\",\"addr\":\"0x%08X\","
          "\"interp_expected\":\"0x%08X\",\"compiled_actual\":\"0x%08X\",\"reg\":%d",
          d.found, d.kind < name_n ? names[d.kind] : "none", d.frame, address_key, d.address, d.pc, d.addr,
          d.interp, d.native, d.reg);
}

void put_trace(TextOut& o, const Divergence& d) {
    o.put(",\"div_idx\":%d,\"trace\":[", d.div_idx);
    // An entry with its comma takes 23 characters, so stopping below 48 leaves space for the
    // closing brackets after the last one written.
    for (int i = 0; i < d.trace_n && o.room() >= 48; ++i) {
        const TraceEntry& e = d.trace[i];
        o.put("%s\"%c%u:%08X=%08X\"", i ? "," : "", e.kind ? 'W' : 'R', e.size, e.address, e.value);
    }
    o.put("]}");
}

}  // namespace

// ---- Record and replay API ----

int ls_shadow_record_begin() {
    // A watched function blocks the API even before its recording starts, since its next leader
    // would claim the same trace.
    if (s_owner || g_ls_mode || g_ls_replay_active || s_fn.active || s_blk.recording) return 0;
    trace_clear();
    s_record_entries = exception_entries_total;
    s_owner = 1;
    set_mode(1);
    return 1;
}

int ls_shadow_record_end(i32* length, u32* saw_exception) {
    // Ending without an API recording zeroes the outputs and leaves a running replay alone.
    if (s_owner != 1) {
        if (length) *length = 0;
        if (saw_exception) *saw_exception = 0;
        return 0;
    }
    if (length) *length = s_count;
    if (saw_exception) *saw_exception = exception_entries_total != s_record_entries ? 1u : 0u;
    set_mode(0);
    s_owner = 0;
    return !s_overflow && !s_unreplayable ? 1 : 0;
}

void ls_shadow_record_unreplayable() { s_unreplayable = 1; }

int ls_shadow_replay_begin() {
    // An empty trace is accepted; its replay matches if no access is made.
    if (s_owner || g_ls_mode || g_ls_replay_active || s_overflow || s_unreplayable) return 0;
    s_owner = 2;
    replay_enter();
    return 1;
}

int ls_shadow_replay_end(i32* index, u32* kind, u32* pc, u32* address, u32* interp, u32* trace) {
    if (index) *index = s_replay_idx;
    if (kind) *kind = s_mm_kind;
    if (pc) *pc = s_mm_pc;
    if (address) *address = s_mm_addr;
    if (interp) *interp = s_mm_interp;
    if (trace) *trace = s_mm_trace;
    // Read before the owner is cleared, so a call with no replay running returns 0 even if the
    // counters happen to agree.
    const bool was_replaying = s_owner == 2;
    replay_leave();
    s_owner = 0;
    return was_replaying && !s_mismatch && !s_exhausted && s_replay_idx == s_count ? 1 : 0;
}

void ls_shadow_abort() {
    set_mode(0);
    g_ls_replay_active = 0;
    s_owner = 0;
}

// ---- Bus hooks ----

u32 ls_read_hook(u32 address, u32 size, u32 value) {
    if (g_ls_mode == 1) {
        append(0, address, size, value);
        return value;
    }
    if (g_ls_mode != 2) return value;
    if (s_mismatch) return 0;  // only the first mismatch is kept; the trace is out of step
    if (s_replay_idx >= s_count) {
        s_exhausted = 1;
        return 0;
    }
    const TraceEntry& e = s_trace[s_replay_idx];
    // The answer comes from the trace, so replay sees what native code read even if memory has
    // changed since. A read that meets a recorded write or another size also counts as kind 1.
    if (e.kind == 0 && e.size == size && e.address == address) {
        ++s_replay_idx;
        return e.value;
    }
    note_mismatch(1, address, address, e.address);
    return 0;
}

void ls_write_hook(u32 address, u32 size, u32 value) {
    if (g_ls_mode == 1) {
        append(1, address, size, value);
        return;
    }
    if (g_ls_mode != 2 || s_mismatch) return;
    if (s_replay_idx >= s_count) {
        s_exhausted = 1;
        return;
    }
    const TraceEntry& e = s_trace[s_replay_idx];
    if (e.kind == 1 && e.size == size && e.address == address) {
        // Kind, size and address fit, so the entry is used up even when the value differs. A
        // native store of 43 replayed as 42 lands here as kind 3.
        ++s_replay_idx;
        if (e.value != value) note_mismatch(3, address, value, e.value);
        return;
    }
    note_mismatch(2, address, address, e.address);
}

void ls_suppress_begin() { ++g_ls_suppress_record; }
void ls_suppress_end() {
    // An unmatched end is ignored, so the count cannot go negative and upset later nesting.
    if (g_ls_suppress_record > 0) --g_ls_suppress_record;
}

// ---- Compare modes ----

void ls_set_window(u32 lo, u32 hi) {
    s_blk.lo = lo;
    s_blk.hi = hi;
}
void ls_set_record_only(u32 on) { s_blk.record_only = on ? 1u : 0u; }
void ls_func_set_window(u32 lo, u32 hi) {
    s_fn.lo = lo;
    s_fn.hi = hi;
    // The last frame doubles as the on flag for callers, so it must change together with the
    // window.
    g_ls_func_watched = hi;
}
void ls_func_set_record_only(u32 on) { s_fn.record_only = on ? 1u : 0u; }

void ls_at_leader(u32 block, CPUState* cpu) {
    if (s_fn.active) {
        // The watched function's first leader starts its recording.
        if (!s_fn.recording && !s_owner && !g_ls_mode && !g_ls_replay_active && cpu) {
            // Registers and trace start at the same moment, the first leader rather than
            // ls_func_enter, so the replay's input belongs to the traffic it is compared with.
            s_fn.snap = *cpu;
            trace_clear();
            s_fn.recording = 1;
            set_mode(1);
        }
        return;
    }
    if (s_blk.hi == 0 || s_blk.div.found || !cpu || g_ls_replay_active || s_owner) return;
    const u32 frame = frame_now();
    if (frame < s_blk.lo || frame > s_blk.hi) {
        block_stop_recording();
        return;
    }
    if (s_blk.recording) {
        // Reaching a leader closes the previous block. It is replayed before a new recording
        // begins, because trace_clear below discards its entries.
        block_stop_recording();
        if (s_blk.record_only)
            ++s_blk.checked;
        else
            block_replay(block);
        if (s_blk.div.found) return;
    }
    // Expects a physical block address; a mirrored one such as 0x80010000 lies above the RAM size
    // and starts no recording.
    if (g_ls_dirty_observe || block < 0x10000u || block >= g_psx_ram_size) return;
    if (g_ls_mode) return;
    s_blk.snap = *cpu;
    trace_clear();
    s_blk.block = block;
    s_blk.recording = 1;
    set_mode(1);
}

void ls_func_enter(u32 address, CPUState* cpu) {
    if (s_fn.hi == 0 || s_fn.div.found || !cpu) return;
    // Functions entered inside the watched one are not watched themselves; they count as conflicts
    // and their accesses stay in the outer trace.
    if (s_fn.active || g_ls_mode || g_ls_replay_active || s_owner) {
        ++s_fn.skip_conflict;
        return;
    }
    if (psx_get_in_exception()) {
        ++s_fn.skip_irq;
        return;
    }
    const u32 frame = frame_now();
    if (frame < s_fn.lo || frame > s_fn.hi) {
        ++s_fn.skip_disabled;
        return;
    }
    const u32 p = phys(address);
    if (!in_ram_window(p)) return;
    // This only arms the watch. Recording begins when ls_at_leader next runs.
    s_fn.active = 1;
    s_fn.recording = 0;
    s_fn.entry = address;
    s_fn.frame = frame;
    s_fn.entries = exception_entries_total;
}

void ls_func_exit(u32 address, CPUState* cpu, int result) {
    if (!s_fn.active) return;
    // An inner function's exit leaves the outer watch running. With the refused entry, one such
    // inner call adds two to the conflict count.
    if (address != s_fn.entry) {
        ++s_fn.skip_conflict;
        return;
    }
    s_fn.active = 0;
    // The function finished without reaching a leader, so there is no snapshot or trace to replay.
    if (!s_fn.recording) {
        ++s_fn.skip_unhandled;
        return;
    }
    s_fn.recording = 0;
    if (g_ls_mode == 1) set_mode(0);
    // A run whose result is zero is dropped without moving a counter.
    if (!result || !cpu) return;
    if (exception_entries_total != s_fn.entries)  // a handler ran inside the function
        ++s_fn.skip_irq;
    else if (s_overflow)
        ++s_fn.skip_overflow;
    else if (s_fn.record_only)
        ++s_fn.segments;
    else
        func_replay(cpu);
}

// ---- Reports ----

int ls_get_diverge_json(char* buf, int size) {
    TextOut o{buf, size};
    // Leaves an empty string to start from, and a buffer of size zero is not written.
    if (size > 0) buf[0] = 0;
    put_common(o, s_blk.div, k_block_kinds, 10, "block");
    o.put(",\"blocks_checked\":%llu,\"window\":[%u,%u]", static_cast<unsigned long long>(s_blk.checked), s_blk.lo,
          s_blk.hi);
    put_trace(o, s_blk.div);
    return o.len;
}

int ls_get_func_json(char* buf, int size) {
    TextOut o{buf, size};
    if (size > 0) buf[0] = 0;
    put_common(o, s_fn.div, k_func_kinds, 12, "entry");
    o.put(",\"segments_checked\":%llu,\"skipped_irq\":%llu,\"skipped_overflow\":%llu,\"skipped_unhandled\":%llu,"
          "\"skipped_conflict\":%llu,\"skipped_disabled\":%llu,\"window\":[%u,%u],\"trace_ops\":%u,"
          "\"replay_ops\":%u,\"steps\":%u",
          static_cast<unsigned long long>(s_fn.segments), static_cast<unsigned long long>(s_fn.skip_irq),
          static_cast<unsigned long long>(s_fn.skip_overflow), static_cast<unsigned long long>(s_fn.skip_unhandled),
          static_cast<unsigned long long>(s_fn.skip_conflict), static_cast<unsigned long long>(s_fn.skip_disabled),
          s_fn.lo, s_fn.hi, s_fn.trace_ops, s_fn.replay_ops, s_fn.steps);
    put_trace(o, s_fn.div);
    return o.len;
}

void ls_shadow_reset_for_tests() {
    // Hooks are disarmed first, then state is cleared, so no bus access can add to a trace being
    // reset.
    ls_shadow_abort();
    trace_clear();
    mismatch_clear();
    g_ls_suppress_record = 0;
    s_blk = BlockMode{};
    s_fn = FuncMode{};
    // Mirrors the window's hi, which the line above has just set to zero.
    g_ls_func_watched = 0;
}
