// The rumble relay: the guest's motor bytes to SDL gamepad rumble, renewed every frame so that
// a motor stops by itself when frames stop; a JogCon's motor command to a wheel's haptic device.
#include "runtime/host/rumble.h"

#include <SDL.h>

#include <cstdio>

#include "runtime/common/env.h"
#include "runtime/devices/sio.h"
#include "runtime/host/netplay_input.h"

// One pending request per player; a newer one overwrites the older, and it lapses by age instead
// of being cleared.
PsxModRumble g_mod_rumble[2] = {};
// Counts relays; the age of a plugin's request is measured against it.
int g_rumble_vblank = 0;
u8 g_jogcon_ffb = 0;
u8 g_jogcon_ffb_invert = 0;

namespace {

// Both lengths must outlast the gap between two relays, or a held force would drop out before its
// renewal.
constexpr u32 k_ffb_length_ms = 120;
constexpr u32 k_rumble_ms = 100;
// A request is stamped with the current count and the relay increments before comparing, so ages 1
// to 7 pass and the eighth relay is back to the guest's values.
constexpr int k_mod_rumble_frames = 7;

int sdl_rumble(SDL_GameController* pad, u16 low, u16 high, u32 ms) { return SDL_GameControllerRumble(pad, low, high, ms); }
PsxRumbleCall s_rumble_call = sdl_rumble;
PsxJogconBackendSource s_backend_source = nullptr;

// The variable's text is read once by the environment helper.
bool rumble_trace() {
    const char* v = psx_env_str("PSX_RUMBLE_TRACE");
    // Unset, empty or anything starting with '0' means off.
    return v && v[0] && v[0] != '0';
}

SDL_HapticDirection cartesian() {
    SDL_HapticDirection d{};
    d.type = SDL_HAPTIC_CARTESIAN;
    // A unit vector along the first axis; the sign of the level or coefficient does the rest.
    d.dir[0] = 1;
    return d;
}

SDL_HapticEffect constant_effect(i16 level, u32 length) {
    SDL_HapticEffect e{};
    e.type = SDL_HAPTIC_CONSTANT;
    e.constant.direction = cartesian();
    e.constant.length = length;
    e.constant.level = level;
    return e;
}

SDL_HapticEffect spring_effect(i16 coefficient, u32 length) {
    SDL_HapticEffect e{};
    e.type = SDL_HAPTIC_SPRING;
    e.condition.direction = cartesian();
    e.condition.length = length;
    // Saturation is opened fully on the three axes so that the coefficient alone sets the spring's
    // strength; only the first axis gets one.
    for (int i = 0; i < 3; ++i) {
        e.condition.right_sat[i] = 0xFFFF;
        e.condition.left_sat[i] = 0xFFFF;
    }
    e.condition.right_coeff[0] = coefficient;
    e.condition.left_coeff[0] = coefficient;
    return e;
}

void ffb_play(void* context, const PsxJogconFfb* request, u32 length_ms) {
    auto* st = static_cast<PsxJogconHaptic*>(context);
    if (!st || !st->haptic || !request) return;
    // An id of -1 marks an effect the device doesn't offer, and that half of the request is
    // dropped. A zero half is stopped explicitly: on a change from constant force to spring the
    // old force would otherwise run on for the rest of its length.
    if (st->constant_id >= 0) {
        if (request->constant != 0) {
            SDL_HapticEffect e = constant_effect(request->constant, length_ms);
            SDL_HapticUpdateEffect(st->haptic, st->constant_id, &e);
            SDL_HapticRunEffect(st->haptic, st->constant_id, 1);
        } else {
            SDL_HapticStopEffect(st->haptic, st->constant_id);
        }
    }
    if (st->spring_id >= 0) {
        if (request->spring != 0) {
            SDL_HapticEffect e = spring_effect(request->spring, length_ms);
            SDL_HapticUpdateEffect(st->haptic, st->spring_id, &e);
            SDL_HapticRunEffect(st->haptic, st->spring_id, 1);
        } else {
            SDL_HapticStopEffect(st->haptic, st->spring_id);
        }
    }
}

void ffb_stop(void* context) {
    auto* st = static_cast<PsxJogconHaptic*>(context);
    if (st && st->haptic) SDL_HapticStopAll(st->haptic);
}

// Step 1-4 of the relay for one slot: the JogCon's force.
void relay_jogcon(int p, bool trace) {
    PlayerInput& pl = g_players[p];
    const u32 port = static_cast<u32>(p);
    const bool jogcon = g_jogcon_ffb && sio_get_pad_analog(port) == PAD_TYPE_JOGCON;
    u8 command = 0, strength = 0;
    if (jogcon) {
        sio_get_pad_jogcon_motor(port, &command, &strength);
        // Marked before the attempt, so a wheel without usable haptics is tried once and not on
        // each frame. Without a gamepad the attempt stays pending.
        if (!pl.jogcon.open_tried && pl.gamepad) {
            pl.jogcon.open_tried = 1;
            if (psx_jogcon_haptic_open(&pl.jogcon, SDL_GameControllerGetJoystick(pl.gamepad))) {
                std::printf("halcyne runtime: EXPERIMENTAL JogCon force feedback on slot %d (constant %s, spring %s)\n",
                            p + 1, pl.jogcon.constant_id >= 0 ? "yes" : "no", pl.jogcon.spring_id >= 0 ? "yes" : "no");
                std::fflush(stdout);
            }
        }
    }
    const PsxJogconHapticBackend backend = psx_jogcon_haptic_backend(&pl.jogcon);
    const PsxJogconFfb previous = pl.jogcon.last;
    const u32 c = command & 0xFu;
    // Scales strength 0..15 to 0..32767, rounding down: 7 gives 229,369 / 15 = 15,291 and 15 gives
    // 32,767.
    const u32 m = (strength & 0xFu) * 32767u / 15u;
    // Command 1 pushes negative, 2 positive, and other nonzero commands become a spring. The level
    // stays within ±32,767, so negating it and narrowing to 16 bits lose nothing.
    if (jogcon && c != 0 && m != 0) {
        PsxJogconFfb f{0, 0};
        if (c == 1 || c == 2) {
            i32 level = c == 1 ? -static_cast<i32>(m) : static_cast<i32>(m);
            if (g_jogcon_ffb_invert) level = -level;
            f.constant = static_cast<i16>(level);
        } else {
            f.spring = static_cast<i16>(m);
        }
        pl.jogcon.last = f;
        // Played even when the force is unchanged, since the effect has to be renewed before its
        // length runs out.
        if (backend.play) backend.play(backend.context, &f, k_ffb_length_ms);
        pl.jogcon.active = 1;
    } else if (pl.jogcon.active) {
        if (backend.stop) backend.stop(backend.context);
        pl.jogcon.active = 0;
        pl.jogcon.last = {0, 0};
    }
    if (trace && (previous.constant != pl.jogcon.last.constant || previous.spring != pl.jogcon.last.spring)) {
        std::printf("halcyne ffb: slot=%d jogcon cmd=%u strength=%u constant=%d spring=%u host=%s\n", p + 1, c,
                    strength & 0xFu, pl.jogcon.last.constant, static_cast<u32>(static_cast<u16>(pl.jogcon.last.spring)),
                    pl.jogcon.haptic ? "wheel" : "none");
        std::fflush(stdout);
    }
}

// Steps 5-8: the motors.
void relay_motors(int p, bool trace) {
    PlayerInput& pl = g_players[p];
    u8 small = 0, large = 0;
    sio_get_pad_rumble(static_cast<u32>(p), &small, &large);
    const PsxModRumble& mod = g_mod_rumble[p];
    if (mod.valid) {
        // A stamp ahead of the counter gives a negative age and is ignored.
        const i32 age = g_rumble_vblank - mod.stamp;
        if (age >= 0 && age <= k_mod_rumble_frames) {
            // A plugin can raise the guest's motors but not lower them: guest 50 with plugin 200
            // gives 200, and guest 250 stays 250.
            if (mod.small_on && small == 0) small = 255;
            if (mod.large > large) large = mod.large;
        }
    }
    // `rumble_active` says that this slot has been relayed before, not that a motor runs. The
    // first relay thus counts as a change and is traced even with both motors at 0.
    const bool changed = !pl.rumble_active || small != pl.rumble_small || large != pl.rumble_large;
    if (pl.gamepad) {
        int rc = 0;
        bool called = false;
        if (!changed) {
            if (small || large) {
                // 257 spreads a byte over 16 bits: 128 becomes 32,896 and 255 becomes 65,535. The
                // large motor is SDL's low-frequency one; the small motor is either off or at
                // full.
                rc = psx_rumble_call(pl.gamepad, static_cast<u16>(large * 257), small ? 0xFFFF : 0, k_rumble_ms);
                called = true;
            }
        } else if (small || large) {
            rc = psx_rumble_call(pl.gamepad, static_cast<u16>(large * 257), small ? 0xFFFF : 0, k_rumble_ms);
            called = true;
        } else if (pl.rumble_active) {
            rc = psx_rumble_call(pl.gamepad, 0, 0, 0);
            called = true;
        }
        // A rejection is logged once, but later frames still make the call.
        if (called && rc != 0 && !pl.rumble_error_logged) {
            pl.rumble_error_logged = 1;
            std::fprintf(stderr, "halcyne runtime: controller for slot %d rejected rumble: %s\n", p + 1, SDL_GetError());
        }
        if (trace && changed) {
            std::printf("halcyne rumble: slot=%d small=%u large=%u\n", p + 1, small, large);
            std::fflush(stdout);
        }
    } else if (trace && changed) {
        std::printf("halcyne rumble: slot=%d small=%u large=%u host=none\n", p + 1, small, large);
        std::fflush(stdout);
    }
    pl.rumble_small = small;
    pl.rumble_large = large;
    pl.rumble_active = 1;
}

}  // namespace

void psx_rumble_set_call(PsxRumbleCall call) { s_rumble_call = call ? call : sdl_rumble; }
int psx_rumble_call(SDL_GameController* pad, u16 low, u16 high, u32 ms) { return s_rumble_call(pad, low, high, ms); }
void psx_jogcon_set_backend_source(PsxJogconBackendSource source) { s_backend_source = source; }

void update_controller_rumble() {
    const bool trace = rumble_trace();
    // Advanced once per frame, before the slots, so both measure age against the same count.
    ++g_rumble_vblank;
    for (int p = 0; p < 2; ++p) {
        relay_jogcon(p, trace);
        relay_motors(p, trace);
    }
}

int psx_mod_set_host_rumble(u32 player, u32 on, u32 strength) {
    if (player > 1) return 0;
    if (netplay_input().netplay_active()) {
        // Under netplay a request made while frames are resimulated, or for a player other than
        // the local one, is accepted but dropped.
        if (netplay_input().netplay_resimulating() || static_cast<i32>(player) != netplay_input().netplay_local_port())
            return 1;
        // The local player's port can differ from the slot whose device is in use, so the request
        // is moved to that slot.
        player = netplay_input().netplay_input_player() == 1 ? 1 : 0;
    }
    // The strength is capped before narrowing; 1000 would otherwise wrap to 232. `on` governs the
    // small motor only, so a strength with `on` at 0 still drives the large one.
    g_mod_rumble[player] = {static_cast<u8>(on ? 1 : 0), static_cast<u8>(strength > 255 ? 255 : strength), 1,
                            g_rumble_vblank};
    return 1;
}

int psx_jogcon_haptic_open(PsxJogconHaptic* state, SDL_Joystick* joystick) {
    if (!state) return 0;
    // Cleared before anything can fail, so each failure leaves a state without a device. An open
    // device in `state` must be closed beforehand, as its handle is overwritten here.
    state->haptic = nullptr;
    state->constant_id = -1;
    state->spring_id = -1;
    if (!joystick) return 0;
    if (!SDL_WasInit(SDL_INIT_HAPTIC) && SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return 0;
    SDL_Haptic* h = SDL_HapticOpenFromJoystick(joystick);
    if (!h) return 0;
    const unsigned int caps = SDL_HapticQuery(h);
    if (caps & SDL_HAPTIC_CONSTANT) {
        // Effects are created once with no force; playing later updates them in place under the
        // same id.
        SDL_HapticEffect e = constant_effect(0, k_ffb_length_ms);
        state->constant_id = SDL_HapticNewEffect(h, &e);
    }
    if (caps & SDL_HAPTIC_SPRING) {
        SDL_HapticEffect e = spring_effect(0, k_ffb_length_ms);
        state->spring_id = SDL_HapticNewEffect(h, &e);
    }
    // A device that yields neither effect is of no use to the relay and is closed again.
    if (state->constant_id < 0 && state->spring_id < 0) {
        SDL_HapticClose(h);
        state->constant_id = state->spring_id = -1;
        return 0;
    }
    state->haptic = h;
    return 1;
}

// Leaves `open_tried`, `active` and `last` as they were, so closing alone does not permit another
// attempt to open.
void psx_jogcon_haptic_close(PsxJogconHaptic* state) {
    if (!state) return;
    if (state->haptic) {
        SDL_HapticStopAll(state->haptic);
        SDL_HapticClose(state->haptic);
    }
    state->haptic = nullptr;
    state->constant_id = -1;
    state->spring_id = -1;
}

PsxJogconHapticBackend psx_jogcon_haptic_backend(PsxJogconHaptic* state) {
    if (s_backend_source) return s_backend_source(state);
    // The state itself is the context and must outlive the returned back end. It may lack a
    // device; play and stop then do nothing.
    return {state, ffb_play, ffb_stop};
}

void psx_jogcon_ffb_set_player_enabled(int on) {
    const u8 v = on ? 1 : 0;
    if (v == g_jogcon_ffb) return;
    if (!v) {
        // Running forces stop now instead of at the next relay, and with `active` cleared that
        // relay sends no second stop.
        for (PlayerInput& pl : g_players) {
            if (pl.jogcon.active) {
                const PsxJogconHapticBackend b = psx_jogcon_haptic_backend(&pl.jogcon);
                if (b.stop) b.stop(b.context);
            }
            pl.jogcon.active = 0;
            pl.jogcon.last = {0, 0};
        }
    }
    g_jogcon_ffb = v;
    std::printf("halcyne: EXPERIMENTAL JogCon wheel force feedback %s (player setting)\n", v ? "on" : "off");
    std::fflush(stdout);
}

int psx_jogcon_ffb_player_enabled() { return g_jogcon_ffb; }
