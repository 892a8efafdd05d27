// The host side of the plugin pad merge: the ten operations the sampler hands to the plugin
// host's resolver, and the two read-only plugin calls on the local pad.
#include <SDL.h>

#include <algorithm>

#include "runtime/bus/video_timing.h"
#include "runtime/devices/sio.h"
#include "runtime/frame/host_frame.h"
#include "runtime/frame/pad_sampling.h"
#include "runtime/host/debug_observers.h"
#include "runtime/host/keybinds.h"
#include "runtime/host/local_mouse.h"
#include "runtime/host/mod_services.h"
#include "runtime/host/pad_ext_resolve.h"
#include "runtime/host/player_devices.h"
#include "runtime/netplay/netplay.h"

namespace {

// Buttons are active low, so all ones means nothing pressed, and 0x80 is a centred stick. Type and
// validity are left as they are, which lets callers blank the input without changing what kind of
// pad is presented.
void set_neutral(PsxPadSample* pad) {
    pad->buttons = 0xFFFF;
    pad->stick[0] = pad->stick[1] = pad->stick[2] = pad->stick[3] = 0x80;
}

bool on_tap_without_analog(u32 port) { return sio_pad_on_multitap(port) && !sio_get_multitap_analog(); }

// Saturates instead of wrapping: 300 becomes 255, where a plain cast would give 44.
u8 stick_byte(u32 v) { return static_cast<u8>(std::min<u32>(v, 255)); }

// The pad with its sticks reported, taken by the local capture's device read for the host frame
// of the pad transform that follows it in the same merge: the pad is read once per port and frame.
PsxPadSample s_host_view[2];
// A stored view may be used only while its ready flag is set and its frame number equals the
// current one.
bool s_host_view_ready[2] = {false, false};
u64 s_host_view_frame[2] = {0, 0};

// Besides the pad asked for, this keeps a second view with sticks for op_host_pad. Under the guard
// no second view is requested, so ready stays false and stale input cannot be picked up.
int op_capture_local(void*, u32 port, PsxPadSample* pad, int guard) {
    if (!pad) return 0;
    // The two-entry arrays have no room for further ports, so these take the path that stores
    // nothing.
    if (port > 1) return capture_pad_slot_view(port, pad, guard, 0);
    const int ok = capture_pad_slot_views(port, pad, guard, 0, guard ? nullptr : &s_host_view[port]);
    s_host_view_ready[port] = ok && !guard;
    s_host_view_frame[port] = s_frame_count;
    return ok;
}

int op_source_sample(void*, u32 port, PSXModControllerState* state, int* release) {
    return mod_services().controller_source_sample(port, state, release);
}

// Gives the port back to the player's own device: the profile is asserted again, and the pad is
// neutral but valid for this sample, with its type taken from the returned mode.
int op_source_release(void*, u32 port, PsxPadSample* pad) {
    const int mode = assert_sio_pad_profile(port, (port == 0 && dev_any_input_enabled()) ? 1 : 0);
    if (pad) {
        set_neutral(pad);
        pad->valid = 1;
        pad->type = mode == 1 ? PAD_TYPE_ANALOG : PAD_TYPE_DIGITAL;
    }
    return mode;
}

void op_source_resolve(void*, u32 port, const PSXModControllerState* state, int guard, PsxPadSample* pad) {
    if (!state || !pad || port > 1) return;
    const u8 sticks[4] = {stick_byte(state->lx), stick_byte(state->ly), stick_byte(state->rx), stick_byte(state->ry)};
    // A source that reports itself unplugged still fills in its buttons and sticks, but the sample
    // is marked invalid and the port is disconnected. No policy is asked and the guard plays no
    // part.
    if (!mod_services().controller_source_connected(port)) {
        pad->buttons = static_cast<u16>(state->buttons);
        for (int i = 0; i < 4; ++i) pad->stick[i] = sticks[i];
        pad->valid = 0;
        pad->type = state->analog ? PAD_TYPE_ANALOG : PAD_TYPE_DIGITAL;
        sio_set_pad_connected(port, 0);
        return;
    }
    const PlayerInput& pl = g_players[port];
    for (int i = 0; i < 4; ++i) pad->stick[i] = sticks[i];
    pad->valid = 1;
    const bool tap = on_tap_without_analog(port);
    // Precedence for the mode: a multitap without analog support forces digital, then a plugin's
    // override beats the player's setting. A source that is not analog forces digital over both.
    int mode = tap ? 2 : pl.pad_mode;
    if (!tap && g_mod_controller_mode_override[port] >= 0) mode = g_mod_controller_mode_override[port];
    if (!state->analog) mode = 2;
    const PadSources sources{pl.device_kind != 0, true, port == 0 && dev_any_input_enabled() != 0};
    const int res = controller_policy_resolve_mode(port, port + 1, mode, sources, &pl, pad->buttons, sticks);
    // Sticks are centred whenever the pad ends up digital, so a deflection cannot linger in a
    // sample whose type has no sticks.
    if (!state->analog || tap || res != 1) {
        pad->type = PAD_TYPE_DIGITAL;
        pad->stick[0] = pad->stick[1] = pad->stick[2] = pad->stick[3] = 0x80;
    } else {
        pad->type = PAD_TYPE_ANALOG;
    }
    // Blanking comes after the mode is resolved, so the type stays what it would be without the
    // guard and only the input disappears.
    if (guard) set_neutral(pad);
    sio_set_pad_connected(port, 1);
    const PsxModControllerPolicy& policy = g_mod_controller_policy[port];
    sio_set_pad_config_capable(port, policy.callback ? policy.config_capable : (state->analog && mode != 2 ? 1 : 0));
}

void op_mouse_reset(void*) { psx_local_mouse_reset(); }

void op_mouse_fold(void*, int valid, int type, u16* buttons, u8* rx, u8* ry) {
    psx_local_mouse_pad(valid != 0, type != 0, buttons, rx, ry);
}

// Maps 0..32767 to 0..255 with rounding; 16383 is half the divisor. For example 16384 gives
// 4194303 / 32767 = 128. The early returns keep negative readings and full scale out of the
// division.
u8 trigger_byte(int v) {
    if (v <= 0) return 0;
    if (v >= 32767) return 255;
    return static_cast<u8>((v * 255 + 16383) / 32767);
}

// Flag 1 means a gamepad is present, 2 that it has a left trigger and 4 a right one, so a trigger
// value of 0 can be told from a missing trigger. Each output pointer may be null.
void op_host_extras(void*, u32 port, u32* flags, u8* l2, u8* r2) {
    u32 f = 0;
    u8 a = 0, b = 0;
    if (port <= 1 && g_players[port].device_kind == 2 && g_players[port].gamepad) {
        SDL_GameController* pad = g_players[port].gamepad;
        f |= 1;
        if (SDL_GameControllerHasAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT)) {
            f |= 2;
            a = trigger_byte(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
        }
        if (SDL_GameControllerHasAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)) {
            f |= 4;
            b = trigger_byte(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
        }
    }
    if (flags) *flags = f;
    if (l2) *l2 = a;
    if (r2) *r2 = b;
}

int op_pad_transform(void*, u32 port, const PSXModPadFrame* frame, PSXModPadOutput* host_out,
                     PSXModPadOutput* out) {
    return mod_services().pad_transform_run(port, frame, host_out, out);
}

// Returns 0 when the port has no pad to read, in which case neither output is written.
int op_host_pad(void*, u32 port, u16* buttons, u8 sticks[4]) {
    if (port > 1) return 0;
    PsxPadSample pad{};
    if (s_host_view_ready[port] && s_host_view_frame[port] == s_frame_count) {
        pad = s_host_view[port];
        // The stored view serves one call; another call in the same frame reads the devices
        // afresh.
        s_host_view_ready[port] = false;
    } else if (!capture_pad_slot_view(port, &pad, 0, 1)) {
        return 0;
    }
    if (buttons) *buttons = pad.buttons;
    if (sticks)
        for (int i = 0; i < 4; ++i) sticks[i] = pad.stick[i];
    return 1;
}

// The size has to be restored after the wipe, because psx_mod_read_digital_pad refuses a reader
// whose size does not match.
void clear_reader(PsxModDigitalPadReader* st) {
    *st = PsxModDigitalPadReader{};
    st->struct_size = sizeof(PsxModDigitalPadReader);
}

// The press history describes the plain digital pad, so reading is refused as soon as anything
// else could shape port 1: injected input, a second pad, the mouse, a multitap, or a plugin's
// source, policy, mode or transform. The -1 stands for "no override word".
bool reader_may_read(u32 flags) {
    return !s_digital_pad_injected_frame && flags == 0 && !debug_observers().input_override_active() &&
           std::clamp(g_offline_pad_count, 1, 2) == 1 && local_mouse_live(-1) && !psx_local_mouse_installed() &&
           !sio_get_multitap() && !mod_services().controller_source_present(0) && !g_mod_controller_policy[0].callback &&
           g_mod_controller_mode_override[0] < 0 && mod_services().pad_transform_initial_type(0) < 0;
}

}  // namespace

// The extern is needed because a const object at namespace scope otherwise has internal linkage.
// The entries are positional and must follow the order of the structure's fields.
extern const PadExtHostOps k_pad_ext_host_ops = {
    nullptr,           pad_ext_guard_active, op_capture_local, op_source_sample, op_source_release,
    op_source_resolve, op_mouse_reset,       op_mouse_fold,    op_host_extras,   op_pad_transform,
    op_host_pad,
};

int psx_mod_read_local_pad_sticks(u32 player, u8 out[4]) {
    if (!out) return 0;
    // Centred before the remaining checks, so a refused call still leaves usable values in the
    // buffer.
    out[0] = out[1] = out[2] = out[3] = 0x80;
    if (player > 1 || psx_netplay_active() || psx_netplay_is_resimulating()) return 0;
    const PlayerInput& pl = g_players[player];
    const u8* keys = psx_host_keyboard_state();
    const bool has = pl.device_kind == 1 || (pl.device_kind == 2 && pl.gamepad);
    if (!has) {
        // Without a device of its own only the first player can be served, and only with developer
        // input on: the keyboard's sticks first, then those of the controllers.
        if (player != 0 || !dev_any_input_enabled()) return 0;
        psx_keybinds_sticks(keys, 1, out);
        dev_any_controller_sticks(out);
        return 1;
    }
    if (pl.device_kind == 1) {
        psx_keybinds_sticks(keys, static_cast<int>(player) + 1, out);
    } else {
        pad_sticks_for(&pl, out);
    }
    return 1;
}

// Port 1's digital buttons such that a press that starts and ends within one frame is still
// reported once. A pending press is taken when it is reported pressed, so a held button stays
// pressed; a further pending press first shows one released frame.
int psx_mod_read_digital_pad(u32 flags, PsxModDigitalPadReader* st, u32 buttons, u32* result) {
    if (!st || st->struct_size != sizeof(PsxModDigitalPadReader) || !result) return 0;
    PadInputHistory rec{};
    // A refusal also wipes the reader's history, so the first read after it starts from a new
    // baseline and does not replay presses made in between.
    if (!reader_may_read(flags) || !sio_get_resolved_digital_pad(0, &rec)) {
        clear_reader(st);
        return 0;
    }
    const u64 frame = s_frame_count;
    const u32 current = ~rec.pressed_mask & 0xFFFFu;  // active low
    if (st->valid && st->history_id == rec.generation) {
        // Asking again within a frame repeats the answer, so one pending press is not consumed
        // twice.
        if (st->frame == frame) {
            *result = st->last_word;
            return 1;
        }
        // The history is trusted only across consecutive frames and while no button would hold
        // more than 4 pending presses. With 1 pending, 3 new presses pass and 4 do not. The sums
        // use 64 bits so that large counts cannot overflow.
        bool plausible = frame == st->frame + 1;
        for (int k = 0; plausible && k < 16; ++k) {
            const i64 old_c = st->counts[k], new_c = rec.press_counts[k];
            plausible = new_c >= old_c && new_c - old_c <= 4 && old_c - new_c + 4 >= st->pending[k];
        }
        if (plausible) {
            u32 word = st->last_word;
            // Example: two taps within one frame, button already up, give pending 2. This frame
            // reports pressed and leaves 1, the next reports released, the one after reports
            // pressed and leaves 0, then it is released again.
            for (int k = 0; k < 16; ++k) {
                const u32 bit = 1u << k;
                st->pending[k] += static_cast<i32>(rec.press_counts[k]) - st->counts[k];
                st->counts[k] = static_cast<i32>(rec.press_counts[k]);
                const bool held = !(current & bit);
                if (word & bit) {  // reported released
                    if (st->pending[k] > 0 || held) {
                        word &= ~bit;
                        if (st->pending[k] > 0) --st->pending[k];
                    }
                } else if (st->pending[k] > 0 || !held) {  // reported pressed
                    word |= bit;
                }
            }
            st->last_word = word & 0xFFFFu;
            st->frame = frame;
            *result = st->last_word;
            return 1;
        }
    }
    // First read, another history, a skipped frame or implausible counts: the current counts and
    // the caller's buttons become the baseline. The result is not written, and the 0 tells the
    // caller so.
    st->history_id = rec.generation;
    for (int k = 0; k < 16; ++k) {
        st->counts[k] = static_cast<i32>(rec.press_counts[k]);
        st->pending[k] = 0;
    }
    st->last_word = buttons & 0xFFFFu;
    st->valid = 1;
    st->frame = frame;
    return 0;
}
