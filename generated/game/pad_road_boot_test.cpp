// The game's pad library booted through the substitute BIOS: the controller set-up puts the pad
// element on the kernel's priority-2 chain and the kernel's interrupt dispatch runs the polling
// cycle on every vertical blank, on the real serial port, root counter 2, interrupt controller
// and pads (generated/game/guest/pad_road_driver.c). Nothing of the game is stood in.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/test/pad_library_words.h"
#include "generated/test/boot_road_util.h"
#include "runtime/bus/video_timing.h"
#include "runtime/devices/sio.h"

namespace game_pad_road_boot_test {

namespace {

enum { R_SET_UP, R_START, R_DONE = 14, R_STOP };
constexpr u32 k_pad_road_handler = 0x000253A4u, k_pad_road_buf1 = 0x80120000u, k_pad_road_buf2 = 0x80120100u;
constexpr u32 k_pad_road_rec2 = pad_test::k_pad_ports + pad_test::k_pad_port_size;

struct PadRoadBlank {
    u16 held;    // the buttons held during the frame
    u8 buf[4];   // the game's buffer of port 1 at the frame's end
    u8 buf2[8];  // port 2's
};
struct PadRoadSeen {
    std::vector<PadRoadBlank> blanks;
    u32 frame = 0;
    bool running = false;  // the element's handler has run
    u32 frames = 26;       // frames the test watches
    std::vector<u8> steps2;  // port 2's configuration steps as the handler's entries saw them
};
PadRoadSeen g_pad_road;

u16 pad_road_buttons(u32 blank) { return blank < 16 ? 0xBFF7 : blank < 20 ? 0xFFFE : 0x7FFF; }

class PadRoadBoot : public boot_road::BootRoad {
protected:
    void SetUp() override {
        BootRoad::SetUp();
        g_pad_road = {};
        boot_road::g_dispatch_cap = 400000000;
        sio_set_pad_connected(0, 1);
        sio_set_pad_type(0, PAD_TYPE_DIGITAL, 0x80, 0x80, 0x80, 0x80);
        sio_set_pad_connected(1, 0);
        boot_road::g_watch = [](CPUState*, u32 phys) {
            if (phys == k_pad_road_handler) {
                g_pad_road.running = true;
                const u8 step = psx_read_byte(k_pad_road_rec2 + pad_test::pad_port::cfg_step);
                if (g_pad_road.steps2.empty() || g_pad_road.steps2.back() != step) g_pad_road.steps2.push_back(step);
            }
            if (!g_pad_road.running) return;
            // A frame's worth of guest cycles holds one vertical blank.
            const u32 frame = static_cast<u32>(psx_get_cycle_count() / g_psx_vblank_cycles);
            if (frame == g_pad_road.frame) return;
            g_pad_road.frame = frame;
            if (!g_pad_road.blanks.empty()) {
                PadRoadBlank& b = g_pad_road.blanks.back();
                for (u32 i = 0; i < 4; ++i) b.buf[i] = psx_read_byte(k_pad_road_buf1 + i);
                for (u32 i = 0; i < 8; ++i) b.buf2[i] = psx_read_byte(k_pad_road_buf2 + i);
            }
            const u32 n = static_cast<u32>(g_pad_road.blanks.size());
            if (n == g_pad_road.frames) {
                psx_write_word(0x80180000u + 4 * R_STOP, 1);
                return;
            }
            g_pad_road.blanks.push_back({pad_road_buttons(n), {}, {}});
            sio_set_pad_state_slot(0, pad_road_buttons(n));
        };
    }
    bool boot_driver() {
        std::vector<u8> exe = boot_road::game_with_driver(HALCYNE_GUEST_GAME_PAD_ROAD_DRIVER_EXE);
        EXPECT_FALSE(exe.empty());
        const auto cue = boot_road::make_disc(
            "game_pad_road", {{"SYSTEM.CNF", boot_road::text("BOOT = cdrom:\\PADROAD.EXE;1\r\n")}, {"PADROAD.EXE", exe}});
        return boot(cue);
    }
    void TearDown() override {
        sio_set_pad_connected(0, 0);
        sio_set_pad_connected(1, 0);
        sio_set_pad_analog(1, 0, 0x80, 0x80, 0x80, 0x80);
        BootRoad::TearDown();
    }
};

// A digital pad in port 1 and nothing in port 2: from the first frame on the game's buffer holds
// the pad's reply, 00 41 and the buttons held during that frame, and follows them frame by frame.
TEST_F(PadRoadBoot, TheKernelsChainRunsTheCycleEveryBlankAndTheBufferFollowsTheButtons) {
    ASSERT_TRUE(boot_driver()) << "the driver did not reach its end";
    EXPECT_EQ(result(R_DONE), 0x600Du);
    EXPECT_EQ(result(R_START), 1u);
    ASSERT_EQ(g_pad_road.blanks.size(), 26u);
    EXPECT_EQ(g_pad_road.blanks.back().buf2[0], 0xFFu) << "nothing answered in port 2";
    const auto& v = g_pad_road.blanks;
    EXPECT_EQ(std::vector<u8>(v[0].buf, v[0].buf + 4), (std::vector<u8>{0x00, 0x41, 0xF7, 0xBF})) << "after the first blank";
    for (size_t n = 0; n < v.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(std::vector<u8>(v[n].buf, v[n].buf + 4),
                  (std::vector<u8>{0x00, 0x41, static_cast<u8>(v[n].held), static_cast<u8>(v[n].held >> 8)}));
    }
}

// An analog pad in port 2: the library walks it through the configuration sequence (the probe,
// the table reading, out again) and then reads its analog replies.
TEST_F(PadRoadBoot, AnAnalogPadIsWalkedThroughTheConfigurationFromTheKernelsChain) {
    sio_set_pad_connected(1, 1);
    sio_set_pad_analog(1, 1, 0x11, 0x22, 0x33, 0x44);
    g_pad_road.frames = 20;
    ASSERT_TRUE(boot_driver()) << "the driver did not reach its end";
    ASSERT_EQ(g_pad_road.blanks.size(), 20u);
    EXPECT_EQ(g_pad_road.steps2, (std::vector<u8>{0, 1, 2, 3, 4, 2, 3, 4, 0xFE, 0xFF}));
    const PadRoadBlank& last = g_pad_road.blanks.back();
    EXPECT_EQ(last.buf2[1], 0x73u) << "the analog reply";
    EXPECT_EQ(std::vector<u8>(last.buf2 + 4, last.buf2 + 8), (std::vector<u8>{0x33, 0x44, 0x11, 0x22}));
}

}  // namespace

}  // namespace game_pad_road_boot_test
