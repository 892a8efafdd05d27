// The executable's start-up and its run-once initialiser, run generated and interpreted from one
// snapshot, with the allocator's set-up and main stood in.
#include <gtest/gtest.h>

#include "generated/game/test/game_test_util.h"

namespace game_program_start_test {

namespace {

// Runs the start-up code from its entry up to main's return, and the initialiser by itself, then
// compares the registers and RAM left behind with worked values. The allocator and main are
// replaced, so what start-up hands over shows in the words kept at k_seen and in the list of
// calls. Each run gets its RAM top and stack reserve through k_top and k_reserve.
constexpr u32 k_start = 0x8001F844u, k_main_return = 0x8001F8E8u, k_run_once = 0x8001F8ECu;
constexpr u32 k_allocator = 0x800381B8u, k_main = 0x800386F8u;
constexpr u32 k_top = 0x8003B4A8u, k_reserve = 0x8003B4ACu;
constexpr u32 k_area = 0x800C4E58u, k_area_end = 0x800CC3A0u;
constexpr u32 k_heap_base = 0x800308FCu, k_heap_size = 0x80030900u, k_flag = 0x800308F8u;
// What the allocator stand-in saw: a0, a1, gp, sp.
constexpr u32 k_seen = 0x800F0000u;

class ProgramStart : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        stand_in(k_allocator, [](CPUState& c) {
            psx_write_word(k_seen, c.gpr[4]);
            psx_write_word(k_seen + 4, c.gpr[5]);
            psx_write_word(k_seen + 8, c.gpr[28]);
            psx_write_word(k_seen + 12, c.gpr[29]);
        });
        stand_in(k_main, [](CPUState&) {});
    }

    // Start-up to main's return, from RAM with the area and the word after it filled.
    game_test::Snapshot start_up(u32 top, u32 reserve) {
        return both(
            k_start,
            [&] {
                psx_write_word(k_top, top);
                psx_write_word(k_reserve, reserve);
                // The bound is inclusive, so the word at k_area_end gets the pattern too and later
                // shows that the clearing stopped in time.
                for (u32 a = k_area; a <= k_area_end; a += 4) psx_write_word(a, 0xC3C3C3C3u);
            },
            k_main_return);
    }
};

TEST_F(ProgramStart, StackHeapAndGlobalPointerFromTheTopOfRam) {
    // sp works out as top less 8 with bit 31 set: 0x00200000 gives 0x801FFFF8. The heap size is
    // top less 8, less the reserve, less the area's end without bit 31: 0x001FFFF8 - 0x8000 -
    // 0x000CC3A0 = 0x0012BC58.
    struct Case {
        u32 top, reserve, sp, heap_size;
    } const cases[] = {
        {0x00200000u, 0x00008000u, 0x801FFFF8u, 0x0012BC58u},
        {0x00000000u, 0x00008000u, 0xFFFFFFF8u, 0xFFFFFFF8u - 0x8000u - 0x000CC3A0u},  // wraps, no trap
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "top " << k.top);
        const game_test::Snapshot g = start_up(k.top, k.reserve);
        EXPECT_EQ(g.cpu.pc, k_main_return);
        EXPECT_EQ(g.cpu.gpr[29], k.sp);
        EXPECT_EQ(g.cpu.gpr[30], k.sp) << "fp";
        EXPECT_EQ(g.cpu.gpr[28], 0x8003739Cu) << "gp";
        EXPECT_EQ(word(g, k_heap_base), 0x800CC3A0u);
        EXPECT_EQ(word(g, k_heap_size), k.heap_size);
        EXPECT_EQ(word(g, k_seen), 0x800CC3A4u) << "the allocator's base is 4 past the kept one";
        EXPECT_EQ(word(g, k_seen + 4), k.heap_size);
        EXPECT_EQ(word(g, k_seen + 8), 0x8003739Cu) << "gp is set before the allocator runs";
        EXPECT_EQ(g.calls, (std::vector<u32>{k_allocator, k_main}));
    }
}

TEST_F(ProgramStart, TheAreaIsClearedAndItsFirstWordKeepsTheEntryReturnAddress) {
    const game_test::Snapshot g = start_up(0x00200000u, 0x00008000u);
    // The entry ra is k_return, so finding it here means this word is stored after the clearing or
    // left out of it.
    EXPECT_EQ(word(g, k_area), k_return);
    for (u32 a = k_area + 4; a < k_area_end; a += 4) ASSERT_EQ(word(g, a), 0u) << std::hex << a;
    EXPECT_EQ(word(g, k_area_end), 0xC3C3C3C3u) << "the first word after the area is not written";
}

TEST_F(ProgramStart, TheInitialiserRunsOnceAndAReturningMainSpins) {
    const game_test::Snapshot first = both(k_run_once, nullptr);
    EXPECT_EQ(first.cpu.pc, k_return);
    EXPECT_EQ(word(first, k_flag), 1u);
    EXPECT_EQ(first.cpu.gpr[29], 0x801FFF00u);
    // The frame below the entry sp holds ra at -4, s1 at -8 and s0 at -12.
    EXPECT_EQ(word(first, 0x801FFF00u - 4), k_return) << "ra";
    EXPECT_TRUE(first.calls.empty());

    // Called again: the same frame words and nothing else.
    const game_test::Snapshot again = both(k_run_once, [] { psx_write_word(k_flag, 1); });
    EXPECT_EQ(again.cpu.gpr[2], first.cpu.gpr[2]);
    EXPECT_EQ(word(again, k_flag), 1u);
    EXPECT_EQ(word(again, 0x801FFF00u - 12), word(first, 0x801FFF00u - 12)) << "s0";
    EXPECT_EQ(word(again, 0x801FFF00u - 8), word(first, 0x801FFF00u - 8)) << "s1";
    EXPECT_EQ(again.cpu.gpr[16], first.cpu.gpr[16]);

    // After main's return the initialiser returns to the same place, the stack balanced.
    const game_test::Snapshot spin = both(
        k_main_return,
        [&] {
            psx_write_word(k_flag, 1);
            // A call to main leaves this address in ra. The initialiser begins one word after it,
            // so its return comes back here.
            cpu.gpr[31] = k_main_return;
        },
        k_main_return);
    EXPECT_EQ(spin.cpu.pc, k_main_return);
    EXPECT_EQ(spin.cpu.gpr[29], 0x801FFF00u);
}

}  // namespace

}  // namespace game_program_start_test
