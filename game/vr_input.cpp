// The VR controllers on the pad. The game scales its analog sticks through a response curve with a
// dead band; the gameplay map inverts that curve so that stick deflection maps linearly onto the
// game's own speed.
#include "game/vr_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/engine_map.h"
#include "game/osrv_digests.h"
#include "game/vr_diagnostic_state.h"
#include "game/vr_settings.h"
#include "psx_mod_plugin.h"
#include "runtime/common/env.h"
#include "runtime/xr/psx_openxr.h"

namespace {

// Raw values up to this far from the centre count as rest. Around 128 that is 91 to 165, so 90 and
// 166 are the first values that move anything.
constexpr i32 k_dead_band = 37;

// What is kept from one poll to the next. vr_input_reset() puts back these defaults, and the mode
// of -1 equals no real mode, so the first poll that gets as far as choosing one logs it.
struct InputState {
    int mode = -1;  // 0 single-player, 1 multiplayer, 2 menu
    // Each flag keeps a message from being printed on every poll. The guard flag is cleared once a
    // layout is recognised again, so a later failure is reported anew; the callback flag stays set
    // until the reset.
    bool callback_reported = false, guard_reported = false;
    u32 tuning_polls = 0;
    bool camera_trigger = false;
};
InputState s;

u32 rd(u32 address) { return psx_mod_read_word(address); }

// NaN passes through unchanged, because both comparisons inside the clamp are false, so callers
// test isfinite() on the result. Infinity becomes 1 or -1.
double clamp1(double v) { return std::clamp(v, -1.0, 1.0); }

// A bit counts only if the runtime also marks that button active; a stale bit of an inactive
// button is ignored.
bool button(const PsxOpenXrInput& in, int hand, u32 bit) {
    return (in.buttons[hand] & in.buttons_active[hand] & (1u << bit)) != 0;
}
// A pull counts from 0.55 up to 1.0. NaN fails both comparisons, and a value above 1 is treated as
// invalid, not as a full pull.
bool analog_pressed(u32 active, float value) { return active && value >= 0.55f && value <= 1.0f; }
bool trigger(const PsxOpenXrInput& in, int hand) { return analog_pressed(in.trigger_active[hand], in.trigger[hand]); }
bool squeeze(const PsxOpenXrInput& in, int hand) { return analog_pressed(in.squeeze_active[hand], in.squeeze[hand]); }

// Curve magnitude of a raw value beyond the dead band (side -1 below the centre, +1 above).
u32 magnitude(const VrAxisTables::Axis& a, const u8* curve, u32 raw) {
    const i32 c = static_cast<i32>(a.centre), r = static_cast<i32>(raw);
    if (r < c - k_dead_band) {
        // The scale is a fixed-point factor with 8 fraction bits. Raw 28 with centre 128 and scale
        // 256 gives index 100; raw 0 with scale 512 gives 256, which is held at 127, the curve's
        // last entry.
        const u64 i = (static_cast<u64>(c - r) * a.negative_scale) >> 8;
        return curve[std::min<u64>(i, 127)];
    }
    if (r > c + k_dead_band) {
        const u64 i = (static_cast<u64>(r - c) * a.positive_scale) >> 8;
        return curve[std::min<u64>(i, 127)];
    }
    return 0;
}

bool gameplay_map(const PsxOpenXrInput* input, double d, double turn_gain, const VrAxisTables* tables,
                  bool right_stick_moves, bool squeeze_is_r2, PSXModControllerState* out) {
    if (!out) return false;
    // The pad is made neutral before anything can fail. Missing or unfocused input is then a
    // success with nothing pressed, which releases whatever was held before.
    vr_pad_neutral(out);
    if (!input || input->size != sizeof(PsxOpenXrInput) || !input->focused) return true;
    const PsxOpenXrInput& in = *input;
    u32 pressed = 0;
    if (trigger(in, 1)) pressed |= k_pad_cross;
    if (squeeze_is_r2 && squeeze(in, 1)) pressed |= k_pad_r2;
    if (button(in, 1, 0)) pressed |= k_pad_square;
    if (button(in, 1, 1)) pressed |= k_pad_circle;
    if (button(in, 0, 0)) pressed |= k_pad_square;
    if (button(in, 1, 3)) pressed |= k_pad_l2;
    if (button(in, 0, 3)) pressed |= k_pad_triangle;
    if (button(in, 0, 2)) pressed |= k_pad_start;
    // Pad bits are low while pressed, so the collected set is inverted and cut to 16 bits. This is
    // stored before the checks below, so a refusal leaves the buttons filled in and the sticks
    // centred.
    out->buttons = ~pressed & 0xFFFFu;

    // A dead zone below 1 keeps the divisions by 1 - d further down from dividing by zero.
    if (!std::isfinite(d) || d < 0.0 || d >= 1.0) return false;
    if (!std::isfinite(turn_gain) || turn_gain < 0.0 || turn_gain > 2.0) return false;
    if (!osrv_vr_axis_tables_valid(tables)) return false;
    // While the right squeeze acts as R2 both sticks stay centred; only the buttons go through.
    if (squeeze_is_r2 && squeeze(in, 1)) return true;

    double forward = 0.0;
    bool moved = false;
    if (in.active[0]) {
        const double x = in.stick[0][0], y = in.stick[0][1];
        const double len = std::hypot(x, y);
        if (std::isfinite(len) && len > d) {
            // The dead zone is radial and the rest is stretched to start at 0. With d = 0.2 a
            // length of 0.6 becomes (0.6 - 0.2) / 0.8 = 0.5. Limiting the length to 1 keeps a
            // diagonal from being faster than a straight push.
            const double scale = (std::min(len, 1.0) - d) / (1.0 - d);
            out->rx = inverse_axis(tables, 2, scale * x / len);
            // The controller's y grows upwards while the pad's raw value falls, so forward is
            // negative from here on.
            forward = -y * scale / len;
            moved = true;
        }
        if (!in.active[1]) {
            out->ly = inverse_axis(tables, 1, forward);
            return true;
        }
    }
    if (in.active[1]) {
        const double x = clamp1(in.stick[1][0]);
        double turn = 0.0;
        if (std::isfinite(x) && std::fabs(x) > d) turn = std::copysign((std::fabs(x) - d) / (1.0 - d), x);
        // A gain above 1 can take the product past full deflection: 0.8 with gain 2 gives 1.6.
        // inverse_axis() limits it to 1.
        out->lx = inverse_axis(tables, 0, turn * turn_gain);
        if (right_stick_moves) {
            const double y = clamp1(in.stick[1][1]);
            if (std::isfinite(y) && std::fabs(y) > d) {
                const double e = (std::fabs(y) - d) / (1.0 - d);
                // The right stick takes over walking only when it is pushed further than the left
                // one; on a tie the left one keeps it. Sideways movement stays with the left stick
                // either way.
                if (e > std::fabs(forward)) {
                    forward = -std::copysign(e, y);
                    out->ly = inverse_axis(tables, 1, forward);
                    return true;
                }
            }
        }
    }
    // Without left stick movement `ly` keeps the 128 from the neutral pad.
    if (moved) out->ly = inverse_axis(tables, 1, forward);
    return true;
}

// ---- The game's control layout ----

struct LayoutConstants {
    // What identifies one mode's control code and where its data lies. The code ranges are start
    // and end, the end not included; `bindings` and `companion` are nine words each, and `curve`
    // is 128 bytes.
    const char* code_names[2];
    u32 code_ranges[2][2];
    u32 bindings, companion;
    u32 curve;
};
constexpr LayoutConstants k_layout[2] = {
    {{"sp input layout", "sp input layout tail"},
     {{0x80083C6Cu, 0x80083DB0u}, {0x80083DB0u, 0x80083E04u}},
     0x800C4AA8u,
     0x800C4AD0u,
     0x800AB12Cu},
    {{"mp input layout", "mp input layout tail"},
     {{0x800799E4u, 0x80079B28u}, {0x80079B28u, 0x80079B7Cu}},
     0x800C0ED0u,
     0x800C0F20u,
     0x800A458Cu},
};
constexpr u32 k_binding_words[2][9] = {
    {0x40, 0x10, 0x20, 0x01, 0x80, 0x80, 0x800, 0x200, 2},  // set A
    {0x40, 0x10, 0x20, 0x01, 0x80, 0x80, 0x800, 0x003, 2},  // set B
};
// Not zero selects set B. The word is also the start of descriptor 1 at set A's base, which serves
// axis 2 and has to be 0 there, so the two conditions agree.
constexpr u32 k_sp_config_word = 0x800C47F0u;
constexpr u32 k_mp_axis_base = 0x800C0BF0u, k_mp_axis_ready = 0x800A4578u;
constexpr u32 k_sp_axis_base[2] = {0x800C47C8u, 0x800C4868u};
constexpr u32 k_descriptor_bytes = 40;
constexpr u32 k_axis_kind[3] = {2, 3, 0};
// Where each axis has its descriptor within the set. In single-player set A, axis 0 is descriptor
// 3 and so lies at 0x800C47C8 + 3 * 40 = 0x800C4840. Multiplayer uses the set A order with its own
// base.
constexpr u32 k_descriptor_index[2][3] = {{3, 0, 1}, {1, 0, 3}};  // set A, set B

}  // namespace

// The neutral pad and the fallbacks of inverse_axis() use 128 as rest, so no other centre is
// accepted. The upper limit of 65535 keeps curve value times gain, at most 255 * 65535, inside 32
// bits.
bool osrv_vr_axis_tables_valid(const VrAxisTables* t) {
    if (!t) return false;
    for (const auto& a : t->axis) {
        if (a.centre != 128) return false;
        for (u32 v : {a.negative_scale, a.positive_scale, a.gain})
            if (v < 1 || v > 65535) return false;
    }
    return true;
}

// The game's own response to a raw value: curve magnitude times gain, negative below the centre. A
// magnitude of 50 with gain 16 gives -800 on the low side and 800 on the high side.
i32 osrv_vr_analog_response(const VrAxisTables* t, u32 axis, u32 raw) {
    if (!t || axis >= 3 || raw >= 256) return 0;
    const VrAxisTables::Axis& a = t->axis[axis];
    const i64 m = magnitude(a, t->curve, raw);
    const i64 v = static_cast<i32>(raw) < static_cast<i32>(a.centre) ? -m : m;
    return static_cast<i32>(v * static_cast<i64>(a.gain));
}

// Finds the raw value whose response comes closest to the fraction `x` of full speed. The curve is
// searched and not solved, because it is a table that can repeat or skip magnitudes.
u32 inverse_axis(const VrAxisTables* t, u32 axis, double x) {
    if (!std::isfinite(x)) return 128;
    x = clamp1(x);
    if (x == 0.0 || !t || axis >= 3) return 128;
    const VrAxisTables::Axis& a = t->axis[axis];
    const i32 c = static_cast<i32>(a.centre);
    bool below[256] = {}, above[256] = {};
    // Marks the magnitudes each side can reach, with centre 128 from raw 0..90 and 166..255. Only
    // those found on both sides are used, so that equal deflections left and right give equal
    // speed.
    for (i32 r = 0; r <= c - k_dead_band - 1 && r < 256; ++r) below[magnitude(a, t->curve, static_cast<u32>(r))] = true;
    for (i32 r = std::max(c + k_dead_band + 1, 0); r < 256; ++r) above[magnitude(a, t->curve, static_cast<u32>(r))] = true;
    int largest = -1;
    // Full deflection means the largest shared magnitude. If one side reaches 120 and the other
    // stops at 100, with 100 reachable on both, full speed is 100 in both directions.
    for (int m = 255; m >= 0 && largest < 0; --m)
        if (below[m] && above[m]) largest = m;
    if (largest <= 0) return 128;
    const double target = std::fabs(x) * largest;
    int chosen = -1;
    double best = target;  // nearer than the target's own distance from 0
    for (int m = 0; m < 256; ++m) {
        if (!below[m] || !above[m]) continue;
        const double dist = std::fabs(m - target);
        // Starting from the distance to 0 lets rest win a tie. If 10 is the only shared magnitude,
        // x = 0.5 aims at 5, which is no nearer to 10 than to 0, and the stick stays centred.
        // Between two magnitudes equally near, the smaller one wins.
        if (dist < best) {
            best = dist;
            chosen = m;
        }
    }
    if (chosen < 0) return 128;
    const i64 want = (x > 0 ? 1 : -1) * static_cast<i64>(chosen) * a.gain;
    u32 result = 128;
    int nearest = 1 << 30;
    for (u32 r = 0; r < 256; ++r) {
        // The magnitude was reached on both sides, so some raw value gives exactly this response.
        // Where the curve repeats it, the one nearest the centre is taken.
        if (osrv_vr_analog_response(t, axis, r) != want) continue;
        const int dist = std::abs(static_cast<int>(r) - 128);
        if (dist < nearest) {
            nearest = dist;
            result = r;
        }
    }
    return result;
}

void vr_pad_neutral(PSXModControllerState* out) {
    if (!out) return;
    *out = PSXModControllerState{28, 0xFFFFu, 128, 128, 128, 128, 1};
}

bool osrv_vr_gameplay_input_map(const PsxOpenXrInput* input, double dead_zone, double turn_gain,
                                const VrAxisTables* tables, bool right_stick_moves, bool squeeze_is_r2,
                                PSXModControllerState* out) {
    return gameplay_map(input, dead_zone, turn_gain, tables, right_stick_moves, squeeze_is_r2, out);
}

bool osrv_vr_camera_input_map(const PsxOpenXrInput* input, double dead_zone, double turn_gain,
                              const VrAxisTables* tables, bool right_stick_moves, bool squeeze_is_r2,
                              PSXModControllerState* out) {
    return gameplay_map(input, dead_zone, turn_gain, tables, right_stick_moves, squeeze_is_r2, out);
}

// Here the right squeeze is never R2, so it neither presses that button nor holds the sticks
// still.
bool osrv_vr_input_map(const PsxOpenXrInput* input, double dead_zone, double turn_gain, const VrAxisTables* tables,
                       bool right_stick_moves, PSXModControllerState* out) {
    return gameplay_map(input, dead_zone, turn_gain, tables, right_stick_moves, false, out);
}

bool osrv_vr_menu_input_map(const PsxOpenXrInput* input, double d, PSXModControllerState* out) {
    if (!out) return false;
    vr_pad_neutral(out);
    // The dead zone is checked before the input, so a bad one is refused even when there is no
    // focus.
    if (!std::isfinite(d) || d < 0.0 || d >= 1.0) return false;
    if (!input || input->size != sizeof(PsxOpenXrInput) || !input->focused) return true;
    const PsxOpenXrInput& in = *input;
    u32 pressed = 0;
    if (button(in, 1, 0)) pressed |= k_pad_cross;
    if (button(in, 1, 1)) pressed |= k_pad_triangle;
    if (button(in, 0, 2)) pressed |= k_pad_start;
    if (trigger(in, 1)) pressed |= k_pad_cross;
    if (in.active[0]) {
        // A direction needs at least 0.55 of deflection, or more if the dead zone is larger: 0.2
        // gives 0.55 and 0.7 gives 0.7. Each axis is judged alone, so a diagonal presses two
        // directions.
        const double t = std::max(d, 0.55);
        const double x = in.stick[0][0], y = in.stick[0][1];
        if (std::isfinite(x)) {
            if (clamp1(x) > t) pressed |= k_pad_right;
            if (clamp1(x) < -t) pressed |= k_pad_left;
        }
        if (std::isfinite(y)) {
            if (clamp1(y) > t) pressed |= k_pad_up;
            if (clamp1(y) < -t) pressed |= k_pad_down;
        }
    }
    out->buttons = ~pressed & 0xFFFFu;
    return true;
}

// Reads the axis tables out of the running game, but only after its code and bindings match what
// the map was written for. The result is built in a local copy, so a refusal leaves the caller's
// tables as they were.
bool vr_read_control_layout(u32 mode, VrAxisTables* tables) {
    if (mode > 1 || !tables) return false;
    const LayoutConstants& k = k_layout[mode];
    // The digests come first, because the fixed addresses below mean something only if this very
    // code is loaded.
    for (int i = 0; i < 2; ++i)
        if (!osrv_digest_matches(k.code_names[i], k.code_ranges[i][0], k.code_ranges[i][1] - k.code_ranges[i][0]))
            return false;
    const bool set_b = mode == 0 && rd(k_sp_config_word) != 0;
    for (u32 i = 0; i < 9; ++i)
        if (rd(k.bindings + 4 * i) != k_binding_words[set_b][i] || rd(k.companion + 4 * i) != 0) return false;
    u32 base = k_sp_axis_base[set_b];
    if (mode == 1) {
        if (rd(k_mp_axis_ready) == 0) return false;
        base = k_mp_axis_base;
    }
    VrAxisTables t{};
    for (u32 axis = 0; axis < 3; ++axis) {
        const u32 at = base + k_descriptor_index[set_b][axis] * k_descriptor_bytes;
        if (rd(at) != k_axis_kind[axis] || rd(at + 36) != 0) return false;
        // The gain is stored with 8 fraction bits, which are dropped: 0x1000 becomes 16. Anything
        // below 0x100 becomes 0 and is refused by the validity check below.
        t.axis[axis] = {psx_mod_read_byte(at + 14), rd(at + 20), rd(at + 24), rd(at + 32) >> 8};
    }
    for (u32 i = 0; i < 128; ++i) t.curve[i] = static_cast<u8>(psx_mod_read_byte(k.curve + i));
    if (!osrv_vr_axis_tables_valid(&t)) return false;
    *tables = t;
    return true;
}

// Called for each poll of the pad. Returns 1 with `out` filled in, or 0 when it has no pad state
// to offer.
int vr_controller_source(PSXModControllerState* out) {
    VrDiagnosticState& g = vr_state();
    psx_mod_counter_add("osrv.vr.input.callback", 1);
    // The tuning file is read on every sixteenth poll only; the counter goes up even on polls that
    // return early below.
    if (++s.tuning_polls % 16 == 0 &&
        osrv_vr_camera_tuning_read(psx_env_str("OSRV_VR_CAMERA_TUNING_FILE"), g.camera_offset))
        psx_mod_counter_add("osrv.vr.camera.offset_file_apply", 1);
    // While a stereo pair is in progress no input is taken, and the mode and scope state stay as
    // they are.
    if (g.pair_active) {
        psx_mod_counter_add("osrv.vr.input.render_blocked", 1);
        return 0;
    }
    PsxOpenXrInput in{};
    in.size = sizeof in;
    const int have = psx_mod_openxr_input(&in);
    if (!s.callback_reported) {
        s.callback_reported = true;
        std::printf("osrv-vr-input: callback stereo=0 input=%d\n", have);
    }
    if (!have) {
        g.scope_active = false;
        return 0;
    }
    if (!in.focused) psx_mod_counter_add("osrv.vr.input.focus_lost", 1);

    VrMpInputSnapshot mp{};
    const bool multiplayer = vr_mp_input_snapshot(&mp);
    const u32 sp_player = rd(0x800AA17Cu);
    const u32 mp_player = multiplayer ? mp.local_player : 0;
    int mode = 0;
    // The menu map wins over both game modes, so a paused multiplayer game is steered like a menu
    // too.
    if ((g.pause_menu && vr_native_paused(multiplayer ? 1 : 0)) || g.native_surface == 1)
        mode = 2;
    else if (multiplayer)
        mode = 1;
    static const char* const k_mode_names[3] = {"sp", "mp", "menu"};
    static const char* const k_mode_counters[3] = {"osrv.vr.input.mode.sp", "osrv.vr.input.mode.mp",
                                                   "osrv.vr.input.mode.menu"};
    psx_mod_counter_add(k_mode_counters[mode], 1);
    if (mode != s.mode) {
        s.mode = mode;
        std::printf("osrv-vr-input: mode=%s mp_player=0x%08X sp_player=0x%08X current=0x%08X\n", k_mode_names[mode],
                    mp_player, sp_player, mode == 1 ? mp_player : mode == 0 ? sp_player : 0u);
    }
    // A single-player pointer above 0x801FFBFF gets the menu map as well, before anything is read
    // through it.
    if (mode == 2 || (mode == 0 && sp_player > 0x801FFBFFu)) {
        g.scope_active = false;
        s.camera_trigger = false;
        return osrv_vr_menu_input_map(&in, g.move_deadzone, out) ? 1 : 0;
    }

    VrAxisTables tables{};
    if (!vr_read_control_layout(static_cast<u32>(mode), &tables)) {
        g.scope_active = false;
        s.camera_trigger = false;
        psx_mod_counter_add("osrv.vr.input.guard_fallback", 1);
        if (!s.guard_reported) {
            s.guard_reported = true;
            std::printf("osrv-vr-input: unsupported code/control layout; gameplay source neutral (select native "
                        "Config. 2)\n");
        }
        return 0;
    }
    s.guard_reported = false;

    bool squeeze_is_r2 = false;
    // Both states are dropped on every gameplay poll and set again only if their conditions still
    // hold, so letting go or changing the item ends them at once.
    g.scope_active = false;
    s.camera_trigger = false;
    // The item byte is used only while this field points at the player's own block at +0x3FC.
    if (mode == 0 && rd(sp_player + 0x39C) == sp_player + 0x3FC) {
        const u32 item = psx_mod_read_byte(sp_player + 0x459);
        g.scope_active = item == 5 && in.focused && squeeze(in, 1);
        // With item 7 the right squeeze becomes R2, which makes the map hold both sticks centred
        // for as long as it is squeezed.
        if (item == 7) {
            squeeze_is_r2 = true;
            s.camera_trigger = trigger(in, 1);
        }
    }
    // Holding the left squeeze is what lets the right stick walk as well as turn.
    return osrv_vr_gameplay_input_map(&in, g.move_deadzone, g.turn_gain, &tables, squeeze(in, 0), squeeze_is_r2,
                                      out)
               ? 1
               : 0;
}

u32 vr_controller_mode(const PSXModControllerPolicyQuery*) { return 1; }

// The answer is from the last gameplay or menu poll, not a fresh reading of the trigger.
bool vr_input_camera_trigger_firing() { return s.camera_trigger; }

void vr_input_reset() { s = InputState{}; }

int vr_movement_install() {
    vr_input_reset();
    // The steps run in this order and the first failure skips the rest. The source is then
    // unregistered, so the caller gets 0 with no callback left in place.
    const bool ok = psx_mod_set_controller_mode_override(0, 1) &&
                    psx_mod_set_controller_presentation_policy(0, vr_controller_mode, 1, 1) &&
                    psx_mod_set_controller_source(0, vr_controller_source);
    if (!ok) psx_mod_set_controller_source(0, nullptr);
    return ok ? 1 : 0;
}
