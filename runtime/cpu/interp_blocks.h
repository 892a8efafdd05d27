// The interpreter's pre-decoded blocks: the block cache, the load-delay plans a block runs under,
// and the checks that say whether a block applies, which the run loop (interp_run.cpp) asks at
// every block and the chain runner (interp_blocks.cpp) at every block it chains to; with the
// run of a block from the run loop. What runs per block stays inline. Included by the interpreter
// alone.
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
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/exec_context.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cpu/icache.h"
#include "runtime/cpu/interp_block_ops.h"
#include "runtime/cpu/interp_fast.h"
#include "runtime/cpu/interp_timing.h"
#include "runtime/isa/mips_decode.h"

namespace interp_internal {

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
extern Block g_blocks[k_block_slots];
extern bool g_blocks_allowed;  // tests compare runs with and without blocks

// One instruction's load-delay work as its fast step does it (loads: the timed load's).
template <class Charge>
__attribute__((always_inline)) inline void block_op_time(CPUState* cpu, const BlockOp& o, Charge&& charge) {
    if (interp_blocks::block_load(o.op)) {
        if (g_psx_load_delay > 0) load_timing(cpu, o.rt, 1u << o.rs, charge);
    } else {
        step_time(cpu, interp_blocks::k_block_roles[static_cast<u32>(o.op)], o.rs, o.rt, o.rd, charge);
    }
}

// Builds the block that starts at pc into b (interp_blocks.cpp).
__attribute__((noinline)) void block_build(Block& b, u32 pc);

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

// Makes the block's plan for the entry state of cpu (interp_blocks.cpp).
__attribute__((noinline)) void block_plan(const Block& b, BlockPlan& p, const CPUState* cpu);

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

// Whether a plugin's instruction hook may be at a word of the block (interp_blocks.cpp).
__attribute__((noinline)) bool block_hooked(const Block& b, u32 pc);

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
inline const BlockPlan k_io_first_entry{};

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

// The plan under which block b at pc runs whole now and the batch limit its charge starts (0
// while a batch runs); null when it does not apply, nothing done (but a block whose words changed
// is forgotten). `known_valid`: b was found to apply but for its plan earlier in the same run of
// block_chain (its valid_run), so only the plan and the run's own limits are asked.
__attribute__((always_inline)) inline const BlockPlan* block_ready(CPUState* cpu, Block& b, u32 pc, u64 count,
                                                                   u32 quick_end, const u8* bits, bool hooked,
                                                                   u32& limit, bool known_valid = false) {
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

// What a run of chained blocks starts from and leaves: the block entered last, with its address,
// plan and batch limit (see block_ready), and the run loop's values it reads and counts.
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
__attribute__((noinline)) void block_chain(CPUState* cpu, BlockChain& c);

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

}  // namespace interp_internal
