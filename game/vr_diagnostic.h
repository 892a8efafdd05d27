// The VR plugin "osrv.vr.diagnostic": the callbacks, commands and hooks its registration attaches
// to host events, guest functions and guest instructions.
#pragma once

#include "psx_types.h"

struct CPUState;
struct gte_render_pose;

constexpr const char* k_vr_diagnostic_plugin_id = "osrv.vr.diagnostic";

// The single-player scene and player pointers in guest RAM.
inline constexpr u32 k_vr_sp_scene = 0x800AA174u, k_vr_sp_player = 0x800AA17Cu;

void vr_diagnostic_vblank();

// The two developer commands: "osrv.vr.weapon.camera-offset" and "osrv.vr.stereo.pose".
int vr_camera_offset_command(const char* argument, char* reply, u32 capacity);
int vr_stereo_pose_command(const char* argument, char* reply, u32 capacity);
// The camera item's offset from its weapon calibration (right, up, forward in m): the start of
// the camera offset and its "reset".
void vr_camera_offset_default(double out[3]);

// The role entry hook of the engine map's functions; the frustum and single-player weapon
// filters run it first for the roles they take.
void vr_diagnostic_entry(CPUState* cpu, u32 address);

// The filters around the game's own frame.
int vr_native_world_copy_filter(CPUState* cpu, u32 address);
int vr_native_submit_tail_filter(CPUState* cpu, u32 address);
int vr_flat_hud_filter(CPUState* cpu, u32 address);

// ---- The stereo frame and the native surface ----
// Renders one stereo pair from the frame render hook; false when none was rendered.
bool run_stereo_proof(CPUState* cpu);
// Shows (or hides) the game's flat picture as a panel in the headset.
void set_openxr_native_surface(bool show, bool forced);

// ---- The stereo frame's own steps (vr_stereo.cpp) ----
// The fresh view query's entry and the two-player frame's entry.
void vr_fresh_view_query(CPUState* cpu, u32 address);
void vr_mp_frame_entry(CPUState* cpu, u32 address);
// The render pose the current pass draws the eye with; null before it was applied.
const gte_render_pose* vr_eye_render_pose(u32 eye);
// The eye's scope view (OpenXR).
const gte_render_pose* vr_scope_render_pose(u32 eye);
// Sets the eye's render pose as the eye draw does (tests); null forgets it.
void vr_set_eye_render_pose(u32 eye, const gte_render_pose* pose);
// The per-eye callback of the stereo pair; 1 when the eye was drawn.
int vr_stereo_eye_draw(CPUState* cpu, void* user, u32 eye);
// Applies the game's draw environment of the current buffer; false when a guard refused it.
bool prepare_stereo_draw_env(CPUState* cpu, u32 return_address);
// Walks the ordering table from its head and sends every packet to GP0: true when the walk
// reached the terminator, false on a bad tag, a packet outside RAM or past 8,192 nodes.
bool submit_stereo_ot(u32 base);
// The per-eye callback of the HUD capture: the game's HUD alone over the background colour of
// `user` (a 12-byte record: background RGB, draw HUD, draw damage indicator); 1 when drawn.
int vr_hud_only_draw(CPUState* cpu, void* user, u32 arg);
// Single-player: unlinks from the eye's ordering table at `base` the game's HUD packets that the
// wrist panels in `mask` (the HUD's replacement mask) show, noting the damage indicator for the
// panels; with the left panel, the two damage packets are noted and blanked until
// vr_restore_hud_damage_packets puts them back after the submission.
void vr_drop_replaced_hud_packets(u32 base, u32 eye, u32 mask);
void vr_restore_hud_damage_packets();
// True when the four words at `address` are the game's damage indicator packet.
bool vr_native_damage_packet(u32 address);
// Moves the game's muzzle-flash quad at `packet` to the eye's projected flash, or off screen
// without one; false when the packet is not the flash quad.
bool vr_native_flash_align_packet(u32 packet, u32 eye);
// The same for the player's flash packets (one in multiplayer, two banks in single-player), when
// the eye drew a flash of its own.
void vr_native_flash_align(u32 player, u32 eye);
