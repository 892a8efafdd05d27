// Guest inspection commands on a powered machine: the GTE registers, the kernel's event control
// blocks read from RAM, the saved-register trace search, the event-stepping switch and the
// save-state panel's picture written as a PNG into the debug output folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "psx_cpu.h"
#include "psx_cycles.h"
#include "runtime/board/test/machine_test_fixture.h"
#include "runtime/bus/bus.h"
#include "runtime/debug/debug_output.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/debug/test/debug_server_test_util.h"
#include "runtime/savestate/savestate_menu.h"

namespace {

// Asks the server for guest state that the test has planted beforehand in the CPU registers, in
// RAM or in the trace ring, and compares the JSON answers. put_word() lays out kernel data in RAM,
// and debug_sreg_trace_append() feeds the trace. The fixture starts without a CPU pointer, so a
// test that needs registers must set debug_cpu_ptr itself. The picture test leaves the ring and
// RAM alone and checks the written file byte by byte.
struct DebugInspectTest : psx_test::MachineTest, DbgsrvSession {
    CPUState cpu{};
    void SetUp() override {
        psx_test::MachineTest::SetUp();
        debug_cpu_ptr = nullptr;
        start_server();
    }
    void TearDown() override {
        stop_server();
        // The pointer may refer to this fixture's cpu, which is about to be destroyed.
        debug_cpu_ptr = nullptr;
        // The stepping switch and the output folder are process settings, so they return to their
        // defaults for the next test.
        g_event_step_conservative = 0;
        debug_output_set_folder(nullptr);
        psx_test::MachineTest::TearDown();
    }
    // Stores the low byte first, as the little-endian guest reads it: 0x80030000 becomes 00 00 03
    // 80.
    void put_word(u32 addr, u32 v) {
        for (u32 i = 0; i < 4; ++i) psx_host_write_byte(addr + i, (v >> (8 * i)) & 0xFFu);
    }
    std::string fail(const char* error) const { return std::string("{\"id\":1,\"ok\":false,\"error\":\"") + error + "\"}\n"; }
};

TEST_F(DebugInspectTest, GteRegistersControlFirst) {
    // Both commands refuse while the CPU pointer is null, so these two checks must come before it
    // is set.
    EXPECT_EQ(call("\"cmd\":\"gte_state\",\"id\":1"), fail("no cpu"));
    EXPECT_EQ(call("\"cmd\":\"evcb_snapshot\",\"id\":1"), fail("no cpu ptr"));
    // Each value carries its bank and index, so a swapped bank or a shifted register would show:
    // control register 31 must read 0xC000001F.
    for (u32 i = 0; i < 32; ++i) {
        cpu.cop2_data[i] = 0xD0000000u + i;
        cpu.cop2_ctrl[i] = 0xC0000000u + i;
    }
    debug_cpu_ptr = &cpu;
    cJSON* j = ask("\"cmd\":\"gte_state\",\"id\":1");
    EXPECT_EQ(dbgsrv_num(j, "gte_exec"), 0);
    ASSERT_EQ(cJSON_GetArraySize(dbgsrv_get(j, "gte_ctrl")), 32);
    EXPECT_STREQ(cJSON_GetArrayItem(dbgsrv_get(j, "gte_ctrl"), 31)->valuestring, "0xC000001F");
    EXPECT_STREQ(cJSON_GetArrayItem(dbgsrv_get(j, "gte_data"), 0)->valuestring, "0xD0000000");
    cJSON_Delete(j);
}

TEST_F(DebugInspectTest, EventControlBlocksAreReadFromTheKernelTable) {
    debug_cpu_ptr = &cpu;
    cpu.gpr[4] = 0xA0;
    cpu.gpr[2] = 0x22;
    // The command finds the table through RAM: its base is the word at 0x80000120 and its size in
    // bytes the word at 0x80000124.
    put_word(0x80000120u, 0x80030000u);
    put_word(0x80007514u, 77);
    psx_host_write_byte(0x8000755Au, 0x5A);
    // Forty entries of seven words are filled, more than the 32 that are reported, so the limit
    // seen below does not come from running out of data.
    for (u32 i = 0; i < 40 * 7; ++i) put_word(0x80030000u + 4 * i, 0xE0000000u + i);
    struct Case {
        u32 size, entries;
    } const cases[] = {{20, 0}, {28, 1}, {923, 32}, {5000, 32}};
    for (const Case& c : cases) {
        // An entry takes 28 bytes and partial ones are dropped: 20 gives 0, 28 gives 1, and 923 /
        // 28 gives 32. 5000 bytes would hold 178 entries and is capped at 32.
        put_word(0x80000124u, c.size);
        std::string raw;
        cJSON* j = ask("\"cmd\":\"evcb_snapshot\",\"id\":1", &raw);
        const cJSON* s = dbgsrv_get(j, "snapshot");
        EXPECT_EQ(dbgsrv_num(s, "entry_count"), c.entries) << c.size;
        EXPECT_EQ(cJSON_GetArraySize(dbgsrv_get(s, "entries")), static_cast<int>(c.entries)) << c.size;
        EXPECT_EQ(dbgsrv_str(s, "evcb_base"), "0x80030000");
        EXPECT_EQ(dbgsrv_num(s, "counter_7514"), 77);
        EXPECT_EQ(dbgsrv_str(s, "flag_755A"), "0x0000005A");
        EXPECT_EQ(dbgsrv_str(s, "tag"), "entry");
        EXPECT_EQ(dbgsrv_str(s, "a0"), "0x000000A0");
        if (c.entries > 1) {
            // Entry 1 starts at word 7, hence 0xE0000007.
            EXPECT_EQ(dbgsrv_str(cJSON_GetArrayItem(dbgsrv_get(s, "entries"), 1), "class"), "0xE0000007");
        }
        cJSON_Delete(j);
    }
    // A table near the end of RAM stops at its last whole entry.
    put_word(0x80000120u, 0x801FFFD0u);
    // From 0x801FFFD0 to the end of RAM there are 48 bytes, room for one entry of 28, although the
    // size word claims 5000.
    put_word(0x80000124u, 5000);
    cJSON* j = ask("\"cmd\":\"evcb_snapshot\",\"id\":1");
    EXPECT_EQ(dbgsrv_num(dbgsrv_get(j, "snapshot"), "entry_count"), 1);
    cJSON_Delete(j);
    // No walk has been stored, so even a huge count gives an empty list and not an error.
    j = ask("\"cmd\":\"evcb_walk_dump\",\"id\":1,\"count\":99999");
    EXPECT_EQ(dbgsrv_num(j, "shown"), 0);
    EXPECT_EQ(cJSON_GetArraySize(dbgsrv_get(j, "snapshots")), 0);
    cJSON_Delete(j);
}

TEST_F(DebugInspectTest, SavedRegisterTraceSearch) {
    // Sequence numbers run on through the process, so the matches are expected relative to this
    // start. The empty answer can be checked only while nothing has been appended.
    const u64 seq0 = s_sreg_trace_seq;
    if (seq0 == 0) {
        EXPECT_EQ(call("\"cmd\":\"sreg_trace_find\",\"id\":1"),
                  "{\"id\":1,\"ok\":true,\"found\":false,\"total\":0,\"entries\":[]}\n");
    }
    // Even records belong to thread 0x80002000 and odd ones to 0x80001000. Records 6 and 8 are
    // yields, and of these only 8 has s0 at zero; s1 is zero in all ten. The frames run from 100
    // to 109.
    for (u32 i = 0; i < 10; ++i) {
        DebugSregRecord r{};
        r.tcb = i % 2 ? 0x80001000u : 0x80002000u;
        r.func = i == 6 || i == 8 ? 0x800171D4u : 0x80050000u;
        r.s0 = i == 8 ? 0 : 5;
        r.frame = 100 + i;
        debug_sreg_trace_append(r);
    }
    // The first yield with zero s0/s1 is record 8; a window of 1 shows 7..9.
    cJSON* j = ask("\"cmd\":\"sreg_trace_find\",\"id\":1,\"window\":1");
    ASSERT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "found")));
    EXPECT_EQ(dbgsrv_num(j, "match_seq"), static_cast<double>(seq0 + 8));
    EXPECT_EQ(dbgsrv_num(j, "match_frame"), 108);
    EXPECT_EQ(cJSON_GetArraySize(dbgsrv_get(j, "entries")), 3);
    cJSON_Delete(j);
    // Any yield, newest first, of one thread only.
    j = ask("\"cmd\":\"sreg_trace_find\",\"id\":1,\"zero\":0,\"newest\":1,\"tcb\":\"80002000\",\"window\":4");
    EXPECT_EQ(dbgsrv_num(j, "match_seq"), static_cast<double>(seq0 + 8));
    // The window counts sequence numbers, not entries of the thread: 4 to 9 lie within reach of
    // record 8, and the thread filter then leaves 4, 6 and 8.
    EXPECT_EQ(cJSON_GetArraySize(dbgsrv_get(j, "entries")), 3) << "records 6, 8 (and 4) of that thread";
    cJSON_Delete(j);
    // 0x6B is 107, which shuts out record 8 at frame 108 and leaves the yield at 106.
    j = ask("\"cmd\":\"sreg_trace_find\",\"id\":1,\"zero\":0,\"frame_hi\":\"0x6B\"");
    EXPECT_EQ(dbgsrv_num(j, "match_frame"), 106);
    cJSON_Delete(j);
    // The last yield is at frame 108, so a lower bound of 109 leaves nothing to find.
    j = ask("\"cmd\":\"sreg_trace_find\",\"id\":1,\"frame_lo\":\"109\"");
    EXPECT_TRUE(cJSON_IsFalse(dbgsrv_get(j, "found")));
    cJSON_Delete(j);
}

TEST_F(DebugInspectTest, EventGranularityAndPanelPictures) {
    EXPECT_EQ(call("\"cmd\":\"overlay_native_event_granularity\",\"id\":1"), fail("missing mode (conservative|normal)"));
    EXPECT_EQ(call("\"cmd\":\"overlay_native_event_granularity\",\"id\":1,\"mode\":\"conservative\""),
              "{\"id\":1,\"ok\":true,\"event_granularity\":\"conservative\"}\n\n");
    EXPECT_EQ(g_event_step_conservative, 1u);
    // The mode is matched with its case, so the capital letter gives normal stepping and not an
    // error.
    EXPECT_EQ(call("\"cmd\":\"overlay_native_event_granularity\",\"id\":1,\"mode\":\"Conservative\""),
              "{\"id\":1,\"ok\":true,\"event_granularity\":\"normal\"}\n\n");
    EXPECT_EQ(g_event_step_conservative, 0u);

    const std::filesystem::path dir = halcyne_test::fresh_dir("overlay_image");
    debug_output_set_folder(dir.c_str());
    EXPECT_EQ(call("\"cmd\":\"overlay_image\",\"id\":1,\"panel\":\"rewind\""), fail("panel and path required"));
    EXPECT_EQ(call("\"cmd\":\"overlay_image\",\"id\":1,\"panel\":\"menu\",\"path\":\"a.png\""),
              fail("panel must be save_states or rewind"));
    EXPECT_EQ(call("\"cmd\":\"overlay_image\",\"id\":1,\"panel\":\"rewind\",\"path\":\"a.png\""), fail("overlay is not open"));
    // The test has not opened the menu yet, but the answer is about the path: a name that climbs
    // out of the output folder is refused first.
    EXPECT_EQ(call("\"cmd\":\"overlay_image\",\"id\":1,\"panel\":\"save_states\",\"path\":\"../a.png\""), fail("path refused"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.png"));

    psx_savestate_menu_set_state(1, 0);
    const u32* px = nullptr;
    int w = 0, h = 0;
    // The picture's size is taken straight from the menu, to compare with the reply and with the
    // file.
    ASSERT_EQ(psx_savestate_menu_overlay_image(&px, &w, &h), 1);
    cJSON* j = ask("\"cmd\":\"overlay_image\",\"id\":1,\"panel\":\"save_states\",\"path\":\"menu.png\"");
    psx_savestate_menu_set_state(0, 0);
    EXPECT_EQ(dbgsrv_num(j, "width"), w);
    EXPECT_EQ(dbgsrv_num(j, "height"), h);
    cJSON_Delete(j);
    std::ifstream in(dir / "menu.png", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The signature takes 8 bytes and the IHDR chunk 25, so anything above 33 holds more than the
    // header, and the offsets read below exist.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(static_cast<unsigned char>(png[25]), 2) << "colour type RGB";
    // The width is big-endian at offsets 16 to 19. The low two bytes are enough for widths up to
    // 65535.
    const u32 png_w = static_cast<u32>(static_cast<unsigned char>(png[18])) << 8 | static_cast<unsigned char>(png[19]);
    EXPECT_EQ(png_w, static_cast<u32>(w));
    std::filesystem::remove_all(dir);
}

}  // namespace
