// Guest test programs run to completion in the interpreter, and the GTE reached through COP2.
#include "runtime/cpu/test/interp_test_util.h"

#include <string>
#include <vector>

#include "runtime/cpu/guest/compute_kernels.h"
#include "runtime/cpu/interp_internal.h"
#include "runtime/devices/dma.h"

using namespace interp_test;

namespace {

constexpr u32 k_results = 0x80180000u;

class GuestProgram : public InterpTest {
protected:
    // Loads the program, runs it to crt0's final break and returns main's result.
    u32 run_program(const char* path, bool dirty = true) {
        ExeImage exe;
        EXPECT_TRUE(read_exe(path, &exe)) << path;
        const u32 stop = load_exe(cpu, exe, dirty);
        EXPECT_NE(stop, 0u) << "no final break in " << path;
        run(exe.pc0, stop);
        EXPECT_EQ(cpu.pc, stop);
        return cpu.gpr[v0];
    }
};

struct Expected {
    ck_u32 r[9];
    ck_u32 sum;
};

Expected host_results() {
    static ck_u16 buf[256];
    static ck_packed packed[20];
    static ck_i32 sorted[200];
    Expected e{};
    e.r[0] = ck_fib(20);
    e.r[1] = ck_ack(2, 20);
    e.r[2] = ck_sum_squares(1000);
    e.r[3] = ck_collatz_steps(27);
    e.r[4] = ck_divmix();
    e.r[5] = ck_copy_mix(reinterpret_cast<ck_u8*>(buf), sizeof buf);
    e.r[6] = ck_unaligned(packed, 20);
    e.r[7] = ck_insertion_sort(sorted, 200);
    e.r[8] = ck_mulhi();
    for (ck_u32 x : e.r) e.sum = e.sum * 33u + x;
    return e;
}

TEST_F(GuestProgram, ComputeKernelsMatchTheHost) {
    const Expected e = host_results();
    ASSERT_EQ(e.r[0], 6765u);
    ASSERT_EQ(e.r[1], 43u);
    ASSERT_EQ(e.r[3], 111u);
    const u64 insns = g_dirty_ram_insns_run;
    EXPECT_EQ(run_program(HALCYNE_GUEST_INTERP_PROGRAMS_EXE), e.sum);
    const char* names[] = {"fib", "ackermann", "sum of squares", "collatz", "division mix",
                           "copies", "unaligned", "insertion sort", "multiply high"};
    for (u32 i = 0; i < 9; ++i) EXPECT_EQ(word(k_results + 4 * i), e.r[i]) << names[i];
    EXPECT_GT(g_dirty_ram_insns_run - insns, 100000u);
    EXPECT_EQ(g_unsupported_seen, 0u);
}

// Everything a run leaves behind that the fast step or a block could get wrong.
struct RunState {
    u32 gpr[32], hi, lo, pc;
    u8 credits[33];
    u8 countdown, pending, prev_pending;
    u32 pending_latency;
    u64 cycles, insns, stores;
    u32 last_store_pc;
    std::vector<u8> ram, exec_words, exec_pages;
};

RunState capture(const CPUState& cpu, u64 insns, u64 stores) {
    RunState s;
    std::memcpy(s.gpr, cpu.gpr, sizeof s.gpr);
    s.hi = cpu.hi;
    s.lo = cpu.lo;
    s.pc = cpu.pc;
    std::memcpy(s.credits, cpu.load_latency, 33);
    s.countdown = cpu.load_countdown_reg;
    s.pending = cpu.pending_load_reg;
    s.prev_pending = cpu.prev_pending_load_reg;
    s.pending_latency = cpu.pending_load_latency;
    s.cycles = psx_get_cycle_count();
    s.insns = g_dirty_ram_insns_run - insns;
    s.stores = g_guest_store_count - stores;
    s.last_store_pc = g_debug_last_store_pc;
    s.ram.assign(memory_get_ram_ptr(), memory_get_ram_ptr() + g_psx_ram_size);
    s.exec_words.assign(g_dirty_ram_exec_pc_bitmap, g_dirty_ram_exec_pc_bitmap + g_psx_ram_size / 32);
    s.exec_pages.assign(g_dirty_ram_exec_page_bitmap, g_dirty_ram_exec_page_bitmap + g_psx_ram_size / 32768);
    return s;
}

void expect_same(const RunState& got, const RunState& full) {
    for (u32 i = 0; i < 32; ++i) EXPECT_EQ(got.gpr[i], full.gpr[i]) << "r" << i;
    EXPECT_EQ(got.hi, full.hi);
    EXPECT_EQ(got.lo, full.lo);
    EXPECT_EQ(got.pc, full.pc);
    EXPECT_EQ(0, std::memcmp(got.credits, full.credits, 33));
    EXPECT_EQ(got.countdown, full.countdown);
    EXPECT_EQ(got.pending, full.pending);
    EXPECT_EQ(got.prev_pending, full.prev_pending);
    EXPECT_EQ(got.pending_latency, full.pending_latency);
    EXPECT_EQ(got.cycles, full.cycles);
    EXPECT_EQ(got.insns, full.insns);
    EXPECT_EQ(got.stores, full.stores);
    EXPECT_EQ(got.last_store_pc, full.last_store_pc);
    EXPECT_TRUE(got.ram == full.ram);
    EXPECT_TRUE(got.exec_words == full.exec_words);
    EXPECT_TRUE(got.exec_pages == full.exec_pages);
}

// The ways the run loop takes instructions: the full step alone, fast steps, fast steps with
// straight lines run as pre-decoded blocks.
enum Way { k_full, k_fast, k_blocks };
const char* const k_way_names[] = {"full step", "fast step", "blocks"};
void allow(int way) {
    interp_allow_fast_step_for_tests(way != k_full);
    interp_allow_blocks_for_tests(way == k_blocks);
}

// The run loop's fast step and its blocks against the full step alone, on the same program:
// registers, RAM, guest time, the load-delay timing fields, executed-code bitmaps (cleared by
// stores into code pages) and counters, with the load-delay model off and on and the instruction
// cache model off and on.
TEST_F(GuestProgram, FastStepLeavesWhatTheFullStepLeaves) {
    const i32 saved_delay = g_psx_load_delay;
    for (i32 delay : {0, 1}) {
        for (bool icache : {false, true}) {
            RunState got[3];
            u64 block_runs = 0;
            for (int way : {k_full, k_fast, k_blocks}) {
                reset_machine();
                g_psx_load_delay = delay;
                if (icache) {
                    psx_icache_reset();
                    g_psx_icache_active = 1;
                }
                allow(way);
                const u64 insns = g_dirty_ram_insns_run, stores = g_guest_store_count;
                const u64 runs = interp_block_runs_for_tests();
                run_program(HALCYNE_GUEST_INTERP_PROGRAMS_EXE);
                got[way] = capture(cpu, insns, stores);
                if (way == k_blocks) block_runs = interp_block_runs_for_tests() - runs;
            }
            allow(k_blocks);
            EXPECT_GT(got[k_full].insns, 100000u);
            EXPECT_GT(block_runs, got[k_full].insns / 20);
            for (int way : {k_fast, k_blocks}) {
                SCOPED_TRACE(std::string(k_way_names[way]) + (delay ? ", load-delay model on" : ", load-delay model off") +
                             (icache ? ", cache model on" : ", cache model off"));
                expect_same(got[way], got[k_full]);
            }
        }
    }
    g_psx_load_delay = saved_delay;
}

// Each register role of the fast step's instructions against the full step: a load leaves a
// latency credit on t0 that the next instructions run in, unless an instruction touching t0
// clears it; guest time and the timing fields show whether the role was cleared.
TEST_F(GuestProgram, FastStepRegisterRolesMatchTheFullStep) {
    const u32 target = k_code + 0x40;
    const u32 forms[] = {
        addiu(t0, t1, 1), addiu(t1, t0, 1), addu(t0, t1, t2), addu(t1, t0, t2), addu(t1, t2, t0),
        sll(t0, t1, 2), sll(t1, t0, 2), lui(t0, 1), ori(t1, t0, 3), slt(t1, t2, t0),
        r_type(0x11, 0, t0, 0) /* mthi */, sw(t0, 4, a0), sw(t1, 0, t0), beq(t0, zero, 1), bne(t1, t0, 1),
        jr(t0), j(target), i_type(0x01, 0, t0, 1) /* bltz */, lw(t1, 8, a0), lh(t0, 8, a0)};
    const i32 saved_delay = g_psx_load_delay;
    for (u32 form : forms) {
        u64 cycles[3] = {};
        u8 credits[3][33] = {};
        u32 regs[3][32] = {};
        for (int way : {k_full, k_fast, k_blocks}) {
            reset_machine();
            g_psx_load_delay = 1;
            allow(way);
            put(k_data, {target, 0, 0x12345678u});
            cpu.gpr[a0] = k_data;
            cpu.gpr[t1] = 0x40;
            cpu.gpr[t2] = 0x7;
            // lw t0; nop; the form; its delay slot; nops to the target; nops; break. Run twice:
            // the second run finds the code executed, as blocks need it.
            put(k_code, {lw(t0, 0, a0), nop, form, nop});
            for (u32 a = k_code + 16; a < target + 16; a += 4) put(a, {nop});
            put(target + 16, {break0});
            run(k_code, target + 16);
            put(k_data, {target, 0, 0x12345678u});
            cpu.gpr[a0] = k_data;
            cpu.gpr[t1] = 0x40;
            cpu.gpr[t2] = 0x7;
            run(k_code, target + 16);
            cycles[way] = psx_get_cycle_count();
            std::memcpy(credits[way], cpu.load_latency, 33);
            std::memcpy(regs[way], cpu.gpr, sizeof regs[way]);
        }
        allow(k_blocks);
        for (int way : {k_fast, k_blocks}) {
            EXPECT_EQ(cycles[way], cycles[k_full]) << std::hex << "form 0x" << form << " " << k_way_names[way];
            EXPECT_EQ(0, std::memcmp(credits[way], credits[k_full], 33)) << std::hex << "form 0x" << form << " "
                                                                           << k_way_names[way];
            EXPECT_EQ(0, std::memcmp(regs[way], regs[k_full], sizeof regs[0])) << std::hex << "form 0x" << form << " "
                                                                                 << k_way_names[way];
        }
    }
    g_psx_load_delay = saved_delay;
}

// Where a block must stop and leave an instruction to its fast step, and where a load's shadow
// crosses from one block into the next: a loop run often enough to meet its blocks in several
// entry states, against the full step. A load from the scratchpad and a load and a store of a
// device register stop a block in its middle; a store into the code's own page stops it after
// the store; a half load ends the loop's first block in the shadow of a word load. A block that
// starts with a device register's load does it live and goes on: the root counter's value read
// at each round shows the time it was read at.
TEST_F(GuestProgram, BlocksStopWhereTheFastStepTakesOver) {
    const u32 scratch = 0x1F800010u, irq_mask = 0x1F801074u, counter0 = 0x1F801100u;
    struct Case {
        const char* name;
        std::vector<u32> body;  // loop body, t3 counts down to 0
    };
    const Case cases[] = {
        {"shadow across blocks", {lw(t0, 0, a0), lh(t1, 4, a0), beq(t1, zero, 2), addiu(t2, t2, 1), addu(t2, t2, t0)}},
        {"scratchpad load", {addiu(t2, t2, 3), lw(t0, 0, a1), addu(t2, t2, t0), sw(t2, 4, a1)}},
        {"device register", {addiu(t2, t2, 1), lw(t0, 0, a2), sw(t0, 0, a2), addu(t2, t2, t0)}},
        {"store into the code page", {addiu(t2, t2, 1), sw(t2, 0x800, a3), lw(t0, 0x800, a3), addu(t2, t2, t0)}},
        {"unaligned word loads", {addiu(t2, t2, 1), lwl(t0, 1, a0), lwr(t0, 4, a0), sll(t1, t0, 3), addu(t2, t2, t1)}},
        {"device register first", {lw(t0, 0, a2), addu(t2, t2, t0), sw(t2, 4, a0), lw(t1, 4, a0), addu(t2, t2, t1)}},
        {"root counter first", {lw(t0, 0, s0), sll(t1, t2, 1), subu(t2, t1, t0)}},
        {"root counter half first", {lh(t0, 0, s0), addu(t2, t2, t0)}},
    };
    const i32 saved_delay = g_psx_load_delay;
    for (const Case& c : cases) {
        for (i32 delay : {0, 1}) {
            RunState got[3];
            for (int way : {k_full, k_fast, k_blocks}) {
                reset_machine();
                g_psx_load_delay = delay;
                allow(way);
                put(k_data, {0x11223344u, 0x00050000u});
                psx_write_word(scratch, 5);
                cpu.gpr[a0] = k_data;
                cpu.gpr[a1] = scratch;
                cpu.gpr[a2] = irq_mask;
                cpu.gpr[a3] = k_code;
                cpu.gpr[s0] = counter0;
                cpu.gpr[t3] = 300;
                std::vector<u32> code = c.body;
                const i32 back = -static_cast<i32>(code.size()) - 2;
                code.push_back(addiu(t3, t3, -1));
                code.push_back(bne(t3, zero, back));
                code.push_back(nop);
                code.push_back(break0);
                u32 a = k_code;
                for (u32 w : code) {
                    put(a, {w});
                    a += 4;
                }
                const u64 insns = g_dirty_ram_insns_run, stores = g_guest_store_count;
                run(k_code, a - 4);
                got[way] = capture(cpu, insns, stores);
            }
            allow(k_blocks);
            EXPECT_GT(got[k_full].insns, 1000u) << c.name;
            for (int way : {k_fast, k_blocks}) {
                SCOPED_TRACE(std::string(c.name) + ", " + k_way_names[way] + (delay ? ", load delay" : ""));
                expect_same(got[way], got[k_full]);
            }
        }
    }
    g_psx_load_delay = saved_delay;
}

// Code rewritten by the guest while it runs: the word stored over an instruction already run
// is what runs there next, with the fast step and with blocks as with the full step.
TEST_F(GuestProgram, RewrittenInstructionRunsAsItsNewWord) {
    const i32 saved_delay = g_psx_load_delay;
    for (int way : {k_full, k_fast, k_blocks}) {
        reset_machine();
        g_psx_load_delay = 0;
        allow(way);
        cpu.gpr[a1] = k_code;
        cpu.gpr[t2] = 3;
        cpu.gpr[t3] = ori(t1, t2, 0x100);
        // loop: addiu t1, t1, 1 (rewritten by the first pass to ori t1, t2, 0x100: another op and
        // source); t0 += 1; the store over the loop's first word; bne t0, t2, loop; nop; break.
        put(k_code, {addiu(t1, t1, 1), addiu(t0, t0, 1), sw(t3, 0, a1), bne(t0, t2, -4), nop, break0});
        run(k_code, k_code + 20);
        EXPECT_EQ(cpu.gpr[t1], 0x103u) << k_way_names[way];
        EXPECT_EQ(word(k_code), ori(t1, t2, 0x100));
    }
    allow(k_blocks);
    g_psx_load_delay = saved_delay;
}

// Code rewritten while a block's device read runs out of line (here by the read's trace hook, as
// a DMA stepped at the read could): the rest of the block runs the new word from that round on.
TEST_F(GuestProgram, DeviceReadThatRewritesItsBlockRunsTheNewWord) {
    static u32 reads;
    reads = 0;
    const auto saved_hook = g_psx_debug_hooks.trace_mmio_read;
    g_psx_debug_hooks.trace_mmio_read = [](u32, u32, u32) {
        if (++reads == 50) psx_write_word(k_code + 4, addiu(t2, t2, 100));
    };
    const i32 saved_delay = g_psx_load_delay;
    for (i32 delay : {0, 1}) {
        RunState got[3];
        for (int way : {k_full, k_fast, k_blocks}) {
            reset_machine();
            g_psx_load_delay = delay;
            allow(way);
            cpu.gpr[a2] = 0x1F801074u;  // I_MASK
            cpu.gpr[t3] = 300;
            // loop: lw t0, (a2); addiu t2, t2, 1; addiu t3, t3, -1; bne t3, zero, loop; nop; break.
            put(k_code, {lw(t0, 0, a2), addiu(t2, t2, 1), addiu(t3, t3, -1), bne(t3, zero, -4), nop, break0});
            reads = 0;
            const u64 insns = g_dirty_ram_insns_run, stores = g_guest_store_count;
            run(k_code, k_code + 20);
            got[way] = capture(cpu, insns, stores);
            EXPECT_EQ(cpu.gpr[t2], 49u + 100u * 251u) << k_way_names[way] << (delay ? ", load delay" : "");
        }
        for (int way : {k_fast, k_blocks}) {
            SCOPED_TRACE(std::string(k_way_names[way]) + (delay ? ", load delay" : ""));
            expect_same(got[way], got[k_full]);
        }
    }
    g_psx_debug_hooks.trace_mmio_read = saved_hook;
    allow(k_blocks);
    g_psx_load_delay = saved_delay;
}

// Code changed between two runs of a loop whose block was decoded and found valid in the first:
// the second runs the new word, whichever way it reached RAM (a store through the bus, the CD
// DMA a file load makes, RAM replaced behind the bus as a state load does it), and for a loop
// run through a mirror of RAM, whose words have no executed-code bits.
TEST_F(GuestProgram, TextChangedBetweenRunsRunsAsItsNewWord) {
    const u32 changed = addiu(t1, t1, 7);
    struct Case {
        const char* name;
        u32 entry;  // where the loop runs from; its words are at k_code
        void (*change)(u32 address, u32 word);
    };
    const Case cases[] = {
        {"store", k_code, [](u32 a, u32 w) { psx_write_word(a, w); }},
        {"CD DMA", k_code,
         [](u32 a, u32 w) {
             ASSERT_EQ(dma_host_cdrom_write(a & 0x1FFFFFFFu, reinterpret_cast<const u8*>(&w), 4, -1), 1);
         }},
        {"RAM replaced", k_code,
         [](u32 a, u32 w) {
             std::memcpy(memory_get_ram_ptr() + (a & g_psx_ram_mask), &w, 4);
             overlay_watch_invalidate_after_ram_restore();
         }},
        {"store, run through a mirror", k_code + 0x200000u, [](u32 a, u32 w) { psx_write_word(a, w); }},
    };
    const i32 saved_delay = g_psx_load_delay;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_machine();
        g_psx_load_delay = 0;
        allow(k_blocks);
        ASSERT_EQ(g_psx_ram_size, 0x200000u);
        // loop: t0 += 1; t1 += 1 (the word changed); t3 += 2; bne t0, t2, loop; nop; break.
        put(k_code, {addiu(t0, t0, 1), addiu(t1, t1, 1), addiu(t3, t3, 2), bne(t0, t2, -4), nop, break0});
        for (u32 pass = 0; pass < 2; ++pass) {
            if (pass == 1) c.change(k_code + 4, changed);
            cpu.gpr[t0] = cpu.gpr[t1] = cpu.gpr[t3] = 0;
            cpu.gpr[t2] = 100;
            const u64 block_runs = interp_block_runs_for_tests();
            run(c.entry, c.entry + 20);
            EXPECT_EQ(cpu.pc, c.entry + 20) << "pass " << pass;
            EXPECT_EQ(cpu.gpr[t1], pass == 0 ? 100u : 700u) << "pass " << pass;
            EXPECT_EQ(cpu.gpr[t3], 200u) << "pass " << pass;
            EXPECT_GT(interp_block_runs_for_tests() - block_runs, 50u) << "pass " << pass;
        }
        EXPECT_EQ(word(k_code + 4), changed);
    }
    g_psx_load_delay = saved_delay;
}

// A chain goes on to the block it went on to before only while that block is still the one of
// the target: two loops of the same form, 16 KiB apart, whose branch targets share a block slot,
// run in turn; each adds its own step.
TEST_F(GuestProgram, ChainedBlocksFollowTheirTargetWhenItsSlotWasReused) {
    const i32 saved_delay = g_psx_load_delay;
    reset_machine();
    g_psx_load_delay = 0;
    allow(k_blocks);
    const u32 loops[] = {k_code, k_code + 0x4000u};
    for (u32 i = 0; i < 2; ++i) {
        // t0 += 1; branch over a word; t1 += step; bne t0, t2 back to the start; nop; break.
        put(loops[i], {addiu(t0, t0, 1), beq(zero, zero, 1), nop, addiu(t1, t1, i == 0 ? 1 : 100),
                       bne(t0, t2, -5), nop, break0});
    }
    for (u32 round = 0; round < 4; ++round) {
        const u32 i = round & 1;
        SCOPED_TRACE("round " + std::to_string(round));
        cpu.gpr[t0] = cpu.gpr[t1] = 0;
        cpu.gpr[t2] = 50;
        const u64 block_runs = interp_block_runs_for_tests();
        run(loops[i], loops[i] + 24);
        EXPECT_EQ(cpu.pc, loops[i] + 24);
        EXPECT_EQ(cpu.gpr[t1], i == 0 ? 50u : 5000u);
        EXPECT_GT(interp_block_runs_for_tests() - block_runs, 50u);
    }
    g_psx_load_delay = saved_delay;
}

u32 xy(int x, int y) { return (static_cast<u32>(static_cast<u16>(y)) << 16) | static_cast<u16>(x); }

// The guest's COP2 program against the same commands issued to the GTE from the host.
TEST_F(GuestProgram, GteCommandsThroughCop2) {
    EXPECT_EQ(run_program(HALCYNE_GUEST_INTERP_GTE_EXE), 0u);

    CPUState ref{};
    gte_write_ctrl(&ref, 0, xy(0x1000, 0));
    gte_write_ctrl(&ref, 2, xy(0x1000, 0));
    gte_write_ctrl(&ref, 4, 0x1000);
    gte_write_ctrl(&ref, 24, 160 << 16);
    gte_write_ctrl(&ref, 25, 120 << 16);
    gte_write_ctrl(&ref, 26, 1000);
    gte_write_data(&ref, 0, xy(100, 50));
    gte_write_data(&ref, 1, 2000);
    gte_execute(&ref, 0x0180001);
    EXPECT_EQ(word(k_results + 0), gte_read_data(&ref, 14)) << "SXY2";
    EXPECT_EQ(word(k_results + 4), 2000u) << "SZ3";
    EXPECT_EQ(word(k_results + 8), 100u) << "IR1";
    EXPECT_EQ(word(k_results + 12), 50u) << "IR2";
    EXPECT_EQ(word(k_results + 16), 2000u) << "IR3";
    EXPECT_EQ(word(k_results + 20), gte_read_ctrl(&ref, 31)) << "FLAG";
    EXPECT_EQ(word(k_results + 36), word(k_results + 0)) << "SWC2 of SXY2";
    // Half the focal length at this depth: the point lands at about (160 + 50, 120 + 25).
    const i32 sx = static_cast<i16>(word(k_results) & 0xFFFF), sy = static_cast<i16>(word(k_results) >> 16);
    EXPECT_NEAR(sx, 210, 1);
    EXPECT_NEAR(sy, 145, 1);
    EXPECT_EQ(word(k_results + 24), 100u) << "NCLIP";
    EXPECT_EQ(word(k_results + 28), 0x555u * 900u) << "AVSZ3 MAC0";
    EXPECT_EQ(word(k_results + 32), (0x555u * 900u) >> 12) << "AVSZ3 OTZ";
}

// The exceptions of the guest's cases, caught by its own handler at the vector (R3000A: CAUSE
// bits 2-6 the code, 6 bus error on an instruction fetch, 10 reserved instruction, 11 coprocessor
// unusable with the coprocessor in bits 28-29, bit 31 BD for an instruction in a branch's delay
// slot, EPC then the branch; SR's mode bits pushed by two).
struct GuestExceptionCase {
    const char* name;
    const char* at;  // the symbol EPC names; null: the address below
    u32 epc;
    int code;        // -1: no exception
    u32 cop;
    bool bd;
};
const GuestExceptionCase k_guest_exception_cases[] = {
    {"COP1 without CU1", "at_cop1", 0, 11, 1, false},
    {"COP1 with CU1", nullptr, 0, -1, 0, false},
    {"COP3 without CU3", "at_cop3", 0, 11, 3, false},
    {"MFC2 without CU2", "at_mfc2", 0, 11, 2, false},
    {"MFC2 with CU2", nullptr, 0, -1, 0, false},
    {"SWC0 in kernel mode without CU0", "at_swc0", 0, 11, 0, false},
    {"MFC0 in user mode without CU0", "at_mfc0", 0, 11, 0, false},
    {"MFC0 in kernel mode", nullptr, 0, -1, 0, false},
    {"COP3 in a branch delay slot", "at_slot", 0, 11, 3, true},
    {"a reserved primary opcode", "at_reserved", 0, 10, 0, false},
    {"a fetch from the scratchpad", nullptr, 0x1F800000u, 6, 0, false},
};

// The loads of the guest's load cases, of the word 0x89ABCDEF with 0x11223344 in v0 before.
struct GuestLoadCase {
    const char* name;
    u32 loaded;
};
const GuestLoadCase k_guest_load_cases[] = {
    {"LW", 0x89ABCDEFu},  {"LH", 0xFFFF89ABu},  {"LHU", 0x000089ABu}, {"LB", 0xFFFFFF89u},
    {"LBU", 0x00000089u}, {"LWL", 0xCDEF3344u}, {"LWR", 0x112289ABu},
};

TEST_F(GuestProgram, ExceptionsReachTheVectorAsTheConsoleRaisesThem) {
    EXPECT_EQ(run_program(HALCYNE_GUEST_CPU_EXCEPTIONS_EXE), 0u);
    for (u32 i = 0; i < std::size(k_guest_exception_cases); ++i) {
        const GuestExceptionCase& c = k_guest_exception_cases[i];
        SCOPED_TRACE(c.name);
        const u32 at = k_results + 20 * i;
        const u32 sr = word(at + 16);
        if (c.code < 0) {
            EXPECT_EQ(word(at + 12), 0u) << "exceptions taken";
            continue;
        }
        EXPECT_EQ(word(at + 12), 1u) << "exceptions taken";
        const u32 epc = c.at ? elf_symbol(HALCYNE_GUEST_CPU_EXCEPTIONS_ELF, c.at) : c.epc;
        ASSERT_NE(epc, 0u);
        EXPECT_EQ(word(at + 4), epc);
        EXPECT_EQ(word(at) & 0xB000007Cu,
                  (c.bd ? 0x80000000u : 0u) | (c.code == 11 ? c.cop << 28 : 0u) | (static_cast<u32>(c.code) << 2));
        EXPECT_EQ(word(at + 8), (sr & ~0x3Fu) | ((sr << 2) & 0x3Cu));
    }
}

// The load-delay slot: kernel-area code (the first 64 KiB), where the BIOS's code relies on it,
// reads the old register value in the instruction after a load and the loaded one in the next
// (R3000A load delay slot); the interpreter runs the program's own code, compiled code that never
// reads a register in its load's slot, with the loaded value at once.
TEST_F(GuestProgram, KernelAreaLoadsHaveTheirDelaySlot) {
    EXPECT_EQ(run_program(HALCYNE_GUEST_CPU_EXCEPTIONS_EXE), 0u);
    const u32 n = static_cast<u32>(std::size(k_guest_load_cases));
    for (u32 i = 0; i < n; ++i) {
        const GuestLoadCase& c = k_guest_load_cases[i];
        SCOPED_TRACE(c.name);
        const u32 kernel = k_results + 0x400 + 8 * i, program = k_results + 0x400 + 8 * (n + i);
        EXPECT_EQ(word(kernel), 0x11223344u) << "the kernel's slot";
        EXPECT_EQ(word(kernel + 4), c.loaded);
        EXPECT_EQ(word(program), c.loaded) << "the program's";
        EXPECT_EQ(word(program + 4), c.loaded);
    }
}

}  // namespace
