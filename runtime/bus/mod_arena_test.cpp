/*
 * Checks the arenas through their own functions, through guest loads and stores on the bus, and by
 * looking at the host arrays directly. Tests in the fixture start and end with empty arenas and no
 * pass active, so a first allocation lands on the arena's base and expected addresses can be
 * written as constants. A pass is played by setting g_psx_render_pass_active by hand and then
 * calling the rollback.
 */
#include "runtime/bus/mod_arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/board/test/machine_test_fixture.h"

using namespace psx_test;

namespace {

class ModArena : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // The flag goes down first: a reset during a pass is refused with 0 and would leave the
        // arenas filled.
        g_psx_render_pass_active = 0;
        ASSERT_EQ(psx_mod_memory_reset_session(), 1);
    }
    void TearDown() override {
        g_psx_render_pass_active = 0;
        psx_mod_memory_reset_session();
        MachineTest::TearDown();
    }
};

TEST_F(ModArena, AllocationAlignsBumpsAndRefuses) {
    EXPECT_EQ(psx_mod_memory_alloc(16, 16), 0x9F000000u);
    // Align 0 counts as 1, so the byte sits right after the first 16 and the used size is 0x11.
    EXPECT_EQ(psx_mod_memory_alloc(1, 0), 0x9F000010u);
    // 3 and 6 are not powers of two; 8192 is above the 4096 limit.
    for (u32 bad : {3u, 8192u, 6u}) EXPECT_EQ(psx_mod_memory_alloc(4, bad), 0u) << bad;
    EXPECT_EQ(psx_mod_memory_alloc(0, 4), 0u);
    // 0x11 rounds up to 0x1000, and the 4 bytes bring the used size to 0x1004.
    EXPECT_EQ(psx_mod_memory_alloc(4, 4096), 0x9F001000u);
    EXPECT_EQ(mod_memory_used, 0x1004u);
    // The allocated bytes are zeroed and seen by the guest at the returned address.
    psx_write_word(0x9F001000u, 0x12345678u);
    EXPECT_EQ(psx_read_word(0x9F001000u), 0x12345678u);

    ASSERT_EQ(psx_mod_memory_reset_session(), 1);
    EXPECT_EQ(psx_mod_memory_alloc(0x100000, 4), 0x9F000000u);
    EXPECT_EQ(psx_mod_memory_alloc(1, 1), 0u);
    EXPECT_EQ(psx_mod_gpu_dma_memory_alloc(0x800000, 1), 0x80800000u);
    EXPECT_EQ(psx_mod_gpu_dma_memory_alloc(1, 1), 0u);
    ASSERT_EQ(psx_mod_memory_reset_session(), 1);
    // One byte more than the arena holds; a refusal must not move the used size.
    EXPECT_EQ(psx_mod_memory_alloc(0x100001, 1), 0u);
    EXPECT_EQ(mod_memory_used, 0u);
}

TEST_F(ModArena, ListPointersResolveIntoTheUsedArenaOrIntoRam) {
    ASSERT_EQ(psx_mod_gpu_dma_memory_alloc(0x100, 4), 0x80800000u);
    // The word at 0xFC ends exactly at the used size 0x100; the next one, at 0x100, lies past it
    // and falls back to a RAM offset.
    EXPECT_EQ(psx_mod_gpu_dma_resolve_address(0x008000FCu), 0x8000FCu);
    EXPECT_EQ(psx_mod_gpu_dma_resolve_address(0x00800100u), 0x000100u);
    EXPECT_EQ(psx_gpu_packet_key(0x80001234u), 0x001234u);
    EXPECT_EQ(psx_gpu_packet_key(0xA0201234u), 0x001234u);
    EXPECT_EQ(psx_gpu_packet_key(0x808000F0u), 0x8000F0u);
    EXPECT_TRUE(psx_mod_gpu_dma_memory_contains(0x80800000u, 0x100));
    EXPECT_FALSE(psx_mod_gpu_dma_memory_contains(0x80800001u, 0x100));
    EXPECT_FALSE(psx_mod_gpu_dma_memory_contains(0x80800000u, 0));
    EXPECT_EQ(psx_mod_gpu_dma_read_view(0x808000F0u, 16), mod_gpu_dma_memory + 0xF0);
    // 0xF4 + 16 is 0x104, past the used 0x100.
    EXPECT_EQ(psx_mod_gpu_dma_read_view(0x808000F4u, 16), nullptr);

    const u8 src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(psx_mod_write_gpu_draw_memory(0x808000F8u, src, 8));
    EXPECT_EQ(std::memcmp(mod_gpu_dma_memory + 0xF8, src, 8), 0);
    EXPECT_FALSE(psx_mod_write_gpu_draw_memory(0x808000FCu, src, 8));  // past the used part
    EXPECT_FALSE(psx_mod_write_gpu_draw_memory(0xC0800000u, src, 4));
    EXPECT_FALSE(psx_mod_write_gpu_draw_memory(0x80800000u, nullptr, 4));
    EXPECT_FALSE(psx_mod_write_gpu_draw_memory(0x80800000u, src, 0));
    // An overlapping copy inside the arena.
    EXPECT_TRUE(psx_mod_write_gpu_draw_memory(0x808000F9u, mod_gpu_dma_memory + 0xF8, 4));
    // Bytes 1 to 4 move up by one, so the 4 lands at 0xFC; a bytewise forward copy would smear the
    // 1 over it.
    EXPECT_EQ(mod_gpu_dma_memory[0xFC], 4);

    mod_gpu_dma_memory_used = 0x800001;  // out of range: the arena counts as empty
    EXPECT_EQ(psx_mod_gpu_dma_resolve_address(0x008000FCu), 0x0000FCu);
    EXPECT_FALSE(psx_mod_gpu_dma_memory_contains(0x80800000u, 4));
    mod_gpu_dma_memory_used = 0x100;
}

TEST_F(ModArena, SnapshotSectionAndCookie) {
    EXPECT_EQ(psx_mod_memory_snapshot_bytes(), 0u);
    EXPECT_EQ(psx_mod_memory_layout_cookie(), 0u);
    ASSERT_EQ(psx_mod_memory_alloc(1, 1), 0x9F000000u);
    // With m = 1 and g = 0, 16777619 is 0x01000193, and XOR with 0x4D4F4402 gives 0x4C4F4591.
    EXPECT_EQ(psx_mod_memory_layout_cookie(), 0x4C4F4591u);
    ASSERT_EQ(psx_mod_memory_alloc(0x1F, 1), 0x9F000001u);
    for (u32 i = 0; i < 0x20; ++i) mod_memory[i] = static_cast<u8>(0xA0 + i);
    ASSERT_EQ(psx_mod_memory_snapshot_bytes(), 48u);
    std::vector<u8> s(48, 0xEE);
    psx_mod_memory_snapshot_write(s.data());
    // Four little-endian words: version 1, 0x00800000, 0x20 mod bytes and 0 GPU-DMA bytes.
    const u8 head[16] = {1, 0, 0, 0, 0, 0, 0x80, 0, 0x20, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(s.data(), head, 16), 0);
    EXPECT_EQ(std::memcmp(s.data() + 16, mod_memory, 32), 0);
    EXPECT_TRUE(psx_mod_memory_snapshot_validate(s.data(), s.size()));

    // Refused: short, another size, a foreign header, and a session that allocated otherwise.
    EXPECT_FALSE(psx_mod_memory_snapshot_validate(nullptr, 48));
    EXPECT_FALSE(psx_mod_memory_snapshot_validate(s.data(), 15));
    EXPECT_FALSE(psx_mod_memory_snapshot_validate(s.data(), 47));
    auto bad = s;
    bad[0] = 2;
    EXPECT_FALSE(psx_mod_memory_snapshot_read(bad.data(), bad.size()));
    // Cleared so that 0xA5 can only come from the snapshot.
    std::memset(mod_memory, 0, 0x20);
    ASSERT_TRUE(psx_mod_memory_snapshot_read(s.data(), s.size()));
    EXPECT_EQ(mod_memory[5], 0xA5);
    // The used size is now 0x30, so a section would need 16 + 48 = 64 bytes and the 48-byte one is
    // refused.
    ASSERT_EQ(psx_mod_memory_alloc(0x10, 1), 0x9F000020u);
    EXPECT_FALSE(psx_mod_memory_snapshot_read(s.data(), s.size()));
    EXPECT_EQ(mod_memory[0x25], 0);
}

TEST_F(ModArena, RenderPassStoresJournalAPageOnceAndRollBack) {
    ASSERT_EQ(psx_mod_memory_alloc(0x2000, 4), 0x9F000000u);
    ASSERT_EQ(psx_mod_gpu_dma_memory_alloc(0x100, 4), 0x80800000u);
    psx_write_word(0x9F000010u, 0x11111111u);
    psx_write_word(0x80800020u, 0x22222222u);
    const u64 before = render_pass_mod_arenas_hash();
    const u64 pages0 = g_render_pass_mod_pages;
    g_psx_render_pass_active = 1;
    EXPECT_EQ(psx_mod_memory_begin_session(1), 0);  // no clearing during a pass
    EXPECT_EQ(psx_mod_memory_begin_session(0), 1);
    psx_write_word(0x9F000010u, 0xAAAAAAAAu);
    psx_write_word(0x9F000014u, 0xBBBBBBBBu);  // the same page: journalled once
    psx_write_word(0x80800020u, 0xCCCCCCCCu);
    const u8 src[4] = {9, 9, 9, 9};
    EXPECT_TRUE(psx_mod_write_gpu_draw_memory(0x80800020u, src, 4));
    // Four stores touch two pages, the first of each arena.
    EXPECT_EQ(g_render_pass_mod_pages - pages0, 2u);
    EXPECT_EQ(psx_read_word(0x9F000014u), 0xBBBBBBBBu);
    EXPECT_NE(render_pass_mod_arenas_hash(), before);
    render_pass_mod_arenas_rollback();
    g_psx_render_pass_active = 0;
    EXPECT_EQ(psx_read_word(0x9F000010u), 0x11111111u);
    // Not stored to before the pass, so the page copy brings back the allocation's zero.
    EXPECT_EQ(psx_read_word(0x9F000014u), 0u);
    EXPECT_EQ(psx_read_word(0x80800020u), 0x22222222u);
    EXPECT_EQ(render_pass_mod_arenas_hash(), before);
    // After the rollback the page can be journalled again.
    g_psx_render_pass_active = 1;
    psx_write_word(0x9F000010u, 0x33333333u);
    // Rollback does not lower the counter, so copying the same page again makes it 3.
    EXPECT_EQ(g_render_pass_mod_pages - pages0, 3u);
    render_pass_mod_arenas_rollback();
    g_psx_render_pass_active = 0;
    EXPECT_EQ(psx_read_word(0x9F000010u), 0x11111111u);
}

// Runs without the fixture, so it empties the arenas itself before and after.
TEST(ModArenaHash, IsFnv1aOverTheUsedBytes) {
    psx_mod_memory_reset_session();
    EXPECT_EQ(render_pass_mod_arenas_hash(), 0x14650FB0739D0383ull);
    ASSERT_NE(psx_mod_memory_alloc(1, 1), 0u);
    mod_memory[0] = 0x61;
    // One byte is one round: XOR it into the start value, then multiply.
    EXPECT_EQ(render_pass_mod_arenas_hash(), (0x14650FB0739D0383ull ^ 0x61) * 0x100000001B3ull);
    psx_mod_memory_reset_session();
}

}  // namespace
