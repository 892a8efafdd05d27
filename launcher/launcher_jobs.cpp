// Long set-up work (preparing a disc, rebuilding, the build tools, a BIOS, a mod's resource) runs
// on one worker thread so that the window keeps drawing; the screens poll its progress and, once,
// its result. Exactly one job exists at a time.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "launcher/launcher_model.h"

namespace {

// One record serves both threads without being copied. The starting side fills it while no worker
// runs; the worker then owns out_path, message and ok until it sets done, while done and the
// progress fields change hands under g_prep_lock. It must stay plain data, because jb_fill clears
// it with memset.
struct PrepJob {
    // Tells the poll whose job this is. It becomes null once the result is taken, the thread fails
    // to start or the jobs are joined, and a poll then does nothing.
    LauncherModel* model;
    char path[512];
    char out_path[512];
    char message[256];
    char progress_text[256];
    char arg_text[512];
    char package_id[96], feature_id[96], resource_id[96];
    char source_path[1024];
    // Negative means that no fraction is known.
    float progress;
    // 0 prepares a disc, 1 rebuilds, 2 installs the build tools, 3 optimizes FMV, 4 applies FMV
    // timing, 5 prepares a BIOS and 6 imports mod content. The value also indexes the text tables
    // below, so a new kind has to be fitted into those as well as into both switches.
    int kind;
    // Used by kind 2: 0 installs from the zip named in arg_text, 1 downloads a first install, 2
    // downloads an update.
    int mode;
    int ok;
    // Set while a mod import is filled in but its thread has not been launched yet.
    int start_pending;
    int done;
    // Raised by prep_progress_cb and lowered by the poll, so each report is copied to the model
    // once at most.
    int progress_updated;
    // What the worker calls: copied from the model at the start, so the worker never reads it.
    RecompLauncherCJob job_fn;
    RecompLauncherCPrepareDisc prepare_disc_fn;
    RecompLauncherCEnsureToolchain toolchain_fn;
    RecompLauncherCPrepareBios bios_fn;
    RecompLauncherCModImport import_fn;
    void* import_user;
};

PrepJob g_prep_job;
std::mutex g_prep_lock;
std::thread s_prep_thread;

bool jb_empty(const char* s) { return !s || !*s; }
const char* jb_or(const char* host, const char* fallback) { return jb_empty(host) ? fallback : host; }

// Runs the callback that jb_fill chose for the kind and sets done as its last act. A callback that
// is absent is not a special case for the poll: ok stays 0, the message says what is lacking, and
// the job ends like any other failure.
void prep_thread_main(PrepJob* job) {
    job->out_path[0] = job->message[0] = '\0';
    job->ok = 0;
    // An unknown kind counts as 0, which matches the default branch that jb_apply_result takes for
    // it.
    const int kind = job->kind > 6 || job->kind < 0 ? 0 : job->kind;
    static const char* const k_missing[] = {"No prepare callback.",        "No rebuild callback.",
                                            "No toolchain ensure callback.", "No PGO optimize callback.",
                                            "No FMV timing optimize callback.", "No BIOS prepare callback."};
    bool missing = false;
    switch (kind) {
        case 0:
            // The callback that can report progress is preferred. prepare_disc_fn has no progress
            // argument, so with it the screens keep the starting text and just the pulse moves.
            if (job->job_fn)
                job->ok = job->job_fn(job->path, job->out_path, sizeof job->out_path, job->message, sizeof job->message,
                                      prep_progress_cb, job) != 0;
            else if (job->prepare_disc_fn)
                job->ok = job->prepare_disc_fn(job->path, job->out_path, sizeof job->out_path, job->message,
                                               sizeof job->message) != 0;
            else
                missing = true;
            break;
        case 1:
        case 3:
        case 4:
            if (job->job_fn)
                job->ok = job->job_fn(job->path, job->out_path, sizeof job->out_path, job->message, sizeof job->message,
                                      prep_progress_cb, job) != 0;
            else
                missing = true;
            break;
        case 2:
            if (job->toolchain_fn) {
                // An empty argument reaches the host as null, which is how a download differs from
                // an install out of a named zip.
                job->ok = job->toolchain_fn(job->mode, job->arg_text[0] ? job->arg_text : nullptr, job->message,
                                            sizeof job->message, prep_progress_cb, job) != 0;
                // This kind produces no file, so a fixed word stands in the output;
                // jb_apply_result does not ask for a path here.
                if (job->ok) safe_copy(job->out_path, "ok");
            } else {
                missing = true;
            }
            break;
        case 5:
            if (job->bios_fn) {
                job->ok = job->bios_fn(job->path, job->message, sizeof job->message, prep_progress_cb, job) != 0;
                if (job->ok) safe_copy(job->out_path, "ok");
            } else {
                missing = true;
            }
            break;
        case 6:
            if (job->import_fn)
                job->ok = job->import_fn(job->import_user, job->package_id, job->feature_id, job->resource_id,
                                         job->source_path, job->path, prep_progress_cb, job, job->message,
                                         sizeof job->message);
            break;
    }
    // Kind 6 does not set missing, so the index stays within the six entries, 0 to 5.
    if (missing) safe_copy(job->message, k_missing[kind]);
    // The host wrote into these buffers itself, so both are terminated here before the poll copies
    // them as strings.
    job->out_path[sizeof job->out_path - 1] = job->message[sizeof job->message - 1] = '\0';
    // Releasing this lock publishes ok, out_path and message, which were written without it. The
    // poll reads them after it has seen done under the same lock, so done must remain the last
    // write.
    std::lock_guard<std::mutex> lock(g_prep_lock);
    job->done = 1;
}

// A finished worker is joined before the record is filled again: only one thread ever owns it.
void jb_reap_thread() {
    // Waits for as long as the worker needs. Don't call this with g_prep_lock held: the worker
    // takes that lock to report progress and to finish, and both sides would wait forever.
    if (s_prep_thread.joinable()) s_prep_thread.join();
}

// Fills the record and the model's job fields (steps 1 and 2 of every start).
void jb_fill(LauncherModel* m, int kind, const char* path, const char* title, const char* message) {
    // The join has to come before the memset, or a worker could still be using the record while it
    // is wiped.
    jb_reap_thread();
    std::memset(&g_prep_job, 0, sizeof g_prep_job);
    g_prep_job.model = m;
    g_prep_job.progress = -1.0f;
    g_prep_job.kind = kind;
    safe_copy(g_prep_job.path, path);
    // Kinds 2, 5 and 6 leave job_fn null and use a callback of their own type; the import sets its
    // callback after this function returns.
    g_prep_job.job_fn = kind == 0 ? m->prepare_generate
                        : kind == 1 ? m->rebuild
                        : kind == 3 ? m->pgo_optimize
                        : kind == 4 ? m->fmv_timing_optimize
                                    : nullptr;
    g_prep_job.prepare_disc_fn = kind == 0 ? m->prepare_disc : nullptr;
    g_prep_job.toolchain_fn = kind == 2 ? m->ensure_toolchain : nullptr;
    g_prep_job.bios_fn = kind == 5 ? m->bios_prepare : nullptr;
    // Raised before a thread exists, so a queued mod import already keeps other jobs from
    // starting.
    m->job_running = true;
    m->job_pulse = 0.0f;
    m->job_progress = -1.0f;
    m->status_text[0] = '\0';
    // Null keeps the text that is on the screen, while an empty string clears it. The rebuild that
    // follows a prepare passes null and so keeps its title.
    if (title) safe_copy(m->job_title, title);
    if (message) safe_copy(m->job_message, message);
}

// Expects a record filled by jb_fill, whose join also leaves s_prep_thread empty; assigning to a
// thread that is still joinable would end the program.
void jb_launch(LauncherModel* m) {
    try {
        // Starting the thread makes the fields written before it visible to the worker, so filling
        // them needs no lock.
        s_prep_thread = std::thread(prep_thread_main, &g_prep_job);
    } catch (...) {
        // std::thread throws when the system can't create a thread. No worker will ever set done
        // then, so job_running must fall here or the launcher would stay busy for good.
        m->job_running = false;
        safe_copy(m->status_text, "Failed to start prepare thread.");
        m->job_message[0] = '\0';
        g_prep_job.model = nullptr;
    }
}

void jb_start(LauncherModel* m, int kind, const char* path, const char* title, const char* message) {
    jb_fill(m, kind, path, title, message);
    jb_launch(m);
}

// Decides after a failed job, or after any BIOS job, whether the wizard comes back at step 1. The
// pending flag is tested first and then cleared, so one request reopens the wizard once.
void jb_wizard_rule(LauncherModel* m) {
    if (m->bios_regen_pending || m->offers_setup) {
        m->setup_wizard_open = true;
        m->setup_wizard_step = 1;
    }
    m->bios_regen_pending = false;
}

void jb_start_toolchain(LauncherModel* m, int mode, const char* arg, bool update, const char* message) {
    jb_fill(m, 2, "", update ? "Updating build tools\xE2\x80\xA6" : "Installing build tools\xE2\x80\xA6", message);
    // Set after jb_fill, which would have zeroed them, and before the launch, after which the
    // record belongs to the worker.
    g_prep_job.mode = mode;
    safe_copy(g_prep_job.arg_text, arg);
    jb_launch(m);
}

// Ends the build tools step without a job: the model is left as after a successful install, apart
// from the message and the update flags.
void jb_use_existing_tools(LauncherModel* m) {
    m->toolchain_ready = true;
    m->setup_wizard_step = 1;
    safe_copy(m->job_message, "Using existing portable toolchain.");
    m->status_text[0] = '\0';
}

// Turns a finished job into model state. The poll calls it with copies of the result, without the
// lock and with job_running already false, because the default branch may start the next job from
// here.
void jb_apply_result(LauncherModel* m, int kind, int ok, const char* out_path, const char* message) {
    // Kinds 0, 1, 3 and 4 must also name their output. A rebuild that returns 1 but leaves
    // out_path empty gives built = false and ends as "Rebuild failed."
    const bool built = ok && (kind == 2 || kind == 5 || kind == 6 || out_path[0]);
    switch (kind) {
        case 1:
        case 3:
        case 4: {
            static const char* const k_done[] = {"", "Build complete.", "", "FMV optimize complete.",
                                                 "FMV timing applied."};
            static const char* const k_restart[] = {"", "Build complete \xE2\x80\x94 restarting\xE2\x80\xA6", "",
                                                    "FMV optimize complete \xE2\x80\x94 restarting\xE2\x80\xA6",
                                                    "FMV timing applied \xE2\x80\x94 restarting\xE2\x80\xA6"};
            static const char* const k_fail[] = {"", "Rebuild failed.", "", "FMV optimize failed.",
                                                 "FMV timing apply failed."};
            if (built) {
                // Stored before the sidecars are persisted, so that the step below already sees
                // the new program's path.
                safe_copy(m->relaunch_exe, out_path);
                // A BIOS chosen on trial becomes permanent once a build has succeeded with it; the
                // failure branch goes back to the previous one.
                lm_bios_commit_trial(m);
                m->bios_regen_pending = false;
                lm_persist_setup_sidecars(m);
                m->setup_generated = true;
                const char* host = kind == 1 ? m->rebuild_exit_text : kind == 3 ? m->pgo_exit_text : m->fmv_exit_text;
                safe_copy(m->job_message, jb_or(host, k_done[kind]));
                m->status_text[0] = '\0';
                if (m->relaunch_after_build) {
                    // The restart text replaces even a text supplied by the host.
                    safe_copy(m->job_message, k_restart[kind]);
                    m->outcome = 3;
                }
            } else {
                lm_bios_rollback_trial(m);
                m->job_message[0] = '\0';
                safe_copy(m->status_text, jb_or(message, k_fail[kind]));
                jb_wizard_rule(m);
            }
            break;
        }
        case 2:
            // The title is dropped on both outcomes, because the job it named is over.
            m->job_title[0] = '\0';
            if (built) {
                m->toolchain_ready = true;
                // Both flags fall together, so a later offer isn't hidden by an earlier skip.
                m->toolchain_update_offered = m->toolchain_update_skipped = false;
                m->setup_wizard_step = 1;
                safe_copy(m->job_message, "Build tools ready \xE2\x80\x94 continue with BIOS and disc.");
                m->status_text[0] = '\0';
            } else {
                m->job_message[0] = '\0';
                safe_copy(m->status_text, jb_or(message, "Toolchain install failed."));
            }
            break;
        case 5:
            m->job_title[0] = '\0';
            if (built) {
                lm_bios_commit_trial(m);
                // The status is worked out again after the commit, so it describes the BIOS that
                // was kept.
                launcher_model_refresh_bios_status(m);
                safe_copy(m->job_message, jb_or(m->bios_prepare_done_text, "BIOS ready."));
                m->status_text[0] = '\0';
            } else {
                lm_bios_rollback_trial(m);
                m->job_message[0] = '\0';
                safe_copy(m->status_text, jb_or(message, "BIOS prepare failed."));
            }
            // Applied after success too: a BIOS job begun from the wizard returns there either
            // way.
            jb_wizard_rule(m);
            break;
        case 6:
            m->job_title[0] = m->job_message[0] = '\0';
            // Import results go to the mod status text, not to status_text like those of the other
            // jobs.
            safe_copy(m->mod_status_text,
                    built ? "Content imported. Changes apply on PLAY."
                          : jb_or(message, "Content import failed; previous selection retained."));
            break;
        default:
            if (built) {
                // From here on the prepared image is the selected medium, and a chained rebuild
                // takes its path from the model.
                launcher_model_set_rom(m, out_path);
                m->status_text[0] = '\0';
                if (m->build_after_prepare && m->rebuild) {
                    // The BIOS trial and setup_generated are left alone here: the result of the
                    // rebuild commits and sets them, or rolls the trial back.
                    launcher_model_begin_rebuild_locked(m);
                } else {
                    lm_bios_commit_trial(m);
                    m->bios_regen_pending = false;
                    m->setup_generated = true;
                    safe_copy(m->job_message, jb_or(m->generate_done_text, "Disc ready."));
                }
            } else {
                lm_bios_rollback_trial(m);
                m->job_message[0] = '\0';
                safe_copy(m->status_text, jb_or(message, "Disc prepare failed."));
                jb_wizard_rule(m);
            }
            break;
    }
}

}  // namespace

// Called on the worker thread, with the record as its opaque job argument. Reports are not queued:
// between two polls the last fraction wins, and the last text that isn't empty stays.
void prep_progress_cb(void* job, float fraction, const char* text) {
    if (!job) return;
    auto* j = static_cast<PrepJob*>(job);
    std::lock_guard<std::mutex> lock(g_prep_lock);
    j->progress = fraction;
    if (!jb_empty(text)) safe_copy(j->progress_text, text);
    j->progress_updated = 1;
}

void launcher_model_start_prepare_disc(LauncherModel* m, const char* image) {
    if (!m || m->job_running || (!m->prepare_generate && !m->prepare_disc) || jb_empty(image)) return;
    char path[512];
    // Copied first because image may point into the model, as when a caller passes m->media_path,
    // and launcher_model_set_rom below works on that model.
    safe_copy(path, image);
    if (!m->media_path[0] || std::strcmp(m->media_path, path) != 0) launcher_model_set_rom(m, path);
    lm_persist_setup_sidecars(m);
    jb_start(m, 0, path, "", jb_or(m->generate_progress_text, "Preparing disc image\xE2\x80\xA6"));
}

// The chained start, used from jb_apply_result. The caller has checked that a rebuild callback
// exists; the guard on job_running is why the poll lowers that flag before it applies a result.
void launcher_model_begin_rebuild_locked(LauncherModel* m) {
    if (!m || m->job_running) return;
    jb_start(m, 1, m->media_path, nullptr, jb_or(m->rebuild_progress_text, "Building game\xE2\x80\xA6"));
}

void launcher_model_start_rebuild(LauncherModel* m) {
    if (!m || m->job_running || !m->rebuild) return;
    if (!m->media_path[0]) {
        safe_copy(m->status_text, "Select a ROM before rebuilding.");
        return;
    }
    jb_start(m, 1, m->media_path, "", jb_or(m->rebuild_progress_text, "Building game\xE2\x80\xA6"));
}

void launcher_model_request_pgo_optimize(LauncherModel* m) {
    if (m && !m->job_running && m->pgo_optimize) m->pgo_confirm_open = true;
}

void launcher_model_pgo_confirm_cancel(LauncherModel* m) {
    if (m) m->pgo_confirm_open = false;
}

void launcher_model_pgo_confirm_accept(LauncherModel* m) {
    if (!m) return;
    // The dialog closes whatever follows. The conditions are tested again because a job may have
    // begun since the dialog opened.
    m->pgo_confirm_open = false;
    if (m->job_running || !m->pgo_optimize) return;
    if (!m->media_path[0]) {
        safe_copy(m->status_text, "Select a disc image before optimizing FMV.");
        return;
    }
    jb_start(m, 3, m->media_path, "Optimize FMV Playback",
             jb_or(m->pgo_progress_text, "Optimizing FMV (instrument \xE2\x86\x92 train \xE2\x86\x92 rebuild)\xE2\x80\xA6"));
}

void launcher_model_request_fmv_timing_optimize(LauncherModel* m) {
    if (m && !m->job_running && m->fmv_timing_optimize) m->fmv_timing_confirm_open = true;
}

void launcher_model_fmv_timing_confirm_cancel(LauncherModel* m) {
    if (m) m->fmv_timing_confirm_open = false;
}

void launcher_model_fmv_timing_confirm_accept(LauncherModel* m) {
    if (!m) return;
    m->fmv_timing_confirm_open = false;
    if (m->job_running || !m->fmv_timing_optimize) return;
    if (!m->media_path[0]) {
        safe_copy(m->status_text, "Select a disc image before applying FMV timing.");
        return;
    }
    jb_start(m, 4, m->media_path, "Apply FMV Timing Opt",
             jb_or(m->fmv_progress_text, "Regenerating sources and rebuilding\xE2\x80\xA6"));
}

void launcher_model_begin_bios_prepare(LauncherModel* m) {
    if (!m || m->job_running || !m->bios_prepare || !m->bios_path[0]) return;
    char path[512];
    safe_copy(path, m->bios_path);
    jb_start(m, 5, path, jb_or(m->bios_prepare_title, "Prepare this BIOS"),
             jb_or(m->bios_prepare_running_text, "Compiling your BIOS for this build\xE2\x80\xA6"));
}

void launcher_model_start_ensure_toolchain(LauncherModel* m) {
    if (!m || m->job_running) return;
    // An update that was skipped counts as no update, here and in
    // launcher_model_can_advance_toolchain.
    const bool update = m->toolchain_update_offered && !m->toolchain_update_skipped;
    // With no tools to install, the step counts as done and the wizard moves on.
    if (!m->offers_toolchain) {
        m->toolchain_ready = true;
        m->setup_wizard_step = 1;
        return;
    }
    if (!update && m->toolchain_ready) {
        jb_use_existing_tools(m);
        return;
    }
    // The flag may lag behind the disk, so the host is asked whether usable tools are already
    // there before anything is installed.
    if (!m->toolchain_ready && m->toolchain_is_ready && m->toolchain_is_ready() && !update) {
        jb_use_existing_tools(m);
        return;
    }
    if (!m->ensure_toolchain) {
        safe_copy(m->status_text, "Toolchain install is not available in this build.");
        return;
    }
    // The tools that a job fetches are run later: the host installs only an archive whose pinned
    // digest it knows. The launcher passes a path and nothing else.
    if (m->toolchain_auto_download) {
        // Automatic download takes precedence over a selected zip, whose path is not passed on in
        // this case.
        jb_start_toolchain(m, update ? 2 : 1, "", update,
                           update ? "Downloading toolchain update\xE2\x80\xA6" : "Downloading portable cmake/clang\xE2\x80\xA6");
        return;
    }
    if (!m->toolchain_zip_path[0]) {
        safe_copy(m->status_text, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
        return;
    }
    jb_start_toolchain(m, 0, m->toolchain_zip_path, update, "Installing toolchain from zip\xE2\x80\xA6");
}

void launcher_model_import_mod_resource(LauncherModel* m, const char* package, const char* feature,
                                        const char* resource, const char* source) {
    if (!m || m->job_running || !m->mod_provider || !m->mod_resource_import) return;
    // Content is prepared against the prepared image when there is one, otherwise against the
    // selected one.
    const char* image = m->prepared_media_path[0] ? m->prepared_media_path : m->media_path;
    if (!image[0]) {
        safe_copy(m->mod_status_text, "Select your game image before importing content.");
        return;
    }
    // The limits are the sizes of the record's arrays with the terminator counted: a 95-character
    // id fits, one of 96 is refused. Refusing beats cutting, since a shortened id or path would
    // name something else.
    if (!package || !feature || !resource || !source || !source[0] || std::strlen(package) >= 96 ||
        std::strlen(feature) >= 96 || std::strlen(resource) >= 96 || std::strlen(source) >= 1024 ||
        std::strlen(image) >= 512) {
        safe_copy(m->mod_status_text, "The selected resource path is too long or invalid.");
        return;
    }
    // Filled but not launched: launcher_model_start_pending_mod_import starts the thread later,
    // and until then polls find done still 0.
    jb_fill(m, 6, image, "Importing game content", "Checking your files and preparing content...");
    safe_copy(g_prep_job.package_id, package);
    safe_copy(g_prep_job.feature_id, feature);
    safe_copy(g_prep_job.resource_id, resource);
    safe_copy(g_prep_job.source_path, source);
    g_prep_job.import_fn = m->mod_resource_import;
    g_prep_job.import_user = static_cast<const RecompLauncherCModProvider*>(m->mod_provider)->user;
    g_prep_job.start_pending = 1;
}

void launcher_model_start_pending_mod_import(LauncherModel* m) {
    if (!m || !m->job_running || g_prep_job.model != m || !g_prep_job.start_pending) return;
    g_prep_job.start_pending = 0;
    jb_launch(m);
    // jb_launch reports a failure in status_text, so the text is repeated where import results are
    // shown.
    if (!m->job_running) safe_copy(m->mod_status_text, m->status_text);
}

// Moves progress, and at the end the result, from the record to the model. Texts are copied under
// the lock, but the result is applied outside it, since that can save files or start another job.
void launcher_model_poll_prepare_disc(LauncherModel* m) {
    if (!m || !m->job_running) return;
    // Steps by 0.02 a poll and wraps after about fifty polls, which gives the screens something to
    // animate when no fraction is known.
    m->job_pulse += 0.02f;
    if (m->job_pulse > 1.0f) m->job_pulse = 0.0f;
    int kind, ok;
    char out_path[512], message[256];
    {
        std::lock_guard<std::mutex> lock(g_prep_lock);
        if (g_prep_job.model != m) return;
        if (g_prep_job.progress_updated) {
            // A negative fraction keeps the last known one: 0.5 followed by -1 in a later poll
            // still shows 0.5.
            if (g_prep_job.progress >= 0.0f) m->job_progress = g_prep_job.progress;
            if (g_prep_job.progress_text[0]) safe_copy(m->job_message, g_prep_job.progress_text);
            g_prep_job.progress_updated = 0;
        }
        if (!g_prep_job.done) return;
        kind = g_prep_job.kind;
        ok = g_prep_job.ok;
        safe_copy(out_path, g_prep_job.out_path);
        safe_copy(message, g_prep_job.message);
        // Marks the result as taken, so it can't be applied twice.
        g_prep_job.model = nullptr;
    }
    // done is already set, so this join waits just for the thread to return.
    jb_reap_thread();
    m->job_running = false;
    m->job_progress = -1.0f;
    jb_apply_result(m, kind > 6 ? 0 : kind, ok, out_path, message);
}

void launcher_jobs_join() {
    // Joined before the lock is taken, because the worker needs that lock to finish.
    jb_reap_thread();
    // A result nobody polled belongs to a model that is going away.
    std::lock_guard<std::mutex> lock(g_prep_lock);
    g_prep_job.model = nullptr;
    g_prep_job.start_pending = 0;
}

// ---- Set-up wizard and launch predicates ----

namespace {

bool wz_disc(const LauncherModel* m) { return m->profile && m->profile->disc_media == 1; }
bool wz_media_usable(const LauncherModel* m) {
    return m->media_loaded && std::strcmp(m->media_size_text, "--") != 0;
}
// Verdicts 0 and 3 refuse a disc; any other value lets it launch. Mods and netplay are stricter
// and ask for exactly 1.
bool wz_disc_refused(const LauncherModel* m) { return m->disc_verdict == 0 || m->disc_verdict == 3; }

}  // namespace

bool launcher_model_can_launch(const LauncherModel* m) {
    if (!m || !wz_media_usable(m) || m->job_running) return false;
    // A patch that is switched on but has no file blocks the launch rather than being ignored.
    if (m->offers_rom_patch && m->settings.rom_patch_enabled && !m->settings.rom_patch_path[0]) return false;
    if (wz_disc(m)) {
        if (wz_disc_refused(m)) return false;
    } else if (launcher_model_rom_has_fingerprint(m) && m->media_verdict != 1) {
        return false;
    }
    return !m->bios_applies || m->bios_ok;
}

bool launcher_model_can_open_mods(const LauncherModel* m) {
    if (!m || m->regional_handoff || m->job_running) return false;
    if (!wz_disc(m)) return true;
    return m->media_loaded && m->media_path[0] && m->disc_verdict == 1;
}

bool launcher_model_netplay_disc_ok(const LauncherModel* m) {
    if (!m || !m->netplay_offered) return false;
    if (!wz_disc(m)) return true;
    return m->media_loaded && m->disc_verdict == 1 && m->disc_netplay_ok != 0 && m->disc_toc_fingerprint[0];
}

bool launcher_model_can_finish_setup(const LauncherModel* m) {
    if (!m || m->job_running || !m->media_loaded || !m->media_path[0]) return false;
    if (m->bios_applies && !m->bios_ok) return false;
    // A game on several discs needs all of them: with disc_count 3, two ready discs are not
    // enough.
    if (m->disc_count > 1 && launcher_model_discs_ready_count(m) < m->disc_count) return false;
    if (m->offers_setup && !m->setup_generated) return false;
    if (wz_disc(m)) {
        if (wz_disc_refused(m)) return false;
        if (m->netplay_offered && !m->disc_netplay_ok) return false;
    }
    return true;
}

void launcher_model_finish_setup(LauncherModel* m) {
    if (!launcher_model_can_finish_setup(m)) return;
    lm_persist_setup_sidecars(m);
    m->setup_wizard_open = false;
    m->job_message[0] = m->status_text[0] = '\0';
}

bool launcher_model_setup_media_confirm_only(const LauncherModel* m) {
    return m && m->codegen_setup && !m->offers_setup && (m->prepare_generate || m->prepare_disc);
}

bool launcher_model_setup_needs_bios_regen(const LauncherModel* m) {
    return m && m->codegen_setup && m->bios_applies && m->bios_path[0] && m->bios_needs_prepare;
}

bool launcher_model_can_advance_toolchain(const LauncherModel* m) {
    if (!m || !m->offers_toolchain) return true;
    if (m->job_running) return false;
    const bool pending = m->toolchain_update_offered && !m->toolchain_update_skipped;
    // Tools that are ready don't suffice while an update is offered and not skipped; then a
    // download or a zip must be available, as for a first install.
    if (!pending && m->toolchain_ready) return true;
    return m->toolchain_auto_download || m->toolchain_zip_path[0];
}

void launcher_model_skip_toolchain_update(LauncherModel* m) {
    // An update can be skipped only when working tools exist to fall back on.
    if (!m || !m->offers_toolchain || !m->toolchain_ready || !m->toolchain_update_offered) return;
    m->toolchain_update_skipped = true;
    m->setup_wizard_step = 1;
    safe_copy(m->job_message, "Keeping current toolchain \xE2\x80\x94 continue with BIOS and disc.");
    m->status_text[0] = '\0';
}
