// The interpreter's block cache and chain runner: building a block from the words of a RAM page,
// making the load-delay plan it runs under from an entry state, and running blocks in order across
// the branch tails that need no call (block_chain), as the fast steps of their instructions would.
// What the run loop asks per block is inline in interp_blocks.h.
#include "runtime/cpu/interp_blocks.h"

#include <emmintrin.h>

#include <cstring>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/bus_plain_store.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/irq.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/interp.h"
#include "runtime/cpu/interp_block_ops.h"
#include "runtime/cpu/interp_fast.h"
#include "runtime/cpu/interp_internal.h"
#include "runtime/cpu/interp_step.h"
#include "runtime/cpu/interp_timing.h"
#include "runtime/gte/pgxp.h"
#include "runtime/isa/mips_decode.h"

using namespace interp_blocks;

namespace interp_internal {

Block g_blocks[k_block_slots];
bool g_blocks_allowed = true;

}  // namespace interp_internal

using namespace interp_internal;

namespace {

u64 s_block_runs = 0;
u64 s_chain_runs = 0;  // runs of block_chain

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

}  // namespace

namespace interp_internal {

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

// Whether a plugin's instruction hook may be at a word of the block: the filter's bits of pc's
// page are 16 words in a row, laid out as the page's executed-code bits.
__attribute__((noinline)) bool block_hooked(const Block& b, u32 pc) {
    const u64* bits = g_psx_mod_instruction_filter.bits + (PsxModAddressFilter::index(pc & ~0xFFFu) >> 6) + b.bit_word;
    return (bits[0] & b.bit_mask[0]) != 0 || (b.bit_mask[1] && (bits[1] & b.bit_mask[1]) != 0);
}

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
        succ = &g_blocks[(t >> 2) & (k_block_slots - 1)];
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

template void block_chain<false>(CPUState* cpu, BlockChain& c);
template void block_chain<true>(CPUState* cpu, BlockChain& c);

}  // namespace interp_internal

void interp_allow_blocks_for_tests(bool on) { g_blocks_allowed = on; }
u64 interp_block_runs_for_tests() { return s_block_runs; }
