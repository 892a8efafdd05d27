// The mod side (the mod runtime and the plugin host, the mod library above the host) as the host
// calls it: one table of entry points. Until the program or a test installs the mod library's
// table, the defaults answer as a run without mods or plugins: nothing to commit or activate,
// no plugin state in save states, no plugin input, banks or hooks.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "psx_mod_plugin.h"
#include "psx_types.h"

struct RecompLauncherCModProvider;
namespace HalcyneV4 {
struct ModImmediateSite;

// What the start-up plugin audit found.
struct ModPluginAudit {
    std::vector<std::string> undeclared;  // registered plugins no manifest declares, registry order
    std::vector<std::string> declared;    // ascending, once each
    std::vector<std::string> errors;      // per manifest that failed to read and per failed folder walk
    u64 manifest_count = 0;
};
}  // namespace HalcyneV4

// The host-enhancement requests of built-in plugins, as the host frame reads them. -1 in a request
// field means "keep": the host keeps the user's own setting for that item.
struct PsxHostEnhRequests {
    struct {
        i32 requested, screen_kind, scanlines, strength_pct;
    } crt;
    struct {
        i32 requested, smoothing, texture_filter, fmv_filter, dithering;
    } image;
    i32 enhanced_audio_requested;
    struct {
        i32 requested, depth, interval;
    } rewind;
    struct {
        i32 requested, value, dynres_min, ss_milli, dynres_mode;  // mode 0 keep, 1 off, 2 on
    } resolution;
    struct {
        i32 requested, aa_mode, bloom_on, bloom_pct, shader_set;
        char shader_path[4096];
    } post;
};

struct ModServices {
    // ---- Start-up ----
    // The mods folder, the game id, its entry point and boot executable. False, with `error`
    // filled, when mods cannot be used this run.
    bool (*initialize)(const std::filesystem::path& mods_dir, const std::string& game_id, u32 entry_pc,
                       const std::filesystem::path& boot_exe, std::string& error);
    void (*set_hide_hidden_features)(bool hide);
    void (*set_netplay_content_negotiation)(bool on);
    void (*set_netplay_lobby_view)(bool on);
    // Per-run overrides from the command line; nonzero when accepted.
    int (*override_feature)(const char* package, const char* feature, int on);
    int (*override_option)(const char* package, const char* feature, const char* option, const char* value);
    // The plugin audit of the manifests under the folders, and the ids compiled into the program.
    HalcyneV4::ModPluginAudit (*audit_registered_plugins)(const std::vector<std::string>& folders);
    std::vector<std::string> (*registered_plugin_ids)();
    // The derived disc image the committed plan mounts instead of the stock disc; empty when none.
    const std::filesystem::path& (*effective_disc_path)();
    // Unpacks a ZIP archive into a folder; false with `why` filled.
    bool (*extract_zip_archive)(const std::filesystem::path& archive, const std::filesystem::path& folder,
                                std::string* why);

    // ---- The launch road ----
    // The entry point of the program the mounted disc boots (game.toml's when it is that disc's,
    // else the disc's boot executable's; 0 unknown): the boot executable's patches apply at its
    // first dispatch. Set before the commit.
    void (*set_game_entry)(u32 entry_pc);
    bool (*commit)(const std::filesystem::path& disc, std::string& error, int apply);
    bool (*commit_netplay)(const std::filesystem::path& disc, std::string& error);
    bool (*commit_netplay_view)(const std::filesystem::path& disc, std::string& error);
    bool (*commit_for_netplay)(const std::filesystem::path& disc, std::string& error);
    bool (*commit_for_direct_netplay)(const std::filesystem::path& disc, std::string& error);
    // Leaves a shared session's mods: its plan cleared, the local catalog and selection back.
    void (*end_netplay)();
    // The save-state scope text of the committed plan; false with `error` when it has none.
    bool (*savestate_scope)(std::string& scope, std::string& error);
    void (*set_progress_hook)(void (*hook)());
    void (*set_mounted_disc_resolver)(int (*selected)(), const char* (*path)());
    void (*enable_disc_patches)();
    void (*on_savestate_loaded)();
    // Activation of the committed plan's plugins; the error is null when it succeeded.
    void (*activate_plugins)();
    const char* (*activation_error)();
    void (*func_override_install)();
    int (*texture_banks_begin_session)(int clear);  // 1 accepted
    void (*reset_render_passes)();
    void (*reset_host_enh_requests)();
    void (*reset_internal_resolution_request)();
    void (*set_live_applier)(void (*applier)());
    void (*set_resolution_applier)(int (*applier)());
    // The selectable instruction immediates.
    int (*immediate_set_sites)(const HalcyneV4::ModImmediateSite* sites, int count);
    int (*immediate_select)(int slot);
    void (*immediate_reset)();
    int (*immediate_begin_session)(int online);
    int (*immediate_session_valid)();

    // ---- Options and features (in-game menu, launcher) ----
    int (*feature_set_option)(const char* package, const char* feature, const char* key, const char* value);
    int (*set_option_live)(const char* package, const char* feature, const char* key, const char* value);
    int (*feature_enable)(const char* package, const char* feature, int on);
    int (*save_selection)();
    int (*option_live_host_only)(const char* package, const char* feature);
    int (*option_live_capable)(const char* package, const char* feature);
    // The provider table of the launcher's mod screens, valid for the whole run; null for none.
    const RecompLauncherCModProvider* (*launcher_provider)();

    // ---- The host frame, input and presentation ----
    void (*host_enh_requests)(PsxHostEnhRequests* out);
    u32 (*internal_resolution_request)();  // 0 none, else 120..8192 lines
    int (*disc_request)(int* value);
    void (*note_vsync_forced_off)();
    void (*controller_source_begin_frame)();
    int (*controller_source_present)(u32 port);
    int (*controller_source_connected)(u32 port);
    int (*controller_source_sample)(u32 port, PSXModControllerState* state, int* release);
    int (*pad_transform_initial_type)(u32 port);  // -1 when none
    int (*pad_transform_run)(u32 port, const PSXModPadFrame* frame, PSXModPadOutput* host_out, PSXModPadOutput* out);
    const u16* (*texture_bank_pixels)(u32 id, int* width, int* height);
    int (*texture_bank_batchable)(int bank_selected, int mask_check, int mode);
    // Guest memory as the render passes' motion records read and write it: the plugin API's
    // accessors (which see the frame a host output shows); without mods, the bus.
    u32 (*guest_read_word)(u32 address);
    u32 (*guest_read_half)(u32 address);
    void (*guest_write_word)(u32 address, u32 value);
    void (*guest_write_half)(u32 address, u32 value);

    // ---- Save states: the plugins' snapshot blob ----
    int (*snapshot_ready)();
    u32 (*snapshot_layout_cookie)();
    int (*snapshot_layout_cookie_matches)(u32 value);
    int (*snapshot_capture)(u8** data, size_t* length);
    int (*snapshot_validate)(const u8* data, size_t length);
    void (*snapshot_read)(const u8* data, size_t length);
    void (*snapshot_notify_loaded)(const u8* container, size_t length);

    // ---- Native code and the debug server ----
    int (*function_entry_has_hook)(u32 address);
    int (*func_override_count)();
    int (*func_override_get_ex)(int index, char* name, u32 capacity, u32* address, u64* calls, u64* guard_mismatches,
                                u32* guard_count, int* cycles);
    int (*counters_snapshot)(const char** names, u64* counts, u64* last_frames, int capacity, u64* overflow);
    // The resident packs' report and read events as JSON: 1 when the text and its NUL fit, else 0
    // with the buffer untouched.
    int (*resident_status_json)(char* buffer, u32 size);
    int (*resident_events_json)(char* buffer, u32 size, u64 first_frame, u64 last_frame, u32 max_entries);
    // Runs the plugin command of that name on the calling thread (the debug server calls it on the
    // emulation thread): its result, or -1 for a name no plugin registered or no reply buffer.
    int (*run_command)(const char* name, const char* argument, char* reply, int capacity);
};

// The table in force: the defaults until one is installed.
const ModServices& mod_services();
// The defaults: the answers of a run without mods or plugins.
const ModServices& mod_services_defaults();
// Installs a table (the program's main, before anything runs); it must outlive the run.
void mod_services_install(const ModServices& services);
