#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "psx_game_call.h"
#include "psx_irq_check.h"
#include "runtime/cpu/test/core_test_fixture.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/icache.h"
#include "runtime/cpu/interp.h"

using namespace psx_test;

namespace {

// Caller at 0x80050000: jal 0x80060000 with "addiu t1,t1,1" in the delay slot, then
// v0 = t1 + 100 and jr s0 (the ra it was entered with). Its resume point 0x80050008 is reached
// through the continuation stub keyed 0x50008.
void fn_caller(CPUState* c) {
    fn_enter();
    if (c->pc) {
        const u32 r = c->pc;
        c->pc = 0;
        if (r == 0x80050008u) goto resume;
    }
    g_trace.push_back(0xC0);
    c->gpr[16] = c->gpr[31];
    c->gpr[9] += 1;  // delay slot
    c->gpr[31] = 0x80050008u;
    fn_transfer(c, 0x80060000u);
    fn_exit();
    return;
resume:
    g_trace.push_back(0xC1);
    g_trace.push_back(c->pc);  // cleared before the block runs
    c->gpr[2] = c->gpr[9] + 100;
    fn_transfer(c, c->gpr[16]);
    fn_exit();
}
void fn_caller_cont(CPUState* c) {
    c->pc = 0x80050008u;
    fn_caller(c);
}
void fn_callee(CPUState* c) {
    fn_enter();
    g_trace.push_back(0xCE);
    c->gpr[3] = 7;
    fn_transfer(c, c->gpr[31]);
    fn_exit();
}
// Records its own id and ends the dispatch.
template <u32 Id>
void fn_leaf(CPUState* c) {
    fn_enter();
    g_trace.push_back(Id);
    c->pc = 0;
    fn_exit();
}

class DispatchTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        install({{0x50000, 0, fn_caller},
                 {0x50008, 0, fn_caller_cont},
                 {0x60000, 0, fn_callee},
                 {0x540, 0, fn_leaf<1>},
                 {0x1FC0A500, 0, fn_leaf<2>},
                 {0x1FC00100, 0, fn_leaf<3>},
                 {0x58000, 0, fn_leaf<4>},
                 {0x5000, 0, fn_leaf<5>},
                 {0x72000, 0, fn_leaf<6>}});
        // An intact kernel copy with one compiled body, so kernel-bless lets it run natively.
        std::memcpy(memory_get_ram_ptr() + 0x500, memory_get_bios_rom() + 0x1E4D4, 0x4BA0 - 0x500);
        psx_bios_kernel_bodies = k_kernel_bodies;
        psx_bios_kernel_body_count = 1;
        psx_kernel_bless_reset_for_boot();
    }
    static constexpr psx_bios_kernel_body k_kernel_bodies[1] = {{0x540, 0x540, 0x600}};
    // The shell's code window of this table (its one key's page and the next) copied from the image.
    static void copy_shell() { std::memcpy(memory_get_ram_ptr() + 0x30000, memory_get_bios_rom() + 0xA500, 0x2000); }
};

TEST_F(DispatchTest, JalAndCalleeReturnResumeTheCallerThroughTheDispatcher) {
    cpu.gpr[29] = 0x801FFF00u;
    cpu.gpr[31] = 0x8007FFF0u;  // where the caller returns: the nested call's return address
    psx_dispatch_call(&cpu, 0x80050000u, 0x8007FFF0u);
    EXPECT_EQ(g_trace, (std::vector<u32>{0xC0, 0xCE, 0xC1, 0}));
    EXPECT_EQ(cpu.gpr[9], 1u) << "delay slot ran more than once";
    EXPECT_EQ(cpu.gpr[2], 101u);
    EXPECT_EQ(cpu.gpr[3], 7u);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(g_psx_dispatch_depth, 0u);
    EXPECT_EQ(g_psx_cyc_bb_defer, 0u);
    EXPECT_EQ(g_psx_call_bail, 0u);
    EXPECT_EQ(g_dispatch_static_hits >= 3, true);
}

TEST_F(DispatchTest, KeysFoldFromRamShellAndKernelRomCopy) {
    struct Case {
        u32 pc;
        u32 key;
    };
    const Case cases[] = {
        {0x80050000u, 0x50000u},    {0x00250000u, 0x50000u},  // RAM and its 2 MiB mirror
        {0x00030000u, 0x1FC0A500u}, {0x80043D43u, 0x1FC1E243u},  // boot shell -> its ROM image
        {0x80043D44u, 0x43D44u},                                // just past the shell
        {0xBFC1E4D4u, 0x500u},      {0x9FC22B73u, 0x4B9Fu},     // ROM copy of the kernel -> RAM keys
        {0xBFC22B74u, 0x1FC22B74u}, {0xBFC00100u, 0x1FC00100u},
        {0x1F800010u, 0x1F800010u},
    };
    for (const Case& c : cases) EXPECT_EQ(psx_dispatch_fold_key(c.pc), c.key) << std::hex << c.pc;
}

TEST_F(DispatchTest, FoldedAddressesRunTheirEntriesAndRecordSegmentMisses) {
    // The shell's RAM copy equals its image, so the table entry runs.
    copy_shell();
    struct Case {
        u32 pc;
        u32 id;
        u32 miss_home;  // 0 = no miss expected
    };
    const Case cases[] = {
        {0x00000540u, 1, 0},           {0x80000540u, 1, 0x540u},         // kernel code lives in KUSEG
        {0xBFC1E514u, 1, 0x540u},      {0x80030000u, 2, 0},              // shell runs from KSEG0 RAM
        {0x00030000u, 2, 0x80030000u}, {0xBFC00100u, 3, 0},
        {0x9FC00100u, 3, 0xBFC00100u}, {0x80258000u, 4, 0},              // RAM keys have no home
    };
    for (const Case& c : cases) {
        g_trace.clear();
        const u64 before = psx_segment_miss_total();
        psx_dispatch(&cpu, c.pc);
        EXPECT_EQ(g_trace, std::vector<u32>{c.id}) << std::hex << c.pc;
        if (c.miss_home) {
            ASSERT_EQ(psx_segment_miss_total(), before + 1) << std::hex << c.pc;
            PsxSegmentMissEntry e = psx_segment_miss_get(static_cast<u32>(before));
            EXPECT_EQ(e.address, c.pc);
            EXPECT_EQ(e.home, c.miss_home);
            EXPECT_EQ(e.kind, 1u);
        } else {
            EXPECT_EQ(psx_segment_miss_total(), before) << std::hex << c.pc;
        }
    }
}

TEST_F(DispatchTest, ShellCopyRunsItsGeneratedCodeOnlyWhileItEqualsTheImage) {
    copy_shell();
    cpu.gpr[29] = 0x801FFF00u;
    psx_dispatch(&cpu, 0x80030000u);
    EXPECT_EQ(g_trace, std::vector<u32>{2});

    // The copy's entry rewritten by the guest to "jr ra; nop" with ra = 0: the RAM is interpreted.
    const u32 w0 = peek(0x80030000u), w1 = peek(0x80030004u);
    psx_write_word(0x80030000u, 0x03E00008u);
    psx_write_word(0x80030004u, 0);
    cpu.gpr[31] = 0;
    g_trace.clear();
    const u64 runs = g_dirty_ram_blocks_run;
    psx_dispatch(&cpu, 0x80030000u);
    EXPECT_TRUE(g_trace.empty());
    EXPECT_EQ(g_dirty_ram_blocks_run, runs + 1);
    psx_dispatch(&cpu, 0xBFC0A500u);
    EXPECT_EQ(g_trace, std::vector<u32>{2}) << "the image itself in ROM still runs its entry";

    // A change elsewhere in the code window refuses the whole copy; restored, the entry runs again.
    psx_write_word(0x80030000u, w0);
    psx_write_word(0x80030004u, w1);
    const u32 far = peek(0x80031FFCu);
    psx_write_word(0x80031FFCu, far ^ 0x10000u);
    EXPECT_FALSE(psx_shell_bless_dispatchable());
    psx_write_word(0x80031FFCu, far);
    g_trace.clear();
    psx_dispatch(&cpu, 0x80030000u);
    EXPECT_EQ(g_trace, std::vector<u32>{2});
}

TEST_F(DispatchTest, CallTrampolinesDecodeBothFormsWithTheirSteps) {
    // Every trampoline word is fetched through the cache model: one miss fills the line.
    psx_icache_reset();
    g_psx_icache_active = 1;
    // B0: lui t0,0x8006; addiu t0,t0,0x8000 (sign-extended); jr t0; nop -> 0x80058000.
    poke(0xB0, 0x3C088006u);
    poke(0xB4, 0x25088000u);
    poke(0xB8, 0x01000008u);
    poke(0xBC, 0);
    cpu.load_latency[8] = 9;  // t0's credit: every step names t0 except the nop
    u64 t = psx_get_cycle_count();
    psx_dispatch(&cpu, 0x800000B0u);
    EXPECT_EQ(g_trace, std::vector<u32>{4});
    EXPECT_EQ(cpu.gpr[8], 0x80058000u);
    EXPECT_EQ(psx_get_cycle_count() - t, 4u + 7u) << "one step per trampoline word and one line fill";
    EXPECT_EQ(cpu.load_latency[8], 0u);
    EXPECT_EQ(g_psx_icache_tv[(0xB0 >> 2) & 0x3FF], 0x800000B0u);
    EXPECT_EQ(g_psx_icache_tv[(0xBC >> 2) & 0x3FF], 0x800000BCu);

    // A0: addiu t0,zero,0x5000; jr t0; nop; nop -> 0x5000, three steps.
    poke(0xA0, 0x24085000u);
    poke(0xA4, 0x01000008u);
    poke(0xA8, 0);
    poke(0xAC, 0);
    g_trace.clear();
    t = psx_get_cycle_count();
    psx_dispatch(&cpu, 0xA0u);
    EXPECT_EQ(g_trace, std::vector<u32>{5});
    EXPECT_EQ(cpu.gpr[8], 0x5000u);
    EXPECT_EQ(psx_get_cycle_count() - t, 3u + 7u);
    EXPECT_EQ(g_psx_icache_tv[(0xA8 >> 2) & 0x3FF], 0xA8u);
    EXPECT_NE(g_psx_icache_tv[(0xAC >> 2) & 0x3FF], 1u) << "the line fill covers the fourth word";

    // A patched first word is no trampoline: the normal lookup (here the stub decoder) runs it.
    poke(0xA0, 0x08016000u);  // j 0x00058000
    g_trace.clear();
    psx_icache_reset();
    t = psx_get_cycle_count();
    psx_dispatch(&cpu, 0xA0u);
    EXPECT_EQ(g_trace, std::vector<u32>{4});
    // The pokes made the kernel page dirty, so the interpreter ran the jump (one fetch, one step).
    EXPECT_EQ(g_psx_icache_tv[(0xA0 >> 2) & 0x3FF], 0xA0u);
    EXPECT_EQ(psx_get_cycle_count() - t, 7u + 1u);
    g_psx_icache_active = 0;
}

// Outer function that makes a nested call whose callee never comes back to its return address.
void fn_nested_outer(CPUState* c) {
    fn_enter();
    g_trace.push_back(0x70);
    c->pc = 0;
    psx_dispatch_call(c, 0x80071000u, 0x80070100u);
    g_trace.push_back(g_psx_call_bail);
    fn_exit();  // leaves pc as the unwinding left it
}
void fn_wild_callee(CPUState* c) {
    fn_enter();
    g_trace.push_back(0x71);
    c->gpr[31] = 0x80072000u;  // a switch to another context: ra no longer the expected one
    c->pc = 0;
    fn_exit();
}

TEST_F(DispatchTest, ABrokenNestedCallUnwindsToTheOutermostDispatch) {
    bios_.push_back({0x70000, 0, fn_nested_outer});
    bios_.push_back({0x71000, 0, fn_wild_callee});
    install(bios_);
    cpu.gpr[29] = 0x801FFF00u;
    psx_dispatch(&cpu, 0x80070000u);
    EXPECT_EQ(g_trace, (std::vector<u32>{0x70, 0x71, 1, 6}));
    EXPECT_EQ(g_psx_bail_first, 1u);
    EXPECT_EQ(g_psx_bail_flattened, 1u);
    EXPECT_EQ(g_psx_call_bail, 0u);
    EXPECT_EQ(g_psx_dispatch_depth, 0u);
}

// ---- Game tables ----

void fn_game(CPUState* c) {
    fn_enter();
    if (c->pc) {
        const u32 r = c->pc;
        c->pc = 0;
        if (r == 0x80010010u) goto resume;
    }
    g_psx_last_fn_entry = 0x80010000u;
    g_trace.push_back(0xA);
resume:
    g_trace.push_back(0xB);
    g_trace.push_back(c->pc);
    c->pc = 0;
    fn_exit();
}

u32 g_note_budget = 0;
bool g_note_taken = false;
void fn_game_note(CPUState*) {
    u32 mark = 0;
    g_note_budget = 0;
    g_note_taken = psx_irq_entry_note_take(g_note_budget, mark);
}

// The entry's quick interrupt answer is handed to the body, which starts from it with the repeats
// left before the maintenance turn; without a quick answer, under the precise slicer or another
// scale it starts from nothing, and the word is cleared either way.
TEST_F(DispatchTest, GameEntryHandsTheBodyTheNoteOfItsQuickCheck) {
    static u16 index[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    static const psx_game_dispatch_entry game[1] = {{0x80010000u, 0, 0, 1, fn_game_note}};
    static const psx_game_code_range ranges[1] = {{0x80010000u, 0x40}};
    PsxDispatchTables t{nullptr, 0, index, 8, game, 1, ranges, 1};
    install(bios_, &t);
    static u8 text[0x1000] = {};
    dirty_ram_register_text_image(0x10000, text, sizeof text);
    struct Case {
        const char* name;
        u32 precise, scale, pending;
        bool taken;
    };
    const Case cases[] = {
        {"quick answer", 0, PSX_GCS_ONE, 0, true},
        {"precise slicer", 1, PSX_GCS_ONE, 0, false},
        {"another scale", 0, PSX_GCS_ONE / 2, 0, false},
        {"an interrupt to deliver", 0, PSX_GCS_ONE, 1, false},
    };
    // The first check reads the idle skip's setting, which the quick way needs known.
    EXPECT_EQ(psx_dispatch_game_compiled(&cpu, 0x80010000u), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        psx_irq_clear_resume_latches();
        psx_cycle_count = 1000;
        psx_next_service_cycle = 1000000;
        g_irq_fast_maintenance = 99;  // the quick answer counts the 100th check
        g_psx_precise_slice = c.precise;
        g_psx_gcs_recip_q16 = c.scale;
        i_mask = c.pending;
        i_stat = c.pending;
        cpu.cop0[PSX_COP0_SR] = 0;
        EXPECT_EQ(psx_dispatch_game_compiled(&cpu, 0x80010000u), 1);
        EXPECT_EQ(g_note_taken, c.taken);
        EXPECT_EQ(g_note_budget, c.taken ? static_cast<u32>(PSX_IRQ_MAINTENANCE_PERIOD) - 101 : 0u);
        EXPECT_EQ(g_psx_irq_entry_note, 0u) << "cleared by the body";
    }
    g_psx_precise_slice = 0;
    g_psx_gcs_recip_q16 = PSX_GCS_ONE;
    i_mask = i_stat = 0;
}

TEST_F(DispatchTest, GameResumePointContinuesThereAndLeavesTheLastEntryAlone) {
    static u16 index[8] = {1, 0, 0, 0, 2, 0, 0, 0};  // 0x80010000 and 0x80010010
    static const psx_game_dispatch_entry game[2] = {{0x80010000u, 0, 0, 1, fn_game},
                                                    {0x80010010u, 0x80010010u, 0, 1, fn_game}};
    static const psx_game_code_range ranges[1] = {{0x80010000u, 0x40}};
    PsxDispatchTables t{nullptr, 0, index, 8, game, 2, ranges, 1};
    install(bios_, &t);
    // The text the functions were made from, unchanged in RAM: the text guard lets them run.
    static u8 text[0x1000] = {};
    dirty_ram_register_text_image(0x10000, text, sizeof text);

    g_psx_last_fn_entry = 0x1234;
    EXPECT_EQ(psx_dispatch_game_compiled(&cpu, 0x80010010u), 1);
    EXPECT_EQ(g_trace, (std::vector<u32>{0xB, 0}));
    EXPECT_EQ(g_psx_last_fn_entry, 0x1234u);

    g_trace.clear();
    EXPECT_EQ(psx_dispatch_game_compiled(&cpu, 0x80010000u), 1);
    EXPECT_EQ(g_trace, (std::vector<u32>{0xA, 0xB, 0}));
    EXPECT_EQ(g_psx_last_fn_entry, 0x80010000u);

    // Only the full KSEG0 address matches; words without an entry are not native.
    g_trace.clear();
    EXPECT_EQ(psx_dispatch_game_compiled(&cpu, 0x00010000u), 0);
    EXPECT_EQ(psx_game_text_native_ok(0x00010000u), 0);
    EXPECT_EQ(psx_game_text_native_ok(0x80010004u), 0);
    EXPECT_EQ(psx_game_text_native_ok(0x80010002u), 0);
    EXPECT_EQ(psx_game_text_native_ok(0x80010010u), 1);
    EXPECT_EQ(psx_game_text_native_ok_full(0x80010000u), 1);
    EXPECT_EQ(psx_game_is_function_entry(0x80010010u), 1);
    EXPECT_EQ(psx_game_is_function_entry(0x00010010u), 0);
    EXPECT_TRUE(g_trace.empty());
    EXPECT_EQ(psx_game_address_in_text(0x8003B7FFu), 1);
    EXPECT_EQ(psx_game_address_in_text(0x8003B800u), 0);
    EXPECT_EQ(psx_game_address_in_text(0x0000FFFCu), 0);
    text_ref_image = nullptr;
}

// A game function dispatched again and again runs natively only while its text and pages let it:
// the dispatcher's kept answer follows every change the full check sees. RAM holds "jr ra; nop"
// there, which the dispatcher interprets where the generated code may not run.
// Both roads into game code keep what they found per address: the dispatcher's loop, and the
// game dispatch generated code's transfers take.
class GameDispatchKeptTest : public DispatchTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GameDispatchKeptTest, AGameFunctionDispatchedAgainIsAskedAgainWhenItsTextOrPagesChange) {
    const bool loop = GetParam();
    static u16 index[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    static const psx_game_dispatch_entry game[1] = {{0x80010000u, 0, 0, 1, fn_game}};
    static const psx_game_code_range ranges[1] = {{0x80010000u, 0x40}};
    PsxDispatchTables t{nullptr, 0, index, 8, game, 1, ranges, 1};
    install(bios_, &t);
    static u8 text[0x1000] = {};
    const u32 code[2] = {0x03E00008u, 0};  // jr ra; nop
    std::memcpy(text, code, sizeof code);
    std::memcpy(memory_get_ram_ptr() + 0x10000, text, sizeof text);
    dirty_ram_register_text_image(0x10000, text, sizeof text);
    constexpr u32 k_ret = 0x80080000u;
    // True when the call ran the generated function (false: its RAM code was interpreted, or the
    // game dispatch declined).
    auto native = [this, loop] {
        g_trace.clear();
        cpu.pc = 0;
        cpu.gpr[29] = 0x801FFF00u;
        cpu.gpr[31] = k_ret;
        if (loop) {
            psx_dispatch_impl(&cpu, 0x80010000u, k_ret);
        } else {
            const int ran = psx_dispatch_game_compiled(&cpu, 0x80010000u);
            EXPECT_EQ(ran != 0, !g_trace.empty());
        }
        EXPECT_EQ(g_psx_dispatch_depth, 0u);
        return !g_trace.empty();
    };
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(native()) << i;

    dirty_ram_mark_executable_range(0x10000, 4);  // code written to the page
    EXPECT_FALSE(native());
    dirty_ram_reset_for_boot();
    dirty_ram_register_text_image(0x10000, text, sizeof text);
    EXPECT_TRUE(native());
    EXPECT_TRUE(native());

    psx_write_word(0x80010020u, 0x24020001u);  // a word of the function changed
    EXPECT_FALSE(native());
    EXPECT_FALSE(native());
    psx_write_word(0x80010020u, 0);  // and put back: equal to the reference again
    EXPECT_TRUE(native());
    EXPECT_TRUE(native());
    // That verdict read RAM: a store into the page, which moves no flag, is seen at once.
    psx_write_word(0x80010024u, 0x24020001u);
    EXPECT_FALSE(native());
    psx_write_word(0x80010024u, 0);
    EXPECT_TRUE(native());
    dirty_ram_text_guard_resync_after_restore();  // the page found equal: flags alone answer again
    EXPECT_TRUE(native());
    EXPECT_TRUE(native());

    static u16 no_rows[8] = {};
    PsxDispatchTables none{nullptr, 0, no_rows, 8, game, 1, ranges, 1};
    install(bios_, &none);  // the row gone
    EXPECT_FALSE(native());
    install(bios_, &t);
    EXPECT_TRUE(native());
    const u32 floor = g_overlay_region_floor;
    g_overlay_region_floor = 0x10000u;  // the page now lies in the overlay region
    EXPECT_FALSE(native());
    g_overlay_region_floor = floor;
    EXPECT_TRUE(native());
    text_ref_image = nullptr;
}
INSTANTIATE_TEST_SUITE_P(Roads, GameDispatchKeptTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Loop" : "GameCompiled"; });

// Game text inside the boot shell's window goes to the RAM dispatcher first once the game has
// started, which keeps its game entry per address too: on a page the game has stored into (its
// verdict compares bytes), every change to the function's text is seen at the next dispatch.
TEST_F(DispatchTest, AGameFunctionInTheShellWindowIsAskedAgainWhenItsTextChanges) {
    constexpr u32 k_fn = 0x80030000u;
    static u16 index[(0x30000 - 0x10000) / 4 + 8] = {};
    index[(0x30000 - 0x10000) / 4] = 1;
    static const psx_game_dispatch_entry game[1] = {{k_fn, 0, 0, 1, fn_game}};
    static const psx_game_code_range ranges[1] = {{k_fn, 0x40}};
    PsxDispatchTables t{nullptr, 0, index, sizeof index / sizeof index[0], game, 1, ranges, 1};
    install(bios_, &t);
    static u8 text[0x21000] = {};
    const u32 code[2] = {0x03E00008u, 0};  // jr ra; nop: what runs interpreted
    std::memcpy(text + 0x20000, code, sizeof code);
    std::memcpy(memory_get_ram_ptr() + 0x10000, text, sizeof text);
    dirty_ram_register_text_image(0x10000, text, sizeof text);
    fntrace_restore_game_started(1);
    constexpr u32 k_ret = 0x80080000u;
    auto native = [this] {
        g_trace.clear();
        cpu.pc = 0;
        cpu.gpr[29] = 0x801FFF00u;
        cpu.gpr[31] = k_ret;
        psx_dispatch_impl(&cpu, k_fn, k_ret);
        EXPECT_EQ(g_psx_dispatch_depth, 0u);
        return !g_trace.empty();
    };
    psx_write_word(0x80030800u, 0x11111111u);  // data on the function's page: the page is modified
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a store into the function", [] { psx_write_word(0x80030020u, 0x24020001u); }},
        {"a byte at its end", [] { psx_write_byte(0x8003003Fu, 0x7F); }},
        {"a transfer's words", [] {
             psx_write_word(0x80030010u, 0x24030002u);
             dirty_ram_mark_executable_range(0x30010, 4);
         }},
        {"RAM replaced by a restore", [] {
             memory_get_ram_ptr()[0x30030] = 0x44;
             overlay_watch_invalidate_after_ram_restore();
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        std::memcpy(memory_get_ram_ptr() + 0x30000, text + 0x20000, 0x40);  // the text put back
        dirty_ram_text_guard_resync_after_restore();
        psx_write_word(0x80030800u, 0x22222222u);
        ASSERT_TRUE(native());
        ASSERT_TRUE(native()) << "the kept entry";
        psx_write_word(0x80030804u, 0x33333333u);  // beside the function: still native
        EXPECT_TRUE(native());
        change();
        EXPECT_FALSE(native());
        EXPECT_FALSE(native());
    }
    fntrace_restore_game_started(0);
    text_ref_image = nullptr;
}

// The same on a page the game never stored into: the dispatch keeps the entry word's page answer
// with the entry and asks nothing before it runs again, until a store into the function, a
// restore of RAM or code marked written there; an entry whose page answer was no is asked every
// time, its page still counted as blocked while its ranges run natively.
TEST_F(DispatchTest, AKeptShellWindowGameFunctionRunsTheNewCodeAfterAStoreOrARestore) {
    constexpr u32 k_fn = 0x80030000u;
    static u16 index[(0x30000 - 0x10000) / 4 + 8] = {};
    index[(0x30000 - 0x10000) / 4] = 1;
    static const psx_game_dispatch_entry game[1] = {{k_fn, 0, 0, 1, fn_game}};
    static const psx_game_code_range ranges[1] = {{k_fn, 0x40}};
    PsxDispatchTables t{nullptr, 0, index, sizeof index / sizeof index[0], game, 1, ranges, 1};
    install(bios_, &t);
    static u8 text[0x21000] = {};
    const u32 code[2] = {0x03E00008u, 0};  // jr ra; nop: what runs interpreted
    std::memcpy(text + 0x20000, code, sizeof code);
    constexpr u32 k_ret = 0x80080000u;
    auto native = [this] {
        g_trace.clear();
        cpu.pc = 0;
        cpu.gpr[29] = 0x801FFF00u;
        cpu.gpr[31] = k_ret;
        psx_dispatch_impl(&cpu, k_fn, k_ret);
        EXPECT_EQ(g_psx_dispatch_depth, 0u);
        EXPECT_EQ(cpu.pc, 0u);
        return !g_trace.empty();
    };
    auto fresh = [] {
        dirty_ram_reset_for_boot();
        std::memcpy(memory_get_ram_ptr() + 0x10000, text, sizeof text);
        dirty_ram_register_text_image(0x10000, text, sizeof text);
    };
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a store into the function", [] { psx_write_word(0x80030020u, 0x24020001u); }},
        {"its delay slot", [] { psx_write_word(0x80030004u, 0x24020001u); }},
        {"RAM replaced by a restore", [] {
             memory_get_ram_ptr()[0x30030] = 0x44;
             overlay_watch_invalidate_after_ram_restore();
         }},
        {"code marked written on its page", [] { dirty_ram_mark_executable_range(0x30100, 4); }},
    };
    fntrace_restore_game_started(1);
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        fresh();
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(native()) << i;
        change();
        EXPECT_FALSE(native()) << "the new code runs";
        EXPECT_FALSE(native());
    }
    // Data beside the entry that differs from the image, outside the function's ranges: the
    // ranges still run natively, and each dispatch asks the page again and counts it blocked.
    fresh();
    psx_write_word(0x80030080u, 0x11111111u);
    const u64 blocked = dirty_ram_text_native_blocked();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(native()) << i;
    EXPECT_EQ(dirty_ram_text_native_blocked(), blocked + 3);
    psx_write_word(0x80030020u, 0x24020001u);
    EXPECT_FALSE(native()) << "a store into the function is still seen";
    fntrace_restore_game_started(0);
    text_ref_image = nullptr;
}

// A game routine at 0x80030100 that a direct call runs: records itself and returns through ra.
void fn_direct_callee(CPUState* c) {
    fn_enter();
    g_trace.push_back(0xD1);
    c->gpr[2] = 5;
    fn_transfer(c, c->gpr[31]);
    fn_exit();
}
// Another at 0x80030200 that leaves for the first by a jump (a tail call).
void fn_direct_jumper(CPUState* c) {
    fn_enter();
    g_trace.push_back(0xD2);
    fn_transfer(c, 0x80030100u);
    fn_exit();
}

// A call of generated game code runs a kept trusted routine at once and comes back to the
// resume point, also through a routine that jumps on to it; a store into the routine, a restore
// of RAM or a game not started yet leaves the call to the dispatcher, which runs the new code.
TEST_F(DispatchTest, ADirectCallRunsTheNewCodeAfterAStoreOrARestore) {
    // The caller's resume point (a row of its own, as generated callers have) is where the calls
    // come back to.
    constexpr u32 k_fn = 0x80030100u, k_jumper = 0x80030200u, k_ret = 0x80030008u;
    static u16 index[(0x30200 - 0x10000) / 4 + 8] = {};
    index[(0x30008 - 0x10000) / 4] = 1;
    index[(0x30100 - 0x10000) / 4] = 2;
    index[(0x30200 - 0x10000) / 4] = 3;
    static const psx_game_dispatch_entry game[3] = {{k_ret, k_ret, 0, 1, fn_game},
                                                    {k_fn, 0, 1, 1, fn_direct_callee},
                                                    {k_jumper, 0, 2, 1, fn_direct_jumper}};
    static const psx_game_code_range ranges[3] = {{0x80030000u, 0x40}, {k_fn, 0x40}, {k_jumper, 0x40}};
    PsxDispatchTables t{nullptr, 0, index, sizeof index / sizeof index[0], game, 3, ranges, 3};
    install(bios_, &t);
    static u8 text[0x21000] = {};
    const u32 code[2] = {0x03E00008u, 0};  // jr ra; nop: what runs interpreted
    std::memcpy(text + 0x20100, code, sizeof code);
    const u32 jump[2] = {0x0800C040u, 0};  // j 0x80030100; nop
    std::memcpy(text + 0x20200, jump, sizeof jump);
    auto fresh = [] {
        dirty_ram_reset_for_boot();
        std::memcpy(memory_get_ram_ptr() + 0x10000, text, sizeof text);
        dirty_ram_register_text_image(0x10000, text, sizeof text);
    };
    // What the caller's generated code does at the call: pc set to the target first.
    auto call = [this](u32 target) {
        g_trace.clear();
        cpu.gpr[2] = 0;
        cpu.gpr[29] = 0x801FFF00u;
        cpu.gpr[31] = k_ret;
        cpu.pc = target;
        return psx_game_call_direct(&cpu, target, k_ret);
    };
    // Inside a dispatch that expects no return (psx_dispatch_impl opens the way for the calls).
    const PsxGameDirectState outside = psx_game_direct_state();
    psx_game_direct_open(0);
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a store into the routine", [] { psx_write_word(0x80030120u, 0x24020001u); }},
        {"RAM replaced by a restore", [] {
             memory_get_ram_ptr()[0x30130] = 0x44;
             overlay_watch_invalidate_after_ram_restore();
         }},
    };
    fntrace_restore_game_started(1);
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        fresh();
        // The caller was dispatched: the dispatch trace has seen its stack.
        cpu.pc = 0;
        cpu.gpr[29] = 0x801FFF00u;
        cpu.gpr[31] = k_ret;
        psx_dispatch_impl(&cpu, k_fn, k_ret);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(call(k_fn), 1) << i;
            EXPECT_EQ(g_trace, (std::vector<u32>{0xD1}));
            EXPECT_EQ(cpu.pc, 0u) << "cleared: the caller goes on at its resume point";
            EXPECT_EQ(cpu.gpr[2], 5u);
        }
        ASSERT_EQ(call(k_jumper), 1);
        EXPECT_EQ(g_trace, (std::vector<u32>{0xD2, 0xD1})) << "the jump's target runs from the call";
        change();
        EXPECT_EQ(call(k_fn), 0);
        EXPECT_TRUE(g_trace.empty()) << "the old code does not run";
        EXPECT_EQ(cpu.pc, k_fn) << "the dispatcher's to run";
        EXPECT_EQ(call(k_jumper), 0);
        EXPECT_EQ(g_trace, (std::vector<u32>{0xD2})) << "the jumper runs, its target is left to the dispatcher";
        EXPECT_EQ(cpu.pc, k_fn);
        // The dispatcher runs the routine's new words interpreted (a store into its body leaves
        // its first two, the return, as they were).
        g_trace.clear();
        cpu.pc = 0;
        psx_dispatch_impl(&cpu, k_fn, k_ret);
        EXPECT_TRUE(g_trace.empty());
    }
    // A dispatch that expects its return at the routine stops there; code the interpreter entered
    // runs nothing on.
    fresh();
    psx_game_direct_open(k_fn);
    EXPECT_EQ(call(k_jumper), 0);
    EXPECT_EQ(g_trace, (std::vector<u32>{0xD2}));
    EXPECT_EQ(cpu.pc, k_fn);
    psx_game_direct_close();
    EXPECT_EQ(call(k_fn), 0);
    EXPECT_TRUE(g_trace.empty());
    psx_game_direct_open(0);
    fntrace_restore_game_started(0);
    EXPECT_EQ(call(k_fn), 0) << "before the game starts every call is dispatched";
    EXPECT_TRUE(g_trace.empty());
    EXPECT_EQ(cpu.pc, k_fn);
    psx_game_direct_state_restore(outside);
    text_ref_image = nullptr;
}

TEST_F(DispatchTest, PagesWithoutGeneratedCodeAreKnownPerPageAndForgottenWhenTheTablesChange) {
    struct Case {
        u32 address;
        bool none;
    };
    const Case cases[] = {
        {0x80050FFCu, false}, {0x00250000u, false},  // a BIOS key's page, and its 2 MiB mirror
        {0x80051000u, true},  {0x807FF000u, true},   // RAM without keys, up to the end of 8 MiB
        {0x80030000u, false},                        // the shell's copy: its image key folds here
        {0x80025000u, true},                         // below the window a ROM key (0x1FC00100) does not
        {0x80000000u, false}, {0x80005000u, false},  // kernel keys
        {0xBFC00100u, false}, {0x1F800000u, false},  // outside RAM nothing is known to be absent
    };
    for (const Case& c : cases) EXPECT_EQ(psx_page_has_no_native(c.address), c.none) << std::hex << c.address;

    // A game row on a page answered "none" before: the new tables are asked again.
    static u16 index[0x1000 / 4 + 1] = {};
    index[0x1000 / 4] = 1;  // 0x80011000
    static const psx_game_dispatch_entry game[1] = {{0x80011000u, 0, 0, 1, fn_game}};
    static const psx_game_code_range ranges[1] = {{0x80011000u, 0x40}};
    EXPECT_TRUE(psx_page_has_no_native(0x80011000u));
    EXPECT_EQ(psx_game_text_native_ok(0x80011000u), 0);
    PsxDispatchTables t{nullptr, 0, index, 0x1000 / 4 + 1, game, 1, ranges, 1};
    install(bios_, &t);
    static u8 text[0x2000] = {};
    dirty_ram_register_text_image(0x10000, text, sizeof text);
    EXPECT_FALSE(psx_page_has_no_native(0x80011FFCu));
    EXPECT_TRUE(psx_page_has_no_native(0x80010000u));
    EXPECT_TRUE(psx_page_has_no_native(0x80012000u));
    EXPECT_EQ(psx_game_text_native_ok(0x80011000u), 1);
    EXPECT_EQ(psx_game_is_function_entry(0x80011000u), 1);
    g_trace.clear();
    EXPECT_EQ(psx_dispatch_game_compiled(&cpu, 0x80011000u), 1);
    EXPECT_EQ(g_trace, (std::vector<u32>{0xA, 0xB, 0}));

    // And the row gone again: the page has nothing once more.
    install(bios_);
    EXPECT_TRUE(psx_page_has_no_native(0x80011000u));
    EXPECT_EQ(psx_game_text_native_ok(0x80011000u), 0);
    EXPECT_EQ(psx_dispatch_game_compiled(&cpu, 0x80011000u), 0);
    text_ref_image = nullptr;
}

// ---- Registry ----

TEST_F(DispatchTest, RegistryRefusesBadAndExtraBackEndsAndFindsById) {
    psx_bios_registry_reset();
    EXPECT_EQ(psx_bios_register(nullptr), 0);
    psx_bios_backend no_image{nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0};
    EXPECT_EQ(psx_bios_register(&no_image), 0);
    EXPECT_EQ(psx_bios_activate(&no_image), 0);

    static psx_bios_image_desc user_image = k_test_image;
    user_image.image_id = "USERBIOS";
    user_image.bundled = 0;
    static psx_bios_backend user{&user_image, DazeDUDE_psx_dispatch, DazeDUDE_psx_dispatch_call, nullptr, 0,
                                 nullptr, 0};
    EXPECT_EQ(psx_bios_register(&k_test_backend), 1);
    EXPECT_EQ(psx_bios_register(&k_test_backend), 1);  // already there
    EXPECT_EQ(psx_bios_has_selectable(), 0);
    EXPECT_EQ(psx_bios_register(&user), 1);
    EXPECT_EQ(psx_bios_registry_seeded_count(), 2u);
    EXPECT_EQ(psx_bios_find("USERBIOS"), &user);
    EXPECT_EQ(psx_bios_find(nullptr), nullptr);
    EXPECT_EQ(psx_bios_bundled(), &k_test_backend);
    EXPECT_EQ(psx_bios_has_selectable(), 1);

    static psx_bios_backend more[7];
    for (auto& b : more) b = user;
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(psx_bios_register(&more[i]), 1);
    EXPECT_EQ(psx_bios_register(&more[6]), 0) << "a ninth back end must be refused";

    EXPECT_EQ(psx_bios_activate(&user), 1);
    EXPECT_EQ(psx_bios_active, &user);
    EXPECT_STREQ(psx_bios_image.image_id, "USERBIOS");
}

TEST_F(DispatchTest, WithNoActiveBackEndNothingRunsAndTheRunLoopReportsFailure) {
    psx_bios_registry_reset();
    cpu.pc = 0x80050000u;
    psx_dispatch(&cpu, 0x80050000u);
    EXPECT_TRUE(g_trace.empty());
    EXPECT_EQ(psx_scheduler_run(&cpu), PSX_SCHED_NO_BACKEND);
    EXPECT_EQ(g_in_scheduler_run, 0u);
    EXPECT_TRUE(g_trace.empty());
}

}  // namespace
