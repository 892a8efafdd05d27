// The VR plugin's settings: the [vr] section, the launcher profile, the numeric settings read at
// activation and the camera tuning file, over a scratch environment and temporary files.
#include "game/vr_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "game/osrv_digests.h"
#include "game/vr_activation.h"
#include "game/vr_diagnostic.h"
#include "game/vr_diagnostic_state.h"
#include "runtime/bus/test/test_support.h"
#include "runtime/common/env.h"
#include "runtime/host/internal_resolution.h"

namespace {

// Every variable the tests set, cleared before and after each test.
const char* const k_vars[] = {"RECOMPLAUNCHER", "OSRV_VR_OPENXR", "PSX_OPENXR_ENABLE", "OSRV_LAUNCHER_CONFIG",
                              "OSRV_SETTINGS_PATH", "XR_RUNTIME_JSON", "PSX_VR_HEAD_FRUSTUM", "OSRV_VR_CLEAR_RGB",
                              "OSRV_VR_STEREO_DUMP_PAIRS", "OSRV_VR_CAMERA_TUNING_FILE", "OSRV_VR_LEVEL_OFFSET_X",
                              "OSRV_VR_UNITS_PER_METER", "OSRV_VR_EYE_RENDER_VIEW", "OSRV_VR_EYE_VIEW_OFFSET",
                              "OSRV_VR_PAUSE_MENU", "OSRV_VR_MP_CONTROL", "PSX_VR_LASER", "OSRV_VR_LASER"};

// Gives each test a cleared environment and a scratch folder. Activation and the settings work on
// process-wide state, so the variables are cleared both before and after a test, and the tests
// change them through set() to keep psx_env_str in step with setenv.
class VrSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        clear_env();
        // k_vars lists only some of the profile's names, so the table itself is walked to remove
        // the rest, PSX_VSYNC for example.
        for (const auto& e : k_vr_profile) ::unsetenv(e.name);
        dir_ = halcyne_test::fresh_dir("vr_settings");
        osrv_digests_set_folder(dir_.string());
    }
    void TearDown() override {
        clear_env();
        for (const auto& e : k_vr_profile) ::unsetenv(e.name);
        psx_env_reset_for_tests();
        // SetUp pointed the digest folder at this test's directory; it is put back so that later
        // tests do not go on using it.
        osrv_digests_set_folder("");
        osrv_digests_clear();
    }
    static void clear_env() {
        for (const char* v : k_vars) ::unsetenv(v);
        psx_env_reset_for_tests();
    }
    static void set(const char* name, const char* value) {
        ::setenv(name, value, 1);
        // setenv goes past the psx_env layer, so the layer is reset before the next psx_env_str
        // read.
        psx_env_reset_for_tests();
    }
    std::string write(const char* name, const std::string& text) {
        const auto path = dir_ / name;
        // Binary mode keeps "\r\n" and "\n" as the test wrote them. The temporary stream closes at
        // the end of this statement, so the text is in the file before the path is handed on.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // Activation's output with the given variables.
    static std::string activate() {
        // Capture starts right before activation and ends right after it, so the returned text
        // holds the lines of that activation alone.
        testing::internal::CaptureStdout();
        vr_diagnostic_activate();
        return testing::internal::GetCapturedStdout();
    }
    std::filesystem::path dir_;
};

// The rows show how the section parser and the copy into the settings combine. Section and key
// names match by exact case, while blanks inside the brackets are dropped. Double quotes are
// removed and single quotes kept. A # ends the value even between double quotes, so "vd#2" arrives
// as an opening quote and vd. The 26 letters arrive as 23, because runtime has 24 bytes with its
// terminator.
TEST_F(VrSettingsTest, ReadsTheVrSection) {
    const struct {
        const char* text;
        u32 present, enabled;
        const char* runtime;
    } cases[] = {
        {"[ vr ]\nenabled = on\n", 1, 1, "current"},
        {"[VR]\nenabled = on\n", 0, 0, "current"},
        {"[vr]\nEnabled = true\n", 0, 0, "current"},
        {"[vr]\nenabled = ON\n", 1, 0, "current"},
        {"[vr]\nenabled = 1\nruntime = \"steamvr\" # the one at home\n", 1, 1, "steamvr"},
        {"[vr]\nenabled = \"true\"\nruntime = \"oculus\"\n", 1, 1, "oculus"},
        {"[vr]\nruntime = 'oculus'\n", 0, 0, "'oculus'"},
        {"[vr]\nruntime = \"vd#2\"\n", 0, 0, "\"vd"},
        {"[vr]\nruntime = abcdefghijklmnopqrstuvwxyz\n", 0, 0, "abcdefghijklmnopqrstuvw"},
        {"[video]\nenabled = 1\n", 0, 0, "current"},
    };
    for (const auto& c : cases) {
        // Nothing initialises s here, so the reader itself has to fill the fields checked below.
        OsrvVrSettings s;
        osrv_vr_settings_read(&s, write("settings.toml", c.text).c_str());
        EXPECT_EQ(s.enabled_present, c.present) << c.text;
        EXPECT_EQ(s.enabled, c.enabled) << c.text;
        EXPECT_STREQ(s.runtime, c.runtime) << c.text;
    }
    // Neither a missing file nor a null path is reported to the caller; both give the defaults.
    OsrvVrSettings s;
    osrv_vr_settings_read(&s, (dir_ / "missing.toml").c_str());
    EXPECT_EQ(s.enabled_present, 0u);
    EXPECT_STREQ(s.runtime, "current");
    osrv_vr_settings_read(&s, nullptr);
    EXPECT_STREQ(s.runtime, "current");
}

// Walks through the conditions of osrv_vr_apply_launcher_profile, with the refusals first. A
// successful apply sets OSRV_VR_OPENXR, which blocks later calls until that variable is removed,
// so it has to come last.
TEST_F(VrSettingsTest, LauncherProfileOnlyUnderTheLauncherWithVrEnabled) {
    const std::string on = write("on.toml", "[vr]\nenabled = on\nruntime = current\n");
    set("OSRV_LAUNCHER_CONFIG", on.c_str());
    EXPECT_FALSE(osrv_vr_apply_launcher_profile()) << "RECOMPLAUNCHER unset";
    set("RECOMPLAUNCHER", "0");
    EXPECT_FALSE(osrv_vr_apply_launcher_profile()) << "RECOMPLAUNCHER 0";
    EXPECT_EQ(std::getenv("OSRV_VR_OPENXR"), nullptr);

    set("RECOMPLAUNCHER", "1");
    set("OSRV_LAUNCHER_CONFIG", write("off.toml", "[vr]\nenabled = off\n").c_str());
    EXPECT_FALSE(osrv_vr_apply_launcher_profile());
    set("OSRV_LAUNCHER_CONFIG", "");
    set("OSRV_SETTINGS_PATH", write("named.toml", "[vr]\nenabled = on\nruntime = \"steamvr\"\n").c_str());
    // The empty OSRV_LAUNCHER_CONFIG falls through to OSRV_SETTINGS_PATH, so the runtime name in
    // the message also shows that the second file was read.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(osrv_vr_apply_launcher_profile());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "osrv-vr-diag: no OpenXR manifest for runtime 'steamvr'; staying flat\n")
        << "this platform has no manifest folder for the named runtimes";
    EXPECT_EQ(std::getenv("OSRV_VR_OPENXR"), nullptr);

    set("OSRV_LAUNCHER_CONFIG", on.c_str());
    set("XR_RUNTIME_JSON", "/home/user/own_runtime.json");
    // "current" yields no manifest, so the apply skips XR_RUNTIME_JSON and writes just the two
    // OpenXR switches and the table.
    ASSERT_TRUE(osrv_vr_apply_launcher_profile());
    EXPECT_STREQ(std::getenv("XR_RUNTIME_JSON"), "/home/user/own_runtime.json") << "current keeps the user's own";
    EXPECT_STREQ(psx_env_str("PSX_OPENXR_ENABLE"), "1");
    EXPECT_STREQ(psx_env_str("OSRV_VR_OPENXR"), "1");
    for (const auto& e : k_vr_profile) EXPECT_STREQ(std::getenv(e.name), e.value) << e.name;
    EXPECT_FALSE(osrv_vr_apply_launcher_profile()) << "OpenXR now given: the profile is not applied twice";
}

// Runs the launcher profile as the startup profile and then the resolution startup, which has to
// find PSX_INTERNAL_RESOLUTION at 1080p. The order matters: run before the profile, the resolution
// startup would find the variable unset.
TEST_F(VrSettingsTest, ProfileReachesTheRenderersSettingsReadInAChildProcess) {
    set("RECOMPLAUNCHER", "1");
    set("OSRV_LAUNCHER_CONFIG", write("on.toml", "[vr]\nenabled = true\n").c_str());
    // The statement runs in a child process that reports through its exit code, 0 when the
    // resolution came out as 1080 and 1 otherwise. The variables and globals it changes end with
    // that process.
    EXPECT_EXIT(
        {
            psx_env_register_startup_profile(osrv_vr_apply_launcher_profile);
            psx_env_apply_startup_profile();
            host_internal_resolution_startup();
            std::exit(g_video_internal_res_env == 1080 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(std::getenv("PSX_INTERNAL_RESOLUTION"), nullptr) << "the parent's environment is untouched";
}

// A refused value has to print its line and also leave the default in the state. The rows cover
// values beyond either end, trailing text and a number that is not finite.
TEST_F(VrSettingsTest, ActivationRejectsOutOfRangeSettingsWithTheirLine) {
    struct Case {
        const char* name;
        const char* value;
        const char* line;  // empty: no line
    };
    // 0x1000000 is 16777216, one above the colour limit. PSX_VR_HEAD_FRUSTUM reports 0..2, where
    // parse_optional_int would print -2..2 for a limit of 2.
    const Case cases[] = {
        {"PSX_VR_HEAD_FRUSTUM", "3", "osrv-vr-diag: ignored invalid PSX_VR_HEAD_FRUSTUM=3 (range 0..2)\n"},
        {"PSX_VR_HEAD_FRUSTUM", "-1", "osrv-vr-diag: ignored invalid PSX_VR_HEAD_FRUSTUM=-1 (range 0..2)\n"},
        {"PSX_VR_HEAD_FRUSTUM", "1x", "osrv-vr-diag: ignored invalid PSX_VR_HEAD_FRUSTUM=1x (range 0..2)\n"},
        {"OSRV_VR_CLEAR_RGB", "0x1000000",
         "osrv-vr-diag: ignored invalid OSRV_VR_CLEAR_RGB=0x1000000 (range -16777215..16777215)\n"},
        {"OSRV_VR_LEVEL_OFFSET_X", "2049", "osrv-vr-diag: ignored invalid OSRV_VR_LEVEL_OFFSET_X=2049 (range -2048..2048)\n"},
        {"OSRV_VR_UNITS_PER_METER", "0.5",
         "osrv-vr-diag: ignored invalid OSRV_VR_UNITS_PER_METER=0.5 (range 1.000..65536.000)\n"},
        {"OSRV_VR_UNITS_PER_METER", "nan",
         "osrv-vr-diag: ignored invalid OSRV_VR_UNITS_PER_METER=nan (range 1.000..65536.000)\n"},
    };
    for (const auto& c : cases) {
        // Each row starts from a cleared environment, so the refused value of the row before
        // cannot print its line again.
        clear_env();
        set(c.name, c.value);
        const std::string out = activate();
        EXPECT_NE(out.find(c.line), std::string::npos) << c.name << "=" << c.value << "\n" << out;
        // The same four fields are checked for each row, so a bad value for one setting may not
        // disturb another either.
        EXPECT_EQ(vr_state().head_frustum, 0);
        EXPECT_EQ(vr_state().clear_rgb, 0);
        EXPECT_EQ(vr_state().level_offset_x, 0);
        EXPECT_DOUBLE_EQ(vr_state().units_per_meter, 716.4179104477612);
    }

    // These values are unusual but accepted, so no refusal line may appear. 0x2 is read as 2 and
    // -0x10 as -16, and the colour -5 lies within the symmetric range.
    clear_env();
    set("OSRV_VR_CLEAR_RGB", "-5");
    set("PSX_VR_HEAD_FRUSTUM", "0x2");  // an integer as the other settings read it
    set("OSRV_VR_LEVEL_OFFSET_X", "-0x10");
    set("OSRV_VR_STEREO_DUMP_PAIRS", "0");
    const std::string out = activate();
    EXPECT_EQ(out.find("ignored invalid"), std::string::npos) << out;
    EXPECT_NE(out.find("clear_rgb=0x000000"), std::string::npos) << "a negative colour is black";
    EXPECT_EQ(vr_state().head_frustum, 2);
    EXPECT_EQ(vr_state().level_offset_x, -16);
    EXPECT_EQ(vr_state().stereo_dump_pairs, 0) << "kept as given; the dump arms 60 pairs for it";
    EXPECT_NE(out.find("osrv-vr-diag: active bindings=20 overlay_hooks=17 read_only=1"), std::string::npos) << out;
    EXPECT_NE(out.find("osrv-vr-diag: single_player_scene=0x800AA174 player=0x800AA17C player_input_offset=0x39C\n"),
              std::string::npos);
}

// The switches do not share one rule for what counts as on. Some are on while unset, multiplayer
// control needs a particular first character, and the laser and the render view each have two
// variables with an order of precedence.
TEST_F(VrSettingsTest, ActivationReadsTheSwitchesByTheirOwnRules) {
    EXPECT_EQ(activate().find("ignored"), std::string::npos);
    EXPECT_TRUE(vr_state().active);
    EXPECT_TRUE(vr_state().pause_menu) << "unset means on";
    EXPECT_TRUE(vr_state().laser) << "unset means on";
    EXPECT_FALSE(vr_state().mp_control);
    set("OSRV_VR_PAUSE_MENU", "yes");
    set("OSRV_VR_MP_CONTROL", "on");
    set("OSRV_LAUNCHER_CONFIG", "");
    set("OSRV_VR_LASER", "0");
    set("OSRV_VR_EYE_VIEW_OFFSET", "1");
    // vr_env_on would take "on" as true, so the false mp_control below rests on a stricter rule
    // than that function's.
    activate();
    EXPECT_TRUE(vr_state().pause_menu);
    EXPECT_FALSE(vr_state().mp_control) << "only a leading '1' turns multiplayer control on";
    EXPECT_FALSE(vr_state().laser) << "OSRV_VR_LASER counts while PSX_VR_LASER is unset";
    EXPECT_TRUE(vr_state().render_view);
    set("PSX_VR_LASER", "1");
    set("OSRV_VR_EYE_RENDER_VIEW", "0");
    // The earlier variables are still set, OSRV_VR_LASER to 0 and OSRV_VR_EYE_VIEW_OFFSET to 1, so
    // this activation has to choose between contradicting pairs.
    activate();
    EXPECT_TRUE(vr_state().laser);
    EXPECT_FALSE(vr_state().render_view) << "the render-view switch outranks the view offset";
}

// The accepted rows vary the separators and what follows the third number, and show that -1 and 1
// are inside the range. The refused rows cover a trailing letter, a number out of range, a missing
// number, nan and an empty file.
TEST_F(VrSettingsTest, CameraTuningFile) {
    const struct {
        const char* text;
        bool applied;
    } cases[] = {
        {"0.1 0.2 0.3\n", true},   {"0.1 0.2 0.3", true},   {"0.1\t0.2\r\n0.3 ", true},
        {"0.1 0.2 0.3x\n", false}, {"0.1 0.2 1.5\n", false}, {"0.1 0.2\n", false},
        {"-1 1 -1\n", true},       {"nan 0 0\n", false},    {"", false},
    };
    for (const auto& c : cases) {
        // No row holds 0.5, so an accepted triple differs from the starting offset, and an offset
        // that was kept can be recognised.
        double offset[3] = {0.5, 0.5, 0.5};
        EXPECT_EQ(osrv_vr_camera_tuning_read(write("tune.txt", c.text).c_str(), offset), c.applied) << c.text;
        if (!c.applied) {
            EXPECT_EQ(offset[0], 0.5) << c.text;
        }
    }
    double offset[3] = {0, 0, 0};
    const std::string path = write("tune.txt", "0.01 -0.02 0.03\n");
    ASSERT_TRUE(osrv_vr_camera_tuning_read(path.c_str(), offset));
    EXPECT_DOUBLE_EQ(offset[1], -0.02);
    EXPECT_FALSE(osrv_vr_camera_tuning_read(path.c_str(), offset)) << "the same triple again changes nothing";
    EXPECT_FALSE(osrv_vr_camera_tuning_read((dir_ / "none.txt").c_str(), offset));

    set("OSRV_VR_CAMERA_TUNING_FILE", path.c_str());
    const std::string out = activate();
    EXPECT_NE(out.find("camera_offset_m=0.0100,-0.0200,0.0300"), std::string::npos) << out;
}

// The rows of a table run in order against the same state, so an expected reply can include values
// from earlier rows. The second pose row sets only the head position and still reports yaw 1000
// and pitch -500.
TEST_F(VrSettingsTest, CommandsGrammar) {
    activate();
    char reply[128];
    const struct {
        const char* argument;
        int answer;
        const char* reply;  // null: the state is unchanged, any reply
    } pose[] = {
        {"yaw=1000,pitch=-500", 1, "yaw_mdeg=1000 pitch_mdeg=-500 head_milli=0,0,0"},
        {"x=0x10 \t y=-2 z=4096000", 1, "yaw_mdeg=1000 pitch_mdeg=-500 head_milli=16,-2,4096000"},
        {"yaw=200000", -1, nullptr},
        {"", -1, nullptr},
        {"yaw=", -1, nullptr},
        {"roll=5", -1, nullptr},
        {"yaw=5 pitch", -1, nullptr},
        {"yaw=1.5", -1, nullptr},
        {"yaw=7 z=4096001", -1, nullptr},
        {"reset", 1, "yaw_mdeg=0 pitch_mdeg=0 head_milli=0,0,0"},
    };
    for (const auto& c : pose) {
        EXPECT_EQ(vr_stereo_pose_command(c.argument, reply, sizeof reply), c.answer) << c.argument;
        if (c.reply) {
            EXPECT_STREQ(reply, c.reply) << c.argument;
        }
    }
    EXPECT_EQ(vr_state().eye_yaw_mdeg, 0);
    // A null argument or a missing reply buffer answers 0, which a caller can tell from the -1 for
    // refused text.
    EXPECT_EQ(vr_stereo_pose_command(nullptr, reply, sizeof reply), 0);
    EXPECT_EQ(vr_stereo_pose_command("reset", nullptr, 0), 0);
    // A reply that does not fit is refused and handed on empty.
    EXPECT_EQ(vr_stereo_pose_command("reset", reply, 20), -1);
    EXPECT_STREQ(reply, "");
    // The full camera reply is 51 characters, so 20 bytes cannot hold it. An empty argument is a
    // query for this command, while the pose command refuses it.
    EXPECT_EQ(vr_camera_offset_command("", reply, 20), -1);
    EXPECT_STREQ(reply, "");

    const struct {
        const char* argument;
        int answer;
        const char* reply;
    } camera[] = {
        {"", 1, "{\"right\":0.000000,\"up\":0.000000,\"forward\":0.000000}"},
        {"up=0.05", 1, "{\"right\":0.000000,\"up\":0.050000,\"forward\":0.000000}"},
        {"forward=2", -1, nullptr},
        {"right=0.1,forward=-1", 1, "{\"right\":0.100000,\"up\":0.050000,\"forward\":-1.000000}"},
        {"right=inf", -1, nullptr},
        {"left=0.1", -1, nullptr},
        {"", 1, "{\"right\":0.100000,\"up\":0.050000,\"forward\":-1.000000}"},
        {"reset", 1, "{\"right\":0.000000,\"up\":0.000000,\"forward\":0.000000}"},
    };
    // The query after the refused "right=inf" and "left=0.1" still reports 0.1, 0.05 and -1, which
    // shows that a refused argument leaves the offset alone.
    for (const auto& c : camera) {
        EXPECT_EQ(vr_camera_offset_command(c.argument, reply, sizeof reply), c.answer) << c.argument;
        if (c.reply) {
            EXPECT_STREQ(reply, c.reply) << c.argument;
        }
    }
}

}  // namespace
