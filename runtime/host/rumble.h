// Rumble and JogCon force feedback: each host frame relays the guest's motor requests of ports 1
// and 2 to the players' gamepads (SDL rumble) and, for a wheel presented as a JogCon, to its
// haptic device; plugins may add a few frames of rumble of their own.
#pragma once

#include "psx_types.h"
#include "runtime/host/player_devices.h"

struct _SDL_Joystick;
typedef struct _SDL_Joystick SDL_Joystick;

struct PsxModRumble {
    u8 small_on;
    u8 large;  // 0..255
    u8 valid;
    i32 stamp;  // relay frame of the request
};
extern PsxModRumble g_mod_rumble[2];
extern int g_rumble_vblank;
extern u8 g_jogcon_ffb;
extern u8 g_jogcon_ffb_invert;

void update_controller_rumble();
int psx_mod_set_host_rumble(u32 player, u32 on, u32 strength);

// The haptic back end a JogCon's force goes through.
struct PsxJogconHapticBackend {
    void* context;
    void (*play)(void* context, const PsxJogconFfb* request, u32 length_ms);
    void (*stop)(void* context);
};
int psx_jogcon_haptic_open(PsxJogconHaptic* state, SDL_Joystick* joystick);
void psx_jogcon_haptic_close(PsxJogconHaptic* state);
PsxJogconHapticBackend psx_jogcon_haptic_backend(PsxJogconHaptic* state);
void psx_jogcon_ffb_set_player_enabled(int on);
int psx_jogcon_ffb_player_enabled();

// Stand-ins: where rumble calls and haptic back ends come from (null restores SDL's).
using PsxRumbleCall = int (*)(SDL_GameController* pad, u16 low, u16 high, u32 ms);
void psx_rumble_set_call(PsxRumbleCall call);
int psx_rumble_call(SDL_GameController* pad, u16 low, u16 high, u32 ms);
using PsxJogconBackendSource = PsxJogconHapticBackend (*)(PsxJogconHaptic* state);
void psx_jogcon_set_backend_source(PsxJogconBackendSource source);
