// The model's BIOS choice: the host's verdict on it, the confirmation before adopting one that must
// be prepared, the trial adoption inside the set-up wizard and the Play-time prompt.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/launcher_model.h"

namespace {

bool bs_empty(const char* s) { return !s || !*s; }
const char* bs_or(const char* host, const char* fallback) { return bs_empty(host) ? fallback : host; }

bool bs_opens(const char* path) {
    if (bs_empty(path)) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// A loaded flag and a path are not enough: a size text of "--" also marks the medium as unusable.
bool bs_media_usable(const LauncherModel* m) {
    return m->media_loaded && m->media_path[0] && std::strcmp(m->media_size_text, "--") != 0;
}

// Verdicts 0 and 3 reject the disc, but only under a profile whose disc_media is 1. Without a
// profile nothing is rejected.
bool bs_disc_rejected(const LauncherModel* m) {
    return m->profile && m->profile->disc_media == 1 && (m->disc_verdict == 0 || m->disc_verdict == 3);
}

bool bs_has_verifier(const LauncherModel* m) { return m->verify_bios_for_media || m->verify_bios; }

// The result is zeroed first, so a verifier has to write only the fields it means to set. The
// media-aware callback wins over the plain one and gets "" when no medium is loaded. With neither
// callback the return value is 0, the same as a failed call.
int bs_verify(const LauncherModel* m, const char* path, RecompLauncherCBiosVerify* out) {
    std::memset(out, 0, sizeof *out);
    int r = 0;
    if (m->verify_bios_for_media)
        r = m->verify_bios_for_media(m->verify_bios_user, path, m->media_loaded ? m->media_path : "", out);
    else if (m->verify_bios)
        r = m->verify_bios(path, out);
    // The callback fills this buffer, so its last byte is forced to zero before the text is read
    // as a string.
    out->message[sizeof out->message - 1] = '\0';
    return r;
}

// The absolute form of a picked path: POSIX names are case-sensitive, so it is compared exactly.
// False when the result does not fit the model's 511 characters.
bool bs_full_path(const char* path, char (&out)[512]) {
    out[0] = '\0';
    // An empty path is a valid choice and gives "" with true; false is kept for a path that is too
    // long.
    if (bs_empty(path)) return true;
    char resolved[PATH_MAX];
    // realpath fails for a file that does not exist. The path is then kept as given, so a missing
    // file can still be judged by the caller.
    const char* full = realpath(path, resolved) ? resolved : path;
    if (std::strlen(full) > 511) return false;
    safe_copy(out, full);
    return true;
}

// Forgets the pending candidate and the saved path but leaves bios_path alone: the caller has
// already decided which path stays.
void bs_clear_trial(LauncherModel* m) {
    m->bios_pending_path[0] = '\0';
    m->bios_rollback_saved = false;
    m->bios_previous_path[0] = '\0';
}

void bs_adopt(LauncherModel* m, const char* candidate) {
    safe_copy(m->bios_path, candidate);
    bs_clear_trial(m);
    launcher_model_refresh_bios_status(m);
    lm_persist_setup_sidecars(m);
}

void bs_reopen_wizard(LauncherModel* m, int step) {
    m->setup_wizard_open = true;
    m->setup_wizard_step = step;
    m->bios_regen_pending = false;
}

// The generate step shared by the confirmation, the wizard's Generate button and the Play prompt.
void bs_generate_step(LauncherModel* m) {
    // Without the code-generation set-up nothing can be built, so a trial path must not remain
    // selected.
    if (!m->codegen_setup) {
        lm_bios_rollback_trial(m);
        return;
    }
    m->setup_wizard_open = m->bios_confirm_open = m->bios_play_prompt_open = false;
    // This comes before the toolchain and disc checks because a host preparation needs neither. By
    // now bios_path already holds the candidate on trial.
    if (m->bios_prepare && m->bios_path[0]) {
        launcher_model_begin_bios_prepare(m);
        return;
    }
    if (m->offers_toolchain) {
        // The host is asked again at each attempt. A negative answer does not clear the flag, so a
        // toolchain_ready set earlier still lets the step go on.
        if (m->toolchain_is_ready && m->toolchain_is_ready()) {
            m->toolchain_ready = true;
        } else if (!m->toolchain_ready) {
            // With the wizard to return to, the trial stays alive while the user sees to the
            // toolchain at step 0; otherwise it is undone. The flag must be read here, since
            // reopening the wizard clears it.
            if (m->bios_regen_pending || m->offers_setup)
                bs_reopen_wizard(m, 0);
            else
                lm_bios_rollback_trial(m);
            return;
        }
    }
    if (m->media_loaded && m->media_path[0] && (m->prepare_generate || m->prepare_disc)) {
        lm_persist_setup_sidecars(m);
        char image[512];
        safe_copy(image, m->media_path);
        launcher_model_start_prepare_disc(m, image);
        return;
    }
    // No job could be started, so the previous BIOS comes back before the wizard reopens at step
    // 1. The rollback does nothing when no trial is saved.
    lm_bios_rollback_trial(m);
    bs_reopen_wizard(m, 1);
}

}  // namespace

// Rebuilds the status flags and the message from bios_path alone and leaves the trial fields
// untouched. It wipes bios_message and bios_error_shown, so a caller with its own text must set it
// afterwards.
void launcher_model_refresh_bios_status(LauncherModel* m) {
    if (!m) return;
    m->bios_ok = m->bios_crc_mismatch = m->bios_needs_prepare = m->bios_not_applicable = m->bios_error_shown = false;
    m->bios_message[0] = '\0';
    if (!m->bios_applies) {
        m->bios_ok = true;
        return;
    }
    // Without a verifier the only test is whether the file opens, and bios_needs_prepare stays
    // false.
    if (!bs_has_verifier(m)) {
        if (!m->bios_path[0]) {
            m->bios_ok = true;
            safe_copy(m->bios_message, "Using DazeDUDE.");
        } else if (bs_opens(m->bios_path)) {
            m->bios_ok = true;
        } else {
            safe_copy(m->bios_message, "BIOS file not found.");
        }
        return;
    }
    RecompLauncherCBiosVerify v;
    if (!bs_verify(m, m->bios_path, &v)) {
        safe_copy(m->bios_message, "BIOS verification failed.");
        return;
    }
    m->bios_not_applicable = v.not_applicable != 0;
    // A BIOS that does not apply counts as ok, so it is not reported as missing.
    m->bios_ok = v.not_applicable != 0 || v.usable != 0;
    m->bios_crc_mismatch = v.crc_mismatch != 0;
    // The need to prepare is taken over only for a chosen file; for the empty path the verifier's
    // needs_prepare is ignored.
    if (m->bios_path[0]) {
        m->bios_needs_prepare = v.needs_prepare != 0;
        safe_copy(m->bios_message, v.message);
    } else if (v.message[0]) {
        safe_copy(m->bios_message, v.message);
    } else if (m->bios_ok && bs_empty(m->builtin_bios_label)) {
        safe_copy(m->bios_message, "Using DazeDUDE.");
    }
}

// Adopts the path without asking for a verdict first, so even an unusable file becomes the
// selection and the refresh reports it. It also ends a trial and closes the prompts. A path that
// is too long changes nothing.
void launcher_model_set_bios_path(LauncherModel* m, const char* path) {
    if (!m) return;
    char full[512];
    if (!bs_full_path(path, full)) return;
    safe_copy(m->bios_path, full);
    bs_clear_trial(m);
    m->bios_confirm_open = m->bios_regen_pending = m->bios_play_prompt_open = false;
    launcher_model_refresh_bios_status(m);
    lm_persist_setup_sidecars(m);
}

void launcher_model_request_bios_path(LauncherModel* m, const char* path) {
    if (!m) return;
    char candidate[512];
    if (!bs_full_path(path, candidate)) {
        safe_copy(m->bios_message, "That BIOS path is longer than 511 characters.");
        m->bios_error_shown = true;
        return;
    }
    // Both sides are normally resolved paths, so another spelling of the current file ends here,
    // before the verifier runs. Asking again for the BIOS on trial also leaves that trial as it
    // is.
    if (std::strcmp(candidate, m->bios_path) == 0) return;
    RecompLauncherCBiosVerify v;
    std::memset(&v, 0, sizeof v);
    // An empty candidate means going back to DazeDUDE, which needs no confirmation.
    if (!bs_has_verifier(m) || !candidate[0]) {
        bs_adopt(m, candidate);
        return;
    }
    if (!bs_verify(m, candidate, &v)) {
        // These values pass by both the adoption and the refusal below, so a failed call goes on
        // to the confirmation or the trial with this message.
        v.usable = 0;
        v.needs_prepare = 1;
        safe_copy(v.message, "BIOS verification failed.");
    }
    if (v.usable && !v.needs_prepare) {
        bs_adopt(m, candidate);
        return;
    }
    // A refusal leaves bios_path and any running trial unchanged; only the message and the error
    // flag tell of it.
    if (!v.usable && !v.needs_prepare) {
        safe_copy(m->bios_message, bs_or(v.message, "That file is not a usable BIOS."));
        m->bios_error_shown = true;
        return;
    }
    safe_copy(m->bios_pending_path, candidate);
    safe_copy(m->bios_message, bs_or(v.message,
                                   "This retail BIOS is not compiled into the current build. Generate & rebuild to "
                                   "add it (or Use DazeDUDE)."));
    // Outside the wizard the candidate only waits in bios_pending_path; bios_path changes when the
    // confirmation is accepted.
    if (!m->setup_wizard_open) {
        m->bios_confirm_open = true;
        return;
    }
    // Only the first trial saves the old path. Going from good.bin to prep1.bin and then prep2.bin
    // still rolls back to good.bin, not to prep1.bin.
    if (!m->bios_rollback_saved) safe_copy(m->bios_previous_path, m->bios_path);
    safe_copy(m->bios_path, candidate);
    m->bios_rollback_saved = true;
    char kept[256];
    // The refresh below empties bios_message, so the explanation is set aside and put back if the
    // verifier supplies no text.
    safe_copy(kept, m->bios_message);
    launcher_model_refresh_bios_status(m);
    if (!m->bios_message[0]) safe_copy(m->bios_message, kept);
}

void launcher_model_bios_confirm_cancel(LauncherModel* m) {
    if (!m) return;
    m->bios_confirm_open = false;
    m->bios_pending_path[0] = '\0';
    if (m->bios_regen_pending) {
        m->bios_regen_pending = false;
        m->setup_wizard_open = true;
    }
    // bios_path never changed, but the message still speaks of the dropped candidate; the refresh
    // replaces it.
    launcher_model_refresh_bios_status(m);
}

void launcher_model_bios_confirm_accept(LauncherModel* m) {
    if (!m || m->job_running) return;
    m->bios_confirm_open = false;
    // The old path must be saved before the next line overwrites it, or a rollback would restore
    // the candidate itself.
    safe_copy(m->bios_previous_path, m->bios_path);
    safe_copy(m->bios_path, m->bios_pending_path);
    m->bios_rollback_saved = true;
    launcher_model_refresh_bios_status(m);
    if (m->codegen_setup) {
        bs_generate_step(m);
    } else {
        lm_bios_rollback_trial(m);
        m->bios_regen_pending = false;
    }
}

// Does nothing without a saved path, so callers need not check first. The flag decides, not the
// path, because an empty previous path is a valid one to restore.
void lm_bios_rollback_trial(LauncherModel* m) {
    if (!m || !m->bios_rollback_saved) return;
    safe_copy(m->bios_path, m->bios_previous_path);
    bs_clear_trial(m);
    launcher_model_refresh_bios_status(m);
    lm_persist_setup_sidecars(m);
}

// The candidate already sits in bios_path, so keeping it means only dropping the saved path and
// writing the choice out.
void lm_bios_commit_trial(LauncherModel* m) {
    if (!m || !m->bios_rollback_saved) return;
    bs_clear_trial(m);
    lm_persist_setup_sidecars(m);
}

bool launcher_model_bios_applies(const LauncherModel* m) { return m && m->bios_applies && !m->bios_not_applicable; }

bool launcher_model_bios_missing(const LauncherModel* m) {
    return m && m->bios_applies && !m->bios_not_applicable && !m->bios_ok;
}

bool launcher_model_bios_blocks_play(const LauncherModel* m) {
    if (!m || !m->bios_applies || m->job_running || !bs_media_usable(m)) return false;
    // An unusable or rejected disc is not the BIOS's concern, and the empty choice never blocks.
    if (bs_disc_rejected(m) || !m->bios_path[0]) return false;
    // A BIOS awaiting preparation blocks even with a built-in label; one that is merely not ok
    // blocks only without that label.
    if (m->bios_needs_prepare) return true;
    return bs_empty(m->builtin_bios_label) && !m->bios_ok;
}

void launcher_model_bios_play_prompt(LauncherModel* m) {
    if (m) m->bios_play_prompt_open = true;
}

void launcher_model_bios_play_use_dazedude(LauncherModel* m) {
    if (!m) return;
    m->bios_play_prompt_open = false;
    launcher_model_request_bios_path(m, "");
}

void launcher_model_bios_play_cancel(LauncherModel* m) {
    if (m) m->bios_play_prompt_open = false;
}

void launcher_model_bios_play_generate(LauncherModel* m) {
    if (!m || m->job_running) return;
    m->bios_play_prompt_open = false;
    if (m->codegen_setup) {
        bs_generate_step(m);
    } else {
        lm_bios_rollback_trial(m);
        m->bios_regen_pending = false;
    }
}

bool launcher_model_bios_prepare_available(const LauncherModel* m) { return m && m->codegen_setup && m->bios_prepare; }

const char* launcher_model_bios_prepare_title(const LauncherModel* m) {
    return bs_or(m ? m->bios_prepare_title : nullptr, "Prepare this BIOS");
}

const char* launcher_model_bios_prepare_note(const LauncherModel* m) {
    return bs_or(m ? m->bios_prepare_note : nullptr,
                 "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on this "
                 "machine, once; no disc or rebuild is needed. Or switch back to DazeDUDE to play now.");
}

const char* launcher_model_bios_prepare_button(const LauncherModel* m) {
    return bs_or(m ? m->bios_prepare_button : nullptr, "Prepare BIOS");
}

// Null has two meanings: nothing needs preparing, or nothing stands in the way.
// launcher_model_can_start_bios_regen tells them apart. The order of the tests decides which
// reason is shown when several hold.
const char* launcher_model_setup_bios_regen_blocker(const LauncherModel* m) {
    if (!m || !m->codegen_setup || !m->bios_applies || !m->bios_path[0] || !m->bios_needs_prepare) return nullptr;
    if (m->job_running) return "Wait for the current job to finish";
    // A host preparation needs no disc or generator, so the checks below apply only to the route
    // through the disc.
    if (m->bios_prepare) return nullptr;
    if (!m->prepare_generate && !m->prepare_disc) return "Generate is unavailable (project/SDK not found)";
    if (!bs_media_usable(m)) return "Select a disc image first";
    if (m->disc_count > 1 && launcher_model_discs_ready_count(m) < m->disc_count) return "Locate every disc of the set first";
    if (bs_disc_rejected(m)) return "Disc image not accepted";
    return nullptr;
}

bool launcher_model_can_start_bios_regen(const LauncherModel* m) {
    return m && m->codegen_setup && m->bios_applies && m->bios_path[0] && m->bios_needs_prepare &&
           !launcher_model_setup_bios_regen_blocker(m);
}

void launcher_model_setup_start_bios_regen(LauncherModel* m) {
    if (!launcher_model_can_start_bios_regen(m)) return;
    // Recorded before bs_generate_step closes the wizard, so that a toolchain that is not ready
    // brings the wizard back instead of undoing the trial.
    if (m->setup_wizard_open) m->bios_regen_pending = true;
    if (m->job_running) return;
    bs_generate_step(m);
}
