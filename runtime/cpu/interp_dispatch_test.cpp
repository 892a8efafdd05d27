// The RAM dispatcher: runs, the instruction guard, the sentinel, mixed calls under the call
// contract, spans, and the generated-code contract: a snippet interpreted and the same snippet
// written as a generated function leave the same machine.
#include <cstdlib>

#include "runtime/bus/machine_hooks.h"
#include "runtime/common/env.h"
#include "runtime/cpu/test/interp_test_util.h"

using namespace interp_test;

namespace {

class Dispatch : public InterpTest {
protected:
    void TearDown() override {
        g_psx_func_override_hook = nullptr;
        dirty_ram_span_set(0, 0);
        InterpTest::TearDown();
    }
};

TEST_F(Dispatch, RunEndsAtTheStopAddress) {
    put(k_code, {addiu(t0, zero, 5), addiu(t1, zero, 0), addu(t1, t1, t0), addiu(t0, t0, -1), bne(t0, zero, -3), nop,
                 ori(v0, t1, 0), break0});
    // The per-address statistics live for the whole process: compare against what was there.
    const DirtyRamPcStat* before = dirty_ram_pc_stat(k_code & 0x1FFFFFFF);
    const u64 dispatches0 = before ? before->dispatches : 0;
    const u64 instructions0 = before ? before->instructions : 0;
    EXPECT_EQ(run(k_code, k_code + 28), 1);
    EXPECT_EQ(cpu.pc, k_code + 28);
    EXPECT_EQ(cpu.gpr[v0], 15u);
    const DirtyRamPcStat* st = dirty_ram_pc_stat(k_code & 0x1FFFFFFF);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->dispatches - dispatches0, 1u);
    // 2 + 5 rounds of 3 + 1 (delay slots run inside their branch)
    EXPECT_EQ(st->instructions - instructions0, 18u);
}

// A plugin's entry hook in the page a loop runs in fires at its own address on every call, and
// only there: the loop's other branches keep the fast path past it.
u32 s_entry_calls = 0, s_entry_at = 0;
int count_entry(CPUState*, u32 address) {
    if (address == s_entry_at) ++s_entry_calls;
    return 0;
}

TEST_F(Dispatch, EntryHookInTheLoopsPageFiresAtEveryCall) {
    const u32 callee = k_code + 0x40;
    put(k_code, {addiu(t0, zero, 5), jal(callee), nop, addiu(t0, t0, -1), bne(t0, zero, -4), nop, break0});
    put(callee, {addiu(t1, t1, 1), jr(ra), nop});
    const u32 hooks = g_psx_mod_function_entry_hooks;
    auto* const entry = g_psx_mod_hooks.function_entry;
    g_psx_mod_function_entry_hooks = 1;
    g_psx_mod_entry_filter.add(callee);
    g_psx_mod_hooks.function_entry = count_entry;
    s_entry_calls = 0;
    s_entry_at = callee;
    EXPECT_EQ(run(k_code, k_code + 24), 1);
    g_psx_mod_hooks.function_entry = entry;
    g_psx_mod_entry_filter.clear();
    g_psx_mod_function_entry_hooks = hooks;
    EXPECT_EQ(cpu.pc, k_code + 24);
    EXPECT_EQ(cpu.gpr[t1], 5u);
    EXPECT_EQ(s_entry_calls, 5u);
}

TEST_F(Dispatch, InstructionGuardYieldsAfterAMillion) {
    // A loop of a branch to itself with a delay slot that counts.
    put(k_code, {beq(zero, zero, -1), addiu(t0, t0, 1)});
    const u64 yields = g_dirty_ram_guard_yields;
    EXPECT_EQ(dirty_ram_dispatch(&cpu, k_code, 0), 1);
    EXPECT_EQ(g_dirty_ram_guard_yields, yields + 1);
    EXPECT_EQ(cpu.pc, k_code);
    EXPECT_EQ(cpu.gpr[t0], 1000000u);
    EXPECT_STREQ(g_dirty_ram_last_unsupported_reason, "instruction guard");
    // Straight-line code is cut the same way, continuing at the next instruction.
    reset_machine();
    for (u32 i = 0; i < 0x1000; ++i) put(k_code + 4 * i, {addiu(t0, t0, 1)});
    put(k_code + 0x4000, {j(k_code), nop});
    EXPECT_EQ(dirty_ram_dispatch(&cpu, k_code, 0), 1);
    EXPECT_EQ(g_dirty_ram_guard_yields, yields + 2);
    const u32 straight = cpu.gpr[t0];
    EXPECT_EQ(cpu.pc, k_code + 4 * (straight % 0x1000));
}

TEST_F(Dispatch, SentinelIsNeverInterpreted) {
    const u64 dirty = g_sentinel_reach_dirty, traps = g_sentinel_reach_traps;
    EXPECT_EQ(dirty_ram_dispatch(&cpu, PSX_EXCEPTION_SENTINEL, 0), 1);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(g_sentinel_reach_dirty, dirty + 1);
    EXPECT_EQ(g_sentinel_reach_traps, traps + 1);
}

TEST_F(Dispatch, UnsupportedFirstInstructionDeclines) {
    put(k_code, {0x04020000u});  // REGIMM rt 2
    EXPECT_EQ(dirty_ram_dispatch(&cpu, k_code, 0), 0);
    // In mid-run it ends the dispatch with nothing to continue at.
    put(k_code, {addiu(t0, zero, 1), 0x04020000u});
    const u64 mid = g_dirty_ram_unsupported_midblock;
    EXPECT_EQ(dirty_ram_dispatch(&cpu, k_code, 0), 1);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(g_dirty_ram_unsupported_midblock, mid + 1);
    EXPECT_EQ(g_dirty_ram_last_unsupported_pc, k_code + 4);
    EXPECT_EQ(g_dirty_ram_last_unsupported_entry, k_code);
}

TEST_F(Dispatch, CleanCodeOutsideTheImageIsDeclined) {
    // Clean RAM between the game text and the overlay floor holds no interpretable code.
    put(0x80050000u, {nop});
    EXPECT_EQ(dirty_ram_dispatch(&cpu, 0x80050000u, 0), 0);
    // Game text without valid generated code is interpreted, to the end of the text.
    EXPECT_EQ(dirty_ram_dispatch(&cpu, 0x80038000u, 0), 1);
    EXPECT_EQ(cpu.pc, 0x8003B800u);
    // Above the overlay floor RAM is code the guest loaded: a word of no instruction there is
    // the reserved-instruction exception's.
    put(0x800A0000u, {0xFFFFFFFFu});
    EXPECT_EQ(dirty_ram_dispatch(&cpu, 0x800A0000u, 0), 1);
    EXPECT_EQ(cpu.pc, 0x80000080u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], 0x800A0000u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_CAUSE] & 0x7Cu, 10u << 2);
}

TEST_F(Dispatch, CleanTextWithoutGeneratedCodeRunsInOneDispatch) {
    // Clean game text from which no generated code can run: the loop's taken branches stay in
    // the run (none goes back to the dispatcher), which ends at the stop.
    constexpr u32 at = 0x80038000u;
    put(at, {addiu(t0, zero, 5), addiu(t1, zero, 0), addu(t1, t1, t0), addiu(t0, t0, -1), bne(t0, zero, -3), nop,
             ori(v0, t1, 0), break0});
    ASSERT_FALSE(dirty_ram_is_dirty(at));
    EXPECT_EQ(dirty_ram_dispatch(&cpu, at, at + 28), 1);
    EXPECT_EQ(cpu.pc, at + 28);
    EXPECT_EQ(cpu.gpr[v0], 15u);
}

// ---- Mixed calls ----

constexpr u32 k_callee = 0x80110000u;
int s_override_calls = 0;
int s_break_sp = 0;

// A stand-in for a generated function at k_callee: v0 = a0 * 3, returns with jr ra.
int override_hook(CPUState* cpu, u32 phys) {
    if (phys != (k_callee & 0x1FFFFFFF)) return 0;
    ++s_override_calls;
    cpu->gpr[v0] = cpu->gpr[a0] * 3;
    if (s_break_sp) cpu->gpr[sp] -= 16;
    cpu->pc = 0;
    return 1;
}

TEST_F(Dispatch, CallIntoNativeCodeContinuesAfterTheCallInTheSameRun) {
    g_psx_func_override_hook = override_hook;
    s_override_calls = 0;
    s_break_sp = 0;
    put(k_code, {addiu(a0, zero, 7), jal(k_callee), nop, addu(t0, v0, zero), break0});
    cpu.gpr[sp] = 0x801F0000u;
    const u64 runs = g_dirty_ram_blocks_run;
    EXPECT_EQ(run(k_code, k_code + 16), 1);
    EXPECT_EQ(s_override_calls, 1);
    EXPECT_EQ(cpu.gpr[t0], 21u);
    EXPECT_EQ(cpu.pc, k_code + 16);
    EXPECT_EQ(g_dirty_ram_blocks_run, runs + 1);
}

TEST_F(Dispatch, BrokenCallContractStartsABail) {
    g_psx_func_override_hook = override_hook;
    s_break_sp = 1;
    put(k_code, {jal(k_callee), nop, addu(t0, v0, zero)});
    cpu.gpr[sp] = 0x801F0000u;
    const u64 first = g_psx_bail_first;
    EXPECT_EQ(dirty_ram_dispatch(&cpu, k_code, 0), 1);
    EXPECT_EQ(g_psx_call_bail, 1u);
    EXPECT_EQ(g_psx_bail_first, first + 1);
    EXPECT_EQ(cpu.pc, k_code + 8);  // r31
    // The frame that expects that return address and stack pointer resolves it.
    cpu.pc = k_code + 8;
    cpu.gpr[sp] = 0x801F0000u;
    EXPECT_EQ(psx_call_contract(&cpu, k_code + 8, 0x801F0000u), 0);
    EXPECT_EQ(g_psx_call_bail, 0u);
    s_break_sp = 0;
}

TEST_F(Dispatch, InterpretedCalleeRunsInTheSameRun) {
    put(k_code, {addiu(a0, zero, 4), jal(k_callee), nop, addu(t0, v0, zero), break0});
    put(k_callee, {addu(v0, a0, a0), jr(ra), nop});
    EXPECT_EQ(run(k_code, k_code + 16), 1);
    EXPECT_EQ(cpu.gpr[t0], 8u);
}

// ---- Spans ----

TEST_F(Dispatch, SpanArgumentsAreChecked) {
    DirtyRamSpanFailure f{};
    EXPECT_EQ(dirty_ram_run_span(&cpu, k_code + 1, k_code + 16, 100), 0);
    dirty_ram_span_last_failure(&f);
    EXPECT_EQ(f.reason, 6u);
    EXPECT_EQ(f.pc, k_code + 1);
    EXPECT_EQ(dirty_ram_run_span(&cpu, k_code + 16, k_code, 100), 0);
    EXPECT_EQ(dirty_ram_run_span(&cpu, k_code, 0x00100010u, 100), 0) << "different segments";
    u32 lo = 1, hi = 1;
    dirty_ram_span_get(&lo, &hi);
    EXPECT_EQ(hi, 0u);
}

TEST_F(Dispatch, SpanRunsToItsEndAcrossBranchesAndCalls) {
    // The callee lies outside the span: the span calls out and resumes at the return address.
    put(k_code, {addiu(t0, zero, 3), addiu(t1, t1, 2), addiu(t0, t0, -1), bne(t0, zero, -3), nop, jal(k_callee), nop,
                 addiu(t2, zero, 1)});
    put(k_callee, {jr(ra), nop});
    EXPECT_EQ(dirty_ram_run_span(&cpu, k_code, k_code + 32, 1000), 1);
    EXPECT_EQ(cpu.gpr[t1], 6u);
    EXPECT_EQ(cpu.gpr[t2], 1u);
    // The budget bounds it.
    put(k_code + 32, {beq(zero, zero, -1), nop});
    EXPECT_EQ(dirty_ram_run_span(&cpu, k_code + 32, k_code + 48, 50), 0);
    DirtyRamSpanFailure f{};
    dirty_ram_span_last_failure(&f);
    EXPECT_EQ(f.reason, 4u);
}

TEST_F(Dispatch, RecursionLimitHasAFloor) {
    setenv("PSX_RECURSION_LIMIT", "5", 1);
    psx_env_reset_for_tests();
    interp_reset_switches_for_tests();
    put(k_code, {nop});
    g_psx_dispatch_depth = 32;
    EXPECT_EQ(dirty_ram_dispatch(&cpu, k_code, k_code + 4), 1) << "the limit is 32, not 5";
    EXPECT_EXIT(
        {
            g_psx_dispatch_depth = 33;
            dirty_ram_dispatch(&cpu, k_code, k_code + 4);
        },
        ::testing::ExitedWithCode(1), "dispatch recursion guard tripped");
    g_psx_dispatch_depth = 0;
    unsetenv("PSX_RECURSION_LIMIT");
    psx_env_reset_for_tests();
    interp_reset_switches_for_tests();
}

// ---- The generated-code contract ----

// sum_words(a0 = array, a1 = count): v1 = running sum stored back into each word, v0 = number
// of negative words; returns with jr ra.
constexpr u32 k_snippet = 0x80110000u;
const u32 k_snippet_code[] = {
    addu(v0, zero, zero),  // +0
    addu(v1, zero, zero),  // +4
    beq(a1, zero, 8),      // +8  -> +44
    nop,                   // +12
    lw(t0, 0, a0),         // +16 loop
    addiu(a1, a1, -1),     // +20
    addu(v1, v1, t0),      // +24
    slt(t1, t0, zero),     // +28
    addu(v0, v0, t1),      // +32
    sw(v1, 0, a0),         // +36
    bne(a1, zero, -7),     // +40 -> +16
    addiu(a0, a0, 4),      // +44 (delay slot)
    jr(ra),                // +48
    nop,                   // +52
};

// The same routine as a generated function following the contract: per-instruction steps with
// the interpreter's register masks, timed loads, stores through the context with their PC.
void sum_words_native(CPUState* cpu) {
    u32* r = cpu->gpr;
    ++g_psx_cyc_bb_defer;
    auto stp = [&](u32 mask) { psx_cyc_step(cpu, mask); };
    stp(1u << v0);
    r[v0] = 0;
    stp(1u << v1);
    r[v1] = 0;
    stp(1u << a1);
    const bool skip = r[a1] == 0;
    stp(0);  // delay slot
    psx_cyc_batch_flush();
    psx_check_interrupts_at(cpu, skip ? k_snippet + 48 : k_snippet + 16);
    if (!skip) {
        for (;;) {
            r[t0] = psx_cyc_load_word_slow(cpu, r[a0], t0, 1u << a0);
            stp(1u << a1);
            r[a1] -= 1;
            stp((1u << v1) | (1u << t0));
            r[v1] += r[t0];
            stp((1u << t1) | (1u << t0));
            r[t1] = static_cast<i32>(r[t0]) < 0;
            stp((1u << v0) | (1u << t1));
            r[v0] += r[t1];
            stp((1u << v1) | (1u << a0));
            g_debug_last_store_pc = k_snippet + 36;
            cpu->write_word(r[a0], r[v1]);
            stp((1u << a1));
            const bool again = r[a1] != 0;
            stp((1u << a0));
            r[a0] += 4;
            psx_cyc_batch_flush();
            psx_check_interrupts_at(cpu, again ? k_snippet + 16 : k_snippet + 48);
            if (!again) break;
        }
    }
    stp(1u << ra);
    stp(0);
    psx_cyc_batch_flush();
    psx_check_interrupts_at(cpu, r[ra]);
    cpu->pc = r[ra];
    psx_cyc_bb_defer_end();
}

struct Machine {
    CPUState cpu;
    std::vector<u32> data;
    u64 cycles;
};

TEST_F(Dispatch, InterpretedSnippetAndGeneratedFunctionLeaveTheSameMachine) {
    const i32 values[] = {5, -3, 12, -40, 7, 0, -1, 99, 1000, -2000};
    const u32 n = sizeof values / sizeof values[0];
    auto setup = [&] {
        reset_machine();
        for (u32 i = 0; i < sizeof k_snippet_code / 4; ++i) put(k_snippet + 4 * i, {k_snippet_code[i]});
        for (u32 i = 0; i < n; ++i) put(k_data + 4 * i, {static_cast<u32>(values[i])});
        put(k_code, {break0});
        cpu.gpr[a0] = k_data;
        cpu.gpr[a1] = n;
        cpu.gpr[sp] = 0x801F0000u;
        cpu.gpr[ra] = k_code;
    };
    auto capture = [&] {
        Machine m{cpu, {}, psx_get_cycle_count()};
        for (u32 i = 0; i < n; ++i) m.data.push_back(word(k_data + 4 * i));
        return m;
    };

    setup();
    run(k_snippet, k_code);
    const Machine interpreted = capture();
    EXPECT_EQ(interpreted.cpu.pc, k_code);

    setup();
    cpu.pc = 0;
    sum_words_native(&cpu);
    const Machine native = capture();

    EXPECT_EQ(std::memcmp(interpreted.cpu.gpr, native.cpu.gpr, sizeof native.cpu.gpr), 0);
    EXPECT_EQ(interpreted.cpu.gpr[v0], 4u);
    EXPECT_EQ(interpreted.cpu.gpr[v1], static_cast<u32>(5 - 3 + 12 - 40 + 7 + 0 - 1 + 99 + 1000 - 2000));
    EXPECT_EQ(interpreted.data, native.data);
    EXPECT_EQ(interpreted.cycles, native.cycles);
    EXPECT_GT(native.cycles, 0u);
    EXPECT_EQ(std::memcmp(interpreted.cpu.load_latency, native.cpu.load_latency, 33), 0);
    EXPECT_EQ(interpreted.cpu.pending_load_reg, native.cpu.pending_load_reg);
    EXPECT_EQ(interpreted.cpu.pc, native.cpu.pc);
}

}  // namespace
