#include "runtime/gpu/test/gpu_test_util.h"

namespace {

TEST(Gp0WordCount, TableOfOpcodes) {
    struct Case {
        u8 first, last;
        i32 words;
    };
    const Case cases[] = {
        {0x00, 0x01, 1},  {0x02, 0x02, 3},  {0x03, 0x1E, 1},  {0x1F, 0x1F, 1},  {0x20, 0x23, 4},
        {0x24, 0x27, 7},  {0x28, 0x2B, 5},  {0x2C, 0x2F, 9},  {0x30, 0x33, 6},  {0x34, 0x37, 9},
        {0x38, 0x3B, 8},  {0x3C, 0x3F, 12}, {0x40, 0x47, 3},  {0x48, 0x4F, -1}, {0x50, 0x57, 4},
        {0x58, 0x5F, -1}, {0x60, 0x63, 3},  {0x64, 0x67, 4},  {0x68, 0x6B, 2},  {0x6C, 0x6F, 3},
        {0x70, 0x73, 2},  {0x74, 0x77, 3},  {0x78, 0x7B, 2},  {0x7C, 0x7F, 3},  {0x80, 0x9F, 4},
        {0xA0, 0xBF, 3},  {0xC0, 0xDF, 3},  {0xE0, 0xEF, 1},  {0xF0, 0xFE, 0},  {0xFF, 0xFF, 1},
    };
    int covered = 0;
    for (const Case& c : cases) {
        for (int op = c.first; op <= c.last; ++op, ++covered) {
            EXPECT_EQ(gp0_command_word_count(static_cast<u8>(op)), c.words) << std::hex << op;
            EXPECT_EQ(gpu_gp0_command_word_count(static_cast<u8>(op)), c.words) << std::hex << op;
        }
    }
    EXPECT_EQ(covered, 256);
}

class Gp0Test : public GpuTest {};

TEST_F(Gp0Test, FlatPolylineTakesTerminatorOnlyFromThirdVertexWord) {
    open_draw_area();
    // 0x55555555 as first and second vertex is a vertex; as third word it ends the line.
    gp0({0x48FFFFFFu, 0x55555555u, 0x55555555u});
    EXPECT_EQ(gp0_state, 3u);
    EXPECT_EQ(gpu_record_count(kGrDrawLine), 1);
    gp0({0x55555555u});
    EXPECT_EQ(gp0_state, 0u);

    gpu_record_clear();
    gp0({0x48000000u | 0x0000FFu, 0x00000000u, 0x0000000Au, 0x000A000Au, 0x50005000u});
    EXPECT_EQ(gp0_state, 0u);
    ASSERT_EQ(gpu_record_count(kGrDrawLine), 2);
    const GrRecord* last = gpu_record_last(kGrDrawLine);
    EXPECT_EQ(last->a[0], 10);
    EXPECT_EQ(last->a[1], 0);
    EXPECT_EQ(last->a[2], 10);
    EXPECT_EQ(last->a[3], 10);
    EXPECT_EQ(last->a[4], 31);  // red 0xFF as 15-bit
}

TEST_F(Gp0Test, FlatPolylineSkipsOverlongSegmentButMovesOn) {
    open_draw_area();
    // -512 to 512 is 1,024 pixels: not drawn; the next segment starts from 512.
    gp0({0x48000000u, 0x00000600u, 0x00000200u, 0x00100200u, 0x55555555u});
    ASSERT_EQ(gpu_record_count(kGrDrawLine), 1);
    EXPECT_EQ(gpu_record_last(kGrDrawLine)->a[0], 512);
    EXPECT_EQ(gpu_record_last(kGrDrawLine)->a[3], 16);
    EXPECT_EQ(gp0_state, 0u);
}

TEST_F(Gp0Test, ShadedPolylineTakesTerminatorOnlyAfterSecondVertex) {
    open_draw_area();
    // The first colour word after the first vertex is a colour even when it looks like a terminator.
    gp0({0x58000000u | 0xF8u, 0x00000000u, 0x55555555u, 0x00000010u});
    EXPECT_EQ(gp0_state, 4u);
    ASSERT_EQ(gpu_record_count(kGrDrawShadedLine), 1);
    const GrRecord* l = gpu_record_last(kGrDrawShadedLine);
    EXPECT_EQ(l->a[2], 31);                     // first colour
    EXPECT_EQ(l->a[5], gpu_color15(0x555555u));  // the look-alike was taken as colour
    gp0({0x55555555u});
    EXPECT_EQ(gp0_state, 0u);
}

TEST_F(Gp0Test, Gp1ResetBufferDiscardsPartialCommand) {
    open_draw_area();
    gp0({0x3C000000u, 0, 0, 0, 0, 0});
    EXPECT_EQ(gp0_state, 1u);
    gpu_write_gp1(0x01000000u);
    EXPECT_EQ(gp0_state, 0u);
    gp0({0xE1000005u});  // a new command, not word 7 of the quad
    EXPECT_EQ(gpu_read_gpustat() & 0xF, 5u);
    EXPECT_EQ(gpu_record_count(kGrDrawShadedTexturedTriangle), 0);
}

TEST_F(Gp0Test, CommandSourceIsTheFirstWordsAddress) {
    gpu_set_gp0_source(0x80010000u);
    gpu_write_gp0(0x20000000u);
    for (u32 i = 0; i < 3; ++i) {
        gpu_set_gp0_source(0x80020000u + 4 * i);
        gpu_write_gp0(0);
    }
    EXPECT_EQ(gp0_cmd_source_addr, 0x80010000u);
}

TEST_F(Gp0Test, UnknownCommandsAreCountedNoOps) {
    const u32 before = gpu_get_opcode_count(0xF3);
    gp0({0xF3123456u});
    EXPECT_EQ(gp0_state, 0u);
    EXPECT_EQ(gpu_get_opcode_count(0xF3), before + 1);
    // 0x1F raises the GPU interrupt flag (GPUSTAT bit 24); GP1(02h) acknowledges it.
    gp0({0x1F000000u});
    EXPECT_TRUE(gpu_read_gpustat() & (1u << 24));
    gpu_write_gp1(0x02000000u);
    EXPECT_FALSE(gpu_read_gpustat() & (1u << 24));
    // The stream carries on normally.
    gp0({0xE1000003u});
    EXPECT_EQ(gpu_read_gpustat() & 0xF, 3u);
}

TEST_F(Gp0Test, TriangleSizeLimit) {
    open_draw_area();
    gp0({0x20000000u, 0x00000000u, 0x000003FFu, 0x00100000u});  // 1,023 wide
    EXPECT_EQ(gpu_record_count(kGrDrawFlatTriangle), 1);
    gpu_record_clear();
    gp0({0x20000000u, 0x00000600u, 0x00000200u, 0x00100200u});  // -512..512: 1,024 wide
    EXPECT_EQ(gpu_record_count(kGrDrawFlatTriangle), 0);
}

TEST_F(Gp0Test, QuadDrawsOnlyTheHalfWithinLimits) {
    open_draw_area();
    // P0 far left: half (P0, P1, P2) is 1,024 wide; half (P1, P2, P3) is 1,000 wide.
    gp0({0x28000000u, 0x00000600u, 0x000003E8u, 0x00100000u, 0x001003E8u});
    ASSERT_EQ(gpu_record_count(kGrDrawFlatTriangle), 1);
    const GrRecord* t = gpu_record_last(kGrDrawFlatTriangle);
    EXPECT_EQ(t->a[0], 1000);  // P1
    EXPECT_EQ(t->a[2], 0);     // P2
}

TEST_F(Gp0Test, RectangleSizes) {
    open_draw_area();
    gp0({0x60000000u, 0x00000000u, 0x00010400u});  // flat, width 0x400 -> 1,023
    ASSERT_EQ(gpu_record_count(kGrDrawFlatRect), 1);
    EXPECT_EQ(gpu_record_last(kGrDrawFlatRect)->a[2], 1023);
    gp0({0x60000000u, 0x00000000u, 0x00000010u});  // height 0: nothing
    EXPECT_EQ(gpu_record_count(kGrDrawFlatRect), 1);
    gp0({0x64000000u, 0x00000000u, 0x00000000u, 0x00010400u});  // textured 0x400 -> 0: nothing
    EXPECT_EQ(gpu_record_count(kGrDrawTexturedRect) + gpu_record_count(kGrDrawTexturedRectScaled), 0);
    // A 16 x 16 flat sprite outside the drawing area still reaches the back end.
    gp0({0xE3000000u, 0xE4000000u | 10u << 10 | 10u});
    gp0({0x78000000u, 0x01000100u});
    EXPECT_EQ(gpu_record_count(kGrDrawFlatRect), 2);
}

TEST_F(Gp0Test, VertexAndOffsetSignExtension) {
    open_draw_area();
    gp0({0xE5000800u});
    GpuDrawArea a;
    gpu_get_draw_area(&a);
    EXPECT_EQ(a.offset_x, 0);
    EXPECT_EQ(a.offset_y, 1);
    gp0({0xE53FFFFFu});
    gpu_get_draw_area(&a);
    EXPECT_EQ(a.offset_x, -1);
    EXPECT_EQ(a.offset_y, -1);
    gp0({0xE5000000u});
    gpu_record_clear();
    gp0({0x40000000u, 0x000007FFu, 0x00000400u});  // x = -1 and x = -1024
    ASSERT_EQ(gpu_record_count(kGrDrawLine), 0);    // entirely left of the drawing area
    gp0({0x40000000u, 0x000007FFu, 0x00000005u});
    ASSERT_EQ(gpu_record_count(kGrDrawLine), 1);
    EXPECT_EQ(gpu_record_last(kGrDrawLine)->a[0], -1);
}

TEST_F(Gp0Test, DrawModeAndTexturePage) {
    open_draw_area();
    // E1's bit 11 and a textured polygon's page bit 11 are the texture-disable bit, GPUSTAT bit
    // 15, while GP1(09h) allows it, and write 0 while it does not; taking the permission away
    // keeps the bit until the next write (the console's GPUSTAT as the GP0(E1h), texture page
    // attribute and GP1(09h) documentation describes).
    enum Write { none, e1, triangle };
    const struct {
        int gp1_09;  // -1: no GP1(09h) before the write
        Write write;
        u32 bits;  // the E1 word's, or the triangle's page attribute
        u32 bit15;
    } steps[] = {{-1, e1, 0x800, 0},       {1, e1, 0x800, 1u << 15},   {0, none, 0, 1u << 15},
                 {-1, e1, 0x800, 0},       {1, triangle, 0x800, 1u << 15}, {-1, triangle, 0, 0},
                 {-1, e1, 0xFFF, 1u << 15}, {-1, e1, 0, 0}};
    int step = 0;
    for (const auto& s : steps) {
        if (s.gp1_09 >= 0) gpu_write_gp1(0x09000000u | static_cast<u32>(s.gp1_09));
        if (s.write == e1) gp0({0xE1000000u | s.bits});
        if (s.write == triangle) gp0({0x24808080u, 0, 0, 0x00000010u, s.bits << 16, 0x00100000u, 0});
        EXPECT_EQ(gpu_read_gpustat() & (1u << 15), s.bit15) << "step " << step;
        ++step;
    }
    gpu_write_gp1(0x09000000u);
    gp0({0xE1000000u});
    // An opaque textured triangle whose page selects blend mode 2 leaves the mode at 2.
    const u32 page = 2u << 5;
    gp0({0x24808080u, 0x00000000u, 0x00000000u, 0x00000010u, page << 16, 0x00100000u, 0});
    EXPECT_EQ(semi_transparency, 2u);
    gpu_record_clear();
    gp0({0x62000000u, 0x00000000u, 0x00040004u});  // semi-transparent flat rectangle
    const GrRecord* s = gpu_record_last(kGrSetSemiTransparency);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->a[0], 1);
    EXPECT_EQ(s->a[1], 2);
}

TEST_F(Gp0Test, DrawModeFlipBitsMirrorTexturedRectangles) {
    // Texels step backwards on a flipped axis: the console's X flip reads column i at u + 1 - i,
    // its Y flip row j at v - j, so the texture range is [u + 1, u + 1 - w) x [v, v - h).
    struct Case {
        u32 flip;  // draw mode bits 12 and 13
        int u0, u1, v1;
    } const cases[] = {{1, 41, 41 - 20, 60 + 10}, {2, 40, 40 + 20, 60 - 10}, {3, 41, 41 - 20, 60 - 10}};
    for (const Case& c : cases) {
        open_draw_area();
        gp0({0xE1000000u | c.flip << 12});
        gp0({0x65808080u, 0x00050005u, 60u << 8 | 40u, 10u << 16 | 20u});  // 20 x 10 at (5, 5)
        gp0({0x7D808080u, 0x00400040u, 60u << 8 | 40u});                    // 16 x 16 sprite
        ASSERT_EQ(gpu_record_count(kGrDrawTexturedRect), 0) << c.flip;
        ASSERT_EQ(gpu_record_count(kGrDrawTexturedRectScaled), 2) << c.flip;
        const GrRecord* r = gpu_record_last(kGrDrawTexturedRectScaled);
        EXPECT_EQ(r->a[4], c.u0);
        EXPECT_EQ(r->a[5], 60);
        EXPECT_EQ(r->a[6], c.flip & 1 ? 41 - 16 : 40 + 16) << c.flip;
        EXPECT_EQ(r->a[7], c.flip & 2 ? 60 - 16 : 60 + 16) << c.flip;
        gpu_record_clear();
        gp0({0x65808080u, 0x00050005u, 60u << 8 | 40u, 10u << 16 | 20u});
        r = gpu_record_last(kGrDrawTexturedRectScaled);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->a[4], c.u0) << c.flip;
        EXPECT_EQ(r->a[6], c.u1) << c.flip;
        EXPECT_EQ(r->a[7], c.v1) << c.flip;
    }
    // Clearing the bits draws plain rectangles again.
    open_draw_area();
    gp0({0xE1000000u});
    gp0({0x65808080u, 0x00050005u, 60u << 8 | 40u, 10u << 16 | 20u});
    EXPECT_EQ(gpu_record_count(kGrDrawTexturedRect), 1);
    EXPECT_EQ(gpu_record_count(kGrDrawTexturedRectScaled), 0);
}

TEST_F(Gp0Test, MirroredTexturedQuadIsScaledRectangle) {
    open_draw_area();
    // Axis-aligned 16 x 16 quad, u running 16 -> 0 left to right.
    gp0({0x2C808080u, 0x00000000u, 0x00000010u, 0x00000010u, 0x00000000u, 0x00100000u, 0x00001010u,
         0x00100010u, 0x00001000u});
    EXPECT_EQ(gpu_record_count(kGrDrawTexturedTriangle), 0);
    ASSERT_EQ(gpu_record_count(kGrDrawTexturedRectScaled), 1);
    const GrRecord* r = gpu_record_last(kGrDrawTexturedRectScaled);
    EXPECT_EQ(r->a[2], 16);
    EXPECT_EQ(r->a[4], 16);  // u at the left edge
    EXPECT_EQ(r->a[6], 0);   // u at the right edge
}

}  // namespace
