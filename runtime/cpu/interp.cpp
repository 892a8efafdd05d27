// The R3000A interpreter step. Every instruction keeps the side contracts of generated code
// (PGXP calls, the store PC, timed loads, instruction-fetch charges, the per-instruction time),
// so an interpreted stretch and its generated function leave the same machine behind. The
// coprocessor instructions, which only the full step takes, are in interp_cop.cpp.
#include "runtime/cpu/interp.h"

#include <emmintrin.h>

#include <cstdlib>
#include <array>
#include <cstring>

#include "runtime/bus/bus_plain_store.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/common/env.h"
#include "runtime/cpu/data_shards.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/draw_distance.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/icache.h"
#include "runtime/cpu/interp_block_ops.h"
#include "runtime/cpu/interp_internal.h"
#include "runtime/cpu/segment_miss.h"
#include "runtime/cpu/traps.h"
#include "runtime/gpu/interp_ws.h"
#include "runtime/gte/pgxp.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/hle/poll_skip.h"
#include "runtime/isa/mips_decode.h"

u32 g_unsupported_seen = 0;
u32 g_unsupported_pc = 0;
u32 g_unsupported_insn = 0;
const char* g_unsupported_reason = nullptr;
u64 g_dirty_ram_aborts = 0;

int interp_unsupported(u32 pc, u32 w, const char* reason) {
    ++g_dirty_ram_aborts;
    g_unsupported_seen = 1;
    g_unsupported_pc = pc;
    g_unsupported_insn = w;
    g_unsupported_reason = reason;
    return 1;
}

namespace {

psx_ld_delay_slot s_ld = {0, 0, 0, 0};

// Delay-slot bookkeeping: an address error raised by the slot instruction wins over the branch.
bool s_in_delay_slot = false;
bool s_slot_fault = false;

// The REGIMM primary opcode: its forms the decoder does not name still read rs for the timing
// model before the interpreter gives up on them.
constexpr u32 k_regimm = 0x01;

// Timing roles of the decoded instruction (see the decoder's table).
template <MipsOp kOp>
constexpr u8 k_timing = mips_roles(kOp).timing;

inline void ld_commit_into(u32* r) {
    s_ld.armed = 0;
    if (s_ld.target) r[s_ld.target] = s_ld.value;
    r[0] = 0;
}

// The multiply/divide precision hook with the HI and LO just written.
inline void pgxp_muldiv(CPUState* cpu, u32 w, u32 a, u32 b) { psx_pgxp_muldiv(cpu, w, cpu->hi, cpu->lo, a, b); }

inline bool kernel_or_rom(u32 pc) {
    return (pc & 0x1FFF0000u) == 0 || (pc & 0x1FFFFFFFu) - 0x1FC00000u < 0x80000u;
}

// A word the decoder names no instruction for, reported by the group it came from.
__attribute__((noinline, cold)) int unsupported_word(u32 pc, u32 w) {
    switch (mips_op(w)) {
        case k_regimm: return interp_unsupported(pc, w, "REGIMM rt");
        case 0x10: return interp_unsupported(pc, w, "COP0 op");
        case 0x12: return interp_unsupported(pc, w, "COP2 op");
        default: return interp_unsupported(pc, w, "primary opcode");
    }
}

// Enters the exception vector: the mode stack pushed, EPC, CAUSE's branch-delay bit and exception
// code written (keep: the other CAUSE bits that stay), the vector BEV chooses.
void enter_exception(CPUState* cpu, u32 epc, u32 cause, u32 keep) {
    u32* c0 = cpu->cop0;
    c0[PSX_COP0_EPC] = epc;
    u32 sr = c0[PSX_COP0_SR];
    sr = (sr & ~0x3Fu) | ((sr << 2) & 0x3Cu);
    c0[PSX_COP0_SR] = sr;
    c0[PSX_COP0_CAUSE] = (c0[PSX_COP0_CAUSE] & keep) | cause;
    cpu->pc = (sr & (1u << 22)) ? 0xBFC00180u : 0x80000080u;
}

// Address error exception raised by the interpreter itself (AdEL for loads and jumps, AdES for
// stores): EPC the faulting instruction, the branch-delay bit clear.
void raise_address_error(CPUState* cpu, u32 pc, u32 bad, bool store) {
    cpu->cop0[8] = bad;
    enter_exception(cpu, pc, store ? 0x14u : 0x10u, 0x7FFFFF83u);
}
int address_error(CPUState* cpu, u32 pc, u32 bad, bool store) {
    raise_address_error(cpu, pc, bad, store);
    if (s_in_delay_slot) s_slot_fault = true;
    return 1;
}

}  // namespace

// The console's exception of an instruction: in a branch's delay slot EPC names the branch and
// CAUSE's branch-delay bit is set; the coprocessor number goes to CAUSE bits 28-29.
int interp_raise_exception(CPUState* cpu, u32 pc, u32 code, u32 cop) {
    const bool slot = s_in_delay_slot;
    enter_exception(cpu, slot ? pc - 4 : pc, (slot ? 0x80000000u : 0u) | ((cop & 3u) << 28) | ((code & 31u) << 2),
                    0x4FFFFF83u);
    if (slot) s_slot_fault = true;
    return 1;
}

namespace {

// ---- Timed loads: the RAM fast path of guest time, else the slow timed loads ----

__attribute__((always_inline)) inline u32 load_word(CPUState* cpu, u32 a, u32 rt, u32 src) { return psx_cyc_load_word_r(cpu, a, rt, src); }

__attribute__((always_inline)) inline u32 load_half(CPUState* cpu, u32 a, u32 rt, u32 src) {
    if (a >= 0xC0000000u || g_ls_mode || (a & 0x1F800000u) || g_ds_recording || g_psx_ram == nullptr)
        return psx_cyc_load_half_slow(cpu, a, rt, src);
    if (g_psx_load_delay > 0 || (g_psx_load_delay < 0 && psx_load_delay_enabled())) {
        psx_cyc_load_begin(cpu, rt, src);
        psx_cyc_load_issue(cpu, rt, 5);
    }
    u16 v;
    std::memcpy(&v, g_psx_ram + (a & g_psx_ram_mask & 0x1FFFFFFEu), 2);
    return v;
}

// Per-instruction time: run in a load's shadow or charge a cycle, clear the credits of the
// registers the instruction touches (never r0's: its slot goes to the sink), retire the pending
// load.
__attribute__((always_inline)) inline void instruction_time(CPUState* cpu, u32 w, MipsOp o) {
    u8* credit = cpu->load_latency;
    const u32 c = cpu->load_countdown_reg & 31u;
    if (credit[c])
        --credit[c];
    else if (!g_ls_replay_active)
        psx_cyc_charge(1);
    u32 roles = mips_roles(o).timing;
    if (__builtin_expect(o == MipsOp::Invalid, 0) && mips_op(w) == k_regimm) roles = k_mips_rs;
    if (roles) {
        const u8 keep0 = credit[0];
        credit[(roles & k_mips_rs) ? mips_rs(w) : 0u] = 0;
        credit[(roles & k_mips_rt) ? mips_rt(w) : 0u] = 0;
        credit[(roles & k_mips_rd) ? mips_rd(w) : 0u] = 0;
        credit[(roles & k_mips_r31) ? 31u : 0u] = 0;
        credit[0] = keep0;
    }
    const u32 p = cpu->pending_load_reg < 32 ? cpu->pending_load_reg : 32u;
    credit[p] = static_cast<u8>(cpu->pending_load_latency);
    cpu->prev_pending_load_reg = static_cast<u8>(p);
    cpu->pending_load_reg = 32;
    cpu->load_countdown_reg = static_cast<u8>(c | (p & 31u));
}

// Runs the delay slot; true when its instruction raised an address error (pc is the vector).
bool run_delay_slot(CPUState* cpu, u32 slot) {
    const bool saved_in = s_in_delay_slot;
    const bool saved_fault = s_slot_fault;
    s_in_delay_slot = true;
    s_slot_fault = false;
    exec_delay_slot(cpu, slot);
    const bool fault = s_slot_fault;
    s_in_delay_slot = saved_in;
    s_slot_fault = saved_fault;
    return fault;
}

inline int branch(CPUState* cpu, u32 pc, int taken, u32 target) {
    if (run_delay_slot(cpu, pc + 4)) return 1;
    cpu->pc = taken ? target : pc + 8;
    return 1;
}

inline int branch_decision(CPUState* cpu, u32 pc, u32 w, int decision) {
    if (__builtin_expect(g_interp_ws_live != 0, 0)) return interp_ws_branch(cpu, pc, w, decision) ? 1 : 0;
    return decision;
}

inline u32 ws_result(CPUState* cpu, u32 pc, u32 w, u32 v) {
    if (__builtin_expect(g_interp_ws_live != 0, 0)) interp_ws_result(cpu, pc, w, &v);
    return v;
}

inline u32 ws_load(CPUState* cpu, u32 pc, u32 w, u32 v) {
    if (__builtin_expect(g_interp_ws_live != 0, 0)) return interp_ws_load(cpu, pc, w, v);
    return v;
}

// A halfword store's register with its low half as the widescreen layer rewrites it; the upper
// half still goes out on the data bus.
inline u32 ws_store_half(u32 pc, u32 w, u32 v) {
    return (v & 0xFFFF0000u) | (interp_ws_store_half(pc, w, v & 0xFFFFu) & 0xFFFFu);
}

// The bytes a store of op puts into memory, of the register value v (what the precision layer sees).
inline u32 stored_lanes(MipsOp o, u32 v) {
    return o == MipsOp::Sw ? v : o == MipsOp::Sh ? v & 0xFFFFu : v & 0xFFu;
}

inline u32 mem_address(CPUState* cpu, u32 pc, u32 w) {
    u32 a = cpu->gpr[mips_rs(w)] + mips_simm(w);
    if (__builtin_expect(psx_mod_instruction_hook_maybe(pc), 0)) a = psx_mod_memory_address(cpu, pc, w, a);
    return a;
}

// Loads and stores.
__attribute__((always_inline)) inline int exec_memory(CPUState* cpu, u32 pc, u32 w, MipsOp o) {
    u32* r = cpu->gpr;
    const u32 rs = mips_rs(w), rt = mips_rt(w);
    const u32 src = 1u << rs;
    const u32 a = mem_address(cpu, pc, w);
    switch (o) {
        case MipsOp::Lb: {
            const u32 v = static_cast<u32>(static_cast<i32>(static_cast<i8>(psx_cyc_load_byte(cpu, a, rt, src))));
            r[rt] = v;
            psx_pgxp_load(cpu, w, a, v);
            r[0] = 0;
            return 0;
        }
        case MipsOp::Lbu: {
            const u32 v = psx_cyc_load_byte(cpu, a, rt, src);
            r[rt] = v;
            psx_pgxp_load(cpu, w, a, v);
            r[0] = 0;
            return 0;
        }
        case MipsOp::Lh:
        case MipsOp::Lhu: {
            if (a & 1) return address_error(cpu, pc, a, false);
            const u32 h = load_half(cpu, a, rt, src);
            u32 v = o == MipsOp::Lh ? static_cast<u32>(static_cast<i32>(static_cast<i16>(h))) : (h & 0xFFFFu);
            v = ws_load(cpu, pc, w, v);
            r[rt] = v;
            psx_pgxp_load(cpu, w, a, v);
            r[0] = 0;
            return 0;
        }
        case MipsOp::Lw: {
            if (a & 3) return address_error(cpu, pc, a, false);
            u32 v = ws_load(cpu, pc, w, load_word(cpu, a, rt, src));
            r[rt] = v;
            psx_pgxp_load(cpu, w, a, v);
            r[0] = 0;
            return 0;
        }
        case MipsOp::Lwl: {
            const u32 m = load_word(cpu, a & ~3u, rt, src);
            const u32 sh = (a & 3u) * 8;
            const u32 v = (r[rt] & (0x00FFFFFFu >> sh)) | (m << (24 - sh));
            r[rt] = v;
            psx_pgxp_load(cpu, w, a, v);
            r[0] = 0;
            return 0;
        }
        case MipsOp::Lwr: {
            const u32 m = load_word(cpu, a & ~3u, rt, src);
            const u32 sh = (a & 3u) * 8;
            const u32 v = (r[rt] & (0xFFFFFF00u << (24 - sh))) | (m >> sh);
            r[rt] = v;
            psx_pgxp_load(cpu, w, a, v);
            r[0] = 0;
            return 0;
        }
        // The bus is handed the whole register: memory takes its low bytes, a 32-bit device
        // register the data bus, which carries the register's upper bits too.
        case MipsOp::Sb: {
            const u32 v = r[rt];
            g_debug_last_store_pc = pc;
            cpu->write_byte(a, v);
            psx_pgxp_store(cpu, w, a, v & 0xFFu);
            return 0;
        }
        case MipsOp::Sh: {
            if (a & 1) return address_error(cpu, pc, a, true);
            u32 v = r[rt];
            if (__builtin_expect(g_interp_ws_live != 0, 0)) v = ws_store_half(pc, w, v);
            g_debug_last_store_pc = pc;
            cpu->write_half(a, v);
            psx_pgxp_store(cpu, w, a, v & 0xFFFFu);
            return 0;
        }
        case MipsOp::Sw: {
            if (a & 3) return address_error(cpu, pc, a, true);
            const u32 v = r[rt];
            g_debug_last_store_pc = pc;
            cpu->write_word(a, v);
            psx_pgxp_store(cpu, w, a, v);
            return 0;
        }
        case MipsOp::Swl: {
            const u32 m = cpu->read_word(a & ~3u);
            const u32 sh = (a & 3u) * 8;
            const u32 v = (m & (0xFFFFFF00u << sh)) | (r[rt] >> (24 - sh));
            g_debug_last_store_pc = pc;
            cpu->write_word(a & ~3u, v);
            psx_pgxp_store(cpu, w, a, r[rt]);
            return 0;
        }
        case MipsOp::Swr: {
            const u32 m = cpu->read_word(a & ~3u);
            const u32 sh = (a & 3u) * 8;
            const u32 v = (m & (0x00FFFFFFu >> (24 - sh))) | (r[rt] << sh);
            g_debug_last_store_pc = pc;
            cpu->write_word(a & ~3u, v);
            psx_pgxp_store(cpu, w, a, r[rt]);
            return 0;
        }
        case MipsOp::Lwc2: {
            psx_gte_stall(cpu);
            const u32 v = psx_cyc_lwc2_read(cpu, a);
            gte_write_data(cpu, rt, v);
            psx_pgxp_cop2(cpu, w, v, a);
            return 0;
        }
        case MipsOp::Swc2: {
            psx_gte_stall(cpu);
            const u32 v = gte_read_data(cpu, rt);
            g_debug_last_store_pc = pc;
            cpu->write_word(a, v);
            gte_precision_store_word(a, rt);
            psx_pgxp_cop2(cpu, w, v, a);
            return 0;
        }
        default:
            return unsupported_word(pc, w);
    }
}

__attribute__((always_inline)) inline int exec_special(CPUState* cpu, u32 pc, u32 w, MipsOp o, u32* next_pc) {
    u32* r = cpu->gpr;
    const u32 rs = mips_rs(w), rt = mips_rt(w), rd = mips_rd(w);
    const u32 a = r[rs], b = r[rt];
    switch (o) {
        case MipsOp::Sll: interp_set_alu(cpu, w, rd, b << mips_shamt(w), b, mips_shamt(w)); return 0;
        case MipsOp::Srl: interp_set_alu(cpu, w, rd, b >> mips_shamt(w), b, mips_shamt(w)); return 0;
        case MipsOp::Sra:
            interp_set_alu(cpu, w, rd, static_cast<u32>(static_cast<i32>(b) >> mips_shamt(w)), b, mips_shamt(w));
            return 0;
        case MipsOp::Sllv: interp_set_alu(cpu, w, rd, b << (a & 31), b, a & 31); return 0;
        case MipsOp::Srlv: interp_set_alu(cpu, w, rd, b >> (a & 31), b, a & 31); return 0;
        case MipsOp::Srav:
            interp_set_alu(cpu, w, rd, static_cast<u32>(static_cast<i32>(b) >> (a & 31)), b, a & 31);
            return 0;
        case MipsOp::Jr:
            if (a & 3) return address_error(cpu, pc, a, false);
            return branch(cpu, pc, 1, a);
        case MipsOp::Jalr:
            if (a & 3) return address_error(cpu, pc, a, false);
            if (rd) r[rd] = pc + 8;
            if (run_delay_slot(cpu, pc + 4)) return 1;
            return interp_call_out(cpu, pc, a, next_pc, true, rd);
        case MipsOp::Syscall:
            cpu->pc = pc;
            psx_syscall(cpu, w >> 6);
            return cpu->pc != 0 ? 1 : 0;
        case MipsOp::Break:
            psx_break(cpu, w >> 6, pc);
            return 1;
        case MipsOp::Mfhi:
            psx_muldiv_stall(cpu);
            interp_set_alu(cpu, w, rd, cpu->hi, cpu->hi, 0);
            return 0;
        case MipsOp::Mthi:
            cpu->hi = a;
            psx_pgxp_alu(cpu, w, a, a, 0);
            return 0;
        case MipsOp::Mflo:
            psx_muldiv_stall(cpu);
            interp_set_alu(cpu, w, rd, cpu->lo, cpu->lo, 0);
            return 0;
        case MipsOp::Mtlo:
            cpu->lo = a;
            psx_pgxp_alu(cpu, w, a, a, 0);
            return 0;
        case MipsOp::Mult: {
            const i64 p = static_cast<i64>(static_cast<i32>(a)) * static_cast<i32>(b);
            cpu->lo = static_cast<u32>(p);
            cpu->hi = static_cast<u32>(static_cast<u64>(p) >> 32);
            pgxp_muldiv(cpu, w, a, b);
            psx_muldiv_set(cpu, psx_mult_latency_s(static_cast<i32>(a)));
            return 0;
        }
        case MipsOp::Multu: {
            const u64 p = static_cast<u64>(a) * b;
            cpu->lo = static_cast<u32>(p);
            cpu->hi = static_cast<u32>(p >> 32);
            pgxp_muldiv(cpu, w, a, b);
            psx_muldiv_set(cpu, psx_mult_latency_u(a));
            return 0;
        }
        case MipsOp::Div:
            if (b == 0) {
                cpu->lo = static_cast<i32>(a) < 0 ? 1u : 0xFFFFFFFFu;
                cpu->hi = a;
            } else if (a == 0x80000000u && b == 0xFFFFFFFFu) {
                cpu->lo = 0x80000000u;
                cpu->hi = 0;
            } else {
                cpu->lo = static_cast<u32>(static_cast<i32>(a) / static_cast<i32>(b));
                cpu->hi = static_cast<u32>(static_cast<i32>(a) % static_cast<i32>(b));
            }
            pgxp_muldiv(cpu, w, a, b);
            psx_muldiv_set(cpu, 37);
            return 0;
        case MipsOp::Divu:
            if (b == 0) {
                cpu->lo = 0xFFFFFFFFu;
                cpu->hi = a;
            } else {
                cpu->lo = a / b;
                cpu->hi = a % b;
            }
            pgxp_muldiv(cpu, w, a, b);
            psx_muldiv_set(cpu, 37);
            return 0;
        case MipsOp::Add:
        case MipsOp::Addu: {
            // ADDU at a backdrop site may be executed by the widescreen engine instead.
            if (__builtin_expect(g_interp_ws_live != 0, 0) && o == MipsOp::Addu && interp_ws_backdrop_preload(cpu, pc, w))
                return 0;
            interp_set_alu(cpu, w, rd, a + b, a, b);
            return 0;
        }
        case MipsOp::Sub:
        case MipsOp::Subu: interp_set_alu(cpu, w, rd, ws_result(cpu, pc, w, a - b), a, b); return 0;
        case MipsOp::And: interp_set_alu(cpu, w, rd, ws_result(cpu, pc, w, a & b), a, b); return 0;
        case MipsOp::Or:
            if (__builtin_expect(g_interp_ws_live != 0, 0) && interp_ws_backdrop_preload(cpu, pc, w)) return 0;
            interp_set_alu(cpu, w, rd, a | b, a, b);
            return 0;
        case MipsOp::Xor: interp_set_alu(cpu, w, rd, a ^ b, a, b); return 0;
        case MipsOp::Nor: interp_set_alu(cpu, w, rd, ~(a | b), a, b); return 0;
        case MipsOp::Slt:
            interp_set_alu(cpu, w, rd, ws_result(cpu, pc, w, static_cast<i32>(a) < static_cast<i32>(b) ? 1u : 0u), 0,
                           0);
            return 0;
        case MipsOp::Sltu: interp_set_alu(cpu, w, rd, ws_result(cpu, pc, w, a < b ? 1u : 0u), 0, 0); return 0;
        default: return 0;  // the CPU treats the other functions as no operation
    }
}

}  // namespace

namespace {
// The word at an address in a page already known to be RAM.
__attribute__((always_inline)) inline u32 fetch_ram(u32 address) {
    u32 v;
    std::memcpy(&v, g_psx_ram + (address & g_psx_ram_mask & ~3u), 4);
    return v;
}
__attribute__((always_inline)) inline u32 fetch(u32 address) {
    if ((address & 0x1F800000u) == 0 && address < 0xC0000000u && interp_ram()) return fetch_ram(address);
    // Outside RAM the ROM holds code, whose reads have no side effects, and the I/O ports may:
    // their fetch is the register's read.
    if (address < 0xC0000000u && (address & 0x1FFFFFFFu) - 0x1FC00000u < 0x80000u) return psx_read_word(address & ~3u);
    if (interp_fetch_io(address)) return psx_read_word(address & ~3u);
    return 0;
}
}  // namespace

u32 fetch_word(u32 address) { return fetch(address); }

bool dirty_ram_word_looks_decodable(u32 w) {
    if (w == 0xFFFFFFFFu || w == 0xFFFFFFFDu) return false;
    const MipsOp o = mips_decode(w);
    if (o != MipsOp::Invalid && o != MipsOp::SpecialOther) return true;
    // Beyond the named instructions: every coprocessor 0 and 2 form, and LWC0/SWC0.
    const u32 op = mips_op(w);
    return op == 0x10 || op == 0x12 || op == 0x30 || op == 0x38;
}

namespace {
__attribute__((noinline)) u32 slow_prologue(CPUState* cpu, u32 pc, u32 w) {
    u32* r = cpu->gpr;
    // The pending kernel load becomes visible one instruction late; an LWL/LWR merging into
    // the same register sees it at once.
    if (s_ld.armed) {
        if (s_ld.age || ((mips_decode(w) == MipsOp::Lwl || mips_decode(w) == MipsOp::Lwr) && mips_rt(w) == s_ld.target))
            ld_commit_into(r);
        else
            s_ld.age = 1;
    }
    if (psx_mod_instruction_hook_maybe(pc)) psx_mod_instruction(cpu, pc, w);
    if (g_psx_mod_immediate_live) w = psx_mod_immediate_patch(pc, w);
    if (g_psx_draw_distance_clamp_live) {
        const PsxDrawDistanceClampSite* s = psx_draw_distance_clamp_find(pc, w);
        if (s && psx_game_address_in_text(pc) && s->reg < 32) {
            if (static_cast<i32>(r[s->reg]) > s->max) r[s->reg] = static_cast<u32>(s->max);
            r[0] = 0;
        }
    }
    return w;
}

__attribute__((always_inline)) inline int step(CPUState* cpu, u32 pc, u32 w, u32* next_pc) {
    u32* r = cpu->gpr;

    // 1, 2 and 4: the pending kernel load, plugin hooks and the draw-distance clamp, all rare.
    // (A clamp site is an ALU instruction, so the capture of step 3 never meets it.)
    if (__builtin_expect((s_ld.armed | g_psx_mod_immediate_live | g_psx_draw_distance_clamp_live) != 0, 0) ||
        __builtin_expect(psx_mod_instruction_hook_maybe(pc), 0))
        w = slow_prologue(cpu, pc, w);

    const MipsOp o = mips_decode(w);
    const bool gpr_load = mips_is_load(o);

    // 3. Loads executed by the kernel or the ROM have a visible load-delay slot.
    bool capture = false;
    u32 capture_rt = 0, capture_old = 0;
    if (gpr_load && mips_rt(w) != 0 && kernel_or_rom(pc)) {
        capture = true;
        capture_rt = mips_rt(w);
        capture_old = r[capture_rt];
    }

    // 5. Executed-code bitmaps.
    const u32 phys = pc & 0x1FFFFFFFu;
    if (phys < g_psx_ram_size && (pc & 3) == 0) {
        u8& cell = g_dirty_ram_exec_pc_bitmap[phys >> 5];
        const u8 bit = static_cast<u8>(1u << ((phys >> 2) & 7));
        if (!(cell & bit)) {
            cell |= bit;
            g_dirty_ram_exec_page_bitmap[phys >> 15] |= static_cast<u8>(1u << ((phys >> 12) & 7));
            g_psx_plain_store_page[phys >> 12] = 0;
        }
    }

    // 6.
    *next_pc = pc + 4;

    // 7. Instruction fetch. MFC0/CFC0 read their register first: a device serviced by the fetch
    // charge must not change the value they return.
    u32 mfc0_value = 0;
    if (o == MipsOp::Mfc0 || o == MipsOp::Cfc0) mfc0_value = cpu->cop0[mips_rd(w)];
    if (!g_ls_replay_active) {
        const i32 ic = g_psx_icache_active;
        if (ic < 0)
            psx_icache_fetch(cpu, pc);
        else if (ic && g_psx_icache_tv[(pc >> 2) & 0x3FFu] != pc)
            psx_icache_fetch_miss(cpu, pc);
    }

    // 8. Per-instruction time (the timed loads do their own).
    if (!gpr_load) instruction_time(cpu, w, o);

    // 9-10. Execute.
    int result = 0;
    const u32 rs = mips_rs(w), rt = mips_rt(w);
    switch (o) {
        case MipsOp::Sll: case MipsOp::Srl: case MipsOp::Sra: case MipsOp::Sllv: case MipsOp::Srlv:
        case MipsOp::Srav: case MipsOp::Jr: case MipsOp::Jalr: case MipsOp::Syscall: case MipsOp::Break:
        case MipsOp::Mfhi: case MipsOp::Mthi: case MipsOp::Mflo: case MipsOp::Mtlo: case MipsOp::Mult:
        case MipsOp::Multu: case MipsOp::Div: case MipsOp::Divu: case MipsOp::Add: case MipsOp::Addu:
        case MipsOp::Sub: case MipsOp::Subu: case MipsOp::And: case MipsOp::Or: case MipsOp::Xor:
        case MipsOp::Nor: case MipsOp::Slt: case MipsOp::Sltu: case MipsOp::SpecialOther:
            result = exec_special(cpu, pc, w, o, next_pc);
            break;
        case MipsOp::Bltz: case MipsOp::Bgez: case MipsOp::Bltzal: case MipsOp::Bgezal: {
            const i32 v = static_cast<i32>(r[rs]);
            const int taken = (o == MipsOp::Bltz || o == MipsOp::Bltzal) ? v < 0 : v >= 0;
            if (mips_roles(o).branch == MipsBranch::CondLink) r[31] = pc + 8;
            result = branch(cpu, pc, branch_decision(cpu, pc, w, taken), mips_branch_target(pc, w));
            break;
        }
        case MipsOp::J:
            result = branch(cpu, pc, 1, mips_jump_target(pc, w));
            break;
        case MipsOp::Jal:
            r[31] = pc + 8;
            if (run_delay_slot(cpu, pc + 4)) return 1;
            result = interp_call_out(cpu, pc, mips_jump_target(pc, w), next_pc, false, 31);
            break;
        case MipsOp::Beq:
            result = branch(cpu, pc, branch_decision(cpu, pc, w, r[rs] == r[rt]), mips_branch_target(pc, w));
            break;
        case MipsOp::Bne:
            result = branch(cpu, pc, branch_decision(cpu, pc, w, r[rs] != r[rt]), mips_branch_target(pc, w));
            break;
        case MipsOp::Blez:
            result = branch(cpu, pc, branch_decision(cpu, pc, w, static_cast<i32>(r[rs]) <= 0), mips_branch_target(pc, w));
            break;
        case MipsOp::Bgtz:
            result = branch(cpu, pc, branch_decision(cpu, pc, w, static_cast<i32>(r[rs]) > 0), mips_branch_target(pc, w));
            break;
        case MipsOp::Addi:
        case MipsOp::Addiu: {
            if (__builtin_expect(g_interp_ws_live != 0, 0) && interp_ws_backdrop_preload(cpu, pc, w)) break;
            const u32 a = r[rs], imm = mips_simm(w);
            interp_set_alu(cpu, w, rt, ws_result(cpu, pc, w, a + imm), a, imm);
            break;
        }
        case MipsOp::Slti:
            interp_set_alu(cpu, w, rt, ws_result(cpu, pc, w, static_cast<i32>(r[rs]) < static_cast<i32>(mips_simm(w))),
                           0, 0);
            break;
        case MipsOp::Sltiu:
            interp_set_alu(cpu, w, rt, ws_result(cpu, pc, w, r[rs] < mips_simm(w)), 0, 0);
            break;
        case MipsOp::Andi: {
            const u32 a = r[rs];
            interp_set_alu(cpu, w, rt, a & mips_imm(w), a, mips_imm(w));
            break;
        }
        case MipsOp::Ori: {
            const u32 a = r[rs];
            interp_set_alu(cpu, w, rt, ws_result(cpu, pc, w, a | mips_imm(w)), a, mips_imm(w));
            break;
        }
        case MipsOp::Xori: {
            const u32 a = r[rs];
            interp_set_alu(cpu, w, rt, a ^ mips_imm(w), a, mips_imm(w));
            break;
        }
        case MipsOp::Lui:
            interp_set_alu(cpu, w, rt, ws_result(cpu, pc, w, mips_imm(w) << 16), 0, 0);
            break;
        case MipsOp::Mfc0: case MipsOp::Cfc0: case MipsOp::Mtc0: case MipsOp::Ctc0: case MipsOp::Rfe:
            if (__builtin_expect(!interp_cop_usable(cpu, 0), 0)) return interp_raise_exception(cpu, pc, k_exc_cop_unusable, 0);
            result = interp_exec_cop0(cpu, pc, w, o, mfc0_value);
            break;
        case MipsOp::Mfc2: case MipsOp::Cfc2: case MipsOp::Mtc2: case MipsOp::Ctc2: case MipsOp::Cop2Cmd:
            if (__builtin_expect(!interp_cop_usable(cpu, 2), 0)) return interp_raise_exception(cpu, pc, k_exc_cop_unusable, 2);
            result = interp_exec_cop2(cpu, pc, w, o);
            break;
        case MipsOp::Lwc2: case MipsOp::Swc2:
            if (__builtin_expect(!interp_cop_usable(cpu, 2), 0)) return interp_raise_exception(cpu, pc, k_exc_cop_unusable, 2);
            result = exec_memory(cpu, pc, w, o);
            break;
        case MipsOp::Lb: case MipsOp::Lh: case MipsOp::Lwl: case MipsOp::Lw: case MipsOp::Lbu: case MipsOp::Lhu:
        case MipsOp::Lwr: case MipsOp::Sb: case MipsOp::Sh: case MipsOp::Swl: case MipsOp::Sw: case MipsOp::Swr:
            result = exec_memory(cpu, pc, w, o);
            break;
        case MipsOp::Invalid:
        case MipsOp::Count:
            if (const int cop = interp_exec_cop_other(cpu, pc, w); cop >= 0) return cop;
            // A primary opcode the CPU does not have: the reserved-instruction exception.
            if (mips_op(w) != k_regimm) return interp_raise_exception(cpu, pc, k_exc_reserved, 0);
            return unsupported_word(pc, w);
    }

    // 11. A kernel load that changed its register becomes pending: the register keeps its old
    // value for one more instruction.
    if (__builtin_expect(capture, 0) && r[capture_rt] != capture_old) {
        if (s_ld.armed && s_ld.target != capture_rt && s_ld.target != 0) ld_commit_into(r);
        s_ld.target = capture_rt;
        s_ld.value = r[capture_rt];
        s_ld.age = 0;
        s_ld.armed = 1;
        r[capture_rt] = capture_old;
        r[0] = 0;
    }
    return result;
}

// ---- The fast step ----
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

bool s_fast_step_allowed = true;  // tests compare runs with and without the fast step

// Whether the stores of the open gate may take the bus's plain store in line: the CPU's store
// callbacks are the bus's own and no switch that reaches every store is set. -1: not asked since
// the gate last opened (the switches change only out of line).
i8 s_gate_plain_stores = -1;

__attribute__((always_inline)) inline bool fast_gate_open() {
    s_gate_plain_stores = -1;
    return s_fast_step_allowed && (s_ld.armed | g_psx_mod_immediate_live | g_psx_draw_distance_clamp_live |
            g_ls_replay_active | (g_psx_gcs_recip_q16 ^ PSX_GCS_ONE) | g_event_step_conservative |
            psx_in_device_service | g_psx_cyc_bb_defer | g_interp_ws_live | g_ls_mode |
            static_cast<u32>(g_ds_recording) | (static_cast<u32>(g_psx_icache_active) & ~1u)) == 0 &&
           g_psx_cyc_local_acc == nullptr && g_psx_ram != nullptr && g_psx_load_delay >= 0;
}

// psx_cyc_charge while the gate is open: its switches are known, only the batch is tested.
__attribute__((always_inline)) inline void gated_charge(u32 n, bool& gate) {
    if (gate) {
        const u32 b = g_psx_cyc_batch;
        const u64 f = u64{b} + n;  // 64-bit: a sum that would carry is never below the limit
        if (__builtin_expect(b != 0, 1)) {
            if (__builtin_expect(f < g_psx_cyc_batch_limit, 1)) {
                g_psx_cyc_batch = static_cast<u32>(f);
                return;
            }
        } else if (psx_cycle_count < psx_next_service_cycle) {
            // A new batch below the deadline, as the general rule starts it.
            // psx_cyc_new_batch_limit written out: with the call, the run loop's registers are
            // allocated worse (about 3% more host instructions on the interpreter bench).
            const u64 gap = psx_next_service_cycle - psx_cycle_count;
            const u32 limit = gap < PSX_CYC_BATCH_MAX ? static_cast<u32>(gap) : PSX_CYC_BATCH_MAX;
            g_psx_cyc_batch_limit = limit;
            if (f < limit) {
                g_psx_cyc_batch = n;
                return;
            }
        }
        gate = false;
        psx_cyc_charge_general(n);
        return;
    }
    psx_cyc_charge(n);
}

// No load pending and none retired by the step before (both slots hold "no register", 32), read
// as one 16-bit word.
__attribute__((always_inline)) inline bool no_load_pending(const CPUState* cpu) {
    static_assert(offsetof(CPUState, pending_load_reg) == offsetof(CPUState, prev_pending_load_reg) + 1);
    u16 pair;
    std::memcpy(&pair, &cpu->prev_pending_load_reg, 2);
    return pair == 0x2020u;
}

// Per-instruction time with the instruction's register fields and timing roles known; `charge`
// takes the cycles the step charges (the run loop's batched charge, or a plan's count).
template <class Charge>
__attribute__((always_inline)) inline void step_time(CPUState* cpu, u32 roles, u32 rs, u32 rt, u32 rd, Charge&& charge) {
    u8* credit = cpu->load_latency;
    const u32 c = cpu->load_countdown_reg & 31u;
    if (credit[c])
        --credit[c];
    else
        charge(1u);
    if (roles) {
        const u8 keep0 = credit[0];
        if (roles & k_mips_rs) credit[rs] = 0;
        if (roles & k_mips_rt) credit[rt] = 0;
        if (roles & k_mips_rd) credit[rd] = 0;
        if (roles & k_mips_r31) credit[31] = 0;
        credit[0] = keep0;
    }
    // Nothing pending and nothing retired by the step before: the retire below would only give
    // the sink the latency (a load that names no register may have changed it) and write the
    // values the model holds (the countdown register is c, never above 31).
    if (__builtin_expect(no_load_pending(cpu), 1)) {
        cpu->load_latency_sink = static_cast<u8>(cpu->pending_load_latency);
        return;
    }
    const u32 p = cpu->pending_load_reg < 32 ? cpu->pending_load_reg : 32u;
    credit[p] = static_cast<u8>(cpu->pending_load_latency);
    cpu->prev_pending_load_reg = static_cast<u8>(p);
    cpu->pending_load_reg = 32;
    cpu->load_countdown_reg = static_cast<u8>(c | (p & 31u));
}

template <u32 kRoles>
__attribute__((always_inline)) inline void fast_time(CPUState* cpu, u32 rs, u32 rt, u32 rd, bool& gate) {
    step_time(cpu, kRoles, rs, rt, rd, [&gate](u32 n) __attribute__((always_inline)) { gated_charge(n, gate); });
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
__attribute__((noinline, cold)) void fast_exec_mark(u32 phys) {
    g_dirty_ram_exec_pc_bitmap[phys >> 5] |= static_cast<u8>(1u << ((phys >> 2) & 7));
    g_dirty_ram_exec_page_bitmap[phys >> 15] |= static_cast<u8>(1u << ((phys >> 12) & 7));
    g_psx_plain_store_page[phys >> 12] = 0;
}
// Whether pc has a bit in the executed-code bitmaps: a word of RAM.
__attribute__((always_inline)) inline bool exec_bitmap_covers(u32 pc) {
    return (pc & 0x1FFFFFFFu) < g_psx_ram_size && (pc & 3) == 0;
}
// The executed-code bits of pc's page (128 bytes), or for a page without them (not RAM) a block
// whose bits are all set, so that its words are never marked.
alignas(8) constexpr std::array<u8, PSX_PAGE_WORD_BITMAP_BYTES> k_no_exec_bits = [] {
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

// A RAM load's begin and issue (latency 5) in the load-delay model: with no load pending and none
// retired by the step before, what psx_cyc_load_begin_with and psx_cyc_load_issue_with do then,
// written out (the sink takes the old latency, the countdown register's credit is spent or
// charged and cleared, the base register's credit is cleared); else those two.
template <class Charge>
__attribute__((always_inline)) inline void load_timing(CPUState* cpu, u32 rt, u32 src, Charge&& charge) {
    if (__builtin_expect(no_load_pending(cpu), 1)) {
        u8* credit = cpu->load_latency;
        const u32 c = cpu->load_countdown_reg & 31u;
        if (!credit[c]) charge(1u);
        if (const u32 m = src & ~1u) credit[__builtin_ctz(m)] = 0;  // one base register
        credit[32] = static_cast<u8>(cpu->pending_load_latency);
        credit[c] = 0;
        cpu->load_countdown_reg = 0;
        cpu->pending_load_latency = 5;
        charge(7u);  // nothing was pending: two cycles more
        cpu->pending_load_reg = static_cast<u8>(rt);
        return;
    }
    psx_cyc_load_begin_with(cpu, rt, src, charge);
    psx_cyc_load_issue_with(cpu, rt, 5, charge);
}

__attribute__((always_inline)) inline void fast_load_timing(CPUState* cpu, u32 rt, u32 src, bool& gate) {
    load_timing(cpu, rt, src, [&gate](u32 n) __attribute__((always_inline)) { gated_charge(n, gate); });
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

template <bool kSlot>
__attribute__((always_inline)) inline int fast_step(CPUState* cpu, u32 pc, u32 w, bool& gate, const u8* bits,
                                                    bool page_ram, bool hooked);

// Asks s_gate_plain_stores' question (the gate is open).
__attribute__((noinline)) bool gate_plain_stores(const CPUState* cpu) {
    s_gate_plain_stores = cpu->write_word == psx_write_word && cpu->write_half == psx_write_half &&
                          cpu->write_byte == psx_write_byte && psx_plain_store_switches_clear(4);
    return s_gate_plain_stores != 0;
}
// A store of the CPU's own bus callbacks that stays in plain RAM, made; false, nothing done, for
// any other. A page known plain takes it in line.
__attribute__((always_inline)) inline bool fast_plain_store(CPUState* cpu, MipsOp o, u32 a, u32 v) {
    if (s_gate_plain_stores > 0 || (s_gate_plain_stores < 0 && gate_plain_stores(cpu))) {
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
DecodedWord s_decoded[k_decoded_slots];

__attribute__((noinline, cold)) void decode_into(DecodedWord& d, u32 w) {
    d = {~w, mips_decode(w), static_cast<u8>(mips_rs(w)), static_cast<u8>(mips_rt(w)), static_cast<u8>(mips_rd(w))};
}
__attribute__((always_inline)) inline const DecodedWord& decoded(u32 pc, u32 w) {
    DecodedWord& d = s_decoded[(pc >> 2) & (k_decoded_slots - 1)];
    if (__builtin_expect(d.key != ~w, 0)) decode_into(d, w);
    return d;
}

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

constexpr u64 k_instruction_guard = 1000000;

// ---- Pre-decoded blocks ----
//
// A block is a straight line of the fast step's instructions in one RAM page, decoded once: up
// to a branch or jump and its delay slot, an instruction the block form does not take, the page
// end or k_block_words words. A run of a block does what the fast steps of its instructions do
// with the gate open, with their per-instruction tests made once for the block: every word's
// executed-code bit is set, the instruction cache holds every word, no plugin instruction hook
// may be at any of them, and the load-delay model's work over the whole block is a plan made for
// the entry state (the cycles it charges and the credits and load fields it leaves), taken in one
// charge by a batch that stays below its limit (so no device is stepped inside the block, as none
// would be by its fast steps). The words are compared with their decoded forms before a run
// unless the page's executed-code count (g_dirty_ram_exec_page_gen) still has the value it had
// when they were last found equal with every word's bit set: a store, a DMA or a load into the
// page since then has moved it. None changes during a run, as a store that stays in plain RAM
// never writes into a page with executed code (and the block's words are marked executed). An
// instruction that needs more than the block form gives (an address
// outside plain RAM, a misaligned access) ends the run before it does anything: the
// instructions before it are given their time as their fast steps would have given it, and the
// fast step takes over at it.

using namespace interp_blocks;

constexpr u32 k_block_words = 16;
constexpr u32 k_block_slots = 4096;

// A block's instruction with what its run needs decoded: the handler of block_chain, the
// register fields, the shift amount and the immediate in the form the handler takes (sign- or
// zero-extended, LUI's shifted, a branch's or jump's target).
struct BlockOp {
    u32 w;
    u32 imm;
    MipsOp op;
    u8 rs, rt, rd, sh;
    u8 h;
};

// The load-delay model over a whole block from one entry state (the key).
struct BlockPlan {
    u64 key_tail = ~u64{0};  // the load fields after the sink at entry (the sink's byte 0)
    u8 key_countdown_credit = 0, key_credit0 = 0;
    i8 key_load_delay = 0;
    bool usable = false;  // the plan reads no credit the key leaves unknown
    u32 cycles = 0;       // charged in all
    alignas(16) u8 keep[32] = {};    // 0xFF where the entry's credit stays
    alignas(16) u8 credit[32] = {};  // credits left, 0 where the entry's stays
    u64 tail_keep = 0, tail = 0;     // the same for the sink and the load fields after it
};
struct Block {
    u32 pc = 1;  // address of the first word; 1 = none
    u8 len = 0;  // words, a delay slot included; 0: no block starts here
    u8 counted = 0;  // instructions the run loop counts (not the delay slot); 0: never run
    bool branch = false;
    u8 bit_word = 0;  // first 64-bit word of the page's executed-code bits
    u64 bit_mask[2] = {0, 0};
    u8 next_plan = 0;  // the plan a new entry state replaces
    // The first word is a word or half load found reading a device register (a poll loop's
    // read): block_chain does it as its fast step would, live, and the plans are the rest's.
    bool io_first = false;
    // The words were found equal to `words` with their executed-code bits set while the page's
    // count was `text_gen` (never for a block outside the bits' RAM, a mirror). `built_gen`: the
    // count when the block was built.
    bool text_known = false;
    u32 text_page = 0;
    u32 text_gen = 0, built_gen = 0;
    // The blocks last chained to from the branch tail: taken, not taken (see block_chain).
    Block* succ[2] = {nullptr, nullptr};
    // The run of block_chain in which the block was last found to apply (see
    // block_ready): within one run nothing changes its words, their executed-code bits, the
    // instruction cache or the plugin hooks.
    u64 valid_run = 0;
    BlockPlan plan[2];  // a loop's block is mostly entered in one of two states
    BlockOp ops[k_block_words + 1] = {};  // and the end of the run after the last
    alignas(16) u32 words[k_block_words] = {};  // as decoded
};
Block s_blocks[k_block_slots];
bool s_blocks_allowed = true;  // tests compare runs with and without blocks
u64 s_block_runs = 0;
u64 s_chain_runs = 0;  // runs of block_chain

// One instruction's load-delay work as its fast step does it (loads: the timed load's).
template <class Charge>
__attribute__((always_inline)) inline void block_op_time(CPUState* cpu, const BlockOp& o, Charge&& charge) {
    if (block_load(o.op)) {
        if (g_psx_load_delay > 0) load_timing(cpu, o.rt, 1u << o.rs, charge);
    } else {
        step_time(cpu, k_block_roles[static_cast<u32>(o.op)], o.rs, o.rt, o.rd, charge);
    }
}

__attribute__((noinline)) void block_build(Block& b, u32 pc) {
    b.pc = pc;
    b.valid_run = 0;
    b.io_first = false;
    b.text_known = false;
    b.text_page = (pc & 0x1FFFFFFFu) >> 12;
    b.built_gen = exec_bitmap_covers(pc) ? g_dirty_ram_exec_page_gen[b.text_page] : 0;
    for (BlockPlan& p : b.plan) p.key_tail = ~u64{0};  // no entry state has it: its pending register is no register
    const u32 end = (pc & ~0xFFFu) + 0x1000u;
    u32 n = 0;
    bool branch = false;
    const auto op_of = [](u32 a, u32 w, MipsOp o) {
        u32 imm = mips_simm(w);
        if (o == MipsOp::Andi || o == MipsOp::Ori || o == MipsOp::Xori) imm = mips_imm(w);
        if (o == MipsOp::Lui) imm = mips_imm(w) << 16;
        if (o == MipsOp::J) imm = mips_jump_target(a, w);
        if (mips_roles(o).branch == MipsBranch::Cond) imm = mips_branch_target(a, w);
        return BlockOp{w,
                       imm,
                       o,
                       static_cast<u8>(mips_rs(w)),
                       static_cast<u8>(mips_rt(w)),
                       static_cast<u8>(mips_rd(w)),
                       static_cast<u8>(mips_shamt(w)),
                       w == 0 ? u8{k_bh_nop} : k_block_handler[static_cast<u32>(o)]};
    };
    for (u32 a = pc; a < end && n < k_block_words; a += 4) {
        const u32 w = fetch_ram(a);
        const MipsOp o = mips_decode(w);
        if (block_straight(o)) {
            b.words[n] = w;
            b.ops[n++] = op_of(a, w, o);
            continue;
        }
        if (block_branch(o) && n + 2 <= k_block_words && a + 4 < end) {
            const u32 sw = fetch_ram(a + 4);
            const MipsOp so = mips_decode(sw);
            if (block_straight(so)) {
                b.words[n] = w;
                b.ops[n++] = op_of(a, w, o);
                b.words[n] = sw;
                b.ops[n++] = op_of(a + 4, sw, so);
                branch = true;
            }
        }
        break;
    }
    b.ops[n] = BlockOp{};
    b.ops[n].h = k_bh_end;
    b.len = static_cast<u8>(n);
    b.branch = branch;
    b.counted = static_cast<u8>(branch ? n - 1 : n);
    const u32 first = (pc & 0xFFFu) >> 2;
    const u32 sh = first & 63;
    const u64 ones = (u64{1} << n) - 1;
    b.bit_word = static_cast<u8>(first >> 6);
    b.bit_mask[0] = ones << sh;
    b.bit_mask[1] = sh ? ones >> (64 - sh) : 0;
}

// The sink and the load fields after it (countdown register, previous and pending load, pending
// latency) as one little-endian word.
static_assert(offsetof(CPUState, load_countdown_reg) == offsetof(CPUState, load_latency_sink) + 1 &&
              offsetof(CPUState, prev_pending_load_reg) == offsetof(CPUState, load_latency_sink) + 2 &&
              offsetof(CPUState, pending_load_reg) == offsetof(CPUState, load_latency_sink) + 3 &&
              offsetof(CPUState, pending_load_latency) == offsetof(CPUState, load_latency_sink) + 4);
__attribute__((always_inline)) inline u8* load_tail(CPUState* cpu) {
    return reinterpret_cast<u8*>(cpu) + offsetof(CPUState, load_latency_sink);
}
__attribute__((always_inline)) inline u64 load_tail_word(const CPUState* cpu) {
    u64 t;
    std::memcpy(&t, reinterpret_cast<const u8*>(cpu) + offsetof(CPUState, load_latency_sink), 8);
    return t;
}

// Whether the plan was made for cpu's entry state: what the model reads that the block's own
// instructions do not set (the load fields, the countdown register's credit and register 0's, the
// model's switch). The sink is only ever written.
__attribute__((always_inline)) inline bool block_plan_fits(const CPUState* cpu, const BlockPlan& p) {
    const u8* credit = cpu->load_latency;
    return (load_tail_word(cpu) & ~u64{0xFF}) == p.key_tail &&
           credit[cpu->load_countdown_reg & 31u] == p.key_countdown_credit && credit[0] == p.key_credit0 &&
           static_cast<i8>(g_psx_load_delay) == p.key_load_delay;
}

// Makes the block's plan for the entry state of cpu: the model run over the block twice, every
// credit the key leaves unknown at 0 and then at 0xFF. Runs that differ in their cycles or load
// fields read an unknown credit (the plan is unusable); a credit the two runs leave alike is the
// block's, one they leave apart is the entry's. A block whose first word is done live (io_first)
// has its plan made for the rest, from the state that load leaves.
__attribute__((noinline)) void block_plan(const Block& b, BlockPlan& p, const CPUState* cpu) {
    const u32 c = cpu->load_countdown_reg & 31u;
    p.key_tail = load_tail_word(cpu) & ~u64{0xFF};
    p.key_countdown_credit = cpu->load_latency[c];
    p.key_credit0 = cpu->load_latency[0];
    p.key_load_delay = static_cast<i8>(g_psx_load_delay);
    CPUState run[2];
    u32 cycles[2];
    for (int i = 0; i < 2; ++i) {
        CPUState& x = run[i];
        std::memset(x.load_latency, i ? 0xFF : 0, sizeof x.load_latency);
        x.load_latency[c] = cpu->load_latency[c];
        x.load_latency[0] = cpu->load_latency[0];
        std::memcpy(load_tail(&x), load_tail(const_cast<CPUState*>(cpu)), 8);
        x.load_latency_sink = static_cast<u8>(i ? 0xFF : 0);
        u32 n = 0;
        for (u32 k = b.io_first ? 1u : 0u; k < b.len; ++k) block_op_time(&x, b.ops[k], [&n](u32 m) { n += m; });
        cycles[i] = n;
    }
    const u64 lo_tail = load_tail_word(&run[0]), hi_tail = load_tail_word(&run[1]);
    p.usable = cycles[0] == cycles[1] && (lo_tail >> 8) == (hi_tail >> 8);
    p.cycles = cycles[0];
    const u8 *lc = run[0].load_latency, *hc = run[1].load_latency;
    for (u32 s = 0; s < 32; ++s) {
        const bool mine = lc[s] == hc[s];
        p.credit[s] = mine ? lc[s] : 0;
        p.keep[s] = mine ? 0 : 0xFF;
    }
    const bool sink_mine = (lo_tail & 0xFF) == (hi_tail & 0xFF);
    p.tail_keep = sink_mine ? 0 : 0xFF;
    p.tail = sink_mine ? lo_tail : lo_tail & ~u64{0xFF};
}

// The plan's credits and load fields, and its cycles into the batch, which starts with the limit
// the first charge would give it when none is running.
__attribute__((always_inline)) inline void block_plan_apply(CPUState* cpu, const BlockPlan& p, u32 batch_limit) {
    u8* credit = cpu->load_latency;
    for (u32 i = 0; i < 32; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(credit + i));
        const __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(p.keep + i));
        const __m128i mine = _mm_load_si128(reinterpret_cast<const __m128i*>(p.credit + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(credit + i), _mm_or_si128(_mm_and_si128(v, keep), mine));
    }
    const u64 tail = (load_tail_word(cpu) & p.tail_keep) | p.tail;
    std::memcpy(load_tail(cpu), &tail, 8);
    if (p.cycles) {
        if (g_psx_cyc_batch == 0) g_psx_cyc_batch_limit = batch_limit;
        g_psx_cyc_batch += p.cycles;
    }
}

// What a run of chained blocks starts from and leaves: the block entered last, with its address,
// plan and batch limit (see block_ready), and the run loop's values it reads and counts.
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

struct BlockChain {
    Block* b;
    const BlockPlan* plan;
    u32 pc;
    u32 limit;
    u64 count;
    u32 quick_end, stop;
    const u8* bits;
    bool chain;        // may go on across a branch (see fast_line's branch tail)
    bool* irq_again;   // fast_line's
    bool* tail_again;  // fast_line's
    u32 quick_gen;     // fast_line's
    bool above_kernel;
    u32 k = 0;      // instructions of b that ran (b->len: whole, its time and counts taken)
    u32 timed = 0;  // of those, the ones whose time was taken as they ran (a device load's)
    u32 taken = 1, target = 0;
    bool moved = false;  // went on across a branch to pc, whose block does not apply
    bool gate = true;    // false: a device read closed the gate and left it to fast_line
};

// The plan under which block b at pc runs whole now and the batch limit its charge starts (0
// while a batch runs); null when it does not apply, nothing done (but a block whose words changed
// is forgotten). `known_valid`: b was found to apply but for its plan earlier in the same run of
// block_chain (its valid_run), so only the plan and the run's own limits are asked.
__attribute__((always_inline)) inline const BlockPlan* block_ready(CPUState* cpu, Block& b, u32 pc, u64 count,
                                                                   u32 quick_end, const u8* bits, bool hooked,
                                                                   u32& limit, bool known_valid = false);
__attribute__((always_inline)) inline bool block_holds(Block& b, u32 pc, const u8* bits, bool hooked);
__attribute__((always_inline)) inline const BlockPlan* block_ready_plan(CPUState* cpu, Block& b, u32& limit);

// The instructions of blocks in order, as their fast steps do them with the gate open (the words
// are known to be the decoded ones); each instruction's handler goes straight on to the next
// one's. A block that ends whole gets its plan's time and its counts here; when it ends with a
// branch that fast_line's branch tail would take without a call (c.chain says its switch
// questions answered so before, the target is in the page), the tail is taken here too, and the
// target's block runs next when it applies. Stops at the first instruction that needs its fast
// step (left undone, c.k), at a block that ends without a branch tail taken, or after a tail
// whose target's block does not apply (c.moved). Out of the run loop: its few values stay in
// registers.
template <bool kPgxp>
__attribute__((noinline)) void block_chain(CPUState* cpu, BlockChain& c) {
    u32* r = cpu->gpr;
    Block* bp = c.b;
    const BlockOp* o = bp->ops;
    u32 taken = 1, target = 0;
    u64 run = 0;  // this run's number, taken when a branch tail first goes on to a block
    // In the order of the handler numbers (k_bh_*).
    static const void* const k_at[] = {
        &&end,  &&sll,  &&srl,  &&sra,   &&sllv,  &&srlv, &&srav, &&mthi, &&mtlo, &&addu, &&subu, &&and_,
        &&or_,  &&xor_, &&nor,  &&slt,   &&sltu,  &&addiu, &&slti, &&sltiu, &&andi, &&ori, &&xori, &&lui,
        &&lw,   &&lh,   &&lhu,  &&lwl,   &&lwr,   &&lb,   &&lbu,  &&sb,   &&sh,   &&sw,   &&jr,   &&j,
        &&bltz, &&bgez, &&beq,  &&bne,   &&blez,  &&bgtz, &&nop,  &&stop, &&load_io};
    static_assert(sizeof k_at / sizeof k_at[0] == k_bh_count);
#define BLOCK_NEXT() goto* k_at[(++o)->h]
// A register write with the precision-geometry call; register 0 stays 0.
#define BLOCK_ALU(d, v, pa, pb)                                    \
    do {                                                           \
        const u32 value_ = (v);                                    \
        r[d] = value_;                                             \
        if (kPgxp) psx_pgxp_alu(cpu, o->w, value_, (pa), (pb));    \
        r[0] = 0;                                                  \
        BLOCK_NEXT();                                              \
    } while (0)
#define BLOCK_LOADED(ea, v)                                        \
    do {                                                           \
        r[o->rt] = (v);                                            \
        if (kPgxp) psx_pgxp_load(cpu, o->w, (ea), r[o->rt]);       \
        r[0] = 0;                                                  \
        BLOCK_NEXT();                                              \
    } while (0)
    goto* k_at[o->h];

// The word 0 (SLL r0, r0, 0) changes nothing but what the precision layer is told.
nop:
    if (kPgxp) goto sll;
    BLOCK_NEXT();
sll: { const u32 v = r[o->rt]; BLOCK_ALU(o->rd, v << o->sh, v, o->sh); }
srl: { const u32 v = r[o->rt]; BLOCK_ALU(o->rd, v >> o->sh, v, o->sh); }
sra: { const u32 v = r[o->rt]; BLOCK_ALU(o->rd, static_cast<u32>(static_cast<i32>(v) >> o->sh), v, o->sh); }
sllv: { const u32 a = r[o->rs] & 31, v = r[o->rt]; BLOCK_ALU(o->rd, v << a, v, a); }
srlv: { const u32 a = r[o->rs] & 31, v = r[o->rt]; BLOCK_ALU(o->rd, v >> a, v, a); }
srav: { const u32 a = r[o->rs] & 31, v = r[o->rt]; BLOCK_ALU(o->rd, static_cast<u32>(static_cast<i32>(v) >> a), v, a); }
mthi: { const u32 a = r[o->rs]; cpu->hi = a; if (kPgxp) psx_pgxp_alu(cpu, o->w, a, a, 0); BLOCK_NEXT(); }
mtlo: { const u32 a = r[o->rs]; cpu->lo = a; if (kPgxp) psx_pgxp_alu(cpu, o->w, a, a, 0); BLOCK_NEXT(); }
addu: { const u32 a = r[o->rs], v = r[o->rt]; BLOCK_ALU(o->rd, a + v, a, v); }
subu: { const u32 a = r[o->rs], v = r[o->rt]; BLOCK_ALU(o->rd, a - v, a, v); }
and_: { const u32 a = r[o->rs], v = r[o->rt]; BLOCK_ALU(o->rd, a & v, a, v); }
or_: { const u32 a = r[o->rs], v = r[o->rt]; BLOCK_ALU(o->rd, a | v, a, v); }
xor_: { const u32 a = r[o->rs], v = r[o->rt]; BLOCK_ALU(o->rd, a ^ v, a, v); }
nor: { const u32 a = r[o->rs], v = r[o->rt]; BLOCK_ALU(o->rd, ~(a | v), a, v); }
slt: BLOCK_ALU(o->rd, static_cast<i32>(r[o->rs]) < static_cast<i32>(r[o->rt]) ? 1u : 0u, 0, 0);
sltu: BLOCK_ALU(o->rd, r[o->rs] < r[o->rt] ? 1u : 0u, 0, 0);
addiu: { const u32 a = r[o->rs]; BLOCK_ALU(o->rt, a + o->imm, a, o->imm); }
slti: BLOCK_ALU(o->rt, static_cast<i32>(r[o->rs]) < static_cast<i32>(o->imm) ? 1u : 0u, 0, 0);
sltiu: BLOCK_ALU(o->rt, r[o->rs] < o->imm ? 1u : 0u, 0, 0);
andi: { const u32 a = r[o->rs]; BLOCK_ALU(o->rt, a & o->imm, a, o->imm); }
ori: { const u32 a = r[o->rs]; BLOCK_ALU(o->rt, a | o->imm, a, o->imm); }
xori: { const u32 a = r[o->rs]; BLOCK_ALU(o->rt, a ^ o->imm, a, o->imm); }
lui: BLOCK_ALU(o->rt, o->imm, 0, 0);
lw: {
    const u32 ea = r[o->rs] + o->imm;
    const u32 off = ea & g_psx_ram_mask & 0x1FFFFFFFu;
    if ((ea & 3) || ea >= 0xC0000000u || (ea & 0x1F800000u) || off > g_psx_ram_mask - 3) goto stop;
    u32 v;
    std::memcpy(&v, g_psx_ram + off, 4);
    BLOCK_LOADED(ea, v);
}
lh: lhu: {
    const u32 ea = r[o->rs] + o->imm;
    if ((ea & 1) || ea >= 0xC0000000u || (ea & 0x1F800000u)) goto stop;
    u16 h;
    std::memcpy(&h, g_psx_ram + (ea & g_psx_ram_mask & 0x1FFFFFFEu), 2);
    BLOCK_LOADED(ea, o->op == MipsOp::Lh ? static_cast<u32>(static_cast<i32>(static_cast<i16>(h))) : u32{h});
}
lwl: lwr: {
    const u32 ea = r[o->rs] + o->imm, wa = ea & ~3u;
    const u32 off = wa & g_psx_ram_mask & 0x1FFFFFFFu;
    if (wa >= 0xC0000000u || (wa & 0x1F800000u) || off > g_psx_ram_mask - 3) goto stop;
    u32 m;
    std::memcpy(&m, g_psx_ram + off, 4);
    const u32 sh = (ea & 3u) * 8, v = r[o->rt];
    BLOCK_LOADED(ea, o->op == MipsOp::Lwl ? (v & (0x00FFFFFFu >> sh)) | (m << (24 - sh))
                                          : (v & (0xFFFFFF00u << (24 - sh))) | (m >> sh));
}
lb: lbu: {
    // The timed byte load's RAM read in place, and its extra cycles of none.
    const u32 ea = r[o->rs] + o->imm;
    if (ea >= 0xC0000000u || (ea & 0x1F800000u) || (g_ram_read_watch_active | static_cast<u32>(g_dma_exec_depth)) ||
        (g_psx_load_delay > 0 && g_psx_poll_proof != 0))
        goto stop;
    const u32 m = g_psx_ram[ea & g_psx_ram_mask];
    BLOCK_LOADED(ea, o->op == MipsOp::Lb ? static_cast<u32>(static_cast<i32>(static_cast<i8>(m))) : m);
}
// A store that stays in plain RAM, else the end of the run.
#define BLOCK_STORE(op, width, value_mask)                                     \
    do {                                                                       \
        const u32 ea = r[o->rs] + o->imm;                                      \
        if (ea & ((width) - 1u)) goto stop;                                    \
        const u32 v = r[o->rt] & (value_mask);                                 \
        const u32 saved = g_debug_last_store_pc;                               \
        g_debug_last_store_pc = c.pc + 4 * static_cast<u32>(o - bp->ops);     \
        if (!fast_plain_store(cpu, MipsOp::op, ea, v)) {                       \
            g_debug_last_store_pc = saved;                                     \
            goto stop;                                                         \
        }                                                                      \
        if (kPgxp) psx_pgxp_store(cpu, o->w, ea, v);                           \
        BLOCK_NEXT();                                                          \
    } while (0)
sb: BLOCK_STORE(Sb, 1, 0xFFu);
sh: BLOCK_STORE(Sh, 2, 0xFFFFu);
sw: BLOCK_STORE(Sw, 4, 0xFFFFFFFFu);
#undef BLOCK_STORE
jr:
    target = r[o->rs];
    if (target & 3) goto stop;
    BLOCK_NEXT();
j: target = o->imm; BLOCK_NEXT();
bltz: taken = static_cast<i32>(r[o->rs]) < 0; target = o->imm; BLOCK_NEXT();
bgez: taken = static_cast<i32>(r[o->rs]) >= 0; target = o->imm; BLOCK_NEXT();
beq: taken = r[o->rs] == r[o->rt]; target = o->imm; BLOCK_NEXT();
bne: taken = r[o->rs] != r[o->rt]; target = o->imm; BLOCK_NEXT();
blez: taken = static_cast<i32>(r[o->rs]) <= 0; target = o->imm; BLOCK_NEXT();
bgtz: taken = static_cast<i32>(r[o->rs]) > 0; target = o->imm; BLOCK_NEXT();
// An io_first block's first word: the fast step's load, then the plan of the rest for the state
// it leaves. A read that called out (a device register's) may have changed what the run knew:
// the gate's switches, the branch tail's, the plugin hooks, the block's words; they are asked
// again, and the blocks after it are checked whole (a new run).
load_io: {
    const u32 ea = r[o->rs] + o->imm;
    if (ea & (mips_roles(o->op).width - 1u)) goto stop;
    bool open = true;
    fast_load_into(cpu, c.pc, o->w, o->op, ea, o->rt, o->rs, open);
    c.timed = 1;
    if (!open) {
        run = 0;
        *c.irq_again = *c.tail_again = false;
        if (!gate_reopens(c.quick_gen) || (g_pgxp_active != 0) != kPgxp || page_hooked(c.pc) ||
            !block_holds(*bp, c.pc, c.bits, false)) {
            c.gate = false;
            c.k = 1;
            return;
        }
        c.chain = *c.tail_again = tail_switches_clear(c.above_kernel, c.quick_gen);
    }
    u32 limit = 0;
    const BlockPlan* plan = block_ready_plan(cpu, *bp, limit);
    if (!plan) {
        c.k = 1;
        return;
    }
    c.plan = plan;
    c.limit = limit;
    BLOCK_NEXT();
}
#undef BLOCK_LOADED
#undef BLOCK_ALU
#undef BLOCK_NEXT
end: {
    block_plan_apply(cpu, *c.plan, c.limit);
    ++s_block_runs;
    const u32 n = bp->counted;
    g_dirty_ram_insns_run += n - 1 + (bp->branch ? 1u : 0u);
    c.count += n - 1;
    c.k = bp->len;
    c.taken = taken;
    c.target = target;
    if (!bp->branch || !c.chain) return;
    // fast_line's branch tail, where its switch questions are known to answer "nothing to do".
    const u32 at = c.pc + 4 * (n - 1);
    const u32 t = taken ? target : at + 8;
    if (t == 0 || ((t ^ at) & ~0xFFFu) != 0 || t == c.stop || c.count + 1 >= k_instruction_guard ||
        ((c.count + 1) & 0xFFF) == 0 || psx_mod_entry_hook_maybe(t))
        return;
    const bool checked = psx_interrupts_checked_at_current_cycle(t);
    if (!checked && !psx_check_interrupts_quick_repeat(cpu, *c.irq_again)) return;
    ++g_dirty_ram_insns_run;
    ++c.count;
    if (!checked) interp_note_pump();
    cpu->pc = 0;
    c.pc = t;
    c.quick_end = page_quick_end(t, c.stop);  // as fast_line's branch tail sets it
    // The block chained to last from this side of the branch, else the slot's.
    Block*& succ = bp->succ[taken ? 0 : 1];
    if (__builtin_expect(succ == nullptr || succ->pc != t, 0)) {
        succ = &s_blocks[(t >> 2) & (k_block_slots - 1)];
        if (succ->pc != t) block_build(*succ, t);
    }
    Block& next = *succ;
    u32 limit = 0;
    const bool known = run != 0 && next.valid_run == run;
    const BlockPlan* plan = block_ready(cpu, next, t, c.count, c.quick_end, c.bits, false, limit, known);
    if (plan && !known) {
        if (run == 0) {
            run = ++s_chain_runs;
            c.b->valid_run = run;  // the run's first block: block_ready found it so before the run
        }
        next.valid_run = run;
    }
    if (!plan) {
        c.moved = true;
        return;
    }
    c.b = &next;
    c.plan = plan;
    c.limit = limit;
    c.timed = 0;
    bp = &next;
    o = bp->ops;
    taken = 1;
    target = 0;
    goto* k_at[o->h];
}
stop:
    c.k = static_cast<u32>(o - bp->ops);
    // A first instruction that reads or writes a device register, the ROM or an expansion region
    // (a poll loop's load, say) stops the next runs too: a word or half load is done live from
    // then on (io_first), anything else leaves the block to the fast steps (it counts no
    // instruction) until its slot is built anew. (The instruction did nothing: its registers hold
    // what its address was made from.)
    if (c.k == 0 && o->op != MipsOp::Jr && bus_region_address(r[o->rs] + o->imm)) {
        Block& b = *c.b;
        if (!b.io_first && (o->op == MipsOp::Lw || o->op == MipsOp::Lh || o->op == MipsOp::Lhu)) {
            b.io_first = true;
            b.ops[0].h = k_bh_load_io;
            for (BlockPlan& p : b.plan) p.key_tail = ~u64{0};  // made for the whole block
        } else {
            b.counted = 0;
        }
    }
}

// Whether four(k), the lane-wise compare of the four entries from k, is all-equal for every k
// that covers a row of len entries, 4 <= len <= k_block_words: the rows from 0 and from len - 4,
// and between them those from 4 and 8 where the row is longer; the compares are taken together.
template <class Four>
__attribute__((always_inline)) inline bool block_rows_all(const Four& four, u32 len) {
    static_assert(k_block_words <= 16);
    __m128i eq = _mm_and_si128(four(0), four(len - 4));
    if (len > 8) eq = _mm_and_si128(eq, four(4));
    if (len > 12) eq = _mm_and_si128(eq, four(8));
    return _mm_movemask_epi8(eq) == 0xFFFF;
}

// Whether the block's words are still the ones it was decoded from. A block stays in its page,
// so its words lie in a row; a block of four words or more ends with the four before its end.
__attribute__((always_inline)) inline bool block_words_hold(const Block& b, u32 pc) {
    const u8* code = g_psx_ram + (pc & g_psx_ram_mask & ~3u);  // the page is RAM
    const u32 len = b.len;
    if (len < 4) {
        for (u32 k = 0; k < len; ++k) {
            u32 word;
            std::memcpy(&word, code + 4 * k, 4);
            if (word != b.words[k]) return false;
        }
        return true;
    }
    const auto four = [&](u32 k) __attribute__((always_inline)) {
        const __m128i have = _mm_loadu_si128(reinterpret_cast<const __m128i*>(code + 4 * k));
        const __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.words + k));
        return _mm_cmpeq_epi32(have, want);
    };
    return block_rows_all(four, len);
}

// Whether the block's words are still the ones it was decoded from, for a block whose words'
// executed-code bits are all set: without a compare while nothing has cleared the page's bits
// since the words were last found so (and then the bits were set, so any store into the page
// since would have cleared them).
__attribute__((always_inline)) inline bool block_text_holds(Block& b, u32 pc) {
    if (__builtin_expect(b.text_known && g_dirty_ram_exec_page_gen[b.text_page] == b.text_gen, 1)) return true;
    if (!block_words_hold(b, pc)) return false;
    if (exec_bitmap_covers(pc)) {
        b.text_known = true;
        b.text_gen = g_dirty_ram_exec_page_gen[b.text_page];
    }
    return true;
}

// Whether the instruction cache holds every word of the block: its tags (one per word, the
// block's in a row as it stays in its page) are the words' addresses, four compared at a time; a
// block of four words or more ends with the four words before its end.
__attribute__((always_inline)) inline bool block_cached(const Block& b, u32 pc) {
    const u32 len = b.len;
    const u32* tag = g_psx_icache_tv + ((pc >> 2) & 0x3FFu);
    if (len < 4) {
        for (u32 k = 0; k < len; ++k)
            if (tag[k] != pc + 4 * k) return false;
        return true;
    }
    const __m128i step = _mm_set_epi32(12, 8, 4, 0);
    const auto four = [&](u32 k) __attribute__((always_inline)) {
        const __m128i want = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(pc + 4 * k)), step);
        const __m128i have = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tag + k));
        return _mm_cmpeq_epi32(have, want);
    };
    return block_rows_all(four, len);
}

// Whether a plugin's instruction hook may be at a word of the block: the filter's bits of pc's
// page are 16 words in a row, laid out as the page's executed-code bits.
__attribute__((noinline)) bool block_hooked(const Block& b, u32 pc) {
    const u64* bits = g_psx_mod_instruction_filter.bits + (PsxModAddressFilter::index(pc & ~0xFFFu) >> 6) + b.bit_word;
    return (bits[0] & b.bit_mask[0]) != 0 || (b.bit_mask[1] && (bits[1] & b.bit_mask[1]) != 0);
}

// block_ready's questions on the block's words: their executed-code bits are set, the
// instruction cache holds them, no plugin hook may be at one, they are the decoded ones.
__attribute__((always_inline)) inline bool block_holds(Block& b, u32 pc, const u8* bits, bool hooked) {
    u64 cells;
    std::memcpy(&cells, bits + 8 * b.bit_word, 8);
    if ((cells & b.bit_mask[0]) != b.bit_mask[0]) return false;
    if (b.bit_mask[1]) {
        std::memcpy(&cells, bits + 8 * b.bit_word + 8, 8);
        if ((cells & b.bit_mask[1]) != b.bit_mask[1]) return false;
    }
    if (g_psx_icache_active && !block_cached(b, pc)) return false;
    if (__builtin_expect(hooked, 0) && block_hooked(b, pc)) return false;
    if (__builtin_expect(!block_text_holds(b, pc), 0)) {
        b.pc = 1;  // changed code: decoded anew next time
        return false;
    }
    return true;
}

// What block_ready gives an io_first block: the chain enters it with no plan of its own.
const BlockPlan k_io_first_entry{};

// block_ready's plan and batch questions, for a block whose other questions answered yes.
__attribute__((always_inline)) inline const BlockPlan* block_ready_plan(CPUState* cpu, Block& b, u32& limit) {
    BlockPlan* fit = &b.plan[0];
    if (__builtin_expect(!block_plan_fits(cpu, *fit), 0)) {
        fit = &b.plan[1];
        if (!block_plan_fits(cpu, *fit)) {
            fit = &b.plan[b.next_plan];
            b.next_plan ^= 1;
            block_plan(b, *fit, cpu);
        }
    }
    const BlockPlan& plan = *fit;
    if (!plan.usable) return nullptr;
    limit = 0;
    if (const u32 t = plan.cycles) {
        if (const u32 b0 = g_psx_cyc_batch) {
            if (u64{b0} + t >= g_psx_cyc_batch_limit) return nullptr;
        } else {
            if (psx_cycle_count >= psx_next_service_cycle) return nullptr;
            const u64 gap = psx_next_service_cycle - psx_cycle_count;
            limit = gap < PSX_CYC_BATCH_MAX ? static_cast<u32>(gap) : PSX_CYC_BATCH_MAX;
            if (t >= limit) return nullptr;
        }
    }
    return &plan;
}

__attribute__((always_inline)) inline const BlockPlan* block_ready(CPUState* cpu, Block& b, u32 pc, u64 count,
                                                                   u32 quick_end, const u8* bits, bool hooked,
                                                                   u32& limit, bool known_valid) {
    const u32 n = b.counted;
    const u32 last = pc + 4 * (n - 1);
    if (__builtin_expect(n == 0 || last >= quick_end || count + n - 1 >= k_instruction_guard, 0)) {
        // A block left to the fast steps, or one too long for where this line must hand back, is
        // built anew once its page's text may have changed: the new words may form another.
        if (exec_bitmap_covers(pc) && g_dirty_ram_exec_page_gen[b.text_page] != b.built_gen) b.pc = 1;
        return nullptr;
    }
    if (!known_valid && !block_holds(b, pc, bits, hooked)) return nullptr;
    if (b.io_first) {
        // The first word's load takes its own time; the rest's plan is asked after it.
        limit = 0;
        return &k_io_first_entry;
    }
    return block_ready_plan(cpu, b, limit);
}

// Runs the block at pc when it applies, and the blocks it chains to across fast_line's branch
// tail (`tail_again`, `irq_again` and `quick_gen` are fast_line's; a device load that leaves the
// gate closed closes `gate`): -1 when it does not, nothing done,
// or when a chain went on to a target whose block does not apply (pc and w are then that target
// and its word, its fast step next, its branch tail taken). Otherwise what the fast step of the
// last instruction run returns, with (pc, w) that instruction and the counts of those before it
// (and of a delay slot) taken, as fast_line leaves them after a fast step; `bailed` says the
// instruction after it needs its fast step.
__attribute__((always_inline)) inline int run_block(CPUState* cpu, Block& b, u32& pc, u32& w, u64& count, u32& quick_end,
                                                    const u8* bits, bool hooked, bool& gate, bool& bailed,
                                                    bool& tail_again, u32 stop, bool& irq_again, u32 quick_gen,
                                                    bool above_kernel) {
    u32 limit = 0;
    const BlockPlan* plan = block_ready(cpu, b, pc, count, quick_end, bits, hooked, limit);
    if (!plan) return -1;
    // The chain's branch tails ask the switches only out-of-line code changes: blocks call none
    // (a device load that does asks them again).
    if (!tail_again) tail_again = tail_switches_clear(above_kernel, quick_gen);
    BlockChain c{&b,   plan,          pc,          limit,      count,     quick_end,   stop,
                 bits, tail_again && !hooked, &irq_again, &tail_again, quick_gen, above_kernel};
    if (g_pgxp_active)
        block_chain<true>(cpu, c);
    else
        block_chain<false>(cpu, c);
    if (!c.gate) gate = false;
    count = c.count;
    pc = c.pc;
    quick_end = c.quick_end;
    if (c.moved) {
        w = fetch_ram(pc);  // the page is RAM
        return -1;
    }
    const Block& lb = *c.b;
    const u32 n = lb.counted;
    if (__builtin_expect(c.k == lb.len, 1)) {
        const u32 last = pc + 4 * (n - 1);
        pc = last;
        w = lb.ops[n - 1].w;
        if (!lb.branch) return 0;
        cpu->pc = c.taken ? c.target : last + 8;
        return 1;
    }
    // The instructions done get their time; a branch whose slot stopped is not done.
    const u32 k = c.k;
    const u32 done = lb.branch && k > n - 1 ? n - 1 : k;
    for (u32 i = c.timed; i < done; ++i)
        block_op_time(cpu, lb.ops[i], [&gate](u32 m) __attribute__((always_inline)) { gated_charge(m, gate); });
    if (done == 0) {
        w = fetch_ram(pc);  // a chained block's first instruction (the page is RAM)
        return -1;
    }
    g_dirty_ram_insns_run += done - 1;
    count += done - 1;
    pc += 4 * (done - 1);
    w = lb.ops[done - 1].w;
    bailed = true;
    return 0;
}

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
        if (quick_end != 0 && pc >= blocks_from && s_blocks_allowed) {
            Block& b = s_blocks[(pc >> 2) & (k_block_slots - 1)];
            if (__builtin_expect(b.pc != pc, 0)) block_build(b, pc);
            bool bailed = false;
            res = run_block(cpu, b, pc, w, count, quick_end, bits, hooked, gate, bailed, tail_again, stop, irq_again,
                            quick_gen, above_kernel);
            if (res < 0) {
                // pc's block (a chain may have moved pc on); after one left to the fast steps the
                // block from the next word is asked.
                const Block& at = s_blocks[(pc >> 2) & (k_block_slots - 1)];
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

}  // namespace

int exec_one_fetched(CPUState* cpu, u32 pc, u32 w, u32* next_pc) { return step(cpu, pc, w, next_pc); }

void interp_allow_fast_step_for_tests(bool on) { s_fast_step_allowed = on; }
void interp_allow_blocks_for_tests(bool on) { s_blocks_allowed = on; }
u64 interp_block_runs_for_tests() { return s_block_runs; }

void exec_delay_slot(CPUState* cpu, u32 slot) {
    const u32 w = fetch(slot);
    if (mips_is_control_transfer(w)) {
        ++g_dirty_ram_aborts;
        g_unsupported_pc = slot;
        g_unsupported_insn = w;
        g_unsupported_reason = "control-transfer in delay slot";
        return;
    }
    u32 next;
    step(cpu, slot, w, &next);
    ++g_dirty_ram_insns_run;
}

// ---- The pending load slot ----

u32 dirty_ram_ld_delay_flush(u32* gpr) {
    if (!s_ld.armed) return 0;
    s_ld.armed = 0;
    if (gpr) {
        if (s_ld.target) gpr[s_ld.target] = s_ld.value;
        gpr[0] = 0;
    }
    return s_ld.target;
}

void dirty_ram_ld_delay_discard() { s_ld = {0, 0, 0, 0}; }
void dirty_ram_ld_delay_save(psx_ld_delay_slot* out) {
    if (out) *out = s_ld;
}
void dirty_ram_ld_delay_restore(const psx_ld_delay_slot* in) {
    if (in) s_ld = *in;
}
bool dirty_ram_ld_delay_pending() { return s_ld.armed != 0; }

// ---- The interpretation loop of the RAM dispatcher ----

namespace {
inline u32 phys(u32 a) { return a & 0x1FFFFFFFu; }
constexpr u64 k_pump_gap = 4095;
u64 s_last_dirty_irq_pump_insns = 0;
}  // namespace

void interp_note_pump() { s_last_dirty_irq_pump_insns = g_dirty_ram_insns_run; }
u64 interp_insns_since_pump() { return g_dirty_ram_insns_run - s_last_dirty_irq_pump_insns; }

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
                dirty_ram_ld_delay_flush(r);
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
                    dirty_ram_ld_delay_flush(r);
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
                    if (noff < 0x10000u && !dirty_ram_ld_delay_pending() && psx_kernel_patch_range_ends_at(noff) &&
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
            if (g_dirty_ram_insns_run - s_last_dirty_irq_pump_insns > k_pump_gap) {
                dirty_ram_ld_delay_flush(r);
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

u32 interp_timed_load_word(CPUState* cpu, u32 address, u32 rt, u32 src_mask) {
    return load_word(cpu, address, rt, src_mask);
}

u64 psx_dirty_ram_instr_count() { return g_dirty_ram_insns_run; }
