// The binding code's platform switch over real stores in a scratch folder: for each platform
// id, the rows a load builds and which files a key capture, a pad capture and a reset change;
// then the per-console rules that only the switch shows.
#include <SDL_gamecontroller.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "launcher/gb_binds.h"
#include "launcher/genesis_binds.h"
#include "launcher/keybinds.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_hotkeys.h"
#include "launcher/launcher_keybinds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_pad_binds.h"
#include "launcher/n64_binds.h"
#include "launcher/nes_binds.h"
#include "launcher/test/launcher_setup_test_util.h"

namespace {

namespace fs = std::filesystem;

const char k_lbp_guid[] = "030000005e040000ea02000001000000";

void lbp_forget_stores() {
    rui_psx_binds_forget_for_tests();
    rui_pad_binds_forget_for_tests();
    recompui_keybinds_forget_for_tests();
    rui_n64_binds_forget_for_tests();
    rui_nes_binds_forget_for_tests();
    rui_genesis_binds_forget_for_tests();
    rui_gb_binds_forget_for_tests();
}

// A model for `id` over "bindings.cfg" and "config.ini" in a scratch folder (the working folder).
struct PlatformFixture {
    explicit PlatformFixture(const char* id) {
        lbp_forget_stores();
        profile.id = id;
        profile.binding_slots = 1;
        bindings = (scratch.dir / "bindings.cfg").string();
        config = (scratch.dir / "config.ini").string();
        m = std::make_unique<LauncherModel>();
        m->profile = &profile;
        m->player_count = 4;
    }
    ~PlatformFixture() {
        g_launcher_keybinds_path = nullptr;
        g_launcher_config_path = nullptr;
        lbp_forget_stores();
    }
    void load() { launcher_binds_load(m.get(), config.c_str(), bindings.c_str()); }
    void gamepad(int p) { launcher_model_set_source(m.get(), p, 2, 0, "Pad", k_lbp_guid); }
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(scratch.dir))
            if (e.is_regular_file()) out[e.path().filename().string()] = SetupScratch::read(e.path());
        return out;
    }
    static std::set<std::string> changed(const std::map<std::string, std::string>& a,
                                         const std::map<std::string, std::string>& b) {
        std::set<std::string> out;
        for (const auto& [name, text] : b)
            if (!a.count(name) || a.at(name) != text) out.insert(name);
        for (const auto& [name, text] : a)
            if (!b.count(name)) out.insert(name);
        return out;
    }
    SetupScratch scratch;
    LauncherSystemProfile profile{};
    std::string bindings, config;
    std::unique_ptr<LauncherModel> m;
};

using Names = std::set<std::string>;

TEST(LauncherBindsPlatform, EachIdTakesItsBranch) {
    struct Case {
        const char* id;
        LauncherBindsPlatform platform;
        const char* key_row0;  // player 1's first key label after the load
        const char* pad_row0;  // and its first pad label ("" when none is built)
        Names key_files, pad_files, reset_files;
    } cases[] = {
        {"psx", LauncherBindsPlatform::psx, nullptr, nullptr, {"bindings.cfg"}, {"input.ini"}, {"input.ini"}},
        {"snes", LauncherBindsPlatform::snes, "Up", "D-Pad Up", {"keybinds.ini"}, {"config.ini"},
         {"keybinds.ini", "config.ini"}},
        {"n64", LauncherBindsPlatform::n64, "X", "a", {"bindings.cfg"}, {"bindings.cfg", "input.ini"},
         {"bindings.cfg", "input.ini"}},
        {"nes", LauncherBindsPlatform::nes, "Up", "", {"bindings.cfg"}, {}, {"bindings.cfg"}},
        {"genesis", LauncherBindsPlatform::genesis, "Up", "dpup", {"bindings.cfg"}, {"bindings.cfg"},
         {"bindings.cfg"}},
        {"gb", LauncherBindsPlatform::gb, "Up", "", {"bindings.cfg"}, {}, {"bindings.cfg"}},
        {"gbc", LauncherBindsPlatform::gb, "Up", "", {"bindings.cfg"}, {}, {"bindings.cfg"}},
        {"gba", LauncherBindsPlatform::gba, "Up", "dpup", {"keybinds.ini"}, {"input.ini"}, {"input.ini"}},
        // Every other id, exact case only, is the generic store in the working folder.
        {"nds", LauncherBindsPlatform::generic, "Up", "", {"keybinds.ini"}, {}, {"keybinds.ini"}},
        {"gbx", LauncherBindsPlatform::generic, "Up", "", {"keybinds.ini"}, {}, {"keybinds.ini"}},
        {"gbcx", LauncherBindsPlatform::generic, "Up", "", {"keybinds.ini"}, {}, {"keybinds.ini"}},
        {"NES", LauncherBindsPlatform::generic, "Up", "", {"keybinds.ini"}, {}, {"keybinds.ini"}},
        {"", LauncherBindsPlatform::generic, "Up", "", {"keybinds.ini"}, {}, {"keybinds.ini"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        PlatformFixture f(c.id);
        f.gamepad(0);
        f.load();
        EXPECT_EQ(launcher_binds_platform(f.m.get()), c.platform);
        if (c.key_row0) {
            EXPECT_STREQ(f.m->key_labels[0][0], c.key_row0);
            EXPECT_STREQ(f.m->pad_labels[0][0], c.pad_row0);
        }
        auto before = f.files();
        launcher_binds_set_button(f.m.get(), 1, 0, SDL_SCANCODE_G);
        auto after = f.files();
        EXPECT_EQ(PlatformFixture::changed(before, after), c.key_files) << "key capture";
        EXPECT_STREQ(f.m->key_labels[0][0], "G");

        before = after;
        launcher_binds_set_pad_button(f.m.get(), 1, 0, 1, SDL_CONTROLLER_BUTTON_X, 0);
        after = f.files();
        EXPECT_EQ(PlatformFixture::changed(before, after), c.pad_files) << "pad capture";

        before = after;
        launcher_binds_reset_player(f.m.get(), 1);
        after = f.files();
        EXPECT_EQ(PlatformFixture::changed(before, after), c.reset_files) << "reset";

        // The files read back the same after a restart.
        const std::string label = f.m->key_labels[0][1];
        lbp_forget_stores();
        f.load();
        EXPECT_EQ(f.files(), after);
        EXPECT_EQ(f.m->key_labels[0][1], label);
    }
}

TEST(LauncherBindsPlatform, WithoutAModelNothingOpens) {
    PlatformFixture f("n64");
    const auto before = f.files();
    launcher_binds_load(nullptr, f.config.c_str(), f.bindings.c_str());
    EXPECT_EQ(f.files(), before);
    launcher_binds_set_button(nullptr, 1, 0, SDL_SCANCODE_G);
    launcher_binds_set_pad_button(nullptr, 1, 0, 1, 0, 0);
    launcher_binds_set_field(nullptr, 1, 0, 0, 1, 4);
    launcher_binds_reset_player(nullptr, 1);
    launcher_binds_refresh(nullptr);
    EXPECT_EQ(f.files(), before);
}

// The fourth other console edits players 1 and 2 only, while players 3 and 4 still show theirs.
TEST(LauncherBindsPlatform, FourthConsolePlayerThreeShowsButCannotCapture) {
    PlatformFixture f("genesis");
    SetupScratch::read(f.scratch.text_file("bindings.cfg", "[input.p3]\nkey.Up = 9\npad.Up = axis:1:-\n"));
    f.load();
    EXPECT_STREQ(f.m->key_labels[2][0], "F");
    EXPECT_STREQ(f.m->pad_labels[2][0], "lefty-");
    EXPECT_STREQ(f.m->key_labels[3][0], "(unbound)");
    EXPECT_STREQ(f.m->pad_labels[3][0], "dpup");
    const auto before = f.files();
    launcher_binds_set_button(f.m.get(), 3, 0, SDL_SCANCODE_G);
    launcher_binds_set_pad_button(f.m.get(), 3, 0, 1, 0, 0);
    launcher_binds_reset_player(f.m.get(), 3);
    EXPECT_EQ(f.files(), before);
    EXPECT_STREQ(f.m->key_labels[2][0], "F");
}

// The second other console's keyboard is one device that every player shows.
TEST(LauncherBindsPlatform, SecondConsoleKeyCaptureChangesTheSharedRow) {
    PlatformFixture f("n64");
    f.load();
    launcher_binds_set_button(f.m.get(), 3, 0, SDL_SCANCODE_G);
    for (int p = 0; p < 8; ++p) EXPECT_STREQ(f.m->key_labels[p][0], "G") << p;
    EXPECT_NE(SetupScratch::read(f.bindings).find("kb.A.0=key:10\n"), std::string::npos);
    // A field of another kind goes to the gamepad device for a gamepad player.
    f.gamepad(1);
    launcher_binds_set_field(f.m.get(), 2, 0, 1, 5, 3);
    EXPECT_NE(SetupScratch::read(f.bindings).find("pad.A.1=joybtn:3\n"), std::string::npos);
    launcher_binds_set_field(f.m.get(), 1, 0, 1, 6, 2);
    EXPECT_NE(SetupScratch::read(f.bindings).find("kb.A.1=joyaxis+:2\n"), std::string::npos);
    // A pad capture needs the player's GUID.
    const auto before = f.files();
    launcher_binds_set_pad_button(f.m.get(), 1, 0, 1, 3, 0);
    EXPECT_EQ(f.files(), before);
    launcher_binds_set_pad_button(f.m.get(), 2, 0, 2, 3, -1);
    EXPECT_NE(SetupScratch::read(f.bindings).find("pad.A.0=axis-:3\n"), std::string::npos);
}

// With the host keeping the bindings, the third other console's file is left alone and the
// light-gun switches come from the settings block.
TEST(LauncherBindsPlatform, HostKeptBindingsLeaveTheThirdConsolesFileAlone) {
    struct Case {
        int mouse, crosshair;
        bool mouse_on, crosshair_on;
    } cases[] = {{-1, 0, false, true}, {3, -2, true, false}};
    for (const Case& c : cases) {
        PlatformFixture f("nes");
        f.m->bindings_per_game = true;
        f.m->offers_zapper = true;
        f.m->settings.zapper_mouse = c.mouse;
        f.m->settings.zapper_crosshair = c.crosshair;
        f.load();
        EXPECT_EQ(f.m->zapper_mouse_on, c.mouse_on);
        EXPECT_EQ(f.m->zapper_crosshair_on, c.crosshair_on);
        EXPECT_STREQ(f.m->key_labels[0][0], "");
        EXPECT_STREQ(f.m->camera_key_labels[0], "");
        launcher_binds_refresh_camera(f.m.get());
        launcher_model_toggle_zapper_mouse(f.m.get());
        EXPECT_EQ(f.m->settings.zapper_mouse, c.mouse_on ? -1 : 1);
        EXPECT_TRUE(f.files().empty());
    }
    // Without the flag the switches are the file's, and a toggle writes both.
    PlatformFixture f("nes");
    f.scratch.text_file("bindings.cfg", "[zapper]\nmouse = false\n");
    f.m->offers_zapper = true;
    f.load();
    EXPECT_FALSE(f.m->zapper_mouse_on);
    EXPECT_TRUE(f.m->zapper_crosshair_on);
    EXPECT_STREQ(f.m->camera_key_labels[11], "Keypad 0");
    launcher_model_toggle_zapper_crosshair(f.m.get());
    EXPECT_NE(SetupScratch::read(f.bindings).find("[zapper]\nmouse = false\ncrosshair = false\n"), std::string::npos);
}

// The fifth other console has one player with two slots; the generic rows of the others.
TEST(LauncherBindsPlatform, FifthConsoleSlotsAndGenericRows) {
    PlatformFixture f("gbc");
    f.load();
    EXPECT_STREQ(f.m->key_alt_labels[0][0], "W");
    EXPECT_STREQ(f.m->key_labels[1][0], "");
    launcher_binds_set_button_slot(f.m.get(), 1, 4, 1, SDL_SCANCODE_W);
    EXPECT_STREQ(f.m->key_alt_labels[0][4], "W");
    EXPECT_STREQ(f.m->key_alt_labels[0][0], "(unbound)");
    const auto before = f.files();
    launcher_binds_set_button_slot(f.m.get(), 2, 4, 1, SDL_SCANCODE_Q);
    launcher_binds_set_button_slot(f.m.get(), 1, 8, 1, SDL_SCANCODE_Q);
    launcher_binds_set_pad_button_slot(f.m.get(), 1, 0, 0, 1, 0, 0);
    EXPECT_EQ(f.files(), before);

    // The last console's ten rows skip x and y; its pad's second bindings are inputs 10..19.
    PlatformFixture g("gba");
    g.gamepad(0);
    g.load();
    EXPECT_STREQ(g.m->key_labels[0][6], "C");  // row 6 is "l"
    EXPECT_STREQ(g.m->pad_alt_labels[0][0], "(unbound)");
    launcher_binds_set_pad_button_slot(g.m.get(), 1, 0, 1, 1, SDL_CONTROLLER_BUTTON_Y, 0);
    EXPECT_STREQ(g.m->pad_alt_labels[0][0], "y");
    EXPECT_STREQ(g.m->pad_labels[0][0], "dpup");
    const auto kept = g.files();
    launcher_binds_set_pad_button_slot(g.m.get(), 1, 0, 2, 1, 0, 0);
    launcher_binds_set_pad_button_slot(g.m.get(), 2, 0, 0, 1, 0, 0);
    launcher_binds_set_pad_button_slot(g.m.get(), 1, 10, 0, 1, 0, 0);
    launcher_binds_set_button(g.m.get(), 1, 10, SDL_SCANCODE_Q);
    EXPECT_EQ(g.files(), kept);
}

}  // namespace
