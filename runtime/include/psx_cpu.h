// The guest CPU context and the contract between generated code and the runtime.
//
// Every generated function has the form void (CPUState*) and reaches the runtime only through
// the entry points declared here. The owning module of each entry point is named beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "psx_bus_store.h"
#include "psx_types.h"

// The inline forms that only generated code calls at its instructions. A build that only checks
// what the generated code does (PSX_GENERATED_HOOK_CALLS, the -Og build of generated/) leaves them
// to the compiler, which at -Og calls them: the same code, far fewer branches to compile.
#ifdef PSX_GENERATED_HOOK_CALLS
#define PSX_GENERATED_INLINE inline
#else
#define PSX_GENERATED_INLINE __attribute__((always_inline)) inline
#endif

// One instance for the whole run; little-endian words, fields in this exact order.
struct CPUState {
    u32 gpr[32];        // r0..r31 (r0 reads as 0)
    u32 pc;             // resume word: 0 = none
    u32 hi;
    u32 lo;
    u32 cop0[32];       // SR = 12, CAUSE = 13, EPC = 14
    u32 cop2_data[32];  // GTE data registers
    u32 cop2_ctrl[32];  // GTE control registers

    u32 (*read_word)(u32 address);
    void (*write_word)(u32 address, u32 value);
    u32 (*read_half)(u32 address);
    void (*write_half)(u32 address, u32 value);
    u32 (*read_byte)(u32 address);
    void (*write_byte)(u32 address, u32 value);

    // Timing tail: load, multiply/divide and GTE timing state.
    u64 muldiv_ready_cycle;    // cycle at which HI/LO are ready
    u64 gte_ready_cycle;       // cycle at which the GTE is ready
    u8 load_latency[32];       // remaining load latency per register
    u8 load_latency_sink;      // credit of "register 32" (no register): any value
    u8 load_countdown_reg;     // register whose latency is counting down
    u8 prev_pending_load_reg;  // 32 = none
    u8 pending_load_reg;       // 32 = none
    u32 pending_load_latency;  // cycles
};

inline constexpr u32 PSX_COP0_SR = 12;
inline constexpr u32 PSX_COP0_CAUSE = 13;
inline constexpr u32 PSX_COP0_EPC = 14;
inline constexpr u8 PSX_NO_LOAD_REG = 32;
// Guest address an exception resumes at when its own resume PC cannot be used.
inline constexpr u32 PSX_EXCEPTION_SENTINEL = 0x80000048u;

// The save-state container stores gpr through cop2_ctrl as one block of words.
inline constexpr std::size_t PSX_CPU_REGISTER_WORDS = 131;
static_assert(offsetof(CPUState, gpr) == 0);
static_assert(offsetof(CPUState, pc) == 32 * 4);
static_assert(offsetof(CPUState, cop0) == 35 * 4);
static_assert(offsetof(CPUState, cop2_ctrl) + 32 * 4 == PSX_CPU_REGISTER_WORDS * 4);
static_assert(offsetof(CPUState, load_latency_sink) == offsetof(CPUState, load_latency) + 32);

using PsxGeneratedFn = void (*)(CPUState*);

// ---- Contract globals (guest execution core) ----
extern u32 g_psx_last_fn_entry;     // last generated function entered
extern u32 g_psx_cyc_bb_defer;      // nesting depth of generated functions
extern u32 g_psx_precise_slice;     // non-zero while precise slicing is active
extern u32 g_debug_last_store_pc;   // guest address of the last native store
extern u32 g_psx_cps_mode;          // 1 when generated code transfers control by trampoline
extern u32 g_pc0_reason;            // why the runtime last cleared pc (1..4)

// ---- Guest time and timed loads: the inline helpers and their globals ----
#include "psx_cycles.h"

// ---- Multiply/divide and GTE latency (runtime/bus/latency.cpp) ----
extern const u8 PSX_MULT_TAB24[24];  // by leading zeros of the operand
extern const u8 PSX_GTE_LAT_M1[64];  // by GTE opcode
u32 psx_mult_latency_s(i32 x);
u32 psx_mult_latency_u(u32 x);
void psx_muldiv_set(CPUState* cpu, u32 latency);
void psx_muldiv_stall(CPUState* cpu);
void psx_gte_stall(CPUState* cpu);
void psx_gte_read(CPUState* cpu, u32 dest_reg);
u32 psx_gte_cmd_latency(u32 command);
void psx_gte_set(CPUState* cpu, u32 latency);

// ---- Exception delivery (runtime/cpu/exceptions.cpp) ----
void psx_check_interrupts_at(CPUState* cpu, u32 resume_pc);
// The guest executed RFE; answers whether a handler is being delivered.
u32 psx_rfe_mark_escape();
// After the kernel's restore of a saved register state: unwinds an active handler, else 0.
u32 psx_restore_state_escape();

// ---- Precise slices (runtime/cpu/precise_slice.cpp) ----
int psx_slice_block_impl(CPUState* cpu, u32 block_address, u32 instruction_count, int force);

// ---- Dispatch (runtime/cpu/dispatch.cpp) ----
int psx_game_text_native_ok(u32 address);
int psx_game_text_native_ok_full(u32 address);

// ---- Guest threads and system calls (runtime/hle/threads.cpp) ----
int psx_syscall(CPUState* cpu, u32 code);

// ---- Traps and unknown dispatch (runtime/cpu/traps.cpp) ----
void psx_break(CPUState* cpu, u32 code, u32 pc);
void psx_arith_overflow(CPUState* cpu);
[[noreturn]] void psx_unaligned_access(CPUState* cpu, u32 address, u32 pc);
void psx_unknown_dispatch(CPUState* cpu, u32 address, u32 key);

// ---- Geometry coprocessor and precision geometry (runtime/gte) ----
void gte_execute(CPUState* cpu, u32 command);
u32 gte_read_data(CPUState* cpu, u32 reg);
u32 gte_read_ctrl(CPUState* cpu, u32 reg);
void gte_write_data(CPUState* cpu, u32 reg, u32 value);
void gte_write_ctrl(CPUState* cpu, u32 reg, u32 value);
// The same for a caller that knows every register word canonical (a GTE entry above ran since
// anything else could have written the words): the canonicalisation they begin with is skipped,
// which would change nothing then.
void gte_execute_canonical(CPUState* cpu, u32 command);
void gte_write_data_canonical(CPUState* cpu, u32 reg, u32 value);
void gte_write_ctrl_canonical(CPUState* cpu, u32 reg, u32 value);
// The presentation layer's projection hook (null when none is installed): the only reader of the
// CPU's registers during a projection besides its frame-generation note, which reads ra.
extern int (*g_psx_projection_command)(CPUState* cpu, u32 command, bool charge_timing);
inline bool psx_gte_projection_hooked() { return g_psx_projection_command != nullptr; }
void gte_precision_store_word(u32 address, u32 reg);
void pgxp_invalidate_word(u32 address);

// The CPU hooks of the precision layer. Each does nothing while the layer is off, so the test of
// g_pgxp_active is made inline at every call site (generated code has one per ALU instruction)
// and only an active layer is called out of line (its bodies are the pgxp_hook_* functions).
extern u32 g_pgxp_active;
void pgxp_hook_alu(CPUState* cpu, u32 instr, u32 result, u32 op1, u32 op2);
void pgxp_hook_muldiv(CPUState* cpu, u32 instr, u32 hi, u32 lo, u32 op1, u32 op2);
void pgxp_hook_load(CPUState* cpu, u32 instr, u32 address, u32 value);
void pgxp_hook_store(CPUState* cpu, u32 instr, u32 address, u32 value);
void pgxp_hook_cop2(CPUState* cpu, u32 instr, u32 value, u32 address);

// Plain registers: an ALU result computed only from registers without precision is itself
// plain (a shadow with no precise part and no scalar), whatever the instruction. Such a result is
// only noted inline: its register (bit 32 HI, 33 LO) stays in g_pgxp_gpr_plain with its value,
// and the shadow store writes the record out before anything reads it. The out-of-line hooks
// set the bits of the registers they leave plain and clear the others.
extern u64 g_pgxp_gpr_plain;
// unsigned long long (not u64, not u32): its stores alias neither the guest registers nor the
// plain set, so neither is reloaded after one.
extern unsigned long long g_pgxp_gpr_value[34];

// The target register of an ALU instruction whose result is plain when the registers in *sources
// are, else 0xFF (results with a half of zero bits, shifts by 16 and LUI carry a precise part of
// their own). Folds to a constant for the literal instruction words of generated code.
inline u32 psx_pgxp_plain_target(u32 w, u32 result, u32 op1, u32 op2, u64* sources) {
    const u32 rs = (w >> 21) & 31u, rt = (w >> 16) & 31u, rd = (w >> 11) & 31u;
    const u64 one = 1;
    const bool halves = (result & 0xFFFFu) != 0 && (result >> 16) != 0;
    switch (w >> 26) {
        case 0x00:
            switch (w & 0x3Fu) {
                case 0x00: case 0x02: case 0x03:
                    if (((w >> 6) & 31u) == 16) return 0xFF;
                    *sources = one << rt;
                    return rd;
                case 0x04: case 0x06: case 0x07:
                    if ((op2 & 31u) == 16) return 0xFF;
                    *sources = one << rt;
                    return rd;
                case 0x10: *sources = one << 32; return rd;
                case 0x12: *sources = one << 33; return rd;
                case 0x11: *sources = one << rs; return 32;
                case 0x13: *sources = one << rs; return 33;
                case 0x20: case 0x21: case 0x22: case 0x23: *sources = (one << rs) | (one << rt); return rd;
                case 0x24: case 0x26: case 0x27:
                    if (!halves) return 0xFF;
                    *sources = (one << rs) | (one << rt);
                    return rd;
                case 0x25:
                    if (!halves && rs != 0 && rt != 0) return 0xFF;
                    *sources = (one << rs) | (one << rt);
                    return rd;
                case 0x2A: case 0x2B: *sources = 0; return rd;
                default: return 0xFF;
            }
        case 0x08: case 0x09: *sources = one << rs; return rt;
        case 0x0A: case 0x0B: *sources = 0; return rt;
        case 0x0C: case 0x0E:
            if (!halves) return 0xFF;
            *sources = one << rs;
            return rt;
        case 0x0D:
            if (!halves || (op1 & 0xFFFFu) == 0) return 0xFF;
            *sources = one << rs;
            return rt;
        default: return 0xFF;
    }
}

inline void psx_pgxp_alu(CPUState* cpu, u32 instr, u32 result, u32 op1, u32 op2) {
    if (__builtin_expect(g_pgxp_active != 0, 0)) {
        u64 sources = 0;
        const u32 t = psx_pgxp_plain_target(instr, result, op1, op2, &sources);
        sources &= ~u64{1};  // register 0 never has a shadow: as good as plain
        const u64 plain = g_pgxp_gpr_plain;
        if (__builtin_expect(t != 0xFF && (plain & sources) == sources, 1)) {
            if (t != 0) {
                const u64 bit = u64{1} << t;
                if (__builtin_expect((plain & bit) == 0, 0)) g_pgxp_gpr_plain = plain | bit;
                g_pgxp_gpr_value[t] = t == 32 || t == 33 ? op1 : result;
            }
            return;
        }
        pgxp_hook_alu(cpu, instr, result, op1, op2);
    }
}
// The ALU hook of generated code: only the layer's flag in line, psx_pgxp_alu out of line. The
// compiler declines to inline psx_pgxp_alu in the large generated files and so called it at every
// ALU instruction.
void psx_pgxp_alu_active(CPUState* cpu, u32 instr, u32 result, u32 op1, u32 op2);
PSX_GENERATED_INLINE void psx_pgxp_alu_op(CPUState* cpu, u32 instr, u32 result, u32 op1, u32 op2) {
    if (__builtin_expect(g_pgxp_active != 0, 0)) psx_pgxp_alu_active(cpu, instr, result, op1, op2);
}
inline void psx_pgxp_muldiv(CPUState* cpu, u32 instr, u32 hi, u32 lo, u32 op1, u32 op2) {
    if (__builtin_expect(g_pgxp_active != 0, 0)) pgxp_hook_muldiv(cpu, instr, hi, lo, op1, op2);
}
inline void psx_pgxp_load(CPUState* cpu, u32 instr, u32 address, u32 value) {
    if (__builtin_expect(g_pgxp_active != 0, 0)) pgxp_hook_load(cpu, instr, address, value);
}
inline void psx_pgxp_store(CPUState* cpu, u32 instr, u32 address, u32 value) {
    if (__builtin_expect(g_pgxp_active != 0, 0)) pgxp_hook_store(cpu, instr, address, value);
}
inline void psx_pgxp_cop2(CPUState* cpu, u32 instr, u32 value, u32 address) {
    if (__builtin_expect(g_pgxp_active != 0, 0)) pgxp_hook_cop2(cpu, instr, value, address);
}

// ---- Stores of generated code (the bus's own in psx_bus_store.h) ----
// The store the context's bus store would make when that is the bus's own and the store stays in
// plain RAM, made without the call through the context (nor writing the registers back for it):
// true having made it; false having done nothing, and the caller stores through cpu->write_*.
inline bool psx_store_word_quick(CPUState* cpu, u32 address, u32 value) {
    return cpu->write_word == psx_write_word && psx_store_plain_word(address, value);
}
inline bool psx_store_half_quick(CPUState* cpu, u32 address, u32 value) {
    return cpu->write_half == psx_write_half && psx_store_plain_half(address, value);
}
inline bool psx_store_byte_quick(CPUState* cpu, u32 address, u32 value) {
    return cpu->write_byte == psx_write_byte && psx_store_plain_byte(address, value);
}

// ---- Plugin host (its table in runtime/bus/machine_hooks.h) ----
int psx_mod_function_entry(CPUState* cpu, u32 address);
// 0: no replacement at address, and nothing was run or changed (asked at every interpreted branch).
int psx_mod_try_function_replacement(CPUState* cpu, u32 address);

// ---- Fatal halt (runtime/bus/fatal_halt.cpp): records the reason and ends emulation ----
[[noreturn]] void psx_fatal_halt(const char* message);

// ---- Legacy stepping interface: empty, answers 0 (interp_break_add refuses) ----
void interp_init();
u32 interp_step(CPUState* cpu);
u32 interp_run(CPUState* cpu, u32 max_steps);
u32 interp_hit_breakpoint(u32 address);
u32 interp_break_add(u32 address);
u32 interp_break_remove(u32 address);
u32 interp_break_clear_all();
u32 interp_trace_enable(u32 on);
u32 interp_trace_count();
u32 interp_trace_get(u32 index);
