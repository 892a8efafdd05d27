// The GPU inspection commands over the real loopback path on a powered-on machine: command
// counters and the shaded-quad capture fed by GP0 words written to the real GPU, the GP1 trace
// through its append function.
#include <gtest/gtest.h>

#include <string>

#include "runtime/board/test/machine_test_fixture.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/debug_trace_rings.h"
#include "runtime/debug/test/debug_server_test_util.h"
#include "runtime/gpu/gpu.h"

namespace {

// Gives -1 for a missing key or a value that is not an array, so an empty array and no array stay
// distinct.
int gpucmd_len(const cJSON* j, const char* key) {
    const cJSON* v = dbgsrv_get(j, key);
    return cJSON_IsArray(v) ? cJSON_GetArraySize(v) : -1;
}

}  // namespace

struct DebugGpuCommandsTest : psx_test::MachineTest, DbgsrvSession {
    // The server starts once the machine is up, and TearDown stops it before the machine goes
    // down.
    void SetUp() override {
        psx_test::MachineTest::SetUp();
        start_server();
    }
    void TearDown() override {
        stop_server();
        psx_test::MachineTest::TearDown();
    }
    // A gouraud-shaded quad: colour and vertex for each corner.
    void shaded_quad(int x, int y, u32 colour) {
        // The first word carries the command in its top byte and the first corner's colour below
        // it, so the colour must fit in 24 bits.
        gpu_write_gp0(0x38000000u | colour);
        gpu_write_gp0(static_cast<u32>(y) << 16 | static_cast<u32>(x));
        for (int k = 1; k < 4; ++k) {
            gpu_write_gp0(colour + static_cast<u32>(k));
            // Corners follow the GPU's zigzag order: k = 1, 2 and 3 give (x+10, y), (x, y+10) and
            // (x+10, y+10).
            gpu_write_gp0(static_cast<u32>(y + (k / 2) * 10) << 16 | static_cast<u32>(x + (k % 2) * 10));
        }
    }
};

TEST_F(DebugGpuCommandsTest, EmptyRingsAndState) {
    std::string raw;
    cJSON* j = ask("\"cmd\":\"gpu_frame_dump\",\"frame\":0");
    EXPECT_EQ(dbgsrv_num(j, "count"), 0);
    EXPECT_EQ(gpucmd_len(j, "entries"), 0);
    EXPECT_EQ(dbgsrv_num(j, "max_words"), 12);
    cJSON_Delete(j);
    // A missing frame and a negative one get the same error, while frame 0 above is a valid
    // request.
    for (const char* f : {"", ",\"frame\":-3"}) {
        j = ask("\"cmd\":\"gpu_frame_dump\"" + std::string(f));
        EXPECT_EQ(std::string(cJSON_GetStringValue(dbgsrv_get(j, "error"))), "missing frame") << f;
        cJSON_Delete(j);
    }
    // Compared as raw text, which also fixes the order of the fields and the newline.
    cJSON_Delete(ask("\"cmd\":\"gpu_ring_stats\",\"id\":3", &raw));
    EXPECT_EQ(raw, "{\"id\":3,\"ok\":true,\"total\":0,\"capacity\":0,\"max_words\":12,\"oldest_frame\":0,\"newest_frame\":0}\n");
    cJSON_Delete(ask("\"cmd\":\"gp1_dump\",\"id\":4", &raw));
    EXPECT_EQ(raw, "{\"id\":4,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[],\"emitted\":0}\n");
    j = ask("\"cmd\":\"gpu_state\"");
    EXPECT_TRUE(cJSON_IsObject(dbgsrv_get(dbgsrv_get(j, "ws"), "backdrop")));
    EXPECT_EQ(gpucmd_len(j, "draw_area"), 4);
    const double depth = dbgsrv_num(j, "depth");
    EXPECT_TRUE(depth == 15 || depth == 24);
    cJSON_Delete(j);
}

TEST_F(DebugGpuCommandsTest, OpcodesAndShadedQuads) {
    // Taken first because the counter may not start at 0. The three words below form one fill
    // command, so it must rise by one, not three.
    const u32 fills = gpu_get_opcode_count(0x02);
    gpu_write_gp0(0x02FF0000u);  // fill rectangle
    gpu_write_gp0(0x00000000u);
    gpu_write_gp0(0x00100010u);
    cJSON* j = ask("\"cmd\":\"gpu_opcodes\"");
    const cJSON* ops = dbgsrv_get(j, "opcodes");
    EXPECT_EQ(dbgsrv_num(ops, "0x02"), fills + 1);
    int listed = 0;
    // The expected length comes from the GPU's own counters, so opcodes run earlier do not upset
    // the check.
    for (int op = 0; op < 256; ++op) listed += gpu_get_opcode_count(static_cast<u8>(op)) != 0;
    EXPECT_EQ(cJSON_GetArraySize(ops), listed) << "only the opcodes that ran";
    for (const cJSON* m = ops ? ops->child : nullptr; m; m = m->next) EXPECT_GT(m->valuedouble, 0) << m->string;
    cJSON_Delete(j);

    gpu_write_gp0(0xE3000000u);                     // drawing area from 0,0
    // The lower right corner has y from bit 10 up and x in the low ten bits, which opens all of
    // the 1024x512 VRAM.
    gpu_write_gp0(0xE4000000u | 511u << 10 | 1023u);  // to 1023,511
    gpu_write_gp0(0xE5000000u);                     // no offset
    cJSON_Delete(ask("\"cmd\":\"capture_quads\""));
    j = ask("\"cmd\":\"get_quads\"");
    EXPECT_EQ(dbgsrv_num(j, "count"), 0) << "nothing drawn since arming";
    cJSON_Delete(j);
    // Armed again because the read just above ended the first capture.
    cJSON_Delete(ask("\"cmd\":\"capture_quads\""));
    shaded_quad(10, 20, 0x102030);
    shaded_quad(50, 60, 0x405060);
    std::string first, second;
    cJSON_Delete(ask("\"cmd\":\"get_quads\"", &first));
    shaded_quad(90, 90, 0x708090);  // the capture is disarmed by the read
    j = ask("\"cmd\":\"get_quads\"", &second);
    ASSERT_EQ(dbgsrv_num(j, "count"), 2);
    ASSERT_EQ(gpucmd_len(j, "quads"), 2);
    const cJSON* q = cJSON_GetArrayItem(dbgsrv_get(j, "quads"), 1);
    EXPECT_EQ(cJSON_GetArrayItem(dbgsrv_get(q, "v"), 0)->valueint, 50);
    EXPECT_EQ(std::string(cJSON_GetArrayItem(dbgsrv_get(q, "c"), 0)->valuestring), "0x405060");
    cJSON_Delete(j);
    EXPECT_EQ(first, second) << "a second read lists the same quads";
}

TEST_F(DebugGpuCommandsTest, Gp1TraceWalksFromTheWriteIndex) {
    DebugRing& ring = g_debug_rings[k_ring_gp1_trace];
    ASSERT_NE(ring.data, nullptr);
    // More entries than the ring holds, so it wraps: of 600000 the last 524288 remain, and the
    // oldest has sequence number 75712.
    for (u32 i = 0; i < 600000; ++i) {
        DebugGp1TraceEntry e{};
        e.val = i;
        e.frame = i / 1000;
        ASSERT_TRUE(debug_gp1_trace_append(e));
    }
    cJSON* j = ask("\"cmd\":\"gp1_dump\",\"count\":2");
    EXPECT_EQ(dbgsrv_num(j, "total"), 600000);
    EXPECT_EQ(dbgsrv_num(j, "available"), 524288);
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(dbgsrv_get(j, "entries"), 0), "seq"), 600000 - 524288);
    cJSON_Delete(j);
    // With "newest" the walk runs backwards, so 599999 comes before 599998.
    j = ask("\"cmd\":\"gp1_dump\",\"count\":2,\"newest\":1");
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(dbgsrv_get(j, "entries"), 0), "seq"), 599999);
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(dbgsrv_get(j, "entries"), 1), "seq"), 599998);
    cJSON_Delete(j);
    // Frame 599 covers entries 599000 to 599999. A count of 0 still gives one entry, the oldest
    // that matches.
    j = ask("\"cmd\":\"gp1_dump\",\"frame_lo\":599,\"frame_hi\":599,\"count\":0");
    EXPECT_EQ(dbgsrv_num(j, "emitted"), 1);
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(dbgsrv_get(j, "entries"), 0), "seq"), 599000);
    cJSON_Delete(j);
    // The ring is global, and EmptyRingsAndState expects a total of 0 from it.
    ring.seq = ring.head = ring.count = 0;
}
