// The kernel's guarded words at run time: through the real dispatcher, a rewritten word of the
// exception entry or a filled patch slot leaves the generated code at the word, the interpreter
// runs the changed words, and the generated code takes over again at the key after the range.
#include <gtest/gtest.h>

#include <vector>

#include "generated/test/dazedude_test_util.h"
#include "runtime/bus/machine_hooks.h"

namespace dazedude_kernel_dispatch_test {

namespace {

constexpr u32 k_pcb = 0xA000, k_tcb = 0xA100, k_lists = 0xA300;
constexpr u32 k_resume = 0x80011000u;  // where the interrupted program continues

std::vector<u32> g_seen;  // every address the dispatcher looked up
CPUState g_at_end;        // the context when control reached k_resume

// Stands in for the card bulk interrupt path (not in this image) and ends the run at k_resume.
int stand_in(CPUState* c, u32 phys) {
    g_seen.push_back(phys);
    if (phys == 0x3554u) {
        c->gpr[2] = 0;  // nothing to move: back to the exception entry
        return 1;
    }
    if (phys == (k_resume & 0x1FFFFFFFu)) {
        g_at_end = *c;
        c->gpr[31] = 0;  // the dispatcher stops at resume word 0
        return 1;
    }
    return 0;
}

class DazeDudeGuards : public dazedude_test::KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        dazedude_test::use_builtin_backend();
        g_seen.clear();
        g_psx_func_override_hook = stand_in;
    }
    void TearDown() override {
        g_psx_func_override_hook = nullptr;
        psx_kernel_bless_reset_for_boot();
        KernelTest::TearDown();
    }

    // An interrupt taken at k_resume, with empty handler lists; `change` rewrites kernel words
    // the way guest code would (stores through the bus).
    void interrupt(const std::vector<std::pair<u32, u32>>& change) {
        load_kernel();
        dirty_ram_mark_executable_range(dazedude_test::k_kernel_ram, dazedude_test::k_kernel_size);
        base_registers();
        poke(0x108, k_pcb);
        poke(k_pcb, k_tcb);
        poke(0x100, k_lists);
        for (const auto& [a, w] : change) psx_write_word(a, w);
        cpu.gpr[26] = 0x27AC;
        cpu.cop0[PSX_COP0_EPC] = k_resume;
        cpu.cop0[PSX_COP0_SR] = 0x404;
        cpu.cop0[PSX_COP0_CAUSE] = 0x400;
        start_state = cpu;
    }
    void dispatch(u32 pc) {
        g_psx_cyc_bb_defer = 0;
        psx_dispatch(&cpu, pc);
        EXPECT_EQ(g_psx_cyc_bb_defer, 0u);
    }
    // Everything the path saves, and the return into the interrupted program.
    void expect_saved_and_returned(u32 skip_reg = 0) {
        EXPECT_EQ(g_at_end.pc, 0u);
        for (u32 r = 1; r < 32; ++r) {
            if (r == 26 || r == skip_reg) continue;
            EXPECT_EQ(peek(k_tcb + 8 + 4 * r), start_state.gpr[r]) << "saved register " << r;
            if (r != 31) {
                EXPECT_EQ(g_at_end.gpr[r], start_state.gpr[r]) << "register " << r;
            }
        }
        EXPECT_EQ(g_at_end.gpr[31], start_state.gpr[31]);
        EXPECT_EQ(peek(k_tcb + 0x88), k_resume);
        EXPECT_EQ(g_at_end.cop0[PSX_COP0_SR], 0x401u);
    }
};

TEST_F(DazeDudeGuards, IntactWordsRunGeneratedThroughout) {
    interrupt({});
    dispatch(0x27AC);
    expect_saved_and_returned();
    EXPECT_EQ(g_seen, (std::vector<u32>{0x27AC, 0x279C, 0x27EC, 0x2818, 0x2970, 0x29CC, k_resume & 0x1FFFFFFFu}));
}

TEST_F(DazeDudeGuards, ARewrittenEntryWordIsInterpretedThenTheKeyAfterTheRangeRuns) {
    // 0x27D4 rewritten: store zero where `at` belongs.
    interrupt({{0x27D4, 0xAF400004u}});
    // Generated alone: the two NOPs are charged, the guard leaves at the range's first word.
    const u64 c0 = psx_get_cycle_count();
    cpu.pc = 0;
    g_psx_cyc_bb_defer = 0;
    dazedude_test::find_fn(0x27AC)(&cpu);
    psx_cyc_batch_flush();
    EXPECT_EQ(cpu.pc, 0x27B4u);
    EXPECT_EQ(psx_get_cycle_count() - c0, 2u);
    EXPECT_EQ(peek(k_tcb + 8 + 4), 0u) << "nothing of the range ran";

    interrupt({{0x27D4, 0xAF400004u}});
    dispatch(0x27AC);
    EXPECT_EQ(peek(k_tcb + 8 + 4), 0u) << "the rewritten word ran";
    expect_saved_and_returned(1);
    // 0x27B4 has no key: the interpreter runs the range and hands over at the key 0x27E4.
    EXPECT_EQ(g_seen, (std::vector<u32>{0x27AC, 0x27B4, 0x27E4, 0x279C, 0x27EC, 0x2818, 0x2970, 0x29CC,
                                        k_resume & 0x1FFFFFFFu}));
}

TEST_F(DazeDudeGuards, AFilledPatchSlotCallsOutAndComesBackAtItsKey) {
    // The four words the card driver's set-up copies into the slot.
    const std::vector<std::pair<u32, u32>> slot{
        {0x281C, 0x3C020000u}, {0x2820, 0x24423554u}, {0x2824, 0x0040F809u}, {0x2828, 0x00000000u}};
    interrupt(slot);
    const u64 c0 = psx_get_cycle_count();
    cpu.pc = 0;
    cpu.gpr[26] = k_tcb + 8;
    cpu.gpr[3] = k_resume;
    g_psx_cyc_bb_defer = 0;
    dazedude_test::find_fn(0x2810)(&cpu);
    psx_cyc_batch_flush();
    EXPECT_EQ(cpu.pc, 0x281Cu) << "the slot's words are not run by the generated code";
    EXPECT_EQ(psx_get_cycle_count() - c0, 3u) << "0x2810, 0x2814 and 0x2818, not the slot";

    interrupt(slot);
    dispatch(0x27AC);
    expect_saved_and_returned(2);  // v0 is the slot's own
    // The slot is interpreted from 0x281C; its call returns to the key 0x282C.
    EXPECT_EQ(g_seen, (std::vector<u32>{0x27AC, 0x279C, 0x27EC, 0x2818, 0x281C, 0x3554, 0x282C, 0x2970, 0x29CC,
                                        k_resume & 0x1FFFFFFFu}));
}

}  // namespace

}  // namespace dazedude_kernel_dispatch_test
