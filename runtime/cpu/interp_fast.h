// The interpreter's fast step: the common instructions with the per-instruction work of the
// rarely-set switches left out while a gate says they are all off, and what it shares with the
// pre-decoded blocks (interp_blocks.h): the gate with its branch-tail questions, the executed-code
// marks, the fast loads and the plain stores. The run loop (interp_run.cpp) takes the fast step at
// every instruction and holds its state and out-of-line helpers; everything here stays inline.
// Included by the interpreter alone.
//
// The common instructions, taken while none of the rarely-set switches is on: no pending kernel
// load, no plugin immediates, no draw-distance clamp, no shadow replay, the instruction cache
// model resolved, guest cycle scale 1.0 with no conservative stepping, device service,
// accumulator or generated-function depth, no widescreen hooks, no load/store shadow, no
// data-shard recording; and no plugin instruction hook may be at the instruction (asked at every
// step: a hook elsewhere leaves this one fast). The precision layer's hooks are asked on every
// path (they test the layer themselves and change none of these switches). The gate holds that
// these were all off when it was last opened; only out-of-line code can change them, so every
// path here that calls out closes the gate, later tests in the same step read the switches
// themselves again, and the loop opens the gate anew before the next fast step. What the step
// does is exactly what the full step does with those switches off; an instruction it does not
// take is left untouched for the full step (it returns -1 before doing anything).
#pragma once

#include <array>
#include <cstring>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/bus_plain_store.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/exec_context.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cpu/data_shards.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/draw_distance.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/icache.h"
#include "runtime/cpu/interp.h"
#include "runtime/cpu/interp_step.h"
#include "runtime/cpu/interp_timing.h"
#include "runtime/gpu/interp_ws.h"
#include "runtime/gte/pgxp.h"
#include "runtime/hle/poll_skip.h"
#include "runtime/isa/mips_decode.h"

namespace interp_internal {

extern bool g_fast_step_allowed;  // tests compare runs with and without the fast step

// Whether the stores of the open gate may take the bus's plain store in line: the CPU's store
// callbacks are the bus's own and no switch that reaches every store is set. -1: not asked since
// the gate last opened (the switches change only out of line).
extern i8 g_gate_plain_stores;

__attribute__((always_inline)) inline bool fast_gate_open() {
    g_gate_plain_stores = -1;
    return g_fast_step_allowed && (g_ld.armed | g_psx_mod_immediate_live | g_psx_draw_distance_clamp_live |
            g_ls_replay_active | (g_psx_gcs_recip_q16 ^ PSX_GCS_ONE) | g_event_step_conservative |
            psx_in_device_service | g_psx_cyc_bb_defer | g_interp_ws_live | g_ls_mode |
            static_cast<u32>(g_ds_recording) | (static_cast<u32>(g_psx_icache_active) & ~1u)) == 0 &&
           g_psx_cyc_local_acc == nullptr && g_psx_ram != nullptr && g_psx_load_delay >= 0;
}

// The end of pc's page, or the run's stop when it lies ahead of pc in the page: where the fast
// steps from pc must hand back.
inline u32 page_quick_end(u32 pc, u32 stop) {
    const u32 end = (pc & ~0xFFFu) + 0x1000u;
    return stop > pc && stop < end ? stop : end;
}

// Whether a plugin's instruction hook may be in pc's page. (The hooks change only out of line.)
inline bool page_hooked(u32 pc) {
    return g_psx_mod_instruction_hooks != 0 && g_psx_mod_instruction_filter.page_maybe(pc);
}

// fast_line's branch tail's questions on switches that only out-of-line code changes, for a
// page whose straight line needs no tail (quick_end nonzero): true when each answers "nothing to
// do".
inline bool tail_switches_clear(bool above_kernel, u32 quick_gen) {
    return above_kernel && (g_psx_call_bail | g_rfe_escape_pending) == 0 && g_psx_dispatch_tables_gen == quick_gen &&
           g_psx_native_hooks.is_candidate == nullptr && g_psx_mod_hooks.try_function_replacement == nullptr;
}

// Whether the gate opens again after a step that called out and went on to the next word: the
// run loop takes its quick continuation then (the dispatch tables unchanged, no unsupported
// instruction recorded) and opens the gate.
inline bool gate_reopens(u32 quick_gen) {
    return g_unsupported_seen == 0 && g_psx_dispatch_tables_gen == quick_gen && fast_gate_open();
}

// Register write with the precision-geometry call.
__attribute__((always_inline)) inline void fast_alu(CPUState* cpu, u32 w, u32 d, u32 v, u32 a, u32 b, bool) {
    cpu->gpr[d] = v;
    if (__builtin_expect(g_pgxp_active != 0, 0)) psx_pgxp_alu(cpu, w, v, a, b);
    cpu->gpr[0] = 0;
}
__attribute__((always_inline)) inline u32 fast_ws_result(CPUState* cpu, u32 pc, u32 w, u32 v, bool gate) {
    return gate ? v : ws_result(cpu, pc, w, v);
}

// Marks pc executed. The test reads the bitmap eight bytes at a time (bit i of the little-endian
// word at byte 8k is bit i % 8 of byte 8k + i / 8): almost every instruction finds its bit set.
__attribute__((noinline, cold)) void fast_exec_mark(u32 phys);
// Whether pc has a bit in the executed-code bitmaps: a word of RAM.
__attribute__((always_inline)) inline bool exec_bitmap_covers(u32 pc) {
    return (pc & 0x1FFFFFFFu) < g_psx_ram_size && (pc & 3) == 0;
}
// The executed-code bits of pc's page (128 bytes), or for a page without them (not RAM) a block
// whose bits are all set, so that its words are never marked.
alignas(8) inline constexpr std::array<u8, PSX_PAGE_WORD_BITMAP_BYTES> k_no_exec_bits = [] {
    std::array<u8, PSX_PAGE_WORD_BITMAP_BYTES> a{};
    a.fill(0xFF);
    return a;
}();
__attribute__((always_inline)) inline const u8* exec_page_bits(u32 pc) {
    return exec_bitmap_covers(pc) ? g_dirty_ram_exec_pc_bitmap + ((pc & 0x1FFFF000u) >> 5) : k_no_exec_bits.data();
}
// Marks pc executed; `bits` is exec_page_bits(pc), known to the caller for a whole page.
__attribute__((always_inline)) inline void fast_exec_bitmap(u32 pc, const u8* bits) {
    static_assert(PSX_PAGE_WORD_BITMAP_BYTES % 8 == 0);
    u64 cells;
    std::memcpy(&cells, bits + ((pc & 0xF00u) >> 5), 8);
    if (__builtin_expect(!((cells >> ((pc >> 2) & 63)) & 1), 0)) fast_exec_mark(pc & 0x1FFFFFFFu);
}

// Neither RAM nor the scratchpad: a device register, the ROM, an expansion region.
__attribute__((always_inline)) inline bool bus_region_address(u32 a) {
    return a >= 0xC0000000u || (a & 0x1FFFFFFFu) >= 0x1F800400u ||
           ((a & 0x1F800000u) != 0 && (a & 0x1FFFFFFFu) < 0x1F800000u);
}

// The slow path of a word or half load outside RAM and the scratchpad (a device register polled
// in a loop, mostly): its charges (the instruction step, the pending load's commit, the region's
// wait) in the batch as the slow path's charges go, then the bus read, out of line.
template <u32 kBytes>
__attribute__((noinline)) u32 fast_load_region(CPUState* cpu, u32 pc, u32 a, u32 rt, u32 src, bool& gate) {
    if (g_psx_load_delay > 0) {
        const auto charge = [&gate](u32 n) __attribute__((always_inline)) { gated_charge(n, gate); };
        psx_cyc_load_begin_with(cpu, rt, src, charge);
        psx_cyc_load_issue_with(cpu, rt, kBytes == 4 ? psx_cyc_region_wait_word(a) : psx_cyc_region_wait_half(a), charge);
    }
    gate = false;
    // The poll skip may look at the loop around this load.
    g_poll_skip_read_pc = pc;
    const u32 v = kBytes == 4 ? psx_read_word(a) : static_cast<u16>(psx_read_half(a));
    g_poll_skip_read_pc = 0;
    return v;
}

// The timed word and half loads' RAM fast path with the gate open (the shadow, shard recording
// and missing-RAM cases are known absent), else their slow path.
__attribute__((always_inline)) inline u32 fast_load_word(CPUState* cpu, u32 pc, u32 a, u32 rt, u32 src, bool& gate) {
    const u32 off = a & g_psx_ram_mask & 0x1FFFFFFFu;
    if (a >= 0xC0000000u || (a & 0x1F800000u) || off > g_psx_ram_mask - 3) {
        if (gate && bus_region_address(a)) return fast_load_region<4>(cpu, pc, a, rt, src, gate);
        gate = false;
        return psx_cyc_load_word_slow(cpu, a, rt, src);
    }
    if (g_psx_load_delay > 0) fast_load_timing(cpu, rt, src, gate);
    u32 v;
    std::memcpy(&v, g_psx_ram + off, 4);
    return v;
}

__attribute__((always_inline)) inline u32 fast_load_half(CPUState* cpu, u32 pc, u32 a, u32 rt, u32 src, bool& gate) {
    if (a >= 0xC0000000u || (a & 0x1F800000u)) {
        if (gate && bus_region_address(a)) return fast_load_region<2>(cpu, pc, a, rt, src, gate);
        gate = false;
        return psx_cyc_load_half_slow(cpu, a, rt, src);
    }
    if (g_psx_load_delay > 0) fast_load_timing(cpu, rt, src, gate);
    u16 v;
    std::memcpy(&v, g_psx_ram + (a & g_psx_ram_mask & 0x1FFFFFFEu), 2);
    return v;
}

// LW, LH or LHU at an aligned address as the fast step makes it: the timed load, the widescreen
// hook after a load that closed the gate, the register write and the precision layer's note.
__attribute__((always_inline)) inline void fast_load_into(CPUState* cpu, u32 pc, u32 w, MipsOp o, u32 a, u32 rt, u32 rs,
                                                          bool& gate) {
    u32 v;
    if (o == MipsOp::Lw) {
        v = fast_load_word(cpu, pc, a, rt, 1u << rs, gate);
    } else {
        const u32 h = fast_load_half(cpu, pc, a, rt, 1u << rs, gate);
        v = o == MipsOp::Lh ? static_cast<u32>(static_cast<i32>(static_cast<i16>(h))) : (h & 0xFFFFu);
    }
    if (!gate) v = ws_load(cpu, pc, w, v);
    cpu->gpr[rt] = v;
    psx_pgxp_load(cpu, w, a, v);
    cpu->gpr[0] = 0;
}

// The instruction fetch of the full step. With the gate open (no shadow replay, the cache model
// resolved) a hit is the tag compare; a miss charges out of line and closes the gate.
__attribute__((always_inline)) inline void fast_icache_fetch(CPUState* cpu, u32 pc, bool& gate) {
    if (!gate) {
        if (g_ls_replay_active) return;
        if (g_psx_icache_active < 0) {
            psx_icache_fetch(cpu, pc);
            return;
        }
    }
    if (g_psx_icache_active && __builtin_expect(g_psx_icache_tv[(pc >> 2) & 0x3FFu] != pc, 0)) {
        gate = false;
        psx_icache_fetch_miss(cpu, pc);
    }
}

// Asks g_gate_plain_stores' question (the gate is open).
__attribute__((noinline)) bool gate_plain_stores(const CPUState* cpu);
// A store of the CPU's own bus callbacks that stays in plain RAM, made; false, nothing done, for
// any other. A page known plain takes it in line.
__attribute__((always_inline)) inline bool fast_plain_store(CPUState* cpu, MipsOp o, u32 a, u32 v) {
    if (g_gate_plain_stores > 0 || (g_gate_plain_stores < 0 && gate_plain_stores(cpu))) {
        const bool done = o == MipsOp::Sw   ? psx_plain_store_page_store<4>(a, v)
                          : o == MipsOp::Sh ? psx_plain_store_page_store<2>(a, v)
                                            : psx_plain_store_page_store<1>(a, v);
        if (__builtin_expect(done, 1)) {
            ++g_bus_store_count;
            return true;
        }
    }
    if (o == MipsOp::Sw) return cpu->write_word == psx_write_word && psx_try_plain_write_word(a, v);
    if (o == MipsOp::Sh) return cpu->write_half == psx_write_half && psx_try_plain_write_half(a, v);
    return cpu->write_byte == psx_write_byte && psx_try_plain_write_byte(a, v);
}

// An address error of a fast step; a delay slot's is reported by its result alone.
template <bool kSlot>
__attribute__((always_inline)) inline int fast_address_error(CPUState* cpu, u32 pc, u32 bad, bool store) {
    if (kSlot) {
        raise_address_error(cpu, pc, bad, store);
        return 1;
    }
    return address_error(cpu, pc, bad, store);
}

// The decoded op and register fields of the word last seen at each slot, by PC. An entry is
// good for the very word it was made from (the key is that word inverted), so changed code is
// decoded anew. The zeroed table stands for 0xFFFFFFFF, an invalid word, whose fields the fast
// step never reads.
struct DecodedWord {
    u32 key;
    MipsOp op;
    u8 rs, rt, rd;
};
static_assert(mips_decode(0xFFFFFFFFu) == MipsOp::Invalid);
constexpr u32 k_decoded_slots = 4096;
extern DecodedWord g_decoded[k_decoded_slots];

__attribute__((noinline, cold)) void decode_into(DecodedWord& d, u32 w);
__attribute__((always_inline)) inline const DecodedWord& decoded(u32 pc, u32 w) {
    DecodedWord& d = g_decoded[(pc >> 2) & (k_decoded_slots - 1)];
    if (__builtin_expect(d.key != ~w, 0)) decode_into(d, w);
    return d;
}

template <bool kSlot>
__attribute__((always_inline)) inline int fast_step(CPUState* cpu, u32 pc, u32 w, bool& gate, const u8* bits,
                                                    bool page_ram, bool hooked);

// The delay slot of a fast branch: the slot's own fast step when it qualifies, else the full
// delay-slot step with the slot bookkeeping of run_delay_slot. True when the slot faulted. The
// fast step of a slot raises its address errors itself (its result says so), so the bookkeeping
// is only needed on the full path. A branch or jump in the slot is left to the full path too: the
// slot's fast step declines every control transfer before doing anything. `page_ram`: the
// branch's page is RAM, so is a slot in it; `hooked`: a plugin's instruction hook may be in it.
__attribute__((always_inline)) inline bool fast_delay_slot(CPUState* cpu, u32 slot, bool& gate, const u8* bits,
                                                           bool page_ram, bool hooked) {
    if (gate) {
        u32 w;
        if (page_ram && (slot & 0xFFFu) != 0) {
            w = fetch_ram(slot);
        } else {
            w = fetch(slot);
            bits = exec_page_bits(slot);
            hooked = g_psx_mod_instruction_hooks != 0;
        }
        const int res = fast_step<true>(cpu, slot, w, gate, bits, false, hooked);
        if (res >= 0) {
            ++g_dirty_ram_insns_run;
            return res != 0;
        }
    }
    gate = false;
    return run_delay_slot(cpu, slot);
}

// The next PC of every instruction it takes is pc + 4 (branches continue at cpu->pc). `hooked`:
// a plugin's instruction hook may be in pc's page (the full step calls it).
template <bool kSlot>
__attribute__((always_inline)) inline int fast_step(CPUState* cpu, u32 pc, u32 w, bool& gate, const u8* bits,
                                                    bool page_ram, bool hooked) {
    if (__builtin_expect(hooked, 0) && psx_mod_instruction_hook_maybe(pc)) return -1;
    u32* r = cpu->gpr;
    const DecodedWord& d = decoded(pc, w);
    const u32 rs = d.rs, rt = d.rt, rd = d.rd;
    const MipsOp o = d.op;
    u32 taken = 1, target = 0;
    bool decide = false;

#define FAST_BEGIN(op)                    \
    fast_exec_bitmap(pc, bits);           \
    fast_icache_fetch(cpu, pc, gate);     \
    fast_time<k_timing<MipsOp::op>>(cpu, rs, rt, rd, gate)
// Loads do their own time (the timed loads), and never run with a visible load-delay slot here.
#define FAST_LOAD_BEGIN()                 \
    if (kernel_or_rom(pc)) return -1;     \
    fast_exec_bitmap(pc, bits);           \
    fast_icache_fetch(cpu, pc, gate)

    switch (o) {
// The SPECIAL ALU forms.
#define FAST_SPECIAL_BEGIN(op)                      \
    FAST_BEGIN(op);                                 \
    const u32 a = r[rs], b = r[rt];                 \
    (void)a
        case MipsOp::Jr:
            if (kSlot) return -1;
            FAST_BEGIN(Jr);
            target = r[rs];
            if (target & 3) return address_error(cpu, pc, target, false);
            goto branch;
        case MipsOp::Mthi: case MipsOp::Mtlo:
            static_assert(k_timing<MipsOp::Mthi> == k_timing<MipsOp::Mtlo>);
            FAST_BEGIN(Mthi);
            if (o == MipsOp::Mthi) cpu->hi = r[rs]; else cpu->lo = r[rs];
            psx_pgxp_alu(cpu, w, r[rs], r[rs], 0);
            return 0;
        case MipsOp::Sll: { FAST_SPECIAL_BEGIN(Sll); fast_alu(cpu, w, rd, b << mips_shamt(w), b, mips_shamt(w), gate); return 0; }
        case MipsOp::Srl: { FAST_SPECIAL_BEGIN(Srl); fast_alu(cpu, w, rd, b >> mips_shamt(w), b, mips_shamt(w), gate); return 0; }
        case MipsOp::Sra: {
            FAST_SPECIAL_BEGIN(Sra);
            fast_alu(cpu, w, rd, static_cast<u32>(static_cast<i32>(b) >> mips_shamt(w)), b, mips_shamt(w), gate);
            return 0;
        }
        case MipsOp::Sllv: { FAST_SPECIAL_BEGIN(Sllv); fast_alu(cpu, w, rd, b << (a & 31), b, a & 31, gate); return 0; }
        case MipsOp::Srlv: { FAST_SPECIAL_BEGIN(Srlv); fast_alu(cpu, w, rd, b >> (a & 31), b, a & 31, gate); return 0; }
        case MipsOp::Srav: {
            FAST_SPECIAL_BEGIN(Srav);
            fast_alu(cpu, w, rd, static_cast<u32>(static_cast<i32>(b) >> (a & 31)), b, a & 31, gate);
            return 0;
        }
        case MipsOp::Add: case MipsOp::Addu: {
            FAST_SPECIAL_BEGIN(Addu);
            if (!gate && g_interp_ws_live && o == MipsOp::Addu && interp_ws_backdrop_preload(cpu, pc, w)) return 0;
            fast_alu(cpu, w, rd, a + b, a, b, gate);
            return 0;
        }
        case MipsOp::Sub: case MipsOp::Subu: {
            FAST_SPECIAL_BEGIN(Subu);
            fast_alu(cpu, w, rd, fast_ws_result(cpu, pc, w, a - b, gate), a, b, gate);
            return 0;
        }
        case MipsOp::And: {
            FAST_SPECIAL_BEGIN(And);
            fast_alu(cpu, w, rd, fast_ws_result(cpu, pc, w, a & b, gate), a, b, gate);
            return 0;
        }
        case MipsOp::Or: {
            FAST_SPECIAL_BEGIN(Or);
            if (!gate && g_interp_ws_live && interp_ws_backdrop_preload(cpu, pc, w)) return 0;
            fast_alu(cpu, w, rd, a | b, a, b, gate);
            return 0;
        }
        case MipsOp::Xor: { FAST_SPECIAL_BEGIN(Xor); fast_alu(cpu, w, rd, a ^ b, a, b, gate); return 0; }
        case MipsOp::Nor: { FAST_SPECIAL_BEGIN(Nor); fast_alu(cpu, w, rd, ~(a | b), a, b, gate); return 0; }
        case MipsOp::Slt: {
            FAST_SPECIAL_BEGIN(Slt);
            fast_alu(cpu, w, rd, fast_ws_result(cpu, pc, w, static_cast<i32>(a) < static_cast<i32>(b) ? 1u : 0u, gate),
                     0, 0, gate);
            return 0;
        }
        case MipsOp::Sltu: {
            FAST_SPECIAL_BEGIN(Sltu);
            fast_alu(cpu, w, rd, fast_ws_result(cpu, pc, w, a < b ? 1u : 0u, gate), 0, 0, gate);
            return 0;
        }
#undef FAST_SPECIAL_BEGIN
        case MipsOp::Bltz: case MipsOp::Bgez:
            if (kSlot) return -1;
            FAST_BEGIN(Bltz);
            taken = o == MipsOp::Bltz ? static_cast<i32>(r[rs]) < 0 : static_cast<i32>(r[rs]) >= 0;
            target = mips_branch_target(pc, w);
            decide = true;
            goto branch;
        case MipsOp::J:
            if (kSlot) return -1;
            FAST_BEGIN(J);
            target = mips_jump_target(pc, w);
            goto branch;
        case MipsOp::Beq: case MipsOp::Bne:
            if (kSlot) return -1;
            FAST_BEGIN(Beq);
            taken = (r[rs] == r[rt]) == (o == MipsOp::Beq);
            target = mips_branch_target(pc, w);
            decide = true;
            goto branch;
        case MipsOp::Blez: case MipsOp::Bgtz:
            if (kSlot) return -1;
            FAST_BEGIN(Blez);
            taken = (static_cast<i32>(r[rs]) <= 0) == (o == MipsOp::Blez);
            target = mips_branch_target(pc, w);
            decide = true;
            goto branch;
        case MipsOp::Addi: case MipsOp::Addiu: {
            FAST_BEGIN(Addi);
            if (!gate && g_interp_ws_live && interp_ws_backdrop_preload(cpu, pc, w)) return 0;
            const u32 a = r[rs], imm = mips_simm(w);
            fast_alu(cpu, w, rt, fast_ws_result(cpu, pc, w, a + imm, gate), a, imm, gate);
            return 0;
        }
        case MipsOp::Slti:
            FAST_BEGIN(Slti);
            fast_alu(cpu, w, rt,
                     fast_ws_result(cpu, pc, w, static_cast<i32>(r[rs]) < static_cast<i32>(mips_simm(w)), gate), 0, 0,
                     gate);
            return 0;
        case MipsOp::Sltiu:
            FAST_BEGIN(Sltiu);
            fast_alu(cpu, w, rt, fast_ws_result(cpu, pc, w, r[rs] < mips_simm(w), gate), 0, 0, gate);
            return 0;
        case MipsOp::Andi: {
            FAST_BEGIN(Andi);
            const u32 a = r[rs];
            fast_alu(cpu, w, rt, a & mips_imm(w), a, mips_imm(w), gate);
            return 0;
        }
        case MipsOp::Ori: {
            FAST_BEGIN(Ori);
            const u32 a = r[rs];
            fast_alu(cpu, w, rt, fast_ws_result(cpu, pc, w, a | mips_imm(w), gate), a, mips_imm(w), gate);
            return 0;
        }
        case MipsOp::Xori: {
            FAST_BEGIN(Xori);
            const u32 a = r[rs];
            fast_alu(cpu, w, rt, a ^ mips_imm(w), a, mips_imm(w), gate);
            return 0;
        }
        case MipsOp::Lui:
            FAST_BEGIN(Lui);
            fast_alu(cpu, w, rt, fast_ws_result(cpu, pc, w, mips_imm(w) << 16, gate), 0, 0, gate);
            return 0;
        case MipsOp::Lh: case MipsOp::Lw: case MipsOp::Lhu: {
            FAST_LOAD_BEGIN();
            const u32 a = r[rs] + mips_simm(w);
            if (a & (mips_roles(o).width - 1u)) return fast_address_error<kSlot>(cpu, pc, a, false);
            fast_load_into(cpu, pc, w, o, a, rt, rs, gate);
            return 0;
        }
        case MipsOp::Lwl: case MipsOp::Lwr: {
            FAST_LOAD_BEGIN();
            const u32 a = r[rs] + mips_simm(w);
            const u32 m = fast_load_word(cpu, pc, a & ~3u, rt, 1u << rs, gate);
            const u32 sh = (a & 3u) * 8;
            const u32 v = o == MipsOp::Lwl ? (r[rt] & (0x00FFFFFFu >> sh)) | (m << (24 - sh))
                                     : (r[rt] & (0xFFFFFF00u << (24 - sh))) | (m >> sh);
            r[rt] = v;
            psx_pgxp_load(cpu, w, a, v);
            r[0] = 0;
            return 0;
        }
        case MipsOp::Lb: case MipsOp::Lbu: {
            FAST_LOAD_BEGIN();
            const u32 a = r[rs] + mips_simm(w);
            gate = false;
            const u32 b = psx_cyc_load_byte(cpu, a, rt, 1u << rs);
            const u32 v = o == MipsOp::Lb ? static_cast<u32>(static_cast<i32>(static_cast<i8>(b))) : b;
            r[rt] = v;
            psx_pgxp_load(cpu, w, a, v);
            r[0] = 0;
            return 0;
        }
        case MipsOp::Sb: case MipsOp::Sh: case MipsOp::Sw: {
            FAST_BEGIN(Sw);
            // The time step may have closed the gate: then the address hook is asked as always.
            const u32 a = gate ? r[rs] + mips_simm(w) : mem_address(cpu, pc, w);
            if (a & (mips_roles(o).width - 1u)) return fast_address_error<kSlot>(cpu, pc, a, true);
            // The whole register goes to the bus (see the full step's stores).
            u32 v = r[rt];
            if (o == MipsOp::Sh && !gate && g_interp_ws_live) v = ws_store_half(pc, w, v);
            g_debug_last_store_pc = pc;
            // A store that stays in plain RAM calls nothing that a switch or an interrupt line
            // could change in: the gate stays open.
            if (gate && fast_plain_store(cpu, o, a, v)) {
                psx_pgxp_store(cpu, w, a, stored_lanes(o, v));
                return 0;
            }
            gate = false;
            if (o == MipsOp::Sw)
                cpu->write_word(a, v);
            else if (o == MipsOp::Sh)
                cpu->write_half(a, v);
            else
                cpu->write_byte(a, v);
            psx_pgxp_store(cpu, w, a, stored_lanes(o, v));
            return 0;
        }
        case MipsOp::Swl: case MipsOp::Swr: {
            FAST_BEGIN(Swl);
            const u32 a = gate ? r[rs] + mips_simm(w) : mem_address(cpu, pc, w);
            gate = false;
            const u32 m = cpu->read_word(a & ~3u);
            const u32 sh = (a & 3u) * 8;
            const u32 v = o == MipsOp::Swl ? (m & (0xFFFFFF00u << sh)) | (r[rt] >> (24 - sh))
                                     : (m & (0x00FFFFFFu >> (24 - sh))) | (r[rt] << sh);
            g_debug_last_store_pc = pc;
            cpu->write_word(a & ~3u, v);
            psx_pgxp_store(cpu, w, a, r[rt]);
            return 0;
        }
        // Left to the full step. Every value is listed, so the switch is one table jump.
        case MipsOp::Invalid: case MipsOp::Jalr: case MipsOp::Syscall: case MipsOp::Break: case MipsOp::Mfhi:
        case MipsOp::Mflo: case MipsOp::Mult: case MipsOp::Multu: case MipsOp::Div: case MipsOp::Divu:
        case MipsOp::SpecialOther: case MipsOp::Bltzal: case MipsOp::Bgezal: case MipsOp::Jal: case MipsOp::Mfc0:
        case MipsOp::Cfc0: case MipsOp::Mtc0: case MipsOp::Ctc0: case MipsOp::Rfe: case MipsOp::Mfc2:
        case MipsOp::Cfc2: case MipsOp::Mtc2: case MipsOp::Ctc2: case MipsOp::Cop2Cmd: case MipsOp::Lwc2:
        case MipsOp::Swc2: case MipsOp::Count:
            return -1;
        default:
            __builtin_unreachable();
    }
#undef FAST_BEGIN
#undef FAST_LOAD_BEGIN

branch:
    if (!kSlot) {
        if (decide && !gate) taken = branch_decision(cpu, pc, w, static_cast<int>(taken)) ? 1u : 0u;
        if (fast_delay_slot(cpu, pc + 4, gate, bits, page_ram, hooked)) return 1;
        cpu->pc = taken ? target : pc + 8;
    }
    return 1;
}

}  // namespace interp_internal
