// The mouse-and-keyboard plugin's input model: the mouse accumulator, the zoom curve, the binding
// rows, and the geometry the guest hooks write (angles, view and shot matrices, aim points,
// mounted-gun limits, weapon slots). Pure functions, no guest access.
//
// Angles are 32-bit with 2^28 units per turn; matrix elements are 16-bit with 4096 = 1.0 unless a
// function says otherwise.
#pragma once

#include "psx_types.h"

inline constexpr i32 k_osrv_mkb_turn = 1 << 28;
inline constexpr i32 k_osrv_mkb_pitch_limit = 0x2AA0000;  // about 60 degrees
inline constexpr double k_osrv_mkb_mouse_limit = 1e6;

// Pending mouse motion in mouse units, each axis within +-k_osrv_mkb_mouse_limit.
struct OsrvMkbMouse {
    double x = 0, y = 0;
};

enum OsrvMkbBindingKind : i32 {
    k_osrv_mkb_bind_none = 0,
    k_osrv_mkb_bind_key = 1,    // SDL scancode 1..511
    k_osrv_mkb_bind_mouse = 2,  // button 1..5
    k_osrv_mkb_bind_wheel = 3,  // +1 up, -1 down
};
struct OsrvMkbBinding {
    i32 kind;
    i32 code;
};
struct OsrvMkbBindingRow {
    OsrvMkbBinding entry[3];
    i32 count;  // 0..3
};

enum OsrvMkbAction : int {
    k_mkb_forward,
    k_mkb_backward,
    k_mkb_left,
    k_mkb_right,
    k_mkb_fire,
    k_mkb_aim,
    k_mkb_reload,
    k_mkb_use,
    k_mkb_jump,
    k_mkb_crouch,
    k_mkb_next_weapon,
    k_mkb_prev_weapon,
    k_mkb_pause,
    k_mkb_objectives,
    k_mkb_menu_up,
    k_mkb_menu_down,
    k_mkb_menu_left,
    k_mkb_menu_right,
    k_mkb_menu_confirm,
    k_mkb_menu_back,
    k_mkb_actions,
};

// Weapon ids 0, 1, 4 and 8..17 zoom when aimed.
bool osrv_mkb_zoom_supported(u32 weapon);
// One third towards 1 (zooming in) or 0, snapped at the ends.
double osrv_mkb_zoom_step(double amount, bool zoom_in);
// Smoothstep of the amount clamped to 0..1.
double osrv_mkb_zoom_ease(double amount);

void osrv_mkb_mouse_reset(OsrvMkbMouse* mouse);
// Non-finite motion empties the accumulator.
void osrv_mkb_mouse_motion(OsrvMkbMouse* mouse, double dx, double dy);
// Takes the whole angle units of the motion (65,536 per mouse unit at gain 1); the fractions
// stay. Screen-down motion gives a negative pitch change.
void osrv_mkb_mouse_take(OsrvMkbMouse* mouse, i32* x, i32* y);
// The same at a gain in (0, 8]; false (nothing taken) for any other gain. A take beyond the
// 32-bit range is cut to it and the rest stays in the accumulator.
bool osrv_mkb_mouse_take_scaled(OsrvMkbMouse* mouse, double gain, i32* x, i32* y);

// Pitch clamped to +-k_osrv_mkb_pitch_limit, yaw wrapped into 0..2^28-1.
void osrv_mkb_angles(i32 pitch, i32 yaw, i32 dpitch, i32 dyaw, i32* out_pitch, i32* out_yaw);
// The camera matrix (rows scaled 8192, 5120, 8192) and its translation; returns translation 2.
i32 osrv_mkb_view_matrix(i32 pitch, i32 yaw, const i32 position[3], i16 matrix[9], i32 translation[3]);
// Half the display size, 256 x 120 for a size of 0.
void osrv_mkb_screen_centre(u32 width, u32 height, i16* x, i16* y);
// The unit view direction.
void osrv_mkb_forward(i32 pitch, i32 yaw, double out[3]);
// The point on the view axis at the target's distance; false for a target closer than 65,536.
bool osrv_mkb_center_target(const i32 origin[3], const i32 target[3], i32 pitch, i32 yaw, i32 out[3]);
// Rows (right, up, forward) per axis of a shot from origin towards target; false for a target
// closer than 65,536 or a vertical shot.
bool osrv_mkb_shot_matrix(const i32 origin[3], const i32 target[3], i16 out[9]);
// Pitch limited to the mounted gun's arc and the camera height that goes with it; false with no
// horizontal offset or a height beyond 32 bits.
bool osrv_mkb_mounted_pitch(i32 height, i32 offset_x, i32 offset_z, bool target, i32 pitch, i32* out_height,
                            i32* out_pitch);
// Yaw turned by delta, within +-limit x 65,536 of centre when limit > 0, in -2^27..2^27.
i32 osrv_mkb_mounted_yaw(i32 current, i32 centre, i32 delta, i32 limit);

// Stick values 0..255 (128 centre) from two opposing pairs; both of a pair cancel.
void osrv_mkb_stick_pair(bool left, bool right, bool forward, bool backward, u32* x, u32* y);
// Active-low pad buttons with the menu controls pressed: d-pad (opposites cancel), Cross, Triangle.
u32 osrv_mkb_menu_buttons(u32 buttons, bool left, bool right, bool up, bool down, bool confirm, bool back);
u32 osrv_mkb_action_aliases(u32 buttons, bool confirm, bool back, bool square);
// The slot to select (requested, or `steps` forward or back to the next selectable one), or -1.
int osrv_mkb_weapon_slot(const i32* ammo, const i32* reserve, const u32* flags, int count, int current, int steps,
                         int requested);
