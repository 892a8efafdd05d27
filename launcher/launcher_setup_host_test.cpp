// A first run of the set-up wizard over the host's own disc and BIOS checks: the wizard opens
// without a disc, finishes once a good disc and a BIOS are chosen, and the next start (the host's
// sidecar readers and the launcher's own) finds both again.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "launcher/launcher_model.h"
#include "runtime/common/host_paths.h"
#include "runtime/hle/bios_module.h"
#include "runtime/session/launcher_bridge.h"
#include "runtime/session/test/startup_test_util.h"

namespace fs = std::filesystem;

namespace {

struct FirstRun {
    FirstRun() : p("lm_first_run") {
        p.game_toml("");
        cue = disc.write(p.dir / "discs" / "game.cue").cue;
        g_lnch_argv0 = p.exe.string();
        g_lnch_expected_serial = "SLUS-90000";
        g_lnch_has_crc = false;
        old = fs::current_path();
        fs::current_path(p.dir);
        lm_sidecar_set_exe_dir(p.dir.c_str());
        std::memset(&game, 0, sizeof game);
        std::memset(&settings, 0, sizeof settings);
        ae_fill_psx_launcher_game_info(&game, "Ostrevan", "NTSC-U", 2, 0, 0, 0, 1, nullptr, 0);
        // What the code-generation host sets when it runs the first-run set-up.
        game.codegen_setup = 1;
        game.setup_required = 1;
        game.requires_bios = 1;
    }
    ~FirstRun() {
        lm_sidecar_set_exe_dir(nullptr);
        fs::current_path(old);
        std::error_code ec;
        fs::remove_all(p.root, ec);
    }
    halcyne_test::ProgramDir p;
    halcyne_test::TestDisc disc;
    fs::path cue, old;
    RecompLauncherCGameInfo game;
    RecompLauncherCSettings settings;
};

}  // namespace

TEST(LauncherSetupHost, FirstRunFindsDiscAndBiosAgain) {
    FirstRun f;
    std::vector<u8> dump = halcyne_test::pattern_bytes(psx_known_bios_images[0].size, 3);
    halcyne_test::force_crc32(dump, psx_known_bios_images[0].crc32);
    const fs::path scph = f.p.dir / "bios" / "SCPH1001.BIN";
    halcyne_test::write_file(scph, dump);

    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), &f.settings, &f.game, "");
    ASSERT_TRUE(m->setup_wizard_open);
    EXPECT_FALSE(launcher_model_can_finish_setup(m.get()));

    // The screens' script: the disc, the BIOS, then Finish.
    launcher_model_set_rom(m.get(), f.cue.c_str());
    EXPECT_EQ(m->disc_verdict, 1) << m->disc_note;
    EXPECT_STREQ(m->disc_serial, "SLUS-90000");
    launcher_model_request_bios_path(m.get(), scph.c_str());
    ASSERT_EQ(std::string(m->bios_path), fs::canonical(scph).string()) << m->bios_message;
    EXPECT_TRUE(m->bios_ok) << m->bios_message;
    ASSERT_TRUE(launcher_model_can_finish_setup(m.get()));
    launcher_model_finish_setup(m.get());
    EXPECT_FALSE(m->setup_wizard_open);
    launcher_model_commit(m.get(), &f.settings);
    EXPECT_EQ(std::string(f.settings.bios_path), fs::canonical(scph).string());

    // The next start: the host's readers beside the program, then the launcher's own.
    EXPECT_EQ(fs::canonical(read_cached_path_in(f.p.dir, "disc.cfg")), fs::canonical(f.cue));
    EXPECT_EQ(fs::canonical(read_cached_path_in(f.p.dir, "bios.cfg")), fs::canonical(scph));
    RecompLauncherCSettings next;
    std::memset(&next, 0, sizeof next);
    std::snprintf(next.bios_path, sizeof next.bios_path, "%s", read_cached_path_in(f.p.dir, "bios.cfg").c_str());
    auto again = std::make_unique<LauncherModel>();
    launcher_model_init(again.get(), &next, &f.game, "");
    EXPECT_EQ(std::string(again->media_path), f.cue.string());
    EXPECT_EQ(again->disc_verdict, 1);
    EXPECT_TRUE(again->bios_ok) << again->bios_message;
    // The host still asks for set-up; a remembered disc and BIOS leave the wizard only that reason.
    EXPECT_TRUE(launcher_model_can_finish_setup(again.get()));
}
