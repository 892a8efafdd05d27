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
// count words from address, as count calls of psx_mod_read_word would read them.
void psx_mod_read_words(u32 address, u32 count, u32* out);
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
// Adds the amount to the named counter; a null or empty name is ignored. The name is kept, not
// copied, so it must live for the process; 128 counters, the amounts of further names add up
// apart.
void psx_mod_counter_add(const char* name, u32 amount);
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
// Non-zero: inside a render pass the OpenGL renderer redraws textured polygons from their
// tracked projection.
void psx_mod_set_render_projective(int on);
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

// ---- Guest speed and the draw-distance clamp (game.toml's [timing] and [[draw_distance.clamp]]) ----
// Opens or closes the mod gate of a gated guest cycle scale: the new reciprocal when the scale in
// force changed, else the scale in force. Inside a host-output hook nothing changes and the hook's
// scope code is returned.
u32 psx_mod_set_guest_cycle_scale_gate(bool open);
u32 psx_mod_guest_cycle_scale();
// Switches the clamp sites on or off; 1 when any site is configured.
int psx_mod_set_draw_distance_clamp(int on);
int psx_mod_draw_distance_clamp_enabled();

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

// ---- Guest services (none acts in the host-output scope: 0, out-arguments 0) ----
// Calls the guest function with a0..a3 and ra = `return_address` (an address of guest code that
// only marks where the call ends) on the guest's own stack; returns v0. Every general register,
// pc, hi and lo read as before afterwards; the function's memory effects stay.
u32 psx_mod_call_guest(CPUState* cpu, u32 function, u32 return_address, u32 a0, u32 a1, u32 a2, u32 a3);
// The same with guest time frozen: no guest time passes and devices are not serviced, unless the
// call runs past a non-zero cycle budget, when it thaws, stays charged and reports *thawed = 1.
// Inside another frozen section the call runs in that one (thawed and counted 0).
u32 psx_mod_call_guest_uncharged(CPUState* cpu, u32 function, u32 return_address, u32 a0, u32 a1, u32 a2, u32 a3,
                                 u32 budget, int* thawed);
u32 psx_mod_call_guest_uncharged_counted(CPUState* cpu, u32 function, u32 return_address, u32 a0, u32 a1, u32 a2,
                                         u32 a3, u32 budget, int* thawed, u64* counted);
// Into guest RAM as a CD-ROM DMA transfer would (address and length multiples of 4; lba < 0:
// none), or as host stores (bytes up to a word boundary, words, the last bytes).
int psx_mod_dma_write_ram(u32 address, const void* data, u32 length, i32 lba);
int psx_mod_host_write_ram(u32 address, const void* data, u32 length);

// A private voice's parameters in the order of a hardware voice's registers. Start and repeat
// addresses are in 8-byte units of the sample bank; a volume with bit 15 set is a sweep.
struct PrivateVoiceParams {
    u16 volume_left, volume_right, sample_rate, start_address;
    u16 adsr_low, adsr_high, adsr_volume, repeat_address;
};
static_assert(sizeof(PrivateVoiceParams) == 16);
// Banks 1..31 of SPU ADPCM data (16..524,288 bytes, a multiple of 16), dropped at every SPU reset,
// which advances the epoch. A bank is accepted again only with the same bytes.
int psx_mod_spu_sample_bank(u32 bank, const void* data, u32 length);
u32 psx_mod_spu_sample_bank_epoch();
// The hardware voice's next key-on reads from the bank (0: SPU RAM).
int psx_mod_spu_bind_voice_bank(u32 voice, u32 bank);
// Private voices 0..23, mixed beside the game's 24; masks are 24-bit.
int psx_mod_spu_private_voice_play(u32 voice, u32 bank, const PrivateVoiceParams* params, u32 mode);
void psx_mod_spu_private_voice_stop(u32 mask);
int psx_mod_spu_private_voice_volume(u32 voice, u16 left, u16 right);
u32 psx_mod_spu_private_voice_active();
// Guest RAM into SPU RAM through the SPU's transfer port (SPU address a multiple of 8).
int psx_mod_spu_upload(u32 spu_address, u32 guest_address, u32 length, int end_transfer);
// The SDK's image load: 16-bit pixels from guest RAM into the VRAM rectangle through GP0.
int psx_mod_psyq_load_image(u32 x, u32 y, u32 width, u32 height, u32 source);
// Completes the drive's current data read of `count` sectors at `lba` at once from host data
// (count x 2,048 bytes), or delivers one sector of it; 0 when the drive is not exactly there,
// and the timed read goes on.
int psx_mod_resident_cd_read(u32 destination, const void* data, u32 lba, u32 count);
int psx_mod_resident_cd_sector(u32 lba, const void* data);

// ---- Texture banks (drawn by the OpenGL renderer) ----
// Defines a bank (the low 16 bits; 1..65535) of width x height 16-bit texels, 1..1024 x 1..512,
// copied; a defined bank is accepted again only with the same content. 256 MiB in all.
int psx_mod_define_texture_bank(u32 bank, u32 width, u32 height, const u16* texels);
// Refused while the resolver runs.
int psx_mod_forget_texture_bank_range(u32 first, u32 count);
// Asked to define a bank the renderer needs and finds undefined; its result is ignored.
using PsxModTextureBankResolver = int (*)(u32 bank);
void psx_mod_set_texture_bank_resolver(PsxModTextureBankResolver resolver);
void psx_mod_set_texture_bank_batching(int enabled);
// Zeroed packet memory (at least 40 bytes; 16 blocks at most, never returned). A shaded
// textured triangle (GP0 0x34..0x37, nine words) in it names its bank with the top bytes of
// words 6 (high) and 3 (low), and may be followed by the trailer: the word 0x48545031, three
// perspective weights in (0, 1] and six vertex coordinates in [-2048, 2048] as floats.
u32 psx_mod_alloc_texture_packet_memory(u32 size, u32 alignment);

// ---- Controller sources and pad transforms (players 0 and 1) ----
// Filled by a controller source; buttons active low, sticks 0x80 at centre.
struct PSXModControllerState {
    u32 struct_size;  // 28
    u32 buttons;      // 0..0xFFFF
    u32 lx, ly, rx, ry;
    u32 analog;  // 0: the sticks read 0x80
};
static_assert(sizeof(PSXModControllerState) == 28);
// Non-zero when it filled the state; asked once per host frame.
using PsxModControllerSourceCallback = int (*)(PSXModControllerState* state);
int psx_mod_set_controller_source(u32 player, PsxModControllerSourceCallback callback);
int psx_mod_set_controller_source_connected(u32 player, u32 connected);

// What a pad transform sees of a player's finished sample.
struct PSXModPadFrame {
    u32 struct_size;  // 44
    u32 player;
    u32 buttons;
    u32 stick[4];
    u32 type;   // 0 digital, 1 analog, 2 JogCon, 3 NeGcon
    u32 flags;  // 1 host gamepad, 2 analog left trigger, 4 analog right trigger, 8 from a source
    u32 left_trigger, right_trigger;
};
static_assert(sizeof(PSXModPadFrame) == 44);
// The sample a transform sends to the console; a NeGcon's values go to stick bytes 3, 4 and 2.
struct PSXModPadOutput {
    u32 struct_size;  // 40
    u32 buttons;
    u32 type;
    u32 stick[4];
    u32 negcon_1, negcon_2, negcon_3;
};
static_assert(sizeof(PSXModPadOutput) == 40);
struct PSXModPadTransform;
// Edits the proposed output; non-zero to have it used.
using PsxModPadTransformCallback = int (*)(const PSXModPadFrame* frame, PSXModPadOutput* output,
                                           const PSXModPadTransform* transform, u32 player);
struct PSXModPadTransform {
    u32 struct_size;    // 24
    u32 allowed_types;  // bit per device type, 1..15
    u32 initial_type;   // its bit set in allowed_types
    PsxModPadTransformCallback callback;
};
static_assert(sizeof(PSXModPadTransform) == 24);
// Copied; null removes the player's transform.
int psx_mod_set_pad_transform(u32 player, const PSXModPadTransform* transform);
// Player 0's or 1's pad mode (1 analog, 2 digital) in place of the launcher's choice.
int psx_mod_set_controller_mode_override(u32 player, u32 mode);
// Asked which mode to present (1 analog, 2 digital); the query's record is the host's
// (runtime/frame/pad_sampling.h). `initial_mode` 1 or 2; `config_capable` non-zero: the pad
// answers configuration commands.
struct PSXModControllerPolicyQuery;
using PsxModControllerPolicyCallback = u32 (*)(const PSXModControllerPolicyQuery* query);
int psx_mod_set_controller_presentation_policy(u32 player, PsxModControllerPolicyCallback callback, u32 initial_mode,
                                               u32 config_capable);

// ---- Player 1's gamepad shortcuts (0 rewind, 1 save-state menu, 2 fast forward, 3 fast-forward
// toggle) ----
// That slot's single-button shortcut needs no Back held from now on; 0 for a slot above 3.
int psx_mod_allow_direct_shortcut(u32 slot);

// ---- The local mouse (player 1's right stick; times in nanoseconds) ----
struct PSXModMouseEvent {
    u32 struct_size;  // 32
    u32 kind;         // PSXModMouseEventKind
    u64 time;         // ns
    double x, y;
};
static_assert(sizeof(PSXModMouseEvent) == 32);
enum PSXModMouseEventKind : u32 {
    k_mouse_event_cancel = 0,
    k_mouse_event_capture_started = 1,
    k_mouse_event_motion = 2,
    k_mouse_event_hold_pressed = 3,
    k_mouse_event_hold_released = 4,
    k_mouse_event_wheel = 5,
};
struct PSXModMouseSample {
    u32 struct_size;  // 16
    u32 active;       // 0 or 1
    u32 right_x, right_y;
};
static_assert(sizeof(PSXModMouseSample) == 16);
struct PSXModMousePolicy {
    u32 struct_size;  // 32
    u32 hold_mode;    // 0 none, 1 right mouse button, 2 left Alt
    u32 (*gate)(u32 buttons);  // player 1's button word; non-zero: mouse control wanted now
    void (*event)(const PSXModMouseEvent* event);
    void (*sample)(u64 time_ns, PSXModMouseSample* sample);
};
static_assert(sizeof(PSXModMousePolicy) == 32);
// Copied (every callback required); refused while a policy is installed. It stays installed
// until the plugins are deactivated; a state load only ends a capture.
int psx_mod_set_local_mouse_policy(const PSXModMousePolicy* policy);
// 0 or 1, with a policy installed: the capture a left click starts outlasts the click (else it
// ends with the release); and, with that on, it is held suspended while the mouse may not drive
// the stick instead of ended.
int psx_mod_set_local_mouse_persistent_capture(u32 on);
int psx_mod_set_local_mouse_capture_across_transitions(u32 on);

// ---- Render views (inside a render pass) ----
struct gte_render_pose;
// The camera of the view being re-run, checked field by field; 0 outside a pass or for a pose
// out of range, and the pose stays.
int psx_mod_render_view(const gte_render_pose* pose);
// Moves the view being re-run by a translation alone; 0 outside a pass.
int psx_mod_render_view_offset(i32 x, i32 y, i32 z);
// 1 while a local view or local pair is being drawn: hooks then run even under a netplay plan.
int psx_mod_local_view_scope();

// ---- Stereo pairs, local pairs and local views ----
// The VRAM rectangle to capture (w, h not 0, x + w <= 1,024, y + h <= 512) and, for pairs, the
// guest frames per pair (1..8; ignored by a local view).
struct PSXModStereoRequest {
    u32 size;  // at least 16
    u32 period;
    u16 x, y, w, h;
};
static_assert(sizeof(PSXModStereoRequest) == 16);
// Draws one eye (0 left, 1 right) by running the game's drawing code; non-zero when it drew.
using PSXModStereoEyeCallback = int (*)(CPUState* ctx, void* user, u32 eye);
// Draws one view; arg is 0. Non-zero when it drew.
using PSXModViewCallback = int (*)(CPUState* ctx, void* user, u32 arg);
// Renders a stereo pair (a local pair: two local views side by side) and publishes it; 0 when it
// was refused, shed or failed (the last pair stays on view), and at once while a pair is rendered.
int psx_mod_render_stereo(CPUState* ctx, const PSXModStereoRequest* request, PSXModStereoEyeCallback callback,
                          void* user);
int psx_mod_render_local_pair(CPUState* ctx, const PSXModStereoRequest* request, PSXModStereoEyeCallback callback,
                              void* user);
// 0 ready, else why a pair would be refused now (6 while a pair is rendered).
u32 psx_mod_render_stereo_status();
// Renders both eyes capture-only and reads them back: w x h RGBA pixels of the left eye, then the
// right; out_bytes at least w x h x 8. The user pointers tell the eyes apart.
int psx_mod_render_capture_rgba_pair(CPUState* ctx, const PSXModStereoRequest* request, PSXModViewCallback callback,
                                     void* user_left, void* user_right, void* rgba_out, u32 out_bytes);
// One local view of netplay's split screen.
int psx_mod_render_local_view(CPUState* ctx, const PSXModStereoRequest* request, PSXModViewCallback callback,
                              void* user);
u32 psx_mod_render_local_view_status();
// Inside a pass only: interprets guest code in [start, end); 1 on success.
int psx_mod_run_guest_span(CPUState* ctx, u32 start, u32 end);
// Render passes while netplay is active: allowed when non-zero. Returns 1.
int psx_mod_set_render_pass_netplay(int on);
// 0 or 1: hides or shows the pass flip in presentation; other values 0.
int psx_mod_set_render_pass_flip(u32 shown);
// 0 or 1: stereo presentation off or on; other values 0.
int psx_mod_set_stereo_presentation(u32 mode);
// Local-pair presentation on (non-zero) or off. Returns 1.
int psx_mod_set_local_pair_presentation(int mode);
// The VR frame loop's pair budget: kept when 0 < ms < 1,000, else none (0); returns the kept value.
double psx_mod_stereo_set_budget_ms(double ms);
// Starts the shed policy afresh and forgets the VR budget.
void psx_mod_stereo_reset_budget();
// Notes up to 23 characters in the open frame-trace record and marks it a scene record.
void psx_mod_frame_trace_note(const char* text);
// Times a plugin stage (slot 0..32) inside a traced eye pass; ignored elsewhere.
void psx_mod_frame_trace_stage_begin(u32 index);
void psx_mod_frame_trace_stage_end(u32 index);

// ---- The headset (OpenXR on the GL renderer) ----
// Records of runtime/xr/psx_openxr.h, each starting with its size word.
struct PsxOpenXrSurface;
struct PsxOpenXrInput;
struct PsxOpenXrHands;
// 0 while a headset frame is open or a render pass runs.
int psx_mod_openxr_enable(int on);
void psx_mod_openxr_recenter();
// A head-locked quad for the open frame; 0 while a render pass runs.
int psx_mod_openxr_quad(double distance, double width, double height);
// A posed panel drawn into both eyes of the open frame; 0 while a render pass runs.
int psx_mod_openxr_surface(const PsxOpenXrSurface* surface);
// The flat picture as a head-locked panel whenever no stereo frame is rendered: distance
// 0.25..20 m (0 turns it off), width 0..10 m, 1..65536 guest units per metre, all finite; 0
// while a headset frame is open or a render pass runs.
int psx_mod_openxr_native_surface(double distance, double width_m, double units_per_meter);
// Opens a headset frame for one eye image of width 1..1024 x height 1..512; 0 while the native
// surface is on, a render pass runs or the renderer cannot render stereo pairs now.
int psx_mod_openxr_begin(int width, int height, double units_per_meter);
int psx_mod_openxr_view(int eye, gte_render_pose* out);
// 0 while a render pass runs.
int psx_mod_openxr_input(PsxOpenXrInput* inout);
int psx_mod_openxr_hands(PsxOpenXrHands* out);
// Ends the open frame: a new stereo pair goes to the eyes; without one (shed or failed) the last
// pair while it is fresh; else the frame ends empty. 1 when submitted with a layer.
int psx_mod_openxr_end(int rendered);
// ---- In-between render passes ----
// Switches presentation to in-between passes: follow guest flips, show the flip (`flip` 1) or
// not (0), hold each frame, and interpolate at the rate the named option gives as a whole
// number ("display" or anything else: the display's rate).
int psx_mod_activate_render_pass_rate(const char* package, const char* feature, const char* option, u32 flip);
