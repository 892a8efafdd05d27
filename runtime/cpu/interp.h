// The R3000A interpreter: the single-instruction step, delay slots, the kernel load-delay slot,
// calls from interpreted code into generated code, and the RAM dispatcher that decides between
// native code and interpretation for guest addresses in RAM.
#pragma once

#include "psx_cpu.h"
#include "runtime/bus/exec_context.h"
#include "runtime/bus/sampled_word.h"


// ---- The emulated load-delay slot of kernel and ROM code ----
struct psx_ld_delay_slot {
    u32 target;
    u32 value;
    u32 age;
    u32 armed;
};
u32 dirty_ram_ld_delay_flush(u32* gpr);
void dirty_ram_ld_delay_discard();
void dirty_ram_ld_delay_save(psx_ld_delay_slot* out);
void dirty_ram_ld_delay_restore(const psx_ld_delay_slot* in);
// Whether a load is waiting in the slot.
bool dirty_ram_ld_delay_pending();

// Dirty-RAM instructions counted so far (the host span ring stamps its low 32 bits).
u64 psx_dirty_ram_instr_count();

// ---- The step ----
extern u32 g_unsupported_seen;
extern u32 g_unsupported_pc;
extern u32 g_unsupported_insn;
extern const char* g_unsupported_reason;
extern u64 g_dirty_ram_aborts;

// Executes the instruction `word` located at pc. Writes pc + 4 (pc + 8 after a returned mixed
// call) to *next_pc. 0: continue at *next_pc. 1: `pc` holds the continuation, or the
// instruction was unsupported (g_unsupported_seen), or a mixed call asked the caller to stop.
int exec_one_fetched(CPUState* cpu, u32 pc, u32 word, u32* next_pc);
void exec_delay_slot(CPUState* cpu, u32 slot_address);
u32 fetch_word(u32 address);
bool dirty_ram_word_looks_decodable(u32 word);
// Runs the valid generated function at the address; 0 when there is none.
int interp_enter_compiled(CPUState* cpu, u32 address);

// ---- RAM dispatch and mixed calls ----
extern u32 g_dirty_interp_chain_target;
extern u32 g_nl_exit_code;

extern u64 g_dirty_ram_blocks_run, g_dirty_window_dispatches, g_dirty_ram_native_handoffs,
    g_dirty_ram_guard_yields, g_dirty_pump_count, g_dirty_pump_max_gap_insns, g_pczero_count,
    g_sentinel_reach_dirty, g_dirty_ram_unsupported_midblock;
extern u32 g_dirty_ram_last_unsupported_pc, g_dirty_ram_last_unsupported_insn, g_dirty_ram_last_unsupported_entry,
    g_dirty_ram_last_unsupported_entry_ra, g_dirty_ram_last_unsupported_entry_sp;
extern const char* g_dirty_ram_last_unsupported_reason;
extern u64 g_dirty_ram_last_unsupported_insns;
extern u32 g_pczero_ra, g_pczero_addr, g_pczero_in_exc, g_pczero_dirty_safe, g_pczero_latched;
extern u32 g_pczero_async_rfe;  // the asynchronous-return resume PC at the first jump to 0

// Per-entry statistics of interpreted dispatches (48 bytes each).
struct DirtyRamPcStat {
    u32 address;  // physical entry address; 0 = free
    u32 crc;
    u64 dispatches;
    u64 instructions;
    u64 foreign;  // dispatches that did not come from the previous run's hand-over
    u32 ra;
    u8 crc_flag;
    u8 pad[11];
};
static_assert(sizeof(DirtyRamPcStat) == 48);
inline constexpr u32 PSX_DIRTY_PC_TABLE_SIZE = 262144;
extern DirtyRamPcStat g_dirty_ram_pc_table[PSX_DIRTY_PC_TABLE_SIZE];
// The table entry of a physical entry address, or null.
const DirtyRamPcStat* dirty_ram_pc_stat(u32 physical_address);

struct DirtyRamSpanFailure {
    u32 reason;
    u32 pc;
    u32 start;
    u32 end;
    u32 ra;
    u32 returned_to;
    u64 instructions;
};
static_assert(sizeof(DirtyRamSpanFailure) == 32);

int dirty_ram_dispatch(CPUState* cpu, u32 address, u32 stop);
// The same, for a caller that may know the game entry that can run natively at address (`native`,
// as psx_game_native_entry would answer it, with nothing counted; null: looked up) and may learn
// the game entry run natively (`ran_native`, if not null and one was).
struct psx_game_dispatch_entry;
int dirty_ram_dispatch_game(CPUState* cpu, u32 address, u32 stop, const psx_game_dispatch_entry* native,
                            const psx_game_dispatch_entry** ran_native);
// The same for an entry the caller kept for the address (`stop` as above): a generated function
// runs without the interpreted road's set-up; anything else goes the whole way.
int dirty_ram_dispatch_game_kept(CPUState* cpu, u32 address, u32 stop, const psx_game_dispatch_entry* kept);
// After a dispatch's run: runs on while pc names a kept trusted game routine that a dispatch would
// run with nothing else to do, short of the return the dispatch expects (dispatch.cpp), leaving pc
// where the dispatcher goes on.
void psx_game_run_on(CPUState* cpu);
int dirty_ram_run_span(CPUState* cpu, u32 start, u32 end, u64 budget);
void dirty_ram_span_get(u32* lo, u32* hi);
void dirty_ram_span_set(u32 lo, u32 hi);
void dirty_ram_span_last_failure(DirtyRamSpanFailure* out);
int dirty_ram_pump_boundary(CPUState* cpu, u32 resume_pc, u32 site);
int dispatch_nonlocal_call(CPUState* cpu, u32 target, u32 return_address, u32* next_pc);
int psx_call_contract(CPUState* cpu, u32 expected_ra, u32 expected_sp);
void dirty_ram_irq_ambient_resync_after_restore();

// Forgets the cached PSX_MIXED_OWNER, PSX_MIXED_STACK_KB, PSX_RECURSION_LIMIT and
// PSX_DIRTY_ENTRY_POLL values and re-arms the recursion guard (tests).
void interp_reset_switches_for_tests();
