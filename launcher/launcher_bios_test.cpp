/*
 * Drives the BIOS choice through the model's public calls with a fake verifier that judges a file
 * by its name alone. Each test builds a scratch folder and a game description, lets init turn them
 * into a model, then checks paths, flags and messages after each request. Some tests write model
 * fields directly to reach a state without the calls that normally lead there. Host hooks and
 * set-up flags on the game must be in place before init.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/test/launcher_setup_test_util.h"

namespace {

// Shared by the whole test program and never reset by the fixture, so a test that counts calls
// must set it to zero itself.
int s_bios_verify_calls;
// By file name: "good*" usable, "prep*" must be prepared, "bad*" refused, empty = DazeDUDE.
int bios_fake_verify(const char* path, RecompLauncherCBiosVerify* out) {
    ++s_bios_verify_calls;
    // Only the part after the last slash counts, so the scratch folder's own name cannot affect
    // the verdict.
    const char* slash = std::strrchr(path, '/');
    const std::string name = slash ? slash + 1 : path;
    if (name.empty()) {
        out->usable = 1;
    } else if (name.rfind("good", 0) == 0 || name.rfind("GOOD", 0) == 0) {
        out->usable = 1;
        std::strcpy(out->message, "Retail BIOS ready.");
    } else if (name.rfind("prep", 0) == 0) {
        // No message is written, which makes the model fall back on its own explanation.
        out->needs_prepare = 1;
    } else if (name.rfind("fail", 0) == 0) {
        // Here the call itself fails. A "bad" name instead returns 1 with the verdict still zeroed
        // by the caller, which the model takes as a refusal.
        return 0;
    }
    return 1;
}

struct BiosSetup {
    BiosSetup() {
        // Set before init is called; tests that need more hooks or flags on the game add them
        // between this constructor and init.
        g.game.verify_bios = bios_fake_verify;
        disc = dir.file("Game.cue");
    }
    SetupScratch dir;
    SetupGame g;
    std::string disc;
};

}  // namespace

TEST(LauncherBios, RefreshWithAndWithoutVerifier) {
    BiosSetup s;
    LauncherModel* m = s.g.init(s.disc.c_str());
    EXPECT_TRUE(m->bios_ok);
    EXPECT_STREQ(m->bios_message, "Using DazeDUDE.");
    // A built-in label keeps the DazeDUDE sentence away.
    m->builtin_bios_label = "Built-in";
    launcher_model_refresh_bios_status(m);
    EXPECT_STREQ(m->bios_message, "");

    m->verify_bios = nullptr;
    m->builtin_bios_label = nullptr;
    launcher_model_refresh_bios_status(m);
    EXPECT_STREQ(m->bios_message, "Using DazeDUDE.");
    // Written straight into the model, so nothing is judged until the refresh below. No verifier
    // is set, so the file is simply opened, and that fails.
    std::strcpy(m->bios_path, "/nowhere/bios.bin");
    launcher_model_refresh_bios_status(m);
    EXPECT_FALSE(m->bios_ok);
    EXPECT_STREQ(m->bios_message, "BIOS file not found.");
    EXPECT_TRUE(launcher_model_bios_missing(m));

    m->verify_bios = bios_fake_verify;
    // The file is never created: the fake looks only at the name.
    std::strcpy(m->bios_path, (s.dir.dir / "fail.bin").c_str());
    launcher_model_refresh_bios_status(m);
    EXPECT_FALSE(m->bios_ok);
    EXPECT_STREQ(m->bios_message, "BIOS verification failed.");
}

TEST(LauncherBios, RequestAdoptsRefusesAndComparesExactly) {
    BiosSetup s;
    LauncherModel* m = s.g.init(s.disc.c_str());
    const std::string good = s.dir.file("good.bin");
    const std::string upper = s.dir.file("GOOD.bin");
    launcher_model_request_bios_path(m, good.c_str());
    EXPECT_EQ(std::string(m->bios_path), good);
    EXPECT_STREQ(m->bios_message, "Retail BIOS ready.");
    // Adopting a path also writes it to bios.cfg, followed by a newline.
    EXPECT_EQ(SetupScratch::read(s.dir.dir / "bios.cfg"), good + "\n");

    // The same file again (also through another spelling of its folder) changes nothing.
    s_bios_verify_calls = 0;
    // realpath drops the "." folder, so the candidate equals the current path and the request ends
    // before the verifier is called.
    launcher_model_request_bios_path(m, (s.dir.dir / "." / "good.bin").c_str());
    EXPECT_EQ(s_bios_verify_calls, 0);
    // A name differing in case is another file here.
    launcher_model_request_bios_path(m, upper.c_str());
    EXPECT_EQ(s_bios_verify_calls, 2);  // the candidate, then the refresh
    EXPECT_EQ(std::string(m->bios_path), upper);

    const std::string bad = s.dir.file("bad.bin");
    launcher_model_request_bios_path(m, bad.c_str());
    EXPECT_EQ(std::string(m->bios_path), upper);
    EXPECT_TRUE(m->bios_error_shown);
    // The fake gives no text for a refused file, so this is the model's fallback sentence.
    EXPECT_STREQ(m->bios_message, "That file is not a usable BIOS.");

    // A path the model cannot hold is refused, not cut.
    const std::string long_path = "/" + std::string(600, 'a');
    // The path has 601 characters and cannot be resolved, so it is measured as given and exceeds
    // the limit of 511.
    launcher_model_request_bios_path(m, long_path.c_str());
    EXPECT_EQ(std::string(m->bios_path), upper);
    EXPECT_TRUE(m->bios_error_shown);

    // A null path counts as the empty choice: it is adopted at once and bios.cfg disappears.
    launcher_model_request_bios_path(m, nullptr);
    EXPECT_STREQ(m->bios_path, "");
    EXPECT_FALSE(std::filesystem::exists(s.dir.dir / "bios.cfg"));
}

TEST(LauncherBios, ConfirmationOutsideTheWizard) {
    BiosSetup s;
    LauncherModel* m = s.g.init(s.disc.c_str());
    ASSERT_FALSE(m->setup_wizard_open);
    const std::string prep = s.dir.file("prep.bin");
    launcher_model_request_bios_path(m, prep.c_str());
    EXPECT_TRUE(m->bios_confirm_open);
    // The candidate is only pending, so the selection is still the empty one from the start.
    EXPECT_STREQ(m->bios_path, "");
    EXPECT_EQ(std::string(m->bios_pending_path), prep);
    EXPECT_STREQ(m->bios_message,
                 "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use "
                 "DazeDUDE).");
    launcher_model_bios_confirm_cancel(m);
    EXPECT_FALSE(m->bios_confirm_open);
    EXPECT_STREQ(m->bios_path, "");
    EXPECT_STREQ(m->bios_pending_path, "");

    // Accepting without the code-generation set-up tries it and rolls straight back.
    launcher_model_request_bios_path(m, prep.c_str());
    launcher_model_bios_confirm_accept(m);
    EXPECT_FALSE(m->bios_confirm_open);
    // The path saved on accepting was empty, so the rollback restores the empty choice and clears
    // the flag.
    EXPECT_STREQ(m->bios_path, "");
    EXPECT_FALSE(m->bios_rollback_saved);
}

TEST(LauncherBios, TrialInsideTheWizardAndThePlayPrompt) {
    BiosSetup s;
    // Both flags must be set before init for the wizard to be open at the start, which the
    // assertion below makes sure of.
    s.g.game.codegen_setup = 1;
    s.g.game.setup_required = 1;
    LauncherModel* m = s.g.init(s.disc.c_str());
    ASSERT_TRUE(m->setup_wizard_open);
    const std::string good = s.dir.file("good.bin");
    // Adopting a usable BIOS first gives the trial a previous path that is not empty, so the later
    // rollback can be told from a plain reset.
    launcher_model_request_bios_path(m, good.c_str());
    const std::string prep = s.dir.file("prep.bin");
    launcher_model_request_bios_path(m, prep.c_str());
    EXPECT_FALSE(m->bios_confirm_open);
    EXPECT_EQ(std::string(m->bios_path), prep);
    EXPECT_TRUE(m->bios_rollback_saved);
    EXPECT_EQ(std::string(m->bios_previous_path), good);
    EXPECT_TRUE(m->bios_needs_prepare);
    // The refresh left no sentence: the explanation stays.
    EXPECT_NE(std::strstr(m->bios_message, "not compiled into the current build"), nullptr);
    EXPECT_TRUE(launcher_model_setup_needs_bios_regen(m));
    // The disc is usable and the BIOS on trial still needs preparing, which is enough to block.
    EXPECT_TRUE(launcher_model_bios_blocks_play(m));

    // Generate with nothing that could prepare it: rolled back, the wizard reopens at step 1.
    launcher_model_bios_play_prompt(m);
    launcher_model_bios_play_generate(m);
    EXPECT_FALSE(m->bios_play_prompt_open);
    EXPECT_EQ(std::string(m->bios_path), good);
    EXPECT_FALSE(m->bios_rollback_saved);
    EXPECT_TRUE(m->setup_wizard_open);
    EXPECT_EQ(m->setup_wizard_step, 1);

    launcher_model_bios_play_prompt(m);
    // The wizard is open again, yet the empty choice is adopted directly and starts no trial.
    launcher_model_bios_play_use_dazedude(m);
    EXPECT_FALSE(m->bios_play_prompt_open);
    EXPECT_STREQ(m->bios_path, "");
}

TEST(LauncherBios, BlockerOrderAndTexts) {
    BiosSetup s;
    s.g.game.codegen_setup = 1;
    // Neither file exists, so the set counts two discs with none ready.
    const char* suggested[2] = {"/nowhere/1.cue", "/nowhere/2.cue"};
    s.g.set_discs(2, suggested);
    LauncherModel* m = s.g.init();
    EXPECT_EQ(launcher_model_setup_bios_regen_blocker(m), nullptr);  // no BIOS to prepare
    // Path and flag are set by hand and no refresh follows, since a refresh would recompute the
    // flag.
    std::strcpy(m->bios_path, "/x/prep.bin");
    m->bios_needs_prepare = true;
    m->job_running = true;
    // The later reasons hold as well at this point, so the expected text proves that the running
    // job is reported first.
    m->disc_verdict = 3;
    EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(m), "Wait for the current job to finish");
    m->job_running = false;
    EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(m), "Generate is unavailable (project/SDK not found)");
    // The blocker only tests whether this hook is set and never calls it, so the return value does
    // not matter here.
    m->prepare_disc = [](const char*, char*, size_t, char*, size_t) { return 0; };
    EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(m), "Select a disc image first");
    const std::string d1 = s.dir.file("Game (Disc 1).cue");
    launcher_model_set_rom(m, d1.c_str());
    // Set again after the disc change, so the verdict is surely a rejecting one: the incomplete
    // set must still be reported before it.
    m->disc_verdict = 3;
    EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(m), "Locate every disc of the set first");
    // Index 1 is the second disc. With both located the set is complete, and the rejected verdict
    // is the next reason in line.
    launcher_model_set_disc_path(m, 1, s.dir.file("Game (Disc 2).cue").c_str());
    m->disc_verdict = 3;
    EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(m), "Disc image not accepted");
    m->disc_verdict = 1;
    EXPECT_EQ(launcher_model_setup_bios_regen_blocker(m), nullptr);
    EXPECT_TRUE(launcher_model_can_start_bios_regen(m));
    // A BIOS preparation needs none of that.
    m->job_running = false;
    // Verdict 0 would reject the disc again, but the preparation hook ends the checks before the
    // disc is looked at.
    m->disc_verdict = 0;
    m->bios_prepare = [](const char*, char*, size_t, RecompLauncherCProgress, void*) { return 0; };
    EXPECT_EQ(launcher_model_setup_bios_regen_blocker(m), nullptr);

    EXPECT_STREQ(launcher_model_bios_prepare_title(nullptr), "Prepare this BIOS");
    EXPECT_STREQ(launcher_model_bios_prepare_button(m), "Prepare BIOS");
    m->bios_prepare_button = "Compile";
    EXPECT_STREQ(launcher_model_bios_prepare_button(m), "Compile");
    EXPECT_TRUE(launcher_model_bios_prepare_available(m));
}
