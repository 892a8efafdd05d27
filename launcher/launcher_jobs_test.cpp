/*
 * Runs the launcher's jobs on their real worker thread, with small fake host callbacks in place of
 * the disc, build, BIOS and import work. A test sets the callbacks and the shared result
 * variables, starts a job through the model, and polls until job_running falls before it checks
 * texts, flags and saved files. Where timing matters, a latch halts the worker at numbered stages
 * so that a poll sees one known report. The shared variables have no lock, so they must be changed
 * only while no worker runs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "launcher/launcher_backend.h"
#include "launcher/launcher_model.h"
#include "launcher/recomp_launcher.h"
#include "launcher/test/launcher_setup_test_util.h"

namespace {

// A host operation that reports what the test asks for and waits at a latch until released.
struct JobLatch {
    std::mutex lock;
    std::condition_variable cv;
    int stage = 0;     // what the worker has reached
    int release = 0;   // how far the test lets it go
    // Atomic because the tests read these without taking the latch's lock.
    std::atomic<int> calls{0};
    std::atomic<bool> finished{false};
    bool slow_finish = false;  // the worker takes a while after its last stage
    // Worker side: announces stage s and blocks until the test has released at least that stage.
    // Both directions share one condition variable, hence notify_all and a predicate on every
    // wait.
    void reach(int s) {
        std::unique_lock<std::mutex> l(lock);
        stage = s;
        cv.notify_all();
        cv.wait(l, [&] { return release >= s; });
    }
    void wait_stage(int s) {
        std::unique_lock<std::mutex> l(lock);
        // The predicate looks at the stored stage, so a stage reached before this call is not
        // missed.
        cv.wait(l, [&] { return stage >= s; });
    }
    // Release counts upwards: let(2) called early lets the worker pass stages 1 and 2 without
    // stopping.
    void let(int s) {
        std::lock_guard<std::mutex> l(lock);
        release = s;
        cv.notify_all();
    }
};
// Points to the running test's latch, which must outlive the worker.
JobLatch* s_latch;
std::string s_job_out;  // the prepared image or the rebuilt executable
int s_job_result = 1;

// Makes two reports with a stop after each, so a test can poll between them: first 0.5 with a
// text, then -1 with an empty one.
int latch_prepare(const char* path, char* out, size_t out_size, char* message, size_t message_size,
                  RecompLauncherCProgress progress, void* job) {
    ++s_latch->calls;
    progress(job, 0.5f, "Half way");
    s_latch->reach(1);
    progress(job, -1.0f, "");
    s_latch->reach(2);
    // With no output set, the input path is handed back, as if the image needed no conversion.
    std::snprintf(out, out_size, "%s", s_job_out.empty() ? path : s_job_out.c_str());
    if (!s_job_result) std::snprintf(message, message_size, "host says no");
    // The pause comes before finished is set, so a caller that doesn't wait for the worker would
    // find the flag still false.
    if (s_latch->slow_finish) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s_latch->finished = true;
    return s_job_result;
}

// Ends at once with the configured result. With s_job_out empty it returns success without a path,
// the case that jb_apply_result counts as a failure.
int quick_job(const char*, char* out, size_t out_size, char* message, size_t message_size, RecompLauncherCProgress,
              void*) {
    std::snprintf(out, out_size, "%s", s_job_out.c_str());
    if (!s_job_result) std::snprintf(message, message_size, "%s", "");
    return s_job_result;
}

int s_toolchain_mode = -1;
std::string s_toolchain_arg;
int fake_toolchain(int mode, const char* arg, char*, size_t, RecompLauncherCProgress, void*) {
    s_toolchain_mode = mode;
    // Makes a null argument distinguishable from an empty one. The tests read it after the poll
    // has joined the worker.
    s_toolchain_arg = arg ? arg : "(null)";
    return 1;
}

int failing_bios_prepare(const char*, char* message, size_t message_size, RecompLauncherCProgress, void*) {
    // The empty message makes the launcher fall back on its own failure text.
    std::snprintf(message, message_size, "%s", "");
    return 0;
}

// Path names steer the verdict: one containing "prep" is unusable until prepared, any other is
// usable.
int prep_verify(const char* path, RecompLauncherCBiosVerify* out) {
    out->usable = 1;
    if (std::strstr(path, "prep")) out->usable = 0, out->needs_prepare = 1;
    return 1;
}

// Polls like the screens do, until the job has ended (the worker here never blocks forever).
void poll_until_idle(LauncherModel* m) {
    while (m->job_running) {
        launcher_model_poll_prepare_disc(m);
        std::this_thread::yield();
    }
}

}  // namespace

TEST(LauncherJobs, OneJobAtATimeProgressAndResult) {
    SetupScratch dir;
    SetupGame g;
    JobLatch latch;
    s_latch = &latch;
    s_job_out = dir.file("prepared/Game.cue");
    s_job_result = 1;
    g.game.prepare_generate = latch_prepare;
    g.game.rebuild = quick_job;
    const std::string disc = dir.file("Game.cue");
    LauncherModel* m = g.init(disc.c_str());
    launcher_model_start_prepare_disc(m, disc.c_str());
    ASSERT_TRUE(m->job_running);
    EXPECT_STREQ(m->job_message, "Preparing disc image\xE2\x80\xA6");
    EXPECT_EQ(SetupScratch::read(dir.dir / "rom.cfg"), disc + "\n");  // written before the job

    // A second start while it runs does nothing.
    launcher_model_start_prepare_disc(m, disc.c_str());
    // Both are refused because job_running is set; the call count of 1 further down confirms that
    // the prepare ran once.
    launcher_model_start_rebuild(m);
    launcher_model_begin_bios_prepare(m);

    latch.wait_stage(1);
    // The worker stands at stage 1, after its first report and before its second, so this poll can
    // see only 0.5.
    launcher_model_poll_prepare_disc(m);
    EXPECT_TRUE(m->job_running);
    EXPECT_FLOAT_EQ(m->job_progress, 0.5f);
    EXPECT_STREQ(m->job_message, "Half way");
    latch.let(1);
    latch.wait_stage(2);
    // An indeterminate fraction and an empty text keep what the screens show.
    launcher_model_poll_prepare_disc(m);
    EXPECT_TRUE(m->job_running);
    EXPECT_FLOAT_EQ(m->job_progress, 0.5f);
    EXPECT_STREQ(m->job_message, "Half way");
    latch.let(2);
    poll_until_idle(m);
    EXPECT_EQ(latch.calls.load(), 1);
    EXPECT_EQ(std::string(m->media_path), s_job_out);
    // A rebuild callback is installed, yet this is the text of the branch that doesn't chain.
    EXPECT_STREQ(m->job_message, "Disc ready.");
    EXPECT_TRUE(m->setup_generated);
    EXPECT_FLOAT_EQ(m->job_progress, -1.0f);
    g.game.prepare_generate = nullptr;
}

TEST(LauncherJobs, PrepareChainsIntoARebuildThatRelaunches) {
    SetupScratch dir;
    SetupGame g;
    // The plain form of the callback, without progress, which the worker uses when no
    // prepare_generate is set.
    g.game.prepare_disc = [](const char* path, char* out, size_t size, char*, size_t) {
        std::snprintf(out, size, "%s", path);
        return 1;
    };
    g.game.rebuild = quick_job;
    g.game.build_after_prepare = 1;
    g.game.relaunch_after_build = 1;
    g.game.codegen_setup = 1;
    s_job_result = 1;
    s_job_out = (dir.dir / "build" / "halcyne").string();
    // The program itself isn't created, but its directory has to exist for the sidecar that is
    // read back below.
    std::filesystem::create_directories(dir.dir / "build");
    const std::string disc = dir.file("Game.cue");
    LauncherModel* m = g.init(disc.c_str());
    launcher_model_start_prepare_disc(m, disc.c_str());
    poll_until_idle(m);  // the prepare result starts the rebuild in the same poll
    EXPECT_EQ(std::string(m->relaunch_exe), s_job_out);
    EXPECT_EQ(m->outcome, 3);
    EXPECT_STREQ(m->job_message, "Build complete \xE2\x80\x94 restarting\xE2\x80\xA6");
    // The sidecars went beside the rebuilt program too.
    EXPECT_EQ(SetupScratch::read(dir.dir / "build" / "disc.cfg"), disc + "\n");

    // A successful rebuild that names no executable is a failure.
    s_job_out.clear();
    // Cleared so that the 3 left by the first rebuild can't be mistaken for a new one.
    m->outcome = 0;
    launcher_model_start_rebuild(m);
    poll_until_idle(m);
    EXPECT_STREQ(m->status_text, "Rebuild failed.");
    EXPECT_EQ(m->outcome, 0);
}

TEST(LauncherJobs, FailedBiosPrepareRestoresThePreviousBios) {
    SetupScratch dir;
    SetupGame g;
    g.game.codegen_setup = 1;
    g.game.setup_required = 1;
    g.game.offers_setup = 1;
    g.game.verify_bios = prep_verify;
    g.game.bios_prepare = failing_bios_prepare;
    const std::string disc = dir.file("Game.cue");
    LauncherModel* m = g.init(disc.c_str());
    const std::string good = dir.file("good.bin");
    // The usable BIOS goes in first, so that the one needing preparation has something to roll
    // back to.
    launcher_model_request_bios_path(m, good.c_str());
    const std::string prep = dir.file("prep.bin");
    launcher_model_request_bios_path(m, prep.c_str());
    ASSERT_TRUE(m->bios_rollback_saved);
    launcher_model_setup_start_bios_regen(m);
    ASSERT_TRUE(m->job_running);
    EXPECT_FALSE(m->setup_wizard_open);
    EXPECT_STREQ(m->job_title, "Prepare this BIOS");
    poll_until_idle(m);
    // The failed job rolled the trial back, and the saved file below names the earlier BIOS again
    // as well.
    EXPECT_EQ(std::string(m->bios_path), good);
    EXPECT_STREQ(m->status_text, "BIOS prepare failed.");
    EXPECT_TRUE(m->setup_wizard_open);  // the wizard rule
    EXPECT_EQ(m->setup_wizard_step, 1);
    EXPECT_FALSE(m->bios_regen_pending);
    EXPECT_EQ(SetupScratch::read(dir.dir / "bios.cfg"), good + "\n");
}

TEST(LauncherJobs, BuildTools) {
    SetupScratch dir;
    SetupGame g;
    g.game.offers_toolchain = 1;
    // Answers that no tools are present, so the start can't end early with existing ones.
    g.game.toolchain_is_ready = [] { return 0; };
    LauncherModel* m = g.init();
    EXPECT_EQ(m->setup_wizard_step, 0);
    EXPECT_FALSE(launcher_model_can_advance_toolchain(m));
    launcher_model_start_ensure_toolchain(m);
    EXPECT_STREQ(m->status_text, "Toolchain install is not available in this build.");
    // Set on the model itself: jb_fill reads the callback at each start, so a change after init
    // takes effect.
    m->ensure_toolchain = fake_toolchain;
    launcher_model_start_ensure_toolchain(m);
    EXPECT_STREQ(m->status_text, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
    EXPECT_FALSE(m->job_running);

    std::strcpy(m->toolchain_zip_path, "/tmp/tools.zip");
    EXPECT_TRUE(launcher_model_can_advance_toolchain(m));
    launcher_model_start_ensure_toolchain(m);
    EXPECT_STREQ(m->job_title, "Installing build tools\xE2\x80\xA6");
    EXPECT_STREQ(m->job_message, "Installing toolchain from zip\xE2\x80\xA6");
    poll_until_idle(m);
    EXPECT_EQ(s_toolchain_mode, 0);
    EXPECT_EQ(s_toolchain_arg, "/tmp/tools.zip");
    EXPECT_TRUE(m->toolchain_ready);
    EXPECT_EQ(m->setup_wizard_step, 1);
    EXPECT_STREQ(m->job_message, "Build tools ready \xE2\x80\x94 continue with BIOS and disc.");

    // An offered update, downloaded automatically; skipping keeps the tools.
    m->toolchain_update_offered = true;
    EXPECT_FALSE(launcher_model_can_advance_toolchain(m) && !m->toolchain_zip_path[0]);
    m->toolchain_auto_download = true;
    launcher_model_start_ensure_toolchain(m);
    EXPECT_STREQ(m->job_message, "Downloading toolchain update\xE2\x80\xA6");
    poll_until_idle(m);
    EXPECT_EQ(s_toolchain_mode, 2);
    // The zip path is still set, but a download passes no argument and the host gets null.
    EXPECT_EQ(s_toolchain_arg, "(null)");
    EXPECT_FALSE(m->toolchain_update_offered);

    m->toolchain_update_offered = true;
    launcher_model_skip_toolchain_update(m);
    EXPECT_TRUE(m->toolchain_update_skipped);
    EXPECT_STREQ(m->job_message, "Keeping current toolchain \xE2\x80\x94 continue with BIOS and disc.");
    // The skipped offer no longer counts and the tools are ready, so the start ends without a job.
    launcher_model_start_ensure_toolchain(m);
    EXPECT_STREQ(m->job_message, "Using existing portable toolchain.");
    EXPECT_FALSE(m->job_running);

    // A first install downloaded automatically.
    m->toolchain_ready = m->toolchain_update_offered = m->toolchain_update_skipped = false;
    launcher_model_start_ensure_toolchain(m);
    EXPECT_STREQ(m->job_title, "Installing build tools\xE2\x80\xA6");
    EXPECT_STREQ(m->job_message, "Downloading portable cmake/clang\xE2\x80\xA6");
    poll_until_idle(m);
    EXPECT_EQ(s_toolchain_mode, 1);
    EXPECT_TRUE(m->toolchain_ready);
}

TEST(LauncherJobs, QueuedModImport) {
    SetupScratch dir;
    SetupGame g;
    RecompLauncherCModProvider provider;
    // Zeroed, so the provider exists but its import callback is null.
    std::memset(&provider, 0, sizeof provider);
    g.game.mod_provider = &provider;
    const std::string disc = dir.file("Game.cue");
    LauncherModel* m = g.init(disc.c_str());
    launcher_model_import_mod_resource(m, "pkg", "feat", "res", "/tmp/src.bin");
    EXPECT_FALSE(m->job_running);  // the provider offers no import
    m->mod_resource_import = [](void*, const char* package, const char*, const char*, const char* source,
                                const char* image, RecompLauncherCProgress, void*, char*, size_t) {
        return std::strcmp(package, "pkg") == 0 && std::strcmp(source, "/tmp/src.bin") == 0 && image[0] ? 1 : 0;
    };
    // 96 characters plus the terminator need 97 bytes, one more than the record's field holds.
    launcher_model_import_mod_resource(m, "pkg", "feat", std::string(96, 'r').c_str(), "/tmp/src.bin");
    EXPECT_STREQ(m->mod_status_text, "The selected resource path is too long or invalid.");
    launcher_model_import_mod_resource(m, "pkg", "feat", "res", "/tmp/src.bin");
    ASSERT_TRUE(m->job_running);
    EXPECT_STREQ(m->job_title, "Importing game content");
    // Nothing runs until the loop starts the queued job.
    launcher_model_poll_prepare_disc(m);
    EXPECT_TRUE(m->job_running);
    launcher_model_start_pending_mod_import(m);
    poll_until_idle(m);
    EXPECT_STREQ(m->mod_status_text, "Content imported. Changes apply on PLAY.");
    EXPECT_STREQ(m->job_title, "");
}

TEST(LauncherJobs, TheEntryReturnsOnlyAfterTheWorker) {
    SetupScratch dir;
    // Static, so that a worker outliving the entry call would still find a valid latch and the
    // test would fail at its check.
    static JobLatch latch;
    latch.slow_finish = true;
    s_latch = &latch;
    s_job_out.clear();
    s_job_result = 1;
    SetupGame g;
    g.game.prepare_generate = latch_prepare;
    g.game.platform_code = "psx";
    const std::string disc = dir.file("Game.cue");
    launcher_backend_set_test_loop([](LauncherPlatform*, LauncherModel* m, const LauncherTheme*) {
        // Passes the model's own path buffer, the overlap that the start function guards against
        // with its local copy.
        launcher_model_start_prepare_disc(m, m->media_path);
        s_latch->let(2);  // the worker goes on while the window closes
        return 2;
    });
    char out[512];
    recomp_launcher_run_window("Jobs", &g.settings, &g.game, "/unused", disc.c_str(), out, sizeof out);
    launcher_backend_set_test_loop(nullptr);
    // True only if the entry waited through the worker's 50 ms pause, since the loop returned
    // without polling for the result.
    EXPECT_TRUE(latch.finished.load());
    EXPECT_EQ(latch.calls.load(), 1);
}
