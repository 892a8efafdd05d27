// Pieces shared by the interpreter's step and the RAM dispatcher.
#pragma once

#include <cstring>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/exec_context.h"
#include "runtime/isa/mips_decode.h"

// Host address of guest RAM (the bus's buffer).
inline u8* interp_ram() { return g_psx_ram; }

// Guest address to RAM offset: the physical address, masked into RAM inside the 8 MiB window.
inline u32 interp_ram_offset(u32 a) {
    u32 p = a & 0x1FFFFFFFu;
    return (a & 0x1F800000u) == 0 ? p & g_psx_ram_mask : p;
}

struct psx_game_dispatch_entry;

// The call hand-over of JAL (rd 31) and JALR at pc: decides whether the callee at target runs
// natively, through a nested dispatch, or is interpreted here. Same results as the step.
int interp_call_out(CPUState* cpu, u32 pc, u32 target, u32* next_pc, bool jalr, u32 rd);
// Runs the generated game function e found valid at address (psx_game_native_entry) for the RAM
// dispatcher (no host stack guard).
int interp_run_compiled(CPUState* cpu, u32 address, const psx_game_dispatch_entry* e);
// True while the span [lo, hi) holds the physical address.
bool interp_span_contains(u32 address);
// Bytes of the host stack in use on this thread (0 when unknown).
u64 interp_host_stack_bytes();
namespace interp_internal {
extern u64 g_pump_mark;  // g_dirty_ram_insns_run at the last interrupt pump (interp_run.cpp)
}
// Records the interpreter's pump mark (instructions run at the last interrupt pump).
inline void interp_note_pump() { interp_internal::g_pump_mark = g_dirty_ram_insns_run; }
// Lets the run loop take its fast step (the default) or makes it use the full step for every
// instruction (tests compare the two).
void interp_allow_fast_step_for_tests(bool on);
// Lets the fast steps run straight lines as pre-decoded blocks (the default) or takes every
// instruction's fast step (tests compare the two).
void interp_allow_blocks_for_tests(bool on);
// Blocks run whole since start-up.
u64 interp_block_runs_for_tests();
// Forgets the cached PSX_MIXED_OWNER and PSX_MIXED_STACK_KB values (tests).
void interp_reset_mixed_switches_for_tests();
// Writes an ALU result: register, PGXP, then r0 stays 0.
inline void interp_set_alu(CPUState* cpu, u32 w, u32 d, u32 v, u32 a, u32 b) {
    cpu->gpr[d] = v;
    psx_pgxp_alu(cpu, w, v, a, b);
    cpu->gpr[0] = 0;
}
// The interpreter's timed word load: the RAM fast path, else the slow timed load.
u32 interp_timed_load_word(CPUState* cpu, u32 address, u32 rt, u32 src_mask);

// The step's coprocessor instructions (interp_cop.cpp), with the step's results: COP0's MFC0 and
// CFC0 (mfc0_value: the register as read before the instruction fetch), MTC0, CTC0 and RFE; the
// geometry coprocessor's MFC2, CFC2, MTC2, CTC2 and commands.
int interp_exec_cop0(CPUState* cpu, u32 pc, u32 w, MipsOp o, u32 mfc0_value);
int interp_exec_cop2(CPUState* cpu, u32 pc, u32 w, MipsOp o);
// Exception codes the interpreter raises itself (CAUSE bits 2-6).
inline constexpr u32 k_exc_bus_error_fetch = 6;
inline constexpr u32 k_exc_reserved = 10;
inline constexpr u32 k_exc_cop_unusable = 11;
// Raises the exception `code` of the instruction at pc (cop: the coprocessor number of a
// coprocessor-unusable exception) and enters the vector; returns 1, the step's result for it.
int interp_raise_exception(CPUState* cpu, u32 pc, u32 code, u32 cop);
// An instruction fetch at a that reads a device register over the bus: a word of the I/O ports
// or the second expansion region (physical 0x1F801000-0x1F802FFF) that a register block answers.
inline bool interp_fetch_io(u32 a) {
    return a < 0xC0000000u && (a & 0x1FFFFFFFu) - 0x1F801000u < 0x2000u && psx_io_answers_word(a & ~3u);
}
// An instruction fetch at a that the console's bus refuses (a bus error): the scratchpad, which
// sits on the data side only, and every word of the register window (physical
// 0x1F800000-0x1F803FFF) that no register answers.
inline bool interp_fetch_bus_error(u32 a) {
    return a < 0xC0000000u && (a & 0x1FFFFFFFu) - 0x1F800000u < 0x4000u && !interp_fetch_io(a);
}
// Whether coprocessor z's instructions may run: its usable bit in SR (bits 28-31), or for
// coprocessor 0 kernel mode (KUc, SR bit 1, clear).
inline bool interp_cop_usable(const CPUState* cpu, u32 z) {
    const u32 sr = cpu->cop0[PSX_COP0_SR];
    return ((sr >> (28 + z)) & 1u) != 0 || (z == 0 && (sr & 2u) == 0);
}
// A coprocessor instruction the decoder names no operation for (COPz, LWCz, SWCz of coprocessors
// 0, 1 and 3, the unnamed forms of coprocessor 2): the step's result; -1 for any other word.
int interp_exec_cop_other(CPUState* cpu, u32 pc, u32 w);
// Records the instruction w at pc as unsupported (g_unsupported_seen and the record after it,
// interp.h); returns 1, the step's result for it.
int interp_unsupported(u32 pc, u32 w, const char* reason);

// The pump mark: instructions interpreted since the last interrupt pump.
u64 interp_insns_since_pump();
// An interrupt check at a resume PC under a pump site (the safe resume PC and site are restored
// afterwards).
void interp_pump(CPUState* cpu, u32 resume, u32 site);
// The pump of a run about to end at `resume`: true when a bail or a move to another address
// decides the continuation; otherwise pc is `resume`.
bool interp_pump_leaving(CPUState* cpu, u32 resume, u32 site);

// One interpreted run of the RAM dispatcher.
struct InterpRun {
    u32 addr;
    u32 stop;
    bool above_kernel;  // a run that starts in the kernel area ends at its first transfer
    bool text_run;      // the entry is game text: try generated code at every opportunity
    bool entry_dirty;
    u64 count = 0;      // instructions interpreted
};
enum : int { k_run_ended = 0, k_run_unsupported_first = 1, k_run_unsupported = 2 };
int interp_run_block(CPUState* cpu, InterpRun* run);
