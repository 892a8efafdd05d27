// The R3000A interpreter's full step: every instruction with all its side contracts (PGXP calls,
// the store PC, timed loads, instruction-fetch charges, the per-instruction time, the plugin and
// widescreen hooks, the kernel's visible load-delay slot), so an interpreted stretch and its
// generated function leave the same machine behind; with the delay slots it runs and the kernel
// load-delay slot it keeps. The run loop (interp_run.cpp) takes the fast step (interp_fast.h) where
// it can and this step at every other instruction. The coprocessor instructions, which only this
// step takes, and the exceptions the interpreter raises are in interp_cop.cpp.
#include "runtime/cpu/interp.h"

#include <cstring>

#include "runtime/bus/bus_plain_store.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cpu/data_shards.h"
#include "runtime/cpu/draw_distance.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/icache.h"
#include "runtime/cpu/interp_internal.h"
#include "runtime/cpu/interp_step.h"
#include "runtime/cpu/interp_timing.h"
#include "runtime/cpu/traps.h"
#include "runtime/gpu/interp_ws.h"
#include "runtime/gte/pgxp.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/isa/mips_decode.h"

// Guest instructions run one at a time through step: rare hooks and patches first, then decoding,
// the fetch and time charges, and execution by instruction group. Straight-line code goes on at
// next_pc, while a branch runs its delay slot and then sets cpu->pc itself. Loads made by kernel
// or ROM code pass through g_ld, which holds the new value back until a later step commits it.
// Words that cannot be run are recorded in the g_unsupported variables, where each report replaces
// the one before.
u32 g_unsupported_seen = 0;
u32 g_unsupported_pc = 0;
u32 g_unsupported_insn = 0;
const char* g_unsupported_reason = nullptr;
u64 g_dirty_ram_aborts = 0;

// Returns 1 so that a caller can pass the report on as the instruction's own result, which ends
// straight-line execution. It does not touch cpu->pc.
int interp_unsupported(u32 pc, u32 w, const char* reason) {
    ++g_dirty_ram_aborts;
    g_unsupported_seen = 1;
    g_unsupported_pc = pc;
    g_unsupported_insn = w;
    g_unsupported_reason = reason;
    return 1;
}

namespace interp_internal {

// The one kernel load whose value is not yet visible: while armed, the target register still shows
// its old content and value waits here. Age turns to 1 once an instruction has run its prologue
// with the load pending.
psx_ld_delay_slot g_ld = {0, 0, 0, 0};
bool g_in_delay_slot = false;
bool g_slot_fault = false;

}  // namespace interp_internal

using namespace interp_internal;

namespace {

// The multiply/divide precision hook with the HI and LO just written.
inline void pgxp_muldiv(CPUState* cpu, u32 w, u32 a, u32 b) { psx_pgxp_muldiv(cpu, w, cpu->hi, cpu->lo, a, b); }

// A word the decoder names no instruction for, reported by the group it came from.
__attribute__((noinline, cold)) int unsupported_word(u32 pc, u32 w) {
    switch (mips_op(w)) {
        case k_regimm: return interp_unsupported(pc, w, "REGIMM rt");
        case 0x10: return interp_unsupported(pc, w, "COP0 op");
        case 0x12: return interp_unsupported(pc, w, "COP2 op");
        default: return interp_unsupported(pc, w, "primary opcode");
    }
}

// ---- Timed loads: the RAM fast path of guest time, else the slow timed loads ----

__attribute__((always_inline)) inline u32 load_word(CPUState* cpu, u32 a, u32 rt, u32 src) { return psx_cyc_load_word_r(cpu, a, rt, src); }

__attribute__((always_inline)) inline u32 load_half(CPUState* cpu, u32 a, u32 rt, u32 src) {
    // Only plain RAM may take the short way. A bit of 0x1F800000 in the address means scratchpad,
    // device, ROM or another non-RAM range: 0x1F801814 has them, 0x80012346 does not. The modes
    // and recording named here need the slow load too.
    if (a >= 0xC0000000u || g_ls_mode || (a & 0x1F800000u) || g_ds_recording || g_psx_ram == nullptr)
        return psx_cyc_load_half_slow(cpu, a, rt, src);
    // A negative g_psx_load_delay is not yet resolved, so only then is the function asked.
    if (g_psx_load_delay > 0 || (g_psx_load_delay < 0 && psx_load_delay_enabled())) {
        psx_cyc_load_begin(cpu, rt, src);
        psx_cyc_load_issue(cpu, rt, 5);
    }
    u16 v;
    // The mask drops the segment bits, so 0x80012346 and 0xA0012346 read the same halfword. memcpy
    // avoids an unaligned or wrongly typed host access.
    std::memcpy(&v, g_psx_ram + (a & g_psx_ram_mask & 0x1FFFFFFEu), 2);
    return v;
}

// Callers work out taken and target before the slot runs, so a slot instruction that rewrites the
// compared register cannot change the branch. When run_delay_slot returns nonzero, cpu->pc is left
// as that call set it. A branch not taken resumes at pc + 8, past the slot that has already run.
inline int branch(CPUState* cpu, u32 pc, int taken, u32 target) {
    if (run_delay_slot(cpu, pc + 4)) return 1;
    cpu->pc = taken ? target : pc + 8;
    return 1;
}

// Loads and stores.
__attribute__((always_inline)) inline int exec_memory(CPUState* cpu, u32 pc, u32 w, MipsOp o) {
    u32* r = cpu->gpr;
    const u32 rs = mips_rs(w), rt = mips_rt(w);
    const u32 src = 1u << rs;
    // Taken before any case writes r[rt], so a load whose base and target are the same register
    // still uses the old base.
    const u32 a = mem_address(cpu, pc, w);
    switch (o) {
        case MipsOp::Lb: {
            const u32 v = static_cast<u32>(static_cast<i32>(static_cast<i8>(psx_cyc_load_byte(cpu, a, rt, src))));
            r[rt] = v;
            psx_pgxp_load(cpu, w, a, v);
            // A load into register 0 still makes its access and its charges; only the value must
            // be thrown away, because register 0 reads as zero.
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
            // The check comes before the access, so a misaligned load reaches neither the bus nor
            // the register.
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
            // Bytes from the start of the word up to the address go to the top of the register,
            // and the rest stays. With offset 1, word 0x89ABCDEF and register 0x11223344:
            // 0xCDEF0000 | 0x00003344 = 0xCDEF3344.
            const u32 v = (r[rt] & (0x00FFFFFFu >> sh)) | (m << (24 - sh));
            r[rt] = v;
            psx_pgxp_load(cpu, w, a, v);
            r[0] = 0;
            return 0;
        }
        case MipsOp::Lwr: {
            const u32 m = load_word(cpu, a & ~3u, rt, src);
            const u32 sh = (a & 3u) * 8;
            // The counterpart: bytes from the address to the end of the word go to the bottom.
            // With offset 2 and the same values: 0x11220000 | 0x000089AB = 0x112289AB. Offset 0
            // replaces the whole register.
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
            // Set before the write, so that whatever the write sets off already finds the address
            // of the storing instruction here. The other stores keep this order.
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
            // The register's top bytes go into memory from the start of the word up to the
            // address. With offset 1, memory 0x89ABCDEF and register 0x11223344: 0x89AB0000 |
            // 0x00001122 = 0x89AB1122. Memory is read and written back as a whole aligned word.
            const u32 v = (m & (0xFFFFFF00u << sh)) | (r[rt] >> (24 - sh));
            g_debug_last_store_pc = pc;
            cpu->write_word(a & ~3u, v);
            psx_pgxp_store(cpu, w, a, r[rt]);
            return 0;
        }
        case MipsOp::Swr: {
            const u32 m = cpu->read_word(a & ~3u);
            const u32 sh = (a & 3u) * 8;
            // The register's low bytes go into memory from the address to the end of the word.
            // With offset 2 and the same values: 0x0000CDEF | 0x33440000 = 0x3344CDEF.
            const u32 v = (m & (0x00FFFFFFu >> (24 - sh))) | (r[rt] << sh);
            g_debug_last_store_pc = pc;
            cpu->write_word(a & ~3u, v);
            psx_pgxp_store(cpu, w, a, r[rt]);
            return 0;
        }
        case MipsOp::Lwc2: {
            // A geometry command may still be running in guest time; the wait is charged before
            // its registers are touched, here and in SWC2.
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
    // Both operands are copied before anything is written, so rd may be the same register as rs or
    // rt, and the precision hooks still get the values from before the instruction.
    const u32 a = r[rs], b = r[rt];
    switch (o) {
        case MipsOp::Sll: interp_set_alu(cpu, w, rd, b << mips_shamt(w), b, mips_shamt(w)); return 0;
        case MipsOp::Srl: interp_set_alu(cpu, w, rd, b >> mips_shamt(w), b, mips_shamt(w)); return 0;
        case MipsOp::Sra:
            interp_set_alu(cpu, w, rd, static_cast<u32>(static_cast<i32>(b) >> mips_shamt(w)), b, mips_shamt(w));
            return 0;
        // The CPU uses the low five bits of the count, so 33 shifts by 1. The mask also keeps the
        // C++ shift defined.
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
            // The link is written before the slot runs, so the slot instruction sees the new
            // value. The target was copied into a earlier, so it survives when rd and rs are the
            // same register.
            if (rd) r[rd] = pc + 8;
            if (run_delay_slot(cpu, pc + 4)) return 1;
            return interp_call_out(cpu, pc, a, next_pc, true, rd);
        case MipsOp::Syscall:
            // The handler finds the address of the SYSCALL itself in cpu->pc. If it leaves 0
            // there, execution goes on at next_pc; otherwise cpu->pc says where to resume.
            cpu->pc = pc;
            psx_syscall(cpu, w >> 6);
            return cpu->pc != 0 ? 1 : 0;
        case MipsOp::Break:
            psx_break(cpu, w >> 6, pc);
            return 1;
        case MipsOp::Mfhi:
            // MULT and DIV write their results at once but note how long they take; the wait for
            // the unit is charged here, when a result is read.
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
            // One operand is widened first, so the product is made in 64 bits. For -1 times 2 it
            // is 0xFFFFFFFFFFFFFFFE: LO gets 0xFFFFFFFE and HI 0xFFFFFFFF.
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
                // Division by zero raises nothing on this CPU. 7 / 0 leaves LO = 0xFFFFFFFF and HI
                // = 7; -7 / 0 leaves LO = 1 and HI = -7.
                cpu->lo = static_cast<i32>(a) < 0 ? 1u : 0xFFFFFFFFu;
                cpu->hi = a;
            } else if (a == 0x80000000u && b == 0xFFFFFFFFu) {
                // The true quotient, 2^31, does not fit in a signed word. The C++ division would
                // be undefined and can trap on the host, so the result is given directly.
                cpu->lo = 0x80000000u;
                cpu->hi = 0;
            } else {
                // C++ rounds towards zero as the CPU does: -7 / 2 gives LO = -3 and HI = -1.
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

u32 fetch_word(u32 address) { return fetch(address); }

// For SPECIAL words this test is stricter than step: an unnamed function counts as not decodable
// here, though step runs it as no operation. For coprocessors 0 and 2 it looks at the primary
// opcode alone and accepts every form.
bool dirty_ram_word_looks_decodable(u32 w) {
    if (w == 0xFFFFFFFFu || w == 0xFFFFFFFDu) return false;
    const MipsOp o = mips_decode(w);
    if (o != MipsOp::Invalid && o != MipsOp::SpecialOther) return true;
    // Beyond the named instructions: every coprocessor 0 and 2 form, and LWC0/SWC0.
    const u32 op = mips_op(w);
    return op == 0x10 || op == 0x12 || op == 0x30 || op == 0x38;
}

namespace {
// The order matters: a due load is committed before the hook and the clamp look at registers, and
// the clamp lookup compares the word after the immediate patch. The caller must go on with the
// returned word, which may differ from the fetched one.
__attribute__((noinline)) u32 slow_prologue(CPUState* cpu, u32 pc, u32 w) {
    u32* r = cpu->gpr;
    // The pending kernel load becomes visible one instruction late; an LWL/LWR merging into
    // the same register sees it at once.
    if (g_ld.armed) {
        // A load at instruction N arms the slot with age 0. N+1 finds age 0, sets it to 1 and
        // reads the old register; N+2 finds age 1 and commits first, so it reads the loaded value.
        if (g_ld.age || ((mips_decode(w) == MipsOp::Lwl || mips_decode(w) == MipsOp::Lwr) && mips_rt(w) == g_ld.target))
            ld_commit_into(r);
        else
            g_ld.age = 1;
    }
    if (psx_mod_instruction_hook_maybe(pc)) psx_mod_instruction(cpu, pc, w);
    if (g_psx_mod_immediate_live) w = psx_mod_immediate_patch(pc, w);
    if (g_psx_draw_distance_clamp_live) {
        const PsxDrawDistanceClampSite* s = psx_draw_distance_clamp_find(pc, w);
        // The register number comes from a table supplied from outside, so it is checked before it
        // indexes the register array.
        if (s && psx_game_address_in_text(pc) && s->reg < 32) {
            if (static_cast<i32>(r[s->reg]) > s->max) r[s->reg] = static_cast<u32>(s->max);
            // A site that names register 0 with a negative maximum would otherwise leave a nonzero
            // value there.
            r[0] = 0;
        }
    }
    return w;
}

// Returns 0 when execution goes on at *next_pc, and nonzero when the instruction has moved control
// itself or was reported as unsupported. A branch runs its delay slot before it returns, so one
// call may execute two instructions.
__attribute__((always_inline)) inline int step(CPUState* cpu, u32 pc, u32 w, u32* next_pc) {
    u32* r = cpu->gpr;

    // 1, 2 and 4: the pending kernel load, plugin hooks and the draw-distance clamp, all rare.
    // (A clamp site is an ALU instruction, so the capture of step 3 never meets it.)
    if (__builtin_expect((g_ld.armed | g_psx_mod_immediate_live | g_psx_draw_distance_clamp_live) != 0, 0) ||
        __builtin_expect(psx_mod_instruction_hook_maybe(pc), 0))
        w = slow_prologue(cpu, pc, w);

    // Decoding waits for the prologue because an immediate patch may have changed the word.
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
        // One bit per instruction word, then one per 4 KiB page. For pc 0x80012344 the physical
        // address is 0x12344: word bit 1 of byte 0x91A, and page bit 2 of byte 2.
        u8& cell = g_dirty_ram_exec_pc_bitmap[phys >> 5];
        const u8 bit = static_cast<u8>(1u << ((phys >> 2) & 7));
        if (!(cell & bit)) {
            cell |= bit;
            g_dirty_ram_exec_page_bitmap[phys >> 15] |= static_cast<u8>(1u << ((phys >> 12) & 7));
            // Once code has run from a page, the page loses its plain-store mark. This happens on
            // the first execution of each word, not on repeats.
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
        // An unresolved switch needs the full fetch, which reads the setting. With the model on,
        // the tag is compared right here, so a hit costs no call.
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
            // The link is written whether or not the branch is taken. The tested value was read
            // above, so BLTZAL on register 31 tests the old content.
            if (mips_roles(o).branch == MipsBranch::CondLink) r[31] = pc + 8;
            result = branch(cpu, pc, branch_decision(cpu, pc, w, taken), mips_branch_target(pc, w));
            break;
        }
        case MipsOp::J:
            result = branch(cpu, pc, 1, mips_jump_target(pc, w));
            break;
        case MipsOp::Jal:
            r[31] = pc + 8;
            // If the slot ends the instruction early the call is not made, but register 31 already
            // holds the link.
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
            // The immediate is sign-extended and then compared unsigned: 0xFFFF stands for
            // 0xFFFFFFFF, so every other register value is below it.
            interp_set_alu(cpu, w, rt, ws_result(cpu, pc, w, r[rs] < mips_simm(w)), 0, 0);
            break;
        case MipsOp::Andi: {
            const u32 a = r[rs];
            // The logical instructions take the immediate zero-extended, unlike ADDIU and the
            // comparisons: 0xFFFF keeps the low half and clears the upper one.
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
            // Usability is checked before the instruction has any effect of its own, so one that
            // raises the exception changes no coprocessor state. The last argument is the number
            // of the coprocessor refused.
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
            // A negative answer means the word is not one of the other coprocessor forms; any
            // other value is already the result of the step.
            if (const int cop = interp_exec_cop_other(cpu, pc, w); cop >= 0) return cop;
            // A primary opcode the CPU does not have: the reserved-instruction exception.
            if (mips_op(w) != k_regimm) return interp_raise_exception(cpu, pc, k_exc_reserved, 0);
            return unsupported_word(pc, w);
    }

    // 11. A kernel load that changed its register becomes pending: the register keeps its old
    // value for one more instruction.
    if (__builtin_expect(capture, 0) && r[capture_rt] != capture_old) {
        // The slot holds one load. For LW v0 followed by LW v1, v0 is committed now, in time for
        // the instruction after the second load. If both name the same register, the older value
        // is dropped and the newer one takes its place.
        if (g_ld.armed && g_ld.target != capture_rt && g_ld.target != 0) ld_commit_into(r);
        g_ld.target = capture_rt;
        g_ld.value = r[capture_rt];
        g_ld.age = 0;
        g_ld.armed = 1;
        // The load has already written its register, so the old content goes back until the
        // commit.
        r[capture_rt] = capture_old;
        r[0] = 0;
    }
    return result;
}

}  // namespace

int exec_one_fetched(CPUState* cpu, u32 pc, u32 w, u32* next_pc) { return step(cpu, pc, w, next_pc); }

// The address after the slot is ignored, because the branch that owns the slot decides where
// execution goes on. A branch or jump found in the slot is recorded and not run, so it can never
// nest another slot.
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

u32 dirty_ram_ld_delay_flush(u32* gpr) { return ld_flush(gpr); }

// Drops the pending value without writing it: the target register keeps its old content for good.
void dirty_ram_ld_delay_discard() { g_ld = {0, 0, 0, 0}; }
// Save and restore copy the whole slot, age included, so a pending load resumes with the same
// delay left. A null pointer is ignored by both.
void dirty_ram_ld_delay_save(psx_ld_delay_slot* out) {
    if (out) *out = g_ld;
}
void dirty_ram_ld_delay_restore(const psx_ld_delay_slot* in) {
    if (in) g_ld = *in;
}
bool dirty_ram_ld_delay_pending() { return ld_pending(); }

// Gives callers outside this unit the same word load the step uses, so both charge guest time
// alike. It neither writes the register nor checks alignment; both are left to the caller.
u32 interp_timed_load_word(CPUState* cpu, u32 address, u32 rt, u32 src_mask) {
    return load_word(cpu, address, rt, src_mask);
}
