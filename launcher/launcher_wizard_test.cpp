/*
 * Checks which launcher steps a model allows, by building a SetupGame, calling init for a
 * LauncherModel and then altering a few fields by hand. The table test runs the launch, mods,
 * finish and netplay predicates against one starting state with one departure per row. The other
 * tests cover a game without disc media, finishing a two-disc set-up through to disc.cfg, and the
 * media-confirm and BIOS-regeneration predicates.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/test/launcher_setup_test_util.h"

TEST(LauncherWizard, PredicatesTable) {
    SetupScratch dir;
    const std::string d1 = dir.file("Game (Disc 1).cue");
    struct Row {
        const char* name;
        std::function<void(LauncherModel*)> set;
        bool launch, mods, finish, netplay;
    };
    // Each row names only its departure from an accepted disc; the four flags are the expected
    // launch, mods, finish and netplay answers in that order. Verdict 2, for example, still
    // launches and finishes but closes mods.
    const Row rows[] = {
        {"accepted disc", [](LauncherModel*) {}, true, true, true, false},
        {"no media", [](LauncherModel* m) { launcher_model_set_rom(m, ""); }, false, false, false, false},
        {"verdict 2 plays but opens no mods", [](LauncherModel* m) { m->disc_verdict = 2; }, true, false, true, false},
        {"rejected disc", [](LauncherModel* m) { m->disc_verdict = 3; }, false, false, false, false},
        {"regional hand-off", [](LauncherModel* m) { m->regional_handoff = true; }, true, false, true, false},
        {"job running", [](LauncherModel* m) { m->job_running = true; }, false, false, false, false},
        {"BIOS not usable", [](LauncherModel* m) { m->bios_ok = false; }, false, true, false, false},
        {"set-up not generated",
         [](LauncherModel* m) { m->offers_setup = true; }, true, true, false, false},
        {"netplay ok",
         [](LauncherModel* m) {
             // Netplay needs all three of these fields. The two later netplay rows leave some out:
             // without the fingerprint only netplay turns false, while the offer alone also blocks
             // finishing.
             m->netplay_offered = true;
             m->disc_netplay_ok = 1;
             std::strcpy(m->disc_toc_fingerprint, "toc");
         },
         true, true, true, true},
        {"netplay without fingerprint",
         [](LauncherModel* m) {
             m->netplay_offered = true;
             m->disc_netplay_ok = 1;
         },
         true, true, true, false},
        {"netplay not satisfied", [](LauncherModel* m) { m->netplay_offered = true; }, true, true, false, false},
        {"patch wanted but missing",
         [](LauncherModel* m) {
             // A wanted patch that is not there blocks launching alone; mods and finishing stay
             // open.
             m->offers_rom_patch = true;
             m->settings.rom_patch_enabled = 1;
         },
         false, true, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Built inside the loop, so a row starts from its own init and not from the previous row's
        // change.
        SetupGame g;
        LauncherModel* m = g.init(d1.c_str());
        // The expectations assume verdict 1 as the starting point, so the test stops here if init
        // gave another.
        ASSERT_EQ(m->disc_verdict, 1);
        r.set(m);
        EXPECT_EQ(launcher_model_can_launch(m), r.launch);
        EXPECT_EQ(launcher_model_can_open_mods(m), r.mods);
        EXPECT_EQ(launcher_model_can_finish_setup(m), r.finish);
        EXPECT_EQ(launcher_model_netplay_disc_ok(m), r.netplay);
    }
    // With no model the answer is false, except for the toolchain step, which may advance.
    EXPECT_FALSE(launcher_model_can_launch(nullptr));
    EXPECT_FALSE(launcher_model_can_open_mods(nullptr));
    EXPECT_FALSE(launcher_model_can_finish_setup(nullptr));
    EXPECT_TRUE(launcher_model_can_advance_toolchain(nullptr));
    EXPECT_FALSE(launcher_model_setup_media_confirm_only(nullptr));
}

TEST(LauncherWizard, NonDiscMediaOpensModsWithoutMedia) {
    SetupGame g;
    g.game.system_name = "SUPER NINTENDO";
    g.game.requires_bios = 0;
    LauncherModel* m = g.init();
    EXPECT_FALSE(m->media_loaded);
    // The "no media" row above closes mods for a disc game; here mods open although nothing is
    // loaded, and only launching waits for media.
    EXPECT_TRUE(launcher_model_can_open_mods(m));
    EXPECT_FALSE(launcher_model_can_launch(m));
}

TEST(LauncherWizard, FinishSetupNeedsEveryDisc) {
    SetupScratch dir;
    SetupGame g;
    g.game.codegen_setup = 1;
    g.game.setup_required = 1;
    const char* suggested[2] = {"/nowhere/1.cue", "/nowhere/2.cue"};
    g.set_discs(2, suggested);
    LauncherModel* m = g.init();
    const std::string d1 = dir.file("Game (Disc 1).cue");
    launcher_model_set_rom(m, d1.c_str());
    ASSERT_TRUE(m->setup_wizard_open);
    // A marker: a refused finish must leave the message alone, whereas the successful one below
    // empties it.
    std::strcpy(m->job_message, "kept");
    launcher_model_finish_setup(m);
    EXPECT_TRUE(m->setup_wizard_open);
    EXPECT_STREQ(m->job_message, "kept");
    EXPECT_FALSE(std::filesystem::exists(dir.dir / "disc.cfg"));

    // Created only now, so the first finish had just disc 1 to work with. The autofill then finds
    // this file beside it.
    const std::string d2 = dir.file("Game (Disc 2).cue");
    EXPECT_EQ(launcher_model_autofill_sibling_discs(m), 1);
    launcher_model_finish_setup(m);
    EXPECT_FALSE(m->setup_wizard_open);
    EXPECT_STREQ(m->job_message, "");
    // One path per line in disc order, with a newline after the last one too.
    EXPECT_EQ(SetupScratch::read(dir.dir / "disc.cfg"), d1 + "\n" + d2 + "\n");
}

TEST(LauncherWizard, MediaConfirmOnlyAndBiosRegen) {
    SetupGame g;
    g.game.codegen_setup = 1;
    LauncherModel* m = g.init();
    EXPECT_FALSE(launcher_model_setup_media_confirm_only(m));
    // Having a prepare_disc hook is what turns the answer true; offers_setup turns it false again
    // below.
    m->prepare_disc = [](const char*, char*, size_t, char*, size_t) { return 0; };
    EXPECT_TRUE(launcher_model_setup_media_confirm_only(m));
    m->offers_setup = true;
    EXPECT_FALSE(launcher_model_setup_media_confirm_only(m));
    EXPECT_FALSE(launcher_model_setup_needs_bios_regen(m));
    std::strcpy(m->bios_path, "/x/prep.bin");
    m->bios_needs_prepare = true;
    EXPECT_TRUE(launcher_model_setup_needs_bios_regen(m));
}
