// The widescreen and precision-geometry commands over the real loopback path on a powered-on
// machine: the GTE runs real commands for the depth statistics and the dome probe, the PGXP rings
// are fed through their writers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "psx_cpu.h"
#include "runtime/board/test/machine_test_fixture.h"
#include "runtime/debug/test/debug_server_test_util.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gpu/gpu_ws_engine.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_internal.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"
#include "runtime/gte/pgxp_store.h"
#include "runtime/gte/test/gte_test_util.h"

namespace {

// Gives -1 when the key is absent or holds something other than an array, so an expected length of
// 0 still fails if the reply has no array at all.
int geocmd_len(const cJSON* j, const char* key) {
    const cJSON* v = dbgsrv_get(j, key);
    return cJSON_IsArray(v) ? cJSON_GetArraySize(v) : -1;
}

// A triangle record as the GPU's precise-triangle preparation writes it.
PGXPTriangleRecord geocmd_triangle(u32 frame, u32 address, const int xs[3], const int ys[3]) {
    // Zeroed first, so every byte not written below reads back as 0.
    PGXPTriangleRecord rec{};
    // The fields are written at fixed byte offsets: frame at 8, address at 12, the x values from
    // 24, the y values from 30, the packed words from 36 and the depths from 72. A change to the
    // record's layout has to be repeated here, because the compiler cannot notice a mismatch.
    u8* r = reinterpret_cast<u8*>(&rec);
    std::memcpy(r + 8, &frame, 4);
    std::memcpy(r + 12, &address, 4);
    r[16] = 0x30;
    for (int k = 0; k < 3; ++k) {
        const i16 x = static_cast<i16>(xs[k]), y = static_cast<i16>(ys[k]);
        // y goes in the upper half and x in the lower, as in a GPU vertex word: x 30 and y 7 give
        // 0x0007001E. The casts through u16 matter for negative x; without them the sign bits of
        // -100 would overwrite y.
        const u32 word = static_cast<u32>(static_cast<u16>(y)) << 16 | static_cast<u16>(x);
        r[18 + k] = 1;
        r[21 + k] = static_cast<u8>(k);
        std::memcpy(r + 24 + 2 * k, &x, 2);
        std::memcpy(r + 30 + 2 * k, &y, 2);
        std::memcpy(r + 36 + 4 * k, &word, 4);
        // Depths are 100, 101 and 102, a different one for each vertex, so a reply that mixes up
        // the vertices shows.
        const u16 z = static_cast<u16>(100 + k);
        std::memcpy(r + 72 + 2 * k, &z, 2);
    }
    return rec;
}

}  // namespace

struct DebugGeometryCommandsTest : psx_test::MachineTest, DbgsrvSession {
    // The machine comes up first and the server last, so the first command already meets reset GTE
    // settings and a cleared gte_cpu.
    void SetUp() override {
        psx_test::MachineTest::SetUp();
        gte_test::reset_gte_settings();
        std::memset(&gte_cpu, 0, sizeof gte_cpu);
        start_server();
    }
    // The server stops before the globals are put back, and the machine goes down last.
    void TearDown() override {
        stop_server();
        gte_test::reset_gte_settings();
        // Disarms the dome probe, which its test leaves armed.
        gte_dome_probe(0, 4000);
        // Back to the value the margin command reports as adaptive; the backdrop test ends with 3
        // in this global.
        g_ws_bd_margin = -2;
        psx_test::MachineTest::TearDown();
    }
    // Projects with a depth taken from TRZ alone (RTPS one vertex, RTPT three).
    void project(u32 command, i32 depth) {
        // Control register 7 is TRZ. With the matrix and vectors still zero from SetUp, the
        // rotation adds nothing, so a depth of 500 here gives a screen Z of 500.
        gte_write_ctrl(&gte_cpu, 7, static_cast<u32>(depth));
        // Control registers 26 and 27 are H, the projection plane distance, and DQA, the depth
        // cueing factor.
        gte_write_ctrl(&gte_cpu, 26, 1000);
        gte_write_ctrl(&gte_cpu, 27, 1);
        gte_execute(&gte_cpu, command | gte_test::kSf);
    }
    // The register state project() runs its GTE commands on, apart from the machine's own CPU. It
    // has to start zeroed: leftover matrix or vector values would add to the depth taken from TRZ.
    CPUState gte_cpu;
};

// The reply repeats the requested aspect ratio, while the GTE keeps the ratio relative to 4:3.
// Without fields the request is 16/9 and on, which is stored as 16*3 over 9*4, that is 48/36.
TEST_F(DebugGeometryCommandsTest, DomeExpansionEchoesTheRequest) {
    int on = -1;
    i32 num = 0, den = 0;
    cJSON* j = ask("\"cmd\":\"ws_dome\"");
    EXPECT_EQ(dbgsrv_num(j, "on"), 1);
    EXPECT_EQ(dbgsrv_num(j, "num"), 16);
    EXPECT_EQ(dbgsrv_num(j, "den"), 9);
    cJSON_Delete(j);
    gte_ws_get_dome_expand(&on, &num, &den);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(num, 48);
    EXPECT_EQ(den, 36);
    // A 4/3 request works out as 4*3 over 3*4, or 12/12, which is no expansion and is stored as
    // 1/1, though the reply still says 4 and 3. The 7 for "on" comes back as 1.
    j = ask("\"cmd\":\"ws_dome\",\"num\":4,\"den\":3,\"on\":7");
    EXPECT_EQ(dbgsrv_num(j, "num"), 4);
    EXPECT_EQ(dbgsrv_num(j, "den"), 3);
    EXPECT_EQ(dbgsrv_num(j, "on"), 1);
    cJSON_Delete(j);
    gte_ws_get_dome_expand(&on, &num, &den);
    EXPECT_EQ(num, 1) << "12/12 is not above 1";
    EXPECT_EQ(den, 1);
    cJSON_Delete(ask("\"cmd\":\"ws_dome\",\"on\":0"));
    // The getter is called with null for the two results not wanted here.
    gte_ws_get_dome_expand(&on, nullptr, nullptr);
    EXPECT_EQ(on, 0);
}

TEST_F(DebugGeometryCommandsTest, FarThresholdAndDepthStatistics) {
    // A negative threshold is accepted and echoed unchanged.
    cJSON* j = ask("\"cmd\":\"ws_far_threshold\",\"t\":-5");
    EXPECT_EQ(dbgsrv_num(j, "threshold"), -5);
    cJSON_Delete(j);
    // 700 lies between the two depths projected below, so exactly one of them, 1000, counts as
    // far.
    gte_ws_set_far_threshold(700);
    cJSON_Delete(ask("\"cmd\":\"ws_dome\""));  // the dome rule takes the statistics
    project(gte_test::RTPS, 500);
    project(gte_test::RTPS, 1000);
    // This one read has to check every statistic, because reading clears them. Two RTPS commands
    // give two samples, with minimum 500 and maximum 1000.
    j = ask("\"cmd\":\"ws_far_threshold\"");
    EXPECT_EQ(dbgsrv_num(j, "threshold"), 700) << "no \"t\" keeps it";
    EXPECT_EQ(dbgsrv_num(j, "sz_n"), 2);
    EXPECT_EQ(dbgsrv_num(j, "sz_min"), 500);
    EXPECT_EQ(dbgsrv_num(j, "sz_max"), 1000);
    EXPECT_EQ(dbgsrv_num(j, "sz_far"), 1);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"ws_far_threshold\"");
    EXPECT_EQ(dbgsrv_num(j, "sz_n"), 0) << "the read reset them";
    // With no samples the minimum is reported as plain 0, not as some large starting value.
    EXPECT_EQ(dbgsrv_num(j, "sz_min"), 0);
    cJSON_Delete(j);
}

TEST_F(DebugGeometryCommandsTest, DomeProbeSortsBySitesHitsAndReadsWithoutArming) {
    cJSON* j = ask("\"cmd\":\"ws_dome_probe\"");
    EXPECT_EQ(dbgsrv_num(j, "n"), 0);
    cJSON_Delete(j);
    EXPECT_EQ(gte_dome_probe_armed(nullptr), 0) << "a read does not arm";
    cJSON_Delete(ask("\"cmd\":\"ws_dome_probe\",\"on\":1,\"thr\":100"));
    i32 thr = 0;
    EXPECT_EQ(gte_dome_probe_armed(&thr), 1);
    EXPECT_EQ(thr, 100);
    // The probe groups its hits by this caller address. No guest code runs here, so the test sets
    // it by hand before projecting.
    Halcyne::GTE::s_gte_caller_ra = 0x80012340u;
    project(gte_test::RTPS, 500);
    Halcyne::GTE::s_gte_caller_ra = 0x80056780u;
    // RTPT transforms three vertices, so this single command counts as three hits for the second
    // address.
    project(gte_test::RTPT, 800);
    // Depth 50 is under the armed threshold of 100, so the second address stays at 3 hits.
    project(gte_test::RTPS, 50);  // below the threshold
    j = ask("\"cmd\":\"ws_dome_probe\"");
    // One slot for each caller address: 0x80012340 with one hit and 0x80056780 with three. The
    // later address comes first, so the order follows the hits and not the time of arrival.
    ASSERT_EQ(dbgsrv_num(j, "n"), 2);
    const cJSON* first = cJSON_GetArrayItem(dbgsrv_get(j, "funcs"), 0);
    EXPECT_EQ(dbgsrv_str(first, "ra"), "0x80056780") << "most hits first";
    EXPECT_EQ(dbgsrv_num(first, "n"), 3);
    EXPECT_EQ(dbgsrv_num(first, "max_sz"), 800);
    cJSON_Delete(j);
    EXPECT_EQ(gte_dome_probe_armed(nullptr), 1) << "a read keeps it armed";
    j = ask("\"cmd\":\"ws_dome_probe\",\"on\":0");
    EXPECT_EQ(dbgsrv_num(j, "n"), 2) << "disarming keeps the slots";
    cJSON_Delete(j);
    EXPECT_EQ(gte_dome_probe_armed(nullptr), 0);
    // This leaves the probe armed; TearDown disarms it.
    j = ask("\"cmd\":\"ws_dome_probe\",\"on\":1");
    EXPECT_EQ(dbgsrv_num(j, "n"), 0) << "arming clears";
    cJSON_Delete(j);
    // A global that the fixture's TearDown does not put back itself, so the test clears it.
    Halcyne::GTE::s_gte_caller_ra = 0;
}

TEST_F(DebugGeometryCommandsTest, BackdropSwitchesMarginAndSelector) {
    // The order of the rows matters: the last one sends no "m" and expects the 3 set by the row
    // before it. Of the negative values, -2 means adaptive, while -1 and -300 both give whole-row.
    const struct {
        const char* fields;
        double margin;
        const char* mode;
    } margins[] = {
        {",\"m\":-2", -2, "adaptive"}, {",\"m\":-1", -1, "whole-row"}, {",\"m\":-300", -300, "whole-row"},
        {",\"m\":0", 0, "off"},        {",\"m\":3", 3, "widen-cols"},  {"", 3, "widen-cols"},
    };
    for (const auto& c : margins) {
        cJSON* j = ask(std::string("\"cmd\":\"ws_backdrop_margin\"") + c.fields);
        EXPECT_EQ(dbgsrv_num(j, "margin"), c.margin) << c.fields;
        EXPECT_EQ(dbgsrv_str(j, "mode"), c.mode) << c.fields;
        cJSON_Delete(j);
    }
    EXPECT_EQ(g_ws_bd_margin, 3);

    // Saved by hand because TearDown restores the margin but not the stretch settings.
    const i32 stretch_on = g_ws_bd_stretch_on, stretch_pct = g_ws_bd_stretch_pct;
    // The addresses may come bare or with a 0x or 0X prefix, and lose their segment bits: 80010000
    // becomes 00010000 and 0XA0001234 becomes 00001234. The clut keeps its low 16 bits, so 0x7abcd
    // becomes abcd.
    cJSON* j = ask("\"cmd\":\"ws_dbg_stretch\",\"mode\":2,\"lo\":\"80010000\",\"hi\":\"0XA0001234\",\"clut\":\"0x7abcd\"");
    EXPECT_EQ(dbgsrv_str(j, "lo"), "00010000");
    EXPECT_EQ(dbgsrv_str(j, "hi"), "00001234");
    EXPECT_EQ(dbgsrv_str(j, "clut"), "abcd");
    EXPECT_EQ(dbgsrv_num(j, "mode"), 2);
    EXPECT_EQ(dbgsrv_num(j, "on"), 1) << "a selector mode switches the stretch on";
    cJSON_Delete(j);
    // The phase mode is a variable of its own: it becomes 1 while the reply gives the selector
    // mode as 2.
    EXPECT_EQ(g_ws_bd_phase_mode, 1);
    // A request with "lo" alone leaves the mode at 2.
    j = ask("\"cmd\":\"ws_dbg_stretch\",\"lo\":\"0x80010000\"");
    EXPECT_EQ(dbgsrv_str(j, "lo"), "00010000");
    EXPECT_EQ(dbgsrv_num(j, "mode"), 2);
    cJSON_Delete(j);

    // Here "on" is given outright, which switches off the stretch that the selector mode had
    // switched on.
    j = ask("\"cmd\":\"ws_backdrop_stretch\",\"on\":0,\"pct\":125,\"thresh\":40,\"mode\":3");
    EXPECT_EQ(dbgsrv_num(j, "on"), 0);
    EXPECT_EQ(dbgsrv_num(j, "pct"), 125);
    EXPECT_EQ(dbgsrv_num(j, "thresh"), 40);
    EXPECT_EQ(dbgsrv_num(j, "mode"), 3);
    const cJSON* dbg = dbgsrv_get(j, "dbg");
    // These values depend on the renderer's state, so the test asks just that each key is there;
    // -12345 is the reading for a missing number.
    for (const char* key : {"applied", "prims", "wide_cur", "base", "wide_w", "off"})
        EXPECT_NE(dbgsrv_num(dbg, key), -12345) << key;
    // The addresses are printed as eight digits without a prefix.
    for (const char* key : {"bd_lo", "bd_hi", "src_lo", "src_hi"}) EXPECT_EQ(dbgsrv_str(dbg, key).size(), 8u) << key;
    cJSON_Delete(j);
    j = ask("\"cmd\":\"ws_backdrop_stretch\"");
    EXPECT_EQ(dbgsrv_num(j, "pct"), 125) << "no field changes nothing";
    cJSON_Delete(j);
    g_ws_bd_stretch_on = stretch_on;
    g_ws_bd_stretch_pct = stretch_pct;
    // These globals go back to zero rather than to a saved value, so a new test that changes them
    // first has to allow for that.
    g_ws_bd_phase_thresh = g_ws_bd_phase_mode = 0;
    g_dbg_mode = 0;
    g_dbg_lo = g_dbg_hi = g_dbg_clut = 0;
}

TEST_F(DebugGeometryCommandsTest, RingTagsNativeWideAndFreshFix) {
    // The ring's contents are left open; only the shape of the reply is checked.
    cJSON* j = ask("\"cmd\":\"ws_backdrop_ring\"");
    EXPECT_NE(dbgsrv_num(j, "seq"), -12345);
    EXPECT_NE(dbgsrv_num(j, "n"), -12345);
    EXPECT_TRUE(cJSON_IsArray(dbgsrv_get(j, "ents")));
    cJSON_Delete(j);
    j = ask("\"cmd\":\"ws_tag_stats\"");
    for (const char* name : {"hud", "background", "hud_roles", "world_roles"}) {
        const cJSON* o = dbgsrv_get(j, name);
        ASSERT_TRUE(cJSON_IsObject(o)) << name;
        // All four groups have the same seven members, so a counter added to one of them changes
        // the number expected here.
        EXPECT_EQ(cJSON_GetArraySize(o), 7) << name;
        EXPECT_NE(dbgsrv_num(o, "guard_mismatch"), -12345) << name;
    }
    cJSON_Delete(j);
    // Without "validate" no check runs, and validate_bad is -1. That keeps "not checked" apart
    // from a finished check that found 0 broken links.
    j = ask("\"cmd\":\"quorl_freshfix\"");
    EXPECT_EQ(dbgsrv_num(j, "validate_total"), 0);
    EXPECT_EQ(dbgsrv_num(j, "validate_bad"), -1);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"quorl_freshfix\",\"validate\":1");
    EXPECT_GE(dbgsrv_num(j, "validate_bad"), 0) << "a run reports its broken links";
    cJSON_Delete(j);
    // Saved because the test switches the mode both on and off; the last line puts it back.
    const int native_wide = psx_ws_get_native_wide();
    j = ask("\"cmd\":\"ws_nw\",\"on\":1");
    EXPECT_EQ(dbgsrv_num(j, "native_wide"), 1);
    for (const char* key : {"mode", "nw_extra", "projection_correction", "projection_vertices", "nclip_rescues",
                            "oversize_triangles"})
        EXPECT_NE(dbgsrv_num(j, key), -12345) << key;
    cJSON_Delete(j);
    j = ask("\"cmd\":\"ws_nw\",\"on\":0");
    EXPECT_EQ(dbgsrv_num(j, "native_wide"), 0);
    cJSON_Delete(j);
    psx_ws_set_native_wide(native_wide);
}

// The whole reply line is compared, so the order of the fields, the echoed id and the closing
// newline are all part of what is tested.
TEST_F(DebugGeometryCommandsTest, GteDumpsAreEmptyWhateverTheirFields) {
    std::string raw;
    cJSON_Delete(ask("\"id\":5,\"cmd\":\"gte_ring_dump\",\"count\":99999,\"newest\":1,\"frame\":3,\"render\":1", &raw));
    EXPECT_EQ(raw, "{\"id\":5,\"ok\":true,\"total\":0,\"emitted\":0,\"entries\":[]}\n");
    cJSON_Delete(ask("\"id\":6,\"cmd\":\"gte_latch_dump\",\"count\":0", &raw));
    EXPECT_EQ(raw, "{\"id\":6,\"ok\":true,\"latch_total\":0,\"emitted\":0,\"entries\":[]}\n");
    // The negative offset is reported as 0, not echoed as -4.
    cJSON_Delete(ask("\"id\":7,\"cmd\":\"gte_intpl_dump\",\"offset\":-4,\"newest\":1", &raw));
    EXPECT_EQ(raw, "{\"id\":7,\"ok\":true,\"total\":0,\"emitted\":0,\"offset\":0,\"entries\":[]}\n");
    cJSON_Delete(ask("\"id\":8,\"cmd\":\"gte_frame_stats\",\"frames\":9999", &raw));
    EXPECT_EQ(raw, "{\"id\":8,\"ok\":true,\"emitted\":0,\"frames\":[]}\n");
}

TEST_F(DebugGeometryCommandsTest, SwitchesApplyGeometryFirst) {
    // Both switches are forced off below so that each command's effect shows by itself, and these
    // values are put back at the end.
    const int geometry_was = gte_geometry_correction_enabled(), texture_was = gpu_texture_correction_enabled();
    gte_geometry_correction_set(0);
    gpu_texture_correction_set(0);
    cJSON* j = ask("\"cmd\":\"pgxp\",\"texture\":1");
    cJSON_Delete(j);
    EXPECT_EQ(gpu_texture_correction_enabled(), 1);
    EXPECT_EQ(gte_geometry_correction_enabled(), 0) << "only the texture switch was asked for";
    cJSON_Delete(ask("\"cmd\":\"pgxp\",\"geometry\":1"));
    EXPECT_EQ(gte_geometry_correction_enabled(), 1);
    EXPECT_EQ(gpu_texture_correction_enabled(), 1) << "re-applied after the geometry change";
    // With both fields in one request, the explicit texture value wins over the re-applying
    // checked just above.
    cJSON_Delete(ask("\"cmd\":\"pgxp\",\"geometry\":1,\"texture\":0"));
    EXPECT_EQ(gpu_texture_correction_enabled(), 0);

    const float tolerance = pgxp_tolerance();
    const int culling = pgxp_culling();
    // The number is quoted and follows a space, so this also covers a tolerance sent as a string.
    j = ask("\"cmd\":\"pgxp\",\"tolerance\": \"2.5\",\"culling\":1");
    EXPECT_DOUBLE_EQ(dbgsrv_num(j, "tolerance"), 2.5);
    EXPECT_EQ(dbgsrv_num(j, "culling"), 1);
    const cJSON* reasons = dbgsrv_get(j, "depth_clear_reasons");
    EXPECT_EQ(cJSON_GetArraySize(reasons), 5);
    cJSON_Delete(j);
    // Text that holds no number keeps the earlier 2.5 instead of setting 0.
    j = ask("\"cmd\":\"pgxp\",\"tolerance\":\"off\"");
    EXPECT_DOUBLE_EQ(dbgsrv_num(j, "tolerance"), 2.5) << "no number there";
    cJSON_Delete(j);
    pgxp_set_tolerance(tolerance);
    pgxp_set_culling(culling);

    j = ask("\"cmd\":\"geom_correction\"");
    EXPECT_EQ(dbgsrv_num(j, "geometry_correction"), 1);
    EXPECT_EQ(cJSON_GetArraySize(dbgsrv_get(j, "texcorr")), 5);
    const cJSON* p = dbgsrv_get(j, "pgxp");
    ASSERT_TRUE(cJSON_IsObject(p));
    // A fixed total of 28 members, so a new switch or counter in the reply has to be added to this
    // sum.
    EXPECT_EQ(cJSON_GetArraySize(p), 6 + 21 + 1) << "switches, counters and the word object";
    // Six steps from the first child reach the seventh member, which fixes "lookups" as the first
    // counter after the six switches.
    EXPECT_EQ(std::string(p->child->next->next->next->next->next->next->string), "lookups");
    EXPECT_EQ(cJSON_GetArraySize(dbgsrv_get(p, "word")), 6);
    cJSON_Delete(j);
    gte_geometry_correction_set(geometry_was);
    gpu_texture_correction_set(texture_was);
}

TEST_F(DebugGeometryCommandsTest, ShadowWalkStopsAtTheFirstMissingKey) {
    // Ten slots are asked for from 30, but the general register space ends at key 33, so 30 to 33
    // come back. The fourth is LO, key 0x21.
    cJSON* j = ask("\"cmd\":\"pgxp_shadow\",\"space\":\"gpr\",\"index\":30,\"count\":10");
    ASSERT_EQ(geocmd_len(j, "slots"), 4) << "r30, r31, HI and LO";
    EXPECT_EQ(dbgsrv_str(cJSON_GetArrayItem(dbgsrv_get(j, "slots"), 3), "key"), "0x00000021");
    cJSON_Delete(j);
    // The GTE space ends at 31, which leaves two slots.
    j = ask("\"cmd\":\"pgxp_shadow\",\"space\":\"gte\",\"index\":30,\"count\":10");
    EXPECT_EQ(geocmd_len(j, "slots"), 2);
    cJSON_Delete(j);
    // A count of 1000 is cut to 256 at most. The check is an upper bound, since the walk may end
    // sooner.
    j = ask("\"cmd\":\"pgxp_shadow\",\"count\":1000");
    EXPECT_LE(geocmd_len(j, "slots"), 256);
    cJSON_Delete(j);
}

TEST_F(DebugGeometryCommandsTest, StoreRingNeedsTheEngineAndSelectsNewestBack) {
    u32 cap = 0;
    pgxp_store_ring(nullptr, &cap);
    // The ring is allocated when the engine is first enabled and then stays, so the error can be
    // tested only if nothing in this process has enabled it yet.
    if (cap == 0) {
        cJSON* j = ask("\"cmd\":\"pgxp_store_ring\"");
        EXPECT_EQ(dbgsrv_str(j, "error"), "pgxp store ring not allocated (engine never armed)");
        cJSON_Delete(j);
        const int was = pgxp_enabled();
        // Switching the engine on and straight back is enough to allocate the ring.
        pgxp_set_enabled(1);
        pgxp_set_enabled(was);
    }
    // The total counts stores since the ring began, including those of earlier tests, so the check
    // below is relative to it.
    const u64 before = pgxp_store_ring(nullptr, &cap);
    ASSERT_GT(cap, 0u);
    for (u32 i = 0; i < 10; ++i) pgxp::store_ring_note(0x2B, 4, 0x1000 + 4 * i, i, nullptr, nullptr);
    // The stores lie at 0x1000 to 0x1024 in steps of 4. The upper bound is exclusive: 0x1008 to
    // 0x101C match, and the newest three of those are 0x1014, 0x1018 and 0x101C.
    cJSON* j = ask("\"cmd\":\"pgxp_store_ring\",\"addr_lo\":\"1008\",\"addr_hi\":\"0x1020\",\"count\":3");
    EXPECT_EQ(dbgsrv_num(j, "total"), static_cast<double>(before + 10));
    ASSERT_EQ(geocmd_len(j, "stores"), 3);
    const cJSON* stores = dbgsrv_get(j, "stores");
    EXPECT_EQ(dbgsrv_str(cJSON_GetArrayItem(stores, 0), "a"), "0x00001014") << "the newest three, oldest first";
    EXPECT_EQ(dbgsrv_str(cJSON_GetArrayItem(stores, 2), "a"), "0x0000101C");
    EXPECT_EQ(dbgsrv_str(cJSON_GetArrayItem(stores, 2), "op"), "0x2B");
    cJSON_Delete(j);
}

TEST_F(DebugGeometryCommandsTest, TriangleRingWindowOnlyWithX0) {
    // The running total may already include earlier triangles, so the check adds 4 to it.
    const u64 before = pgxp_tri_ring(nullptr, nullptr);
    const int left[3] = {-100, -50, -20}, right[3] = {10, 20, 30}, ys[3] = {5, 6, 7}, low[3] = {-3000, -3000, -3000};
    for (int i = 0; i < 4; ++i) {
        // Frames 40 and 42 get the left triangle, 41 and 43 the right one, and 43 also has y at
        // -3000, outside the default window.
        const PGXPTriangleRecord r = geocmd_triangle(40 + i, 0x100 + i, i % 2 ? right : left, i == 3 ? low : ys);
        pgxp_note_triangle_detail(&r);
    }
    // Without "x0" no window applies, so frame 43 is listed in spite of its y.
    cJSON* j = ask("\"cmd\":\"pgxp_tri_ring\",\"count\":2");
    EXPECT_EQ(dbgsrv_num(j, "total"), static_cast<double>(before + 4));
    ASSERT_EQ(geocmd_len(j, "tris"), 2);
    EXPECT_EQ(dbgsrv_num(cJSON_GetArrayItem(dbgsrv_get(j, "tris"), 0), "f"), 42) << "the newest two, oldest first";
    cJSON_Delete(j);
    // "x0":0 alone: y from -2048, x up to 2047: the right-hand triangles whose y lie inside.
    j = ask("\"cmd\":\"pgxp_tri_ring\",\"x0\":0,\"count\":4");
    ASSERT_EQ(geocmd_len(j, "tris"), 1);
    const cJSON* t = cJSON_GetArrayItem(dbgsrv_get(j, "tris"), 0);
    EXPECT_EQ(dbgsrv_num(t, "f"), 41);
    EXPECT_EQ(dbgsrv_str(t, "a"), "0x00000101");
    // The last vertex of frame 41. Element 1 is the packed word, 2 and 3 are x and y, and 7 is the
    // depth that geocmd_triangle set to 100 + 2.
    const cJSON* v = cJSON_GetArrayItem(dbgsrv_get(t, "v"), 2);
    ASSERT_EQ(cJSON_GetArraySize(v), 8);
    EXPECT_EQ(cJSON_GetArrayItem(v, 2)->valueint, 30);
    EXPECT_EQ(cJSON_GetArrayItem(v, 3)->valueint, 7);
    EXPECT_EQ(std::string(cJSON_GetArrayItem(v, 1)->valuestring), "0x0007001E");
    EXPECT_EQ(cJSON_GetArrayItem(v, 7)->valueint, 102);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"pgxp_tri_ring\",\"frame\":40,\"pass\":0");
    EXPECT_EQ(geocmd_len(j, "tris"), 1);
    cJSON_Delete(j);
    j = ask("\"cmd\":\"pgxp_tri_ring\",\"pass\":1,\"count\":4");
    EXPECT_EQ(geocmd_len(j, "tris"), 0) << "no render pass ran";
    cJSON_Delete(j);
}
