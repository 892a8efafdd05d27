/*
 * Runs commit jobs and mod preparation against McFake, a fake provider whose answers, thrown
 * exceptions and blocking are set by each test. The plain commit returns or throws at once, while
 * the progress commit waits on the fake's condition variable, so a test can look at the job while
 * its worker is still inside the callback. A job is queued, then started, then joined through
 * mc_finish, and its results are read after that join. The preparation test goes through
 * mc_provider, which puts the same callbacks into a provider table.
 */
#include "launcher/launcher_mod_commit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <stdexcept>

#include "launcher/recomp_launcher_c.h"

namespace {

// A provider whose commit blocks until released, and whose answers the test sets.
struct McFake {
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    bool entered = false;
    int commits = 0;
    int result = 1;
    int prepare_result = 0;
    int throw_kind = 0;  // 1 standard exception, 2 anything else
    const char* error_text = "";
    float reports[4] = {1.5f, -0.2f, NAN, 0.25f};
    int report_answers[5] = {};
    float seen_progress[5] = {};
};

// Runs on the worker. It sets entered under the lock before it waits, so a test that sees the flag
// knows the commit is in progress. Both directions share one condition variable, and each side
// waits with a predicate, so a wake-up meant for the other side does no harm.
void mc_wait_release(McFake& f) {
    std::unique_lock<std::mutex> lock(f.mutex);
    f.entered = true;
    f.cv.notify_all();
    f.cv.wait(lock, [&] { return f.release; });
}

int mc_commit(void* user, const char*) {
    auto& f = *static_cast<McFake*>(user);
    ++f.commits;
    if (f.throw_kind == 1) throw std::runtime_error("disk full");
    if (f.throw_kind == 2) throw 7;
    return f.result;
}

int mc_commit_progress(void* user, const char*, LauncherModReportFn report, void* job) {
    auto& f = *static_cast<McFake*>(user);
    mc_wait_release(f);
    auto* j = static_cast<LauncherModCommitJob*>(job);
    for (int i = 0; i < 4; ++i) {
        f.report_answers[i] = report(job, f.reports[i], "step");
        // The progress is copied under the job's mutex, after report has returned, so each slot
        // shows what that one report left behind.
        std::lock_guard<std::mutex> lock(j->mutex);
        f.seen_progress[i] = j->progress;
    }
    return f.result;
}

const char* mc_error(void* user) { return static_cast<McFake*>(user)->error_text; }

int mc_prepare(void* user, const char*) {
    auto& f = *static_cast<McFake*>(user);
    if (f.throw_kind == 2) throw 3;
    return f.prepare_result;
}

uint64_t mc_revision(void*) { return 42; }

RecompLauncherCModProvider mc_provider(McFake& f) {
    RecompLauncherCModProvider p{};
    p.user = &f;
    p.commit = mc_commit;
    p.error = mc_error;
    p.preparation_supported = 1;
    // The prepare and revision callbacks travel through untyped pointer slots, so their signatures
    // must match what the reading side casts them back to.
    p.unused_31 = reinterpret_cast<const void*>(&mc_prepare);
    p.unused_32 = reinterpret_cast<const void*>(&mc_revision);
    return p;
}

// Joining first makes the job's plain fields readable without a lock. The assertion returns from
// this helper alone, and the calling test goes on.
void mc_finish(LauncherModCommitJob& job) {
    if (job.worker.joinable()) job.worker.join();
    ASSERT_TRUE(job.finished.load());
}

}  // namespace

TEST(LauncherModCommitJob, BusyJobRefusesQueueAndReportsClampProgress) {
    McFake f;
    LauncherModCommitJob job;
    ASSERT_TRUE(job.queue(mc_commit, mc_error, &f, "/discs/a.cue", mc_commit_progress));
    EXPECT_TRUE(job.busy);
    EXPECT_TRUE(job.start_requested);
    // The test takes the part of the launcher loop here: queue raises the request, then the flag
    // is lowered and the worker started.
    job.start_requested = false;
    job.start();
    {
        std::unique_lock<std::mutex> lock(f.mutex);
        f.cv.wait(lock, [&] { return f.entered; });
    }
    EXPECT_FALSE(job.queue(mc_commit, mc_error, &f, "/discs/b.cue", nullptr)) << "busy";
    EXPECT_EQ(job.media_path, "/discs/a.cue");
    EXPECT_EQ(job.commit_with_progress, mc_commit_progress);
    EXPECT_FALSE(job.start_requested);
    {
        std::lock_guard<std::mutex> lock(f.mutex);
        f.release = true;
    }
    f.cv.notify_all();
    mc_finish(job);
    EXPECT_TRUE(job.succeeded);
    // Values outside 0 to 1 and NaN are stored as -1, while 0.25 is kept. A bad value does not
    // stop the commit, since report still answers 1.
    EXPECT_EQ(f.seen_progress[0], -1.0f) << "1.5 is out of range";
    EXPECT_EQ(f.seen_progress[1], -1.0f) << "-0.2 is out of range";
    EXPECT_EQ(f.seen_progress[2], -1.0f) << "NaN";
    EXPECT_EQ(f.seen_progress[3], 0.25f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.report_answers[i], 1);
    EXPECT_STREQ(job.message, "step");
    EXPECT_FALSE(job.queue(nullptr, mc_error, &f, "x", nullptr)) << "no commit function";
}

TEST(LauncherModCommitJob, CancelStopsReportsAndKeepsMessage) {
    LauncherModCommitJob job;
    EXPECT_EQ(LauncherModCommitJob::report(&job, 0.5f, "half"), 1);
    job.cancel.store(true);
    EXPECT_EQ(LauncherModCommitJob::report(&job, 0.9f, "later"), 0);
    EXPECT_STREQ(job.message, "half");
    EXPECT_EQ(job.progress, 0.5f);
}

TEST(LauncherModCommitJob, FailuresEndAsText) {
    // The throw comes before the result is returned, so rows with a throw_kind fail although their
    // result is 1. An empty want marks the one row that succeeds.
    const struct {
        int result, throw_kind;
        const char* error_text;
        const char* want;
    } cases[] = {{0, 0, "", "The mod operation failed."},
                 {0, 0, nullptr, "The mod operation failed."},
                 {0, 0, "bad archive", "bad archive"},
                 {1, 1, "", "disk full"},
                 {1, 2, "", "The mod operation raised an exception."},
                 {1, 0, "", ""}};
    for (const auto& c : cases) {
        McFake f;
        f.result = c.result;
        f.throw_kind = c.throw_kind;
        f.error_text = c.error_text;
        LauncherModCommitJob job;
        ASSERT_TRUE(job.queue(mc_commit, mc_error, &f, nullptr, nullptr));
        EXPECT_EQ(job.media_path, "");
        job.start();
        mc_finish(job);
        EXPECT_EQ(job.succeeded, c.want[0] == '\0') << c.want;
        EXPECT_STREQ(job.failure, c.want);
    }
}

TEST(LauncherModPreparation, RequestAnswersReadyQueuedOrFailed) {
    McFake f;
    RecompLauncherCModProvider p = mc_provider(f);
    LauncherModPreparation prep;
    uint64_t rev = 0;
    ASSERT_TRUE(prep.read_revision(&p, &rev));
    EXPECT_EQ(rev, 42u);
    ASSERT_TRUE(prep.observe(&p, "/d.cue", rev));
    EXPECT_TRUE(prep.observed);
    EXPECT_EQ(prep.revision, 42u);

    f.prepare_result = 1;
    prep.launch_after = true;
    // The answers are 1 for ready, 2 for queued and 3 for failed or refused.
    EXPECT_EQ(prep.request(&p, "/d.cue", false), 1);
    EXPECT_FALSE(prep.job.busy) << "ready content queues nothing";
    EXPECT_TRUE(prep.launch_after) << "left as it was";

    f.prepare_result = 5;
    f.error_text = "";
    EXPECT_EQ(prep.request(&p, "/d.cue", false), 3);
    EXPECT_STREQ(prep.prep_error, "The mod operation failed.");

    f.throw_kind = 2;
    EXPECT_EQ(prep.request(&p, "/d.cue", false), 3);
    EXPECT_TRUE(prep.failed);
    EXPECT_STREQ(prep.prep_error, "The mod preparation callback raised an exception.");
    f.throw_kind = 0;

    f.prepare_result = 0;
    EXPECT_EQ(prep.request(&p, "/d.cue", true), 2);
    EXPECT_TRUE(prep.job.busy);
    EXPECT_TRUE(prep.launch_after);
    EXPECT_EQ(prep.request(&p, "/d.cue", true), 3) << "the job is busy";
    EXPECT_STREQ(prep.prep_error, "") << "the loop shows the job's failure";
    prep.job.start();
    mc_finish(prep.job);
    EXPECT_TRUE(prep.job.succeeded);
    // One commit in total: the ready, failed and refused requests ran none.
    EXPECT_EQ(f.commits, 1);
}
