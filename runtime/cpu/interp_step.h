// What the interpreter's two steps share, the full step (interp.cpp) and the fast step
// (interp_fast.h): the instruction fetch, the kernel load-delay slot's state, the delay-slot
// bookkeeping with the address errors it orders, and the widescreen and plugin hooks on results
// and addresses. Everything here runs per instruction: it stays inline. Included by the
// interpreter alone.
#pragma once

#include <cstring>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cpu/interp.h"
#include "runtime/cpu/interp_internal.h"
#include "runtime/gpu/interp_ws.h"
#include "runtime/isa/mips_decode.h"

namespace interp_internal {

// The emulated load-delay slot of kernel and ROM code (interp.cpp). The fast step runs only
// while it holds nothing.
extern psx_ld_delay_slot g_ld;

// Delay-slot bookkeeping: an address error raised by the slot instruction wins over the branch.
extern bool g_in_delay_slot;
extern bool g_slot_fault;

// The REGIMM primary opcode: its forms the decoder does not name still read rs for the timing
// model before the interpreter gives up on them.
constexpr u32 k_regimm = 0x01;

// Timing roles of the decoded instruction (see the decoder's table).
template <MipsOp kOp>
constexpr u8 k_timing = mips_roles(kOp).timing;

// The instructions a run interprets before it hands back (a loop that never leaves is cut).
constexpr u64 k_instruction_guard = 1000000;

inline void ld_commit_into(u32* r) {
    g_ld.armed = 0;
    if (g_ld.target) r[g_ld.target] = g_ld.value;
    r[0] = 0;
}

// dirty_ram_ld_delay_flush and dirty_ram_ld_delay_pending (interp.h), for the run loop's exits.
inline u32 ld_flush(u32* gpr) {
    if (!g_ld.armed) return 0;
    g_ld.armed = 0;
    if (gpr) {
        if (g_ld.target) gpr[g_ld.target] = g_ld.value;
        gpr[0] = 0;
    }
    return g_ld.target;
}
inline bool ld_pending() { return g_ld.armed != 0; }

inline bool kernel_or_rom(u32 pc) {
    return (pc & 0x1FFF0000u) == 0 || (pc & 0x1FFFFFFFu) - 0x1FC00000u < 0x80000u;
}

// Enters the exception vector: the mode stack pushed, EPC, CAUSE's branch-delay bit and exception
// code written (keep: the other CAUSE bits that stay), the vector BEV chooses.
inline void enter_exception(CPUState* cpu, u32 epc, u32 cause, u32 keep) {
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
inline void raise_address_error(CPUState* cpu, u32 pc, u32 bad, bool store) {
    cpu->cop0[8] = bad;
    enter_exception(cpu, pc, store ? 0x14u : 0x10u, 0x7FFFFF83u);
}
inline int address_error(CPUState* cpu, u32 pc, u32 bad, bool store) {
    raise_address_error(cpu, pc, bad, store);
    if (g_in_delay_slot) g_slot_fault = true;
    return 1;
}

// Runs the delay slot; true when its instruction raised an address error (pc is the vector).
inline bool run_delay_slot(CPUState* cpu, u32 slot) {
    const bool saved_in = g_in_delay_slot;
    const bool saved_fault = g_slot_fault;
    g_in_delay_slot = true;
    g_slot_fault = false;
    exec_delay_slot(cpu, slot);
    const bool fault = g_slot_fault;
    g_in_delay_slot = saved_in;
    g_slot_fault = saved_fault;
    return fault;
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

}  // namespace interp_internal
