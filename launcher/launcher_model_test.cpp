/*
 * Checks how launcher_model_init turns a host's game description, stored settings and optional
 * disc path into a ready model, and how launcher_model_commit writes the settings back out. A test
 * fills the fixture's two input structs first and then runs init, since values changed afterwards
 * reach the model only through another init. Mostly the expectations read the model's own copy of
 * the settings, not the input. The media test also changes the process's current folder, so it
 * can't share a process with concurrent work that uses relative paths.
 */
#include "launcher/launcher_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

struct ModelFixture {
    ModelFixture() {
        // Zeroing comes before the assignments below, which it would otherwise wipe. Fields a test
        // leaves alone then read as 0 or null, which the expectations on defaults count on.
        std::memset(&game, 0, sizeof game);
        std::memset(&settings, 0, sizeof settings);
        game.system_name = "PLAYSTATION";
        game.offers_pad_mode = 1;
        game.analog_allowed = 1;
        game.coarse_deadzone = 1;
        game.offers_vsync = 1;
        game.offers_vrr = 1;
        settings.vsync = 1;
        settings.rewind_depth = 50;
        settings.rewind_interval = 15;
    }
    // May be called repeatedly on one fixture: it reruns init over the same model with the current
    // game and settings, and returns the same pointer, owned by the fixture.
    LauncherModel* init(const char* disc = nullptr) {
        launcher_model_init(model.get(), &settings, &game, disc);
        return model.get();
    }
    RecompLauncherCGameInfo game;
    RecompLauncherCSettings settings;
    std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
};

// A scratch folder that is the current folder while it lives (the sidecar files are read there).
struct ModelScratchDir {
    ModelScratchDir() {
        // The process id keeps test processes running at the same time out of each other's folder.
        dir = fs::temp_directory_path() / ("lm_test_" + std::to_string(getpid()));
        fs::create_directories(dir);
        old = fs::current_path();
        fs::current_path(dir);
    }
    ~ModelScratchDir() {
        // Leaves the folder before deleting it. The error_code overload keeps a failed removal
        // from throwing out of the destructor.
        fs::current_path(old);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string file(const char* name, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned. An existing file of that name is overwritten.
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
    fs::path dir, old;
};

}  // namespace

TEST(LauncherModel, SettingsAreBroughtIntoRange) {
    const struct {
        int depth, interval, depth_out, interval_out;
    } rewind[] = {{75, 30, 50, 15}, {100, 3, 100, 15}, {200, 12, 200, 12}, {0, 16, 50, 15}};
    // Depth and interval are checked independently: 75 is replaced by 50 while 100 and 200 stay,
    // and intervals 30, 3 and 16 become 15 while 12 stays.
    for (const auto& c : rewind) {
        ModelFixture f;
        f.settings.rewind_depth = c.depth;
        f.settings.rewind_interval = c.interval;
        const LauncherModel* m = f.init();
        EXPECT_EQ(m->settings.rewind_depth, c.depth_out) << c.depth;
        EXPECT_EQ(m->settings.rewind_interval, c.interval_out) << c.interval;
    }
    const struct {
        int p1, p2, out;
    } deadzone[] = {{23, 90, 20}, {77, 0, 50}, {-7, 5, 0}, {50, 10, 50}};
    // With coarse_deadzone set by the fixture, 23 becomes 20, and 77 and -7 stop at the ends 50
    // and 0. Player 2's stored value is ignored, even a valid 10 beside player 1's 50.
    for (const auto& c : deadzone) {
        ModelFixture f;
        f.settings.deadzone[0] = c.p1;
        f.settings.deadzone[1] = c.p2;
        const LauncherModel* m = f.init();
        EXPECT_EQ(m->settings.deadzone[0], c.out) << c.p1;
        EXPECT_EQ(m->settings.deadzone[1], c.out) << "player 2 follows player 1";
    }
    // Zero means the host gave no count and yields 2, whereas -3 is clamped to 1 and 12 to 8.
    for (const auto& [host, players] : {std::pair{0, 2}, {12, 8}, {-3, 1}, {5, 5}}) {
        ModelFixture f;
        f.game.player_count = host;
        EXPECT_EQ(f.init()->player_count, players) << host;
    }
    const struct {
        int mask, aspect, out;
    } aspect[] = {{3, 2, 1}, {1, 2, 0}, {7, 2, 2}, {5, 1, 0}, {3, -4, 0}, {0, 2, 2}};
    // Bit n of the mask permits aspect n. Mask 5 permits 0 and 2, so a stored 1 drops to 0; mask 3
    // brings 2 down to 1. An empty mask restricts nothing, so 2 survives.
    for (const auto& c : aspect) {
        ModelFixture f;
        f.game.aspect_mask = c.mask;
        f.settings.display_aspect = c.aspect;
        EXPECT_EQ(f.init()->settings.display_aspect, c.out) << c.mask << " " << c.aspect;
    }
    const struct {
        bool vrr;
        int vsync, out;
    } vsync[] = {{true, 4, 4}, {false, 4, 1}, {true, 5, 1}, {true, 0, 1}, {false, 3, 3}};
    // Mode 4 is kept only when the host offers VRR; without it, 4 falls back to 1, as the
    // out-of-range 5 and 0 do. Mode 3 doesn't depend on VRR.
    for (const auto& c : vsync) {
        ModelFixture f;
        f.game.offers_vrr = c.vrr;
        f.settings.vsync = c.vsync;
        EXPECT_EQ(f.init()->settings.vsync, c.out) << c.vrr << " " << c.vsync;
    }
}

TEST(LauncherModel, HostDescriptionDefaultsAndPadModes) {
    ModelFixture f;
    f.settings.pad_mode[0] = 7;
    f.settings.netplay_launch.valid = 1;
    f.settings.memcard_enabled[0] = -1;
    f.settings.memcard_enabled[1] = 5;
    f.game.fast_forward_min = 10;
    f.game.fast_forward_max = 50;
    f.game.fast_forward_scale = 10;
    // Above the host's maximum of 50, so init has to lower it.
    f.settings.fast_forward_speed = 80;
    const LauncherModel* m = f.init();
    EXPECT_STREQ(m->title, "Unknown Game");
    EXPECT_STREQ(m->region_label, "");
    EXPECT_STREQ(m->media_word, "ROM");
    EXPECT_EQ(m->settings.pad_mode[0], 1) << "the PS1 profile lists mode 1 only";
    EXPECT_EQ(m->settings.netplay_launch.valid, 0);
    EXPECT_EQ(m->settings.memcard_enabled[0], 0);
    EXPECT_EQ(m->settings.memcard_enabled[1], 1);
    EXPECT_EQ(m->settings.fast_forward_speed, 50);
    EXPECT_EQ(m->disc_selected, -1);

    // A second fixture has its own model, so m still points at the first one for the label checks
    // below.
    ModelFixture locked;
    locked.game.analog_allowed = 0;
    locked.game.forced_pad_mode = 9;
    locked.settings.pad_mode[3] = 1;
    EXPECT_EQ(locked.init()->settings.pad_mode[3], 2) << "the forced mode, clamped to 0..2";

    // Default labels come from the binding file's default keys.
    EXPECT_STREQ(m->key_labels[0][0], "Up");
    EXPECT_STREQ(m->key_labels[0][4], "A");
    EXPECT_STREQ(m->key_labels[0][14], "Return");
    EXPECT_STREQ(m->key_labels[0][15], "Right Shift");
    EXPECT_STREQ(m->key_labels[0][20], "(unbound)");
    EXPECT_STREQ(m->key_labels[1][0], "(unbound)");
    EXPECT_STREQ(m->pad_labels[0][0], "(unbound)");
}

TEST(LauncherModel, ProfileChoice) {
    const struct {
        const char* name;
        int requires_bios;
        bool with_game;
        const char* id;
    } cases[] = {{"PLAYSTATION", 0, true, "psx"},   {"playStation", 0, true, "psx"}, {"", 1, true, "psx"},
                 {"", 0, true, "snes"},             {nullptr, 0, true, "snes"},      {"NINTENDO 64", 1, true, "snes"},
                 {"PLAYSTATION 2", 0, true, "snes"}, {nullptr, 0, false, "snes"}};
    // The name is matched whole and without regard to case, so "PLAYSTATION 2" is no match. The
    // BIOS flag decides only when the name is empty: "NINTENDO 64" with the flag set still gets
    // snes.
    for (const auto& c : cases) {
        ModelFixture f;
        f.game.system_name = c.name;
        f.game.offers_pad_mode = 0;
        f.game.requires_bios = c.requires_bios;
        // Calls init directly because the fixture's helper can't pass a null game.
        launcher_model_init(f.model.get(), &f.settings, c.with_game ? &f.game : nullptr, nullptr);
        // Stops the test here on a null profile, before the next line dereferences it.
        ASSERT_NE(f.model->profile, nullptr);
        EXPECT_STREQ(f.model->profile->id, c.id) << (c.name ? c.name : "(null)") << " " << c.requires_bios;
    }
    EXPECT_EQ(kSystemProfilePsx.hotkey_mask, 0xEC391u);
    EXPECT_STREQ(kPsxPadButtons[23].name, "R-Stick Right");
    EXPECT_EQ(kPsxGamepadBindOrder[8], 6);
}

TEST(LauncherModel, MediaFallsBackThroughTheSidecars) {
    ModelScratchDir d;
    const std::string a = d.file("a.cue", "x"), b = d.file("b.cue", "x"), c = d.file("c.cue", "x");
    // The carriage return must be stripped along with the newline, or the path read back would not
    // equal a.
    d.file("mine.cfg", a + "\r\n");
    d.file("rom.cfg", b + "\n");
    d.file("disc.cfg", c + "\n");
    ModelFixture f;
    f.game.media_sidecar_path = "mine.cfg";
    EXPECT_STREQ(f.init(c.c_str())->media_path, c.c_str()) << "the host's disc opens";
    // All three sidecars exist here, so this shows the host's own one wins. Removing them one by
    // one then uncovers rom.cfg and, last, disc.cfg.
    EXPECT_STREQ(f.init("missing.cue")->media_path, a.c_str());
    fs::remove(d.dir / "mine.cfg");
    EXPECT_STREQ(f.init(nullptr)->media_path, b.c_str());
    fs::remove(d.dir / "rom.cfg");
    EXPECT_STREQ(f.init("")->media_path, c.c_str());
    d.file("disc.cfg", "missing.cue\n");
    EXPECT_STREQ(f.init("gone.cue")->media_path, "gone.cue") << "nothing opens: the host's path as given";
    EXPECT_TRUE(f.model->media_loaded);
}

TEST(LauncherModel, MouseResetAssistDefaultsAndCommit) {
    ModelFixture f;
    f.game.offers_mouse = 1;
    f.game.assist_count = 4;
    // Zero counts as unset and comes out as 0.06.
    f.settings.mouse_sensitivity = 0.0f;
    f.settings.input_source[0] = 2;
    f.settings.assist_keys[1] = 44;
    f.settings.assist_pad_binds[2] = 1001;
    LauncherModel* m = f.init();
    EXPECT_EQ(m->settings.input_source[0], 1);
    EXPECT_EQ(m->settings.mouse_enabled, 1);
    EXPECT_FLOAT_EQ(m->settings.mouse_sensitivity, 0.06f);
    EXPECT_EQ(m->settings.mouse_invert_y, 1);
    EXPECT_EQ(m->settings.mouse_binds[2], -1);
    // Without host tables the defaults are the values the launcher started with.
    EXPECT_EQ(m->assist_defaults.keys[1], 44);
    EXPECT_EQ(m->assist_defaults.pads[2], 1001);

    // Only four assists are in use, so the remaining entries stay zero. The stored key 44 and pad
    // bind 1001 must win over the table's 6 and 1030.
    const i32 keys[16] = {5, 6, 7, 8}, pads[16] = {1010, 1020, 1030, 1040};
    f.game.assist_key_table = keys;
    f.game.assist_pad_table = pads;
    m = f.init();
    EXPECT_EQ(m->settings.assist_keys[0], 5) << "a zero binding takes the default";
    EXPECT_EQ(m->settings.assist_keys[1], 44);
    EXPECT_EQ(m->settings.assist_pad_binds[2], 1001);
    EXPECT_EQ(m->settings.assist_pad_binds[3], 1040);

    // Changes the model's copy only, so the commit below has an edit to carry out.
    m->settings.window_width = 1600;
    launcher_model_commit(m, nullptr);  // nothing to write into
    RecompLauncherCSettings out;
    std::memset(&out, 0, sizeof out);
    launcher_model_commit(m, &out);
    // A bytewise comparison covers the whole struct, padding included, which is why out is zeroed
    // beforehand.
    EXPECT_EQ(std::memcmp(&out, &m->settings, sizeof out), 0);
}
