/*
 * Makes the user's mod selections into the plan in force for a disc. A commit checks the required
 * disc, measures the image, lets the media preparers run, resolves the selections and hands the
 * result to install_plan. There the checks that can refuse a plan come before the point where the
 * old one is replaced, so a failed commit leaves the earlier plan working. The runtime state is
 * shared, and its last_error carries messages from the helpers to the caller. Launcher overrides
 * and the progress callback last for a single commit.
 */
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "mod_system/mod_netplay.h"
#include "mod_system/mod_runtime_ops.h"
#include "mod_system/plugin/plugin_host.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/debug/launch_timing.h"
#include "runtime/session/disc_content.h"

namespace fs = std::filesystem;

namespace HalcyneV4 {

using mod_runtime_internal::RuntimeMods;
using mod_runtime_internal::state;

namespace {

// Borrowed from the caller of mod_runtime_prepare_for_launcher and null outside such a call. Being
// per thread, it is not seen by a commit that runs on another one.
thread_local const ModPrepareProgress* t_active_prepare_progress = nullptr;

// Without a callback the work goes on, so a plain commit cannot be canceled here. The commit
// passes a fraction of -1 for its first report and install_plan passes 1 for the last.
bool preparation_continues(float fraction, const std::string& text, std::string* error) {
    const ModPrepareProgress* progress = t_active_prepare_progress;
    if (!progress || !*progress) return true;
    const bool go_on = (*progress)(fraction, text);
    if (!go_on && error) *error = "Preparation canceled.";
    return go_on;
}

// For steps that have already put their message in last_error: copies it to the caller, who may
// pass null, and gives the false to return.
bool fail(RuntimeMods& s, std::string* error) {
    if (error) *error = s.last_error;
    return false;
}

// Where media preparers put what they import: the user's data folder, else the temporary one.
fs::path imports_folder() {
    fs::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Only absolute values count. A relative one would make the folder depend on the working
    // directory, so it falls through to HOME and then to the temporary folder.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else if (home && home[0] == '/') {
        base = fs::path(home) / ".local/share";
    } else {
        std::error_code ec;
        base = fs::temp_directory_path(ec);
    }
    // The path is only put together here; creating the folder is left to the preparer.
    return base / "halcyne/imports";
}

std::string label(const std::string& package, const std::string& feature) { return package + "/" + feature; }

// Applies the launch's overrides to a trial copy of the selections; false with the message of
// the first that cannot be applied.
bool apply_launcher_overrides(ModPackageManager& trial, std::string& error) {
    using namespace mod_runtime_internal;
    // Overrides are applied one by one in list order, so a later entry for the same feature wins.
    // After a failure the trial holds those applied so far and has to be thrown away.
    for (const LauncherFeatureOverride& o : launcher_feature_overrides()) {
        const ModFeature* feature = trial.selected_feature(o.package, o.feature);
        if (!feature) {
            error = "launcher override: no feature " + label(o.package, o.feature) + " in this build's catalog";
            return false;
        }
        std::string message;
        // An implicit legacy feature is switched through its package; other features are addressed
        // by their own id.
        const bool ok = feature->implicit_legacy ? trial.set_enabled(o.package, o.enabled, &message)
                                                 : trial.set_feature_enabled(o.package, o.feature, o.enabled, &message);
        if (!ok) {
            // The manager's own message is preferred, and the fallback makes sure that a failure
            // never comes with an empty one.
            error = message.empty() ? "launcher override: cannot set " + label(o.package, o.feature) : message;
            return false;
        }
    }
    for (const LauncherOptionOverride& o : launcher_option_overrides()) {
        const ModFeature* feature = trial.selected_feature(o.package, o.feature);
        if (!feature) {
            error = "launcher override: no feature " + label(o.package, o.feature) + " in this build's catalog";
            return false;
        }
        std::string message;
        const bool ok = feature->implicit_legacy
                            ? trial.set_option(o.package, o.option, o.value, &message)
                            : trial.set_feature_option(o.package, o.feature, o.option, o.value, &message);
        if (!ok) {
            error = message.empty()
                        ? "launcher override: unsupported option " + o.option + " on " + label(o.package, o.feature)
                        : message;
            return false;
        }
    }
    return true;
}

// Maps sector numbers to positions in committed_plan's writes and overlays, so it must run after
// that plan is set and again whenever it is replaced. A write is entered under the one sector that
// holds its address: a disc_user write at 100 goes to sector 0, one at 4096 to sector 2. An
// overlay is entered under each sector it touches.
void build_disc_indexes(RuntimeMods& s) {
    s.clear_disc_indexes();
    const ModResolution& plan = s.committed_plan;
    for (std::uint64_t i = 0; i < plan.writes.size(); ++i) {
        const ModResolution::Write& w = plan.writes[i];
        if (w.target == ModPatchTarget::disc_raw)
            s.raw_write_index[static_cast<std::uint32_t>(w.address / 2352)].push_back(i);
        else if (w.target == ModPatchTarget::disc_user)
            s.user_write_index[static_cast<std::uint32_t>(w.address / 2048)].push_back(i);
    }
    for (std::uint64_t i = 0; i < plan.overlays.size(); ++i) {
        const ModResolution::Overlay& o = plan.overlays[i];
        // An empty payload has to be skipped: at offset 0 the unsigned size() - 1 below would wrap
        // and the range would run through the whole 32-bit sector space.
        if (o.payload.empty() || o.target == ModPatchTarget::main_exe) continue;
        const bool raw = o.target == ModPatchTarget::disc_raw;
        const std::uint64_t unit = raw ? 2352 : 2048;
        RuntimeMods::SectorIndex& index = raw ? s.raw_overlay_index : s.user_overlay_index;
        // Both ends are inclusive. A raw overlay of 5 bytes at 2350 covers bytes 2350 to 2354,
        // which gives first = 0 and last = 2354 / 2352 = 1.
        const std::uint64_t first = o.offset / unit, last = (o.offset + o.payload.size() - 1) / unit;
        // Sector numbers are 32 bits: an overlay beyond them lies past any disc.
        for (std::uint64_t lba = first; lba <= last && lba <= 0xFFFFFFFFu; ++lba)
            index[static_cast<std::uint32_t>(lba)].push_back(i);
    }
}

}  // namespace

bool measured_disc_digest(const fs::path& disc, std::string& digest, std::string* error) {
    HostLaunchTimingScope scope(k_launch_stage_disc_hash);
    // Counted before hashing, so failed measurements are included; an empty path is not.
    if (!disc.empty()) psx_mod_counter_add("startup.disc_hash", 1);
    const bool ok = disc_content_sha256(disc, digest, error);
    scope.set_ok(ok);
    return ok;
}

// Runs the media preparers for the disc. With measure false the stored path and digest are left as
// they are.
bool prepare_resources(const fs::path& disc, std::string* error, bool measure) {
    RuntimeMods& s = state();
    HostLaunchTimingScope scope(k_launch_stage_prepare_resources);
    if (!s.initialized) {
        scope.set_ok(true);
        return true;
    }
    // A digest already held for this path is reused. After a failed measurement in the commit the
    // digest is empty, so the image is measured again here, and this time the failure is reported.
    if (measure && !disc.empty() && (disc != s.disc_path || s.disc_sha256.empty())) {
        std::string digest;
        if (!measured_disc_digest(disc, digest, &s.last_error)) return fail(s, error);
        s.disc_path = disc;
        s.disc_sha256 = digest;
    }
    const fs::path imports = imports_folder();
    // The lambda below refers to this local copy, so forward must not be used after this function
    // returns.
    const ModPrepareProgress progress = t_active_prepare_progress ? *t_active_prepare_progress : ModPrepareProgress{};
    // With no callback, forward stays an empty function. Wrapping an empty progress would make it
    // look callable and throw std::bad_function_call when used.
    const std::function<bool(double, const std::string&)> forward =
        progress ? std::function<bool(double, const std::string&)>(
                       [&progress](double f, const std::string& t) { return progress(static_cast<float>(f), t); })
                 : std::function<bool(double, const std::string&)>{};
    if (!s.manager.prepare_resources(s.game_id, disc, imports, &s.last_error, false, forward)) return fail(s, error);
    scope.set_ok(true);
    return true;
}

bool mod_runtime_prepare_resources(const fs::path& disc, std::string* error) {
    return prepare_resources(disc, error, true);
}

// Checks a resolved plan and then puts it in force. Whatever can return false stands before the
// old plan's hooks are cleared; a new check belongs there too, or a refusal would leave the state
// half replaced.
bool install_plan(RuntimeMods& s, ModResolution plan, bool persist, bool netplay, std::string* error) {
    // Kept even when the plan is refused, so its diagnostics can still be shown.
    s.preview_plan = plan;
    for (const ModResolution::ImplicitFeature& f : plan.implicit_features)
        std::printf("halcyne: mod feature %s/%s activated implicitly (required by %s/%s)\n", f.package.c_str(),
                    f.feature.c_str(), f.required_by_package.c_str(), f.required_by_feature.c_str());
    if (!plan.valid) {
        s.last_error.clear();
        // Errors are joined by line breaks, with none before the first.
        for (size_t i = 0; i < plan.errors.size(); ++i) s.last_error += (i ? "\n" : "") + plan.errors[i];
        if (s.last_error.empty()) s.last_error = "the mod plan is not valid";
        return fail(s, error);
    }
    for (const ModResolution::Plugin& p : plan.plugins) {
        if (p.id != "psx.hd-textures") continue;
        const ModPackage* package = s.manager.selected_package(p.package);
        if (package && !texture_install_check(s.manager, *package, p.feature, s.last_error, true))
            return fail(s, error);
    }
    if (netplay) {
        // The other side of a netplay session must be able to compare resources, so both the bytes
        // and a digest of 64 characters are needed. A local launch skips this.
        for (const ModResolution::Resource& r : plan.resources) {
            if (r.bytes && r.sha256.size() == 64) continue;
            s.last_error = label(r.package, r.feature) + ": netplay requires a verified size and SHA-256 for resource " +
                           r.id;
            return fail(s, error);
        }
        if (!mod_runtime_verify_session_plan_fp(&s.last_error)) return fail(s, error);
    }
    {
        HostLaunchTimingScope scope(k_launch_stage_overlay_verify);
        // Reads from s.disc_path, which must already name the stock image. Overlays without an
        // expected digest are not read at all.
        for (const ModResolution::Overlay& o : plan.overlays) {
            if (o.expected_sha256.empty()) continue;
            std::string digest;
            if (!mod_runtime_internal::sha256_disc_range(s.disc_path, o.target, o.offset, o.payload.size(), digest,
                                                         s.last_error))
                return fail(s, error);
            if (digest != o.expected_sha256) {
                s.last_error = label(o.package, o.feature) + ": stock overlay range checksum failed";
                return fail(s, error);
            }
        }
        scope.set_ok(true);
    }
    fs::path derived;
    {
        HostLaunchTimingScope scope(k_launch_stage_derived_disc);
        // The path stays in a local until the swap, so a later refusal does not touch
        // derived_disc_path.
        if (!mod_runtime_internal::materialize_derived_disc(s, plan, derived, s.last_error)) return fail(s, error);
        scope.set_ok(true);
    }
    // The last point where the user can cancel. A derived image built just above stays in the
    // cache and serves the next attempt.
    if (!preparation_continues(1.0f, "Content ready", &s.last_error)) return fail(s, error);
    if (persist) {
        HostLaunchTimingScope scope(k_launch_stage_save_state);
        // Saving comes before the swap because it can fail, and the previous plan must then still
        // be whole.
        if (!s.manager.save_state(&s.last_error)) return fail(s, error);
        scope.set_ok(true);
    }

    // The provider and the hooks belong to the plugins of the plan being replaced.
    psx_mod_set_disc_request_provider(nullptr);
    clear_function_entry_hooks();
    reset_live_option_overrides();
    s.clear_plugin_disc_content();

    // This destroys the old plan's plugin entries. A request provider's owner can point at one of
    // them, which is why the provider is cleared first.
    s.committed_plan = std::move(plan);
    s.plan_committed = true;
    psx_mod_clear_function_replacements();
    {
        HostLaunchTimingScope scope(k_launch_stage_build_disc_index);
        build_disc_indexes(s);
        scope.set_ok(true);
    }
    s.derived_disc_path = derived;
    s.main_writes_handled = false;
    s.main_writes_refused = false;
    mod_runtime_internal::install_dispatch_slot(true);
    // The boot executable was to be found on the disc and was not. Its patches are reported as not
    // applied, but the commit still succeeds.
    if (s.entry_address == 0 && s.entry_from_disc) {
        size_t main_writes = 0;
        for (const ModResolution::Write& w : s.committed_plan.writes)
            if (w.target == ModPatchTarget::main_exe) ++main_writes;
        if (main_writes > 0)
            std::fprintf(stderr,
                         "halcyne: mod plan %s: %zu boot-executable patch(es) not applied: the disc's boot "
                         "executable is unknown (no SYSTEM.CNF naming a PS-X EXE)\n",
                         s.committed_plan.fingerprint.c_str(), main_writes);
    }
    s.last_error.clear();
    return true;
}

// A nonzero local_flag applies the launcher's overrides and saves the user's selections. Zero
// ignores the overrides, saves nothing and turns on the netplay checks in install_plan.
bool mod_runtime_commit(const fs::path& disc, std::string& error_out, int local_flag) {
    RuntimeMods& s = state();
    const bool local = local_flag != 0;
    std::string* error = &error_out;
    HostLaunchTimingScope scope(k_launch_stage_commit);
    if (!required_disc_content_matches(disc, required_disc_sha256(), error, required_disc_fps())) return false;
    s.netplay_plan_active = false;
    // With no mod runtime there is nothing to plan, and the launch goes on.
    if (!s.initialized) {
        scope.set_ok(true);
        return true;
    }
    if (!preparation_continues(-1.0f, "Checking selected content", error)) return false;

    // A local launch of the recorded disc trusts the stored digest, while a netplay launch
    // measures afresh. A failure is not reported here: the emptied digest makes prepare_resources
    // measure again and return the message.
    if (!local || disc != s.disc_path) {
        std::string digest, dropped;
        if (!measured_disc_digest(disc, digest, &dropped)) digest.clear();
        s.disc_path = disc;
        s.disc_sha256 = digest;
    }
    if (!prepare_resources(disc, error, true)) return false;

    const bool overridden = local && (!mod_runtime_internal::launcher_feature_overrides().empty() ||
                                      !mod_runtime_internal::launcher_option_overrides().empty());
    std::map<std::string, ModSelection> own_selections;
    if (overridden) {
        // Overrides are tried on a copy, so one that fails halfway leaves the manager's selections
        // alone.
        ModPackageManager trial = s.manager;
        if (!apply_launcher_overrides(trial, s.last_error)) {
            *error = s.last_error;
            return false;
        }
        own_selections = std::move(s.manager.selections);
        s.manager.selections = std::move(trial.selections);
    }
    ModResolution plan;
    {
        HostLaunchTimingScope resolve(k_launch_stage_resolve);
        plan = s.manager.resolve(s.game_id, s.exe_sha256, s.disc_sha256, false);
        resolve.set_ok(plan.valid);
    }
    // Must come before install_plan, which saves the selections of a local launch; otherwise the
    // overrides would end up in the user's saved state.
    if (overridden) s.manager.selections = std::move(own_selections);
    const bool ok = install_plan(s, std::move(plan), local, !local, error);
    scope.set_ok(ok);
    return ok;
}

bool mod_runtime_prepare_for_launcher(const fs::path& disc, std::string* error, const ModPrepareProgress& progress) {
    struct Restore {
        // Read when restore is created, so that line must stay ahead of the assignment below. The
        // destructor puts the pointer back even if the commit throws, and a nested call gives the
        // outer callback back.
        const ModPrepareProgress* saved = t_active_prepare_progress;
        ~Restore() { t_active_prepare_progress = saved; }
    } restore;
    t_active_prepare_progress = &progress;
    std::string message;
    const bool ok = mod_runtime_commit(disc, message, 1);
    // Written on success too, replacing whatever text the caller's string held.
    if (error) *error = message;
    return ok;
}

}  // namespace HalcyneV4
