// A small scene drawn by the GPU command processor on the software back end, fed GP0 packet by
// packet with each word's guest address as a DMA linked-list walk would, and compared with an
// image built from the console's drawing rules (runtime/gpu/test/gpu_sw_scene_ref.h).
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_internal.h"
#include "runtime/gpu/test/gpu_sw_scene_ref.h"

namespace {

using namespace sw_scene;

TEST(SwSceneTest, Gp0PacketListMatchesTheRules) {
    gr_set_backend(0);
    gpu_set_power_on_video_mode(0);
    gpu_init();
    sw_renderer_set_scale(1);
    sw_wide_configure(0, 0);
    u32 address = 0x00100000u;
    const auto scene = packets();
    ASSERT_EQ(scene.size(), static_cast<size_t>(SC_PACKETS));
    for (const auto& packet : scene) {
        address += 4;  // the list header word is not sent
        for (u32 w : packet) {
            gpu_set_gp0_source(address);
            gpu_write_gp0(w);
            address += 4;
        }
    }
    EXPECT_EQ(gp0_state, 0u);
    EXPECT_TRUE(region_equals("sw_scene", vram, 0, 0, kW, kH, expected_image()));
    // Nothing outside the drawing area: right of x 63 below the texture rows.
    for (int y = 16; y < kH; ++y)
        for (int x = kW; x < kW + 16; ++x) ASSERT_EQ(vram[y * 1024 + x], 0) << x << "," << y;
}

}  // namespace
