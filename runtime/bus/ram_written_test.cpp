// The written-page record on the bus's own stores: the in-line store into a page known plain makes
// no mark, so a generation must make every page take the checked store once more.
#include "runtime/bus/ram_written.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "psx_bus_store.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/cpu/test/interp_test_util.h"

namespace {

class RamWrittenTest : public interp_test::InterpTest {};

// Sends one store down each road after a new generation opens and expects its page, and not the
// next one, to carry the mark.
TEST_F(RamWrittenTest, EveryStoreRoadMarksItsPageInTheOpenGeneration) {
    struct Road {
        const char* what;
        void (*store)(u32 a, u32 v);
    };
    const Road roads[] = {
        {"the bus's store", [](u32 a, u32 v) { psx_write_word(a, v); }},
        {"the bus's half store", [](u32 a, u32 v) { psx_write_half(a, v); }},
        {"the bus's byte store", [](u32 a, u32 v) { psx_write_byte(a, v); }},
        {"the try-plain store", [](u32 a, u32 v) { EXPECT_TRUE(psx_try_plain_write_word(a, v)); }},
        {"generated code's plain store", [](u32 a, u32 v) { EXPECT_TRUE(psx_store_plain_word(a, v)); }},
        {"the host store", [](u32 a, u32 v) { psx_host_write_word(a, v); }},
        {"the in-line store of a page known plain",
         [](u32 a, u32 v) { EXPECT_TRUE(psx_plain_store_page_store<4>(a, v)); }},
    };
    u32 page = 0x80160000u;
    for (const Road& r : roads) {
        // Two stores make the page plain, so its next stores may go in line.
        psx_write_word(page, 1);
        psx_write_word(page + 4, 2);
        // Page 0x80160000 has index 0x160 here. It must be plain first, or the test for 0 after
        // opening would prove nothing.
        ASSERT_EQ(g_psx_plain_store_page[(page & 0x1FFFFFu) >> 12], 1) << r.what;
        std::vector<u8> copy(memory_get_ram_ptr(), memory_get_ram_ptr() + memory_get_ram_bytes());
        const u32 gen = psx_ram_written_open();
        EXPECT_EQ(g_psx_plain_store_page[(page & 0x1FFFFFu) >> 12], 0) << r.what << ": the page stays plain";
        // Opening left the page not plain, so a checked store must make it plain again before the
        // in-line one can be taken; the mark comes from that checked store.
        if (std::string(r.what) == "the in-line store of a page known plain") psx_write_word(page + 8, 3);
        r.store(page + 0x10, 0x12345678u);
        EXPECT_TRUE(psx_ram_page_written_since((page & 0x1FFFFFu) >> 12, gen)) << r.what;
        EXPECT_FALSE(psx_ram_page_written_since(((page & 0x1FFFFFu) >> 12) + 1, gen)) << r.what;
        // Had the store changed the page without a mark, it would be counted here.
        const PsxRamCheckResult c = psx_ram_check_unmarked(copy.data(), memory_get_ram_bytes(), gen, "test");
        EXPECT_EQ(c.unmarked_pages, 0u) << r.what;
        // A fresh page for each road, so none starts out plain from an earlier one.
        page += 0x1000;
    }
}

TEST_F(RamWrittenTest, TheCheckFindsAWriteBehindTheBusAndNamesTheAreasThatRan) {
    std::vector<u8> copy(memory_get_ram_ptr(), memory_get_ram_ptr() + memory_get_ram_bytes());
    const u32 gen = psx_ram_written_open();
    psx_ram_area_enter(k_ram_area_dma);
    // Flips a byte through the host pointer with no mark: 0x123456 >> 12 is page 0x123, the one
    // the check must report.
    memory_get_ram_ptr()[0x123456] ^= 0xFF;
    // Page 0x50 is marked before its change, so it is not reported.
    psx_ram_note_written(0x50000, 8, k_ram_area_state_load);
    memory_get_ram_ptr()[0x50004] ^= 0xFF;
    const PsxRamCheckResult c = psx_ram_check_unmarked(copy.data(), memory_get_ram_bytes(), gen, "test");
    EXPECT_EQ(c.unmarked_pages, 1u);
    EXPECT_EQ(c.first_page, 0x123u);
    EXPECT_EQ(c.areas & (k_ram_area_dma | k_ram_area_state_load), k_ram_area_dma | k_ram_area_state_load);
    char names[96];
    EXPECT_STREQ(psx_ram_area_names(k_ram_area_dma | k_ram_area_state_load, names, sizeof names), "DMA, state load");
    // A later generation still answers for the earlier one's areas.
    psx_ram_written_open();
    // Opening moved the DMA bit into the slot of gen, and the lookup joins that slot in.
    EXPECT_NE(psx_ram_areas_since(gen) & k_ram_area_dma, 0u);
    memory_get_ram_ptr()[0x123456] ^= 0xFF;
}

TEST_F(RamWrittenTest, TheMarkingCallClipsToTheWindow) {
    const u32 gen = psx_ram_written_open();
    // 0x7FF000 + 0x10000 ends past 8 MiB; the end is cut to 0x800000, so page 2047 is the only one
    // marked.
    psx_ram_note_written(0x7FF000u, 0x10000u, k_ram_area_other);
    EXPECT_TRUE(psx_ram_page_written_since(2047, gen));
    EXPECT_FALSE(psx_ram_page_written_since(0, gen));
    // Starts just past the window, so nothing is marked; page 2048 must not fold onto page 0.
    psx_ram_note_written(0x800000u, 16, k_ram_area_other);
    EXPECT_FALSE(psx_ram_page_written_since(0, gen));
    psx_ram_note_written(0x1000u, 0, k_ram_area_other);
    EXPECT_FALSE(psx_ram_page_written_since(1, gen));
}

}  // namespace
