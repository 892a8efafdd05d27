// The GPU packet and environment helpers, generated and interpreted on one fixture: the
// draw-mode and texture-window packets, the attribute words, the packet header bytes, the
// environment defaults, the image header reader, the link after a tag, and the colour-table
// uploads, the last on the machine's GPU through the driver's image request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "runtime/devices/dma.h"
#include "runtime/gpu/gpu.h"

namespace game_gpu_packets_test {

namespace {

using game_test::Snapshot;

constexpr u32 k_draw_mode_window = 0x8001D138u, k_page = 0x8001D1D8u, k_flat_quad = 0x8001D218u;
constexpr u32 k_draw_mode = 0x8001D238u, k_textured_quad = 0x8001D268u, k_clut = 0x8001D288u;
constexpr u32 k_semi = 0x8001D2A8u, k_draw_env = 0x8001D398u, k_disp_env = 0x8001D458u;
constexpr u32 k_header = 0x8001F464u, k_link = 0x8001F580u, k_upload_256 = 0x8001FA3Cu;
constexpr u32 k_upload_16 = 0x8001FAACu, k_window = 0x8001FDECu;
constexpr u32 k_print = 0x80017398u, k_debug_level = 0x8002F59Au, k_video_mode = 0x80035C0Cu;

// The work areas lie at least 0x40 bytes apart, so the 0x24-byte fill of a record, the largest
// written here, reaches no neighbour. The image and the colour tables get blocks of their own
// further up.
constexpr u32 k_packet = 0x80100000u, k_rect = 0x80100040u, k_record = 0x80100080u;
constexpr u32 k_image = 0x80110000u, k_descriptor = 0x80100100u;
constexpr u32 k_stack_word = 0x801FFF10u;  // the fifth argument: the caller's sp+16

constexpr u32 k_v0 = 2, k_v1 = 3, k_a0 = 4, k_a1 = 5, k_a2 = 6, k_a3 = 7;

// Each test passes a lambda that prepares memory and registers before a run. Expectations then
// read the returned snapshot, not live guest memory, because a later run may already have changed
// that.
class GpuPackets : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
    // Only the four register arguments are set, and those left out become 0. A routine that takes
    // a fifth argument needs k_stack_word written as well, in the same set-up lambda.
    void args(u32 a0, u32 a1 = 0, u32 a2 = 0, u32 a3 = 0) {
        cpu.gpr[k_a0] = a0;
        cpu.gpr[k_a1] = a1;
        cpu.gpr[k_a2] = a2;
        cpu.gpr[k_a3] = a3;
    }
    // Stores the rectangle as four consecutive halfwords, x, y, width, height, eight bytes in
    // total. The casts to u16 keep the bit pattern of negative values.
    static void rect(u32 at, i16 x, i16 y, i16 w, i16 h) {
        psx_write_half(at, static_cast<u16>(x));
        psx_write_half(at + 2, static_cast<u16>(y));
        psx_write_half(at + 4, static_cast<u16>(w));
        psx_write_half(at + 6, static_cast<u16>(h));
    }
    // The mask turns a guest address into an offset into the snapshot's copy of RAM, so the
    // 0x8010xxxx constants can be passed as they are.
    static u8 byte(const Snapshot& o, u32 at) { return o.ram[at & g_psx_ram_mask]; }
    static u16 half(const Snapshot& o, u32 at) {
        u16 v;
        std::memcpy(&v, o.ram.data() + (at & g_psx_ram_mask), 2);
        return v;
    }
};

// ---- Packets ----

TEST_F(GpuPackets, DrawModeAndTextureWindowPacket) {
    // v0 depends on the path. Without a rectangle it is the mode word, and with one it is the
    // five-bit window mask, for example 24 for a 64-pixel side.
    struct Case {
        const char* what;
        u32 area, dither, page;
        bool window;
        i16 x, y, w, h;
        u32 mode, window_word, v0;
    };
    // The mode word is 0xE1000000 | (page & 0x9FF), plus 0x200 for dithering and 0x400 for the
    // display area. Page 0x20A with both flags gives 0x00A | 0x600 = 0x60A, so bit 9 of the page
    // is dropped and comes from the flag alone. Window fields count in units of 8 pixels: x 64
    // gives 8 << 10, y 32 gives 4 << 15, and a side of 64 gives the mask (256 - 64) / 8 = 24,
    // which makes 0xE2022318.
    const Case cases[] = {
        {"no rectangle, every page bit", 0, 0, 0xFFFF, false, 0, 0, 0, 0, 0xE10009FFu, 0, 0xE10009FFu},
        {"display area and dithering", 1, 1, 0, false, 0, 0, 0, 0, 0xE1000600u, 0, 0xE1000600u},
        {"any non-zero flag", 0x100, 0x80000000u, 0x20A, false, 0, 0, 0, 0, 0xE100060Au, 0, 0xE100060Au},
        {"rectangle 64, 32, 64 x 64", 0, 0, 0, true, 64, 32, 64, 64, 0xE1000000u, 0xE2022318u, 24},
        {"empty rectangle: no masks", 0, 0, 0, true, 64, 32, 0, 0, 0xE1000000u, 0xE2022000u, 0},
        {"only the low bytes of x and y", 0, 1, 0, true, 0x1F8, 0x108, 8, 8, 0xE1000200u,
         0xE2000000u | (1u << 15) | (31u << 10) | (31u << 5) | 31u, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot o = both(k_draw_mode_window, [&] {
            // The link bits hold a pattern so that a store of the whole tag would show. The third
            // word is dirty because the case without a rectangle must clear it, not merely leave
            // it alone.
            psx_write_word(k_packet, 0x00ABCDEFu);
            psx_write_word(k_packet + 8, 0x5A5A5A5Au);
            rect(k_rect, c.x, c.y, c.w, c.h);
            // A null pointer in the fifth argument is how the caller says there is no texture
            // window.
            psx_write_word(k_stack_word, c.window ? k_rect : 0);
            args(k_packet, c.area, c.dither, c.page);
        });
        EXPECT_EQ(word(o, k_packet), 0x02ABCDEFu) << "the count byte only";
        EXPECT_EQ(word(o, k_packet + 4), c.mode);
        EXPECT_EQ(word(o, k_packet + 8), c.window_word);
        EXPECT_EQ(o.cpu.gpr[k_v0], c.v0);
        // sp must come back to the value it had at entry, which is also the base from which
        // k_stack_word is counted.
        EXPECT_EQ(o.cpu.gpr[29], 0x801FFF00u);
    }
}

TEST_F(GpuPackets, TextureWindowPacket) {
    // The same rectangle as in the combined packet must give the same window word. Here the
    // command comes first and the zero word after it.
    Snapshot o = both(k_window, [&] {
        psx_write_word(k_packet, 0x00123456u);
        rect(k_rect, 64, 32, 64, 64);
        args(k_packet, k_rect);
    });
    EXPECT_EQ(word(o, k_packet), 0x02123456u);
    EXPECT_EQ(word(o, k_packet + 4), 0xE2022318u);
    EXPECT_EQ(word(o, k_packet + 8), 0u);
    EXPECT_EQ(o.cpu.gpr[k_v0], 0x18u);
    // With a null rectangle the packet keeps its length of two words, but both become 0, which the
    // GPU takes as no operation. Both words start dirty to prove that they are stored, and v0 is
    // then the count, 2.
    o = both(k_window, [&] {
        psx_write_word(k_packet + 4, 0x11111111u);
        psx_write_word(k_packet + 8, 0x22222222u);
        args(k_packet, 0);
    });
    EXPECT_EQ(byte(o, k_packet + 3), 2u);
    EXPECT_EQ(word(o, k_packet + 4), 0u);
    EXPECT_EQ(word(o, k_packet + 8), 0u);
    EXPECT_EQ(o.cpu.gpr[k_v0], 2u);
}

TEST_F(GpuPackets, AttributeWords) {
    struct Case {
        const char* what;
        u32 routine, a0, a1, a2, a3, v0;
    };
    // A page word is a0 << 7 | a1 << 5 | (y & 0x100) >> 4 | (x & 0x3FF) >> 6 | (y & 0x200) << 2.
    // The first case gives 0x100 + 0x20 + 0x10 + 0xA = 0x13A. A table word is y << 6 | (x >> 4 &
    // 0x3F), cut to 16 bits: 480 << 6 is 0x7800 and 320 >> 4 is 0x14, together 0x7814.
    const Case cases[] = {
        {"page: 8-bit, mode 1, x 640, y 256", k_page, 2, 1, 640, 256, 0x13A},
        {"page: every bit", k_page, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x9FF},
        {"page: x 1024 is x 0", k_page, 0, 0, 1024, 0, 0},
        {"page: y 512 sets bit 11", k_page, 0, 0, 0, 512, 0x800},
        {"table: 320, 480", k_clut, 320, 480, 0, 0, 0x7814},
        {"table: 0x3F0, 0x1FF", k_clut, 0x3F0, 0x1FF, 0, 0, 0x7FFF},
        {"table: y 0x400 is y 0", k_clut, 0, 0x400, 0, 0, 0},
        {"table: a negative x keeps six bits", k_clut, 0xFFFFFFF0u, 0, 0, 0, 0x3F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot o = both(c.routine, [&] { args(c.a0, c.a1, c.a2, c.a3); });
        EXPECT_EQ(o.cpu.gpr[k_v0], c.v0);
    }
    // The page routine leaves its shifted fields in a1, a2, a3 and v1.
    const Snapshot o = both(k_page, [&] { args(3, 3, 0x3FF, 0x300); });
    // These leftovers are part of the compared register state: 3 << 5 = 0x60, 0x3FF >> 6 = 0xF,
    // (0x300 & 0x200) << 2 = 0x800 and (0x300 & 0x100) >> 4 = 0x10.
    EXPECT_EQ(o.cpu.gpr[k_a1], 0x60u);
    EXPECT_EQ(o.cpu.gpr[k_a2], 0xFu);
    EXPECT_EQ(o.cpu.gpr[k_a3], 0x800u);
    EXPECT_EQ(o.cpu.gpr[k_v1], 0x10u);
}

TEST_F(GpuPackets, HeaderBytes) {
    // The polygon headers: count and code, nothing else.
    for (const auto& [routine, count, code] : {std::tuple{k_flat_quad, 5u, 0x28u}, std::tuple{k_textured_quad, 9u, 0x2Cu}}) {
        // The counts follow from the GPU's packet layout. A flat quad is one colour word and four
        // vertices, so 5, and a textured one adds a texture word for each vertex, so 9. The low 24
        // bits of both words are preset to show that only the top bytes change.
        const Snapshot o = both(routine, [&] {
            psx_write_word(k_packet, 0x00ABCDEFu);
            psx_write_word(k_packet + 4, 0x00777777u);
            args(k_packet);
        });
        EXPECT_EQ(word(o, k_packet), 0x00ABCDEFu | count << 24);
        EXPECT_EQ(word(o, k_packet + 4), 0x00777777u | code << 24);
        EXPECT_EQ(o.cpu.gpr[k_v0], code);
    }
    // The one-word draw-mode packet.
    struct Mode {
        u32 area, dither, page, word;
    };
    // Page 0x600 gives a bare 0xE1000000, because bits 9 and 10 are masked out of the page and set
    // by the two flags alone. A dither value of 7 still sets just the one bit: 0x1F | 0x200 =
    // 0x21F.
    for (const Mode m : {Mode{1, 1, 0xFFFF, 0xE1000FFFu}, Mode{0, 0, 0x600, 0xE1000000u}, Mode{0, 7, 0x1F, 0xE100021Fu},
                         Mode{7, 0, 0, 0xE1000400u}}) {
        SCOPED_TRACE(m.word);
        const Snapshot o = both(k_draw_mode, [&] {
            psx_write_word(k_packet, 0x00ABCDEFu);
            // This packet ends after its first command word, so the word at +8 belongs to whatever
            // follows and has to survive.
            psx_write_word(k_packet + 8, 0x33333333u);
            args(k_packet, m.area, m.dither, m.page);
        });
        EXPECT_EQ(word(o, k_packet), 0x01ABCDEFu);
        EXPECT_EQ(word(o, k_packet + 4), m.word);
        EXPECT_EQ(word(o, k_packet + 8), 0x33333333u);
        EXPECT_EQ(o.cpu.gpr[k_v0], m.word);
    }
    // The semi-transparency bit: set by any non-zero flag, cleared by 0, the other bits kept.
    struct Semi {
        u8 before;
        u32 flag;
        u8 after;
    };
    // The bit is 0x02 of the code byte, so 0x2C becomes 0x2E and back. The flag 0x100 has a zero
    // low byte and 0x80000000 is negative, so neither a byte test nor a test for greater than zero
    // would pass.
    for (const Semi s : {Semi{0x2C, 0x100, 0x2E}, Semi{0x2E, 0, 0x2C}, Semi{0xFF, 0, 0xFD}, Semi{0x00, 1, 0x02},
                         Semi{0x2E, 0x80000000u, 0x2E}}) {
        SCOPED_TRACE(static_cast<int>(s.before));
        const Snapshot o = both(k_semi, [&] {
            // The code is the top byte of the first command word, and the colour in the three
            // bytes below it must stay.
            psx_write_word(k_packet + 4, 0x00654321u | static_cast<u32>(s.before) << 24);
            args(k_packet, s.flag);
        });
        EXPECT_EQ(word(o, k_packet + 4), 0x00654321u | static_cast<u32>(s.after) << 24);
        EXPECT_EQ(o.cpu.gpr[k_v0], s.after);
    }
}

// ---- Environment defaults ----

TEST_F(GpuPackets, DrawingEnvironmentDefaults) {
    struct Case {
        u32 mode;
        u32 h;
        u8 display_area;
    };
    // The display-area byte is 1 up to height 256 in mode 0 and up to 288 in the non-zero modes.
    // The comparison is signed, so 0xFFFFFFFF counts as -1 and gives 1. It also uses the whole
    // argument: 0x10000 gives 0 although the halfword stored from it is 0.
    for (const Case c : {Case{0, 256, 1}, Case{0, 257, 0}, Case{1, 288, 1}, Case{1, 289, 0}, Case{0x80, 288, 1},
                         Case{0, 0xFFFFFFFFu, 1}, Case{1, 0xFFFFFFFFu, 1}, Case{0, 0x10000, 0}}) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.h);
        const Snapshot o = both(k_draw_env, [&] {
            // The fill covers nine words, two more than the routine writes, so a byte it skips or
            // a store past its end shows up as 0xEE.
            for (u32 i = 0; i < 0x24; i += 4) psx_write_word(k_record + i, 0xEEEEEEEEu);
            psx_write_word(k_video_mode, c.mode);
            psx_write_word(k_stack_word, c.h);
            // x carries garbage in its upper half to show that only the low halfword, 0x8010,
            // reaches the record.
            args(k_record, 0xFFFF8010u, 0x0020, 0x0140);
        });
        // The expected bytes are little-endian halfwords: x, y, width 0x0140 and height, then the
        // corner again as the offset. The single bytes from +0x14 on are 10, 0, 1 and the
        // display-area flag.
        const u8 want[0x1C] = {0x10, 0x80, 0x20, 0, 0x40, 0x01, static_cast<u8>(c.h), static_cast<u8>(c.h >> 8),
                               0x10, 0x80, 0x20, 0,  // the offset: the area's corner
                               0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 1, c.display_area, 0, 0, 0, 0};
        for (u32 i = 0; i < sizeof want; ++i) EXPECT_EQ(byte(o, k_record + i), want[i]) << "byte " << i;
        EXPECT_EQ(word(o, k_record + 0x1C), 0xEEEEEEEEu) << "nothing beyond +0x1B";
        EXPECT_EQ(o.cpu.gpr[k_v0], k_record);
        EXPECT_EQ(o.cpu.gpr[k_v1], 10u);
        EXPECT_EQ(o.cpu.gpr[29], 0x801FFF00u);
        // Registers s0 to s4 must be handed back unchanged. The fixture fills register n with
        // 0x00100000 + 0x100 * n, so s0, register 16, holds 0x00101000.
        for (u32 s = 16; s <= 20; ++s) EXPECT_EQ(o.cpu.gpr[s], 0x00100000u + 0x100u * s) << "s" << s - 16;
    }
}

TEST_F(GpuPackets, DisplayEnvironmentDefaults) {
    const Snapshot o = both(k_disp_env, [&] {
        for (u32 i = 0; i < 0x18; i += 4) psx_write_word(k_record + i, 0xEEEEEEEEu);
        // The height has a dirty upper half: the record receives 0x00F0, which is 240 lines, while
        // v1 still shows the full word.
        psx_write_word(k_stack_word, 0xFFFF00F0u);
        args(k_record, 8, 16, 320);
    });
    const u8 want[0x14] = {8, 0, 16, 0, 0x40, 0x01, 0xF0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (u32 i = 0; i < sizeof want; ++i) EXPECT_EQ(byte(o, k_record + i), want[i]) << "byte " << i;
    EXPECT_EQ(word(o, k_record + 0x14), 0xEEEEEEEEu) << "nothing beyond +0x13";
    EXPECT_EQ(o.cpu.gpr[k_v0], k_record);
    EXPECT_EQ(o.cpu.gpr[k_v1], 0xFFFF00F0u) << "the whole fifth argument";
}

// ---- Image header and packet link ----

class ImageHeader : public GpuPackets {
protected:
    void SetUp() override {
        GpuPackets::SetUp();
        stand_in(k_print, [this](CPUState& c) {
            prints_.push_back({c.gpr[k_a0], c.gpr[k_a1]});
            if (level_after_print_ >= 0) psx_write_byte(k_debug_level, static_cast<u8>(level_after_print_));
        });
    }
    // Id, flags, then a block of `colour` bytes when the flags ask for one, then the pixel block.
    std::function<void()> image(u32 id, u32 flags, u32 colour, u32 pixels, u8 level, int level_after_print = -1) {
        // The set-up is returned as a function so that it can run before each of the two runs. It
        // captures by value because the parameters are gone by then, and it writes the level again
        // because a print in the first run may have changed it.
        return [=, this] {
            level_after_print_ = level_after_print;
            psx_write_byte(k_debug_level, level);
            psx_write_word(k_image, id);
            psx_write_word(k_image + 4, flags);
            u32 at = k_image + 8;
            // A colour block's length includes its own length word, so the pixel block starts at
            // at + colour. The length is rounded down to a word as the routine does, so 0x20E
            // places the pixels where 0x20C would.
            if (flags & 8) {
                psx_write_word(at, colour);
                at += colour & ~3u;
            }
            psx_write_word(at, pixels);
            // The five descriptor words start with a pattern, so a rejected image can be told from
            // one whose fields were written as 0.
            for (u32 i = 0; i < 20; i += 4) psx_write_word(k_descriptor + i, 0xDDDDDDDDu);
            args(k_image, k_descriptor);
        };
    }
    std::vector<u32> descriptor(const Snapshot& o) {
        std::vector<u32> d;
        for (u32 i = 0; i < 20; i += 4) d.push_back(word(o, k_descriptor + i));
        return d;
    }
    std::vector<std::pair<u32, u32>> prints_;
    int level_after_print_ = -1;
};

TEST_F(ImageHeader, DescriptorAndLength) {
    struct Case {
        const char* what;
        u32 flags, colour, pixels;
        std::vector<u32> descriptor;
        u32 v0;
    };
    // In each block the length word is followed by an 8-byte rectangle and then the data, so the
    // descriptor holds block + 4 and block + 12. v0 is the size in words including id and flags:
    // 0x20C / 4 + 0x200C / 4 + 2 = 0x83 + 0x803 + 2 = 0x888. Without a colour table its two
    // pointers are 0. The wrapping case shows that the lengths are shifted as unsigned words.
    const Case cases[] = {
        {"a colour table", 0x08, 0x20C, 0x200C,
         {0x08, k_image + 0x0C, k_image + 0x14, k_image + 0x218, k_image + 0x220}, 0x888},
        {"no colour table", 0x02, 0, 0x200C, {0x02, 0, 0, k_image + 0x0C, k_image + 0x14}, 0x805},
        {"a colour length off by two", 0x0A, 0x20E, 0x200C,
         {0x0A, k_image + 0x0C, k_image + 0x14, k_image + 0x218, k_image + 0x220}, 0x888},
        {"lengths wrap", 0x08, 0xFFFFFFF0u, 0xFFFFFFFCu,
         {0x08, k_image + 0x0C, k_image + 0x14, k_image - 0x4, k_image + 0x4}, 0x3FFFFFFCu + 0x3FFFFFFFu + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot o = both(k_header, image(0x10, c.flags, c.colour, c.pixels, 0));
        EXPECT_EQ(descriptor(o), c.descriptor);
        EXPECT_EQ(o.cpu.gpr[k_v0], c.v0);
        EXPECT_TRUE(o.calls.empty()) << "no print below level 2";
        EXPECT_EQ(o.cpu.gpr[29], 0x801FFF00u);
        for (u32 s = 16; s <= 18; ++s) EXPECT_EQ(o.cpu.gpr[s], 0x00100000u + 0x100u * s);
    }
}

TEST_F(ImageHeader, NotAnImage) {
    // The level is 2 here, so the empty call list proves that the id is checked before anything is
    // printed. The result is -1.
    const Snapshot o = both(k_header, image(0x11, 0x08, 0x20C, 0x200C, 2));
    EXPECT_EQ(o.cpu.gpr[k_v0], 0xFFFFFFFFu);
    EXPECT_EQ(descriptor(o), std::vector<u32>(5, 0xDDDDDDDDu));
    EXPECT_TRUE(o.calls.empty());
}

TEST_F(ImageHeader, PrintsAtLevelTwoReadingTheLevelEachTime) {
    Snapshot o = both(k_header, image(0x10, 0x08, 0x20C, 0x200C, 2));
    EXPECT_EQ(o.calls, std::vector<u32>(3, k_print));
    // The generated run's prints, then the interpreted run's.
    ASSERT_EQ(prints_.size(), 6u);
    EXPECT_TRUE(std::equal(prints_.begin(), prints_.begin() + 3, prints_.begin() + 3));
    // The three prints pass the id, the flags and the address of the first block, not that block's
    // length.
    EXPECT_EQ(prints_[0], std::make_pair(0x800163CCu, 16u));
    EXPECT_EQ(prints_[1], std::make_pair(0x800163D8u, 8u));
    EXPECT_EQ(prints_[2], std::make_pair(0x800163E4u, k_image + 8));
    EXPECT_EQ(o.cpu.gpr[k_v0], 0x888u);
    // A level changed by the first print stops the other two.
    o = both(k_header, image(0x10, 0x08, 0x20C, 0x200C, 2, 0));
    EXPECT_EQ(o.calls, std::vector<u32>(1, k_print));
    // Level 3 prints nothing either, so the test is for exactly 2, not for 2 and above. v0 is 0x10
    // / 4 + 2 = 6 for a lone pixel block.
    for (u8 level : {u8{0}, u8{1}, u8{3}}) {
        o = both(k_header, image(0x10, 0x02, 0, 0x10, level));
        EXPECT_TRUE(o.calls.empty()) << int(level);
        EXPECT_EQ(o.cpu.gpr[k_v0], 6u);
    }
}

TEST_F(GpuPackets, LinkAfterATag) {
    struct Case {
        const char* what;
        u32 tag_at, packet_at, tag, packet;
        u32 tag_after, packet_after;
    };
    // The packet takes over the tag's old 24-bit link and the tag then points at the packet, while
    // both count bytes stay. In the first case link 0x123456 moves into the packet and the tag
    // receives 0x100000. When both are the same word the second store wins, so it ends up pointing
    // at itself.
    const Case cases[] = {
        {"into a chain", 0x80100200u, 0x80100000u, 0x03123456u, 0x04000000u, 0x03100000u, 0x04123456u},
        {"the packet's link is replaced", 0x80100200u, 0x80100000u, 0x00FFFFFFu, 0x09ABCDEFu, 0x00100000u, 0x09FFFFFFu},
        {"a tag linked to itself", 0x80100200u, 0x80100200u, 0x05ABCDEFu, 0x05ABCDEFu, 0x05100200u, 0x05100200u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot o = both(k_link, [&] {
            psx_write_word(c.packet_at, c.packet);
            psx_write_word(c.tag_at, c.tag);
            args(c.tag_at, c.packet_at);
        });
        EXPECT_EQ(word(o, c.tag_at), c.tag_after);
        EXPECT_EQ(word(o, c.packet_at), c.packet_after);
        EXPECT_EQ(o.cpu.gpr[k_v0], c.tag_after);
    }
}

// ---- Colour-table uploads on the machine's GPU ----

class ColourTableUpload : public GpuPackets {
protected:
    // Set in the constructor because GoogleTest runs that before SetUp, so the base fixture
    // already finds the flag.
    ColourTableUpload() { real_devices_ = true; }

    // The machine as the driver finds it after its reset: the GPU idle, DMA channel 2 on, the
    // driver's limits for a 1024 x 512 VRAM; the colours at 0x80120000.
    std::function<void()> start(u32 entry_count, u32 x, u32 y) {
        return [=, this] {
            gpu_reset_state(1);
            dma_init();
            psx_write_word(0x8002F59Cu, 0x02000400u);
            // Bit 11 of the DMA control register enables channel 2, the GPU's. It is ORed in after
            // dma_init so that the other channels' settings stay as that call left them.
            psx_write_word(0x1F8010F0u, psx_read_word(0x1F8010F0u) | 0x800u);
            // Two 16-bit entries go into each word, so the entry count has to be even.
            for (u32 i = 0; i < entry_count / 2; ++i) psx_write_word(k_colours + 4 * i, colour_pair(i));
            args(k_colours, x, y);
        };
    }
    // Entry n is 0x0400 | n when n is even and 0x8000 | n when it is odd. For up to 256 entries
    // the values are distinct and non-zero, so swapped, shifted or missing entries can be told
    // from empty VRAM.
    static u32 colour_pair(u32 i) { return (0x8000u | (2 * i + 1)) << 16 | (0x0400u | 2 * i); }
    static u16 colour(u32 n) { return static_cast<u16>(n & 1 ? colour_pair(n / 2) >> 16 : colour_pair(n / 2)); }
    // Bit 24 of channel 2's control register stays set while a transfer runs. The loop is bounded,
    // so a stuck transfer ends in a failed VRAM check instead of a hang.
    static void finish_dma() {
        for (int i = 0; i < 64 && (psx_read_word(0x1F8010A8u) & 0x01000000u); ++i) dma_advance(100000);
    }
    static constexpr u32 k_colours = 0x80120000u;
};

TEST_F(ColourTableUpload, OneLineOfVramAndItsAttribute) {
    struct Case {
        const char* what;
        u32 routine, entries, x, y, attribute;
    };
    // The attribute has the table-word layout tested above: for 496, 256 it is 256 << 6 | 496 >> 4
    // = 0x4000 | 0x1F = 0x401F.
    const Case cases[] = {
        {"256 entries at 0, 480", k_upload_256, 256, 0, 480, 0x7800},
        {"16 entries at 320, 480", k_upload_16, 16, 320, 480, 0x7814},
        {"16 entries at 496, 256", k_upload_16, 16, 496, 256, 0x401F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Snapshot> runs;
        // The two runs are made by hand because the transfer has to finish and VRAM has to be
        // checked after each one, before the next set-up resets the GPU.
        for (bool generated : {true, false}) {
            fresh(start(c.entries, c.x, c.y));
            runs.push_back(run(generated, c.routine));
            // The routine may return while the transfer is still going, so VRAM is only read after
            // this.
            finish_dma();
            const Snapshot& o = runs.back();
            EXPECT_EQ(o.cpu.gpr[k_v0], c.attribute) << generated;
            // The rectangle on the routine's frame: x, y, the width, one line.
            EXPECT_EQ(word(o, 0x801FFF00u - 0x28 + 0x10), c.y << 16 | c.x);
            EXPECT_EQ(word(o, 0x801FFF00u - 0x28 + 0x14), 1u << 16 | c.entries);
            EXPECT_EQ(o.cpu.gpr[29], 0x801FFF00u);
            EXPECT_EQ(o.cpu.gpr[16], 0x00101000u);
            EXPECT_EQ(o.cpu.gpr[17], 0x00101100u);
            for (u32 n = 0; n < c.entries; ++n)
                if (gpu_vram_peek(c.x + n, c.y) != colour(n)) {
                    // Stops at the first wrong entry, since one misplaced upload would otherwise
                    // report up to 256 failures.
                    ADD_FAILURE() << "entry " << n << " is 0x" << std::hex << gpu_vram_peek(c.x + n, c.y);
                    break;
                }
            EXPECT_EQ(gpu_vram_peek(c.x + c.entries, c.y), 0u) << "nothing past the table";
            // The line above must stay empty, which together with the check to the right catches
            // an upload of the wrong size or place.
            EXPECT_EQ(gpu_vram_peek(c.x, c.y - 1), 0u);
        }
        expect_same(runs[0], runs[1]);
    }
}

}  // namespace

}  // namespace game_gpu_packets_test
