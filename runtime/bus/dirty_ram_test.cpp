// Native-code validity evidence: dirty pages, the text-image guard, kernel-bless and the
// overlay write watch.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/cpu/test/interp_test_util.h"

using namespace interp_test;

namespace {

class DirtyRam : public InterpTest {
protected:
    void TearDown() override {
        unsetenv("PSX_FORCE_INTERP");
        unsetenv("PSX_KERNEL_BLESS");
        psx_env_reset_for_tests();
        dirty_ram_reset_switches_for_tests();
        text_ref_image = nullptr;
        text_ref_lo = text_ref_hi = 0;
        InterpTest::TearDown();
    }
    // A guest store: the bus marks the text page modified when it changes the reference.
    void guest_store_byte(u32 off, u8 v) { psx_write_byte(0x80000000u | off, v); }
};

TEST_F(DirtyRam, DirtinessRules) {
    EXPECT_FALSE(dirty_ram_is_dirty(0xBFC00000u)) << "ROM";
    EXPECT_FALSE(dirty_ram_is_dirty(0x1F801810u)) << "registers";
    EXPECT_FALSE(dirty_ram_is_dirty(0x80010000u)) << "clean text";
    EXPECT_TRUE(dirty_ram_is_dirty(0x80098000u)) << "overlay floor";
    EXPECT_TRUE(dirty_ram_is_dirty(0x80298000u)) << "a mirror above the floor";
    EXPECT_FALSE(dirty_ram_is_dirty(0x00001000u));
    g_text_image_lo = 0x20000;
    EXPECT_TRUE(dirty_ram_is_dirty(0x80018000u)) << "between the kernel and the image";
    g_text_image_lo = 0x10000;
    const u32 gen = g_dirty_ram_code_gen;
    dirty_ram_mark_executable_range(0x10FFC, 8);
    EXPECT_EQ(g_dirty_ram_code_gen, gen + 1);
    EXPECT_TRUE(dirty_ram_is_dirty(0x80010000u));
    EXPECT_TRUE(dirty_ram_is_dirty(0x00011000u));
    EXPECT_FALSE(dirty_ram_is_dirty(0x80012000u));
    dirty_ram_clear_image_baseline();
    EXPECT_FALSE(dirty_ram_is_dirty(0x80010000u));

    setenv("PSX_FORCE_INTERP", "yes", 1);
    psx_env_reset_for_tests();
    dirty_ram_reset_switches_for_tests();
    EXPECT_TRUE(dirty_ram_is_dirty(0x80010000u));
    EXPECT_FALSE(dirty_ram_is_dirty(0x8000F000u)) << "the kernel area is not forced";
}

TEST_F(DirtyRam, BitmapWordsFollowTheRamSize) {
    EXPECT_EQ(dirty_ram_get_bitmap_word_count(), 16u);
    const u32 size = g_psx_ram_size, mask = g_psx_ram_mask;
    g_psx_ram_size = 0x800000;
    g_psx_ram_mask = 0x7FFFFF;
    EXPECT_EQ(dirty_ram_get_bitmap_word_count(), 64u);
    g_psx_ram_size = size;
    g_psx_ram_mask = mask;
    const u32 words[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    dirty_ram_set_bitmap_words(words, 20);
    EXPECT_EQ(dirty_ram_get_bitmap(), 1u);
    EXPECT_EQ(dirty_ram_get_bitmap_word(15), 16u);
    EXPECT_EQ(dirty_ram_get_bitmap_word(16), 0u) << "only the words of 2 MiB are copied";
    EXPECT_EQ(dirty_ram_get_bitmap_word(64), 0u);
}

TEST_F(DirtyRam, TextGuardRefusesModifiedCodeUntilItIsRestored) {
    const u32 lo = 0x10000, size = 0x3000;
    std::vector<u8> image(size);
    for (u32 i = 0; i < size; ++i) image[i] = static_cast<u8>(i * 13 + 1);
    std::memcpy(memory_get_ram_ptr() + lo, image.data(), size);
    const psx_game_code_range fn[1] = {{0x80010100u, 0x200}};  // one function's code range

    EXPECT_FALSE(dirty_ram_text_native_ok_ranges(fn, 1)) << "no image registered";
    EXPECT_EQ(dirty_ram_text_native_blocked(), 0u) << "not counted";

    dirty_ram_register_text_image(lo, image.data(), size);
    EXPECT_TRUE(dirty_ram_text_image_registered());
    EXPECT_TRUE(dirty_ram_text_native_ok_ranges(fn, 1));

    const psx_game_code_range empty[1] = {{0x80010100u, 0}};
    EXPECT_FALSE(dirty_ram_text_native_ok_ranges(empty, 1));
    EXPECT_EQ(dirty_ram_text_native_blocked(), 1u) << "a zero length is a counted refusal";

    // Modify one byte of the function: refused, with the mismatch recorded.
    const u8 old = memory_get_ram_ptr()[0x10180];
    guest_store_byte(0x10180, static_cast<u8>(old ^ 0xFF));
    EXPECT_FALSE(dirty_ram_text_native_ok_ranges(fn, 1));
    u64 count = 0;
    u32 last[5];
    dirty_ram_text_exact_mismatch_stats(&count, last);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(last[0], 0x10100u);
    EXPECT_EQ(last[1], 0x200u);
    EXPECT_EQ(last[2], 0x10180u);
    EXPECT_EQ(last[3], static_cast<u32>(old ^ 0xFF));
    EXPECT_EQ(last[4], old);
    // A function elsewhere on the same page is still compared exactly, and passes.
    const psx_game_code_range other[1] = {{0x80010400u, 0x40}};
    EXPECT_TRUE(dirty_ram_text_native_ok_ranges(other, 1));

    // Restore it: the page stays modified, and the exact compare lets the function run again.
    guest_store_byte(0x10180, old);
    EXPECT_NE(dirty_ram_text_modified_bitmap_word(0), 0u);
    EXPECT_TRUE(dirty_ram_text_native_ok_ranges(fn, 1));

    // Ranges outside the image, or running past its end, are refused.
    const psx_game_code_range outside[1] = {{0x80013000u, 4}};
    const psx_game_code_range past_end[1] = {{0x80012FFCu, 8}};
    EXPECT_FALSE(dirty_ram_text_native_ok_ranges(outside, 1));
    EXPECT_FALSE(dirty_ram_text_native_ok_ranges(past_end, 1));
    // A dirty page in the range is a refusal even when unmodified.
    dirty_ram_mark_executable_range(0x11000, 4);
    const psx_game_code_range on_dirty[1] = {{0x80011000u, 0x10}};
    EXPECT_FALSE(dirty_ram_text_native_ok_ranges(on_dirty, 1));
}

// A verdict is kept between calls: everything it read moving in between must be seen at once.
TEST_F(DirtyRam, TextGuardVerdictFollowsEveryChangeAfterItIsKept) {
    const u32 lo = 0x10000, size = 0x3000;
    std::vector<u8> image(size);
    for (u32 i = 0; i < size; ++i) image[i] = static_cast<u8>(i * 7 + 5);
    std::memcpy(memory_get_ram_ptr() + lo, image.data(), size);
    const psx_game_code_range fn[1] = {{0x80011100u, 0x100}};
    const u32 floor = g_overlay_region_floor, image_lo = g_text_image_lo;
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a dirty page", [] { dirty_ram_mark_executable_range(0x11180, 4); }},
        {"a changed byte", [] { psx_write_byte(0x80011140u, static_cast<u8>(memory_get_ram_ptr()[0x11140] ^ 1)); }},
        {"the overlay floor", [] { g_overlay_region_floor = 0x11000; }},
        {"the image's start", [] { g_text_image_lo = 0x12000; }},
        {"forced interpretation", [] {
             setenv("PSX_FORCE_INTERP", "1", 1);
             psx_env_reset_for_tests();
             dirty_ram_reset_switches_for_tests();
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        std::memcpy(memory_get_ram_ptr() + lo, image.data(), size);
        dirty_ram_register_text_image(lo, image.data(), size);
        ASSERT_TRUE(dirty_ram_text_native_ok_ranges(fn, 1));
        ASSERT_TRUE(dirty_ram_text_native_ok_ranges(fn, 1)) << "the kept verdict";
        change();
        EXPECT_FALSE(dirty_ram_text_native_ok_ranges(fn, 1));
        g_overlay_region_floor = floor;
        g_text_image_lo = image_lo;
        unsetenv("PSX_FORCE_INTERP");
        psx_env_reset_for_tests();
        dirty_ram_reset_switches_for_tests();
        dirty_ram_set_bitmap_words(nullptr, 0);
    }
}

// On a page the game has stored into, a verdict that compared the range's bytes is kept as well:
// a store elsewhere on the page keeps it (no comparison), and every change that reaches the
// compared bytes is seen at the next query.
TEST_F(DirtyRam, TextGuardVerdictOnAModifiedPageFollowsEveryChangeToItsBytes) {
    const u32 lo = 0x10000, size = 0x3000;
    std::vector<u8> image(size);
    for (u32 i = 0; i < size; ++i) image[i] = static_cast<u8>(i * 11 + 3);
    const psx_game_code_range fn[1] = {{0x80011100u, 0x100}};  // 0x11100..0x111FF
    auto flip = [](u32 off) { return static_cast<u8>(memory_get_ram_ptr()[off] ^ 0x5A); };
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a word store at the start", [&] { psx_write_word(0x80011100u, 0x24020001u); }},
        {"a halfword store inside", [&] { psx_write_half(0x80011180u, 0xBEEF); }},
        {"a byte store at the last byte", [&] { psx_write_byte(0x800111FFu, flip(0x111FF)); }},
        {"a transfer's words", [&] {
             psx_write_word(0x80011140u, 0x12345678u);
             dirty_ram_mark_executable_range(0x11140, 4);
         }},
        {"RAM replaced by a restore", [&] {
             memory_get_ram_ptr()[0x111C0] = flip(0x111C0);
             overlay_watch_invalidate_after_ram_restore();
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        dirty_ram_reset_for_boot();
        std::memcpy(memory_get_ram_ptr() + lo, image.data(), size);
        dirty_ram_register_text_image(lo, image.data(), size);
        guest_store_byte(0x11800, flip(0x11800));  // data on the same page: the page is modified
        ASSERT_NE(dirty_ram_text_modified_bitmap_word(0) & (1u << 17), 0u);
        ASSERT_TRUE(dirty_ram_text_native_ok_ranges(fn, 1));
        EXPECT_TRUE(dirty_ram_text_native_ok_kept(fn, 1)) << "the compared verdict is kept";
        guest_store_byte(0x11200, flip(0x11200));  // the byte after the range
        guest_store_byte(0x110FF, flip(0x110FF));  // and the one before it
        EXPECT_TRUE(dirty_ram_text_native_ok_kept(fn, 1)) << "stores beside the range keep it";
        change();
        EXPECT_FALSE(dirty_ram_text_native_ok_kept(fn, 1));
        EXPECT_FALSE(dirty_ram_text_native_ok_ranges(fn, 1));
    }
}

// The single-address check keeps an equal comparison the same way; a page found diverged through
// another address refuses the kept one too.
TEST_F(DirtyRam, TextAddressVerdictKeptOnAModifiedPageIsAskedAgainAfterAChange) {
    std::vector<u8> image(0x2000, 0x11);
    std::memset(memory_get_ram_ptr() + 0x10000, 0x11, 0x2000);
    dirty_ram_register_text_image(0x10000, image.data(), 0x2000);
    guest_store_byte(0x10800, 0x22);  // the page is modified outside the bytes 0x10100 compares
    ASSERT_TRUE(dirty_ram_text_native_ok(0x10100));
    ASSERT_TRUE(dirty_ram_text_native_ok(0x10100));
    guest_store_byte(0x101FF, 0x33);  // the last of the 256 compared bytes
    EXPECT_FALSE(dirty_ram_text_native_ok(0x10100));
    EXPECT_EQ(dirty_ram_text_diverged_pages(), 1u);

    // Kept at one address, then the page diverges through another.
    dirty_ram_reset_for_boot();
    std::memset(memory_get_ram_ptr() + 0x10000, 0x11, 0x2000);
    image.assign(image.size(), 0x11);
    dirty_ram_register_text_image(0x10000, image.data(), 0x2000);
    guest_store_byte(0x10800, 0x22);
    ASSERT_TRUE(dirty_ram_text_native_ok(0x10100));
    ASSERT_TRUE(dirty_ram_text_native_ok(0x10100));
    EXPECT_FALSE(dirty_ram_text_native_ok(0x10780)) << "its 256 bytes hold the changed one";
    const u64 blocked = dirty_ram_text_native_blocked();
    EXPECT_FALSE(dirty_ram_text_native_ok(0x10100)) << "the page is diverged";
    EXPECT_EQ(dirty_ram_text_native_blocked(), blocked + 1);
}

// An answer of the page flags alone is kept as well: each change of what it read is seen. Where
// a page becomes dirty its bytes are compared, so the cases that make it so also change a byte
// behind the bus (as a transfer does), which only that comparison finds.
TEST_F(DirtyRam, TextAddressVerdictOfTheFlagsFollowsEveryChange) {
    std::vector<u8> image(0x2000, 0x11);
    const u32 floor = g_overlay_region_floor;
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a dirty page", [] {
             memory_get_ram_ptr()[0x10120] = 0x22;
             dirty_ram_mark_executable_range(0x10120, 4);
         }},
        {"a changed byte among the compared ones", [] { psx_write_byte(0x80010120u, 0x22); }},
        {"the overlay floor", [] {
             memory_get_ram_ptr()[0x10120] = 0x22;
             g_overlay_region_floor = 0x10000;
         }},
        {"forced interpretation", [] {
             setenv("PSX_FORCE_INTERP", "1", 1);
             psx_env_reset_for_tests();
             dirty_ram_reset_switches_for_tests();
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        dirty_ram_reset_for_boot();
        std::memset(memory_get_ram_ptr() + 0x10000, 0x11, 0x2000);
        dirty_ram_register_text_image(0x10000, image.data(), 0x2000);
        ASSERT_TRUE(dirty_ram_text_native_ok(0x10100));
        ASSERT_TRUE(dirty_ram_text_native_ok(0x10100));
        change();
        EXPECT_FALSE(dirty_ram_text_native_ok(0x10100));
        g_overlay_region_floor = floor;
        unsetenv("PSX_FORCE_INTERP");
        psx_env_reset_for_tests();
        dirty_ram_reset_switches_for_tests();
    }
}

TEST_F(DirtyRam, TextAddressQueriesMarkDivergedPages) {
    std::vector<u8> image(0x2000, 0x11);
    std::memset(memory_get_ram_ptr() + 0x10000, 0x11, 0x2000);
    dirty_ram_register_text_image(0x10000, image.data(), 0x2000);
    EXPECT_TRUE(dirty_ram_text_native_ok(0x10010));
    guest_store_byte(0x10020, 0x22);
    EXPECT_FALSE(dirty_ram_text_native_ok(0x10010));
    EXPECT_EQ(dirty_ram_text_diverged_pages(), 1u);
    EXPECT_EQ(dirty_ram_text_diverged_bitmap_word(0), 1u << 16);
    // Blessing the new bytes makes them the reference and clears the divergence.
    const u8 now = 0x22;
    dirty_ram_text_bless(0x10020, &now, 1);
    EXPECT_EQ(dirty_ram_text_diverged_bitmap_word(0), 0u);
    EXPECT_TRUE(dirty_ram_text_native_ok(0x10010));
    // After a restore the modified map is rebuilt from RAM.
    dirty_ram_text_guard_resync_after_restore();
    EXPECT_EQ(dirty_ram_text_modified_bitmap_word(0), 0u);
    memory_get_ram_ptr()[0x11004] = 0x33;  // a restore replaced RAM behind the bus
    dirty_ram_text_guard_resync_after_restore();
    EXPECT_EQ(dirty_ram_text_modified_bitmap_word(0), 1u << 17);
    // A null or empty image is no registration: the one made stays, with its page maps.
    dirty_ram_register_text_image(0, nullptr, 0x2000);
    dirty_ram_register_text_image(0x10000, image.data(), 0);
    EXPECT_TRUE(dirty_ram_text_image_registered());
    EXPECT_EQ(text_ref_image, image.data());
    EXPECT_EQ(text_ref_lo, 0x10000u);
    EXPECT_EQ(text_ref_hi, 0x12000u);
    EXPECT_EQ(dirty_ram_text_modified_bitmap_word(0), 1u << 17);
}

TEST_F(DirtyRam, KernelPatchCompareSkipsPatchRanges) {
    u8 ram[0x100], rom[0x200];
    for (u32 i = 0; i < sizeof rom; ++i) rom[i] = static_cast<u8>(i);
    // RAM offset 0x40 corresponds to ROM offset 0x100.
    for (u32 i = 0; i < 0x40; ++i) ram[0x40 + i] = rom[0x100 + i];
    const psx_bios_patch_range ranges[] = {{0x48, 0x4C}, {0x60, 0x64}};
    u64 skips = 0;
    ram[0x49] ^= 1;  // inside the first range
    EXPECT_EQ(psx_kernel_patch_cmp(ranges, 2, ram, rom, 0x40, 0x100, 0x40, 0x80, &skips), 0);
    EXPECT_EQ(skips, 2u);
    ram[0x50] ^= 1;  // outside
    EXPECT_EQ(psx_kernel_patch_cmp(ranges, 2, ram, rom, 0x40, 0x100, 0x40, 0x80, &skips), 1);
    EXPECT_EQ(psx_kernel_patch_cmp(ranges, 2, ram, rom, 0x40, 0x100, 0x80, 0x80, nullptr), 0) << "empty";
    EXPECT_TRUE(psx_kernel_patch_ends_at(ranges, 2, 0x64));
    EXPECT_FALSE(psx_kernel_patch_ends_at(ranges, 2, 0x60));
}

TEST_F(DirtyRam, KernelBlessVerdicts) {
    // A kernel copy at RAM 0x500 from ROM offset 0x1000, two bodies, one patch range.
    u8* rom = const_cast<u8*>(memory_get_bios_rom());
    u8* ram = memory_get_ram_ptr();
    for (u32 i = 0; i < 0x400; ++i) ram[0x500 + i] = rom[0x1000 + i] = static_cast<u8>(i * 7 + 3);
    static const psx_bios_kernel_body bodies[] = {{0x540, 0x540, 0x600}, {0x600, 0x600, 0x700}};
    static const psx_bios_patch_range patches[] = {{0x620, 0x630}};
    psx_bios_image.kbless_ram_lo = 0x500;
    psx_bios_image.kbless_ram_hi = 0x900;
    psx_bios_image.kbless_rom_off = 0x1000;
    psx_bios_kernel_bodies = bodies;
    psx_bios_kernel_body_count = 2;
    psx_bios_kernel_patch_ranges = patches;
    psx_bios_kernel_patch_range_count = 1;
    psx_kernel_bless_reset_for_boot();

    EXPECT_FALSE(psx_kernel_bless_dispatchable(0x544)) << "not an entry";
    EXPECT_TRUE(psx_kernel_bless_dispatchable(0x540));
    EXPECT_TRUE(psx_kernel_bless_dispatchable(0x540));
    ram[0x625] ^= 0xFF;  // inside the patch range
    EXPECT_TRUE(psx_kernel_bless_dispatchable(0x600));
    u64 st[8];
    psx_kernel_bless_stats(st);
    EXPECT_EQ(st[0], 2u);
    EXPECT_EQ(st[1], 2u);
    EXPECT_EQ(st[3], 3u) << "native hits";
    EXPECT_EQ(st[4], 2u) << "one compare per body";
    EXPECT_EQ(st[6], 1u);
    EXPECT_EQ(st[7], 1u);

    // A store into the second body resets only its verdict; the changed byte is refused.
    ram[0x610] ^= 0xFF;
    psx_kernel_bless_note_store(0x610);
    psx_kernel_bless_stats(st);
    EXPECT_EQ(st[1], 1u);
    EXPECT_EQ(st[5], 1u);
    EXPECT_FALSE(psx_kernel_bless_dispatchable(0x600));
    EXPECT_TRUE(psx_kernel_bless_dispatchable(0x540));
    // A guest store through the bus does the same, even one that changes no byte.
    psx_write_byte(0x80000550u, ram[0x550]);
    psx_kernel_bless_stats(st);
    EXPECT_EQ(st[5], 2u);
    EXPECT_TRUE(psx_kernel_bless_dispatchable(0x540));
    // Marking an executable range in the window resets every verdict.
    dirty_ram_mark_executable_range(0x800, 4);
    psx_kernel_bless_stats(st);
    EXPECT_EQ(st[1] + st[2], 0u);
    EXPECT_TRUE(psx_kernel_patch_range_ends_at(0x630));

    // Switched off, nothing is dispatchable.
    setenv("PSX_KERNEL_BLESS", "0", 1);
    psx_env_reset_for_tests();
    psx_kernel_bless_reset_for_boot();
    EXPECT_FALSE(psx_kernel_bless_dispatchable(0x540));
    std::memset(rom + 0x1000, 0, 0x400);
}

TEST_F(DirtyRam, ShellBlessComparesTheCopysPagesWithTheImage) {
    // A shell copy of two and a half pages at RAM 0x30000 from ROM offset 0xA500.
    const u8* rom = memory_get_bios_rom();
    u8* ram = memory_get_ram_ptr();
    std::memcpy(ram + 0x30000, rom + 0xA500, 0x2800);
    // Pages found plain before the window is set: the plain store in line notes nothing for the
    // window, so setting it must make their stores take the checked path.
    for (u32 a : {0x80031100u, 0x80032800u}) {
        psx_write_word(a, psx_read_word(a));
        ASSERT_TRUE(psx_try_plain_write_word(a, psx_read_word(a)));
        EXPECT_EQ(g_psx_plain_store_page[(a & 0x1FFFFFu) >> 12], 1u);
    }
    psx_shell_bless_set_window(0x30000, 0x32800, 0xA500);
    EXPECT_EQ(g_psx_plain_store_page[0x31], 0u);
    EXPECT_EQ(g_psx_plain_store_page[0x32], 0u) << "the page the window ends in";
    const u64 v0 = g_shell_bless_verifies;
    EXPECT_TRUE(psx_shell_bless_dispatchable());
    EXPECT_EQ(g_shell_bless_verifies - v0, 3u) << "one compare per page, the last one partial";
    EXPECT_TRUE(psx_shell_bless_dispatchable());
    EXPECT_EQ(g_shell_bless_verifies - v0, 3u) << "verdicts are kept";

    // A store that changes a byte of the middle page: only that page is compared again.
    const u32 word = psx_read_word(0x80031100u);
    psx_write_word(0x80031100u, word ^ 1u);
    EXPECT_FALSE(psx_shell_bless_dispatchable());
    EXPECT_EQ(g_shell_bless_verifies - v0, 4u);
    EXPECT_FALSE(psx_shell_bless_dispatchable()) << "the mismatch is kept until the page is written";
    EXPECT_EQ(g_shell_bless_verifies - v0, 4u);
    psx_write_word(0x80031100u, word);
    EXPECT_TRUE(psx_shell_bless_dispatchable()) << "restored code runs again";
    // Stores past the window (the shell's data) change nothing, and leave the page the window
    // ends in unmarked: a store there into the window is still seen, by every plain store.
    psx_write_word(0x80032800u, 0x12345678u);
    ASSERT_TRUE(psx_try_plain_write_word(0x80032804u, 0x9ABCDEF0u));
    EXPECT_EQ(g_psx_plain_store_page[0x32], 0u);
    EXPECT_TRUE(psx_shell_bless_dispatchable());
    EXPECT_EQ(g_shell_bless_verifies - v0, 5u);
    const u32 last = psx_read_word(0x800327FCu);
    ASSERT_TRUE(psx_store_plain_word(0x800327FCu, last ^ 1u));
    EXPECT_FALSE(psx_shell_bless_dispatchable());
    ASSERT_TRUE(psx_try_plain_write_word(0x800327FCu, last));
    EXPECT_TRUE(psx_shell_bless_dispatchable());
    EXPECT_EQ(g_shell_bless_verifies - v0, 7u);

    // Bytes changed behind the bus count once a range is marked or the bitmap is restored.
    ram[0x32000] ^= 0xFF;
    EXPECT_TRUE(psx_shell_bless_dispatchable()) << "not yet noticed";
    dirty_ram_mark_executable_range(0x40000, 4);
    EXPECT_TRUE(psx_shell_bless_dispatchable()) << "a range outside the window keeps the verdicts";
    dirty_ram_mark_executable_range(0x327FC, 8);
    EXPECT_FALSE(psx_shell_bless_dispatchable());
    ram[0x32000] ^= 0xFF;
    dirty_ram_set_bitmap_words(nullptr, 0);
    EXPECT_TRUE(psx_shell_bless_dispatchable());

    // Forced interpretation refuses the shell's generated code.
    setenv("PSX_FORCE_INTERP", "1", 1);
    psx_env_reset_for_tests();
    dirty_ram_reset_switches_for_tests();
    EXPECT_FALSE(psx_shell_bless_dispatchable());
    unsetenv("PSX_FORCE_INTERP");
    psx_env_reset_for_tests();
    dirty_ram_reset_switches_for_tests();

    // Windows that are empty, too long, or outside RAM or the image leave nothing blessed.
    struct Bad {
        u32 lo, hi, rom_off;
    };
    const Bad bad[] = {{0x30000, 0x30000, 0xA500}, {0x30000, 0x30000 + PSX_SHELL_BLESS_MAX_SPAN + 4, 0xA500},
                       {g_psx_ram_size - 0x1000, g_psx_ram_size + 0x1000, 0xA500}, {0x30000, 0x31000, 0x7F800}};
    for (const Bad& b : bad) {
        psx_shell_bless_set_window(b.lo, b.hi, b.rom_off);
        EXPECT_EQ(g_shell_bless_span, 0u) << std::hex << b.lo << " " << b.hi << " " << b.rom_off;
        EXPECT_FALSE(psx_shell_bless_dispatchable());
    }
    psx_shell_bless_set_window(0, 0, 0);
}

TEST_F(DirtyRam, OverlayWatchPageGenerations) {
    overlay_watch_set_range(0x20000, 0x2000);
    EXPECT_EQ(overlay_watch_bitmap[1], 3u);
    overlay_page_gen[0x20] = 2;
    overlay_page_gen[0x21] = 5;
    EXPECT_EQ(overlay_watch_pagegen_sum(0x20000, 0x2000), 7u);
    EXPECT_EQ(overlay_watch_pagegen_sum(0x20000, 0), 0u);
    EXPECT_EQ(overlay_watch_pagegen_sum(0x900000, 4), 0u);
    overlay_watch_invalidate_after_ram_restore();
    EXPECT_EQ(overlay_watch_pagegen_sum(0x20000, 0x2000), 9u);
    overlay_watch_clear_range(0x20000, 0x1000);
    EXPECT_EQ(overlay_watch_bitmap[1], 2u);
}

// A page's executed-code count moves whenever its executed-code bits go: at the first store into
// the page after an instruction there was run, not for a store into a page without executed code,
// nor again until code runs there anew; and for every page when RAM is replaced or reset.
TEST_F(DirtyRam, ExecutedCodeCountMovesWhenAPagesBitsAreCleared) {
    constexpr u32 code = 0x80100000u, page = 0x100, next = page + 1;
    put(code, {addiu(t0, t0, 1)});
    const auto count = [](u32 p) { return g_dirty_ram_exec_page_gen[p]; };
    const auto run_code = [&] {
        step(code);
        EXPECT_TRUE(g_dirty_ram_exec_page_bitmap[page >> 3] & (1u << (page & 7)));
    };
    run_code();
    u32 at = count(page), at_next = count(next);
    psx_write_word(code + 0x1000u, 1);  // the next page: no executed code
    EXPECT_EQ(count(page), at);
    EXPECT_EQ(count(next), at_next);
    psx_write_byte(code + 0x800u, 1);
    EXPECT_EQ(count(page), at + 1) << "a store into the page with executed code";
    EXPECT_EQ(count(next), at_next);
    psx_write_word(code + 0x804u, 1);
    EXPECT_EQ(count(page), at + 1) << "its bits are gone already";
    run_code();
    psx_write_half(code + 0xFFEu, 1);
    EXPECT_EQ(count(page), at + 2) << "a store after code ran there again";

    at = count(page);
    overlay_watch_invalidate_after_ram_restore();
    EXPECT_EQ(count(page), at + 1) << "RAM replaced behind the bus";
    EXPECT_EQ(count(next), at_next + 1);
    dirty_ram_reset_for_boot();
    EXPECT_EQ(count(page), at + 2) << "a reset";
    EXPECT_EQ(count(next), at_next + 2);
}

// A code range's stamp stays while nothing stores into its pages and moves at the first store
// by any way the guest or a device writes, also into a page whose stores took the plain path
// before and in a mirror; a store beside the range leaves it. No stamp outside main RAM.
TEST_F(DirtyRam, CodeRangeStampMovesAtEveryStoreIntoTheRangesPages) {
    constexpr u32 lo = 0x80120FF8u, bytes = 0x10;  // two pages
    psx_write_word(0x80121100u, 5);  // the page's stores found plain
    const std::vector<std::pair<const char*, std::function<void()>>> stores = {
        {"word", [] { psx_write_word(0x80121100u, 1); }},
        {"plain", [] {
             if (!psx_try_plain_write_word(0x80121104u, 2)) psx_write_word(0x80121104u, 2);
         }},
        {"byte in the first page", [] { psx_write_byte(0x80120FFFu, 3); }},
        {"half through a mirror", [] { psx_write_half(0xA0320002u, 4); }},
        {"host", [] { psx_host_write_word(0x80121008u, 5); }},
    };
    for (const auto& [name, store] : stores) {
        const u64 stamp = dirty_ram_code_range_stamp(lo, bytes);
        ASSERT_NE(stamp, 0u);
        EXPECT_EQ(dirty_ram_code_range_stamp(lo, bytes), stamp) << name;
        psx_write_word(0x80122000u, 9);  // the next page
        psx_write_word(0x8011FFFCu, 9);  // the page before
        EXPECT_EQ(dirty_ram_code_range_stamp(lo, bytes), stamp) << name;
        store();
        EXPECT_NE(dirty_ram_code_range_stamp(lo, bytes), stamp) << name;
    }
    const u64 stamp = dirty_ram_code_range_stamp(lo, bytes);
    dirty_ram_reset_for_boot();
    EXPECT_NE(dirty_ram_code_range_stamp(lo, bytes), stamp) << "a reset";
    for (const auto& [address, length] : std::vector<std::pair<u32, u32>>{
             {0x1F800000u, 4}, {0xBFC00000u, 4}, {0x807FFFFCu, 8}, {0xFFFE0000u, 4}, {0x80100000u, 0}})
        EXPECT_EQ(dirty_ram_code_range_stamp(address, length), 0u) << std::hex << address;
}

}  // namespace
