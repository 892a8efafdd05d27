// settings.toml at start-up: the broken file moved aside, the layering over game.toml, the values
// mods own, the environment overrides and the writable-state folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>

#include "runtime/config/game_options.h"
#include "runtime/config/user_settings.h"
#include "runtime/debug/freeze_heartbeat.h"
#include "runtime/enhance/frame_interp.h"
#include "runtime/frame/fast_forward.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/plugin_presentation.h"
#include "runtime/frame/present_cadence.h"
#include "runtime/frame/video_apply.h"
#include "runtime/host/host_video_settings.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/internal_resolution.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/settings.h"
#include "runtime/platform/atomic_file.h"
#include "runtime/session/command_line.h"
#include "runtime/session/launcher_bridge.h"
#include "runtime/session/session_state.h"
#include "runtime/session/startup.h"
#include "runtime/session/test/startup_test_util.h"

namespace fs = std::filesystem;
using halcyne_test::has;
using halcyne_test::ProgramDir;

namespace {

class SettingsStartup : public ::testing::Test {
protected:
    void SetUp() override {
        g_video_renderer = 1;
        g_fov_scale = 1.0;
        g_hotkey_pad_rewind = 1272;
        g_title_select_shortcuts = 1;
        g_title_direct_shortcut = g_title_direct_button = -1;
        g_fast_forward_preference = 4.0;
        g_video_aspect_num = 4;
        g_video_aspect_den = 3;
        g_frame_interpolation = g_frame_interpolation_fps = 0;
        g_auto_skip_fmv = 0;
        game_options_reset_for_tests();
    }

    struct Result {
        PsxStepResult rc;
        PsxStartupRequest req;
        std::string out, err;
    };
    Result apply(const std::string& settings, std::vector<std::string> args = {}, PsxRenameFile rename = nullptr) {
        if (!settings.empty()) halcyne_test::write_text(p.dir / "settings.toml", settings);
        Result r;
        halcyne_test::parse(std::move(args), &r.req);
        g_headless = 1;  // no message box
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        r.rc = psx_startup_user_settings(r.req, p.exe.c_str(), v, rename);
        r.out = testing::internal::GetCapturedStdout();
        r.err = testing::internal::GetCapturedStderr();
        return r;
    }

    ProgramDir p{"settings"};
    PsxStartupValues v;
    halcyne_test::EnvScope env;
};

const char* const k_broken = "[video\nrenderer = \"software\"\n";

TEST_F(SettingsStartup, BrokenFileReplacesAnOlderBackup) {
    halcyne_test::write_text(p.dir / "settings.toml.bad", "old backup");
    const Result r = apply(k_broken);
    EXPECT_EQ(halcyne_test::read_text(p.dir / "settings.toml.bad"), k_broken);
    EXPECT_FALSE(fs::exists(p.dir / "settings.toml"));
    EXPECT_TRUE(has(r.err, "Settings file ignored: settings.toml has a TOML syntax error, so ALL settings in it were "
                           "ignored this run (renderer, BIOS/disc paths, everything).\n\nThe broken file was "
                           "preserved as:\n" +
                               (p.dir / "settings.toml.bad").string() +
                               "\n\nFix the syntax error and restore the file, or set your options again from the "
                               "launcher (a fresh settings.toml will be written).\n"))
        << r.err;
    EXPECT_EQ(g_video_renderer, 1) << "defaults are used";
    EXPECT_FALSE(r.rc.has_value());
}

void refuse_rename(const fs::path&, const fs::path&, std::error_code& ec) {
    ec = std::make_error_code(std::errc::permission_denied);
}

TEST_F(SettingsStartup, FailedMoveKeepsTheOlderBackup) {
    halcyne_test::write_text(p.dir / "settings.toml.bad", "old backup");
    const Result r = apply(k_broken, {}, refuse_rename);
    EXPECT_EQ(halcyne_test::read_text(p.dir / "settings.toml.bad"), "old backup");
    EXPECT_EQ(halcyne_test::read_text(p.dir / "settings.toml"), k_broken);
    EXPECT_TRUE(has(r.err, "The broken file was left at:\n" + (p.dir / "settings.toml").string() + "\n\n")) << r.err;
}

// While it lives, the calling thread keeps to the permission bits even as the superuser (CI runs
// as root): its effective set loses the capabilities that pass them by. They stay permitted, so
// the destructor takes them back.
class KeepToPermissionBits {
public:
    KeepToPermissionBits() {
        if (::geteuid() != 0 || !call(SYS_capget, saved_)) return;
        __user_cap_data_struct lowered[_LINUX_CAPABILITY_U32S_3];
        std::memcpy(lowered, saved_, sizeof lowered);
        lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH | 1u << CAP_FOWNER);
        lowered_ = call(SYS_capset, lowered);
    }
    ~KeepToPermissionBits() {
        if (lowered_) call(SYS_capset, saved_);
    }
    KeepToPermissionBits(const KeepToPermissionBits&) = delete;
    KeepToPermissionBits& operator=(const KeepToPermissionBits&) = delete;

private:
    static bool call(long number, __user_cap_data_struct* data) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(number, &header, data) == 0;
    }
    __user_cap_data_struct saved_[_LINUX_CAPABILITY_U32S_3] = {};
    bool lowered_ = false;
};

// Whether a new file can be made in `dir`.
bool takes_a_new_file(const fs::path& dir) {
    const fs::path probe = dir / "write_probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    ::close(fd);
    fs::remove(probe);
    return true;
}

TEST_F(SettingsStartup, ReadOnlyFolderKeepsTheOlderBackup) {
    halcyne_test::write_text(p.dir / "settings.toml.bad", "old backup");
    halcyne_test::write_text(p.dir / "settings.toml", k_broken);
    ::chmod(p.dir.c_str(), 0555);
    Result r;
    {
        KeepToPermissionBits as_a_user;
        const bool writable = takes_a_new_file(p.dir);
        EXPECT_FALSE(writable) << "the read-only folder still takes writes: the test would prove nothing";
        if (!writable) r = apply("");
    }
    ::chmod(p.dir.c_str(), 0755);
    EXPECT_EQ(halcyne_test::read_text(p.dir / "settings.toml.bad"), "old backup");
    EXPECT_TRUE(has(r.err, "The broken file was left at:\n")) << r.err;
}

TEST_F(SettingsStartup, RendererAndFieldOfView) {
    Result r = apply("[video]\nrenderer = \"vulkan\"\n");
    EXPECT_EQ(g_video_renderer, 1);
    EXPECT_TRUE(has(r.out, "halcyne: settings requested Vulkan, but this game does not offer Vulkan in the launcher; "
                           "using OpenGL.\n"))
        << r.out;
    EXPECT_TRUE(v.renderer_from_settings);
    v.offer_vulkan = true;
    r = apply("[video]\nrenderer = \"vulkan\"\n");
    EXPECT_EQ(g_video_renderer, 2);
    EXPECT_FALSE(has(r.out, "Vulkan"));

    struct Case {
        const char* settings;
        const char* env;
        double fov;
        const char* line;
    };
    const Case cases[] = {
        {"[video]\nfov_scale = 0.0\n", nullptr, 1.0, "halcyne: settings.toml [video] fov_scale 0 ignored (must be > 0 and <= 8)\n"},
        {"[video]\nfov_scale = 9.0\n", nullptr, 1.0, "halcyne: settings.toml [video] fov_scale 9 ignored (must be > 0 and <= 8)\n"},
        {"[video]\nfov_scale = 1.5\n", nullptr, 1.5, nullptr},
        {"[video]\nfov_scale = 1.5\n", "2.5 ", 2.5, nullptr},
        {"[video]\nfov_scale = 1.5\n", "2.5x", 1.5, "halcyne: PSX_GTE_FOV_SCALE=\"2.5x\" ignored (must be a number > 0 and <= 8)\n"},
        {"[video]\n", "9", 1.0, "PSX_GTE_FOV_SCALE=\"9\" ignored"},
    };
    for (const Case& c : cases) {
        g_fov_scale = 1.0;
        env.set("PSX_GTE_FOV_SCALE", c.env ? std::optional<std::string>(c.env) : std::nullopt);
        r = apply(c.settings);
        EXPECT_EQ(g_fov_scale, c.fov) << c.settings << (c.env ? c.env : "");
        if (c.line) {
            EXPECT_TRUE(has(r.err, c.line)) << r.err;
        }
    }
}

TEST_F(SettingsStartup, HotkeyCodesAndFastForwardSpeed) {
    struct Pad {
        long code;
        i32 want;
    };
    for (const Pad& c : {Pad{1000, 1272}, Pad{0, 0}, Pad{50, 1272}, Pad{1016, 1016}, Pad{26, 26}, Pad{105, 105}}) {
        apply("[hotkeys]\nrewind_pad = " + std::to_string(c.code) + "\n");
        EXPECT_EQ(g_hotkey_pad_rewind, c.want) << c.code;
    }
    // The default follows the title: its direct shortcut, or nothing without select shortcuts.
    g_title_direct_shortcut = 0;
    g_title_direct_button = 4;
    apply("[hotkeys]\nrewind_pad = 50\n");
    EXPECT_EQ(g_hotkey_pad_rewind, 1016);
    g_title_direct_shortcut = -1;
    g_title_select_shortcuts = 0;
    apply("[hotkeys]\nrewind_pad = 50\n");
    EXPECT_EQ(g_hotkey_pad_rewind, 0);

    struct Speed {
        const char* text;
        double want;
    };
    // The reader already drops speeds outside 1..5, so those keep the default.
    for (const Speed& c : {Speed{"2.34", 2.3}, Speed{"5", 5.0}, Speed{"7.77", 4.0}, Speed{"0.5", 4.0}}) {
        g_fast_forward_preference = 4.0;
        apply(std::string("[hotkeys]\nfast_forward_speed = ") + c.text + "\n");
        EXPECT_DOUBLE_EQ(g_fast_forward_preference, c.want) << c.text;
    }
}

TEST_F(SettingsStartup, ModOwnedValuesAndEnvironment) {
    Result r = apply("[video]\naspect_ratio = \"16:9\"\nauto_skip_fmv = true\nframe_interpolation = true\n");
    EXPECT_EQ(g_video_aspect_num, 4);
    EXPECT_EQ(g_video_aspect_den, 3);
    EXPECT_TRUE(has(r.out, "halcyne: widescreen is mod-owned on PSX; clamping display aspect 16:9 -> 4:3\n")) << r.out;
    EXPECT_TRUE(has(r.out, "halcyne: Skip FMVs is mod-owned on PSX; ignoring the legacy Settings value\n"));
    EXPECT_TRUE(has(r.out, "halcyne: Frame interpolation is mod-owned for this title; ignoring the legacy Settings "
                           "value\n"));
    EXPECT_EQ(g_auto_skip_fmv, 0);
    EXPECT_EQ(g_frame_interpolation, 0);

    // The environment comes after the clamps; an interpolation rate must be 0 or at least 90.
    struct Case {
        const char* env;
        int want;
    };
    for (const Case& c : {Case{"60", 0}, Case{"0", 0}, Case{"120", 120}}) {
        g_frame_interpolation_fps = 0;
        env.set("PSX_FRAME_INTERPOLATION_FPS", c.env);
        apply("[video]\n");
        EXPECT_EQ(g_frame_interpolation_fps, c.want) << c.env;
    }
    env.set("PSX_FRAME_INTERPOLATION_FPS", std::nullopt);
    env.set("PSX_VSYNC", "-1");
    env.set("PSX_FRAME_INTERPOLATION", "1");
    apply("[video]\nvsync = \"on\"\n");
    EXPECT_EQ(g_video_vsync, -1);
    EXPECT_EQ(g_frame_interpolation, 1);
    env.set("PSX_VSYNC", "fast");
    r = apply("[video]\nvsync = \"on\"\n");
    EXPECT_EQ(g_video_vsync, 1);
    EXPECT_TRUE(has(r.err, "halcyne: PSX_VSYNC=\"fast\" not understood; ignored\n")) << r.err;
}

// The variables come after the clamps and outrank them; they are read in the step's order, the
// field of view's beside its key, so what they refuse is said in that order.
TEST_F(SettingsStartup, TheVariablesFollowTheClampsInTheStepsOrder) {
    env.set("PSX_FRAME_INTERPOLATION_FPS", "120");
    Result r = apply("[video]\nframe_interpolation = true\n");
    EXPECT_TRUE(has(r.out, "halcyne: Frame interpolation is mod-owned for this title; ignoring the legacy Settings "
                           "value\n"));
    EXPECT_EQ(g_frame_interpolation, 0);
    EXPECT_EQ(g_frame_interpolation_fps, 120);

    env.set("PSX_FRAME_INTERPOLATION_FPS", std::nullopt);
    env.set("PSX_FRAME_INTERPOLATION", "x3");
    env.set("PSX_SMOOTH_60FPS", "x2");
    env.set("PSX_VSYNC", "x1");
    env.set("PSX_GTE_FOV_SCALE", "x0");
    r = apply("[video]\nfov_scale = 9\n");
    std::size_t at = 0;
    for (const char* line : {"halcyne: settings.toml [video] fov_scale 9 ignored (must be > 0 and <= 8)\n",
                             "halcyne: PSX_GTE_FOV_SCALE=\"x0\" ignored (must be a number > 0 and <= 8)\n",
                             "halcyne: PSX_VSYNC=\"x1\" not understood; ignored\n",
                             "halcyne: PSX_SMOOTH_60FPS=\"x2\" not understood; ignored\n",
                             "halcyne: PSX_FRAME_INTERPOLATION=\"x3\" not understood; ignored\n"}) {
        const std::size_t found = r.err.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "in:\n" << r.err;
        at = found + std::strlen(line);
    }
}

// The variables of game.toml's rows are read by the game.toml step and the machine's bring-up by
// their own rules: this step says nothing of them, and what the game.toml step took of them stays
// in the record.
TEST_F(SettingsStartup, TheGameStepsVariablesAreNotReadAgainHere) {
    env.set("PSX_IDLE_SKIP", "yes");
    env.set("PSX_SCANLINE_STRENGTH", "0");
    env.set("PSX_ANISO", "many");
    settings_layer(SettingsLayer::command_line).put<SettingId::pacing_idle_skip>(false);
    settings_commit();
    const Result r = apply("[video]\n");
    EXPECT_EQ(r.err.find("PSX_IDLE_SKIP"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("PSX_SCANLINE_STRENGTH"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("PSX_ANISO"), std::string::npos) << r.err;
    EXPECT_EQ(settings_source_of(SettingId::pacing_idle_skip), SettingsLayer::command_line);
    EXPECT_FALSE(settings().pacing.idle_skip);
    env.set("PSX_IDLE_SKIP", std::nullopt);
    env.set("PSX_SCANLINE_STRENGTH", std::nullopt);
    env.set("PSX_ANISO", std::nullopt);
}

// The layers the start-up fills, through their own readers: for each pair the higher one gives
// the value in force (and what the run reads), and once it says nothing the lower one does.
TEST_F(SettingsStartup, EachPairOfLayersTheHigherWins) {
    struct Case {
        const char* what;
        std::string file;  // settings.toml
        const char* env_name;
        const char* env_value;  // nullptr: unset
        bool game_toml;         // game.toml's layer states vsync 2
        SettingId id;
        SettingsLayer high, low;
        std::function<double()> read;  // what the run reads
        double high_value, low_value;
    };
    const Case cases[] = {
        {"settings.toml over game.toml", "[video]\nvsync = \"off\"\n", nullptr, nullptr, true, SettingId::video_vsync,
         SettingsLayer::settings_toml, SettingsLayer::game_toml, [] { return double(g_video_vsync); }, 0, 2},
        {"environment over settings.toml", "[video]\nvsync = \"off\"\n", "PSX_VSYNC", "-1", false,
         SettingId::video_vsync, SettingsLayer::command_line, SettingsLayer::settings_toml,
         [] { return double(g_video_vsync); }, -1, 0},
        {"environment over game.toml", "", "PSX_VSYNC", "0", true, SettingId::video_vsync, SettingsLayer::command_line,
         SettingsLayer::game_toml, [] { return double(g_video_vsync); }, 0, 2},
        {"environment over settings.toml, a real", "[video]\nfov_scale = 1.5\n", "PSX_GTE_FOV_SCALE", "2.5", false,
         SettingId::video_fov_scale, SettingsLayer::command_line, SettingsLayer::settings_toml,
         [] { return g_fov_scale; }, 2.5, 1.5},
        {"mods over settings.toml", "[video]\naspect_ratio = \"16:9\"\n", nullptr, nullptr, false,
         SettingId::video_aspect_ratio_w, SettingsLayer::mods, SettingsLayer::settings_toml,
         [] { return double(g_video_aspect_num); }, 4, 16},
        // The environment's value is never forced back: the mods layer leaves it alone.
        {"environment over the mods' forcing", "[video]\nframe_interpolation = true\n", "PSX_FRAME_INTERPOLATION", "1",
         false, SettingId::video_frame_interpolation, SettingsLayer::command_line, SettingsLayer::mods,
         [] { return double(g_frame_interpolation); }, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings_reset();
        if (c.game_toml) settings_layer(SettingsLayer::game_toml).put<SettingId::video_vsync>(2);
        if (c.env_name) env.set(c.env_name, std::string(c.env_value));
        apply(c.file.empty() ? "[video]\n" : c.file);
        EXPECT_EQ(settings_source_of(c.id), c.high);
        EXPECT_EQ(c.read(), c.high_value);

        // The higher layer says nothing: the lower one's value is in force and applied.
        if (c.high == SettingsLayer::command_line) {
            env.set(c.env_name, std::nullopt);
            apply(c.file.empty() ? "[video]\n" : c.file);
        } else if (c.high == SettingsLayer::mods) {
            settings_layer(SettingsLayer::mods).drop(c.id);
            settings_commit();
        } else {
            apply("[video]\n");
        }
        EXPECT_EQ(settings_source_of(c.id), c.low);
        const Settings& s = settings();
        if (c.high != SettingsLayer::mods && c.low != SettingsLayer::game_toml) {
            EXPECT_EQ(c.read(), c.low_value);
        }
        if (c.id == SettingId::video_vsync) {
            EXPECT_EQ(s.video.vsync, c.low_value);
        } else if (c.id == SettingId::video_aspect_ratio_w) {
            EXPECT_EQ(s.video.aspect_ratio_w, c.low_value);
        } else if (c.id == SettingId::video_frame_interpolation) {
            EXPECT_EQ(s.video.frame_interpolation, c.low_value != 0);
        }
        if (c.env_name) env.set(c.env_name, std::nullopt);
    }
    settings_reset();
}

TEST_F(SettingsStartup, PathsAndTheWritableStateFolder) {
    // Settings paths are anchored on the executable's folder; "--memcard-dir" wins and clears the
    // card files.
    Result r = apply("[bios]\npath = \"bios/mine.bin\"\n[memcard]\ndir = \"cards\"\ncard1 = \"a.mcd\"\nenable2 = false\n");
    EXPECT_EQ(r.req.bios_path, (p.dir / "bios" / "mine.bin").string());
    EXPECT_TRUE(r.req.bios_chosen);
    EXPECT_EQ(v.memcard_dir, p.dir / "cards");
    EXPECT_EQ(v.card1, p.dir / "a.mcd");
    EXPECT_FALSE(v.card2_enabled);

    r = apply("", {"--bios", "/other.bin", "--memcard-dir", "state/../saves"});
    EXPECT_EQ(r.req.bios_path, "/other.bin") << "the command line's BIOS stays";
    EXPECT_EQ(v.memcard_dir, p.dir / "saves");
    EXPECT_TRUE(fs::is_directory(p.dir / "saves"));
    EXPECT_TRUE(v.card1.empty());
    EXPECT_TRUE(has(r.out, "halcyne: CLI writable-state directory = " + (p.dir / "saves").string() + "\n")) << r.out;

    // Without any folder the writable state lives beside the executable; without game.toml no
    // game options are armed.
    fs::remove(p.dir / "settings.toml");
    v = PsxStartupValues();
    r = apply("");
    EXPECT_EQ(v.memcard_dir, p.dir);
    EXPECT_FALSE(has(r.out, "game options persistence armed"));
    EXPECT_EQ(g_lnch_settings_path, p.dir / "settings.toml");

    // A live video change of the run (the in-game menu's, the debug server's) is kept in that file.
    SettingsValues change;
    change.put<SettingId::video_vsync>(0);
    psx_video_apply_live(change);
    const HalcyneV4::UserSettingsFile kept = HalcyneV4::load_user_settings(p.dir / "settings.toml");
    EXPECT_TRUE(kept.values.states(SettingId::video_vsync));
    EXPECT_EQ(kept.values.values.video.vsync, 0);
    psx_video_set_settings_path({});
    settings_reset();
    present_cadence_reset_for_tests();
}

TEST_F(SettingsStartup, TheStartRemovesKilledWritersTemporariesFromEveryDurableFolder) {
    // Temporaries a killed writer left (dated before this process) in each folder the program
    // writes whole files into; a fresh one, a user's look-alike and the files themselves stay.
    env.set("XDG_DATA_HOME", (p.dir / "xdg").string());
    const fs::path shots = p.dir / "xdg" / "halcyne" / "screenshots";
    const std::vector<fs::path> folders = {p.dir, p.dir / "cards", p.dir / "cards" / "dazedude", p.dir / "bound",
                                           shots};
    const struct timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    // A write in flight is dated after this process's start; the file clock is coarser than the
    // start's tick, so one written in the test's first milliseconds could read as older.
    const struct timespec fresh[2] = {{::time(nullptr) + 60, 0}, {::time(nullptr) + 60, 0}};
    for (const fs::path& f : folders) {
        fs::create_directories(f);
        halcyne_test::write_text(f / ".settings.toml.tmp.Ab12Cd", "torn");
        ::utimensat(AT_FDCWD, (f / ".settings.toml.tmp.Ab12Cd").c_str(), old, 0);
        halcyne_test::write_text(f / "notes.tmp.Ab12Cd", "mine");
        ::utimensat(AT_FDCWD, (f / "notes.tmp.Ab12Cd").c_str(), old, 0);
        halcyne_test::write_text(f / ".slot.pst.tmp.Zz99Yy", "in flight");
        ::utimensat(AT_FDCWD, (f / ".slot.pst.tmp.Zz99Yy").c_str(), fresh, 0);
    }
    const Result r = apply("[memcard]\ndir = \"cards\"\ncard1 = \"bound/a.mcd\"\n");
    EXPECT_EQ(v.card1, p.dir / "bound" / "a.mcd");
    for (const fs::path& f : folders) {
        EXPECT_FALSE(fs::exists(f / ".settings.toml.tmp.Ab12Cd")) << f;
        EXPECT_TRUE(fs::exists(f / "notes.tmp.Ab12Cd")) << f;
        EXPECT_TRUE(fs::exists(f / ".slot.pst.tmp.Zz99Yy")) << f;
        EXPECT_TRUE(has(r.err, "halcyne: removed 1 unfinished temporary file of " + f.lexically_normal().string()))
            << r.err;
    }
    EXPECT_TRUE(fs::exists(p.dir / "settings.toml"));
}

TEST_F(SettingsStartup, TheStartRemovesAKilledRunsTokenTemporary) {
    // The debug server's token folder (named by the variable here, the user's state folder
    // otherwise) is a durable writer's folder too.
    const fs::path tokens = p.dir / "tokens";
    env.set("PSX_DEBUG_TOKEN_FILE", (tokens / "debug-4370.token").string());
    fs::create_directories(tokens);
    const struct timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    halcyne_test::write_text(tokens / ".debug-4370.token.tmp.Ab12Cd", "torn");
    ::utimensat(AT_FDCWD, (tokens / ".debug-4370.token.tmp.Ab12Cd").c_str(), old, 0);
    halcyne_test::write_text(tokens / "debug-4370.token", "another run's token");
    const Result r = apply("");
    EXPECT_FALSE(fs::exists(tokens / ".debug-4370.token.tmp.Ab12Cd"));
    EXPECT_TRUE(fs::exists(tokens / "debug-4370.token"));
    EXPECT_TRUE(has(r.err, "halcyne: removed 1 unfinished temporary file of " + tokens.lexically_normal().string()))
        << r.err;
    env.set("PSX_DEBUG_TOKEN_FILE", std::nullopt);
}

namespace {

// The rename of a freeze dump: the first writer is killed there, the second waits there until the
// test lets it go on.
int s_at_rename[2] = {-1, -1}, s_go_on[2] = {-1, -1};
void killed_at_rename(PsxFileCall c) {
    if (c == PsxFileCall::publish) ::kill(::getpid(), SIGKILL);
}
void held_at_rename(PsxFileCall c) {
    if (c != PsxFileCall::publish) return;
    char b = 'r';
    if (::write(s_at_rename[1], &b, 1) != 1 || ::read(s_go_on[0], &b, 1) != 1) ::_exit(3);
}

// A run labelled `label` that writes its fatal freeze dump into the working folder with `hook` on
// its calls; killed when the test ends before it did.
struct DumpInChild {
    pid_t pid;
    DumpInChild(void (*hook)(PsxFileCall), const char* label) : pid(::fork()) {
        if (pid != 0) return;
        g_psx_signal_file_call_hook = hook;
        freeze_heartbeat_adopt_for_tests(label);
        freeze_dump_fatal("test");
        ::_exit(0);
    }
    int wait() {
        int status = 0;
        if (pid > 0 && ::waitpid(pid, &status, 0) == pid) pid = -1;
        return status;
    }
    ~DumpInChild() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        wait();
    }
};

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST_F(SettingsStartup, TheStartRemovesAFreezeDumpKilledAtItsRenameAndKeepsOneInFlight) {
    env.set("XDG_DATA_HOME", (p.dir / "xdg").string());
    // The dumps go in the working folder: one of the test's own.
    fs::create_directories(p.dir / "work");
    const fs::path old_cwd = fs::current_path();
    fs::current_path(p.dir / "work");
    struct Back {
        fs::path to;
        ~Back() { fs::current_path(to); }
    } back{old_cwd};
    const fs::path work = fs::current_path();
    DumpInChild killed(killed_at_rename, "hbkill");
    ASSERT_GT(killed.pid, 0);
    ASSERT_TRUE(WIFSIGNALED(killed.wait()));
    const std::vector<std::string> left = names_in(work);
    ASSERT_EQ(left.size(), 1u);
    // The writer's own temporary, named as every durable writer's.
    ASSERT_EQ(left[0].rfind(".psx_freeze_dump_hbkill_", 0), 0u) << left[0];
    ASSERT_TRUE(left[0].size() > 16 && left[0].compare(left[0].size() - 16, 10, ".json.tmp.") == 0) << left[0];
    // Another run's dump stopped at its rename (its writer still at work), and a whole dump.
    ASSERT_EQ(::pipe(s_at_rename), 0);
    ASSERT_EQ(::pipe(s_go_on), 0);
    DumpInChild held(held_at_rename, "hbheld");
    ASSERT_GT(held.pid, 0);
    ::close(s_at_rename[1]);  // the child's end alone: its end, if it died first, ends the read
    s_at_rename[1] = -1;
    char b = 0;
    ASSERT_EQ(::read(s_at_rename[0], &b, 1), 1);
    halcyne_test::write_text(work / "psx_freeze_dump_psx-runtime_1700000000_0.json", "{}\n");
    // All of them written before this process started, as the next start finds them.
    const struct timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    const std::vector<std::string> before = names_in(work);
    ASSERT_EQ(before.size(), 3u);
    for (const std::string& name : before) ::utimensat(AT_FDCWD, (work / name).c_str(), old, 0);

    const Result r = apply("");
    std::vector<std::string> after = names_in(work);
    EXPECT_EQ(std::count(after.begin(), after.end(), left[0]), 0) << r.err;
    EXPECT_EQ(after.size(), 2u) << r.err;
    EXPECT_TRUE(has(r.err, "halcyne: removed 1 unfinished temporary file of " + work.string())) << r.err;

    // The writer at work publishes its dump whole.
    ASSERT_EQ(::write(s_go_on[1], "g", 1), 1);
    const int status = held.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    after = names_in(work);
    ASSERT_EQ(after.size(), 2u);
    for (const std::string& name : after)
        EXPECT_TRUE(name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) << name;
    for (int* fds : {s_at_rename, s_go_on})
        for (int i = 0; i < 2; ++i)
            if (fds[i] >= 0) ::close(fds[i]);
}

TEST_F(SettingsStartup, GameOptionsAndDiscSelection) {
    halcyne_test::write_text(p.dir / "game_options.toml", "[[option]]\nname = \"volume\"\naddr = \"80001000\"\nsize = 1\n");
    v.game_config_path = p.dir / "game.toml";
    v.game_id = "SLUS-90000";
    v.discs = {p.dir / "d1.cue", p.dir / "d2.cue"};
    v.current_disc = v.discs[0];
    Result r = apply("[disc]\nselected = 7\n");
    EXPECT_TRUE(has(r.out, "halcyne: game options persistence armed (1 field(s)) -> " + (p.dir / "SLUS-90000.options").string()))
        << r.out;
    EXPECT_EQ(v.disc_selected, 2) << "clamped to the configured discs";
    EXPECT_EQ(v.current_disc.filename(), "d2.cue");

    // With "--disc" the selection is remembered but does not change the disc.
    v.current_disc = v.discs[0];
    r = apply("[disc]\nselected = 2\n", {"--disc", "x.cue"});
    EXPECT_EQ(v.current_disc, v.discs[0]);
}

TEST_F(SettingsStartup, ControllerLockRestoresTheTitlesModes) {
    v.lock_mode = true;
    v.pad_mode[0] = v.pad_mode[1] = 2;
    apply("[controller]\np1_mode = \"analog\"\np2_device = \"gamepad\"\n");
    EXPECT_EQ(v.pad_mode[0], 2);
    EXPECT_EQ(v.pad_device[1], "gamepad");
    EXPECT_EQ(g_controller_mode_locked, 1);
    EXPECT_EQ(g_force_digital_pads, 1);
    EXPECT_FALSE(v.multitap_analog);

    v.lock_mode = false;
    apply("[controller]\np1_mode = \"analog\"\n");
    EXPECT_EQ(v.pad_mode[0], 1);
    EXPECT_EQ(g_force_digital_pads, 0);
}

}  // namespace
