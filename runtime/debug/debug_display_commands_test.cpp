// The display, video and history commands over the real loopback path: a machine powered on
// without a disc, the dispatch rings written by the real dispatch hook and the frame history by
// its append function.
#include <gtest/gtest.h>

#include <string>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/board/test/machine_test_fixture.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/test/debug_server_test_util.h"

namespace {

// Powers the machine on before the server starts and stops the server before the machine is torn
// down, so no command is answered without a machine behind it. fntrace is reset on both sides
// because what it recorded would otherwise show up in the next test's totals.
struct DebugDisplayCommandsTest : psx_test::MachineTest, DbgsrvSession {
    void SetUp() override {
        psx_test::MachineTest::SetUp();
        fntrace_reset();
        start_server();
    }
    void TearDown() override {
        stop_server();
        fntrace_reset();
        psx_test::MachineTest::TearDown();
    }
    // Gives -1 for a missing key or a value that is not an array, so a check for an empty list
    // cannot pass on a reply that lacks the list.
    static int len(const cJSON* j, const char* k) {
        const cJSON* v = cJSON_GetObjectItemCaseSensitive(j, k);
        return cJSON_IsArray(v) ? cJSON_GetArraySize(v) : -1;
    }
};

TEST_F(DebugDisplayCommandsTest, FrameWindowsOverTheHistory) {
    // With nothing recorded the window still gets one entry per frame, both ends included: 10 to
    // 12 gives three, each marked unavailable.
    cJSON* j = ask("\"cmd\":\"frame_range\",\"start\":10,\"end\":12");
    ASSERT_EQ(len(j, "frames"), 3);
    for (int i = 0; i < 3; ++i) {
        const cJSON* f = cJSON_GetArrayItem(cJSON_GetObjectItem(j, "frames"), i);
        EXPECT_EQ(dbgsrv_num(f, "frame"), 10 + i);
        EXPECT_TRUE(cJSON_IsFalse(cJSON_GetObjectItem(f, "available")));
    }
    cJSON_Delete(j);
    // Frames 0 to 299 exist after this loop; the fields are derived from the frame number so that
    // a reply shows which record it came from.
    for (u32 f = 0; f < 300; ++f) {
        DebugFrameHistory h{};
        h.frame = f;
        h.verify_pass = 1;
        h.cop0_sr = 0x40000000u | f;
        h.pad_buttons = static_cast<u16>(f);
        h.dispatch_count = f * 3;
        debug_frame_history_append(h);
    }
    j = ask("\"cmd\":\"frame_range\",\"start\":100,\"end\":110");
    ASSERT_EQ(len(j, "frames"), 11);
    for (int i = 0; i < 11; ++i) {
        const cJSON* f = cJSON_GetArrayItem(cJSON_GetObjectItem(j, "frames"), i);
        EXPECT_EQ(dbgsrv_num(f, "frame"), 100 + i);
        EXPECT_EQ(dbgsrv_num(f, "verify"), 1);
        // The key is present only for frames without a record, so here its absence is the check.
        EXPECT_EQ(cJSON_GetObjectItem(f, "available"), nullptr);
    }
    // Frame 100 is 0x64 in the low bits of the status value.
    EXPECT_EQ(dbgsrv_str(cJSON_GetArrayItem(cJSON_GetObjectItem(j, "frames"), 0), "sr"), "0x40000064");
    cJSON_Delete(j);
    // The window straddles the end of the history: 298 and 299 are recorded, 300 and 301 are not
    // and come back as null.
    j = ask("\"cmd\":\"frame_timeseries\",\"start\":298,\"end\":301");
    ASSERT_EQ(len(j, "ts"), 4);
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(cJSON_GetObjectItem(j, "ts"), 1), "dc"), 299 * 3);
    // Entry 1 is frame 299, which is 0x12B.
    EXPECT_EQ(dbgsrv_str(cJSON_GetArrayItem(cJSON_GetObjectItem(j, "ts"), 1), "pad"), "0x012B");
    EXPECT_TRUE(cJSON_IsNull(cJSON_GetArrayItem(cJSON_GetObjectItem(j, "ts"), 2))) << "not recorded yet";
    cJSON_Delete(j);
    struct Case {
        const char* fields;
        const char* error;  // "" accepted
        int n;
    };
    // 0 to 199 is exactly 200 frames and passes, one more is refused. A negative start gets the
    // same error as a missing field, while a reversed window is accepted and gives an empty list.
    const Case cases[] = {
        {"\"start\":0,\"end\":199", "", 200},
        {"\"start\":0,\"end\":200", "max 200 frames per request", 0},
        {"\"start\":5", "missing start/end", 0},
        {"\"start\":-3,\"end\":4", "missing start/end", 0},
        {"\"start\":9,\"end\":4", "", 0},
    };
    for (const char* cmd : {"frame_timeseries", "frame_range"}) {
        for (const Case& c : cases) {
            j = ask(std::string("\"cmd\":\"") + cmd + "\"," + c.fields);
            if (c.error[0]) {
                EXPECT_EQ(dbgsrv_str(j, "error"), c.error) << cmd << " " << c.fields;
            } else {
                // The two commands share their limits but name their array differently.
                EXPECT_EQ(len(j, std::string(cmd) == "frame_range" ? "frames" : "ts"), c.n) << cmd << " " << c.fields;
            }
            cJSON_Delete(j);
        }
    }
}

TEST_F(DebugDisplayCommandsTest, DispatchAndStackRingsFromTheDispatchHook) {
    cJSON* j = ask("\"cmd\":\"disp_ring\"");
    EXPECT_EQ(dbgsrv_num(j, "total"), 0);
    EXPECT_EQ(len(j, "entries"), 0);
    cJSON_Delete(j);
    CPUState cpu{};
    // The CPU is built by hand and zeroed, so its read function must be pointed at the bus before
    // the hook sees it.
    cpu.read_word = psx_read_word;
    for (u32 i = 0; i < 500; ++i) {
        // Every fiftieth dispatch (i = 49, 99 and so on) moves the stack pointer from the 0x800F
        // to the 0x801F range, and the next one moves it back.
        cpu.gpr[29] = (i % 50 == 49 ? 0x801F0000u : 0x800F0000u) + i * 4;
        cpu.gpr[31] = 0x80010000u + i;
        fntrace_record(&cpu, 0x80020000u + i * 4);
    }
    j = ask("\"cmd\":\"disp_ring\",\"count\":500");
    EXPECT_EQ(dbgsrv_num(j, "total"), 500);
    // The reply stops at 128 entries even when 500 are asked for. The oldest of them is 500 - 128
    // = 372, whose target is 0x80020000 + 372 * 4 = 0x800205D0.
    ASSERT_EQ(len(j, "entries"), 128);
    const cJSON* first = cJSON_GetArrayItem(cJSON_GetObjectItem(j, "entries"), 0);
    EXPECT_EQ(dbgsrv_num(first, "seq"), 372) << "oldest first";
    EXPECT_EQ(dbgsrv_str(first, "target"), "0x800205D0");
    cJSON_Delete(j);
    j = ask("\"cmd\":\"disp_ring\",\"count\":0");
    EXPECT_EQ(len(j, "entries"), 1) << "count 0 is raised to 1";
    cJSON_Delete(j);
    j = ask("\"cmd\":\"sp_ring\",\"count\":5000");
    const double total = dbgsrv_num(j, "total");
    EXPECT_GT(total, 0);
    // The test does not fix how many stack records the loop makes, so the expected length follows
    // from the reported total, capped at 512.
    EXPECT_EQ(len(j, "entries"), static_cast<int>(total < 512 ? total : 512));
    const cJSON* last = cJSON_GetArrayItem(cJSON_GetObjectItem(j, "entries"), len(j, "entries") - 1);
    EXPECT_EQ(dbgsrv_num(last, "seq"), total - 1) << "the stored sequence";
    cJSON_Delete(j);
}

TEST_F(DebugDisplayCommandsTest, VideoAndPresentStateBeforeTheRenderer) {
    cJSON* j = ask("\"cmd\":\"video_info\"");
    EXPECT_EQ(dbgsrv_num(j, "alloc_scale"), 0);
    EXPECT_EQ(dbgsrv_num(j, "gl"), 0);
    EXPECT_EQ(dbgsrv_str(j, "backend"), "software");
    const double scale = dbgsrv_num(j, "effective_scale");
    // A scale below 1 counts as 1, so the internal lines then equal the display height.
    EXPECT_EQ(dbgsrv_num(j, "internal_lines"), dbgsrv_num(j, "display_h") * (scale < 1 ? 1 : scale));
    EXPECT_NE(cJSON_GetObjectItem(j, "hires_window_mib"), nullptr);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"present_image_ring_stats\"");
    EXPECT_EQ(dbgsrv_num(j, "capacity"), 600);
    EXPECT_EQ(dbgsrv_num(j, "height"), 120);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"display_ring_stats\"");
    EXPECT_EQ(dbgsrv_num(j, "capacity"), 64);
    EXPECT_EQ(dbgsrv_num(j, "valid"), 0) << "no pixels allocated";
    cJSON_Delete(j);
    j = ask("\"cmd\":\"display_timing\"");
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(j, "ok")));
    cJSON_Delete(j);
    j = ask("\"cmd\":\"present_shot_seq\"");
    // Only the key's presence is checked, not its value.
    EXPECT_NE(cJSON_GetObjectItem(j, "wrote"), nullptr);
    cJSON_Delete(j);
}

}  // namespace
