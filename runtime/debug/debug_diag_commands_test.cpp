// The widescreen diagnostics, the trace ring dumps and the renderer statistics over the real
// loopback path: a machine powered on without a disc, the rings filled through their producers,
// every reply parsed; the GL rings and frame timing on the OpenGL back end (llvmpipe under Xvfb).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "psx_cpu.h"
#include "psx_cycles.h"
#include "psx_mod_plugin.h"
#include "runtime/board/test/machine_test_fixture.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/common/run_mode.h"
#include "runtime/debug/debug_hooks.h"
#include "runtime/debug/debug_output.h"
#include "runtime/debug/debug_probes.h"
#include "runtime/debug/host_span_ring.h"
#include "runtime/debug/test/debug_server_test_util.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/enhance/render_pass.h"
#include "runtime/frame/runtime_diag.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_ws_config.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/gpu/gpu_ws_tags.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/pgxp.h"
#include "runtime/gte/pgxp_store.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/test/gl_test_context.h"
#include "runtime/render/test/render_scenes.h"

namespace fs = std::filesystem;

namespace {

// Gives -1 when the key is absent or holds something other than an array, so a check for 0 passes
// only on a list that is present and empty.
int diag_len(const cJSON* j, const char* key) {
    const cJSON* v = dbgsrv_get(j, key);
    return cJSON_IsArray(v) ? cJSON_GetArraySize(v) : -1;
}
// The item is borrowed from the reply: it must not be deleted on its own and is gone once the
// reply goes to cJSON_Delete.
const cJSON* diag_at(const cJSON* j, const char* key, int i) { return cJSON_GetArrayItem(dbgsrv_get(j, key), i); }
// Replies pack their rows as bare arrays, so the tests read fields by position. -12345 stands for
// a missing or non-numeric element, including an index past the end, and no test expects that
// number as a real value.
double diag_num_at(const cJSON* a, int i) {
    const cJSON* v = cJSON_GetArrayItem(a, i);
    return cJSON_IsNumber(v) ? v->valuedouble : -12345;
}
// A file that cannot be opened gives an empty vector, and the line break that ends the last row
// adds no extra line. A header and eight rows therefore count as nine.
std::vector<std::string> diag_lines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

}  // namespace

struct DebugDiagCommandsTest : psx_test::MachineTest, DbgsrvSession {
    // The base fixture goes first. The counters and the output folder are set before the server
    // starts, so the first request already sees them.
    void SetUp() override {
        psx_test::MachineTest::SetUp();
        // The frame counter and the GPU timeline as a process starts them: earlier tests present
        // frames and move both.
        s_frame_count = 0;
        gpu_timeline_reset_for_tests();
        out_ = halcyne_test::fresh_dir("dbg_diag_out");
        debug_output_set_folder(out_.c_str());
        start_server();
    }
    // The server stops first, so no request is answered while the switches its commands change are
    // put back. These are process-wide and would carry over into later tests.
    void TearDown() override {
        stop_server();
        gpu_ws_census_set(0);
        // -1 is the value that clears a forced margin.
        gpu_ws_set_margin_override(-1);
        gpu_ws_set_nw_hud_tag_rects(0);
        gte_nclip_exact_set_enabled(1);
        gte_nclip_stats_reset();
        gl_renderer_test_perf_reset(0);
        debug_output_set_folder(nullptr);
        fs::remove_all(out_);
        s_frame_count = 0;
        psx_test::MachineTest::TearDown();
    }
    // Sends a request that has to be refused and returns its error text. The reply is freed here.
    // The check on "ok" does not end the test, so the caller still compares the text after a wrong
    // success.
    std::string error(const std::string& fields) {
        cJSON* j = ask(fields);
        EXPECT_FALSE(cJSON_IsTrue(dbgsrv_get(j, "ok"))) << fields;
        const std::string e = dbgsrv_str(j, "error");
        cJSON_Delete(j);
        return e;
    }
    // A flat-shaded 16 x 16 rectangle at (x, 100).
    static void sprite(int x) {
        // Three GP0 words make one rectangle: opcode 0x60 with the grey colour, the position with
        // y in the upper half, then height and width. For x = 200 the position word is 0x006400C8.
        // A negative x would set the bits of y as well, so callers pass small positive numbers or
        // zero.
        gpu_write_gp0(0x60808080u);
        gpu_write_gp0(static_cast<u32>(100) << 16 | static_cast<u32>(x));
        gpu_write_gp0(16u << 16 | 16u);
    }
    fs::path out_;
};

TEST_F(DebugDiagCommandsTest, CensusDumpWritesEveryKeptRecordInsideTheOutputFolder) {
    EXPECT_EQ(error("\"cmd\":\"ws_census\",\"start\":0"), "missing start/end (or action on|off)");
    EXPECT_EQ(error("\"cmd\":\"ws_census\",\"action\":\"maybe\""), "missing start/end (or action on|off)");
    // Asking for rows before the census was ever on succeeds with zero rows. It is not an error,
    // and it leaves the disk alone.
    cJSON* j = ask("\"cmd\":\"ws_census\",\"start\":0,\"end\":10");
    EXPECT_EQ(dbgsrv_num(j, "rows"), 0) << "the census never ran";
    cJSON_Delete(j);
    EXPECT_FALSE(fs::exists(out_ / "psx_census.csv")) << "no file for a census that never ran";

    j = ask("\"cmd\":\"ws_census\",\"action\":\"on\"");
    EXPECT_EQ(dbgsrv_num(j, "on"), 1);
    cJSON_Delete(j);
    // The sequence count may already have moved, so the later check is relative to this value:
    // five rectangles and then three make seq0 + 8.
    const u64 seq0 = gpu_ws_census_seq();
    for (int i = 0; i < 5; ++i) sprite(10 * i);
    // Moving the frame counter between the two batches puts five records in one frame and three in
    // the next, which the single-frame dump below relies on.
    ++s_frame_count;
    for (int i = 0; i < 3; ++i) sprite(200 + i);
    j = ask("\"cmd\":\"ws_census\",\"action\":\"off\"");
    EXPECT_EQ(dbgsrv_num(j, "on"), 0);
    EXPECT_EQ(dbgsrv_num(j, "seq"), static_cast<double>(seq0 + 8));
    cJSON_Delete(j);
    sprite(0);  // off: not counted

    // The upper bound is the largest 32-bit number, so the range takes in both frames. Eight rows
    // also show that switching the census off kept its records and that the ninth rectangle was
    // not added.
    j = ask("\"cmd\":\"ws_census\",\"start\":0,\"end\":4294967295");
    EXPECT_EQ(dbgsrv_num(j, "rows"), 8);
    EXPECT_EQ(dbgsrv_str(j, "path"), "psx_census.csv");
    cJSON_Delete(j);
    std::vector<std::string> lines = diag_lines(out_ / "psx_census.csv");
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged");
    // The search stops at the comma before src_addr. That comma, "0x" and eight hex digits are 11
    // characters, so the three characters read are the whole cam_x column with its commas, which
    // must be zero.
    EXPECT_EQ(lines[8].substr(lines[8].find(",0x") + 11, 3), ",0,") << lines[8];

    // One frame into a named file; the old file is replaced whole, no temporary stays.
    const u32 last = static_cast<u32>(s_frame_count);
    // Start and end are both inclusive: the same number twice selects exactly that frame, here the
    // second one with its three records.
    j = ask("\"cmd\":\"ws_census\",\"start\":" + std::to_string(last) + ",\"end\":" + std::to_string(last) +
            ",\"out\":\"psx_census.csv\"");
    EXPECT_EQ(dbgsrv_num(j, "rows"), 3);
    cJSON_Delete(j);
    // A header and three rows. Had the dump been appended to the nine lines already there, the
    // file would be longer.
    EXPECT_EQ(diag_lines(out_ / "psx_census.csv").size(), 4u);
    for (const auto& e : fs::directory_iterator(out_))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

    // Three ways out of the folder: a step to the parent, an absolute path, and a symbolic link
    // inside the folder that points at the parent. The link is made and removed in each round,
    // because creating it over an existing one would throw.
    for (const char* bad : {"../x.csv", "/tmp/x.csv", "link/x.csv"}) {
        fs::create_directory_symlink(out_.parent_path(), out_ / "link");
        EXPECT_EQ(error(std::string("\"cmd\":\"ws_census\",\"start\":0,\"end\":9,\"out\":\"") + bad + "\""),
                  "path outside the debug output folder")
            << bad;
        fs::remove(out_ / "link");
    }
    // Both "../x.csv" and "link/x.csv" would have landed here, so this confirms that the refusal
    // came before any write.
    EXPECT_FALSE(fs::exists(out_.parent_path() / "x.csv"));
    // This path stays inside the folder and so passes the path check. It fails later, when the
    // file is opened in a subfolder that does not exist.
    EXPECT_EQ(error("\"cmd\":\"ws_census\",\"start\":0,\"end\":9,\"out\":\"no_such_dir/x.csv\""),
              "census dump: cannot open file");
}

TEST_F(DebugDiagCommandsTest, HudMarginConeSiteAndUiGroups) {
    EXPECT_EQ(error("\"cmd\":\"ws_hud_mode\""), "missing tag_rects (0|1)");
    // The switch is stored as 0 or 1: a request with 5 is reported as 1, and the global holds 1
    // too.
    cJSON* j = ask("\"cmd\":\"ws_hud_mode\",\"tag_rects\":5");
    EXPECT_EQ(dbgsrv_num(j, "tag_rects"), 1);
    cJSON_Delete(j);
    EXPECT_EQ(ws_nw_hud_tag_rects, 1);

    // -1 is the lowest value accepted. -2 gets the same answer as a request with no value at all.
    EXPECT_EQ(error("\"cmd\":\"ws_margin\",\"value\":-2"), "missing value (>=0 to force, -1 to clear)");
    EXPECT_EQ(error("\"cmd\":\"ws_margin\""), "missing value (>=0 to force, -1 to clear)");
    j = ask("\"cmd\":\"ws_margin\",\"value\":12");
    EXPECT_EQ(dbgsrv_num(j, "override"), 12);
    EXPECT_EQ(ws_margin_override, 12);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"ws_margin\",\"value\":-1");
    EXPECT_EQ(dbgsrv_num(j, "override"), -1);
    EXPECT_EQ(ws_margin_override, -1);
    // Only the presence of the three numbers is tested. Their values are left open.
    for (const char* key : {"x_margin", "activation_margin", "active"}) EXPECT_NE(dbgsrv_num(j, key), -12345) << key;
    cJSON_Delete(j);

    GpuWsAspectConeSite site{};
    site.address = 0x80070020u;
    GpuWsAspectCone cone{};
    gpu_ws_set_aspect_cone(&site, 1, &cone);
    EXPECT_EQ(error("\"cmd\":\"ws_aspect_cone_site\""), "missing address");
    EXPECT_EQ(error("\"cmd\":\"ws_aspect_cone_site\",\"address\":\"0x80070024\""), "aspect-cone site not configured");
    // Four spellings of one location: without a prefix, with a capital X, through the uncached
    // mirror at 0xA0000000, and as a plain JSON number, where 458784 is 0x70020. Segment bits do
    // not count in the match, and the reply shows the address as the site was configured.
    for (const char* address : {"\"00070020\"", "\"0X80070020\"", "\"a0070020\"", "458784"}) {
        j = ask(std::string("\"cmd\":\"ws_aspect_cone_site\",\"address\":") + address);
        EXPECT_EQ(dbgsrv_str(j, "address"), "0x80070020") << address;
        EXPECT_EQ(dbgsrv_num(j, "queue_reject"), 0) << address;
        cJSON_Delete(j);
    }
    // Takes the site out again, since the fixture's TearDown does not touch the aspect cone.
    gpu_ws_set_aspect_cone(nullptr, 0, &cone);

    std::string raw;
    j = ask("\"cmd\":\"ws_ui_groups\"", &raw);
    // rfind with position 0 tests for a prefix. The raw text is compared because the order of the
    // keys matters here, and the parsed object would not show it.
    EXPECT_EQ(raw.rfind("{\"id\":0,\"ok\":true,\"active\":", 0), 0u) << raw.substr(0, 80);
    EXPECT_EQ(diag_len(j, "items"), 0);
    cJSON_Delete(j);
}

TEST_F(DebugDiagCommandsTest, PresentRingWindowsAndSignedFrameDistance) {
    // The commit returns the new entry, and the test fills in the distance afterwards. The first
    // argument picks the kind of present, so kinds repeat every four sequence numbers.
    for (int i = 0; i < 5000; ++i) present_ring_commit(i % 4, 320, 240, 427)->frames_since_ws_tag = i;
    present_ring_commit(0, 320, 240, 427)->frames_since_ws_tag = -3;
    std::string raw;
    // A count of 0 is raised to 1 and answers with the newest entry, sequence number 5000 of 5001.
    cJSON* j = ask("\"cmd\":\"present_ring\",\"n\":0", &raw);
    EXPECT_EQ(dbgsrv_num(j, "total"), 5001);
    ASSERT_EQ(diag_len(j, "events"), 1);
    const cJSON* e = diag_at(j, "events", 0);
    EXPECT_EQ(diag_num_at(e, 0), 5000);
    EXPECT_EQ(cJSON_GetArrayItem(e, 2)->valuestring, std::string("blank"));
    EXPECT_EQ(diag_num_at(e, 3), 0) << "a blank present has no width";
    EXPECT_EQ(diag_num_at(e, 9), -3);
    // The raw text is searched as well, to show that the distance is printed as a signed number.
    // Printed as unsigned, -3 would read 4294967293.
    EXPECT_NE(raw.find(",-3,"), std::string::npos);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"present_ring\",\"n\":99999");
    ASSERT_EQ(diag_len(j, "events"), 4096);
    e = diag_at(j, "events", 0);
    // The ring keeps 4096 entries, so after 5001 commits the oldest one left is 905, and the list
    // starts with it.
    EXPECT_EQ(diag_num_at(e, 0), 5001 - 4096);
    EXPECT_EQ(cJSON_GetArrayItem(e, 2)->valuestring, std::string("native43"));  // 905 % 4
    EXPECT_EQ(diag_num_at(e, 3), 427);
    cJSON_Delete(j);
    // Without a count the reply holds the newest 300.
    j = ask("\"cmd\":\"present_ring\"");
    EXPECT_EQ(diag_len(j, "events"), 300);
    cJSON_Delete(j);
}

TEST_F(DebugDiagCommandsTest, GpuTimelineWindowsAndCut) {
    std::string raw;
    cJSON* j = ask("\"cmd\":\"gpu_timeline\"", &raw);
    // The exact text can be compared only because SetUp reset the timeline. With no events the
    // frame range is [0,0] and the list is still present.
    EXPECT_EQ(raw, "{\"id\":0,\"ok\":true,\"total\":0,\"frames\":[0,0],\"events\":[],\"truncated\":false}\n");
    cJSON_Delete(j);
    EXPECT_EQ(error("\"cmd\":\"gpu_timeline\",\"from\":10,\"to\":3"), "to < from");

    // The counter moves after each note, so the events carry frames 20 to 39 while the counter
    // ends at 40, a frame with no event yet. The default window counts back from the newest event,
    // not from the counter: 39 down to 32, eight events.
    s_frame_count = 20;
    for (int f = 0; f < 20; ++f) {
        gpu_timeline_note(1, f, -1);
        ++s_frame_count;
    }
    j = ask("\"cmd\":\"gpu_timeline\"");
    ASSERT_EQ(diag_len(j, "events"), 8) << "the newest frame and the seven before it";
    EXPECT_EQ(diag_num_at(dbgsrv_get(j, "frames"), 1), 39);
    EXPECT_EQ(diag_num_at(diag_at(j, "events", 0), 2), 32);
    // The last argument went in as -1 and is printed as an unsigned 32-bit number.
    EXPECT_EQ(diag_num_at(diag_at(j, "events", 0), 5), 4294967295.0);
    EXPECT_FALSE(cJSON_IsTrue(dbgsrv_get(j, "truncated")));
    cJSON_Delete(j);
    // A negative start lies below all frames and cuts nothing off. The end is inclusive, so frames
    // 20 and 21 remain.
    j = ask("\"cmd\":\"gpu_timeline\",\"from\":-5,\"to\":21");
    EXPECT_EQ(diag_len(j, "events"), 2);
    cJSON_Delete(j);

    // 5,000 events in one frame: the first 4,096 of them.
    for (int i = 0; i < 5000; ++i) gpu_timeline_note(9, i, i);
    j = ask("\"cmd\":\"gpu_timeline\",\"from\":40", &raw);
    ASSERT_EQ(diag_len(j, "events"), 4096);
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "truncated")));
    // The "frames" pair describes what the timeline holds, not what was asked for: it still starts
    // at 20 although the request began at 40.
    EXPECT_EQ(diag_num_at(dbgsrv_get(j, "frames"), 0), 20);
    EXPECT_EQ(cJSON_GetArrayItem(diag_at(j, "events", 0), 3)->valuestring, std::string("fill"));
    cJSON_Delete(j);
}

// Events whose numbers are as long as they get: the text limit stops the walk before 4,096
// events, and the reply still closes its list.
TEST_F(DebugDiagCommandsTest, GpuTimelineCutAtItsTextLimitStillParses) {
    // This loop only drives the running event number up to 100,000,000. Its events carry frame 0,
    // far outside the window that is asked for below.
    for (u32 i = 0; i < 100000000u; ++i) gpu_timeline_note(8, -1, -1);  // numbers of nine digits
    s_frame_count = 3000000000u;
    // All bits set gives the longest cycle count a 64-bit number can print, 20 digits. The -1
    // arguments take ten digits each.
    psx_cycle_count = ~0ull;
    for (int i = 0; i < 4096; ++i) gpu_timeline_note(8, -1, -1);
    std::string raw;
    cJSON* j = ask("\"cmd\":\"gpu_timeline\"", &raw);
    const int n = diag_len(j, "events");
    EXPECT_GT(n, 4000);
    // 4096 events were recorded in the frame, so a smaller number together with the truncated flag
    // can only come from the text limit.
    EXPECT_LT(n, 4096) << "cut by the text, not by the count";
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "truncated")));
    EXPECT_GT(raw.size(), 327807u);
    EXPECT_EQ(diag_num_at(dbgsrv_get(j, "frames"), 1), 3000000000.0) << "a frame past the int range";
    cJSON_Delete(j);
    // The frame counter is put back by TearDown, but the cycle count is not mentioned there, so it
    // is cleared here.
    psx_cycle_count = 0;
}

TEST_F(DebugDiagCommandsTest, PgxpMissesSkipRewrittenSlots) {
    // The reason code runs through 0 to 5 and starts over, so the last three misses, 7, 8 and 9,
    // carry reasons 1, 2 and 3.
    for (u32 i = 0; i < 10; ++i) pgxp::word_miss_note(0x80010000u + 4 * i, i, ~i, 1, 1, static_cast<u8>(i % 6));
    const PGXPWordMiss* ring = nullptr;
    u32 capacity = 0;
    const u64 total = pgxp_word_miss_ring(&ring, &capacity);
    // Earlier misses may already be in the ring. That is why every expected sequence number below
    // is written relative to this total.
    ASSERT_GE(total, 10u);
    std::string raw;
    // A negative count gives an empty list, while the total is still reported.
    cJSON* j = ask("\"cmd\":\"pgxp_miss_ring\",\"count\":-1", &raw);
    EXPECT_EQ(dbgsrv_num(j, "total"), static_cast<double>(total));
    EXPECT_EQ(diag_len(j, "entries"), 0);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"pgxp_miss_ring\",\"count\":3");
    ASSERT_EQ(diag_len(j, "entries"), 3);
    EXPECT_EQ(dbgsrv_num(diag_at(j, "entries", 2), "seq"), static_cast<double>(total - 1));
    EXPECT_EQ(dbgsrv_str(diag_at(j, "entries", 2), "reason"), "partial");  // 9 % 6
    EXPECT_EQ(dbgsrv_str(diag_at(j, "entries", 1), "reason"), "mismatch");
    cJSON_Delete(j);

    // A producer that rewrote a slot after the total was read: that slot holds a later miss.
    const_cast<PGXPWordMiss*>(ring)[(total - 2) % capacity].sequence = total - 2 + capacity;
    j = ask("\"cmd\":\"pgxp_miss_ring\",\"count\":3");
    // The rewritten slot is dropped and no older entry takes its place. With a total of 10, a
    // request for three looks at 7, 8 and 9; slot 8 now claims a later number, so 7 and 9 are
    // answered.
    ASSERT_EQ(diag_len(j, "entries"), 2);
    EXPECT_EQ(dbgsrv_num(diag_at(j, "entries", 0), "seq"), static_cast<double>(total - 3));
    EXPECT_EQ(dbgsrv_num(diag_at(j, "entries", 1), "seq"), static_cast<double>(total - 1));
    cJSON_Delete(j);
}

TEST_F(DebugDiagCommandsTest, FrameWallRingStartsAtTheOldestKept) {
    // Ten stamps more than the ring can hold, so the first ones are certain to be overwritten and
    // "oldest" is above zero.
    for (u32 i = 0; i < k_host_frame_stamp_cap + 10; ++i) host_frame_stamp(i, i * 2, 7);
    const u64 total = host_frame_stamp_total();
    const u64 oldest = total - k_host_frame_stamp_cap;
    cJSON* j = ask("\"cmd\":\"frame_wall_ring\",\"from\":0,\"n\":2");
    EXPECT_EQ(dbgsrv_num(j, "oldest"), static_cast<double>(oldest));
    EXPECT_EQ(dbgsrv_num(j, "from"), static_cast<double>(oldest)) << "older than the oldest: the oldest";
    EXPECT_EQ(dbgsrv_num(j, "stride"), 6);
    // The numbers come as one flat list with six to a frame, so two frames give 12, and index 6 is
    // the first number of the second frame.
    ASSERT_EQ(diag_len(j, "f"), 12);
    const cJSON* f = dbgsrv_get(j, "f");
    EXPECT_EQ(diag_num_at(f, 6), diag_num_at(f, 0) + 1) << "consecutive frames";
    EXPECT_EQ(diag_num_at(f, 3), 7);
    cJSON_Delete(j);
    // Starting at the newest stamp leaves one frame to answer, which is six numbers.
    j = ask("\"cmd\":\"frame_wall_ring\",\"from\":" + std::to_string(total - 1));
    EXPECT_EQ(diag_len(j, "f"), 6);
    cJSON_Delete(j);
}

TEST_F(DebugDiagCommandsTest, FrameFingerprintFiltersAndResetOnLoad) {
    CPUState cpu{};
    // The recorder reads the processor state through debug_cpu_ptr, so the pointer is set before
    // the first frame is recorded. The reset then makes the total start at zero.
    debug_probes_start();
    debug_cpu_ptr = &cpu;
    debug_fingerprint_reset();
    for (int i = 0; i < 200; ++i) {
        debug_server_record_frame();
        ++s_frame_count;
    }
    std::string raw;
    // A lower bound above the upper one selects nothing and is not an error. The total still
    // counts all 200 recorded frames.
    cJSON* j = ask("\"cmd\":\"frame_fingerprint\",\"frame_lo\":100,\"frame_hi\":50", &raw);
    EXPECT_EQ(dbgsrv_num(j, "total"), 200);
    EXPECT_EQ(diag_len(j, "entries"), 0);
    EXPECT_EQ(raw.substr(raw.size() - 4), "]}\n\n") << "the text ends with a line break of its own";
    cJSON_Delete(j);
    j = ask("\"cmd\":\"frame_fingerprint\",\"frame_lo\":100,\"count\":5");
    ASSERT_EQ(diag_len(j, "entries"), 5);
    const double first = dbgsrv_num(diag_at(j, "entries", 0), "frame");
    EXPECT_GE(first, 100);
    cJSON_Delete(j);
    // The upper bound is inclusive: the last entry is exactly the frame asked for.
    j = ask("\"cmd\":\"frame_fingerprint\",\"frame_hi\":" + std::to_string(static_cast<int>(first) + 1));
    EXPECT_EQ(dbgsrv_num(diag_at(j, "entries", diag_len(j, "entries") - 1), "frame"), first + 1);
    cJSON_Delete(j);

    j = ask("\"cmd\":\"frame_fingerprint\",\"reset_on_load\":1");
    EXPECT_EQ(dbgsrv_num(j, "armed"), 1);
    cJSON_Delete(j);
    EXPECT_EQ(s_fp_total, 200u) << "arming only";
    // The armed reset happens only here, when a savestate load is reported. Until then the 200
    // entries stay readable.
    debug_server_note_savestate_loaded();
    j = ask("\"cmd\":\"frame_fingerprint\"");
    EXPECT_EQ(dbgsrv_num(j, "total"), 0);
    cJSON_Delete(j);
    // The processor state is a local of this test, so the global pointer must not outlive it.
    debug_cpu_ptr = nullptr;
}

TEST_F(DebugDiagCommandsTest, NclipStatsReportBeforeTheyChange) {
    gte_nclip_stats_reset();
    gte_nclip_exact_set_enabled(1);
    // Three instruction addresses, four bytes apart, make three separate sites with one call each.
    for (u32 i = 0; i < 3; ++i) gte_nclip_exact_sign(1, 0x80020000u + 4 * i);
    cJSON* j = ask("\"cmd\":\"nclip_stats\",\"exact\":0");
    EXPECT_EQ(dbgsrv_num(j, "exact"), 1) << "the value before the request";
    ASSERT_EQ(diag_len(j, "sites"), 3);
    EXPECT_EQ(diag_num_at(diag_at(j, "sites", 0), 1), 1) << "one call";
    cJSON_Delete(j);
    EXPECT_EQ(gte_nclip_exact_enabled(), 0);
    // "exact" now reads 0, the value set by the previous request. The reset follows the same rule:
    // this reply still lists the three sites, and the next one is empty.
    j = ask("\"cmd\":\"nclip_stats\",\"reset\":1");
    EXPECT_EQ(dbgsrv_num(j, "exact"), 0);
    EXPECT_EQ(diag_len(j, "sites"), 3) << "the tables as the reset found them";
    cJSON_Delete(j);
    j = ask("\"cmd\":\"nclip_stats\"");
    EXPECT_EQ(diag_len(j, "sites"), 0);
    EXPECT_EQ(diag_len(j, "funcs"), 0);
    cJSON_Delete(j);
}

TEST_F(DebugDiagCommandsTest, FramePerfErrorAndZeroGuards) {
    EXPECT_EQ(error("\"cmd\":\"frame_perf\""),
              "no frame_perf samples (GL timer queries unavailable, or no GL frames yet)")
        << "the software back end times no GL frame";
    // From here on the command has made-up samples to report, so the arithmetic can be checked
    // without a GL context.
    gl_renderer_test_perf_reset(1);
    // One wide frame with 16 ms in total and 4 ms on the GPU, then one 4:3 frame with 10 and 2.
    // The overall average is (16 + 10) / 2 = 13, while each aspect keeps its own GPU time.
    gl_renderer_test_perf_record(1, 16.0, 4.0);
    gl_renderer_test_perf_record(0, 10.0, 2.0);
    cJSON* j = ask("\"cmd\":\"frame_perf\"");
    EXPECT_EQ(dbgsrv_num(j, "samples"), 2);
    EXPECT_EQ(dbgsrv_num(j, "wide_frames"), 1);
    EXPECT_EQ(dbgsrv_num(j, "frames_4_3"), 1);
    const cJSON* wide = dbgsrv_get(j, "wide_16_9");
    EXPECT_EQ(dbgsrv_num(wide, "per_prim_us"), 0) << "no primitives: no per-primitive time";
    EXPECT_EQ(dbgsrv_num(wide, "mirror_pass_us"), 0);
    EXPECT_EQ(dbgsrv_num(wide, "canon_gpu_ms_avg"), 4);
    EXPECT_EQ(dbgsrv_num(dbgsrv_get(j, "all"), "total_ms_avg"), 13);
    EXPECT_EQ(dbgsrv_num(dbgsrv_get(j, "a4_3"), "scene_gpu_ms_avg"), 2);
    EXPECT_EQ(diag_len(j, "batch_diag"), 9);
    cJSON_Delete(j);
}

// ---- On the OpenGL back end ----

struct DebugDiagGlTest : ::testing::Test, DbgsrvSession {
    void SetUp() override {
        data_ = halcyne_test::fresh_dir("dbg_diag_gl");
        // Set before the context is opened, so that anything stored under the user's data folder
        // goes into the temporary one.
        setenv("XDG_DATA_HOME", data_.c_str(), 1);
        g_headless = 0;
        vram_ = render_scenes::start_image();
        // An empty string means the context is open. Otherwise the text is the reason, and the
        // test does not go on without a context.
        if (auto why = gl_.open("halcyne debug diagnostics", vram_.data(), 1); !why.empty()) SKIP_OR_FAIL_UNDER_CI(why);
        // No wide surface left configured by an earlier test: stereo pairs refuse one.
        if (const auto configure = gl_backend_get()->wide_configure) configure(0, 0);
        start_server();
    }
    // GoogleTest also calls this after a skipped SetUp, so stop_server and close have to cope with
    // a server that was never started and a context that never opened.
    void TearDown() override {
        stop_server();
        gl_.close(vram_.data());
        unsetenv("XDG_DATA_HOME");
        fs::remove_all(data_);
    }
    // A reply parsed and kept until the test ends.
    const cJSON* ask_free(const std::string& fields) { return kept_.emplace_back(ask(fields), cJSON_Delete).get(); }
    // One presented frame with a fill and a triangle, then the frame boundary.
    // One host frame: the host video loop counts it, the GPU draws and the frame is presented.
    void frame() {
        // Counted before drawing, so the events of one call share a number of their own. The ring
        // tests need this to tell the frames apart.
        ++s_frame_count;
        const GpuBackend* t = gl_backend_get();
        render_scenes::reset_state(t);
        t->fill_rect(0, 0, 320, 240, render_scenes::rgb15(3, 5, 7));
        t->draw_gouraud_triangle(8, 8, render_scenes::rgb15(2, 3, 4), 300, 20, render_scenes::rgb15(29, 17, 6), 40,
                                 230, render_scenes::rgb15(9, 27, 21));
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
        gl_renderer_render_thread_frame_boundary();
    }
    std::vector<std::unique_ptr<cJSON, void (*)(cJSON*)>> kept_;
    std::vector<u16> vram_;
    fs::path data_;
    // Declared last, so it is destroyed first, while the VRAM image handed to it still exists.
    gl_test::Context gl_;
};

TEST_F(DebugDiagGlTest, PresentAndCoherenceRingsByFrameAndFrameTiming) {
    for (int i = 0; i < 10; ++i) frame();
    cJSON* j = ask("\"cmd\":\"gl_present_ring\",\"n\":10");
    ASSERT_EQ(diag_len(j, "events"), 10);
    const double now = dbgsrv_num(j, "now_ms");
    const cJSON* last = diag_at(j, "events", 9);
    EXPECT_EQ(cJSON_GetArrayItem(last, 2)->valuestring, std::string("vram"));
    EXPECT_LE(diag_num_at(last, 3), now);
    // Ten events span nine steps of the frame counter, so none was presented twice or left out.
    EXPECT_EQ(diag_num_at(last, 1), diag_num_at(diag_at(j, "events", 0), 1) + 9) << "one host frame per present";
    EXPECT_EQ(diag_num_at(cJSON_GetArrayItem(last, 4), 2), 320) << "source width";
    const double newest_seq = diag_num_at(last, 0);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"gl_present_ring\",\"n\":1");
    ASSERT_EQ(diag_len(j, "events"), 1) << "one entry asked, the newest answered";
    EXPECT_EQ(diag_num_at(diag_at(j, "events", 0), 0), newest_seq);
    cJSON_Delete(j);

    const u64 total = gl_renderer_coh_total();
    GlCohEvent newest{};
    ASSERT_EQ(gl_renderer_coh_get(total - 1, &newest), 1);
    // Taken from the newest event, because this fixture does not reset the frame counter. Ten
    // frames have been counted by now, so the subtraction cannot drop below zero.
    const u32 frame_min = newest.frame - 4;
    j = ask("\"cmd\":\"gl_coh_ring\",\"n\":8192,\"frame_min\":" + std::to_string(frame_min));
    const int n = diag_len(j, "events");
    ASSERT_GT(n, 0);
    bool kinds = false;
    for (int i = 0; i < n; ++i) {
        const cJSON* e = diag_at(j, "events", i);
        EXPECT_GE(diag_num_at(e, 1), frame_min);
        kinds = kinds || cJSON_GetArrayItem(e, 2)->valuestring == std::string("fill");
    }
    EXPECT_TRUE(kinds) << "every frame fills";
    cJSON_Delete(j);
    j = ask("\"cmd\":\"gl_coh_ring\",\"n\":8192");
    // The same request without frame_min must return more, which shows that the filter really
    // removed something.
    EXPECT_GT(diag_len(j, "events"), n) << "the earlier frames without the filter";
    cJSON_Delete(j);
    // A small window still answers its newest entries, the last the ring's newest.
    for (int want : {1, 2, 3}) {
        j = ask("\"cmd\":\"gl_coh_ring\",\"n\":" + std::to_string(want));
        ASSERT_EQ(diag_len(j, "events"), want) << "n " << want;
        // The total is read again in each round, so the comparison is with the ring as it stands
        // then.
        EXPECT_EQ(diag_num_at(diag_at(j, "events", want - 1), 0), static_cast<double>(gl_renderer_coh_total() - 1));
        cJSON_Delete(j);
    }

    // Timer queries may be missing on this driver: real samples, or the error.
    std::string raw;
    j = ask("\"cmd\":\"frame_perf\"", &raw);
    if (cJSON_IsTrue(dbgsrv_get(j, "ok"))) {
        EXPECT_GT(dbgsrv_num(j, "samples"), 0) << raw;
        EXPECT_NE(dbgsrv_get(j, "a4_3"), nullptr);
    } else {
        EXPECT_EQ(dbgsrv_str(j, "error"), "no frame_perf samples (GL timer queries unavailable, or no GL frames yet)");
    }
    cJSON_Delete(j);
}

TEST_F(DebugDiagGlTest, DumpsArmInsideTheOutputFolderAndStereoStatsListThePairsCaptures) {
    setenv("PSX_STEREO_SHED", "0", 1);  // a loaded machine may take longer than a pair's budget
    psx_env_reset_for_tests();
    debug_output_set_folder(data_.c_str());
    gl_renderer_test_pass_answer(0, 0);
    render_pass_reset_session();
    // The count is wrong here too, but the missing path is reported first.
    EXPECT_EQ(dbgsrv_str(ask_free("\"cmd\":\"stereo_dump\",\"count\":101"), "error"), "missing path");
    EXPECT_EQ(dbgsrv_str(ask_free("\"cmd\":\"stereo_dump\",\"path\":\"dumps\",\"count\":101"), "error"),
              "count must be 1..100");
    EXPECT_EQ(dbgsrv_str(ask_free("\"cmd\":\"stereo_dump\",\"path\":\"dumps\",\"count\":0"), "error"),
              "count must be 1..100");
    EXPECT_EQ(dbgsrv_str(ask_free("\"cmd\":\"stereo_dump\",\"path\":\"../dumps\",\"count\":2"), "error"),
              "path outside the debug output folder");
    EXPECT_FALSE(fs::exists(data_.parent_path() / "dumps"));
    // Arms two captures. The pair rendered further down uses one of them.
    EXPECT_EQ(dbgsrv_num(ask_free("\"cmd\":\"stereo_dump\",\"path\":\"dumps\",\"count\":2"), "count"), 2);

    // Refusing this request leaves the earlier arming in place: the pictures counted at the end
    // are still written to "dumps".
    EXPECT_EQ(dbgsrv_str(ask_free("\"cmd\":\"stereo_dump\",\"path\":\"" + std::string(399, 'd') + "\""), "error"),
              "dump folder path too long") << "the output folder's path comes before it";

    EXPECT_EQ(dbgsrv_str(ask_free("\"cmd\":\"render_pass_dump\",\"count\":3"), "error"), "missing path");
    EXPECT_EQ(dbgsrv_str(ask_free("\"cmd\":\"render_pass_dump\",\"path\":\"/tmp/passes\""), "error"),
              "path outside the debug output folder");
    EXPECT_EQ(dbgsrv_num(ask_free("\"cmd\":\"render_pass_dump\",\"path\":\"passes\",\"count\":0"), "count"), 0);
    EXPECT_FALSE(fs::exists(data_ / "passes")) << "a disarm makes no folder";
    EXPECT_EQ(dbgsrv_num(ask_free("\"cmd\":\"render_pass_dump\",\"path\":\"passes\",\"count\":-4"), "count"), -4);
    EXPECT_EQ(dbgsrv_num(ask_free("\"cmd\":\"render_pass_dump\",\"path\":\"passes\",\"count\":250"), "count"), 250)
        << "passed through unchecked";
    EXPECT_TRUE(fs::is_directory(data_ / "passes"));
    // Disarms the pass dump, so the pair rendered below is not written to "passes".
    cJSON_Delete(ask("\"cmd\":\"render_pass_dump\",\"path\":\"passes\",\"count\":0"));

    // A plugin's pair: each eye moved apart and filled.
    CPUState cpu{};
    g_psx_vblank_cycles = 564480;
    const PSXModStereoRequest r{16, 2, 0, 0, 320, 240};
    // The callback runs once for each eye: 0 is moved to -40 and filled red, 1 to 40 and filled
    // green. Returning 0 reports that the eye could not be drawn. It captures nothing, so it can
    // be passed as a plain function pointer.
    const auto eye = [](CPUState*, void*, u32 e) {
        if (!psx_mod_render_view_offset(e ? 40 : -40, 5, 1000)) return 0;
        gl_backend_get()->fill_rect(0, 0, 320, 240, e ? render_scenes::rgb15(0, 31, 0) : render_scenes::rgb15(31, 0, 0));
        return 1;
    };
    ASSERT_EQ(psx_mod_render_stereo(&cpu, &r, eye, nullptr), 1);
    std::string raw;
    cJSON* j = ask("\"cmd\":\"stereo_stats\"", &raw);
    EXPECT_EQ(dbgsrv_num(j, "pairs"), 1) << raw.substr(0, 300);
    EXPECT_EQ(dbgsrv_str(j, "last_failure"), "");
    ASSERT_EQ(diag_len(j, "captures"), 1);
    const cJSON* c = diag_at(j, "captures", 0);
    EXPECT_EQ(dbgsrv_num(c, "pair_id"), dbgsrv_num(j, "last_pair_id"));
    EXPECT_EQ(dbgsrv_num(c, "width"), 320);
    // One row for each eye, holding the three numbers given to psx_mod_render_view_offset in the
    // same order.
    const cJSON* views = dbgsrv_get(c, "view_offset");
    EXPECT_EQ(diag_num_at(cJSON_GetArrayItem(views, 0), 0), -40);
    EXPECT_EQ(diag_num_at(cJSON_GetArrayItem(views, 1), 0), 40);
    EXPECT_EQ(diag_num_at(cJSON_GetArrayItem(views, 1), 2), 1000);
    const cJSON* published = dbgsrv_get(j, "published");
    EXPECT_EQ(dbgsrv_num(published, "valid"), 1);
    EXPECT_EQ(dbgsrv_num(published, "pair_id"), dbgsrv_num(j, "last_pair_id"));
    EXPECT_EQ(dbgsrv_num(published, "width"), 320);
    cJSON_Delete(j);
    int pictures = 0;
    // The comparison adds 1 for each PNG, so other files in the folder do not change the count.
    for (const auto& e : fs::directory_iterator(data_ / "dumps")) pictures += e.path().extension() == ".png";
    EXPECT_EQ(pictures, 3) << "left, right and side by side";

    // The stereo and pass state is cleared while the context is still open, since TearDown closes
    // it. The output folder and the variable are put back here because this fixture's TearDown
    // does not do it.
    gl_renderer_stereo_reset();
    render_pass_reset_session();
    debug_output_set_folder(nullptr);
    unsetenv("PSX_STEREO_SHED");
    psx_env_reset_for_tests();
}
