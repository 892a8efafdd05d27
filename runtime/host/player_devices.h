// The two local players' devices: each slot is bound to nothing, the keyboard or one SDL
// gamepad; input.ini maps gamepad buttons and axes onto the pad's controls; a gamepad's state
// becomes the pad's button word and stick bytes.
//
// SDL2 numbers joystick instances from 0, while these slots keep 0 for "no joystick". The ids
// held here (and compared with events) are SDL's plus one: convert with the two helpers below.
//
// Start-up, by the host session once SDL's gamepad subsystem is up: set_player_device for both
// slots, then their preferred instance and deadzone, controller_anti_deadzone,
// g_controller_mode_locked and the JogCon settings (rumble.h); load_input_config(argv0); then
// refresh_player_devices. At session start g_mod_rumble is cleared; at shutdown close_player for
// both slots.
#pragma once

#include <string>
#include <vector>

#include "psx_types.h"
#include "runtime/host/controller_map.h"

extern int g_offline_pad_count;  // pads of an offline session, 1 or 2

struct _SDL_GameController;
typedef struct _SDL_GameController SDL_GameController;
struct _SDL_Haptic;
typedef struct _SDL_Haptic SDL_Haptic;

// A JogCon force-feedback request: constant-force level (sign = direction) and spring
// coefficient; 0 is none.
struct PsxJogconFfb {
    i16 constant;
    i16 spring;
};

// A wheel's haptic device and the effects made on it.
struct PsxJogconHaptic {
    SDL_Haptic* haptic;  // null when closed
    i32 constant_id;     // -1 when not created
    i32 spring_id;
    PsxJogconFfb last;  // the force last sent
    u8 active;          // effects are playing
    u8 open_tried;      // the device was tried once for this binding
};

struct PlayerInput {
    i32 device_kind;  // 0 none, 1 keyboard, 2 gamepad
    char guid[40];    // wanted or bound gamepad's GUID text; empty: any gamepad
    i32 pad_mode;     // 1 analog, 2 digital
    i32 deadzone;     // below 1: the global deadzone
    SDL_GameController* gamepad;
    i32 instance_id;            // host joystick id of the open gamepad, -1 when none
    i32 preferred_instance_id;  // -1 when none
    u8 rumble_small, rumble_large;  // the motor values last sent
    u8 rumble_active;               // a pair was sent
    u8 rumble_error_logged;
    u8 wheel;  // the gamepad's name is a steering wheel's
    PsxJogconHaptic jogcon;
};
extern PlayerInput g_players[2];

extern i32 controller_anti_deadzone;  // outer-ring floor of the stick curve, 0
extern int g_controller_mode_locked;  // live pad mode off for every port

// Host joystick ids: SDL's instance id plus one (0 for an invalid SDL id), and back.
inline i32 psx_host_joystick_id(i32 sdl_instance) { return sdl_instance < 0 ? 0 : sdl_instance + 1; }
inline i32 psx_sdl_joystick_id(i32 host_id) { return host_id - 1; }

// ---- input.ini ----
// Rebuilds the default map, clears the per-device maps, reads (or, when missing, writes)
// input.ini in the executable's folder, then loads keybinds.ini from the same folder.
void load_input_config(const char* exe_path);
// The same with the folder given.
void load_input_config_in(const std::string& folder);
// The text of the default input.ini.
const std::string& input_ini_default_text();
std::vector<PsxMapSource> parse_source_list(const std::string& text);
// Replaces the sources of the default-map entry of that name; an unknown name does nothing.
void apply_sources_to_map(const char* name, const std::string& text);
std::string trim_copy(const std::string& text);

// ---- Slots ----
void set_player_device(int player, const char* device, i32 pad_mode);  // player 0 or 1
void refresh_player_devices();
void close_player(int player);
// The map of the player's GUID text, else the default map.
PsxButtonMap* controller_map_for(const PlayerInput* player);
// The host joystick id at that position of SDL's joystick list, 0 when out of range.
i32 psx_sdl_joystick_id_for_index(int position);
int psx_controller_name_is_wheel(const char* name);
i32 p1_host_axis_value(int axis);
// A gamepad arrived (added) or left (the SDL instance id of the removed one).
void psx_host_gamepad_added();
void psx_host_gamepad_removed(i32 sdl_instance);

// ---- Gamepad to pad ----
// The button word (-1 for a null gamepad); a threshold below 1 is the global deadzone.
i32 controller_pad_buttons(const PsxButtonMap* map, SDL_GameController* pad, int analog, i32 threshold,
                           u32 claimed);
int controller_mapped_dpad_active(const PlayerInput* player, SDL_GameController* pad, i32 threshold);
void pad_sticks_for(const PlayerInput* player, u8 sticks[4]);
// The radial stick curve; returns the Y byte.
u8 psx_stick_to_dualshock(int x, int y, i32 deadzone, i32 anti_deadzone, u8* x_out, u8* y_out);
int dev_any_input_enabled();
void dev_any_controller_sticks(u8 sticks[4]);
// The AND of every connected gamepad's word, each through its own GUID's map.
i32 dev_any_controller_buttons(int analog);
// Whether any connected gamepad presses a mapped d-pad direction / deflects its left stick.
int dev_any_controller_dpad_active();
int dev_any_controller_left_stick_active();
void env_pad_hold_apply();
// The direct-shortcut code of a single gamepad button (0..25); 0 for any other number.
i32 title_pad_default(int button);
