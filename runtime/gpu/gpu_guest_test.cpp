// The GPU guest program: the rasterizer's test scene linked into an ordering table and sent by
// a DMA linked-list walk, compared with the image built from the drawing rules.
#include "runtime/devices/test/device_guest_test_util.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/gpu_record_backend.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp_session.h"
#include "runtime/gpu/test/gpu_sw_scene_ref.h"
#include "runtime/gpu/test/gpu_plane_ref.h"

using namespace device_guest;

namespace {

// Result indices of runtime/gpu/guest/gpu_scene.c.
enum { R_PACKETS, R_OTC_CHCR, R_LIST_CHCR, R_LIST_MADR, R_GPUSTAT, R_DICR, R_OT_ADDRESS, R_READBACK };

class GpuGuest : public GuestMachine {
protected:
    void SetUp() override {
        GuestMachine::SetUp();
        sw_renderer_set_scale(1);
        sw_wide_configure(0, 0);
    }
};

TEST_F(GpuGuest, SceneSentByLinkedListMatchesTheRules) {
    ASSERT_EQ(run_program(HALCYNE_GUEST_GPU_SCENE_EXE), 0u);

    EXPECT_EQ(result(R_PACKETS), static_cast<u32>(SC_PACKETS));
    EXPECT_EQ(result(R_OTC_CHCR) & DMA_CHCR_BUSY, 0u);
    EXPECT_EQ(result(R_LIST_CHCR) & DMA_CHCR_BUSY, 0u);
    EXPECT_EQ(result(R_LIST_MADR), 0x00FFFFFFu) << "the walk ended at the table's end marker";
    EXPECT_NE(result(R_DICR) & (1u << (24 + 2)), 0u);
    EXPECT_NE(result(R_GPUSTAT) & (1u << 26), 0u);
    EXPECT_FALSE(dma_gpu_linked_list_active());
    EXPECT_EQ(gp0_state, 0u) << "no packet left half-sent";

    EXPECT_TRUE(region_equals("gpu_guest_scene", vram, 0, 0, sw_scene::kW, sw_scene::kH, sw_scene::expected_image()));
    for (int y = 16; y < sw_scene::kH; ++y)
        for (int x = sw_scene::kW; x < sw_scene::kW + 16; ++x) ASSERT_EQ(vram[y * 1024 + x], 0) << x << "," << y;
    // What the program read back through GPUREAD is row 44 as VRAM holds it.
    for (u32 i = 0; i < 8; ++i)
        EXPECT_EQ(result(R_READBACK + i), static_cast<u32>(vram[44 * 1024 + 2 * i]) | static_cast<u32>(vram[44 * 1024 + 2 * i + 1]) << 16) << i;
}

// Colours and texel coordinates from each triangle's plane, through GP0 on the whole machine:
// the expected pixels come from the exact plane and the coverage rule, not from the rasterizer.
TEST_F(GpuGuest, TrianglesTakeTheirPlanesColoursAndTexels) {
    ASSERT_EQ(run_program(HALCYNE_GUEST_GPU_PLANE_EXE), 0u);
    const std::vector<u16> want = gp_plane_expected();
    // The one-texel quad turns to its second texel half-way along.
    EXPECT_EQ(want[10 * 1024 + 107], GP_TEXEL(0, 0));
    EXPECT_EQ(want[10 * 1024 + 108], GP_TEXEL(1, 0));
    std::vector<u16> region;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x) region.push_back(want[static_cast<size_t>(y) * 1024 + x]);
    EXPECT_TRUE(region_equals("gpu_guest_plane", vram, 0, 0, 256, 128, region));
}

// Flipped textured rectangles and a shaded polyline of runtime/gpu/guest/gpu_rect_line.c. The
// console's X flip reads column i at u + 1 - i, its Y flip row j at v - j (the gpu-texture-flip
// dump); a shaded line steps the 8-bit channels of its 24-bit colours (the gpu-lines dump: green
// reaches 3 at the fourth pixel of a 32-pixel red-to-green line, which 5-bit colours widened to
// 248 reach one pixel later).
TEST_F(GpuGuest, FlippedRectanglesAndShadedPolylinesReadLikeTheConsole) {
    ASSERT_EQ(run_program(HALCYNE_GUEST_GPU_RECT_LINE_EXE), 0u);
    auto red = [](int k) { return static_cast<u16>(k + 1); };         // texture row 0, column k
    auto green = [](int k) { return static_cast<u16>((k + 1) << 5); }; // texture row 1, column k
    struct Case {
        const char* name;
        int y;
        u16 want[2][4];  // rows j = 0, 1; columns i = 0..3
    } const cases[] = {
        // u = 4, v = 0, X flip: texel 5 - i of rows 0 and 1.
        {"x", 10, {{red(5), red(4), red(3), red(2)}, {green(5), green(4), green(3), green(2)}}},
        // u = 4, v = 1, Y flip: texel 4 + i of rows 1 and 0.
        {"y", 20, {{green(4), green(5), green(6), green(7)}, {red(4), red(5), red(6), red(7)}}},
        // Both: texel 5 - i of rows 1 and 0.
        {"xy", 30, {{green(5), green(4), green(3), green(2)}, {red(5), red(4), red(3), red(2)}}},
    };
    for (const Case& c : cases)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(vram[(c.y + j) * 1024 + i], c.want[j][i]) << c.name << " column " << i << " row " << j;

    // Red to green over 32 steps on row 40: (5-bit red, green) at pixel i.
    struct Point {
        int i, r, g;
    } const points[] = {{0, 31, 0}, {1, 30, 1}, {2, 29, 2}, {3, 28, 3}, {7, 24, 7}, {16, 16, 16}, {31, 1, 30}};
    for (const Point& p : points) {
        const u16 px = vram[40 * 1024 + p.i];
        EXPECT_EQ(px & 31, p.r) << "pixel " << p.i;
        EXPECT_EQ(px >> 5 & 31, p.g) << "pixel " << p.i;
        EXPECT_EQ(px >> 10 & 31, 0) << "pixel " << p.i;
    }
    // The polyline's last segment, green back to red, ends at (32, 41) in red.
    EXPECT_EQ(vram[40 * 1024 + 32], 31 << 5);
    EXPECT_EQ(vram[41 * 1024 + 32], 31);
}

// The session arms geometry correction; a vertex projected with a fraction reaches the renderer
// as the unclamped 16.16 position through the SWC2 store, the packet in RAM and the DMA walk.
TEST_F(GpuGuest, ProjectedVertexArrivesAsAPreciseTriangle) {
    gr_set_backend_table(&GPU_RECORD_BACKEND);
    PsxPgxpSettings settings{};
    settings.geometry = 1;
    PsxPgxpArmResult armed{};
    psx_pgxp_session_arm(&armed, &settings, nullptr);
    ASSERT_EQ(armed.geometry, 1u);
    gpu_record_clear();

    const u32 r = run_program(HALCYNE_GUEST_GPU_PRECISE_EXE);
    PsxPgxpSettings off{};
    psx_pgxp_session_arm(&armed, &off, nullptr);
    gr_set_backend_table(nullptr);
    ASSERT_EQ(r, 0u);

    EXPECT_EQ(result(0), 145u << 16 | 210u) << "the GTE's own screen word";
    EXPECT_EQ(result(1), result(0)) << "stored into the packet by SWC2";
    ASSERT_EQ(gpu_record_count(kGrDrawFlatTriangle), 1);
    const GrRecord* p = gpu_record_last(kGrSetPreciseTriangle);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->a[0], 1);
    EXPECT_NEAR(p->a[1] / 65536.0, 210.5, 0.01);
    EXPECT_NEAR(p->a[2] / 65536.0, 145.5, 0.01);
    EXPECT_NE(p->a[1] & 0xFFFF, 0) << "the fraction survived";
    EXPECT_EQ(p->a[3], 260 * 65536);
    EXPECT_EQ(p->a[4], 150 * 65536);
    EXPECT_EQ(p->a[5], 215 * 65536);
    EXPECT_EQ(p->a[6], 190 * 65536);
}

}  // namespace
