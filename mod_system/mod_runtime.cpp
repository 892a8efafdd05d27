/*
 * Brings the process-wide mod state up for a launch and answers small questions about it.
 * Initialisation empties what an earlier run left, then scans the mods folder, loads the saved
 * selection, settles texture-pack folders and hashes the boot executable. It raises `initialized`
 * as its last step, and the commit looks at that flag before it installs a plan. The accessors at
 * the end read the same state, so their answers change with each commit or new start.
 */
#include <cstdio>
#include <system_error>

#include "mod_system/mod_runtime_ops.h"
#include "mod_system/plugin/mod_session.h"
#include "mod_system/plugin/plugin_host.h"
#include "runtime/netplay/netplay.h"
#include "runtime/netplay/netplay_profile.h"
#include "runtime/platform/psx_path.h"
#include "runtime/session/disc_content.h"

namespace fs = std::filesystem;

namespace HalcyneV4::mod_runtime_internal {

// Built on the first call and emptied in place by a new start, never replaced, so a reference
// taken earlier stays valid and sees the new run.
RuntimeMods& state() {
    static RuntimeMods mods;
    return mods;
}

std::string& session_plan_fp() {
    static std::string fp;
    return fp;
}

std::optional<ModPackageManager>& offline_manager_before_netplay() {
    static std::optional<ModPackageManager> manager;
    return manager;
}

// Null while no hook is installed. reset() leaves it alone, so a hook set before
// mod_runtime_initialize() is still there afterwards.
void (*g_progress_hook)() = nullptr;

namespace {

// Steps of a fresh start: everything the previous run committed, appended or measured is gone.
void reset(RuntimeMods& s) {
    // No plugin's disc-request provider and no disc roster of an earlier run answer any more.
    psx_mod_set_disc_request_provider(nullptr);
    mod_runtime_set_mounted_disc_resolver(nullptr, nullptr);
    psx_mod_netplay_set_active(0);
    psx_mod_netplay_set_options_identity("");
    offline_manager_before_netplay().reset();
    mod_runtime_set_session_plan_fp("");
    s.manager.set_root({});
    clear_function_entry_hooks();
    reset_live_option_overrides();
    s.clear_plugin_disc_content();
    psx_mod_clear_function_replacements();
    // A whole new value, so the fingerprint goes too and mod_runtime_fingerprint() answers with an
    // empty string until the next commit.
    s.committed_plan = ModResolution{};
    s.plan_committed = false;
    s.preview_plan = ModResolution{};
    s.clear_disc_indexes();
    s.game_id.clear();
    s.last_error.clear();
    s.exe_sha256.clear();
    s.disc_sha256.clear();
    s.disc_path.clear();
    s.derived_disc_path.clear();
    s.entry_address = 0;
    s.entry_from_disc = false;
    s.initialized = false;
    s.main_writes_handled = false;
    s.main_writes_refused = false;
    s.disc_patches_enabled = false;
    install_disc_slots(false);
    install_dispatch_slot(false);
    s.disc_overlay_disabled = false;
}

// One matching target is enough and `*` matches each game, even an empty id; a package without
// targets matches none.
bool targets_game(const ModPackage& package, const std::string& game_id) {
    for (const ModTarget& t : package.targets)
        if (t.game_id == game_id || t.game_id == "*") return true;
    return false;
}

// Works byte by byte: "SLUS-0.1" becomes "SLUS-0_1" and "a b(c)" becomes "a_b_c_". No dot or
// separator survives, so the result is a single folder name directly below "texture-packs".
std::string texture_folder_name(const std::string& game_id) {
    std::string name = game_id;
    for (char& c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_';
        if (!keep) c = '_';
    }
    return name.empty() ? "game" : name;
}

// A texture pack plugin without a chosen folder gets "texture-packs/<game>" under the mods root,
// with the folders it reads replacements from and dumps into.
void default_texture_pack_folders(ModPackageManager& manager, const std::string& game_id) {
    const std::string folder = texture_folder_name(game_id);
    for (const auto& [id, versions] : manager.catalog) {
        const ModPackage* package = manager.selected_package(id);
        if (!package || !targets_game(*package, game_id)) continue;
        for (const ModPlugin& plugin : package->plugins) {
            if (plugin.id != "psx.hd-textures") continue;
            // A folder already set is kept as it is, and no subfolders are made in it here.
            if (!manager.feature_resource_path(id, plugin.feature, "pack").empty()) continue;
            const ModResource* pack = find_resource(*package, plugin.feature, "pack");
            if (!pack || (pack->format != "directory" && pack->format != "folder")) continue;
            std::string message;
            if (!manager.set_generated_feature_resource_default(id, plugin.feature, "pack",
                                                                fs::path("texture-packs") / folder, &message)) {
                std::fprintf(stderr, "halcyne: texture pack folder: %s\n", message.c_str());
                continue;
            }
            // Read back because a relative path was handed over: the manager answers with the
            // place below its root, where the folders must be made.
            const fs::path path = manager.feature_resource_path(id, plugin.feature, "pack");
            for (const char* sub : {"replacements", "dumps"}) {
                std::error_code ec;
                fs::create_directories(path / sub, ec);
                if (ec) {
                    std::fprintf(stderr, "halcyne: texture pack folder: %s\n", ec.message().c_str());
                    break;
                }
            }
        }
    }
}

}  // namespace

}  // namespace HalcyneV4::mod_runtime_internal

namespace HalcyneV4 {

using mod_runtime_internal::state;

// Returns false, with `error` filled, when the scan or the selection cannot be read. Trouble with
// the settings migration, a texture folder or the executable's digest does not stop the start.
bool mod_runtime_initialize(const fs::path& mods_dir, const std::string& game_id, u32 entry_pc,
                            const fs::path& boot_exe, std::string& error) {
    mod_runtime_internal::RuntimeMods& s = state();
    mod_runtime_internal::reset(s);
    s.manager.set_root(mods_dir);
    s.manager.excluded_packages.clear();
    s.game_id = game_id;
    // Drops the segment bits to get the physical address: 0x80010000 and its uncached mirror
    // 0xA0010000 both give 0x00010000.
    s.entry_address = entry_pc & 0x1FFFFFFFu;

    // The selection is loaded only after a successful scan, so `last_error` holds the text of the
    // step that failed first.
    if (!s.manager.scan(&s.last_error) || !s.manager.load_state(&s.last_error)) {
        // The mod system is absent: the launcher lists nothing it could edit and save over the
        // selection that failed to load.
        s.manager.set_root(mods_dir);
        error = s.last_error;
        return false;
    }
    std::string message;
    // The old settings are looked for beside the mods folder, not in it.
    if (!migrate_legacy_video_settings(s.manager, mods_dir.parent_path() / "settings.toml", &message))
        std::fprintf(stderr, "halcyne: %s\n", message.c_str());
    for (const std::string& ignored : s.manager.scan_messages)
        std::fprintf(stderr, "halcyne: mod manifest ignored: %s\n", ignored.c_str());
    for (const std::string& id : s.manager.dormant_selections())
        std::printf("halcyne: mod selection kept but inactive: %s is not in this build's mod catalog\n", id.c_str());
    mod_runtime_internal::default_texture_pack_folders(s.manager, game_id);

    // Without a digest the start still succeeds, so the error text is dropped as well; otherwise a
    // good start would carry a failure message.
    if (!disc_content_sha256(boot_exe, s.exe_sha256, &s.last_error)) {
        s.exe_sha256.clear();
        s.last_error.clear();
    }
    s.initialized = true;
    return true;
}

// Replaces the entry given at initialisation. With a plan already committed the dispatch slot is
// installed again after the address has changed; before a commit the address is only stored.
void mod_runtime_set_game_entry(u32 entry_pc) {
    mod_runtime_internal::RuntimeMods& s = state();
    s.entry_address = entry_pc & 0x1FFFFFFFu;
    s.entry_from_disc = true;
    if (s.plan_committed) mod_runtime_internal::install_dispatch_slot(true);
}

const std::string& mod_runtime_fingerprint() { return state().committed_plan.fingerprint; }
const fs::path& mod_runtime_root() { return state().manager.root; }
void mod_runtime_set_session_plan_fp(const std::string& fp) { mod_runtime_internal::session_plan_fp() = fp; }
const std::string& mod_runtime_session_plan_fp() { return mod_runtime_internal::session_plan_fp(); }
// No prepared plan is kept between launches: the caller always prepares.
bool mod_runtime_try_prepare_cached(const fs::path&) { return false; }

}  // namespace HalcyneV4

void mod_runtime_set_progress_hook(void (*hook)()) { HalcyneV4::mod_runtime_internal::g_progress_hook = hook; }
