/*
 * Brings the chosen mods into effect before a launch, either directly on the calling thread or
 * through a job on a worker thread. A preparation request asks the provider first and queues a job
 * only when a commit is needed. Queueing just fills in the job; start() has to follow, and run()
 * then leaves its result in succeeded and failure before it sets finished. busy stays set after
 * that, and until the job's owner clears it no other commit can be queued. Exceptions from
 * provider calls made by the job or the preparation become error texts.
 */
#include "launcher/launcher_mod_commit.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>

#include "launcher/launcher_mod_blocks.h"
#include "launcher/launcher_model.h"
#include "launcher/recomp_launcher_c.h"

LauncherModPreparation* s_launch_commit = nullptr;

namespace {

constexpr const char* k_mc_failed = "The mod operation failed.";

// dst must have room for 1024 bytes, as the size is fixed here. Longer text is cut to 1023
// characters, and null becomes an empty string.
void mc_copy(char* dst, const char* src) {
    std::snprintf(dst, 1024, "%s", src ? src : "");
}

void mc_copy_or_default(char* dst, const char* src) { mc_copy(dst, src && src[0] ? src : k_mc_failed); }

}  // namespace

// The table keeps these entries in untyped slots; their types are the provider's contract.
bool launcher_mod_async_prepare(const RecompLauncherCModProvider* p) { return p && p->preparation_supported != 0; }

// An empty slot comes back as a null function pointer, so callers test the result before the call;
// a result that is not null also proves that p is not null.
int (*launcher_mod_prepare_fn(const RecompLauncherCModProvider* p))(void*, const char*) {
    return p ? reinterpret_cast<int (*)(void*, const char*)>(const_cast<void*>(p->unused_31)) : nullptr;
}

uint64_t (*launcher_mod_revision_fn(const RecompLauncherCModProvider* p))(void*) {
    return p ? reinterpret_cast<uint64_t (*)(void*)>(const_cast<void*>(p->unused_32)) : nullptr;
}

LauncherModCommitProgressFn launcher_mod_commit_progress_fn(const RecompLauncherCModProvider* p) {
    return p ? reinterpret_cast<LauncherModCommitProgressFn>(const_cast<void*>(p->unused_34)) : nullptr;
}

// The path is copied first: it is the one step that can throw, and failing there leaves the job's
// functions and flags as they were. The fields are filled without a lock because the worker does
// not exist yet.
bool LauncherModCommitJob::queue(LauncherModCommitFn commit_fn, LauncherModErrorFn error_fn, void* user_data,
                                 const char* path, LauncherModCommitProgressFn progress_fn) {
    if (!commit_fn || busy) return false;
    try {
        media_path = path ? path : "";
    } catch (const std::exception& e) {
        mc_copy_or_default(failure, e.what());
        return false;
    }
    commit = commit_fn;
    error = error_fn;
    user = user_data;
    commit_with_progress = progress_fn;
    cancel.store(false);
    {
        std::lock_guard<std::mutex> lock(mutex);
        progress = -1.0f;
        message[0] = '\0';
    }
    failure[0] = '\0';
    succeeded = false;
    finished.store(false);
    busy = true;
    start_requested = true;
    return true;
}

// Runs on the committing thread. Progress outside 0..1 is stored as -1, the same value as before
// the first report, so 1.5 gives -1. cancel is read again at the end to catch a request made while
// the text was being stored.
int LauncherModCommitJob::report(void* job, float value, const char* text) {
    auto* j = static_cast<LauncherModCommitJob*>(job);
    if (!j || j->cancel.load(std::memory_order_acquire)) return 0;
    std::lock_guard<std::mutex> lock(j->mutex);
    j->progress = value >= 0.0f && value <= 1.0f ? value : -1.0f;  // NaN fails both tests
    mc_copy(j->message, text);
    return j->cancel.load(std::memory_order_acquire) ? 0 : 1;
}

// Nothing may escape from here, since an exception leaving a thread function ends the process. The
// error entry is asked inside the try block too, so a throw from it also becomes a failure text.
void LauncherModCommitJob::run() {
    bool ok = false;
    try {
        const int result = commit_with_progress ? commit_with_progress(user, media_path.c_str(), &report, this)
                                                : commit(user, media_path.c_str());
        ok = result != 0;
        if (!ok) mc_copy_or_default(failure, error ? error(user) : nullptr);
    } catch (const std::exception& e) {
        ok = false;
        mc_copy_or_default(failure, e.what());
    } catch (...) {
        ok = false;
        mc_copy(failure, "The mod operation raised an exception.");
    }
    succeeded = ok;
    // The release store publishes succeeded and failure, which have no lock; read them only after
    // finished has been seen as true.
    finished.store(true, std::memory_order_release);
}

void LauncherModCommitJob::start() {
    // Assigning to a std::thread that is still joinable terminates the process. The join blocks if
    // the previous run has not ended.
    if (worker.joinable()) worker.join();
    try {
        worker = std::thread([this] { run(); });
    } catch (const std::exception& e) {
        mc_copy_or_default(failure, e.what());
        succeeded = false;
        finished.store(true, std::memory_order_release);
    }
}

// The path is copied before anything else changes, so a failed copy keeps the earlier observation
// whole. Success also clears failed.
bool LauncherModPreparation::observe(const RecompLauncherCModProvider* p, const char* path, uint64_t rev) {
    try {
        media_path = path ? path : "";
    } catch (const std::exception& e) {
        mc_copy_or_default(prep_error, e.what());
        return false;
    }
    provider = p;
    revision = rev;
    observed = true;
    failed = false;
    return true;
}

bool LauncherModPreparation::read_revision(const RecompLauncherCModProvider* p, uint64_t* out) {
    const auto fn = launcher_mod_revision_fn(p);
    if (!fn) {
        failed = true;
        mc_copy(prep_error, k_mc_failed);
        return false;
    }
    try {
        const uint64_t rev = fn(p->user);
        if (out) *out = rev;
        return true;
    } catch (const std::exception& e) {
        mc_copy_or_default(prep_error, e.what());
    } catch (...) {
        mc_copy(prep_error, "The mod preparation callback raised an exception.");
    }
    failed = true;
    return false;
}

// The provider's prepare answers 1 for content that is ready and 0 for content that needs a
// commit; other values are errors, explained by its error entry.
int LauncherModPreparation::request(const RecompLauncherCModProvider* p, const char* path, bool launch_after_commit) {
    prep_error[0] = '\0';
    const auto prepare = launcher_mod_prepare_fn(p);
    if (!prepare) {
        mc_copy(prep_error, k_mc_failed);
        return 3;
    }
    int result = 0;
    try {
        result = prepare(p->user, path ? path : "");
    } catch (const std::exception& e) {
        failed = true;
        mc_copy_or_default(prep_error, e.what());
        return 3;
    } catch (...) {
        failed = true;
        mc_copy(prep_error, "The mod preparation callback raised an exception.");
        return 3;
    }
    if (result == 1) return 1;
    if (result != 0) {
        mc_copy_or_default(prep_error, p->error ? p->error(p->user) : nullptr);
        return 3;
    }
    // Reached only when a commit is needed; ready content returns earlier and leaves launch_after
    // as it was.
    launch_after = launch_after_commit;
    if (job.busy || !p->commit) return 3;
    if (!job.queue(p->commit, p->error, p->user, path, launcher_mod_commit_progress_fn(p))) return 3;
    return 2;
}

// The commit blocks the caller and comes before the BIOS check, which has to see its outcome. The
// BIOS check also runs without a provider, but not while bios_path is empty.
bool mod_commit_launch(LauncherModel* m) {
    if (!m) return true;
    const auto* p = static_cast<const RecompLauncherCModProvider*>(m->mod_provider);
    if (p && p->commit) {
        const char* path = launcher_model_effective_rom_path(m);
        if (!p->commit(p->user, path ? path : "")) {
            mod_note_error(m);
            return false;
        }
    }
    if (m->bios_applies && m->bios_path[0]) {
        // The content may change the medium the chosen BIOS must start: check it again.
        launcher_model_refresh_bios_status(m);
        if (!m->bios_ok) {
            safe_copy(m->mod_status_text, m->bios_message);
            return false;
        }
    }
    return true;
}
