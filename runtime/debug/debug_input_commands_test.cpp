// The debug input overrides as the game sees them: commands over the loopback client set them,
// the real host frame (headless) reads them once per frame and hands them to pad sampling; and
// the bulk RAM write with its refusals, each of which leaves RAM as it was.
#include <gtest/gtest.h>

#include <string>

#include "psx_cpu.h"
#include "runtime/board/test/machine_test_fixture.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/run_mode.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_input.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/test/debug_server_test_util.h"
#include "runtime/devices/sio.h"
#include "runtime/frame/host_frame.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/session/savestate_frontend.h"

namespace {

// Sends input commands over the loopback client, runs headless host frames and looks at what
// arrives at the pads. A command fills the override globals, frame() makes the host frame consume
// them, and the result is read from the frame's port-1 word or from the SIO getters. Button words
// are active-low, so 0xFFFE means one button pressed. The overrides and the route table are
// process globals, so they are cleared after a test. The bulk write test uses the same session but
// no frames.
struct DebugInputTest : psx_test::MachineTest, DbgsrvSession {
    CPUState cpu{};
    void SetUp() override {
        psx_test::MachineTest::SetUp();
        g_headless = 1;
        gr_set_backend(0);
        debug_cpu_ptr = &cpu;
        start_server();
    }
    void TearDown() override {
        // The overrides are cleared by command, so this has to happen before the server stops.
        call("\"cmd\":\"clear_input\"");
        call("\"cmd\":\"input_route_clear\"");
        stop_server();
        debug_cpu_ptr = nullptr;
        s_frame_count = 0;
        g_headless = 0;
        psx_test::MachineTest::TearDown();
    }
    // One host frame; the port-1 word it handed to pad sampling (-1 none).
    int frame() {
        // A call made just to read the word also spends a frame of a counted override or route
        // step.
        HostFrameResult r{};
        sdl_vblank_present_body(&r);
        return r.port1_override;
    }
    std::string ok(int id) const { return "{\"id\":" + std::to_string(id) + ",\"ok\":true}\n"; }
    // The id is fixed at 1, so a request compared with this text must send id 1 itself.
    std::string fail(const std::string& error) const { return "{\"id\":1,\"ok\":false,\"error\":\"" + error + "\"}\n"; }
    void append(int frames, int buttons) {
        const std::string got = call("\"cmd\":\"input_route_append\",\"id\":1,\"frames\":" + std::to_string(frames) +
                                     ",\"buttons\":" + std::to_string(buttons));
        // A search limited to position 0 is a prefix test; the step count that follows is left
        // open. A failed ASSERT here leaves only this helper, and the test goes on.
        ASSERT_EQ(got.rfind("{\"id\":1,\"ok\":true,\"steps\":", 0), 0u) << got;
    }
};

TEST_F(DebugInputTest, ACountedPressAndARouteExpireByTheFramesTheGameSaw) {
    EXPECT_EQ(call("\"cmd\":\"press\",\"id\":1,\"buttons\":65534,\"frames\":3"), ok(1));
    // The count goes 3, 2, 1, 0. The word is read before the count drops, so the third frame still
    // gets it, and the fourth finds -1.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(), 0xFFFE) << "frame " << i;
    EXPECT_EQ(frame(), -1);

    // Two steps: the first word twice, the second once, then the plain state (a held word).
    append(2, 0xEFFF);
    append(1, 0xBFFF);
    // A step of 0 frames must be refused: route_word() moves on only when a positive remainder
    // reaches 0, so such a step would never end.
    EXPECT_EQ(call("\"cmd\":\"input_route_append\",\"id\":1,\"frames\":0,\"buttons\":1"), fail("frames must be positive"));
    EXPECT_EQ(call("\"cmd\":\"input_route_append\",\"id\":1,\"frames\":1"), fail("buttons must be a 16-bit pad word"));
    // No frame count is given, so this word is held until something clears it. It is the state the
    // route start below has to remove.
    EXPECT_EQ(call("\"cmd\":\"set_input\",\"id\":1,\"buttons\":\"7FFF\""), ok(1));
    const std::string start = call("\"cmd\":\"input_route_start\",\"id\":1");
    EXPECT_EQ(start, "{\"id\":1,\"ok\":true,\"steps\":2,\"port\":1,\"waiting_for_load\":false,\"start_frame\":" +
                         std::to_string(s_frame_count) + "}\n\n");
    // Steps cannot be added while a route plays.
    EXPECT_EQ(call("\"cmd\":\"input_route_append\",\"id\":1,\"frames\":1,\"buttons\":1"), fail("input route is active"));
    EXPECT_EQ(debug_server_input_override_active(), 1);
    // The first step has 2 frames left and drops to 1, then 0, which loads the second step with
    // its 1 frame. The third call uses that up, the index reaches the count of 2, and the route
    // switches itself off.
    EXPECT_EQ(frame(), 0xEFFF);
    EXPECT_EQ(frame(), 0xEFFF);
    EXPECT_EQ(frame(), 0xBFFF);
    EXPECT_EQ(frame(), -1) << "starting the route cleared the held word";
    EXPECT_EQ(debug_server_input_override_active(), 0);
}

TEST_F(DebugInputTest, RouteStartsOnPortTwoAfterALoadAndAtAFrame) {
    append(1, 0xFFFE);
    append(1, 0xFFFD);
    // Port 2 plays without counting as a port-1 override.
    ASSERT_EQ(call("\"cmd\":\"input_route_start\",\"id\":1,\"port\":2").rfind("{\"id\":1,\"ok\":true", 0), 0u);
    // The active check looks at port 1 overrides and counts a route only when it plays on port 1.
    EXPECT_EQ(debug_server_input_override_active(), 0);
    EXPECT_EQ(frame(), -1);
    // Pad slots count from 0, so port 2 is slot 1.
    EXPECT_EQ(sio_get_pad_buttons_slot(1), 0xFFFE);
    frame();
    EXPECT_EQ(sio_get_pad_buttons_slot(1), 0xFFFD);

    // Waiting for a load: nothing until the load completes, then the route from its first step.
    EXPECT_EQ(call("\"cmd\":\"input_route_start\",\"id\":1,\"after_load\":1"),
              "{\"id\":1,\"ok\":true,\"steps\":2,\"port\":1,\"waiting_for_load\":true,\"start_frame\":0}\n\n");
    // While waiting, route_word() returns before it touches the remainder, so these frames cost
    // the route nothing.
    EXPECT_EQ(frame(), -1);
    EXPECT_EQ(frame(), -1);
    // Calling the load hook directly stands for a finished load and releases the route. The steps
    // are the ones appended at the top: a route that has played out keeps its table and can be
    // started again.
    psx_frontend_on_savestate_loaded();
    EXPECT_EQ(frame(), 0xFFFE);
    EXPECT_EQ(frame(), 0xFFFD);
    EXPECT_EQ(frame(), -1);

    EXPECT_EQ(call("\"cmd\":\"input_route_start\",\"id\":1,\"after_load\":1,\"at_frame\":100"),
              fail("after_load must be 0 or 1 and cannot combine with at_frame"));
    EXPECT_EQ(call("\"cmd\":\"input_route_start\",\"id\":1,\"after_load\":2"),
              fail("after_load must be 0 or 1 and cannot combine with at_frame"));
    EXPECT_EQ(call("\"cmd\":\"input_route_start\",\"id\":1,\"port\":3"), fail("port must be 1 or 2"));
    // A frame already passed starts at once; a later one waits for it.
    const u64 now = s_frame_count;
    // A start frame that has passed is raised to the current count, and the reply reports that
    // raised value.
    EXPECT_EQ(call("\"cmd\":\"input_route_start\",\"id\":1,\"at_frame\":1"),
              "{\"id\":1,\"ok\":true,\"steps\":2,\"port\":1,\"waiting_for_load\":false,\"start_frame\":" +
                  std::to_string(now) + "}\n\n");
    EXPECT_EQ(frame(), 0xFFFE);
    EXPECT_EQ(frame(), 0xFFFD);
    // The host frame advances the counter before it asks for input. From a count of N the calls
    // below see N + 1, N + 2 and N + 3, so a start at N + 3 gives two empty frames and plays on
    // the third.
    const int at = static_cast<int>(s_frame_count) + 3;
    EXPECT_EQ(call("\"cmd\":\"input_route_start\",\"id\":1,\"at_frame\":" + std::to_string(at)),
              "{\"id\":1,\"ok\":true,\"steps\":2,\"port\":1,\"waiting_for_load\":false,\"start_frame\":" +
                  std::to_string(at) + "}\n\n");
    EXPECT_EQ(frame(), -1);
    EXPECT_EQ(frame(), -1);
    EXPECT_EQ(frame(), 0xFFFE) << "frame " << s_frame_count;

    // The route still has its second step to play here; clearing stops it and empties the table.
    EXPECT_EQ(call("\"cmd\":\"input_route_clear\",\"id\":1"), ok(1));
    EXPECT_EQ(call("\"cmd\":\"input_route_start\",\"id\":1"), fail("input route is empty"));
    // The table is filled directly, which spares thousands of commands. With the count at 4095 the
    // next append takes the last slot, index 4095, and the one after it must be refused.
    for (u32 i = 0; i < k_input_route_capacity; ++i) s_input_route[i] = {1, 0xFFFF};
    s_input_route_count = k_input_route_capacity - 1;
    append(1, 0x1234);
    EXPECT_EQ(s_input_route[k_input_route_capacity - 1].buttons, 0x1234);
    EXPECT_EQ(call("\"cmd\":\"input_route_append\",\"id\":1,\"frames\":1,\"buttons\":1"), fail("input route is full"));
    // The refused append must leave the count alone, since the count is also the index of the next
    // write.
    EXPECT_EQ(s_input_route_count, k_input_route_capacity);
}

TEST_F(DebugInputTest, SticksPadTypeAndHostLayerReachThePadSample) {
    EXPECT_EQ(call("\"cmd\":\"set_input\",\"id\":1,\"buttons\":\"FFFB\",\"lx\":10,\"ly\":20,\"rx\":30,\"ry\":250"), ok(1));
    u32 packed = 0;
    EXPECT_EQ(debug_server_get_axis_override(&packed), 1);
    // lx is the lowest byte: 10, 20, 30 and 250 are 0x0A, 0x14, 0x1E and 0xFA, packed from the low
    // end up.
    EXPECT_EQ(packed, 0xFA1E140Au);
    frame();
    u8 sticks[4] = {};
    sio_get_pad_sticks(0, sticks);
    EXPECT_EQ(sticks[0], 10);
    EXPECT_EQ(sticks[1], 20);
    EXPECT_EQ(sticks[2], 30);
    EXPECT_EQ(sticks[3], 250);
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFFB);

    // The host layer presses its buttons on top of the pad word.
    EXPECT_EQ(call("\"cmd\":\"set_input\",\"id\":1,\"layer\":\"host\",\"buttons\":\"FFEF\",\"lt\":9"), ok(1));
    u16 host_buttons = 0;
    // rt starts at 7, so reading 0 afterwards proves that the getter wrote it. The null sticks
    // argument is skipped.
    u8 lt = 0, rt = 7;
    EXPECT_EQ(debug_server_get_host_pad(&host_buttons, nullptr, &lt, &rt), 1);
    EXPECT_EQ(host_buttons, 0xFFEF);
    EXPECT_EQ(lt, 9);
    EXPECT_EQ(rt, 0);
    frame();
    // Pressed bits are 0, so the two layers combine by AND: 0xFFFB & 0xFFEF = 0xFFEB, with both
    // buttons down.
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFEB);

    EXPECT_EQ(call("\"cmd\":\"clear_input\",\"id\":1"), ok(1));
    EXPECT_EQ(debug_server_get_axis_override(&packed), 0);
    EXPECT_EQ(debug_server_get_host_pad(nullptr, nullptr, nullptr, nullptr), 0);
    // Ports are 0 and 1 here. Any other number answers -1, the automatic setting, without indexing
    // the table.
    EXPECT_EQ(debug_server_get_pad_connected_override(2), -1);
    // 65535 presses nothing, so the connection override is what this command changes.
    EXPECT_EQ(call("\"cmd\":\"press\",\"id\":1,\"buttons\":65535,\"connected\":0,\"frames\":5"), ok(1));
    EXPECT_EQ(debug_server_get_pad_connected_override(0), 0);
    frame();
    EXPECT_EQ(sio_get_pad_connected(0), 0);
}

TEST_F(DebugInputTest, BulkWriteIsAllOrNothing) {
    // A known filler makes a stray write visible, both past the two bytes below and after the
    // refusals.
    for (u32 i = 0; i < 8; ++i) psx_host_write_byte(0x80010000u + i, 0xEE);
    EXPECT_EQ(call("\"cmd\":\"write_bulk\",\"id\":1,\"addr\":\"0x80010000\",\"hex\":\"12aB\""), ok(1));
    EXPECT_EQ(psx_read_byte(0x80010000u), 0x12u);
    EXPECT_EQ(psx_read_byte(0x80010001u), 0xABu);
    EXPECT_EQ(psx_read_byte(0x80010002u), 0xEEu) << "two bytes only";
    // A bare decimal address keeps its value.
    EXPECT_EQ(call("\"cmd\":\"write_bulk\",\"id\":1,\"addr\":65540,\"hex\":\"77\""), ok(1));
    // 65540 is 0x10004, which is offset 4 of the same block through another address. Read as hex
    // digits it would have landed elsewhere.
    EXPECT_EQ(psx_read_byte(0x80010004u), 0x77u);

    // The boundary cases depend on 2 MB of RAM: 2097151 is the last byte, so two bytes written
    // there would cross the end.
    ASSERT_EQ(g_psx_ram_size, 0x200000u);
    struct Case {
        const char* fields;
        const char* error;
    } const cases[] = {
        {"\"addr\":2097151,\"hex\":\"0102\"", "write outside contiguous main RAM"},
        {"\"addr\":\"0x1F800000\",\"hex\":\"01\"", "write outside contiguous main RAM"},
        {"\"addr\":\"0x80010000\",\"hex\":\"123\"", "hex must contain 1 to 1024 complete bytes"},
        {"\"addr\":\"0x80010000\",\"hex\":\"\"", "hex must contain 1 to 1024 complete bytes"},
        {"\"addr\":\"180010000\",\"hex\":\"12\"", "bad addr"},
        {"\"addr\":\"0x\",\"hex\":\"12\"", "bad addr"},
        {"\"addr\":\"8001G000\",\"hex\":\"12\"", "bad addr"},
        {"\"addr\":0123,\"hex\":\"12\"", "bad addr"},
        {"\"addr\":4294967296,\"hex\":\"12\"", "bad addr"},
        {"\"addr\":true,\"hex\":\"12\"", "bad addr"},
        {"\"hex\":\"12\"", "missing or invalid addr"},
        {"\"addr\":\"zz\"", "missing or invalid hex string"},
        {"\"addr\":\"0x80010000\",\"hex\":12", "missing or invalid hex string"},
        {"\"addr\":\"0x80010000\",\"hex\":\"1\\\"2\"", "missing or invalid hex string"},
        {"\"addr\":\"0x80010000\",\"hex\":\"5566zz\"", "bad hex"},
    };
    // After a refusal the block must still read 12 AB EE EE 77 EE EE EE. The "5566zz" case matters
    // most: its first two bytes are valid, so the whole text has to be decoded before anything is
    // stored.
    for (const Case& c : cases) {
        EXPECT_EQ(call("\"cmd\":\"write_bulk\",\"id\":1," + std::string(c.fields)), fail(c.error)) << c.fields;
        for (u32 i = 0; i < 8; ++i)
            EXPECT_EQ(psx_read_byte(0x80010000u + i), i == 0 ? 0x12u : i == 1 ? 0xABu : i == 4 ? 0x77u : 0xEEu)
                << c.fields;
    }
    // The last byte of RAM can be written; 1,024 bytes fit, 1,025 do not.
    EXPECT_EQ(call("\"cmd\":\"write_bulk\",\"id\":1,\"addr\":2097151,\"hex\":\"5A\""), ok(1));
    EXPECT_EQ(psx_read_byte(0x801FFFFFu), 0x5Au);
    EXPECT_EQ(call("\"cmd\":\"write_bulk\",\"id\":1,\"addr\":\"80020000\",\"hex\":\"" + std::string(2048, 'c') + "\""),
              ok(1));
    // 2048 digits are 1024 bytes, so the last one lands at 0x80020000 + 0x3FF.
    EXPECT_EQ(psx_read_byte(0x800203FFu), 0xCCu);
    EXPECT_EQ(call("\"cmd\":\"write_bulk\",\"id\":1,\"addr\":\"80030000\",\"hex\":\"" + std::string(2050, 'c') + "\""),
              fail("hex must contain 1 to 1024 complete bytes"));
}

}  // namespace
