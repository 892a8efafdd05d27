// Diagnostic records of the interpreter. None of them changes guest behaviour, except the
// cross-dispatch probe's trip, which halts the program once armed and exceeded.
#include "runtime/cpu/interp_diag.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/bus/cycles.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/common/text_out.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/interp.h"
#include "runtime/cpu/interp_internal.h"
#include "runtime/hle/bios_backend.h"


namespace {

// Drops the top three address bits so that the segment mirrors of one RAM word compare equal:
// 0x8001A954 and 0xA001A954 both give 0x0001A954.
inline u32 phys(u32 a) { return a & 0x1FFFFFFFu; }


}  // namespace

// ---- Per-frame site counters ----

PsxSiteCounter g_site_reentry_8001A954 = {{}, 0, 0, 0xFFFFFFFFu, 0};
PsxSiteCounter g_site_dispatch_8001A954 = {{}, 0, 0, 0xFFFFFFFFu, 0};
PsxSiteCounter g_site_dispatch_80046264 = {{}, 0, 0, 0xFFFFFFFFu, 0};

void site_counter_reset(PsxSiteCounter* s) {
    *s = {};
    // Clearing the struct leaves cur_frame at 0, which is a real frame number. Without the marker
    // the first note of frame 0 would look like a continuation, and a first note of another frame
    // would push an empty entry for frame 0.
    s->cur_frame = 0xFFFFFFFFu;
}

// Counts calls per frame and files a frame only when a note for a different frame arrives. The
// running frame is therefore in cur_count alone: it is neither in the history nor in
// max_per_frame. Notes for frames 10, 10, 11 leave {10, 2} in history[0], cur_frame 11, cur_count
// 1 and max_per_frame 2.
void site_counter_note(PsxSiteCounter* s, u32 frame) {
    if (frame == s->cur_frame) {
        ++s->cur_count;
        return;
    }
    if (s->cur_frame != 0xFFFFFFFFu) {
        // seq counts the entries ever pushed and is not wrapped, so entry 32 overwrites slot 0.
        // The cycle stored is that of the note which closes the frame, not of the frame's last
        // call.
        s->history[s->seq % 32] = {s->cur_frame, s->cur_count, psx_get_cycle_count()};
        ++s->seq;
        if (s->cur_count > s->max_per_frame) s->max_per_frame = s->cur_count;
    }
    s->cur_frame = frame;
    s->cur_count = 1;
}

// Writes one member of a larger JSON object, with a trailing comma and newline, so the caller has
// to put another member after it.
int site_json(char* buf, int size, const char* name, const PsxSiteCounter* s) {
    TextOut o{buf, size};
    if (size > 0) buf[0] = 0;
    o.put("  \"%s\": {\"max_per_frame\": %u, \"cur_frame\": %u, \"cur_count\": %u, \"history\": [", name,
          s->max_per_frame, s->cur_frame, s->cur_count);
    const u64 n = s->seq < 32 ? s->seq : 32;
    // The widest entry takes 65 characters. Stopping below 96 leaves out whole entries instead of
    // cutting one, and keeps space for the closing brackets.
    for (u64 i = 0; i < n && o.room() >= 96; ++i) {
        // Oldest first. With seq 49, n is 32 and the walk covers entries 17 to 48, starting in
        // slot 17.
        const PsxSiteHistory& h = s->history[(s->seq - n + i) % 32];
        o.put("%s{\"f\": %u, \"n\": %u, \"cyc\": %llu}", i ? ", " : "", h.frame, h.count,
              static_cast<unsigned long long>(h.cycle));
    }
    o.put("]},\n");
    return o.len;
}

int dirty_ram_re954_json(char* buf, int size) {
    int len = 0;
    len += site_json(buf + len, size - len, "reentry_interp_8001A954", &g_site_reentry_8001A954);
    len += site_json(buf + len, size - len, "dispatch_8001A954", &g_site_dispatch_8001A954);
    len += site_json(buf + len, size - len, "dispatch_80046264", &g_site_dispatch_80046264);
    return len;
}

void interp_diag_note_reentry(u32 address) {
    // The full address is compared here, unlike in the probe below, so a mirror such as 0xA001A954
    // is not counted.
    if (address == 0x8001A954u) site_counter_note(&g_site_reentry_8001A954, frame_now());
}

void interp_diag_note_dispatch(u32 address) {
    if (address == 0x8001A954u)
        site_counter_note(&g_site_dispatch_8001A954, frame_now());
    else if (address == 0x80046264u)
        site_counter_note(&g_site_dispatch_80046264, frame_now());
}

// ---- Cross-dispatch probe ----

namespace {

constexpr u32 k_watch_cap = 32;
constexpr u32 k_summary_n = 512;
constexpr u32 k_detail_n = 16384;

// One record per frame that had watched calls: dmax is the largest g_mixed_depth seen, stk the
// largest host stack use in KB, and cycles the guest cycles from the frame's first watched call to
// the push.
struct Summary {
    u32 frame, crossings, a954, dmax, stk;
    u64 cycles;
};
// One record per watched call. The initializer in dirty_ram_xprobe_call_note fills it by position,
// so a change of field order must be made there too.
struct Detail {
    u32 frame;
    u64 cycle;
    u32 src, tgt, arg, sp, ra, stk, ist, imk;
    u16 depth;
    u8 op, site;
};

// The acc_ fields gather the current frame and become a Summary when the frame changes. acc_frame
// and first_depth_frame use 0xFFFFFFFF for "none yet". The two _read flags make sure that the
// environment is consulted at most once and does not replace values set by a call.
struct Probe {
    u32 watch[k_watch_cap];
    u32 watch_n = 0;
    bool env_read = false;
    bool thresholds_read = false;
    i32 frame_trip = 0, stk_trip = 0, warmup = 0;
    u32 tripped = 0;
    u32 acc_frame = 0xFFFFFFFFu, acc_cross = 0, acc_a954 = 0, acc_depth = 0, acc_stk = 0;
    u64 acc_cycle = 0;
    u32 first_depth_frame = 0xFFFFFFFFu;
    u64 first_depth_cycle = 0;
    Summary summary[k_summary_n];
    u64 summary_seq = 0;
    Detail detail[k_detail_n];
    u64 detail_seq = 0;
};
Probe* s_probe = nullptr;

Probe& probe() {
    // Built on first use because the detail ring is large. The parentheses matter: they also zero
    // the arrays, which have no initializers of their own.
    if (!s_probe) s_probe = new Probe();
    return *s_probe;
}

// Replaces the whole list; null text empties it. Parsing ends at the first item that is not a
// number or exceeds 32 bits, and what was read before it stays. Entries beyond the 32nd are
// ignored.
void parse_watch(Probe& p, const char* text) {
    p.watch_n = 0;
    if (!text) return;
    const char* s = text;
    while (p.watch_n < k_watch_cap) {
        while (*s == ' ' || *s == '\t' || *s == ',' || *s == ';') ++s;
        if (!*s) break;
        char* end = nullptr;
        // strtoull reports overflow through errno and does not clear it on success, so a stale
        // value would end the list early.
        errno = 0;
        // Base 0 takes the notation from the prefix: 0x10 is 16, 017 is 15 and 65536 is decimal.
        const unsigned long long v = std::strtoull(s, &end, 0);
        if (end == s || errno || v > 0xFFFFFFFFull) break;
        p.watch[p.watch_n++] = phys(static_cast<u32>(v));
        s = end;
    }
}

bool watched(const Probe& p, u32 target) {
    const u32 t = phys(target);
    for (u32 i = 0; i < p.watch_n; ++i)
        if (p.watch[i] == t) return true;
    return false;
}

// An unset or empty variable, or text that does not start with a number, gives 0, which leaves the
// trip off.
i32 read_threshold(const char* name) {
    const char* v = psx_env_str(name);
    if (!v || !*v) return 0;
    return static_cast<i32>(std::strtol(v, nullptr, 10));
}

// Files the accumulator without clearing it, so a frame that goes on after a push can appear again
// later with larger totals. Does nothing until a watched call has been noted.
void push_summary(Probe& p) {
    if (p.acc_frame == 0xFFFFFFFFu) return;
    p.summary[p.summary_seq % k_summary_n] = {p.acc_frame, p.acc_cross, p.acc_a954, p.acc_depth, p.acc_stk,
                                              psx_get_cycle_count() - p.acc_cycle};
    ++p.summary_seq;
}

const char* op_name(u8 op) {
    static const char* const k_names[] = {"JAL", "JALR", "JR", "J", "DD", "BR", "RES"};
    return op < 7 ? k_names[op] : "?";
}

void put_detail(TextOut& o, const Detail& d, bool sep, bool regs) {
    o.put("%s\n    {\"f\": %u, \"cyc\": %llu, \"op\": \"%s\", \"site\": %u, \"src\": \"0x%08X\", \"tgt\": \"0x%08X\", "
          "\"ds\": \"0x%08X\", \"sp\": \"0x%08X\", \"ra\": \"0x%08X\", \"d\": %u, \"stk\": %u",
          sep ? "," : "", d.frame, static_cast<unsigned long long>(d.cycle), op_name(d.op), d.site, d.src, d.tgt,
          d.arg, d.sp, d.ra, d.depth, d.stk);
    if (regs) o.put(", \"ist\": \"0x%X\", \"imk\": \"0x%X\"", d.ist, d.imk);
    o.put("}");
}

}  // namespace

void dirty_ram_xprobe_watch_set(const char* text) {
    Probe& p = probe();
    // Marks the environment as read even when the text is null, so that the first noted call does
    // not replace this list with PSX_XPROBE_WATCH.
    p.env_read = true;
    parse_watch(p, text);
}

// Returns 0 and leaves out untouched for an index outside the list; out may be null to test only
// for presence. The environment is not read here, so a list given there shows up only after the
// first noted call.
int dirty_ram_xprobe_watch_get(int index, u32* out) {
    Probe& p = probe();
    if (index < 0 || static_cast<u32>(index) >= p.watch_n) return 0;
    if (out) *out = p.watch[index];
    return 1;
}

int dirty_ram_xprobe_watch_count() { return static_cast<int>(probe().watch_n); }

// Rearms after a trip and takes precedence over the environment thresholds. A trip value of 0 or
// less is off. Totals of the current frame are kept, so calls made before arming count towards the
// new limit.
void dirty_ram_xprobe_arm(i32 frame_trip, i32 stack_kb_trip, i32 warmup) {
    Probe& p = probe();
    p.tripped = 0;
    p.thresholds_read = true;
    p.frame_trip = frame_trip;
    p.stk_trip = stack_kb_trip;
    p.warmup = warmup;
}

// Loads the watch list once, drops unwatched targets, adds the call to its frame's totals, writes
// a detail record and only then tests the thresholds. That order puts the call that trips into the
// ring before the halt.
void dirty_ram_xprobe_call_note(CPUState* cpu, u32 target, u32 source, u8 selector) {
    Probe& p = probe();
    if (!p.env_read) {
        p.env_read = true;
        parse_watch(p, psx_env_str("PSX_XPROBE_WATCH"));
    }
    if (!watched(p, target)) return;
    const u32 f = frame_now();
    const u64 now = psx_get_cycle_count();
    const bool a954 = phys(target) == 0x0001A954u;
    if (f == p.acc_frame) {
        ++p.acc_cross;
        if (a954) ++p.acc_a954;
        if (g_mixed_depth > p.acc_depth) p.acc_depth = g_mixed_depth;
        // Set once and kept until the probe is reset: the first time a frame's second or later
        // watched call finds a nonzero mixed depth.
        if (g_mixed_depth > 0 && p.first_depth_frame == 0xFFFFFFFFu) {
            p.first_depth_frame = f;
            p.first_depth_cycle = now;
        }
    } else {
        // Must come before the acc_ fields are overwritten, since it files the frame that just
        // ended. On the very first watched call it does nothing.
        push_summary(p);
        p.acc_frame = f;
        p.acc_cycle = now;
        p.acc_cross = 1;
        p.acc_depth = 0;
        p.acc_stk = 0;
        p.acc_a954 = a954 ? 1 : 0;
        // The depth restarts with each new frame, so a frame's dmax covers only what builds up
        // after its first watched call.
        g_mixed_depth = 0;
    }
    const u32 stk = static_cast<u32>(interp_host_stack_bytes() / 1024);
    if (stk > p.acc_stk) p.acc_stk = stk;
    Detail& d = p.detail[p.detail_seq % k_detail_n];
    ++p.detail_seq;
    // A zero selector records r4 as the argument, any other r2. Depth is capped at 0xFFFF to fit
    // 16 bits, op 6 prints as RES, and site is the selector plus 20.
    d = {f,
         now,
         source,
         target,
         selector ? cpu->gpr[2] : cpu->gpr[4],
         cpu->gpr[29],
         cpu->gpr[31],
         stk,
         i_stat,
         i_mask,
         static_cast<u16>(g_mixed_depth > 0xFFFFu ? 0xFFFFu : g_mixed_depth),
         6,
         static_cast<u8>(selector + 20)};
    if (!p.thresholds_read) {
        p.thresholds_read = true;
        p.frame_trip = read_threshold("PSX_XPROBE_FRAME_TRIP");
        p.stk_trip = read_threshold("PSX_XPROBE_STK_KB");
        p.warmup = read_threshold("PSX_XPROBE_WARMUP");
    }
    // Warm-up is a frame number, not a count of calls: with 5, frames 0 to 4 cannot trip and frame
    // 5 can. The comparison is made in 64 bits so that a negative warm-up is not turned into a
    // huge unsigned value.
    if (p.tripped || static_cast<i64>(f) < p.warmup) return;
    // The limit itself is still allowed: with frame_trip 3 the fourth call of a frame trips.
    // Testing for a positive value first makes the unsigned cast valid.
    const bool frame_over = p.frame_trip > 0 && static_cast<u32>(p.frame_trip) < p.acc_cross;
    const bool stack_over = p.stk_trip > 0 && static_cast<u32>(p.stk_trip) < stk;
    if (frame_over || stack_over) {
        p.tripped = 1;
        psx_fatal_halt(
            "xprobe: interp<->compiled boundary onset trip (per-frame crossings/host-stack over armed threshold "
            "\xE2\x80\x94 see xprobe rings)");
    }
}

int dirty_ram_xprobe_json(char* buf, int size) {
    Probe& p = probe();
    // Files the unfinished frame so that it appears in the summary of this report.
    if (p.acc_frame != 0xFFFFFFFFu) push_summary(p);
    TextOut o{buf, size};
    if (size > 0) buf[0] = 0;
    // trip_frame is the frame of the latest watched call even when tripped is 0, and 4294967295
    // when there was none.
    o.put("{\n    \"tripped\": %u, \"trip_frame\": %u, \"mixed_depth_now\": %u, \"first_depth_frame\": %u, "
          "\"first_depth_cycle\": %llu, \"frame_trip\": %d, \"stk_kb_trip\": %d, \"warmup\": %d,",
          p.tripped, p.acc_frame, g_mixed_depth, p.first_depth_frame,
          static_cast<unsigned long long>(p.first_depth_cycle), p.frame_trip, p.stk_trip, p.warmup);
    const u64 kept = p.detail_seq < k_detail_n ? p.detail_seq : k_detail_n;
    const u64 first = p.detail_seq - kept;
    o.put("\n    \"watched\": [");
    bool sep = false;
    for (u64 i = first; i < p.detail_seq && o.room() >= 240; ++i) {
        const Detail& d = p.detail[i % k_detail_n];
        // RES records pass without a lookup, so calls recorded under an earlier watch list are
        // still shown.
        if (d.op != 6 && !watched(p, d.tgt)) continue;
        put_detail(o, d, sep, false);
        sep = true;
    }
    o.put("],\n    \"summary\": [");
    const u64 skept = p.summary_seq < k_summary_n ? p.summary_seq : k_summary_n;
    for (u64 i = p.summary_seq - skept, k = 0; i < p.summary_seq && o.room() >= 160; ++i, ++k) {
        const Summary& s = p.summary[i % k_summary_n];
        o.put("%s\n    {\"f\": %u, \"cr\": %u, \"a954\": %u, \"dmax\": %u, \"stk\": %u, \"cyc\": %llu}", k ? "," : "",
              s.frame, s.crossings, s.a954, s.dmax, s.stk, static_cast<unsigned long long>(s.cycles));
    }
    // Detail: from 24 before the first retained entry of the accumulator's frame to the newest.
    u64 from = p.detail_seq > 24 ? p.detail_seq - 24 : 0;
    for (u64 i = first; i < p.detail_seq; ++i)
        if (p.detail[i % k_detail_n].frame == p.acc_frame) {
            // Compared by addition because the indices are unsigned: with first 0 and i 10, i - 24
            // would wrap to a huge number. An i of 100 starts the window at 76.
            from = i >= first + 24 ? i - 24 : first;
            break;
        }
    if (from < first) from = first;
    o.put("],\n    \"detail\": [");
    sep = false;
    for (u64 i = from; i < p.detail_seq && o.room() >= 240; ++i) {
        put_detail(o, p.detail[i % k_detail_n], sep, true);
        sep = true;
    }
    o.put("]\n  }");
    return o.len;
}

// The next use builds a fresh probe, which reads the watch list and thresholds from the
// environment again.
void dirty_ram_xprobe_reset_for_tests() {
    delete s_probe;
    s_probe = nullptr;
}

// ---- Call-return ring ----

u32 g_callret_ring[PSX_CALLRET_RING][PSX_CALLRET_WORDS];
u64 g_callret_seq = 0;
u32 g_callret_lo = 0, g_callret_hi = 0;

// An empty or reversed range counts as off, which includes the initial 0, 0.
bool callret_armed() { return g_callret_lo < g_callret_hi; }

// Fills words 0 to 8 with the state before the call and parks three counters in words 20 to 22,
// which callret_end turns into differences. The caller must hand the returned slot to callret_end;
// the slot is reused after 64 further records.
int callret_begin(const CPUState* cpu, u32 pc, u32 target) {
    if (!callret_armed() || pc < g_callret_lo || pc >= g_callret_hi) return -1;
    const int slot = static_cast<int>(g_callret_seq % PSX_CALLRET_RING);
    ++g_callret_seq;
    u32* e = g_callret_ring[slot];
    // Keeps results of an older call in this slot from showing in an entry that is not closed yet.
    std::memset(e, 0, PSX_CALLRET_WORDS * 4);
    const u64 now = psx_get_cycle_count();
    const u32* r = cpu->gpr;
    e[0] = static_cast<u32>(now);
    e[1] = static_cast<u32>(now >> 32);
    e[2] = frame_now();
    e[3] = pc;
    e[4] = target;
    e[5] = r[29];
    e[6] = r[31];
    e[7] = r[16];
    e[8] = r[19];
    e[20] = static_cast<u32>(g_dispatch_static_hits);
    e[21] = static_cast<u32>(g_dirty_ram_blocks_run);
    e[22] = static_cast<u32>(exception_entries_total);
    return slot;
}

void callret_end(int slot, const CPUState* cpu, u32 code) {
    // Accepts the -1 of an unwatched call, so callers need not test the slot.
    if (slot < 0) return;
    u32* e = g_callret_ring[slot];
    const u32* r = cpu->gpr;
    e[9] = code;
    e[10] = cpu->pc;
    // Words 11 to 14 are the later values of words 6, 5, 7 and 8: the return address comes before
    // the stack pointer here, the reverse of the order in callret_begin.
    e[11] = r[31];
    e[12] = r[29];
    e[13] = r[16];
    e[14] = r[19];
    e[15] = r[2];
    e[16] = g_psx_call_bail;
    e[17] = g_rfe_escape_pending;
    e[18] = g_exc_escape_reason;
    e[19] = psx_get_in_exception();
    // Unsigned subtraction of the low halves stays right across a wrap: from 0xFFFFFFFE to 3 gives
    // 5.
    e[20] = static_cast<u32>(g_dispatch_static_hits) - e[20];
    e[21] = static_cast<u32>(g_dirty_ram_blocks_run) - e[21];
    e[22] = static_cast<u32>(exception_entries_total) - e[22];
    e[23] = g_debug_current_func_addr;
}

// ---- Instruction-log freeze and marker ----

PsxInsnLogEntry g_dirty_ram_insn_log = {};
u64 g_dirty_ram_insn_log_seq = 0;
PsxFlowLogEntry g_dirty_ram_flow_log = {};
u64 g_dirty_ram_flow_log_seq = 0;
PsxBlockLogEntry g_dirty_ram_block_log = {};
u64 g_dirty_ram_block_log_seq = 0;
u32 g_insn_freeze_addr = 0, g_insn_freeze_nth = 0, g_insn_freeze_count = 0;  // g_insn_log_frozen: fntrace

u32 g_insn_freeze_on_target = 0;
int g_freeze_snap_valid = 0;
u32 g_freeze_snap_pc = 0, g_freeze_snap_insn = 0, g_freeze_snap_tcb = 0, g_freeze_snap_gpr[32];
u32 g_insn_gate_lo = 0, g_insn_gate_hi = 0;
u32 g_ra_load_watch = 0;
int g_ra_load_snap_valid = 0;
u32 g_ra_load_snap_pc = 0, g_ra_load_snap_insn = 0, g_ra_load_snap_before_ra = 0, g_ra_load_snap_srcaddr = 0,
    g_ra_load_snap_gpr[32];
u32 g_s3_smear_lo = 0, g_s3_smear_hi = 0, g_s3_smear_excl = 0;
int g_s3_smear_valid = 0;
u32 g_s3_smear_pc = 0, g_s3_smear_insn = 0, g_s3_smear_old = 0, g_s3_smear_new = 0, g_s3_smear_tgt = 0,
    g_s3_smear_frame = 0;

// Address 0 arms nothing. Every candidate dispatch of the armed address counts, frozen or not;
// the nth raises the freeze (nth 0 never does).
void interp_diag_note_native_candidate(u32 physical_address) {
    const u32 armed = phys(g_insn_freeze_addr);
    // Only the armed address is masked; the argument must already be physical or it will not
    // match.
    if (armed == 0 || physical_address != armed) return;
    // Equality raises the freeze at one count only. Once past it, the count has to be set back
    // before the same nth can fire again.
    if (++g_insn_freeze_count == g_insn_freeze_nth) g_insn_log_frozen = 1;
}

// Overwrites the single log record and returns the frame number, or writes nothing and returns the
// freeze flag while frozen. A result of 1 can thus mean either frozen or frame 1.
u32 dirty_ram_log_marker(u32 pc, u32 word, int kind) {
    if (g_insn_log_frozen) return g_insn_log_frozen;
    g_dirty_ram_insn_log = {};
    g_dirty_ram_insn_log.seq = g_dirty_ram_insn_log_seq;
    g_dirty_ram_insn_log.pc = pc;
    g_dirty_ram_insn_log.insn = word;
    g_dirty_ram_insn_log.frame = frame_now();
    // Stores the kind relative to 56, so kind 60 is logged as 4.
    g_dirty_ram_insn_log.transferred = static_cast<u8>(kind - 56);
    ++g_dirty_ram_insn_log_seq;
    return frame_now();
}
