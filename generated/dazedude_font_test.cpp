// The ROM's Shift-JIS font lookup: each case runs generated and interpreted from the same state
// (KernelTest::both), with the range table reads recorded; and the image's own font and tables.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "generated/test/dazedude_test_util.h"

namespace dazedude_font_test {

namespace {

using dazedude_test::Outcome;

constexpr u32 k_index = 0xBFC03DE0u, k_address = 0xBFC03E70u;
constexpr u32 k_first_part = 0xBFC66000u, k_second_part = 0xBFC69D68u;
constexpr u32 k_table = 0xBFC0A1B8u, k_other_table = 0xBFC0A0E8u;
constexpr u32 k_not_found = 0xFFFFFFFFu;

std::vector<u32> g_table_reads;  // halfword reads of the range tables, by address
u32 read_half_logged(u32 a) {
    if ((a | 0xA0000000u) - k_other_table < 0x1A0u) g_table_reads.push_back(a);
    return psx_read_half(a);
}

u16 rom_half(u32 a) {
    u16 v;
    std::memcpy(&v, memory_get_bios_rom() + (a & 0x7FFFFu), 2);
    return v;
}

class DazeDudeFont : public dazedude_test::KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        run_lo = 0x1FC03DE0u;
        run_hi = 0x1FC03F00u;
    }
    // One run both ways from `start` (an entry or a resume label); the table reads of both runs
    // add to g_table_reads.
    Outcome go(u32 start, u32 code) {
        return both(start, [&] {
            g_psx_icache_active = 1;  // ROM code costs its uncached fetches on both sides
            cpu.gpr[4] = code;
            cpu.read_half = read_half_logged;
        });
    }
};

TEST_F(DazeDudeFont, GlyphIndexSearchesTheRangeTable) {
    struct Case {
        u32 code, index;
    };
    const Case cases[] = {
        {0x8140, 0},  {0x18140, 0}, {0x817E, 62},   {0x8180, 63},  {0x84BE, 523},
        {0x889F, 0},  {0x88FC, 93}, {0x8940, 94},   {0x9872, 2964},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        g_table_reads.clear();
        const Outcome o = go(k_index, c.code);
        EXPECT_EQ(o.cpu.gpr[2], c.index);
        EXPECT_EQ(o.cpu.pc, start_state.gpr[31]);
        EXPECT_EQ(o.cpu.gpr[6], start_state.gpr[6]) << "a2 untouched";
        EXPECT_EQ(o.cpu.gpr[7], start_state.gpr[7]) << "a3 untouched";
    }
    // 0x8140: entry 1 is read first, then entry 0's two halves (the generated run's reads: the
    // interpreter reads the ROM without the context's callbacks).
    g_table_reads.clear();
    go(k_index, 0x8140);
    ASSERT_EQ(g_table_reads.size(), 3u);
    EXPECT_EQ(g_table_reads[0], k_table + 4);
    EXPECT_EQ(g_table_reads[1], k_table + 2);
    EXPECT_EQ(g_table_reads[2], k_table);
}

TEST_F(DazeDudeFont, GlyphIndexOutsideTheFontIsZeroWithoutATableRead) {
    for (u32 code : {0x813Fu, 0x9873u, 0u, 0xFFFFu}) {
        SCOPED_TRACE(code);
        g_table_reads.clear();
        const Outcome o = go(k_index, code);
        EXPECT_EQ(o.cpu.gpr[2], 0u);
        EXPECT_TRUE(g_table_reads.empty());
    }
}

TEST_F(DazeDudeFont, TheSecondTableGivesTheSameIndex) {
    for (u32 code : {0x8140u, 0x84BEu, 0x93A1u}) {
        SCOPED_TRACE(code);
        const u32 index = go(k_index, code).cpu.gpr[2];
        g_table_reads.clear();
        const Outcome o = go(0xBFC03E5Cu, code);
        EXPECT_EQ(o.cpu.gpr[2], index);
        ASSERT_FALSE(g_table_reads.empty());
        EXPECT_LT(g_table_reads[0] | 0xA0000000u, k_table) << "read from the second table";
    }
}

TEST_F(DazeDudeFont, GlyphAddress) {
    struct Case {
        u32 code, address;
        bool calls;  // the glyph index runs
    };
    const Case cases[] = {
        {0x8140, k_first_part, true},
        {0x84BE, k_first_part + 30 * 523, true},
        {0x889F, k_second_part, true},
        {0x9872, k_second_part + 30 * 2964, true},
        {0x18140, k_first_part, true},
        {0x84BF, k_not_found, false},
        {0x889E, k_not_found, false},
        {0x8600, k_not_found, false},
        {0x813F, k_not_found, false},
        {0x9873, k_not_found, false},
        {0xFFFF, k_not_found, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const Outcome o = go(k_address, c.code);
        EXPECT_EQ(o.cpu.gpr[2], c.address);
        EXPECT_EQ(o.cpu.pc, start_state.gpr[31]);
        EXPECT_EQ(o.cpu.gpr[29], start_state.gpr[29]);
        if (c.calls) {
            EXPECT_EQ(o.keys, (std::vector<u32>{0x1FC03E70u, 0x1FC03DE0u, 0x1FC03EA4u}));
            // a2 holds the part's base across the call.
            EXPECT_EQ(o.cpu.gpr[6], (c.code & 0xFFFFu) < 0x8800u ? k_first_part : k_second_part);
        } else {
            EXPECT_EQ(o.keys, (std::vector<u32>{0x1FC03E70u}));
        }
    }
}

// The never-taken arms form the same bases.
TEST_F(DazeDudeFont, TheAlternativeArmsFormTheSameBases) {
    for (u32 label : {0xBFC03EE0u, 0xBFC03EECu}) {
        SCOPED_TRACE(label);
        const Outcome o = go(label, 0x8140u);
        EXPECT_EQ(o.cpu.gpr[6], label == 0xBFC03EE0u ? k_second_part : k_first_part);
    }
}

// The image's font: the tables ascend and close above 0x9872, every code the lookup accepts has a
// glyph of the font (codes between runs count on past their run), and each glyph is a frame with
// its number in the middle row.
TEST_F(DazeDudeFont, TheImagesTablesAndGlyphs) {
    for (u32 table : {k_table, k_other_table}) {
        SCOPED_TRACE(table);
        u32 n = 0;
        for (; rom_half(table + 4 * n) <= 0x9872; ++n)
            if (n) {
                EXPECT_GT(rom_half(table + 4 * n), rom_half(table + 4 * (n - 1)));
            }
        EXPECT_EQ(n, 51u);
        EXPECT_EQ(rom_half(table + 4 * n + 2), 2965u) << "the closing entry counts the second part";
        for (u32 i = 0; i < 52; ++i) EXPECT_EQ(rom_half(table + 4 * i), rom_half(k_table + 4 * i));
    }
    auto index_of = [](u32 code) {
        u32 e = 1;
        while (code >= rom_half(k_table + 4 * e)) ++e;
        --e;
        return code + rom_half(k_table + 4 * e + 2) - rom_half(k_table + 4 * e);
    };
    constexpr u32 k_second_count = 2981;
    for (u32 code = 0x8140; code <= 0x84BE; ++code) EXPECT_LT(index_of(code), 524u + k_second_count) << code;
    for (u32 code = 0x889F; code <= 0x9872; ++code) EXPECT_LT(index_of(code), k_second_count) << code;
    EXPECT_EQ(index_of(0x84BE), 523u);
    EXPECT_EQ(index_of(0x9872), 2964u);
    for (auto [base, count, part] :
         {std::tuple{k_first_part, 524u, 0u}, std::tuple{k_second_part, k_second_count, 1u}})
        for (u32 g = 0; g < count; ++g) {
            const u32 at = base + 30 * g;
            EXPECT_EQ(rom_half(at), 0xFFFFu);
            EXPECT_EQ(rom_half(at + 14), 0x8001u | ((g & 0x1FFFu) << 1) | (part << 14));
            EXPECT_EQ(rom_half(at + 28), 0xFFFFu);
        }
}

}  // namespace

}  // namespace dazedude_font_test
