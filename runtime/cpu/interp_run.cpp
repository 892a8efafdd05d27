// The interpretation loop of the RAM dispatcher (interp_run_block): the fast step at every
// instruction while its gate is open (fast_line, with the pre-decoded blocks of interp_blocks.h),
// the full step (interp.cpp) at any other, and the tail after a transfer or a page end that
// decides whether the run goes on, hands over to generated code or ends; with the interrupt pumps
// of a run. As the fast step's one caller it holds the fast step's state and out-of-line helpers.
#include "runtime/cpu/interp.h"

#include <cstring>

#include "runtime/bus/bus_plain_store.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/interp_blocks.h"
#include "runtime/cpu/interp_fast.h"
#include "runtime/cpu/interp_internal.h"
#include "runtime/cpu/interp_step.h"
#include "runtime/cpu/segment_miss.h"
#include "runtime/cpu/traps.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/isa/mips_decode.h"

namespace interp_internal {

bool g_fast_step_allowed = true;
i8 g_gate_plain_stores = -1;
DecodedWord g_decoded[k_decoded_slots];
u64 g_pump_mark = 0;

// The fast step's out-of-line helpers (see interp_fast.h), beside their one caller: its rare
// paths keep the run loop's registers as they are.
__attribute__((noinline, cold)) void fast_exec_mark(u32 phys) {
    g_dirty_ram_exec_pc_bitmap[phys >> 5] |= static_cast<u8>(1u << ((phys >> 2) & 7));
    g_dirty_ram_exec_page_bitmap[phys >> 15] |= static_cast<u8>(1u << ((phys >> 12) & 7));
    g_psx_plain_store_page[phys >> 12] = 0;
}

__attribute__((noinline, cold)) void decode_into(DecodedWord& d, u32 w) {
    d = {~w, mips_decode(w), static_cast<u8>(mips_rs(w)), static_cast<u8>(mips_rt(w)), static_cast<u8>(mips_rd(w))};
}

__attribute__((noinline)) bool gate_plain_stores(const CPUState* cpu) {
    g_gate_plain_stores = cpu->write_word == psx_write_word && cpu->write_half == psx_write_half &&
                          cpu->write_byte == psx_write_byte && psx_plain_store_switches_clear(4);
    return g_gate_plain_stores != 0;
}

}  // namespace interp_internal

using namespace interp_internal;

namespace {

// Fast steps straight on while each keeps the gate open and its successor lies below quick_end
// (see the run loop): what the run loop's quick continuation does for such a step, in a loop of
// its own. A branch or jump back into the same page goes on here too when the run loop's branch
// tail would find nothing to do but the interrupt check, and that check's quick form answers
// "nothing to deliver". Returns with (pc, w) the instruction last stepped and its result, its
// counts not yet taken, for the run loop to go on from as after any fast step.
__attribute__((always_inline)) inline int fast_line(CPUState* cpu, u32& pc, u32& w, u64& count, u32& quick_end,
                                                    u32 quick_gen, bool& gate, bool above_kernel, u32 stop) {
    // Every step below is in pc's page.
    const u8* bits = exec_page_bits(pc);
    // A plugin's instruction hook may be in the page: the steps ask at every word. (The hooks
    // change only out of line: asked again whenever the gate opens anew.)
    bool hooked = page_hooked(pc);
    // Nothing ran out of line since the branch tail's switch questions last answered "nothing to
    // do" (tail_again), since the quick interrupt check last answered plainly (irq_again).
    bool tail_again = false, irq_again = false;
    // Blocks are looked up from this address on: the instructions of a block that did not apply
    // or stopped early take their fast steps.
    u32 blocks_from = 0;
    for (;;) {
        int res = -1;
        if (quick_end != 0 && pc >= blocks_from && g_blocks_allowed) {
            Block& b = g_blocks[(pc >> 2) & (k_block_slots - 1)];
            if (__builtin_expect(b.pc != pc, 0)) block_build(b, pc);
            bool bailed = false;
            res = run_block(cpu, b, pc, w, count, quick_end, bits, hooked, gate, bailed, tail_again, stop, irq_again,
                            quick_gen, above_kernel);
            if (res < 0) {
                // pc's block (a chain may have moved pc on); after one left to the fast steps the
                // block from the next word is asked.
                const Block& at = g_blocks[(pc >> 2) & (k_block_slots - 1)];
                blocks_from = pc + 4 * (at.counted ? at.counted : 1u);
            } else if (bailed) {
                blocks_from = pc + 8;
            }
        }
        if (res < 0) res = fast_step<false>(cpu, pc, w, gate, bits, quick_end != 0, hooked);
        if (res != 0) {
            const u32 t = cpu->pc;
            // The branch tail's questions, in the cases where each answers "nothing to do": no
            // bail or escape, a target in this very page (dirty, above the kernel area, no
            // dispatch entry), no plugin entry hook at the target, not the stop, no overlay or
            // replacement hooks, neither the guard nor the debug poll due. A nonzero quick_end
            // says pc's page holds no word with a game dispatch entry while the tables keep
            // quick_gen, so a target in the same page needs no entry lookup. The questions on
            // switches that only out-of-line code changes answer as before while nothing ran out
            // of line (tail_again).
            if (res > 0 && gate && t != 0 && ((t ^ pc) & ~0xFFFu) == 0 && t != stop &&
                count + 1 < k_instruction_guard && ((count + 1) & 0xFFF) != 0 && !psx_mod_entry_hook_maybe(t) &&
                (tail_again || (tail_again = quick_end != 0 && tail_switches_clear(above_kernel, quick_gen)))) {
                const bool checked = psx_interrupts_checked_at_current_cycle(t);
                if (checked || psx_check_interrupts_quick_repeat(cpu, irq_again)) {
                    ++g_dirty_ram_insns_run;
                    ++count;
                    if (!checked) interp_note_pump();
                    cpu->pc = 0;
                    pc = t;
                    blocks_from = 0;
                    quick_end = page_quick_end(t, stop);
                    w = fetch_ram(pc);  // the page is RAM
                    continue;
                }
            }
            return res;
        }
        if (!gate) {
            // A step that called out (a store, a batch commit) and went on to pc + 4: the run loop
            // would take the quick continuation if the dispatch tables are unchanged and no
            // unsupported instruction was recorded, then open the gate again; done here.
            tail_again = irq_again = false;
            if (!(gate = gate_reopens(quick_gen))) return 0;
            hooked = page_hooked(pc);
        }
        const u32 next = pc + 4;
        if (next >= quick_end || count + 1 >= k_instruction_guard) return 0;
        ++g_dirty_ram_insns_run;
        ++count;
        pc = next;
        w = fetch_ram(pc);  // the page is RAM
    }
}

inline u32 phys(u32 a) { return a & 0x1FFFFFFFu; }
constexpr u64 k_pump_gap = 4095;

}  // namespace

void interp_allow_fast_step_for_tests(bool on) { g_fast_step_allowed = on; }

u64 interp_insns_since_pump() { return g_dirty_ram_insns_run - g_pump_mark; }

// An interrupt check at a resume PC, under the given pump site.
void interp_pump(CPUState* cpu, u32 resume, u32 site) {
    const u32 saved_safe = g_dirty_safe_resume_pc, saved_site = g_cosim_dirty_pump_site;
    g_dirty_safe_resume_pc = resume;
    g_cosim_dirty_pump_site = site;
    interp_note_pump();
    psx_check_interrupts(cpu);
    g_dirty_safe_resume_pc = saved_safe;
    g_cosim_dirty_pump_site = saved_site;
}

// The pump of a run about to end at `resume` (cpu->pc = resume): true when a bail or a move to
// another address decides the continuation; otherwise pc is `resume` again.
bool interp_pump_leaving(CPUState* cpu, u32 resume, u32 site) {
    cpu->pc = resume;
    if (psx_interrupts_checked_at_current_cycle(resume)) return false;
    interp_pump(cpu, resume, site);
    if (g_psx_call_bail || (cpu->pc && phys(cpu->pc) != phys(resume))) return true;
    if (cpu->pc == 0) {
        ++g_async_rfe_fire_count;
        cpu->pc = resume;
    }
    return false;
}


namespace {
// A page from which no generated code can run: none is registered for any of its words, or only
// game functions are and no reference image of the game's text is (game code runs only where RAM
// equals it). The answer holds while the dispatch tables keep their generation.
__attribute__((noinline)) bool page_runs_no_native(u32 pc) {
    const u8 kind = psx_page_native_kind(pc);
    return kind == PSX_PAGE_NATIVE_NONE || (kind == PSX_PAGE_NATIVE_GAME && !dirty_ram_text_image_registered());
}
// A page wholly in the game's text that the dispatcher would only interpret. A run stays in such a
// page as in a dirty one (the page the text ends in holds words the dispatcher declines).
__attribute__((noinline)) bool interpreted_text_page(u32 pc) {
    const u32 page = pc & ~0xFFFu;
    return psx_game_address_in_text(page) && psx_game_address_in_text(page + 0xFFCu) && page_runs_no_native(pc);
}

// True when, for every word of pc's 4 KiB page, the tail of a straight-line step would find
// nothing to do: the page is RAM, known dirty (or, in a text run, without generated code), above
// the kernel area, and (in a text run) no word of it has a game dispatch entry.
inline bool quick_tail_page(u32 pc, u32 cur_page, bool page_dirty, bool text_run) {
    if (cur_page < 0x10u || (pc & 0x1F800000u) || pc >= 0xC0000000u) return false;
    if (!text_run) return page_dirty;
    if (!page_dirty && !interpreted_text_page(pc)) return false;
    const PsxDispatchTables& t = g_psx_dispatch_tables;
    if (!t.game_index || t.game_index_count == 0) return true;
    const u32 words = t.game_index_count < PSX_GAME_INDEX_LAST / 4 + 1 ? t.game_index_count : PSX_GAME_INDEX_LAST / 4 + 1;
    const u32 lo = PSX_GAME_TEXT_LO, hi = PSX_GAME_TEXT_LO + 4 * words;  // physical [lo, hi) indexed
    const u32 page = pc & 0x1FFFF000u;
    return page >= hi || page + 0x1000u <= lo || page_runs_no_native(pc);
}

// End of the straight line from pc that needs none of the tail: the end of pc's page when the
// page qualifies (quick_tail_page), or the run's stop address when that comes first; 0 when the
// page does not qualify.
inline u32 quick_end_from(u32 pc, u32 cur_page, bool page_dirty, bool text_run, u32 stop) {
    if (!quick_tail_page(pc, cur_page, page_dirty, text_run)) return 0;
    return page_quick_end(pc, stop);
}
}  // namespace

int interp_run_block(CPUState* cpu, InterpRun* run) {
    u32* r = cpu->gpr;
    const u32 addr = run->addr, stop = run->stop;
    const bool above_kernel = run->above_kernel, text_run = run->text_run;
    const u32 entry_ra = r[31], entry_sp = r[29];
    u32 pc = addr;
    u64 count = 0;
    u32 cur_page = interp_ram_offset(addr) >> 12;
    bool page_dirty = run->entry_dirty;
    {
        g_dirty_interp_chain_target = 0;
        cpu->pc = 0;

        bool gate = false;  // see the fast step
        u32 quick_end = 0;  // see quick_end_from
        u32 quick_gen = 0;
        u32 w = fetch(pc);
        for (;;) {
            int res = -1;
            bool full = false;
            if (gate || (gate = fast_gate_open())) res = fast_line(cpu, pc, w, count, quick_end, quick_gen, gate, above_kernel, stop);
            u32 next = pc + 4;
            if (res < 0) {
                gate = false;
                full = true;
                u32 n;
                res = exec_one_fetched(cpu, pc, w, &n);  // out of line: keeps the fast loop small
                next = n;
            }
            // Only out-of-line code records an unsupported instruction, and a step that kept the
            // gate open called none.
            if (__builtin_expect(!gate && g_unsupported_seen != 0, 0)) {
                if (count == 0) return k_run_unsupported_first;
                g_dirty_ram_last_unsupported_entry = addr;
                g_dirty_ram_last_unsupported_entry_ra = entry_ra;
                g_dirty_ram_last_unsupported_entry_sp = entry_sp;
                g_dirty_ram_last_unsupported_insns = count;
                g_dirty_ram_last_unsupported_pc = g_unsupported_pc;
                g_dirty_ram_last_unsupported_insn = g_unsupported_insn;
                g_dirty_ram_last_unsupported_reason = g_unsupported_reason;
                ++g_dirty_ram_unsupported_midblock;
                cpu->pc = 0;
                ld_flush(r);
                run->count = count;
                return k_run_unsupported;
            }
            ++g_dirty_ram_insns_run;
            ++count;

            // MTC0 to SR or CAUSE: a software interrupt it enabled is taken before going on.
            if (__builtin_expect(full && mips_decode(w) == MipsOp::Mtc0, 0) && !res &&
                (mips_rd(w) == PSX_COP0_SR || mips_rd(w) == PSX_COP0_CAUSE)) {
                const u32 sr = cpu->cop0[PSX_COP0_SR];
                if ((cpu->cop0[PSX_COP0_CAUSE] & sr & 0x300u) && (sr & 1u)) {
                    const u32 saved_safe = g_dirty_safe_resume_pc;
                    cpu->pc = next;
                    g_dirty_safe_resume_pc = next;
                    ld_flush(r);
                    psx_check_interrupts(cpu);
                    g_dirty_safe_resume_pc = saved_safe;
                    if (cpu->pc == next)
                        cpu->pc = 0;
                    else
                        res = 1;  // delivery moved the guest elsewhere: follow it
                }
            }

            // Straight on inside a page for which the full tail below found nothing to do at any
            // word (quick_end). What that depends on holds for the whole run (a page known dirty
            // stays dirty) except the dispatch tables, whose changes are counted (and which only
            // out-of-line code changes: not in a step that kept the gate open).
            if (__builtin_expect(res == 0 && next < quick_end, 1) && count < k_instruction_guard &&
                (gate || g_psx_dispatch_tables_gen == quick_gen)) {
                pc = next;
                if (gate)
                    w = fetch_ram(pc);  // the page is RAM
                else
                    w = fetch(pc);
                continue;
            }

            if (res) {
                // The gate stays open across a branch whose questions below all answer "nothing
                // to do" (they change no switch then); every other way through closes it.
                bool keep = gate;
                gate = false;
                if (g_psx_call_bail) break;
                if (g_rfe_escape_pending) {
                    keep = false;
                    psx_rfe_escape_check(cpu);
                }
                const u32 t = cpu->pc;
                if (t == 0) break;
                if (!psx_interrupts_checked_at_current_cycle(t)) {
                    if (psx_check_interrupts_quick(cpu)) {
                        interp_note_pump();  // nothing delivered: pc stays t
                    } else {
                        keep = false;
                        interp_pump(cpu, t, 1);
                        if (g_psx_call_bail || (cpu->pc && phys(cpu->pc) != phys(t))) break;
                        if (cpu->pc == 0) {
                            ++g_async_rfe_fire_count;
                            cpu->pc = t;
                        }
                    }
                }
                if (!above_kernel || t == stop) break;
                const u32 toff = interp_ram_offset(t);
                if (toff < 0x10000u) break;
                // The page of the current run is known dirty; dirtiness only grows during a run. A
                // clean text page without generated code is only interpreted: the run goes on.
                bool target_dirty = true;
                if (((toff >> 12) != cur_page || !page_dirty) && !dirty_ram_is_dirty(t)) {
                    if (!text_run || !interpreted_text_page(t)) break;
                    target_dirty = false;
                }
                cpu->pc = 0;
                if (overlay_loader_is_candidate(phys(t))) {
                    keep = false;
                    if (overlay_loader_dispatch(cpu, t)) {
                        ++g_dirty_ram_native_handoffs;
                        break;
                    }
                }
                if (text_run && psx_game_entry_checked(t)) {
                    keep = false;
                    if (interp_enter_compiled(cpu, t)) {
                        ++g_dirty_ram_native_handoffs;
                        break;
                    }
                }
                if (psx_mod_entry_hook_maybe(t)) {
                    keep = false;
                    if (psx_mod_function_entry(cpu, t)) {
                        ++g_dirty_ram_native_handoffs;
                        break;
                    }
                }
                if (psx_mod_try_function_replacement(cpu, t)) {
                    ++g_dirty_ram_native_handoffs;
                    break;
                }
                cpu->pc = 0;
                if (__builtin_expect(count >= k_instruction_guard, 0)) {
                    // A loop of branches is cut by the guard too.
                    next = t;
                    goto guard;
                }
                // A block probe (cycle watch, dirty-code break) sees interpreted blocks too.
                if (auto watch = g_psx_debug_hooks.dispatch_watch) watch(cpu, t);
                pc = t;
                cur_page = toff >> 12;
                page_dirty = target_dirty;
                quick_end = quick_end_from(pc, cur_page, page_dirty, text_run, stop);
                quick_gen = g_psx_dispatch_tables_gen;
                if ((count & 0xFFF) == 0) {
                    keep = false;
                    debug_server_poll();
                    debug_server_wait_if_paused();
                }
                w = fetch(pc);
                gate = keep;
                continue;
            }

            if (text_run && psx_game_entry_checked(next)) {
                gate = false;
                if (psx_game_text_native_ok_full(next)) {
                    cpu->pc = 0;
                    if (interp_enter_compiled(cpu, next)) {
                        ++g_dirty_ram_native_handoffs;
                        break;
                    }
                }
            }
            if (stop && next == stop) {
                if (!interp_pump_leaving(cpu, next, 2)) cpu->pc = stop;
                break;
            }
            {
                const u32 noff = interp_ram_offset(next);
                const u32 np = noff >> 12;
                // Within a page already found dirty, above the kernel area, nothing below applies.
                if (__builtin_expect(np != cur_page || !page_dirty || np < 0x10u, 0)) {
                    gate = false;
                    if (noff < 0x10000u && !ld_pending() && psx_kernel_patch_range_ends_at(noff) &&
                        psx_kernel_bless_dispatchable(noff)) {
                        ++g_dirty_ram_native_handoffs;
                        cpu->pc = next;
                        break;
                    }
                    if (np != cur_page || !page_dirty) {
                        if (!dirty_ram_is_dirty(next)) {
                            if (!psx_game_address_in_text(next) || psx_game_text_native_ok(next)) {
                                interp_pump_leaving(cpu, next, 3);
                                break;
                            }
                            page_dirty = false;
                        } else {
                            page_dirty = true;
                        }
                        cur_page = np;
                    }
                }
            }
            if (__builtin_expect(count >= k_instruction_guard, 0)) goto guard;
            pc = next;
            quick_end = quick_end_from(pc, cur_page, page_dirty, text_run, stop);
            quick_gen = g_psx_dispatch_tables_gen;
            w = fetch(pc);
            continue;

        guard:
            g_dirty_ram_last_unsupported_pc = pc;
            g_dirty_ram_last_unsupported_insn = w;
            g_dirty_ram_last_unsupported_reason = "instruction guard";
            ++g_dirty_ram_guard_yields;
            cpu->pc = next;
            if (g_dirty_ram_insns_run - g_pump_mark > k_pump_gap) {
                ld_flush(r);
                interp_pump(cpu, next, 4);
                if (cpu->pc == 0) {
                    ++g_async_rfe_fire_count;
                    cpu->pc = next;
                }
            }
            break;
        }

        run->count = count;
    }
    return k_run_ended;
}

u64 psx_dirty_ram_instr_count() { return g_dirty_ram_insns_run; }
