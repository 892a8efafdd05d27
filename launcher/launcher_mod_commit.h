// Committing the mod selection on a worker thread, for providers that prepare their content
// slowly, and the background preparation that lets Play start at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct RecompLauncherCModProvider;
struct LauncherModel;

using LauncherModReportFn = int (*)(void* job, float progress, const char* message);
using LauncherModCommitFn = int (*)(void* user, const char* media_path);
using LauncherModCommitProgressFn = int (*)(void* user, const char* media_path, LauncherModReportFn report,
                                            void* job);
using LauncherModErrorFn = const char* (*)(void* user);

struct LauncherModCommitJob {
    std::thread worker;
    std::atomic<bool> finished{false};
    std::atomic<bool> cancel{false};
    std::mutex mutex;  // guards progress and message
    float progress = -1.0f;
    char message[1024] = {};
    bool busy = false;
    bool start_requested = false;
    bool succeeded = false;
    LauncherModCommitFn commit = nullptr;
    LauncherModCommitProgressFn commit_with_progress = nullptr;  // set: reports progress, can be cancelled
    LauncherModErrorFn error = nullptr;
    void* user = nullptr;
    std::string media_path;
    char failure[1024] = {};

    // Queues a commit; false (nothing changed) without a commit function or while busy.
    bool queue(LauncherModCommitFn commit_fn, LauncherModErrorFn error_fn, void* user_data, const char* path,
               LauncherModCommitProgressFn progress_fn);
    // The progress callback handed to commit-with-progress: 0 asks the commit to stop.
    static int report(void* job, float progress, const char* message);
    // Starts the worker (the previous one has been joined); a thread that cannot start finishes
    // the job as failed.
    void start();
    void run();
};

struct LauncherModPreparation {
    LauncherModCommitJob job;
    const RecompLauncherCModProvider* provider = nullptr;
    std::string media_path;
    uint64_t revision = 0;
    bool observed = false, launch_after = false, failed = false;
    char prep_error[1024] = {};
    bool close_after_commit = false;  // owned by the frame loop

    bool observe(const RecompLauncherCModProvider* p, const char* path, uint64_t rev);
    // 1 content ready, 2 a commit job was queued, 3 failed.
    int request(const RecompLauncherCModProvider* p, const char* path, bool launch_after_commit);
    bool read_revision(const RecompLauncherCModProvider* p, uint64_t* out);
};

// The provider's optional preparation entries (null when not offered).
bool launcher_mod_async_prepare(const RecompLauncherCModProvider* p);
int (*launcher_mod_prepare_fn(const RecompLauncherCModProvider* p))(void* user, const char* media_path);
uint64_t (*launcher_mod_revision_fn(const RecompLauncherCModProvider* p))(void* user);
LauncherModCommitProgressFn launcher_mod_commit_progress_fn(const RecompLauncherCModProvider* p);

// The launch-commit record of the running launcher loop (null outside it).
extern LauncherModPreparation* s_launch_commit;

// Run before the game starts: commits the mod plan for the effective media path through the
// provider's commit and checks the BIOS again for a medium-dependent verifier. A failure puts the
// reason into the mod status line and returns false. Without a model: true.
bool mod_commit_launch(LauncherModel* m);
