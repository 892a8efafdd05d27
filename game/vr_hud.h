// The game's HUD as two panels on the player's wrists, and the scope's zoom, fog and depth.
//
// Each stereo frame the HUD is drawn alone twice, over black and over white (512 x 240 RGBA each);
// an exact matte of the pair gives each panel's colour and alpha:
//   osrv_vr_hud_frame(scale);                    // start of the frame
//   osrv_vr_hud_set_native(black, white);        // the two captures
//   osrv_vr_hud_set_damage_native(black, white); // optional: the damage indicator alone
//   osrv_vr_hud_prepare();                       // the ready panels as surfaces at the grips
// The eye draw then reads osrv_vr_hud_replacement_mask() to drop the game's own HUD packets.
#pragma once

#include "psx_types.h"

struct gte_render_pose;

inline constexpr u32 k_hud_capture_width = 512, k_hud_capture_height = 240;
inline constexpr u32 k_hud_capture_bytes = k_hud_capture_width * k_hud_capture_height * 4;  // 491,520

struct VrHudRegion {
    u32 x, y, width, height;
};
// Panel 0 (left wrist) and panel 1 (right wrist) on the capture.
extern const VrHudRegion k_hud_regions[2];

// Decodes one panel from a black and a white capture: colour and alpha per pixel, rows bottom-up
// into `out` (width x height x 4). False unless every difference is grey within tolerance and at
// least `min_opaque` pixels have alpha above 128; `out` is written either way.
bool osrv_vr_hud_decode_panel(const u8* black, const u8* white, u32 white_level, const VrHudRegion& region,
                              u32 min_opaque, u8* out);

bool osrv_vr_hud_wants_native();
void osrv_vr_hud_frame(double scale);
bool osrv_vr_hud_set_native(const u8* black, const u8* white);
bool osrv_vr_hud_set_damage_native(const u8* black, const u8* white);
void osrv_vr_hud_disable_left();
void osrv_vr_hud_prepare();
i32 osrv_vr_hud_track_health(i32 health, u64 cycle);
void osrv_vr_hud_note_native_damage();
bool osrv_vr_hud_native_damage_visible();
u32 osrv_vr_hud_replacement_mask();
u32 osrv_vr_hud_ready_mask();
bool osrv_vr_native_surface_allowed(bool a, bool b, bool c, u32 d, bool e, u32 f);
// Writes "hud-black.rgba", "hud-white.rgba", "hud-left.rgba" and "hud-right.rgba" into `folder`
// (created when missing); no link is followed, files are private. True when all four were written whole.
bool osrv_vr_hud_dump(const char* folder);
// The decoded panel images (panel 0 112 x 112, panel 1 136 x 40, RGBA rows bottom-up).
const u8* osrv_vr_hud_panel_pixels(u32 panel);
// Counts a HUD capture of the stereo frame, or a failed one ("captures" and "failures").
void osrv_vr_hud_count_capture(bool ok);
// Forgets everything (activation).
void osrv_vr_hud_reset();

// "osrv.vr.hud": "dump=<folder>" (inside the debug output folder) or the masks and counts.
int vr_hud_command(const char* argument, char* reply, u32 capacity);

// ---- Scope ----
bool osrv_vr_scope_apply_zoom(gte_render_pose* pose, double zoom);
u32 osrv_vr_scope_final_depth_h(u32 h);
u32 osrv_vr_scope_fog_start(u32 old_start, u32 h, u32 base_h, u32 fog_base);
