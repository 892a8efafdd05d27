// The plugin interface: what plugin code compiled into the program calls to register itself
// under its plugin id and to take part in guest execution. Every entry answers 1 when taken and
// 0 when refused; a refusal changes nothing and prints nothing.
#pragma once

#include <cstddef>

#include "psx_types.h"

struct CPUState;

using PsxModCallback = void (*)();
// Interleaved signed 16-bit stereo samples, mixed into in place.
using PsxModPcmCallback = void (*)(i16* samples, u32 frames);
using PsxModEntryCallback = void (*)(CPUState* cpu, u32 address);
// Non-zero: the guest function does not run.
using PsxModFilterCallback = int (*)(CPUState* cpu, u32 address);
using PsxModInstructionCallback = void (*)(CPUState* cpu, u32 address);
// The effective address the access uses; it must keep the two lowest bits of `effective`.
using PsxModMemoryAddressCallback = u32 (*)(const CPUState* cpu, u32 address, u32 word, u32 effective);
// Non-zero: handled, the guest continues at its return address.
using PsxModOverrideCallback = int (*)(CPUState* cpu);
using PsxModReplacementCallback = int (*)(CPUState* cpu, u32 address);

// Non-zero: the plugin accepts and applies the new value.
using PsxModOptionChangedCallback = int (*)(const char* option, const char* value);

// A named command the debug server runs: (argument text, reply buffer, reply capacity).
using PsxModCommandCallback = int (*)(const char* argument, char* reply, u32 capacity);

// ---- Game state, guest memory and allocation ----
int psx_mod_game_started();
u32 psx_mod_read_byte(u32 address);
u32 psx_mod_read_half(u32 address);
u32 psx_mod_read_word(u32 address);
// Dropped while a host-output hook runs, and for a host-output plugin under a netplay plan.
void psx_mod_write_byte(u32 address, u32 value);
void psx_mod_write_half(u32 address, u32 value);
void psx_mod_write_word(u32 address, u32 value);
// Also marks the word as changed code, so translated code for it is no longer trusted.
void psx_mod_write_code_word(u32 address, u32 word);
// Zero-filled blocks of the plugin arena and the GPU-DMA arena: the guest address, or 0.
u32 psx_mod_alloc_guest_memory(u32 size, u32 alignment);
u32 psx_mod_alloc_gpu_dma_memory(u32 size, u32 alignment);

// ---- HD texture packs (the pack folder is a resource of the calling plugin's feature) ----
int psx_mod_set_hd_texture_pack(const char* resource_id, int replacements, int dump);
int psx_mod_set_hd_texture_dump(int enabled);
int psx_mod_reload_hd_texture_pack();

// ---- Commands and counters (the debug server's) ----
// Names are 1..63 bytes; 16 commands at most; a known name gets the new callback.
int psx_mod_register_command(const char* name, PsxModCommandCallback callback);
// -1 for an unknown name or no reply buffer; the reply is always terminated.
int psx_mod_run_command(const char* name, const char* argument, char* reply, int capacity);
// (psx_mod_counter_add, runtime/core/machine_hooks.h: the name is kept, not copied, so it must
// live for the process; 128 counters, the amounts of further names add up apart.)
// Returns the number of counters, which may exceed `capacity`.
int psx_mod_counters_snapshot(const char** names, u64* counts, u64* last_frames, int capacity, u64* overflow);

// ---- Widescreen, HUD and display ----
int psx_mod_widescreen_x_margin();
int psx_mod_widescreen_view_x_margin();
int psx_mod_set_widescreen_view_anchor(int enable, int anchor);
void psx_mod_tag_hud_primitive(u32 packet, int flag);
void psx_mod_anchor_hud_primitive(u32 packet, int value);
void psx_mod_anchor_hud_primitive_projected(u32 packet, int value);
int psx_mod_set_gte_sxy_tracking(int enable);
int psx_mod_gte_sxy_recent(int x, int y);
void psx_mod_tag_screen_mask_quad(u32 packet);
void psx_mod_tag_reveal_edge_quad(u32 packet, u32 value);
void psx_mod_tag_radial_screen_mask_quad(u32 packet, float value);
void psx_mod_tag_world_primitive(u32 packet, int flag);
void psx_mod_tag_feedback_rect(u32 packet);
int psx_mod_set_adaptive_backdrop_preload(int enable);
u32 psx_mod_display_width();
u32 psx_mod_display_height();
// The internal resolution as a target line count: 120..8192, or 0 to drop the request.
int psx_mod_set_internal_resolution(u32 lines);

// ---- Options and resources ----
// The option's value (a live value set in play, else the committed plan's): 1 when a non-empty
// value fits with its NUL, else 0 with the buffer emptied.
int psx_mod_option_value(const char* package, const char* feature, const char* option, char* buffer, u32 capacity);
// The same for the calling plugin's package and feature.
int psx_mod_current_option_value(const char* option, char* buffer, int capacity);
int psx_mod_option_live_capable(const char* package, const char* feature);
int psx_mod_option_live_host_only(const char* package, const char* feature);
// 1 applied, 0 refused, -1 refused because the netplay session allows only host-only features.
int psx_mod_set_option_live(const char* package, const char* feature, const char* option, const char* value);
// One callback per plugin id; a later one replaces it.
int psx_mod_register_option_changed_plugin(const char* id, PsxModOptionChangedCallback callback);
// The path, or the verified bytes (valid until the plan is replaced), of a resource of the calling
// plugin's feature.
int psx_mod_current_resource_path(const char* id, char* buffer, int capacity);
int psx_mod_current_resource_bytes(const char* id, const u8** data, u64* size);

// ---- Registration under a plugin id (before main, or later for the next activation) ----
int psx_mod_register_activation_plugin(const char* id, PsxModCallback callback);
int psx_mod_register_session_reset_plugin(const char* id, PsxModCallback callback);
int psx_mod_register_vblank_plugin(const char* id, PsxModCallback callback);
int psx_mod_register_pcm_plugin(const char* id, PsxModPcmCallback callback);
int psx_mod_register_savestate_plugin(const char* id, PsxModCallback callback);
int psx_mod_register_function_entry_plugin(const char* id, u32 address, PsxModEntryCallback callback);
int psx_mod_register_function_filter_plugin(const char* id, u32 address, PsxModFilterCallback callback);
// A callable guest function at a word-aligned address of physical 0x0F000000..0x0FFFFFFF.
int psx_mod_register_guest_function_plugin(const char* id, u32 address, PsxModEntryCallback callback);
// Runs before the interpreter executes `word` at a main-RAM address; must not change pc.
int psx_mod_register_instruction_plugin(const char* id, u32 address, u32 word, PsxModInstructionCallback callback);
// May move the effective address of the load or store `word` at a main-RAM address.
int psx_mod_register_memory_address_plugin(const char* id, u32 address, u32 word,
                                           PsxModMemoryAddressCallback callback);

// ---- Guest function overrides and replacements ----
// `name` is "<plugin id>:<override name>" or a plugin id alone; up to four guard words must match
// the function's first instructions; `cycles` (-1 or more) are charged after a handled call.
int psx_mod_register_function_override(const char* name, u32 address, PsxModOverrideCallback callback,
                                       const u32* guard_words, u32 guard_count, int cycles);
// From inside an override: runs the guest's own function once.
void func_override_call_original(CPUState* cpu);
// A null callback removes the replacement at the address.
int psx_mod_set_function_replacement(u32 address, PsxModReplacementCallback callback);

// ---- Inside a function-entry callback ----
// Skips the hooked guest function: it returns at once to register 31.
int psx_mod_finish_function(CPUState* cpu);

// ---- Selectable instruction immediates (only from an activation callback, only offline) ----
int psx_mod_set_immediate_selector(u32 slot, u32 selector);
int psx_mod_immediate_selector(int slot);

// ---- Snapshots: plugin state saved and restored with every save state ----
// Copied at registration; every field but `ready` is required, `version` nonzero.
struct PSXModSnapshotProvider {
    u32 version;
    u32 (*size)();                                   // data bytes the provider writes now
    int (*write)(u8* destination, u32 length);       // exactly `length` bytes; nonzero = success
    int (*validate)(const u8* data, u32 length);     // nonzero: acceptable
    void (*read)(const u8* data, u32 length);        // restores the provider's state
    int (*ready)();                                  // optional; nonzero: a snapshot may be taken now
};
using PsxModSnapshotReadyCallback = int (*)();
using PsxModSnapshotValidateCallback = int (*)(const u8* data, u32 length);
using PsxModSnapshotLoadedCallback = void (*)(const u8* state, size_t length);
// Names are package ids: the entry acts while its package takes part in the session.
int psx_mod_register_snapshot_provider(const char* name, const PSXModSnapshotProvider* provider);
// A legacy version and validator, given together, accept the records a former provider of that
// name wrote; they are then dropped on load.
int psx_mod_register_snapshot_guard(const char* name, PsxModSnapshotReadyCallback ready, u32 legacy_version,
                                    PsxModSnapshotValidateCallback legacy_validate);
int psx_mod_register_snapshot_loaded_observer(const char* name, PsxModSnapshotLoadedCallback callback);

// ---- The effective disc (appends and replacements only from an activation callback) ----
struct PSXCddaTrackSpec {
    const char* resource;  // raw PCM sectors of the plugin's resource; null: a stock audio track
    u64 offset;            // 0 for a stock track
    u32 sectors;           // 0 for a stock track
    u32 disc_track;        // the stock track's number; 0 with a resource
};
// Stored 2336-byte sectors (subheader copies equal) appended after the stock image.
int psx_mod_append_disc_extent(const char* resource_id, u64 offset, u32 sector_count, u32* first_lba);
// All or none; the tracks' first LBAs and sector counts go to the out arrays.
int psx_mod_append_cdda_tracks(const PSXCddaTrackSpec* specs, u32 count, u32* first_lbas, u32* sector_counts);
int psx_mod_replace_disc_file(const char* path, const void* data, u32 size, u32* first_lba);
// The provider answers the 1-based disc it wants and sets *insert nonzero to insert it; null
// removes it. Taken only during activation and outside netplay.
void psx_mod_set_disc_request_provider(int (*provider)(int* insert));
// A whole file of the effective disc; a null destination with capacity 0 asks the size.
int psx_mod_read_disc_file(const char* path, void* destination, u32 capacity, u32* size);
int psx_mod_disc_file_extent(const char* path, u32* first_lba, u32* size);
int psx_mod_mounted_disc();

// ---- The game's netplay hooks, outside the plugin registry ----
int psx_game_register_netplay_function_entry(u32 address, PsxModEntryCallback callback);
int psx_game_register_netplay_function_filter(u32 address, PsxModFilterCallback callback);
