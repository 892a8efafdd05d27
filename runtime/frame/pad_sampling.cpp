// Once per host frame each local player's devices become one pad sample handed to the serial
// port; this file decides the type each port presents and merges the inputs.
#include "runtime/frame/pad_sampling.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runtime/bus/cycles.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/run_mode.h"
#include "runtime/devices/sio.h"
#include "runtime/frame/frame_session_client.h"
#include "runtime/host/debug_observers.h"
#include "runtime/host/host_overlay.h"
#include "runtime/host/hotkeys.h"
#include "runtime/host/keybinds.h"
#include "runtime/host/local_mouse.h"
#include "runtime/host/mod_services.h"
#include "runtime/host/pad_ext_resolve.h"
#include "runtime/host/player_devices.h"
#include "runtime/host/settings.h"
#include "runtime/netplay/netplay.h"
#include "runtime/savestate/rewind.h"
#include "runtime/savestate/savestate.h"
#include "runtime/savestate/savestate_menu.h"
#include "runtime/savestate/selfcheck.h"

// A null callback means no policy; the other two members are the initial mode (1 analog, 2
// digital) and whether the pad may enter its configuration mode.
PsxModControllerPolicy g_mod_controller_policy[2] = {{nullptr, 1, 0}, {nullptr, 1, 0}};
// -1 means no override; otherwise 1 or 2.
i32 g_mod_controller_mode_override[2] = {-1, -1};
// Both deadlines are in SDL_GetTicks64 milliseconds, and both at 0 means no guard is pending.
u64 g_savestate_input_guard_min_until = 0;
u64 g_savestate_input_guard_max_until = 0;

namespace {

// Remembers that an override word was put on port 2, so that the release is sent once when the
// override ends.
bool s_port2_driven = false;

void neutral(PsxPadSample* pad) {
    pad->buttons = 0xFFFF;
    pad->stick[0] = pad->stick[1] = pad->stick[2] = pad->stick[3] = 0x80;
}

bool on_tap_without_analog(u32 port) { return sio_pad_on_multitap(port) && !sio_get_multitap_analog(); }

// Every invalid answer is reported: the line says which query the plugin got wrong.
int policy_answer(u32 answer, int mode, u32 player) {
    // Only 1 and 2 are modes; on any other answer the mode passed in stands.
    if (answer == 1 || answer == 2) return static_cast<int>(answer);
    std::fprintf(stderr, "halcyne: mod controller policy returned invalid mode %u (player %u)\n", answer, player);
    return mode;
}

// Computed in doubles because axes reach -32768: the squares of two such values add up to
// 2147483648, one more than a 32-bit int holds.
double left_radius(SDL_GameController* pad) {
    const double x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    const double y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
    return std::sqrt(x * x + y * y);
}

// The player's own device word: the keyboard's, or the gamepad's through its map.
i32 device_word(const PlayerInput& pl, u32 port, const u8* keys, int analog) {
    if (pl.device_kind == 1) return psx_keybinds_pad_word(keys, static_cast<int>(port) + 1);
    if (pl.device_kind == 2 && pl.gamepad) {
        const i32 w = controller_pad_buttons(controller_map_for(&pl), pl.gamepad, analog, pl.deadzone,
                                             port == 0 ? g_p1_claimed_buttons : 0);
        // A negative word from the mapper is turned into "nothing pressed"; used as it is, it
        // would clear or set bits at random in the active-low AND done later.
        return w < 0 ? 0xFFFF : w;
    }
    return 0xFFFF;
}

// Leaves the array untouched when the player has no device, so callers must fill it with 0x80
// first.
void device_sticks(const PlayerInput& pl, u32 port, const u8* keys, u8 sticks[4]) {
    if (pl.device_kind == 1) {
        psx_keybinds_sticks(keys, static_cast<int>(port) + 1, sticks);
    } else if (pl.device_kind == 2) {
        pad_sticks_for(&pl, sticks);
    }
}

// Both the provider and its is_open function are optional; without them the menu counts as closed.
bool in_game_menu_open() {
    const PsxMenuProvider* m = psx_menu_provider();
    return m && m->is_open && m->is_open(m->user);
}

void note_pad(u32 port, const PsxPadSample& pad) {
    psx_selfcheck_note_pad(port, pad.buttons, pad.stick[0], pad.stick[1], pad.stick[2], pad.stick[3], pad.type);
}

}  // namespace

// Live mode means the pad starts digital and the game or the player may switch it while running.
// Anything that fixes the type, such as a lock, a wheel, a plugin, a multitap or netplay, turns it
// off.
int live_pad_mode(u32 port) {
    if (port > 1) return 0;
    const PlayerInput& pl = g_players[port];
    return !g_controller_mode_locked && !pl.wheel && !g_mod_controller_policy[port].callback &&
           g_mod_controller_mode_override[port] < 0 && !mod_services().controller_source_present(port) &&
           mod_services().pad_transform_initial_type(port) < 0 && !sio_pad_on_multitap(port) && !psx_netplay_active() &&
           !psx_selfcheck_input_locked() && !psx_start_consumer_enabled();
}

// Sets connection and configuration support on the serial port and returns the mode to present,
// but does not set the pad type; that is left to the caller. A port above 1 gives 2 and changes
// nothing.
int assert_sio_pad_profile(u32 port, int force_connected) {
    if (port > 1) return 2;
    const PlayerInput& pl = g_players[port];
    int mode = pl.pad_mode;
    if (on_tap_without_analog(port)) mode = 2;
    const bool live = live_pad_mode(port) != 0;
    const PsxModControllerPolicy& policy = g_mod_controller_policy[port];
    // In live mode the player's setting is ignored here: a pad_mode of 1 still starts as 2.
    // Otherwise a policy's initial mode goes before the player's.
    const int result = live ? 2 : (policy.callback ? policy.initial_mode : mode);
    sio_set_pad_connected(port, (pl.device_kind != 0 || force_connected) ? 1 : 0);
    int capable;
    if (policy.callback) {
        capable = policy.config_capable;
    } else if (live) {
        // A live pad must accept configuration whatever its present mode, since that is how a game
        // can turn the analog mode on.
        capable = 1;
    } else {
        capable = (mode != 2 || pl.wheel) ? 1 : 0;
    }
    sio_set_pad_config_capable(port, capable);
    return result;
}

void toggle_live_pad_mode(u32 port) {
    if (port > 1 || !live_pad_mode(port) || !sio_get_pad_connected(port)) return;
    if (savestate_menu_open || psx_rewind_is_open() || in_game_menu_open()) return;
    // While the guard holds, a button left over from loading a state must not flip the mode.
    if (pad_ext_guard_active(nullptr, port)) return;
    if (sio_toggle_pad_mode(port)) {
        // The message names the opposite of the type the port reports at this point: an analog pad
        // shows the digital request.
        host_osd_push(sio_get_pad_analog(port) == PAD_TYPE_ANALOG ? "Digital mode requested" : "Analog mode requested",
                      1500);
    } else {
        host_osd_push("Controller mode is locked by the game", 1500);
    }
}

// Has three stretches. Before the minimum deadline the guard holds, between the deadlines the
// frame session client decides, and from the maximum on it is over. With 1000 and 3000, time 500
// gives 1, 2000 asks the client and 3000 gives 0.
int pad_ext_guard_active(void*, u32) {
    if (g_savestate_input_guard_min_until == 0 && g_savestate_input_guard_max_until == 0) return 0;
    const u64 now = SDL_GetTicks64();
    // Tested before the minimum so that the maximum wins even if it is the earlier one. Clearing
    // both deadlines lets later calls return without reading the clock.
    if (now >= g_savestate_input_guard_max_until) {
        g_savestate_input_guard_min_until = 0;
        g_savestate_input_guard_max_until = 0;
        return 0;
    }
    if (now < g_savestate_input_guard_min_until) return 1;
    return frame_session_client().savestate_input_guard_active() ? 1 : 0;
}

int psx_mod_set_controller_mode_override(u32 player, u32 mode) {
    if (player > 1 || (mode != 1 && mode != 2)) {
        std::fprintf(stderr, "halcyne: mod rejected controller-mode override (player %u, mode %u)\n", player, mode);
        return 0;
    }
    // Kept in two places: the pad code reads this array directly, and the mods settings layer
    // carries the same value. psx_mod_controller_mode_overrides_clear undoes both.
    g_mod_controller_mode_override[player] = static_cast<i32>(mode);
    // A mod's forced mode is the mods layer's value of the player's mode.
    setting_put<i32>(settings_layer(SettingsLayer::mods), k_pad_mode_ids[player], static_cast<i32>(mode));
    settings_commit();
    return 1;
}

void psx_mod_controller_mode_overrides_clear() {
    g_mod_controller_mode_override[0] = g_mod_controller_mode_override[1] = -1;
    // Dropping the ids, unlike writing a default, lets the weaker settings layers show through
    // again.
    for (SettingId id : {k_pad_mode_ids[0], k_pad_mode_ids[1]}) settings_layer(SettingsLayer::mods).drop(id);
    settings_commit();
}

int psx_mod_set_controller_presentation_policy(u32 player, PSXModControllerPolicyFn callback, u32 initial_mode,
                                               u32 config_capable) {
    // A null callback is refused because the rest of the code reads it as "no policy".
    if (player > 1 || !callback || (initial_mode != 1 && initial_mode != 2)) {
        std::fprintf(stderr, "halcyne: mod rejected controller-presentation policy (player %u, initial mode %u)\n",
                     player, initial_mode);
        return 0;
    }
    g_mod_controller_policy[player] = {callback, static_cast<i32>(initial_mode), config_capable ? 1 : 0};
    return 1;
}

// Without a policy the given mode comes back unchanged. With one, the plugin is told the mode, the
// buttons, the sticks and whether a left stick or a d-pad is in use, and its answer decides. The
// player number counts from 1, the port from 0.
int controller_policy_resolve_mode(u32 port, u32 player, int mode, PadSources sources, const PlayerInput* pl,
                                   i32 buttons, const u8 sticks[4]) {
    if (port > 1 || !g_mod_controller_policy[port].callback) return mode;
    const u8* keys = psx_host_keyboard_state();
    bool stick = false;
    if (sources.device && pl && pl->device_kind == 2 && pl->gamepad) {
        // A player's deadzone below 1 means not set, and the common one is used.
        const i32 t = pl->deadzone >= 1 ? pl->deadzone : controller_deadzone;
        stick = left_radius(pl->gamepad) > t;
    }
    // The other controllers are asked only if the player's own stick is at rest and the caller
    // allowed every device.
    if (!stick && sources.every) stick = dev_any_controller_left_stick_active() != 0;
    bool dpad = false;
    if (sources.device && pl && pl->device_kind == 2 && pl->gamepad)
        dpad = controller_mapped_dpad_active(pl, pl->gamepad, pl->deadzone) != 0;
    if (!dpad && sources.every) dpad = dev_any_controller_dpad_active() != 0;
    if (!dpad && sources.keyboard) dpad = psx_keybinds_dpad_active(keys, static_cast<int>(player)) != 0;
    // The query knows only 1 and 2, so a mode other than 2 is passed as analog.
    const u32 m = mode == 2 ? 2u : 1u;
    const PSXModControllerPolicyQuery q = {48,    player,       port,         m,
                                           m,     stick ? 1u : 0u, dpad ? 1u : 0u, static_cast<u32>(buttons) & 0xFFFF,
                                           sticks[0], sticks[1], sticks[2], sticks[3]};
    return policy_answer(g_mod_controller_policy[port].callback(&q), mode, player);
}

int capture_pad_slot_view(u32 port, PsxPadSample* pad, int neutral_flag, int report_sticks) {
    return capture_pad_slot_views(port, pad, neutral_flag, report_sticks, nullptr);
}

// Returns 0 with a neutral, invalid sample when the port has no device, and 1 with a filled one
// otherwise. with_sticks may be null; if given, it receives the same pad as if its sticks were
// reported, even when the pad itself is digital.
int capture_pad_slot_views(u32 port, PsxPadSample* pad, int neutral_flag, int report_sticks,
                           PsxPadSample* with_sticks) {
    if (!pad) return 0;
    neutral(pad);
    pad->type = PAD_TYPE_DIGITAL;
    pad->valid = 0;
    // Copied before the early returns, so the second view is neutral on those paths too.
    if (with_sticks) *with_sticks = *pad;
    if (port > 1) return 0;
    const PlayerInput& pl = g_players[port];
    const bool dev = port == 0 && dev_any_input_enabled();
    // Port 1 goes on without a device of its own when developer input is enabled, because other
    // devices then feed it.
    if (!dev && pl.device_kind == 0) return 0;
    const bool forced_neutral = neutral_flag || psx_host_ui_capture_active();
    const u8* keys = psx_host_keyboard_state();
    const int pnum = static_cast<int>(port) + 1;
    const bool has_policy = g_mod_controller_policy[port].callback != nullptr;

    int m;
    if (live_pad_mode(port)) {
        // In live mode the serial port holds the type. A pad in configuration mode is treated as
        // analog, so its sticks are read.
        m = (sio_get_pad_analog(port) == PAD_TYPE_ANALOG || sio_get_pad_config_mode(port)) ? 1 : 2;
    } else if (on_tap_without_analog(port)) {
        m = 2;
    } else {
        m = pl.pad_mode;
    }

    // The device's sticks, read for the view that reports them; the view asked for sees them only
    // when its mode, a wheel or a policy needs them.
    u8 device[4] = {0x80, 0x80, 0x80, 0x80};
    const bool sticks_read = m == 1 || pl.wheel || has_policy || report_sticks;
    if (sticks_read || with_sticks) device_sticks(pl, port, keys, device);
    u8 sticks[4] = {0x80, 0x80, 0x80, 0x80};
    if (sticks_read)
        for (int i = 0; i < 4; ++i) sticks[i] = device[i];

    // Read before the mode is known, purely for the policy's query. The final word is read again
    // in fill, since the button map depends on whether the pad is analog.
    const i32 provisional = device_word(pl, port, keys, 1);
    const int res = controller_policy_resolve_mode(port, static_cast<u32>(pnum), m,
                                                   PadSources{pl.device_kind != 0, true, dev}, &pl, provisional,
                                                   sticks);
    const u8 type = res == 1 ? (pl.wheel ? PAD_TYPE_JOGCON : PAD_TYPE_ANALOG)
                             : (pl.wheel ? PAD_TYPE_JOGCON : PAD_TYPE_DIGITAL);
    // One device read makes both views: the one asked for, and (for the pad transform's host
    // frame) the same pad with its sticks reported.
    auto fill = [&](PsxPadSample* out, bool stick_report, const u8 from[4]) {
        out->type = type;
        out->valid = 1;
        // Type and validity are already set, so the game sees a connected pad at rest and not one
        // being unplugged.
        if (forced_neutral) return;
        const bool analog = res == 1 || pl.wheel || stick_report;
        // With active-low words an AND merges presses: 0xFFFE and 0xFFF7 give 0xFFF6, both buttons
        // down. The player's key bindings therefore work alongside a gamepad.
        i32 word = device_word(pl, port, keys, analog ? 1 : 0) & psx_keybinds_pad_word(keys, pnum);
        if (dev) word &= dev_any_controller_buttons(analog ? 1 : 0);
        u8 s[4] = {from[0], from[1], from[2], from[3]};
        // Keyboard sticks and then those of the developer controllers are laid over the device's
        // own only when sticks are reported; otherwise all four are centred.
        if (analog) {
            psx_keybinds_sticks(keys, pnum, s);
            if (dev) dev_any_controller_sticks(s);
        } else if (!pl.wheel) {
            s[0] = s[1] = s[2] = s[3] = 0x80;
        }
        out->buttons = static_cast<u16>(word);
        for (int i = 0; i < 4; ++i) out->stick[i] = s[i];
        if (psx_host_ui_capture_active()) {
            neutral(out);
            out->type = type;
            out->valid = 1;
        }
    };
    fill(pad, report_sticks != 0, sticks);
    // Uses the raw device sticks, because the copy for the requested view stays centred when that
    // view did not need them.
    if (with_sticks) fill(with_sticks, true, device);
    return 1;
}

// Reads the player's own device and nothing else: no key bindings over a gamepad, no developer
// input, and no blanking for the host interface. The port selects the player, while the slot is
// the place on the guest's side.
int capture_pad_slot_exclusive(u32 port, PsxPadSample* pad, u32 slot) {
    if (!pad) return 0;
    neutral(pad);
    pad->type = PAD_TYPE_DIGITAL;
    pad->valid = 0;
    if (port > 1) return 0;
    const PlayerInput& pl = g_players[port];
    if (pl.device_kind == 0) return 0;
    const u8* keys = psx_host_keyboard_state();
    const int pnum = static_cast<int>(port) + 1;
    int mode = pl.pad_mode;
    // The multitap rule follows the slot being filled, which may differ from the port the device
    // belongs to.
    if (on_tap_without_analog(slot)) mode = 2;
    u8 sticks[4] = {0x80, 0x80, 0x80, 0x80};
    if (mode == 1 || pl.wheel || g_mod_controller_policy[port].callback) {
        if (pl.device_kind == 1) {
            psx_keybinds_sticks(keys, pnum, sticks);
        } else if (pl.device_kind == 2 && pl.gamepad) {
            pad_sticks_for(&pl, sticks);
        }
    }
    const i32 provisional = device_word(pl, port, keys, 1);
    const int res = controller_policy_resolve_mode(port, static_cast<u32>(pnum), mode,
                                                   PadSources{true, true, false}, &pl, provisional, sticks);
    const bool analog = res == 1 || pl.wheel;
    // Read a second time because the policy may have changed the mode since the provisional word.
    pad->buttons = static_cast<u16>(device_word(pl, port, keys, analog ? 1 : 0));
    if (res == 1 || pl.wheel) {
        pad->type = pl.wheel ? PAD_TYPE_JOGCON : PAD_TYPE_ANALOG;
        for (int i = 0; i < 4; ++i) pad->stick[i] = sticks[i];
    } else {
        pad->type = PAD_TYPE_DIGITAL;
    }
    pad->valid = 1;
    return 1;
}

// Drives port 1 from a ready-made active-low word, bypassing the devices but still asking a policy
// for the mode.
void apply_input_override_to_sio(int word) {
    const u16 w = static_cast<u16>(word);
    const PlayerInput& pl = g_players[0];
    // With developer input and no device the pad is presented as analog; otherwise the player's
    // setting counts.
    int mode = (pl.device_kind == 0 && dev_any_input_enabled()) ? 1 : pl.pad_mode;
    if (PSXModControllerPolicyFn cb = g_mod_controller_policy[0].callback) {
        const u32 m = mode == 2 ? 2u : 1u;
        const PSXModControllerPolicyQuery q = {48,   1,    0,    m,    m,    0,   (~w & 0x00F0u) ? 1u : 0u,
                                               w,    0x80, 0x80, 0x80, 0x80};
        mode = policy_answer(cb(&q), mode, 1);
    }
    PsxPadSample pad;
    neutral(&pad);
    pad.buttons = w;
    pad.valid = 1;
    if (mode == 1) {
        // An analog pad also gets its first stick from the d-pad bits. The word 0xFFDF, right
        // pressed, gives 255 and 0x80; with opposite directions held, right beats left and down
        // beats up.
        const bool up = !(w & 0x0010), right = !(w & 0x0020), down = !(w & 0x0040), left = !(w & 0x0080);
        pad.stick[0] = right ? 255 : (left ? 0 : 0x80);
        pad.stick[1] = down ? 255 : (up ? 0 : 0x80);
        pad.type = PAD_TYPE_ANALOG;
    } else {
        pad.type = PAD_TYPE_DIGITAL;
    }
    if (pl.wheel) pad.type = PAD_TYPE_JOGCON;
    psx_pad_apply_to_sio(0, &pad);
    note_pad(0, pad);
}

// A negative word means no override.
void apply_input_override_port2(int word) {
    if (word >= 0) {
        s_port2_driven = true;
        // A pad that is already connected keeps its type; only an empty port is given a digital
        // one.
        if (!sio_get_pad_connected(1)) {
            sio_set_pad_connected(1, 1);
            sio_set_pad_type(1, PAD_TYPE_DIGITAL, 0x80, 0x80, 0x80, 0x80);
        }
        sio_set_pad_state_slot(1, static_cast<u16>(word));
    } else if (s_port2_driven) {
        // Sent once when the override ends, otherwise the last forced buttons would stay held. The
        // port remains connected.
        sio_set_pad_state_slot(1, 0xFFFF);
        s_port2_driven = false;
    }
}

// A forced word replaces all sampling for this frame: it goes to port 1 and the resolver is not
// run for either port. Otherwise each local pad passes through the resolver and is handed to the
// serial port.
void sample_pad_into_sio(int override_word) {
    u16 mash = 0;
    // An explicit word goes first, and the self-check is then not even asked for its own.
    if (override_word >= 0 || psx_selfcheck_mash_override(&mash)) {
        psx_local_mouse_reset();
        apply_input_override_to_sio(override_word >= 0 ? override_word : mash);
        return;
    }
    // Keeps the loop within the two player slots: 0 still samples one port, 4 samples two.
    const u32 count = static_cast<u32>(std::clamp(g_offline_pad_count, 1, 2));
    // Taken once before the loop so that both ports are noted under the same tick.
    const u32 sim_tick = psx_start_consumer_offline_frame();
    for (u32 port = 0; port < count; ++port) {
        PsxPadSample pad{};
        // A port the resolver gives no sample for is skipped, with nothing applied and nothing
        // recorded.
        if (!pad_ext_resolve(&k_pad_ext_host_ops, port, &pad)) continue;
        // In live mode the type belongs to the serial port, so the sample only updates the input;
        // in the other case it is applied as a whole.
        if (live_pad_mode(port)) {
            psx_pad_update_input(port, &pad);
        } else {
            psx_pad_apply_to_sio(port, &pad);
        }
        note_pad(port, pad);
        if (psx_start_consumer_enabled()) psx_start_consumer_note(static_cast<int>(port), sim_tick, pad.buttons);
        if (psx_start_bisect_enabled() && (port % 2) == 0) {
            // Start is bit 3, active low; the port's value is negative while nothing is connected.
            const i32 sio = sio_get_pad_buttons_slot(port);
            psx_start_bisect_log("offline", static_cast<u32>(s_frame_count), (pad.buttons & 0x0008) == 0, -1, -1,
                                 sio < 0 ? -1 : (sio & 0x0008) == 0, 0, 0, 0);
        }
    }
}

namespace {
// The lowest byte comes first: 0x80FF0040 unpacks to 0x40, 0x00, 0xFF, 0x80.
void unpack_sticks(u32 packed, u8 out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<u8>(packed >> (8 * i));
}
}  // namespace

// Gathers the debug overrides into one value for apply_pad_debug_frame. Both packed words start as
// centred sticks, so an observer that writes nothing leaves them neutral.
PadDebugFrame pad_debug_frame_read(int port1_word) {
    PadDebugFrame f{};
    f.port1_word = port1_word;
    u32 packed = 0x80808080u;
    f.has_sticks = debug_observers().axis_override(&packed);
    unpack_sticks(packed, f.sticks);
    f.pad_type = debug_observers().pad_type_override();
    f.connected[0] = debug_observers().pad_connected_override(0);
    f.connected[1] = debug_observers().pad_connected_override(1);
    u32 host_packed = 0x80808080u;
    f.host_layer = debug_observers().host_pad(&f.host_buttons, &host_packed, nullptr, nullptr);
    unpack_sticks(host_packed, f.host_sticks);
    return f;
}

void apply_pad_debug_frame(const PadDebugFrame& f) {
    for (u32 port = 0; port < 2; ++port)
        if (f.connected[port] >= 0) sio_set_pad_connected(port, f.connected[port]);
    // Connection changes have already been made. A port 1 word alone is not enough to go on;
    // sticks, a type or a host layer must be present.
    if (!f.has_sticks && f.pad_type < 0 && !f.host_layer) return;
    // Port 1 as sampling left it, with the forced parts laid over.
    PsxPadSample pad{};
    const i32 now = sio_get_pad_buttons_slot(0);
    // The forced word is preferred, then the port's present buttons; a negative reading means no
    // pad there and counts as nothing pressed.
    pad.buttons = f.port1_word >= 0 ? static_cast<u16>(f.port1_word) : now < 0 ? 0xFFFF : static_cast<u16>(now);
    sio_get_pad_sticks(0, pad.stick);
    pad.type = sio_get_pad_analog(0);
    if (f.host_layer) {
        // The host layer can add presses but not release any, whereas its sticks replace the
        // present ones.
        pad.buttons &= f.host_buttons;
        for (int i = 0; i < 4; ++i) pad.stick[i] = f.host_sticks[i];
    }
    // Later steps win: forced sticks replace the host layer's and make the pad analog, and a
    // forced type below may still change that.
    if (f.has_sticks) {
        for (int i = 0; i < 4; ++i) pad.stick[i] = f.sticks[i];
        pad.type = PAD_TYPE_ANALOG;
    }
    if (f.pad_type >= 0) pad.type = static_cast<u8>(f.pad_type);
    pad.valid = 1;
    psx_pad_apply_to_sio(0, &pad);
    note_pad(0, pad);
}

// Pass a negative word when no override is in force, as reader_may_read does. All reasons are
// evaluated on each call, so the guard's expiry is handled here even when another reason already
// applies.
int local_mouse_live(int override_word) {
    // Every reason the local mouse may not act now; live only when none holds.
    const u32 reasons[11] = {
        override_word >= 0,
        g_headless != 0,
        psx_netplay_active() != 0,
        psx_netplay_is_resimulating() != 0,
        psx_selfcheck_input_locked() != 0,
        psx_selfcheck_resim_active() != 0,
        g_psx_render_pass_active != 0,
        savestate_menu_open != 0,
        psx_rewind_is_open() != 0,
        pad_ext_guard_active(nullptr, 0) != 0,
        psx_host_ui_capture_active() != 0,
    };
    return pad_ext_live(reasons);
}

namespace {

// The profile last asserted for a port in live mode.
struct Presented {
    i32 kind = -1;
    i32 wheel = 0;  // wheel flag plus one
    i32 instance = -1;
    bool valid = false;
};
// Lets assert_player_profile tell a new device from the one already presented.
Presented s_presented[2];

}  // namespace

// The pad the guest sees follows player p's device: in live mode once per device, else the
// profile and the pad type the device and the mods ask for.
void assert_player_profile(int p) {
    if (p < 0 || p > 1) return;
    const u32 port = static_cast<u32>(p);
    const PlayerInput& pl = g_players[p];
    // Developer input reads every device into port 1's pad, which must then be there.
    const int force = (p == 0 && dev_any_input_enabled()) ? 1 : 0;
    if (live_pad_mode(port)) {
        Presented& pr = s_presented[p];
        // Without this early return each call would put the pad back to digital and undo a mode
        // chosen by the game or the player. The instance is compared too, so swapping one gamepad
        // for another of the same kind counts as a new device.
        if (pr.valid && pr.kind == pl.device_kind && pr.wheel == pl.wheel + 1 && pr.instance == pl.instance_id) return;
        pr = {pl.device_kind, pl.wheel + 1, pl.instance_id, true};
        assert_sio_pad_profile(port, force);
        // A new device starts from a fresh controller state, not from the mode left by the
        // previous one.
        sio_reset_dualshock(port);
        return;
    }
    // Forgets the live profile, so a later return to live mode asserts it again even for the same
    // device.
    s_presented[p].valid = false;
    const int mode = assert_sio_pad_profile(port, force);
    // A plugin's transform names the type first, then a wheel, then the resolved mode.
    int type = mod_services().pad_transform_initial_type(port);
    if (type < 0) type = pl.wheel ? PAD_TYPE_JOGCON : (mode == 1 ? PAD_TYPE_ANALOG : PAD_TYPE_DIGITAL);
    // Analog and wheel pads must accept configuration, even if the profile asserted just before
    // said otherwise.
    if (type == PAD_TYPE_ANALOG || type == PAD_TYPE_JOGCON) sio_set_pad_config_capable(port, 1);
    sio_set_pad_type(port, static_cast<u8>(type), 0x80, 0x80, 0x80, 0x80);
}
