/*
 * Checks the display side of the GPU: geometry worked out from GP1 register writes, pixel and row
 * read-out of video memory at both depths, and the colour tables behind the screen profiles. The
 * fixture tests prepare vram directly or through GP0 and GP1 words, then compare against literal
 * results or against the per-pixel read-out, which serves as the reference for the row
 * conversions. The screen kind is kept apart from the GpuDisplayInfo passed to the read-out, so a
 * test that selects one has raw selected again when it ends. The colour table tests need no GPU
 * state and free each table they create.
 */
#include <algorithm>
#include <vector>

#include "runtime/common/env.h"
#include "runtime/gpu/color_lut.h"
#include "runtime/gpu/test/gpu_test_util.h"

namespace {

class DisplayTest : public GpuTest {
protected:
    // Writes the mode, then the horizontal and vertical ranges, and reads back what they amount
    // to. The ranges are packed without masking, so x must fit 12 bits and y 10 bits: 0x260 and
    // 0xC60 become the word 0x06C60260.
    static GpuDisplayInfo info_for(u32 mode, u32 x1, u32 x2, u32 y1, u32 y2) {
        gpu_write_gp1(0x08000000u | mode);
        gpu_write_gp1(0x06000000u | x2 << 12 | x1);
        gpu_write_gp1(0x07000000u | y2 << 10 | y1);
        GpuDisplayInfo d;
        gpu_get_display_info(&d);
        return d;
    }
};

// Bits of the GP1 display mode, to be ORed with the low two bits that pick the width: 1 is the 320
// mode and 3 the 640 mode in the cases below.
constexpr u32 kPal = 1u << 3, k480 = 1u << 2, k24 = 1u << 4, k368 = 1u << 6;

TEST_F(DisplayTest, DisplayInfoCases) {
    struct Case {
        const char* what;
        u32 mode, x1, x2, y1, y2;
        i32 width, height, frame_height, frame_top, source_top, offset;
    };
    // An empty or reversed range falls back to the mode's nominal size, while a range that is not
    // empty but lies outside the visible lines gives height 0. The usual width comes from 0xC60 -
    // 0x260 = 2560 cycles at 8 cycles a pixel, which is 320.
    const Case cases[] = {
        {"320 mode", 1, 0x260, 0xC60, 16, 256, 320, 240, 240, 0, 0, 0},
        {"empty h range, 640 mode", 3, 0x500, 0x500, 16, 256, 640, 240, 240, 0, 0, 0},
        {"empty h range, 368 bit", k368, 0x500, 0x500, 16, 256, 368, 240, 240, 0, 0, 0},
        {"one cycle wide", 0, 0x200, 0x201, 16, 256, 4, 240, 240, 0, 0, 0},
        {"PAL 480-line", kPal | k480 | 1, 0x260, 0xC60, 20, 308, 320, 512, 512, 0, 0, 2},
        {"24-bit NTSC cut at top", k24 | 1, 0x260, 0xC60, 10, 250, 320, 234, 240, 0, 6, -3},
        {"24-bit NTSC low start", k24 | 1, 0x260, 0xC60, 24, 264, 320, 232, 240, 8, 0, 4},
        {"empty v range", 1, 0x260, 0xC60, 100, 100, 320, 240, 240, 0, 0, 0},
        {"empty v range 480", k480 | 1, 0x260, 0xC60, 100, 50, 320, 480, 480, 0, 0, 0},
        {"invisible lines", 1, 0x260, 0xC60, 260, 300, 320, 0, 0, 0, 0, 0},
        {"invisible lines 24-bit PAL", kPal | k24 | 1, 0x260, 0xC60, 310, 314, 320, 0, 288, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const GpuDisplayInfo d = info_for(c.mode, c.x1, c.x2, c.y1, c.y2);
        EXPECT_EQ(d.width, c.width) << c.what;
        EXPECT_EQ(d.height, c.height) << c.what;
        EXPECT_EQ(d.frame_height, c.frame_height) << c.what;
        EXPECT_EQ(d.frame_top, c.frame_top) << c.what;
        EXPECT_EQ(d.source_top, c.source_top) << c.what;
        EXPECT_EQ(d.screen_offset_y, c.offset) << c.what;
        EXPECT_EQ(d.depth24, (c.mode & k24) ? 1 : 0) << c.what;
    }
}

TEST_F(DisplayTest, PixelReadOut) {
    GpuDisplayInfo d{};
    d.depth24 = 1;
    // Read as bytes, low half first, these two words are 11 22 33 44, so the first 24-bit pixel
    // has red 0x11, green 0x22 and blue 0x33.
    vram[0] = 0x2211;
    vram[1] = 0x4433;
    EXPECT_EQ(gpu_display_pixel_argb(&d, 0, 0), 0xFF112233u);
    EXPECT_EQ(gpu_display_pixel_argb(&d, 682, 0), 0xFF000000u);  // would cross byte 2047
    d.depth24 = 0;
    d.display_x = 1023;
    vram[1023] = 0x7FFF;
    // Red sits in the low five bits of a 15-bit pixel, so 0x001F must come out as full red in the
    // ARGB value.
    vram[0] = 0x001F;  // x = 1 wraps to column 0
    EXPECT_EQ(gpu_display_pixel_argb(&d, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(gpu_display_pixel_argb(&d, 1, 0), 0xFFFF0000u);
}

TEST_F(DisplayTest, TwentyFourBitRowConversion) {
    GpuDisplayInfo d{};
    d.display_y = 3;
    u8* row = reinterpret_cast<u8*>(&vram[3 * 1024]);
    // Pixel 681 occupies bytes 2043 to 2045. Only bytes 2046 and 2047 are left in the 2048-byte
    // row, too few for pixel 682, so black follows.
    row[2043] = 0xAA;
    row[2044] = 0xBB;
    row[2045] = 0xCC;
    std::vector<u32> out(700, 0);
    gpu_depth24_present_row(&d, 0, out.data(), 700);
    EXPECT_EQ(out[681], 0xFFAABBCCu);  // last whole pixel
    for (u32 k = 682; k < 700; ++k) EXPECT_EQ(out[k], 0xFF000000u) << k;
    // Column 1023 starts at byte 2046, where no whole pixel fits; the 0x55 stored there must not
    // leak into the output.
    d.display_x = 1023;
    row[2046] = 0x55;
    gpu_depth24_present_row(&d, 0, out.data(), 4);
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(out[k], 0xFF000000u);
}

// The row conversions (whole, and scaled to a thumbnail's width) must give what the per-pixel
// read-out gives, at both depths, odd x origins, the 15-bit column wrap, the 24-bit right edge,
// the row wrap past line 511 and a screen profile.
TEST_F(DisplayTest, RowConversionMatchesPerPixel) {
    // The multiplication wraps modulo 2^32 and scatters the values, so a conversion that reads a
    // wrong column or row shows up as a mismatch, which a uniform fill would hide.
    for (u32 i = 0; i < 1024u * 512u; ++i) vram[i] = static_cast<u16>(i * 2654435761u >> 13);
    struct Case {
        const char* what;
        i32 depth24, display_x, display_y;
        u32 y, count;
        u32 screen_kind;
    };
    const Case cases[] = {
        {"15-bit origin", 0, 0, 0, 0, 640, 0},
        {"15-bit odd x", 0, 333, 17, 5, 640, 0},
        {"15-bit column wrap", 0, 1021, 3, 0, 16, 0},
        {"15-bit row wrap", 0, 7, 510, 4, 320, 0},
        {"15-bit crt profile", 0, 5, 40, 2, 368, 1},
        {"24-bit origin", 1, 0, 0, 0, 640, 0},
        {"24-bit odd x", 1, 101, 9, 1, 640, 0},
        {"24-bit past the right edge", 1, 700, 2, 0, 640, 0},
        {"24-bit last column", 1, 1023, 2, 0, 4, 0},
        {"24-bit row wrap", 1, 3, 500, 20, 320, 0},
    };
    for (const Case& c : cases) {
        gpu_set_screen_kind(c.screen_kind);
        GpuDisplayInfo d{};
        d.depth24 = c.depth24;
        d.display_x = c.display_x;
        d.display_y = c.display_y;
        std::vector<u8> row(c.count * 3 + 3, 0xEE), want(c.count * 3 + 3, 0xEE);
        for (u32 x = 0; x < c.count; ++x) {
            u8* p = &want[x * 3];
            gpu_display_pixel_rgb(&d, x, c.y, p, p + 1, p + 2);
        }
        gpu_display_row_rgb(&d, c.y, c.count, row.data());
        EXPECT_EQ(row, want) << c.what;  // the guard bytes past count stay untouched
        std::vector<u32> scaled(129, 0xEEEEEEEEu), want_scaled(129, 0xEEEEEEEEu);
        // Output k samples source pixel k * count / 128: every fifth pixel for a count of 640,
        // each pixel 32 times for a count of 4. Element 128 is a guard that must keep its filler.
        for (u32 k = 0; k < 128; ++k) want_scaled[k] = gpu_display_pixel_argb(&d, k * c.count / 128, c.y);
        gpu_display_row_argb_scaled(&d, c.y, c.count, 128, scaled.data());
        EXPECT_EQ(scaled, want_scaled) << c.what << " (scaled)";
        std::vector<u16> image(1024u * 512u);
        // Every word differs from vram, so a conversion that read the global memory instead of the
        // image it was given would fail.
        for (u32 i = 0; i < 1024u * 512u; ++i) image[i] = static_cast<u16>(~vram[i]);
        for (u32 x = 0; x < c.count; ++x) {
            u8* p = &want[x * 3];
            gpu_display_pixel_rgb_in(image.data(), &d, x, c.y, p, p + 1, p + 2);
        }
        gpu_display_row_rgb_in(image.data(), &d, c.y, c.count, row.data());
        EXPECT_EQ(row, want) << c.what << " (own image)";
    }
    // The kind is not part of d, so raw is selected again whatever the case list ends with.
    gpu_set_screen_kind(0);
}

TEST_F(DisplayTest, StageScanoutPlacesRowsAndBlanksTrailingEdge) {
    std::fill(vram, vram + 1024 * 512, static_cast<u16>(0x1212));
    GpuDisplayInfo d{};
    d.width = 320;
    d.frame_height = 240;
    d.frame_top = 8;
    d.height = 240;
    d.depth24 = 1;
    std::vector<u32> canvas(320 * 240, 0);
    // Of 240 frame rows the first 8 lie above the picture, which leaves 232 staged. Row 7 is
    // therefore black and row 8 is the first with video memory in it.
    EXPECT_EQ(gpu_depth24_stage_scanout(&d, canvas.data(), 320, 0), 232u);
    EXPECT_EQ(canvas[7 * 320 + 5], 0xFF000000u);
    EXPECT_EQ(canvas[8 * 320 + 5], 0xFF121212u);
    EXPECT_EQ(canvas[239 * 320 + 319], 0xFF121212u);

    gpu_write_gp1(0x08000011u);  // display in 24-bit mode
    s_d24_upload_x1 = 200;       // 2 * 200 / 3 = 133 whole pixels uploaded
    d.frame_top = 0;
    EXPECT_EQ(gpu_depth24_stage_scanout(&d, canvas.data(), 320, 16), 240u);
    EXPECT_EQ(canvas[10 * 320 + 132], 0xFF121212u);
    // vram holds 0x12 bytes here too; the pixel is black because it lies past the uploaded edge.
    EXPECT_EQ(canvas[10 * 320 + 133], 0xFF000000u);
    EXPECT_EQ(gpu_depth24_rgb_limit(0, 500), 133u);
    // Column 300 is already beyond the edge at 200, so no pixel of the 500 asked for counts.
    EXPECT_EQ(gpu_depth24_rgb_limit(300, 500), 0u);

    d.frame_height = 0;
    EXPECT_EQ(gpu_depth24_stage_scanout(&d, canvas.data(), 320, 0), 0u);
    EXPECT_EQ(gpu_depth24_stage_scanout(&d, nullptr, 320, 0), 0u);
}

TEST_F(DisplayTest, UploadRaisesTwentyFourBitRightEdge) {
    gpu_write_gp1(0x08000011u);
    EXPECT_EQ(s_d24_upload_x1, 0);
    gp0({0xA0000000u, 0x00000300u, 0x00010100u});  // 256 wide at x = 768
    // 256 x 1 pixels are 128 words. The edge moves when the last word commits the transfer, to 768
    // + 256 = 1024, and 256 is the smallest width that counts.
    for (int i = 0; i < 128; ++i) gpu_write_gp0(0);
    EXPECT_EQ(s_d24_upload_x1, 1024);
    gpu_write_gp1(0x08000001u);  // leaving 24-bit mode forgets it
    EXPECT_EQ(s_d24_upload_x1, 0);
}

// A profile lifts black above 0 and lowers white below 255 but must keep greys neutral. 0x4210
// holds 16 in each of its three five-bit channels.
TEST(ColorLut, KnownGreysPerProfile) {
    struct Case {
        const char* name;
        u8 black, white;
    };
    const Case cases[] = {{"crt", 13, 246}, {"composite", 29, 244}, {"trinitron", 7, 249}};
    for (const Case& c : cases) {
        i32 kind = -1;
        ASSERT_TRUE(screen_kind_from_name(c.name, &kind));
        const ColorProfileRequest req{kind, -1.0, kSrgb};
        ColorLut* lut = color_lut_create(&req);
        ASSERT_NE(lut, nullptr);
        EXPECT_EQ(color_lut_is_passthrough(lut), 0);
        u8 r, g, b;
        color_lut_map555(lut, 0, &r, &g, &b);
        EXPECT_EQ(r, c.black) << c.name;
        EXPECT_EQ(g, c.black) << c.name;
        EXPECT_EQ(b, c.black) << c.name;
        color_lut_map555(lut, 0x7FFF, &r, &g, &b);
        EXPECT_EQ(r, c.white) << c.name;
        EXPECT_EQ(g, c.white) << c.name;
        EXPECT_EQ(b, c.white) << c.name;
        color_lut_map555(lut, 0x4210, &r, &g, &b);  // mid grey stays grey
        EXPECT_EQ(r, g);
        EXPECT_EQ(g, b);
        color_lut_destroy(lut);
    }
}

TEST(ColorLut, PassthroughAndNames) {
    const ColorProfileRequest req{kScreenRaw, -1.0, kSrgb};
    ColorLut* lut = color_lut_create(&req);
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(color_lut_is_passthrough(lut), 1);
    u8 r, g, b;
    color_lut_map555(lut, 0x7FFF, &r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(b, 255);
    color_lut_destroy(lut);
    EXPECT_EQ(color_lut_is_passthrough(nullptr), 0);
    // A sentinel: a failed lookup must leave the output as it was. Names are matched with their
    // case, and a null name is refused rather than read.
    i32 kind = 7;
    EXPECT_FALSE(screen_kind_from_name("Composite", &kind));
    EXPECT_FALSE(screen_kind_from_name(nullptr, &kind));
    EXPECT_EQ(kind, 7);
    EXPECT_TRUE(screen_kind_from_name("composite", &kind));
    EXPECT_EQ(kind, 2);
}

TEST_F(DisplayTest, ScreenKindAppliesToFifteenBitReadOut) {
    GpuDisplayInfo d{};
    vram[0] = 0;
    gpu_set_screen_kind(1);
    EXPECT_EQ(gpu_display_pixel_argb(&d, 0, 0), 0xFF0D0D0Du);  // crt black is 13
    // This also leaves raw selected for whatever runs next.
    gpu_set_screen_kind(9);                                     // out of range: raw
    EXPECT_EQ(gpu_display_pixel_argb(&d, 0, 0), 0xFF000000u);
}

// PSX_SCREEN names a kind by its exact lower-case name, which wins over the selected one at the
// next rebuild; any other text leaves the selected kind.
TEST_F(DisplayTest, ScreenVariableOverridesTheSelectedKindByItsExactName) {
    GpuDisplayInfo d{};
    vram[0] = 0;
    struct Case {
        const char* text;
        u32 want;
    } cases[] = {{"crt", 0xFF0D0D0Du}, {"CRT", 0xFF000000u}, {"crt ", 0xFF000000u}, {"raw", 0xFF000000u}};
    for (const Case& c : cases) {
        ASSERT_TRUE(psx_env_set("PSX_SCREEN", c.text));
        // Going to 1 and back to 0 makes a change on each pass, so the variable is looked at again
        // even though raw was already selected before.
        gpu_set_screen_kind(1);
        gpu_set_screen_kind(0);  // raw selected: the change asks for a rebuild
        EXPECT_EQ(gpu_display_pixel_argb(&d, 0, 0), c.want) << '"' << c.text << '"';
    }
    // Removing the variable is not enough, as the override lasts until the next rebuild; the same
    // pair of selections brings that about and ends on raw.
    psx_env_remove("PSX_SCREEN");
    gpu_set_screen_kind(1);
    gpu_set_screen_kind(0);
    EXPECT_EQ(gpu_display_pixel_argb(&d, 0, 0), 0xFF000000u);
}

}  // namespace
