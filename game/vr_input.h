// The VR controllers on pad port 0: the game's analog response and its inverse, the gameplay and
// menu maps from a controller record to a pad sample, and the controller source that picks the
// map each poll after checking the game's control layout in guest RAM.
#pragma once

#include "psx_types.h"

struct PSXModControllerState;
struct PSXModControllerPolicyQuery;
struct PsxOpenXrInput;

// Pad bits (active low in a sample).
inline constexpr u32 k_pad_start = 0x0008, k_pad_up = 0x0010, k_pad_right = 0x0020, k_pad_down = 0x0040,
                     k_pad_left = 0x0080, k_pad_l2 = 0x0100, k_pad_r2 = 0x0200, k_pad_triangle = 0x1000,
                     k_pad_circle = 0x2000, k_pad_cross = 0x4000, k_pad_square = 0x8000;

// The game's analog response for lx (0), ly (1) and rx (2), read from guest RAM per sample.
struct VrAxisTables {
    struct Axis {
        u32 centre, negative_scale, positive_scale, gain;
    } axis[3];
    u8 curve[128];
};

// Every centre 128, every scale and gain 1..65535.
bool osrv_vr_axis_tables_valid(const VrAxisTables* tables);
// The game's response to a raw stick byte: a dead band of 37 either side of the centre, the curve
// scaled by the side's scale and the gain beyond it. 0 for an axis from 3, a raw from 256 or no tables.
i32 osrv_vr_analog_response(const VrAxisTables* tables, u32 axis, u32 raw);
// The raw byte whose response is nearest x (-1..1) of the largest magnitude both sides reach.
u32 inverse_axis(const VrAxisTables* tables, u32 axis, double x);

// Size 28, no buttons, sticks centred, analog.
void vr_pad_neutral(PSXModControllerState* out);

// Gameplay: the trigger fires, the sticks move, strafe and turn through the inverse response.
// False (buttons already written) for a bad dead zone (0..<1), turn gain (0..2) or tables.
bool osrv_vr_gameplay_input_map(const PsxOpenXrInput* input, double dead_zone, double turn_gain,
                                const VrAxisTables* tables, bool right_stick_moves, bool squeeze_is_r2,
                                PSXModControllerState* out);
bool osrv_vr_camera_input_map(const PsxOpenXrInput* input, double dead_zone, double turn_gain,
                              const VrAxisTables* tables, bool right_stick_moves, bool squeeze_is_r2,
                              PSXModControllerState* out);
bool osrv_vr_input_map(const PsxOpenXrInput* input, double dead_zone, double turn_gain, const VrAxisTables* tables,
                       bool right_stick_moves, PSXModControllerState* out);
// Menus: the left stick is the d-pad past max(dead zone, 0.55).
bool osrv_vr_menu_input_map(const PsxOpenXrInput* input, double dead_zone, PSXModControllerState* out);

// Reads the game's control layout of a mode (0 single-player, 1 multiplayer) into `tables`; false
// when its code, bindings or axis descriptors are not the ones the maps are made for.
bool vr_read_control_layout(u32 mode, VrAxisTables* tables);

// The controller source installed on port 0 with movement on; non-zero when it produced a sample.
int vr_controller_source(PSXModControllerState* out);
// The presentation policy of port 0: always analog.
u32 vr_controller_mode(const PSXModControllerPolicyQuery* query);
// True while the camera item's trigger is held (set by the source).
bool vr_input_camera_trigger_firing();
// Forgets the source's reported mode, logged lines and counts (activation).
void vr_input_reset();
// Installs port 0's controller mode, presentation policy and VR controller source; 0 leaves none
// installed.
int vr_movement_install();
