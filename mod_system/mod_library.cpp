// The mod library's entry points in the host's services table.
#include "mod_system/mod_library.h"

#include "psx_resident.h"
#include "mod_system/mod_files.h"
#include "mod_system/mod_netplay.h"
#include "mod_system/mod_runtime_ops.h"
#include "mod_system/plugin/host_enh.h"
#include "mod_system/plugin/mod_launcher.h"
#include "mod_system/plugin/mod_session.h"
#include "mod_system/plugin/mod_snapshot.h"
#include "mod_system/plugin/mod_texture_banks.h"
#include "mod_system/plugin/pad_ext.h"
#include "mod_system/plugin/plugin_host.h"
#include "mod_system/plugin/plugin_registry.h"

namespace {

using namespace HalcyneV4;

// Slots are bound by name, and the compiler checks each function's type against its slot.
// Designated initialisers have to follow the order in which ModServices declares its members, so a
// new entry goes at the matching place. A slot left out can still compile and takes its default, a
// null pointer unless the struct gives another, so a forgotten line may go unnoticed until the
// host uses it. The functions come from two scopes: mod_runtime_on_savestate_loaded is in
// HalcyneV4, while mod_runtime_enable_disc_patches is global and is found without the using
// directive.
constexpr ModServices k_mods = {
    .initialize = mod_runtime_initialize,
    .set_hide_hidden_features = mod_runtime_set_hide_hidden_features,
    .set_netplay_content_negotiation = mod_runtime_set_netplay_content_negotiation,
    .set_netplay_lobby_view = mod_runtime_set_netplay_lobby_view,
    .override_feature = psx_mod_launcher_override_feature,
    .override_option = psx_mod_launcher_override_option,
    .audit_registered_plugins = mod_audit_registered_plugins,
    .registered_plugin_ids = mod_registered_plugin_ids,
    .effective_disc_path = mod_runtime_effective_disc_path,
    .extract_zip_archive = extract_zip_archive,
    .set_game_entry = mod_runtime_set_game_entry,
    .commit = mod_runtime_commit,
    .commit_netplay = mod_runtime_commit_netplay,
    .commit_netplay_view = mod_runtime_commit_netplay_view,
    .commit_for_netplay = mod_runtime_commit_for_netplay,
    .commit_for_direct_netplay = mod_runtime_commit_for_direct_netplay,
    .end_netplay = mod_runtime_end_netplay,
    .savestate_scope = mod_runtime_savestate_scope,
    .set_progress_hook = mod_runtime_set_progress_hook,
    .set_mounted_disc_resolver = mod_runtime_set_mounted_disc_resolver,
    .enable_disc_patches = mod_runtime_enable_disc_patches,
    .on_savestate_loaded = mod_runtime_on_savestate_loaded,
    .activate_plugins = mod_runtime_activate_plugins,
    .activation_error = mod_runtime_activation_error,
    .func_override_install = func_override_install,
    .texture_banks_begin_session = mod_texture_banks_begin_session,
    .reset_render_passes = render_pass_reset_session,
    .reset_host_enh_requests = psx_host_enh_reset,
    .reset_internal_resolution_request = psx_mod_internal_resolution_reset,
    .set_live_applier = psx_host_enh_set_live_applier,
    .set_resolution_applier = psx_host_enh_set_resolution_applier,
    .immediate_set_sites = psx_mod_immediate_set_sites,
    .immediate_select = psx_mod_immediate_select,
    .immediate_reset = psx_mod_immediate_reset,
    .immediate_begin_session = psx_mod_immediate_begin_session,
    .immediate_session_valid = psx_mod_immediate_session_valid,
    .feature_set_option = psx_mod_feature_set_option,
    .set_option_live = psx_mod_set_option_live,
    .feature_enable = psx_mod_feature_enable,
    .save_selection = psx_mod_save_selection,
    .option_live_host_only = psx_mod_option_live_host_only,
    .option_live_capable = psx_mod_option_live_capable,
    .launcher_provider = mod_runtime_launcher_provider,
    .host_enh_requests = psx_host_enh_requests,
    .internal_resolution_request = psx_mod_internal_resolution_request,
    .disc_request = mod_runtime_disc_request,
    .note_vsync_forced_off = mod_runtime_note_vsync_forced_off,
    .controller_source_begin_frame = mod_controller_source_begin_frame,
    .controller_source_present = mod_controller_source_present,
    .controller_source_connected = mod_controller_source_connected,
    .controller_source_sample = mod_controller_source_sample,
    .pad_transform_initial_type = mod_pad_transform_initial_type,
    .pad_transform_run = mod_pad_transform_run,
    .texture_bank_pixels = mod_texture_bank_pixels,
    .texture_bank_batchable = mod_texture_bank_batchable,
    .guest_read_word = psx_mod_read_word,
    .guest_read_half = psx_mod_read_half,
    .guest_write_word = psx_mod_write_word,
    .guest_write_half = psx_mod_write_half,
    .snapshot_ready = psx_mod_snapshot_ready,
    .snapshot_layout_cookie = psx_mod_snapshot_layout_cookie,
    .snapshot_layout_cookie_matches = psx_mod_snapshot_layout_cookie_matches,
    .snapshot_capture = psx_mod_snapshot_capture,
    .snapshot_validate = psx_mod_snapshot_validate,
    .snapshot_read = psx_mod_snapshot_read,
    .snapshot_notify_loaded = psx_mod_snapshot_notify_loaded,
    .function_entry_has_hook = psx_mod_function_entry_has_hook,
    .func_override_count = func_override_count,
    .func_override_get_ex = func_override_get_ex,
    .counters_snapshot = psx_mod_counters_snapshot,
    .resident_status_json = psx_resident_status_json,
    .resident_events_json = psx_resident_events_json,
    .run_command = psx_mod_run_command,
};

}  // namespace

// The table is a compile-time constant with static storage, so the reference stays valid for the
// whole run and can be taken even during static initialisation. Callers get it as const and cannot
// swap a slot through it. Fetching it starts nothing: the runtime keeps its state elsewhere, and
// paths such as the savestate restore return early until that state is marked initialised.
const ModServices& mod_library_services() { return k_mods; }

// These hooks run in the other direction from the table: the machine calls them, while the table
// holds what the host calls. The game-start dispatch hook is armed separately by
// install_dispatch_slot, because it depends on the runtime being initialised and on the entry
// address, and it is taken out again once game start is handled.
void mod_library_install_machine_hooks() {
    mod_plugin_api_install_hooks();
    mod_texture_banks_install_hooks();
}
