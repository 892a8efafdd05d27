// RAM dispatch: for a guest address in RAM, decide between generated code, a native shard, a
// plugin hook and interpretation; interpret until native code is reachable again, keeping
// interrupts deliverable. Also the call hand-over of JAL/JALR, the call contract, the interrupt
// pumps and span execution.
//
// Escapes (thread switches, exception returns) may leave these frames by a non-local jump, so
// nothing here relies on destructors: every way out restores state explicitly.
#include <cstdlib>
#include <cstring>

#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/cpu/interp.h"
#include "runtime/cpu/interp_diag.h"
#include "runtime/cpu/interp_internal.h"
#include "runtime/cpu/ls_shadow.h"
#include "runtime/cpu/segment_miss.h"
#include "runtime/cpu/traps.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/hle/scheduler.h"
#include "runtime/isa/mips_decode.h"

// Tries the quickest way to run a guest address first and falls back to interpreting one block at
// a time. Outside a span, a dispatch asks for a generated function, then a native shard, then the
// plugin hooks, and polls interrupts before it interprets. Call-outs go through the same
// candidates and then check the return address and stack pointer; a mismatch raises
// g_psx_call_bail, which travels outward until a frame recognises its own return. In these
// hand-overs a zero cpu->pc means "returned as expected" and a nonzero one says where to go on, so
// it is cleared before each attempt.
u32 g_dirty_interp_chain_target = 0;
// Set by dispatch_nonlocal_call just before it returns (11 bail, 12 left a PC, 13 returned) and
// read back by callret_code. A later nonlocal call overwrites it, so it describes the latest one
// to finish.
u32 g_nl_exit_code = 0;

u64 g_dirty_ram_blocks_run = 0, g_dirty_window_dispatches = 0, g_dirty_ram_native_handoffs = 0,
    g_dirty_ram_guard_yields = 0, g_dirty_pump_count = 0, g_dirty_pump_max_gap_insns = 0, g_pczero_count = 0,
    g_sentinel_reach_dirty = 0, g_dirty_ram_unsupported_midblock = 0;
u32 g_dirty_ram_last_unsupported_pc = 0, g_dirty_ram_last_unsupported_insn = 0, g_dirty_ram_last_unsupported_entry = 0,
    g_dirty_ram_last_unsupported_entry_ra = 0, g_dirty_ram_last_unsupported_entry_sp = 0;
const char* g_dirty_ram_last_unsupported_reason = nullptr;
u64 g_dirty_ram_last_unsupported_insns = 0;
// These describe the first dispatch that ended with a zero PC. g_pczero_latched keeps later ones
// from overwriting them, while g_pczero_count goes on counting.
u32 g_pczero_ra = 0, g_pczero_addr = 0, g_pczero_in_exc = 0, g_pczero_dirty_safe = 0, g_pczero_latched = 0;
u32 g_pczero_async_rfe = 0;

DirtyRamPcStat g_dirty_ram_pc_table[PSX_DIRTY_PC_TABLE_SIZE];

namespace {

// dispatch_end compares with "greater than", so its pump comes once at least 4096 instructions
// have gone by since the last one.
constexpr u64 k_pump_gap = 4095;

i32 s_recursion_limit = -1;
bool s_recursion_tripped = false;
i32 s_entry_poll = -1;
u32 s_interp_entry_poll = 0;

// Physical bounds of the running span, upper bound exclusive. A zero s_span_hi means no span is
// active, so both the test and the refusal of nested spans rest on it.
u32 s_span_lo = 0, s_span_hi = 0;
DirtyRamSpanFailure s_span_failure = {};

inline u32 phys(u32 a) { return a & 0x1FFFFFFFu; }

// Reads the setting once and keeps it; -1 means not read yet. Text that does not start with a
// number leaves the default of 256, and the result is clamped so the cached value cannot turn
// negative: "abc" gives 256, "10" gives 32.
i32 recursion_limit() {
    if (s_recursion_limit < 0) {
        long long v = 256;
        const char* s = psx_env_str("PSX_RECURSION_LIMIT");
        if (s && *s) {
            char* end = nullptr;
            long long p = std::strtoll(s, &end, 10);
            if (end != s) v = p;
        }
        if (v < 32) v = 32;
        if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
        s_recursion_limit = static_cast<i32>(v);
    }
    return s_recursion_limit;
}

bool entry_poll_on() {
    if (s_entry_poll < 0) {
        const char* s = psx_env_str("PSX_DIRTY_ENTRY_POLL");
        // Only a value beginning with '0' switches the poll off; an unset or empty variable leaves
        // it on.
        s_entry_poll = (s && s[0] == '0') ? 0 : 1;
    }
    return s_entry_poll > 0;
}

// Open addressing with linear probing. Address 0 marks a free slot, which is why p == 0 is
// refused. After 128 occupied slots the search gives up with nullptr and the block runs without
// statistics, so callers must test the result. Masking with the size minus one needs a
// power-of-two table.
DirtyRamPcStat* stat_slot(u32 p) {
    if (p == 0) return nullptr;
    const u32 home = (p * 0x9E3779B1u) & (PSX_DIRTY_PC_TABLE_SIZE - 1);
    for (u32 i = 0; i < 128; ++i) {
        DirtyRamPcStat& e = g_dirty_ram_pc_table[(home + i) & (PSX_DIRTY_PC_TABLE_SIZE - 1)];
        if (e.address == p) return &e;
        if (e.address == 0) {
            e.address = p;
            return &e;
        }
    }
    return nullptr;
}

void mark_dispatch_bitmaps(u32 address, u32 off) {
    if (off >= g_psx_ram_size || (address & 3)) return;
    // One bit per RAM word, eight words to a byte. Offset 0x10084 is word 0x4021, so it sets bit 1
    // of byte 0x804; reached as 0x80010084 it also sets that bit in plane 1.
    const u32 byte = off >> 5;
    const u8 bit = static_cast<u8>(1u << ((off >> 2) & 7));
    g_dirty_ram_dispatch_pc_bitmap[byte] |= bit;
    const u32 seg = address >> 29;  // 0-3 KUSEG, 4 KSEG0, 5 KSEG1
    // Segments 6 and 7 have no plane: such an address is marked in the common bitmap alone.
    const int plane = seg < 4 ? 0 : seg == 4 ? 1 : seg == 5 ? 2 : -1;
    if (plane >= 0) g_dirty_ram_dispatch_seg_bitmap[plane * PSX_WORD_BITMAP_BYTES + byte] |= bit;
}

inline bool word_is_code(u32 w) { return w != 0xFFFFFFFFu && w != 0xFFFFFFFDu && dirty_ram_word_looks_decodable(w); }

// After a call that returned with its contract intact: continue at the return address.
int continue_after_call(CPUState* cpu, u32 ra, u32* next_pc) {
    cpu->pc = ra;
    // On 0 the caller goes on at *next_pc with cpu->pc cleared. On 1 the pump raised a bail or
    // moved the PC, and the caller must stop and leave cpu->pc as it is.
    if (dirty_ram_pump_boundary(cpu, ra, 5) == 0) {
        cpu->pc = 0;
        *next_pc = ra;
        return 0;
    }
    return 1;
}

}  // namespace

bool interp_span_contains(u32 address) {
    // Comparing physical addresses makes the cached and uncached mirrors of a span's code count as
    // inside it.
    const u32 p = phys(address);
    return s_span_hi != 0 && p >= s_span_lo && p < s_span_hi;
}

// ---- Mixed calls ----

int dirty_ram_pump_boundary(CPUState* cpu, u32 resume, u32 site) {
    // Returns 0 when execution may go on at resume, 1 when the caller has to leave. The pump
    // itself is skipped if interrupts were already checked at this cycle, but the bail and PC
    // tests below still apply.
    interp_note_pump();
    if (!psx_interrupts_checked_at_current_cycle(resume)) interp_pump(cpu, resume, site);
    if (g_psx_call_bail) return 1;
    // The same place seen through another segment is not a departure; cpu->pc is then rewritten to
    // resume, which keeps the caller's own segment.
    if (cpu->pc && phys(cpu->pc) != phys(resume)) return 1;
    if (cpu->pc == 0 && resume) ++g_async_rfe_fire_count;
    cpu->pc = resume;
    return 0;
}

int dispatch_nonlocal_call(CPUState* cpu, u32 target, u32 ret, u32* next_pc) {
    const u32 saved_phase = g_exec_phase;
    g_exec_phase = 3;
    cpu->pc = 0;
    psx_dispatch_call(cpu, target, ret);
    // Restored before the exits are sorted out, so that all three return paths leave the phase as
    // they found it.
    g_exec_phase = saved_phase;
    if (g_psx_call_bail) {
        g_nl_exit_code = 11;
        return 1;
    }
    if (cpu->pc) {
        g_nl_exit_code = 12;
        return 1;
    }
    g_nl_exit_code = 13;
    return continue_after_call(cpu, ret, next_pc);
}

// Returns 0 if the call came back as its caller expects. With a bail pending, PC and stack pointer
// decide whether this is the frame the bail was looking for; if so it is cleared here, otherwise
// it stays set and travels on.
int psx_call_contract(CPUState* cpu, u32 expected_ra, u32 expected_sp) {
    u32* r = cpu->gpr;
    if (g_psx_call_bail) {
        if (cpu->pc == expected_ra && r[29] == expected_sp) {
            g_psx_call_bail = 0;
            cpu->pc = 0;
            ++g_psx_bail_resolved;
            return 0;
        }
        return 1;
    }
    // Example: a JAL at 0x80012000 expects 0x80012008 in r31 and the stack pointer it started
    // with. If the callee comes back with the stack pointer 0x20 higher, a new bail starts and
    // cpu->pc takes r31, so outer frames can look for their match.
    if (r[29] == expected_sp && r[31] == expected_ra) return 0;
    g_psx_call_bail = 1;
    ++g_psx_bail_first;
    psx_bail_record(expected_ra, expected_sp, r[31], r[29]);
    cpu->pc = r[31];
    return 1;
}

namespace {

// How a call-out ended, for the call-return ring.
struct CallOutEnd {
    int how = 0;  // 1 not handed over, 2 generated function, 3 override hook, 4 native shard,
                  // 5 nonlocal call, 6 no call-out
    int sub = 3;  // 0 bail, 1 left a PC, 2 contract broken, 3 returned
};

int call_out(CPUState* cpu, u32 pc, u32 target, u32* next_pc, bool jalr, u32 rd, CallOutEnd* end) {
    u32* r = cpu->gpr;
    // In these cases nothing is handed over: the PC moves to the target and 1 ends the caller's
    // run there. A JALR that links into a register other than r31 is among them because the
    // contract check reads the return address from r31.
    if (g_precise_mode || g_ls_replay_active || interp_span_contains(pc) || (jalr && rd != 31)) {
        end->how = jalr && rd != 31 ? 6 : 1;
        cpu->pc = target;
        return 1;
    }
    const u32 sp0 = r[29];
    // The return address lies past the call and its delay slot: a call at 0x80012000 returns to
    // 0x80012008.
    const u32 ra = pc + 8;
    int ran = 0;
    if (g_psx_func_override_hook) {
        cpu->pc = 0;
        ran = g_psx_func_override_hook(cpu, phys(target));
        if (ran) end->how = 3;
    }
    if (!ran) {
        cpu->pc = 0;
        ran = interp_enter_compiled(cpu, target);
        if (ran) end->how = 2;
    }
    if (!ran) {
        cpu->pc = 0;
        ran = overlay_loader_call_native(cpu, target);
        if (ran) end->how = 4;
    }
    if (!ran) {
        // Targets in the first 64 KB of RAM or on a page that is not dirty go to the full
        // dispatcher. A JAL also goes there when the target word does not look like code; a JALR
        // to a dirty page is left to interpretation without that test.
        bool nonlocal = interp_ram_offset(target) < 0x10000u || !dirty_ram_is_dirty(target);
        if (!jalr && !nonlocal) nonlocal = !word_is_code(fetch_word(target));
        if (nonlocal) {
            end->how = 5;
            return dispatch_nonlocal_call(cpu, target, ra, next_pc);
        }
        end->how = 6;
        cpu->pc = target;  // the callee is interpreted here
        return 1;
    }
    if (jalr) {
        if (!g_psx_call_bail && cpu->pc) {
            end->sub = 1;
            return 1;
        }
        // Taken before the contract check, which can itself set or clear the flag; afterwards an
        // incoming bail could not be told from a contract broken by this call.
        const bool bail = g_psx_call_bail != 0;
        if (psx_call_contract(cpu, ra, sp0)) {
            end->sub = bail ? 0 : 2;
            return 1;
        }
        return continue_after_call(cpu, ra, next_pc);
    }
    // Unlike the JALR path, a bail is not matched against this frame here: it is passed outward
    // even if the PC and stack pointer would fit.
    if (g_psx_call_bail || cpu->pc) {
        end->sub = g_psx_call_bail ? 0 : 1;
        return 1;
    }
    if (r[29] == sp0 && r[31] == ra) return continue_after_call(cpu, ra, next_pc);
    end->sub = 2;
    g_psx_call_bail = 1;
    ++g_psx_bail_first;
    psx_bail_record(ra, sp0, r[31], r[29]);
    cpu->pc = r[31];
    return 1;
}

// End code of a watched JALR: 1 not handed over; 2/3/4 generated function (bail, left a PC,
// contract broken), 5 returned and continued; 6 override hook; 7-10 the same for a native shard;
// 11/12/13 nonlocal call (bail, left a PC, returned); 14 no call-out. 0x100 is added when the
// return-point pump of a returned call told the caller to stop.
u32 callret_code(const CallOutEnd& e, int res) {
    // Example: a generated function that returned but whose pump said stop gives 5 + 0x100 =
    // 0x105; a native shard that broke the contract gives 7 + 2 = 9.
    const u32 stopped = res && e.sub == 3 ? 0x100u : 0u;
    switch (e.how) {
        case 1: return 1;
        case 2: return (e.sub == 3 ? 5u : 2u + static_cast<u32>(e.sub)) + stopped;
        case 3: return 6u + stopped;
        case 4: return (e.sub == 3 ? 10u : 7u + static_cast<u32>(e.sub)) + stopped;
        case 5: return g_nl_exit_code == 13 ? 13u + (res ? 0x100u : 0u) : g_nl_exit_code;
        default: return 14;
    }
}

}  // namespace

int interp_call_out(CPUState* cpu, u32 pc, u32 target, u32* next_pc, bool jalr, u32 rd) {
    const int slot = jalr && callret_armed() ? callret_begin(cpu, pc, target) : -1;
    CallOutEnd end;
    const int res = call_out(cpu, pc, target, next_pc, jalr, rd, &end);
    if (slot >= 0) callret_end(slot, cpu, callret_code(end, res));
    return res;
}

// ---- The dispatcher ----

int dirty_ram_dispatch(CPUState* cpu, u32 addr, u32 stop) {
    return dirty_ram_dispatch_game(cpu, addr, stop, nullptr, nullptr);
}

namespace {

void recursion_guard() {
    if (!s_recursion_tripped && g_psx_dispatch_depth > static_cast<u32>(recursion_limit())) {
        // Set before halting, so a later dispatch that is still too deep does not halt again.
        s_recursion_tripped = true;
        psx_fatal_halt(
            "dispatch recursion guard tripped \xE2\x80\x94 runaway self-call (see dispatch_depth + dirty_block cycle for "
            "the recursing PC)");
    }
}

// The end of every handled dispatch: the first zero-pc record and the pump after a long gap.
inline void dispatch_end(CPUState* cpu, u32 addr) {
    if (cpu->pc == 0) {
        ++g_pczero_count;
        if (!g_pczero_latched) {
            g_pczero_latched = 1;
            g_pczero_ra = cpu->gpr[31];
            g_pczero_addr = addr;
            g_pczero_in_exc = psx_get_in_exception() ? 1u : 0u;
            g_pczero_dirty_safe = g_dirty_safe_resume_pc;
            g_pczero_async_rfe = g_async_rfe_resume_pc;
        }
    }
    const u64 gap = interp_insns_since_pump();
    if (gap > g_dirty_pump_max_gap_insns) g_dirty_pump_max_gap_insns = gap;
    if (gap > k_pump_gap) {
        ++g_dirty_pump_count;
        const u32 before = cpu->pc;
        interp_pump(cpu, before, 6);
        // A pump that comes back with a zero PC is taken as "resume where it was", so the old PC
        // is put back. A PC that was zero beforehand stays zero, and a new nonzero one is kept.
        if (cpu->pc == 0 && before != 0) {
            ++g_async_rfe_fire_count;
            cpu->pc = before;
        }
    }
}

}  // namespace

// A generated function the caller kept for the address, outside a span: the dispatch's road when
// the generated code runs, with nothing of the interpreted road's set-up.
int dirty_ram_dispatch_game_kept(CPUState* cpu, u32 addr, u32 stop, const psx_game_dispatch_entry* e) {
    // An entry without a function, the exception sentinel and addresses inside a span need the
    // full dispatcher's handling, so they are sent there before any state is changed.
    if (!e->fn || addr == PSX_EXCEPTION_SENTINEL || interp_span_contains(addr))
        return dirty_ram_dispatch_game(cpu, addr, stop, e, nullptr);
    recursion_guard();
    fntrace_maybe_mark_game_started(cpu, addr);
    interp_diag_note_dispatch(addr);
    const u32 saved_active = g_dirty_interp_active;
    const u32 saved_phase = g_exec_phase;
    g_dirty_interp_active = 1;
    g_exec_phase = 1;
    interp_diag_note_native_candidate(phys(addr));
    (void)interp_run_compiled(cpu, addr, e);  // runs: the entry has a function
    if (cpu->pc != 0) {
        // The routines it leaves for run as from inside it, without the dispatcher's round, up to
        // the return the dispatch expects.
        ++g_mixed_depth;
        g_exec_phase = 3;
        psx_game_run_on(cpu);
        g_exec_phase = 1;
        --g_mixed_depth;
    }
    dispatch_end(cpu, addr);
    g_dirty_interp_active = saved_active;
    g_exec_phase = saved_phase;
    return 1;
}

int dirty_ram_dispatch_game(CPUState* cpu, u32 addr, u32 stop, const psx_game_dispatch_entry* native,
                            const psx_game_dispatch_entry** ran_native) {
    u32* r = cpu->gpr;
    recursion_guard();
    fntrace_maybe_mark_game_started(cpu, addr);
    interp_diag_note_dispatch(addr);

    // Each return below puts these two back by hand, including the two that answer 0.
    const u32 saved_active = g_dirty_interp_active;
    const u32 saved_phase = g_exec_phase;
    g_dirty_interp_active = 1;
    g_exec_phase = 1;

    const u32 p = phys(addr);
    const u32 off = interp_ram_offset(addr);
    // Declared before the first goto because C++ does not allow a jump to the end label to skip an
    // initialised variable in the same scope.
    DirtyRamPcStat* stat = nullptr;
    bool fingerprint = false;
    OverlayRegsSnap snap;
    bool above_kernel = false;
    bool entry_dirty = false;
    bool in_text = false;
    const bool span_mode = interp_span_contains(addr);

    if (addr == PSX_EXCEPTION_SENTINEL) {
        // The exception-return sentinel is never interpreted.
        ++g_sentinel_reach_dirty;
        const bool in_exc = psx_get_in_exception() != 0;
        if (!in_exc) ++g_sentinel_reach_traps;
        cpu->pc = 0;
        if (in_exc) psx_exception_longjmp();
        goto end;
    }

    // Inside a span the block goes straight to the interrupt poll and the interpreter: no
    // generated code, shard, hook or per-address statistics.
    if (span_mode) {
        g_unsupported_seen = 0;
        entry_dirty = dirty_ram_is_dirty(addr);
    } else {
        interp_diag_note_native_candidate(p);
        if (const psx_game_dispatch_entry* e = native ? native : psx_game_native_entry(addr);
            e && interp_run_compiled(cpu, addr, e)) {
            if (ran_native) *ran_native = e;
            goto end;
        }
        in_text = psx_game_address_in_text(addr) != 0;
        // A page without generated code has no other segment's function to miss either.
        if (in_text && !psx_page_has_no_native(addr))
            psx_segment_miss_note(addr, psx_game_is_function_entry, r[31], r[29], frame_now());

        // The shard loader is tried on every branch; they differ in whether registers are captured
        // first. For a candidate the snapshot is logged with 1 if the shard ran, or kept and
        // logged with 0 after the interpreted run.
        if (!overlay_fp_enabled()) {
            cpu->pc = 0;
            if (overlay_loader_dispatch(cpu, addr)) goto end;
        } else if (off > 0xFFFFu && p < g_overlay_region_floor && !dirty_ram_is_dirty(addr)) {
            cpu->pc = 0;
            if (overlay_loader_dispatch(cpu, addr)) goto end;
        } else if (overlay_loader_is_candidate(p)) {
            overlay_regs_snap(&snap, cpu);
            cpu->pc = 0;
            if (overlay_loader_dispatch(cpu, addr)) {
                overlay_fp_log(addr, &snap, cpu, 1);
                goto end;
            }
            fingerprint = true;
        } else {
            cpu->pc = 0;
            if (overlay_loader_dispatch(cpu, addr)) goto end;
        }

        entry_dirty = dirty_ram_is_dirty(addr);
        // Clean memory outside the game text is accepted only if its first word passes the code
        // test within the overlay areas, or if it is fetched from I/O. Otherwise 0 tells the
        // caller that nothing ran, and it must find another way to handle the address.
        if (!entry_dirty && !in_text) {
            // Code written at run time outside the known image: only where overlays may live,
            // and only when RAM there looks like code.
            const bool region = off < g_psx_ram_size &&
                                (off >= g_overlay_region_floor || (off >= 0x10000u && off < g_text_image_lo));
            if (interp_fetch_bus_error(addr)) {
                // The console's instruction fetch from the scratchpad, or from an I/O word no
                // register answers, fails on the bus: EPC names the address fetched.
                interp_raise_exception(cpu, addr, k_exc_bus_error_fetch, 0);
                goto end;
            }
            // Code in the I/O ports runs as the registers read: interpreted, one word at a time.
            if (!interp_fetch_io(addr) && (!region || !word_is_code(fetch_word(addr)))) {
                g_dirty_interp_active = saved_active;
                g_exec_phase = saved_phase;
                return 0;
            }
            if (region) dirty_ram_mark_executable_range(off, 4);
        }

        if (off < 0x10000u || off >= g_overlay_region_floor || entry_dirty) ++g_dirty_window_dispatches;
        g_unsupported_seen = 0;
        above_kernel = off > 0xFFFFu;

        cpu->pc = 0;
        if (g_psx_mod_function_entry_hooks && psx_mod_function_entry(cpu, addr)) goto end;
        if (psx_mod_try_function_replacement(cpu, addr)) {
            dirty_ram_ld_delay_flush(r);
            goto end;
        }
        stat = stat_slot(p);
        if (stat) {
            ++stat->dispatches;
            // An arrival that does not follow on from the last interpreted block. Only then are
            // the checksum and return address refreshed, so a chain of blocks does not pay for the
            // checksum at each step.
            if (addr != g_dirty_interp_chain_target) {
                ++stat->foreign;
                u32 flag = 0;
                stat->crc = psx_overlay_resident_crc_at(p, &flag);
                stat->crc_flag = static_cast<u8>(flag);
                stat->ra = r[31];
            }
        }
        mark_dispatch_bitmaps(addr, off);
    }

    if (entry_poll_on()) {
        const u32 sr = cpu->cop0[PSX_COP0_SR];
        // Polls at once when an unmasked interrupt is pending, no exception is being handled, and
        // SR has both interrupts enabled (bit 0) and the hardware line unmasked (bit 10).
        // Otherwise the counter forces a poll on every 64th entry that gets this far.
        bool poll = (i_stat & i_mask) && !psx_get_in_exception() && (sr & 1u) && (sr & 0x400u);
        if (!poll) poll = (++s_interp_entry_poll % 64) == 0;
        if (poll) {
            cpu->pc = addr;
            interp_note_pump();
            psx_check_interrupts_at(cpu, addr);
            if (cpu->pc == 0) {
                // A zero PC after the check means execution resumes at this block. A PC elsewhere
                // ends the dispatch before any instruction of the block is interpreted, and the
                // caller follows the new PC.
                cpu->pc = addr;
            } else if (phys(cpu->pc) != p) {
                ++g_dirty_ram_blocks_run;
                g_dirty_interp_chain_target = cpu->pc;
                dirty_ram_ld_delay_flush(r);
                goto end;
            }
        }
    }

    {
        InterpRun run{addr, stop, above_kernel, !span_mode && in_text, entry_dirty};
        const int how = interp_run_block(cpu, &run);
        // The very first instruction could not be run, so the dispatch reports itself as unhandled
        // and skips dispatch_end. A failure further into the block counts as handled instead, but
        // leaves the statistics and chain target alone.
        if (how == k_run_unsupported_first) {
            g_dirty_interp_active = saved_active;
            g_exec_phase = saved_phase;
            return 0;
        }
        if (how == k_run_unsupported) goto end;
        const u64 count = run.count;
        ++g_dirty_ram_blocks_run;
        if (stat) stat->instructions += count;
        g_dirty_interp_chain_target = cpu->pc;
        dirty_ram_ld_delay_flush(r);
        if (fingerprint) overlay_fp_log(addr, &snap, cpu, 0);
    }

end:
    dispatch_end(cpu, addr);
    g_dirty_interp_active = saved_active;
    g_exec_phase = saved_phase;
    return 1;
}

// Must use the same hash and probe limit as stat_slot. It may stop at the first free slot because
// stat_slot fills the first free one it meets, so the address cannot lie beyond it.
const DirtyRamPcStat* dirty_ram_pc_stat(u32 p) {
    if (p == 0) return nullptr;
    const u32 home = (p * 0x9E3779B1u) & (PSX_DIRTY_PC_TABLE_SIZE - 1);
    for (u32 i = 0; i < 128; ++i) {
        const DirtyRamPcStat& e = g_dirty_ram_pc_table[(home + i) & (PSX_DIRTY_PC_TABLE_SIZE - 1)];
        if (e.address == p) return &e;
        if (e.address == 0) return nullptr;
    }
    return nullptr;
}

// ---- Spans ----

int dirty_ram_run_span(CPUState* cpu, u32 start, u32 end, u64 budget) {
    // There is one global window, so a second span cannot start while one is active. Empty or
    // reversed ranges, unaligned bounds and bounds in different segments are refused as well, all
    // with reason 6.
    if (!cpu || (start & 3) || (end & 3) || s_span_hi != 0 || phys(start) >= phys(end) ||
        (start & 0xE0000000u) != (end & 0xE0000000u)) {
        s_span_failure = {6, start, start, end, 0, 0, 0};
        return 0;
    }
    u32* r = cpu->gpr;
    s_span_lo = phys(start);
    s_span_hi = phys(end);
    cpu->pc = start;
    u32 cur = start;
    const u64 insns0 = g_dirty_ram_insns_run;
    // Reasons: 0 reached the end, 1 zero PC, 2 left the span other than by a call, 3 bail, 4
    // budget exceeded, 5 dispatch not handled, 7 a call came back somewhere else.
    u32 reason = 0, returned_to = 0;
    while (cur != end) {
        if (cur == 0) {
            reason = 1;
            break;
        }
        if (g_psx_call_bail) {
            reason = 3;
            break;
        }
        const u32 cp = phys(cur);
        if (cp < s_span_lo || cp >= s_span_hi) {
            const u32 ra = r[31];
            const u32 call = ra - 8;
            const u32 callp = phys(call), rap = phys(ra);
            bool calling_out = false;
            // Leaving the span is allowed only as a call made from inside it: the word at ra - 8
            // must be a JAL or JALR in the span. For a span 0x80012000 to 0x80012100, a JAL at
            // 0x800120F8 returns to 0x80012100, which passes because it equals the end.
            if (callp >= s_span_lo && callp < s_span_hi && ((rap >= s_span_lo && rap < s_span_hi) || ra == end)) {
                const u32 w = fetch_word(call);
                const MipsOp o = mips_decode(w);
                calling_out = o == MipsOp::Jal || o == MipsOp::Jalr;
            }
            if (!calling_out) {
                reason = 2;
                break;
            }
            cpu->pc = 0;
            psx_dispatch_call(cpu, cur, ra);
            if (g_psx_call_bail) {
                reason = 3;
                break;
            }
            // The dispatcher clears the PC on a normal return, so zero and the return address
            // itself both mean the call is over.
            if (cpu->pc == ra || cpu->pc == 0) {
                cur = ra;
                cpu->pc = ra;
                continue;
            }
            reason = 7;
            returned_to = cpu->pc;
            break;
        }
        // Tested between blocks, so a span may overshoot the budget by what its last dispatch ran;
        // using exactly the budget is still allowed.
        if (g_dirty_ram_insns_run - insns0 > budget) {
            reason = 4;
            break;
        }
        if (!dirty_ram_dispatch(cpu, cur, end)) {
            reason = 5;
            break;
        }
        cur = cpu->pc;
    }
    // The window must be closed on success and failure alike, or addresses there would keep
    // bypassing native code and the next span would be refused.
    s_span_lo = s_span_hi = 0;
    dirty_ram_ld_delay_flush(r);
    if (reason == 0) return 1;
    // Written on failure only, so after a successful span the record still describes an earlier
    // failure.
    s_span_failure = {reason, cur, start, end, r[31], returned_to, g_dirty_ram_insns_run - insns0};
    return 0;
}

void dirty_ram_span_get(u32* lo, u32* hi) {
    if (lo) *lo = s_span_lo;
    if (hi) *hi = s_span_hi;
}

// Stores the bounds unchecked: they must be physical, as dirty_ram_span_get returns them, and a
// pair of zeros means no span.
void dirty_ram_span_set(u32 lo, u32 hi) {
    s_span_lo = lo;
    s_span_hi = hi;
}

void dirty_ram_span_last_failure(DirtyRamSpanFailure* out) {
    if (out) *out = s_span_failure;
}

void dirty_ram_irq_ambient_resync_after_restore() {
    // Restarts the periodic count, so that the next forced poll falls 64 counted entries later
    // whatever ran before the restore.
    s_interp_entry_poll = 0;
    interp_note_pump();
}

void interp_reset_switches_for_tests() {
    // Back to "not read yet", so the next use reads the environment again; clearing the tripped
    // flag lets the recursion guard halt once more.
    s_recursion_limit = -1;
    s_recursion_tripped = false;
    s_entry_poll = -1;
    interp_reset_mixed_switches_for_tests();
}
