/*
 * Tests whether the emulated machine repeats itself from a snapshot. psx_selfcheck_finish_frame
 * counts frame boundaries and drives the phases, psx_selfcheck_poll_edge takes the snapshot at a
 * block edge in between, and psx_selfcheck_flush_load reloads it after the frame. A window goes
 * from WAITING through ARMING and RECORDING, then alternates RELOAD_WAIT and REPLAYING once per
 * replay, and returns to WAITING. Recorded frames land in s_rec and replayed ones in s_r1, the
 * reference for the next pass; the verdict rests on passes 2 and 3 alone. All state is file-level
 * and unlocked, and control operations go through the replaceable `ops` table.
 */
#include "runtime/savestate/selfcheck.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "psx_cpu.h"
#include "psx_cycles.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycle_scale.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/interp.h"
#include "runtime/cpu/ls_shadow.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/spu.h"
#include "runtime/gpu/gpu.h"
#include "runtime/hle/scheduler.h"
#include "runtime/hle/threads.h"
#include "runtime/host/session_services.h"
#include "runtime/native/overlay_loader.h"
#include "runtime/savestate/boot_state.h"
#include "runtime/savestate/requests.h"
#include "runtime/savestate/state_digest.h"

namespace {

// Sizes the per-frame arrays below. Init clamps s_span to it, so a frame index below s_span is in
// range.
constexpr u32 k_max_span = 120;
constexpr u32 k_ports = 8;
// Grace for both waits, the one for a snapshot edge and the one for a reload. The deadline test is
// strictly greater: a window armed at boundary 900 has deadline 910 and aborts at 911.
constexpr u32 k_arm_frames = 10;

// The numeric order matters, because the query functions test ranges such as RECORDING to
// REPLAYING. A new phase has to be placed with those ranges in mind.
enum Phase : int { OFF = 0, WAITING = 1, ARMING = 2, RECORDING = 3, RELOAD_WAIT = 4, REPLAYING = 5 };

// One frame's input and state digests. The pads are carried along for the replays and take no part
// in comparisons.
struct SelfcheckFrameRecord {
    PsxPadSample pads[k_ports];
    u32 core[NETPLAY_CORE_PARTS];  // cpu, clk, tim, ram, dirty, plugin, core
    u32 av, aux, cd, spad, dma;
    u32 sio[NETPLAY_SIO_PARTS];
};

// ---- The machine's operations ----
void machine_after_load(CPUState* cpu, u32 csv) {
    psx_cycles_resync_after_restore(cpu);
    interrupts_resync_after_restore();
    // Set after the interrupt resync, so that the snapshot's own distance from the last vblank is
    // what stays.
    interrupts_set_cycles_since_vblank(csv);
    overlay_loader_clear_lazy_miss();
    spu_cd_audio_reset();
    session_services().rb_snap_loaded();
    gpu_vblank_release_present_flush_guard();
    gpu_vblank_clear_deferred_present();
}

// Filled by position, so the entries must keep the order of the SelfcheckOps members. Several
// neighbours share a signature, and swapping them would still compile.
const SelfcheckOps k_machine = {
    [] { return psx_hle_scheduler_enabled(); },
    [] { return psx_netplay_active(); },
    [] { return fntrace_is_game_started() ? 1 : 0; },
    [] { return gpu_display_is_depth24() ? 1 : 0; },
    [] { return savestate_pending(); },
    [] { return psx_idle_skip_is_enabled() ? 1 : 0; },
    [] { g_idle_skip_enabled = 0; },
    [](int frozen) { overlay_loader_set_load_freeze(frozen); },
    [] { psx_scheduler_top_level_resume_clear(); },
    [](u32 pc) { return psx_is_dispatchable(pc); },
    [] { return psx_last_irq_check_pc(); },
    [] { return psx_compiled_irq_resume_pc(); },
    [] { return g_psx_ram_size; },
    boot_state_save_buffer_raw,
    boot_state_load_buffer,
    boot_state_capture_raw,
    boot_state_load_buffer_quiet,
    machine_after_load,
    [](u32 pc) { psx_scheduler_resume_at(pc); },
    [](u32 port, const PsxPadSample* pad) { psx_pad_apply_to_sio(port, pad); },
    [] { return psx_cycle_count; },
    [] { return interrupts_get_cycles_since_vblank(); },
    [] { return s_frame_count; },
    [](u64 f) { s_frame_count = f; },
    [](const char* label) { interrupts_log_last_vblank_irqctx(label); },
};
// Never null, since psx_selfcheck_set_ops turns null into the machine's table; callers use it
// unchecked.
const SelfcheckOps* ops = &k_machine;

// ---- Module state ----
int s_phase = OFF;
u32 s_interval = 600, s_span = 32, s_prime = 1, s_mash_rate = 75, s_mash_rng = 12648430u;
int s_fault = 0, s_mash = 0;
CPUState* s_cpu = nullptr;
u32 s_bios_checksum = 0, s_entry_pc = 0;
// s_boundary keeps rising through replays, unlike the host frame number, which each reload sets
// back. Deadlines and the next window are therefore measured in boundaries.
u32 s_boundary = 0, s_next_window = 0, s_arm_deadline = 0, s_window_no = 0, s_windows_pass = 0,
    s_windows_fail = 0;
// Owned here and released with std::free, so the save operation has to hand out malloc memory.
u8* s_blob = nullptr;
size_t s_blob_len = 0;
// Kept beside the blob: the boundary from which record indexes are counted, and the vblank
// distance and host frame number that each reload puts back.
u32 s_snap_boundary = 0, s_snap_csv = 0;
u64 s_snap_host_frame = 0;
int s_load_after_present = 0;
// Pads noted since the last boundary. They are cleared at each boundary of the recording, so a
// port without a new note stays invalid for that frame.
PsxPadSample s_staged[k_ports];
// s_rec holds the recorded span and s_r1 the reference replay. Pass 1 fills s_r1; pass 2 compares
// with it and then overwrites it, so pass 3 is measured against pass 2.
SelfcheckFrameRecord s_rec[k_max_span], s_r1[k_max_span];
u32 s_r1_gpr[k_max_span][32];
u64 s_r1_cyc[k_max_span];
u32 s_r1_csv[k_max_span], s_r1_pc[k_max_span];
// s_pass numbers the counted replays 1 to 3 and stays 0 through warm-up, whose remaining rounds
// are in s_prime_left.
u32 s_replay_idx = 0, s_pass = 0, s_prime_left = 0;
int s_warming = 0;
u32 s_drift = 0, s_drift_first_idx = 0;
char s_drift_parts[128];
// The cold counter compares pass 1 with pass 2, s_mismatches pass 2 with pass 3. A first index is
// set only by the first mismatch of its kind.
u32 s_cold_mismatches = 0, s_cold_first_idx = 0, s_mismatches = 0, s_first_bad_idx = 0;
SelfcheckFrameRecord s_post_load_r1;
u32 s_post_load_r1_gpr[32], s_post_load_r1_pc = 0;
u64 s_post_load_r1_cyc = 0, s_post_load_r1_host_frame = 0;
int s_post_load_r1_valid = 0;
u16 s_mash_word = 0xFFFF;
// The latch starts at a value no early boundary has, so the first call draws a word even at
// boundary 0.
u32 s_mash_hold_left = 0, s_mash_latched_boundary = 0xFFFFFFFFu, s_mash_edges = 0;
// The machine as it was before a reload, put back when the reload fails half-way.
u8* s_undo = nullptr;
size_t s_undo_capacity = 0;

// The pool that mash draws from. The start bit 0x0008 is left out because it has its own draw,
// with a chance of 8 in 100.
constexpr u16 sc_mash_bits[12] = {0x0010, 0x0040, 0x0080, 0x0020, 0x1000, 0x2000,
                                  0x4000, 0x8000, 0x0400, 0x0800, 0x0100, 0x0200};

// ---- Settings ----
u32 env_u32(const char* name, u32 fallback) {
    const char* v = psx_env_str(name);
    // strtoull accepts a minus sign and wraps the value, so -1 would come out huge; such text
    // gives the fallback instead.
    if (!v || !*v || *v == '-') return fallback;
    errno = 0;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(v, &end, 10);
    if (end == v || errno != 0) return fallback;
    // Saturates instead of wrapping: 5000000000 becomes 0xFFFFFFFF, which a caller's clamp can
    // then bring down to its own limit. Text after the digits is ignored.
    return n > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(n);
}
u32 clamp_u32(u32 v, u32 lo, u32 hi) { return v < lo ? lo : v > hi ? hi : v; }

// ---- Records ----
void compute_record(SelfcheckFrameRecord* r) {
    std::memset(r, 0, sizeof *r);
    CPUState copy = *s_cpu;
    // Keeps the program counter out of the CPU digest, on a copy so the live one is untouched.
    // Differing values are reported separately, as raw_pc or post_load PC.
    copy.pc = 0;
    netplay_core_digest_parts(&copy, r->core);
    r->av = netplay_av_digest();
    r->aux = netplay_aux_digest();
    r->cd = netplay_cdrom_digest();
    r->spad = netplay_spad_digest();
    r->dma = netplay_dma_digest();
    netplay_sio_digest_parts(r->sio);
}

// The differing parts, named in fixed order into `text` (128 bytes); returns their number.
int compare_records(const SelfcheckFrameRecord& a, const SelfcheckFrameRecord& b, char* text) {
    // The plugin and core entries of `core` are not compared; the core value is only printed in
    // the report lines.
    const struct {
        const char* name;
        u32 x, y;
    } parts[] = {
        {"cpu", a.core[0], b.core[0]}, {"clk", a.core[1], b.core[1]},   {"tim", a.core[2], b.core[2]},
        {"ram", a.core[3], b.core[3]}, {"dirty", a.core[4], b.core[4]}, {"av", a.av, b.av},
        {"aux", a.aux, b.aux},         {"cd", a.cd, b.cd},               {"spad", a.spad, b.spad},
        {"dma", a.dma, b.dma},         {"sioR", a.sio[0], b.sio[0]},     {"sioP", a.sio[1], b.sio[1]},
        {"sioM", a.sio[2], b.sio[2]},  {"sioT", a.sio[3], b.sio[3]},
    };
    text[0] = '\0';
    size_t used = 0;
    int n = 0;
    for (const auto& p : parts) {
        if (p.x == p.y) continue;
        const int w = std::snprintf(text + used, 128 - used, "%s%s", n ? "," : "", p.name);
        // Capped at 127 so the remaining size never reaches zero. All fourteen names with their
        // commas take 60 characters, well inside the buffer.
        if (w > 0) used = used + static_cast<size_t>(w) < 128 ? used + static_cast<size_t>(w) : 127;
        ++n;
    }
    return n;
}

// Lists registers as stored/current and stops after twelve. An entry such as r31=00000001/00000002
// takes at most 22 characters with its space, so twelve need no more than 264 of the 512 bytes and
// `used` cannot pass the end.
void dump_gpr(const char* label, const u32 stored[32], const CPUState* cpu) {
    char list[512];
    list[0] = '\0';
    size_t used = 0;
    int listed = 0;
    const char* suffix = "";
    for (int r = 0; r < 32; ++r) {
        if (stored[r] == cpu->gpr[r]) continue;
        if (listed == 12) break;
        const int w = std::snprintf(list + used, sizeof list - used, "%sr%d=%08x/%08x", listed ? " " : "", r,
                                    stored[r], cpu->gpr[r]);
        if (w > 0) used += static_cast<size_t>(w);
        if (++listed == 12) suffix = " ...";
    }
    std::fprintf(stderr, "halcyne: selfcheck %s gpr_diff n=%d %s%s\n", label, listed, listed ? list : "(none)",
                 suffix);
}

void free_snapshot() {
    std::free(s_blob);
    s_blob = nullptr;
    s_blob_len = 0;
}

// The interval runs from the end of a window, not its start: with 120, a window ending at boundary
// 920 is followed by one from 1040 on.
void end_window() {
    s_phase = WAITING;
    s_next_window = s_boundary + s_interval;
}

// Ends a window without a verdict, so neither the pass nor the fail count moves. The overlay
// freeze set by arming has to be lifted here, or it would last into normal play.
void abort_window(const char* reason) {
    std::fprintf(stderr, "halcyne: selfcheck win#%u aborted (%s)\n", s_window_no, reason);
    free_snapshot();
    ops->overlay_freeze(0);
    s_load_after_present = 0;
    s_warming = 0;
    end_window();
}

// Only marks the reload, because the machine's resume never returns: jumping from inside
// psx_selfcheck_finish_frame would cut off the rest of the host's frame. The arming deadline is
// reused to limit this wait.
void request_reload() {
    s_phase = RELOAD_WAIT;
    s_load_after_present = 1;
    s_arm_deadline = s_boundary + k_arm_frames;
}

void keep_r1(u32 idx, const SelfcheckFrameRecord& cur, const CPUState* cpu) {
    s_r1[idx] = cur;
    // compute_record left the pads zeroed, so the recorded ones are filled in here.
    std::memcpy(s_r1[idx].pads, s_rec[idx].pads, sizeof s_rec[idx].pads);
    std::memcpy(s_r1_gpr[idx], cpu->gpr, sizeof s_r1_gpr[idx]);
    s_r1_cyc[idx] = ops->cycle_count();
    s_r1_csv[idx] = ops->cycles_since_vblank();
    s_r1_pc[idx] = cpu->pc;
}

// Runs before the pass counter moves, hence the plus one: the first counted reload prints pass=1,
// while warm-up reloads print pass=0. These values come straight from the machine and not through
// `ops`.
void print_load_line(const char* via) {
    u64 bless[8] = {};
    psx_kernel_bless_stats(bless);
    std::fprintf(stderr,
                 "halcyne: selfcheck win#%u load ambient pre pass=%d via=%s dirty_resume=%08x irq_resume=%08x "
                 "irq_chk_pc=%08x irq_chk_cyc=%llu tot_chk=%llu fast_m=%u code_gen=%u stores=%llu irqctx=%llu "
                 "ls_sup=%d ls_mode=%d idle_skip=%d ovl=%d txt_div=%u kb_clean=%llu kb_mism=%llu\n",
                 s_window_no, s_warming ? 0 : static_cast<int>(s_pass + 1), via, g_dirty_safe_resume_pc,
                 psx_compiled_irq_resume_pc(), psx_last_irq_check_pc(),
                 static_cast<unsigned long long>(psx_last_irq_check_cycle()),
                 static_cast<unsigned long long>(psx_interrupt_total_checks()),
                 static_cast<u32>(psx_interrupt_fast_maintenance()), g_dirty_ram_code_gen,
                 static_cast<unsigned long long>(g_guest_store_count), static_cast<unsigned long long>(g_irqctx_seq),
                 static_cast<int>(g_ls_suppress_record), static_cast<int>(g_ls_mode), g_idle_skip_enabled,
                 overlay_loader_registered_count(), dirty_ram_text_diverged_pages(),
                 static_cast<unsigned long long>(bless[1]), static_cast<unsigned long long>(bless[2]));
}

// Examines the state right after a load, before the guest runs on. Pass 1 stores it, and passes 2
// and 3 are compared with it, which separates a difference made by loading from one made by
// running. The result is printed but does not enter the verdict.
void post_load(CPUState* cpu) {
    SelfcheckFrameRecord cur;
    compute_record(&cur);
    const u64 cyc = ops->cycle_count();
    const u64 host_f = ops->host_frame();
    if (s_pass == 1) {
        s_post_load_r1 = cur;
        std::memcpy(s_post_load_r1_gpr, cpu->gpr, sizeof s_post_load_r1_gpr);
        s_post_load_r1_pc = cpu->pc;
        s_post_load_r1_cyc = cyc;
        s_post_load_r1_host_frame = host_f;
        s_post_load_r1_valid = 1;
        std::fprintf(stderr,
                     "halcyne: selfcheck win#%u replay#1 begin pc=0x%08x span=%u post_load core=%08x ram=%08x "
                     "cpu=%08x clk=%08x cyc=%llu host_f=%llu ovl=%d freeze=%d\n",
                     s_window_no, cpu->pc, s_span, cur.core[NETPLAY_PART_CORE], cur.core[NETPLAY_PART_RAM],
                     cur.core[NETPLAY_PART_CPU], cur.core[NETPLAY_PART_CLK], static_cast<unsigned long long>(cyc),
                     static_cast<unsigned long long>(host_f), overlay_loader_registered_count(),
                     overlay_loader_load_frozen());
        return;
    }
    if (!s_post_load_r1_valid) return;
    char parts[128];
    const SelfcheckFrameRecord& ref = s_post_load_r1;
    const int n = compare_records(ref, cur, parts);
    std::fprintf(stderr,
                 "halcyne: selfcheck win#%u replay#%d begin pc=0x%08x span=%u post_load %s parts=%s core=%08x/%08x "
                 "ram=%08x/%08x cpu=%08x/%08x clk=%08x/%08x cyc=%llu/%llu host_f=%llu/%llu ovl=%d freeze=%d\n",
                 s_window_no, static_cast<int>(s_pass), cpu->pc, s_span, n ? "MISMATCH" : "MATCH", n ? parts : "-",
                 ref.core[NETPLAY_PART_CORE], cur.core[NETPLAY_PART_CORE], ref.core[NETPLAY_PART_RAM],
                 cur.core[NETPLAY_PART_RAM], ref.core[NETPLAY_PART_CPU], cur.core[NETPLAY_PART_CPU],
                 ref.core[NETPLAY_PART_CLK], cur.core[NETPLAY_PART_CLK],
                 static_cast<unsigned long long>(s_post_load_r1_cyc), static_cast<unsigned long long>(cyc),
                 static_cast<unsigned long long>(s_post_load_r1_host_frame), static_cast<unsigned long long>(host_f),
                 overlay_loader_registered_count(), overlay_loader_load_frozen());
    char label[48];
    if (n) {
        std::snprintf(label, sizeof label, "win#%u post_load", s_window_no);
        dump_gpr(label, s_post_load_r1_gpr, cpu);
    } else if (std::memcmp(s_post_load_r1_gpr, cpu->gpr, sizeof s_post_load_r1_gpr) != 0) {
        std::snprintf(label, sizeof label, "win#%u post_load_gpr", s_window_no);
        dump_gpr(label, s_post_load_r1_gpr, cpu);
    }
    if (cpu->pc != s_post_load_r1_pc)
        std::fprintf(stderr, "halcyne: selfcheck win#%u post_load PC 0x%08x vs 0x%08x\n", s_window_no,
                     s_post_load_r1_pc, cpu->pc);
}

// Loads the snapshot and resumes the guest from it. Since the final resume does not return on the
// real machine, phase, indexes and counters must all be set before that call.
void reload(CPUState* cpu, const char* via) {
    s_load_after_present = 0;
    print_load_line(via);
    // A load can fail after it began to apply; the copy taken here puts the machine back then.
    size_t undo_len = 0;
    const bool undo = ops->capture(cpu, s_bios_checksum, s_entry_pc, &s_undo, &s_undo_capacity, &undo_len) != 0;
    if (!ops->load(s_blob, s_blob_len, s_bios_checksum, s_entry_pc, cpu)) {
        if (undo) ops->restore(s_undo, undo_len, s_bios_checksum, s_entry_pc, cpu);
        abort_window("snap load failed");
        return;
    }
    ops->after_load(cpu, s_snap_csv);
    ops->set_host_frame(s_snap_host_frame);
    s_replay_idx = 0;
    s_cpu = cpu;
    if (s_warming) {
        s_phase = REPLAYING;
        std::fprintf(stderr, "halcyne: selfcheck win#%u ambient-prime begin pc=0x%08x span=%u via=%s\n", s_window_no,
                     cpu->pc, s_span, via);
    } else {
        // Clears the results of an earlier window. Warm-up leaves s_pass at 0, so this runs before
        // the first counted replay whether or not there was a warm-up.
        if (s_pass == 0) {
            s_drift = s_drift_first_idx = 0;
            s_drift_parts[0] = '\0';
            s_cold_mismatches = s_cold_first_idx = 0;
            s_mismatches = s_first_bad_idx = 0;
            s_post_load_r1_valid = 0;
        }
        ++s_pass;
        s_phase = REPLAYING;
        post_load(cpu);
    }
    ops->resume_at(cpu->pc);
}

bool candidate_ok(u32 pc) {
    if (!ops->dispatchable(pc) || (pc & 3) != 0) return false;
    // These are MIPS exception vectors; resuming there would enter a handler as if a new exception
    // had just been raised.
    if (pc == 0x80000000u || pc == 0x80000080u || pc == 0xBFC00180u) return false;
    // The BIOS ROM, 0xBFC00000 to 0xBFCFFFFF, is accepted before the RAM test, which its physical
    // address 0x1FC00000 would not pass.
    if ((pc >> 20) == 0xBFC) return true;
    // Dropping the segment bits makes mirrored addresses equal: 0x80010000 and 0xA0010000 both
    // give 0x10000. The lowest 4 KB are refused, which also rules out a candidate of zero.
    const u32 phys = pc & 0x1FFFFFFFu;
    return phys >= 0x1000 && phys < ops->ram_size();
}

// Tries the edge's own address first and the others as fallbacks, which the log marks as picked.
// When none fits, the phase stays ARMING and the next edge tries again.
void take_snapshot(CPUState* cpu, u32 check_pc) {
    const u32 candidates[5] = {check_pc, ops->last_irq_check_pc(), ops->compiled_irq_resume_pc(), cpu->gpr[31],
                               cpu->pc};
    const u32* chosen = nullptr;
    // Taken by reference, so `chosen` points into the array and not at a loop variable that ends
    // with each turn.
    for (const u32& c : candidates)
        if (candidate_ok(c)) {
            chosen = &c;
            break;
        }
    if (!chosen) return;  // the arming deadline ends the window
    // The chosen address goes into the saved copy only; the running CPU keeps its own pc.
    CPUState copy = *cpu;
    copy.pc = *chosen;
    free_snapshot();
    if (!ops->save(&copy, s_bios_checksum, s_entry_pc, &s_blob, &s_blob_len)) {
        free_snapshot();
        abort_window("snap save failed");
        return;
    }
    s_snap_boundary = s_boundary;
    s_snap_csv = ops->cycles_since_vblank();
    s_snap_host_frame = ops->host_frame();
    // Leaving ARMING also keeps later edges from replacing this snapshot.
    s_phase = RECORDING;
    std::fprintf(stderr, "halcyne: selfcheck win#%u snap boundary=%u pc=0x%08x bytes=%zu span=%u csv=%u host_f=%llu%s\n",
                 s_window_no, s_boundary, *chosen, s_blob_len, s_span, s_snap_csv,
                 static_cast<unsigned long long>(s_snap_host_frame), *chosen != check_pc ? " (picked)" : "");
}

void replay_frame() {
    const u32 idx = s_replay_idx;
    // Pads go in before the digest, as in the recording, where the digest was taken with the
    // frame's pads already applied. The type is changed on a copy, so the record keeps the
    // original.
    for (u32 port = 0; port < k_ports; ++port) {
        PsxPadSample pad = s_rec[idx].pads[port];
        if (!pad.valid) continue;
        if (pad.type >= 4) pad.type = 0;
        ops->apply_pad(port, &pad);
    }
    SelfcheckFrameRecord cur;
    compute_record(&cur);
    const CPUState* cpu = s_cpu;
    char parts[128];
    char label[48];
    if (s_warming) {
        // Warm-up replays only run the span.
    } else if (s_pass == 1) {
        keep_r1(idx, cur, cpu);
        // The short circuit lets the counter move only on a mismatch, and only the first one
        // stores its index and parts.
        if (compare_records(s_rec[idx], cur, parts) && s_drift++ == 0) {
            s_drift_first_idx = idx;
            std::snprintf(s_drift_parts, sizeof s_drift_parts, "%s", parts);
        }
    } else if (s_pass == 2) {
        if (compare_records(s_r1[idx], cur, parts)) {
            if (s_cold_mismatches++ == 0) {
                s_cold_first_idx = idx;
                std::fprintf(stderr, "halcyne: selfcheck win#%u COLD idx=%u parts=%s raw_pc=%08x/%08x\n",
                             s_window_no, idx, parts, s_r1_pc[idx], cpu->pc);
                std::snprintf(label, sizeof label, "win#%u cold idx=%u", s_window_no, idx);
                dump_gpr(label, s_r1_gpr[idx], cpu);
                ops->log_vblank_irqctx(label);
            }
        }
        // Must follow the comparison, because it overwrites the very entry just compared with.
        keep_r1(idx, cur, cpu);
    } else {
        if (compare_records(s_r1[idx], cur, parts)) {
            const SelfcheckFrameRecord& a = s_r1[idx];
            // The difference is computed unsigned and printed as signed, so a replay that ran
            // short shows as negative: 900 cycles against 1000 gives -100.
            const u64 cyc = ops->cycle_count();
            std::fprintf(stderr,
                         "halcyne: selfcheck win#%u DIVERGE idx=%u parts=%s core=%08x/%08x ram=%08x/%08x "
                         "cpu=%08x/%08x clk=%08x/%08x av=%08x/%08x cd=%08x/%08x sioT=%08x/%08x cyc=%llu/%llu "
                         "d_cyc=%lld csv=%u/%u host_f=%llu raw_pc=%08x/%08x\n",
                         s_window_no, idx, parts, a.core[6], cur.core[6], a.core[3], cur.core[3], a.core[0],
                         cur.core[0], a.core[1], cur.core[1], a.av, cur.av, a.cd, cur.cd, a.sio[3], cur.sio[3],
                         static_cast<unsigned long long>(s_r1_cyc[idx]), static_cast<unsigned long long>(cyc),
                         static_cast<long long>(cyc - s_r1_cyc[idx]), s_r1_csv[idx], ops->cycles_since_vblank(),
                         static_cast<unsigned long long>(ops->host_frame()), s_r1_pc[idx], cpu->pc);
            if (s_mismatches++ == 0) {
                s_first_bad_idx = idx;
                std::snprintf(label, sizeof label, "win#%u idx=%u", s_window_no, idx);
                dump_gpr(label, s_r1_gpr[idx], cpu);
                ops->log_vblank_irqctx(label);
            }
        }
    }
    // Everything below runs once per replay, after the last frame of the span.
    if (++s_replay_idx < s_span) return;

    if (s_warming) {
        // The zero test keeps the decrement from wrapping. With two warm-ups the count goes from 2
        // to 1, which prints 1 left, and then to 0, which starts the counted replays.
        if (s_prime_left == 0 || --s_prime_left == 0) {
            std::fprintf(stderr, "halcyne: selfcheck win#%u ambient-prime done — starting counted resims\n",
                         s_window_no);
            s_warming = 0;
            s_pass = 0;
        } else {
            std::fprintf(stderr, "halcyne: selfcheck win#%u ambient-prime pass done (%u left)\n", s_window_no,
                         s_prime_left);
        }
        request_reload();
        return;
    }
    if (s_pass == 1) {
        if (s_fault) {
            // Flips a bit in the stored reference, not in the machine, at the middle of the span:
            // index 4 for span 8. Pass 2 reports it as a cold mismatch and then overwrites the
            // entry, so the window can still pass.
            s_r1[s_span / 2].core[NETPLAY_PART_RAM] ^= 1u;
            std::fprintf(stderr, "halcyne: selfcheck win#%u fault injected idx=%u\n", s_window_no, s_span / 2);
        }
        request_reload();
        return;
    }
    if (s_pass == 2) {
        request_reload();
        return;
    }
    char drift[192];
    if (s_drift)
        std::snprintf(drift, sizeof drift, "restore-drift %u/%u (first idx=%u parts=%s)", s_drift, s_span,
                      s_drift_first_idx, s_drift_parts);
    else std::snprintf(drift, sizeof drift, "restore-drift 0/%u", s_span);
    // Restore drift and cold mismatches are information only; a window with either still passes
    // when passes 2 and 3 agree.
    if (s_mismatches == 0) {
        ++s_windows_pass;
        std::fprintf(stderr,
                     "halcyne: selfcheck win#%u PASS warm-resim(#2vs#3) %u/%u; cold(#1vs#2) mismatched=%u/%u; %s "
                     "(pass=%u fail=%u)",
                     s_window_no, s_span, s_span, s_cold_mismatches, s_span, drift, s_windows_pass, s_windows_fail);
    } else {
        ++s_windows_fail;
        std::fprintf(stderr,
                     "halcyne: selfcheck win#%u FAIL warm-resim(#2vs#3) mismatched=%u/%u first_idx=%u; cold(#1vs#2) "
                     "mismatched=%u/%u first_idx=%u; %s (pass=%u fail=%u)",
                     s_window_no, s_mismatches, s_span, s_first_bad_idx, s_cold_mismatches, s_span, s_cold_first_idx,
                     drift, s_windows_pass, s_windows_fail);
    }
    if (s_mash) std::fprintf(stderr, " mash_edges=%u", s_mash_edges);
    std::fputc('\n', stderr);
    // No further reload follows, so play goes on from the end of pass 3.
    ops->overlay_freeze(0);
    free_snapshot();
    s_load_after_present = 0;
    end_window();
}

bool enabled_hook() { return s_phase != OFF; }

// An xorshift generator. Zero would map to itself for good, hence the substitute here and the seed
// check in init.
u32 mash_next() {
    u32 x = s_mash_rng;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    if (x == 0) x = 0xA5A5A5A5u;
    s_mash_rng = x;
    return x;
}

}  // namespace

// Keeps the pointer and not a copy, so a test's table must live until it is replaced.
void psx_selfcheck_set_ops(const SelfcheckOps* o) { ops = o ? o : &k_machine; }
const SelfcheckOps& psx_selfcheck_machine_ops() { return k_machine; }

// The hooks are installed even when the check stays off; the enabled hook then answers false
// because the phase is OFF.
void psx_selfcheck_init(CPUState* cpu, u32 bios_checksum, u32 entry_pc) {
    g_psx_state_hooks.selfcheck_enabled = enabled_hook;
    g_psx_state_hooks.selfcheck_poll = psx_selfcheck_poll_edge;
    const char* on = psx_env_str("PSX_RB_SELFCHECK");
    if (!on || !*on || *on == '0') return;
    if (!ops->hle_scheduler()) {
        std::fprintf(stderr, "halcyne: selfcheck disabled — requires the HLE scheduler (rewind longjmp)\n");
        return;
    }
    s_cpu = cpu;
    s_bios_checksum = bios_checksum;
    s_entry_pc = entry_pc;
    s_interval = clamp_u32(env_u32("PSX_RB_SELFCHECK_INTERVAL", 600), 120, 1000000);
    s_span = clamp_u32(env_u32("PSX_RB_SELFCHECK_SPAN", 32), 4, k_max_span);
    s_fault = env_u32("PSX_RB_SELFCHECK_FAULT", 0) != 0;
    s_prime = clamp_u32(env_u32("PSX_RB_SELFCHECK_PRIME", 1), 0, 4);
    s_mash = env_u32("PSX_RB_SELFCHECK_MASH", 0) != 0;
    s_mash_rate = clamp_u32(env_u32("PSX_RB_SELFCHECK_MASH_RATE", 75), 1, 100);
    s_mash_rng = env_u32("PSX_RB_SELFCHECK_MASH_SEED", 12648430u);
    if (s_mash_rng == 0) s_mash_rng = 1;
    s_mash_word = 0xFFFF;
    s_mash_hold_left = 0;
    s_mash_latched_boundary = 0xFFFFFFFFu;
    s_mash_edges = 0;
    s_phase = WAITING;
    // The first window opens no earlier than boundary 900, whatever the interval.
    s_next_window = 900;
    if (ops->idle_skip_on()) {
        ops->idle_skip_off();
        std::fprintf(stderr, "halcyne: selfcheck — idle_skip forced off\n");
    }
    std::fprintf(stderr, "halcyne: selfcheck enabled interval=%u span=%u fault=%d prime=%u mash=%d rate=%u seed=%u\n",
                 s_interval, s_span, s_fault, s_prime, s_mash, s_mash_rate, s_mash_rng);
}

int psx_selfcheck_defer_present() { return s_phase >= ARMING && s_phase <= REPLAYING; }
int psx_selfcheck_resim_active() { return s_phase >= RECORDING && s_phase <= REPLAYING; }
int psx_selfcheck_input_locked() { return s_phase >= RECORDING && s_phase <= REPLAYING; }
int psx_selfcheck_replay_input() { return s_phase >= RELOAD_WAIT && s_phase <= REPLAYING; }

// Notes count while arming too, because the snapshot falls in the middle of a frame whose pads may
// already have been applied. Ports from 8 up are dropped.
void psx_selfcheck_note_pad(u32 port, u16 buttons, u8 lx, u8 ly, u8 rx, u8 ry, u8 type) {
    if ((s_phase != ARMING && s_phase != RECORDING) || port >= k_ports) return;
    s_staged[port] = PsxPadSample{buttons, {lx, ly, rx, ry}, type, 1};
}

// Gives the same word to every call within one frame; a new decision needs a new boundary. During
// replays it answers 0, since those use the recorded pads.
int psx_selfcheck_mash_override(u16* word) {
    if (!s_mash || s_phase < WAITING || s_phase > RECORDING) return 0;
    if (s_boundary != s_mash_latched_boundary) {
        s_mash_latched_boundary = s_boundary;
        if (s_mash_hold_left > 0) {
            --s_mash_hold_left;
        } else {
            const u16 before = s_mash_word;
            // The order of the draws is part of the result: a seed reproduces the same words only
            // while this sequence stays as it is.
            if (mash_next() % 100 < s_mash_rate) {
                const u32 extra = mash_next() % 3;
                u16 pressed = sc_mash_bits[mash_next() % 12];
                for (u32 i = 0; i < extra; ++i) pressed |= sc_mash_bits[mash_next() % 12];
                if (mash_next() % 100 < 8) pressed |= 0x0008;  // start
                // Active low, so a pressed 0x0010 becomes 0xFFEF. The hold of 1 to 3 makes the
                // word last 2 to 4 frames in all.
                s_mash_word = static_cast<u16>(~pressed);
                s_mash_hold_left = mash_next() % 3 + 1;
            } else {
                s_mash_word = 0xFFFF;
                s_mash_hold_left = mash_next() % 3;
            }
            if (s_mash_word != before) ++s_mash_edges;
        }
    }
    if (word) *word = s_mash_word;
    return 1;
}

// A reload marked for after the present is left alone here and done by psx_selfcheck_flush_load.
void psx_selfcheck_poll_edge(CPUState* cpu, u32 check_pc) {
    if (!cpu || ops->netplay_active()) return;
    if (s_phase == ARMING) {
        take_snapshot(cpu, check_pc);
    } else if (s_phase == RELOAD_WAIT && !s_load_after_present) {
        if (s_blob) reload(cpu, "poll");
        else abort_window("no snap blob");
    }
}

void psx_selfcheck_flush_load() {
    if (s_phase != RELOAD_WAIT || !s_load_after_present || ops->netplay_active()) return;
    if (!s_blob) abort_window("no snap blob");
    else if (!s_cpu) abort_window("load with null cpu");
    else reload(s_cpu, "present");
}

void psx_selfcheck_finish_frame(int hold) {
    if (s_phase == OFF) return;
    // Netplay ends the check for good: only psx_selfcheck_init can leave OFF again.
    if (ops->netplay_active()) {
        std::fprintf(stderr, "halcyne: selfcheck off (netplay active)\n");
        free_snapshot();
        ops->overlay_freeze(0);
        s_phase = OFF;
        return;
    }
    if (s_phase == REPLAYING) ops->top_level_resume_clear();
    ++s_boundary;
    switch (s_phase) {
    case WAITING:
        // A window that is due but blocked is not dropped; the next boundary asks again.
        if (s_boundary >= s_next_window && !hold && ops->game_started() && !ops->display_depth24() &&
            !ops->savestate_pending()) {
            ++s_window_no;
            std::memset(s_staged, 0, sizeof s_staged);
            ops->overlay_freeze(1);
            s_phase = ARMING;
            s_arm_deadline = s_boundary + k_arm_frames;
        }
        break;
    case ARMING:
        // Pads of a frame that brought no snapshot do not belong to the span.
        std::memset(s_staged, 0, sizeof s_staged);
        if (s_boundary > s_arm_deadline) abort_window("no BB-edge save opportunity");
        break;
    case RECORDING: {
        if (ops->savestate_pending()) {
            abort_window("user savestate during record");
            break;
        }
        // With the snapshot at boundary 900 and span 4, boundaries 901 to 904 give i = 1 to 4 and
        // fill records 0 to 3; the replay is requested at 904.
        const u32 i = s_boundary - s_snap_boundary;
        if (i >= 1 && i <= s_span) {
            SelfcheckFrameRecord& r = s_rec[i - 1];
            compute_record(&r);
            // Copied after compute_record, which zeroes the whole record first.
            std::memcpy(r.pads, s_staged, sizeof s_staged);
        }
        std::memset(s_staged, 0, sizeof s_staged);
        if (i >= s_span) {
            s_pass = 0;
            s_prime_left = s_prime;
            s_warming = s_prime != 0;
            request_reload();
        }
        break;
    }
    case RELOAD_WAIT:
        if (s_boundary > s_arm_deadline) abort_window("no BB-edge load opportunity");
        break;
    case REPLAYING:
        if (ops->savestate_pending()) abort_window("user savestate during replay");
        else if (s_replay_idx >= s_span) end_window();
        else replay_frame();
        break;
    default: break;
    }
}

// Leaves the operations table and the installed hooks alone; a test has to put those back itself.
void psx_selfcheck_reset_for_tests() {
    free_snapshot();
    s_phase = OFF;
    s_interval = 600;
    s_span = 32;
    s_prime = 1;
    s_mash_rate = 75;
    s_mash_rng = 12648430u;
    s_fault = s_mash = 0;
    s_cpu = nullptr;
    s_bios_checksum = s_entry_pc = 0;
    s_boundary = s_next_window = s_arm_deadline = s_window_no = s_windows_pass = s_windows_fail = 0;
    s_load_after_present = 0;
    s_replay_idx = s_pass = s_prime_left = 0;
    s_warming = 0;
    s_post_load_r1_valid = 0;
    s_mash_word = 0xFFFF;
    s_mash_hold_left = 0;
    s_mash_latched_boundary = 0xFFFFFFFFu;
    s_mash_edges = 0;
    std::memset(s_staged, 0, sizeof s_staged);
}
