// The video, resolution, texture-pack, post-effect, window and aspect commands over the real
// loopback path on a powered machine without a window: what each refuses, and what the accepted
// requests hand to their owners.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/board/test/machine_test_fixture.h"
#include "runtime/common/run_mode.h"
#include "runtime/debug/debug_commands.h"
#include "runtime/debug/debug_video.h"
#include "runtime/debug/test/debug_server_test_util.h"
#include "runtime/frame/video_apply.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/test/gte_test_util.h"
#include "runtime/host/host_video_settings.h"
#include "runtime/render/gl_renderer.h"
#include "runtime/render/post_fx.h"
#include "runtime/texpack/hd_textures.h"

namespace fs = std::filesystem;

// Runs the video commands against a powered machine and a live debug server, with the software
// renderer and no window. Each test sends request fields with ask, reads the parsed reply and
// frees it, then checks the settings, renderer or texture-pack state behind it. The machine comes
// up before the server, and the server stops before anything it serves is taken down. Settings,
// shader folder and headless flag are shared by the process, so the fixture or the test that
// changed them puts them back.
struct DebugVideoCommandsTest : psx_test::MachineTest, DbgsrvSession {
    void SetUp() override {
        psx_test::MachineTest::SetUp();
        g_headless = 1;
        gr_set_backend(0);
        // Keeps a shader named in the caller's environment from leaking into tests that expect
        // none to be loaded.
        unsetenv("PSX_POST_SHADER");
        start_server();
    }
    void TearDown() override {
        // Stops the server first, so no command can run while the state below is reset and the
        // machine goes down.
        stop_server();
        debug_video_set_shader_folder(nullptr);
        gl_renderer_set_post_shader("");
        g_headless = 0;
        psx_test::MachineTest::TearDown();
    }
    // Sends a request and returns the reply's error text. The text is copied into a string before
    // the parsed tree is deleted, since the tree owns the original.
    std::string error_of(const std::string& fields) {
        cJSON* j = ask(fields);
        std::string e = dbgsrv_str(j, "error");
        cJSON_Delete(j);
        return e;
    }
};

TEST_F(DebugVideoCommandsTest, RefusalsChangeNothing) {
    const std::string ir = "invalid internal_resolution (1 native, -1 match display, -2 auto, 2..8640 lines)";
    const std::string ss = "invalid supersample (1000..4000 thousandths)";
    const std::string aspect = "invalid display aspect (4:3 or wider, terms 1..99)";
    // Pairs of request and exact error text. The numbers sit just outside the limits: 0, -3 and
    // 8641 for the resolution, 999 and 4001 for supersampling. 5:4 is 1.25 and so narrower than
    // 4:3, 100:50 is wide enough but has a term above 99, and 640 by 480 is a good size that fails
    // for want of a window. A valid resolution next to a bad supersample checks that one bad field
    // refuses the whole request.
    const std::string cases[][2] = {
        {"\"cmd\":\"video_set\"", "video_set needs internal_resolution and/or supersample"},
        {"\"cmd\":\"video_set\",\"internal_resolution\":0", ir},
        {"\"cmd\":\"video_set\",\"internal_resolution\":-3", ir},
        {"\"cmd\":\"video_set\",\"internal_resolution\":8641", ir},
        {"\"cmd\":\"video_set\",\"supersample\":999", ss},
        {"\"cmd\":\"video_set\",\"internal_resolution\":2,\"supersample\":4001", ss},
        {"\"cmd\":\"dynres_force\"", "need scale (0 releases)"},
        {"\"cmd\":\"dynres_force\",\"scale\":2", "dynamic resolution is not on"},
        {"\"cmd\":\"dynres_check\"", "need seq"},
        {"\"cmd\":\"dynres_check\",\"seq\":\"2,4,2\"", "runtime scale steps are not available"},
        {"\"cmd\":\"hd_textures\",\"dump\":2", "replacements and dump must be 0 or 1"},
        {"\"cmd\":\"hd_textures\",\"replacements\":-1", "replacements and dump must be 0 or 1"},
        {"\"cmd\":\"hd_textures\",\"replacements\":1", "no texture pack is configured; enable the mod and click Play"},
        {"\"cmd\":\"hd_textures\",\"reload\":1", "no texture pack is configured; enable the mod and click Play"},
        {"\"cmd\":\"window_size\",\"w\":63,\"h\":480", "need a window and 64<=w,h<=16384"},
        {"\"cmd\":\"window_size\",\"w\":640,\"h\":480", "need a window and 64<=w,h<=16384"},
        {"\"cmd\":\"display_aspect\",\"num\":5,\"den\":4", aspect},
        {"\"cmd\":\"display_aspect\",\"num\":100,\"den\":50", aspect},
        {"\"cmd\":\"display_aspect\",\"num\":16", aspect},
        {"\"cmd\":\"ws_aspect\",\"num\":0,\"den\":3", "need num>0 den>0 (4 3 = squash off)"},
        {"\"cmd\":\"ws_aspect\"", "need num>0 den>0 (4 3 = squash off)"},
    };
    // Taken before the first request, so one comparison at the end covers all the refusals,
    // including the request that was only half valid.
    const VideoApplied before = psx_video_applied();
    for (const auto& c : cases) EXPECT_EQ(error_of(c[0]), c[1]) << c[0];
    const VideoApplied after = psx_video_applied();
    EXPECT_EQ(after.internal_resolution, before.internal_resolution);
    EXPECT_EQ(after.supersample, before.supersample);
}

TEST_F(DebugVideoCommandsTest, VideoSetReportsTheRecordItApplied) {
    // Read before the request, to show that a field left out of it keeps its current value.
    const VideoApplied now = psx_video_applied();
    std::string raw;
    cJSON* j = ask("\"cmd\":\"video_set\",\"supersample\":2000", &raw);
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "ok")));
    EXPECT_EQ(dbgsrv_num(j, "supersample"), 2000);
    EXPECT_EQ(dbgsrv_num(j, "internal_resolution"), now.internal_resolution) << "only supersample changes";
    // The request is the live layer's and what the renderer is asked for.
    EXPECT_EQ(settings().render.supersample, 2000);
    EXPECT_EQ(settings_source_of(SettingId::render_supersample), SettingsLayer::live);
    // The live layer holds only what was requested. If it also stated the resolution, it would pin
    // a value the client never sent over the layers below.
    EXPECT_FALSE(settings_layer_values(SettingsLayer::live).states(SettingId::render_internal_resolution));
    EXPECT_EQ(psx_video_applied().supersample, 2000);
    for (const char* k : {"restart", "applied_internal_resolution", "applied_supersample", "live_capable",
                          "restart_pending"})
        EXPECT_NE(dbgsrv_num(j, k), -12345) << k;
    cJSON_Delete(j);
    // Other replies end with a single line break after the brace. This one carries a second, and
    // clients that read the raw text see it.
    EXPECT_EQ(raw.substr(raw.size() - 3), "}\n\n") << "the reply ends with a line break of its own";
    j = ask("\"cmd\":\"video_set\",\"internal_resolution\":-2");
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "ok")));
    EXPECT_EQ(dbgsrv_num(j, "internal_resolution"), -2);
    cJSON_Delete(j);
    EXPECT_EQ(settings().render.internal_resolution, -2);
    // Auto is not just a stored number: requesting -2 also switches dynamic resolution on, and the
    // native request below switches it off again.
    EXPECT_TRUE(settings().render.dynamic_resolution);
    EXPECT_EQ(psx_video_applied().internal_resolution, -2);
    j = ask("\"cmd\":\"video_set\",\"internal_resolution\":1,\"supersample\":1000");
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "ok")));
    cJSON_Delete(j);
    EXPECT_FALSE(settings().render.dynamic_resolution);
    // The requests above wrote to the live settings layer, which would outlast this test.
    settings_reset();
}

TEST_F(DebugVideoCommandsTest, TexturePackReportKeepsItsKeyOrder) {
    std::string raw;
    cJSON* j = ask("\"cmd\":\"hd_textures\"", &raw);
    // Follows from backend 0 chosen in SetUp; the report says in the same reply that this backend
    // cannot show replacements.
    EXPECT_EQ(dbgsrv_str(j, "backend"), "software");
    EXPECT_TRUE(cJSON_IsFalse(dbgsrv_get(j, "replacement_backend_supported")));
    EXPECT_TRUE(cJSON_IsFalse(dbgsrv_get(j, "active")));
    cJSON_Delete(j);
    // The order is checked in the raw text, because looking keys up in the parsed tree would
    // succeed in any order.
    const char* keys[] = {"root", "active", "replacements", "dump", "format", "backend",
                          "replacement_backend_supported", "replacement_count", "draw_queries", "matched_draws",
                          "ready_draws", "applied_draws", "dumped_textures", "pending_dump_sources",
                          "composition_hits", "composition_builds", "composition_pixels", "gl_uploads",
                          "gl_evictions", "decoded_images", "decode_evictions", "decoded_bytes", "diagnostic"};
    size_t at = 0;
    for (const char* k : keys) {
        // The search starts where the previous key was found, so a key that comes too early is
        // missed. The quotes and colon make the match exact: "replacements" cannot be found inside
        // "replacement_count".
        const size_t p = raw.find(std::string("\"") + k + "\":", at);
        // Has to stop the test: continuing from a failed search would make each later key fail too
        // and hide the first one out of place.
        ASSERT_NE(p, std::string::npos) << k;
        at = p;
    }
}

TEST_F(DebugVideoCommandsTest, TexturePackSwitchesReachTheSession) {
    const fs::path pack = halcyne_test::fresh_dir("pack");
    // A folder without any textures is enough to configure a pack, so the switches can be tested
    // without image data.
    std::ofstream(pack / "readme.txt") << "a keyed-format pack with no parts yet\n";
    char err[256] = {};
    ASSERT_EQ(gpu_hd_textures_configure(pack.c_str(), 1, 0, err, sizeof err), 1) << err;
    struct Step {
        const char* fields;
        bool replacements, dump;
    } steps[] = {
        {"\"replacements\":0", false, false},
        {"\"dump\":1", false, true},
        {"\"replacements\":1", true, true},
        {"\"replacements\":1,\"dump\":0", true, false},
        {"\"reload\":1", true, false},
    };
    for (const Step& st : steps) {
        cJSON* j = ask(std::string("\"cmd\":\"hd_textures\",") + st.fields);
        EXPECT_EQ(dbgsrv_str(j, "root"), pack.string()) << st.fields;
        EXPECT_EQ(cJSON_IsTrue(dbgsrv_get(j, "replacements")), st.replacements) << st.fields;
        EXPECT_EQ(cJSON_IsTrue(dbgsrv_get(j, "dump")), st.dump) << st.fields;
        EXPECT_EQ(dbgsrv_num(j, "format"), 2) << st.fields;
        cJSON_Delete(j);
    }
    EXPECT_EQ(error_of("\"cmd\":\"hd_textures\",\"replacements\":1,\"dump\":5"), "replacements and dump must be 0 or 1");
    EXPECT_TRUE(gpu_hd_textures_replacements_enabled()) << "a refused request changes nothing";
    // Ends the texture-pack session before its folder is deleted.
    gpu_hd_textures_shutdown();
    fs::remove_all(pack);
}

TEST_F(DebugVideoCommandsTest, AspectsGoToTheirOwners) {
    cJSON* j = ask("\"cmd\":\"display_aspect\",\"num\":16,\"den\":9");
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "ok")));
    EXPECT_EQ(dbgsrv_num(j, "num"), 16);
    EXPECT_EQ(dbgsrv_num(j, "adaptive"), 0);
    cJSON_Delete(j);
    // Returns the display to 4:3 and shows that the narrowest accepted aspect is itself allowed.
    j = ask("\"cmd\":\"display_aspect\",\"num\":4,\"den\":3");
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "ok")));
    cJSON_Delete(j);
    // The projection's horizontal factor: a vertex 100 units right of the centre lands at 75
    // under 16:9 (the factor 4:3 squashes by 3/4) and back at 100 under 4:3.
    CPUState gte{};
    // Projects one point and returns its screen x. The vertex and the rotation matrix are zero, so
    // only the translation counts: x is H * TRX / TRZ = 1000 * 100 / 1000 = 100 before any squash.
    // The screen offset is zero too, because the state starts cleared.
    auto project_x = [&gte] {
        gte_write_data(&gte, 0, 0);
        gte_write_ctrl(&gte, 5, 100);  // TRX
        gte_write_ctrl(&gte, 7, 1000);  // TRZ
        gte_write_ctrl(&gte, 26, 1000);  // H
        gte_write_ctrl(&gte, 27, 1);
        gte_execute(&gte, gte_test::RTPS | gte_test::kSf);
        // Data register 14 packs y in the upper half and x in the lower; the cast keeps x with its
        // sign.
        return static_cast<i16>(gte_read_data(&gte, 14));
    };
    // The horizontal factor is a setting outside the CPU state, so it is reset both before the
    // first projection and at the end.
    gte_test::reset_gte_settings();
    j = ask("\"cmd\":\"ws_aspect\",\"num\":16,\"den\":9");
    EXPECT_EQ(dbgsrv_num(j, "num"), 16);
    EXPECT_EQ(dbgsrv_num(j, "den"), 9);
    cJSON_Delete(j);
    // The factor is (4/3) / (16/9) = 3/4, and 100 * 3/4 = 75.
    EXPECT_EQ(project_x(), 75);
    j = ask("\"cmd\":\"ws_aspect\",\"num\":4,\"den\":3");
    EXPECT_TRUE(cJSON_IsTrue(dbgsrv_get(j, "ok")));
    cJSON_Delete(j);
    EXPECT_EQ(project_x(), 100) << "4:3 turns the squash off";
    gte_test::reset_gte_settings();
}

TEST_F(DebugVideoCommandsTest, PostShaderLoadsOnlyFromThePresetFolder) {
    const fs::path root = halcyne_test::fresh_dir("presets");
    fs::create_directories(root / "crt");
    // The preset names its shader by a relative path, so the two files are written side by side in
    // a subfolder.
    std::ofstream(root / "crt" / "soft.glslp") << "pfx 1\npass a\n  shader soft.glsl\n";
    std::ofstream(root / "crt" / "soft.glsl") << "void main() {}\n";
    const fs::path outside = halcyne_test::fresh_dir("not_presets");
    std::ofstream(outside / "evil.glslp") << "pfx 1\npass a\n  shader soft.glsl\n";
    // The link's own path lies inside the preset folder while its target does not. Comparing path
    // prefixes would accept it; only the resolved target shows where the file really is.
    fs::create_symlink(outside / "evil.glslp", root / "link.glslp");
    debug_video_set_shader_folder(root.c_str());

    // An absolute path elsewhere, a climb out of the folder, the link, a file that does not exist
    // and a directory. All get the same reply, which does not tell the client which case it hit.
    const std::string refused[] = {(outside / "evil.glslp").string(), "../not_presets/evil.glslp", "link.glslp",
                                   "missing.glslp", "crt"};
    for (const std::string& p : refused)
        EXPECT_EQ(error_of("\"cmd\":\"post_shader\",\"path\":\"" + p + "\""), "post shader not in the shader preset folder")
            << p;
    // Without a path the command only reports. An empty path here shows the refusals came before
    // the loader, not from a failed load.
    cJSON* j = ask("\"cmd\":\"post_shader\"");
    EXPECT_EQ(dbgsrv_num(j, "loaded"), 0);
    EXPECT_EQ(dbgsrv_str(j, "path"), "") << "nothing reached the loader";
    cJSON_Delete(j);

    // The same file named relative to the preset folder and by its absolute path; both must load
    // and report one path.
    for (const std::string& p : {std::string("crt/soft.glslp"), (root / "crt" / "soft.glslp").string()}) {
        j = ask("\"cmd\":\"post_shader\",\"path\":\"" + p + "\"");
        EXPECT_EQ(dbgsrv_num(j, "loaded"), 1) << p;
        // Compared in canonical form, since the temporary folder may itself be reached through a
        // symbolic link.
        EXPECT_EQ(dbgsrv_str(j, "path"), fs::canonical(root / "crt" / "soft.glslp").string());
        cJSON_Delete(j);
    }
    fs::remove_all(root);
    fs::remove_all(outside);
}
