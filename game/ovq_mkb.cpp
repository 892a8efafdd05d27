/*
 * Lets keyboard and mouse play the game by hooking guest code at fixed addresses, while buttons
 * and movement still go through the emulated pad. Host events fill one shared State with mouse
 * motion, wheel steps and held actions; the hooks later consume it and write angles, zoom, weapon
 * slot and shot data into guest registers and RAM. A hook first proves that it has the expected
 * player, registers and call site, and checks the digest of the guest code it relies on before
 * changing anything. The camera hook leads: it records the player it turned, and the pitch, view
 * and stick hooks act only for that player. activate must succeed before the hooks do anything,
 * and a capture-started event must follow before the mouse takes effect.
 */
#include "game/ovq_mkb.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "game/osrv_digests.h"
#include "game/osrv_digests_setup.h"
#include "psx_cpu.h"
#include "psx_game_services.h"
#include "psx_host_input.h"
#include "psx_mod_plugin.h"
#include "runtime/common/host_paths.h"
#include "runtime/common/log.h"
#include "runtime/xr/openxr.h"

namespace ovq_mkb {

// Range rows, in the order of Range below.
const CodeRange k_code_ranges[] = {
    {"mkb mounted gun player", 0x80088B7Cu, 0x80089100u},
    {"mkb mounted gun actor", 0x8006806Cu, 0x8006874Cu},
    {"mkb camera update", 0x8004A744u, 0x8004A92Cu},
    {"mkb weapon update", 0x800892C8u, 0x8008A1E8u},
    {"mkb player aim", 0x8008D81Cu, 0x8008E874u},
    {"mkb pitch preparation", 0x8008AD04u, 0x8008AE34u},
    {"mkb weapon visible", 0x8008AB84u, 0x8008ACE4u},
    {"mkb weapon select", 0x800891ACu, 0x800892C8u},
    {"mkb scope walk", 0x80087790u, 0x8008784Cu},
    {"mkb scope flags", 0x8008EAF0u, 0x8008F9F4u},
    {"mkb reticle", 0x8008C124u, 0x8008C620u},
    {"mkb view", 0x8004C2BCu, 0x8004C50Cu},
    {"mkb view tail", 0x8004C50Cu, 0x8004C710u},
    {"mkb precise shot", 0x80076C28u, 0x80076D2Cu},
    {"mkb shot origin", 0x8004815Cu, 0x80048238u},
};
const int k_code_range_count = static_cast<int>(std::size(k_code_ranges));

// Hands out the same name, start and length that code_matches later asks for, so a table built
// from this list answers those checks. The end address is exclusive: "mkb camera update" has
// length 0x8004A92C - 0x8004A744 = 0x1E8 bytes.
void guarded_ranges(std::vector<OsrvGuardedRange>* out) {
    for (const CodeRange& r : k_code_ranges) out->push_back({r.name, r.begin, r.end - r.begin});
}

const HostCalls k_host_calls = {psx_mod_set_controller_mode_override, psx_mod_set_pad_transform,
                                psx_mod_set_local_mouse_policy, psx_mod_set_local_mouse_persistent_capture,
                                psx_keybinds_set_session_player};

// The one state shared by host callbacks and guest hooks, constructed on first use.
State& state() {
    static State s;
    return s;
}

namespace {

// Each value is an index into k_code_ranges. Insert or move an entry in both places together, or a
// hook will check the digest of some other function.
enum Range {
    k_mounted_player,
    k_mounted_actor,
    k_camera_update,
    k_weapon_update,
    k_player_aim,
    k_pitch_preparation,
    k_weapon_visible,
    k_weapon_select,
    k_scope_walk,
    k_scope_flags,
    k_reticle,
    k_view,
    k_view_tail,
    k_precise_shot,
    k_shot_origin,
};

// Points at the real host functions unless a test swaps in its own set.
const HostCalls* s_host = &k_host_calls;

// Guest words the game keeps its objects in.
constexpr u32 k_player_pointer = 0x800AA17Cu;
constexpr u32 k_camera_pointer = 0x800AA160u;
constexpr u32 k_alternate_player = 0x800A3608u;
constexpr u32 k_pause_word = 0x800A70F0u;
constexpr u32 k_menu_state = 0x800A5110u;
constexpr u32 k_gameplay_word = 0x800A0480u;
constexpr u32 k_actor_table = 0x800AA1A0u;
constexpr u32 k_slot_count = 0x800AB5B4u;
constexpr u32 k_slot_weapons = 0x800ABAD4u;
constexpr u32 k_weapon_flags = 0x800AB636u;

// Entry points of guest functions come first; the three names ending in _return are the return
// addresses a hook expects in ra, which tie it to one call site.
constexpr u32 k_camera_function = 0x8004A744u;
constexpr u32 k_view_function = 0x8004C2BCu;
constexpr u32 k_weapon_function = 0x800892C8u;
constexpr u32 k_select_function = 0x800891ACu;
constexpr u32 k_pitch_function = 0x8008AD04u;
constexpr u32 k_mounted_update = 0x80088B7Cu;
constexpr u32 k_gun_update = 0x8006806Cu;
constexpr u32 k_actor_return = 0x800784DCu;
constexpr u32 k_pitch_return = 0x8008F9C8u;
constexpr u32 k_view_return = 0x8004C5B8u;

// MIPS register numbers, used as indexes into CPUState::gpr.
constexpr int k_v0 = 2, k_v1 = 3, k_a0 = 4, k_a1 = 5, k_a2 = 6, k_t0 = 8, k_s0 = 16, k_s1 = 17, k_s2 = 18,
              k_s3 = 19, k_s4 = 20, k_s6 = 22, k_sp = 29, k_fp = 30, k_ra = 31;

constexpr u32 k_input_scope = 0x20u;
constexpr u32 k_input_mounted = 0x4000u;
constexpr int k_player_session = 1;  // the host's numbering of player 0's key profile
// Mouse buttons share one number space with keys in the host's control calls. Key codes stay below
// 512, so button 1 is control 513 and button 5 is 517.
constexpr i32 k_mouse_control = 512;

u32 rw(u32 a) { return psx_mod_read_word(a); }
i32 rws(u32 a) { return static_cast<i32>(psx_mod_read_word(a)); }
// The cast to i16 extends the sign, so a stored 0xFFFF reads as -1.
i32 rhs(u32 a) { return static_cast<i16>(psx_mod_read_half(a)); }
u32 rb(u32 a) { return psx_mod_read_byte(a); }
void count(const char* name) { psx_mod_counter_add(name, 1); }

// The digest is taken over guest RAM at each call, so a hook stops acting once other code occupies
// the range. With no table loaded this is false for every range.
bool code_matches(Range r) {
    const CodeRange& c = k_code_ranges[r];
    return osrv_digest_matches(c.name, c.begin, c.end - c.begin);
}

// Accepts word-aligned addresses from 0x800B0000 to 0x801FC000 with the default bound. The
// subtraction is unsigned, so anything lower, null included, wraps to a large number and fails the
// same comparison. This must pass before a pointer read from guest memory is followed.
bool valid_actor(u32 p, u32 bound = 0x14C000u) { return p - 0x800B0000u <= bound && (p & 3u) == 0; }
// The alignment and range test runs first, so the kind word at +8 is read only through a plausible
// pointer.
bool valid_kind(u32 p, u32 kind) { return valid_actor(p) && rw(p + 8) == kind; }
bool paused() { return rw(k_pause_word) != 0; }
bool render_pass() { return psx_render_pass_active() != 0; }
// Masking out bit 1 accepts weapons 5 and 7 and nothing else in a byte.
bool scoped(u32 weapon) { return (weapon & 0xFDu) == 5; }

// This player has its input block at +0x400, where the normal one has it at +0x3FC. While it is
// present the plugin does not claim the player.
bool alternate_player_present() {
    const u32 q = rw(k_alternate_player);
    return valid_kind(q, 1) && rw(q + 0x39C) == q + 0x400;
}

bool player_valid(u32 p) { return valid_kind(p, 1) && rw(p + 0x39C) == p + 0x3FC; }

// An actor-table index: low 16 bits non-zero, bits 9-15 clear.
bool table_actor(u32 index, u32* actor) {
    // Indexes 1 to 511 pass. The upper half of the word is ignored, and 0 means no actor.
    const u32 low = index & 0xFFFFu;
    if (low == 0 || (low & 0xFE00u) != 0) return false;
    *actor = rw(k_actor_table + 4 * low);
    return true;
}

}  // namespace

// The player's input block while the plugin may own the player, else 0 (the pause word aside).
u32 owned_player_input() {
    // These conditions can change between two hooks, so each hook asks again instead of keeping
    // the address. A caller gets the player back by subtracting 0x3FC, and must test for 0 before
    // using that result.
    if (!psx_mod_game_started() || psx_openxr_session_active() || alternate_player_present()) return 0;
    const u32 p = rw(k_player_pointer);
    return player_valid(p) ? p + 0x3FC : 0;
}

// The camera must be of kind 2, point to its own block, run the hooked update function and name
// this player as its owner through the actor table. Any failure gives 0.
u32 owned_camera(u32 player) {
    const u32 c = rw(k_camera_pointer);
    if (!valid_kind(c, 2) || rw(c + 0x39C) != c + 0x3FC || rw(c + 0x380) != k_camera_function) return 0;
    u32 owner = 0;
    return table_actor(rw(c + 0x408), &owner) && owner == player ? c : 0;
}

// The input must be non-zero. The mounted flag alone is not enough: the player and the gun must
// both be running their known update functions, and the gun's word at +0x70 must be set. The
// digests are checked last, after the cheaper tests.
u32 mounted_gun(u32 input) {
    const u32 p = input - 0x3FC;
    if (!(rw(input) & k_input_mounted) || rw(p + 0x380) != k_mounted_update) return 0;
    u32 g = 0;
    if (!table_actor(rw(input + 0x1BC), &g) || !valid_kind(g, 6002) || rw(g + 0x380) != k_gun_update ||
        rw(g + 0x70) == 0)
        return 0;
    return code_matches(k_mounted_player) && code_matches(k_mounted_actor) ? g : 0;
}

namespace {

struct AimLimits {
    i32 centre, limit;
    u32 model;
};

// Finds the yaw range of a mounted gun by following guest pointers, each one checked before it is
// read. On false, out may be partly filled and must not be used.
bool mounted_target(u32 g, AimLimits* out) {
    const u32 holder = rw(g + 0x114);
    if (!valid_actor(holder, 0x14F000u)) return false;
    const u32 model = rw(holder + 8);
    if (!valid_actor(model, 0x14F000u)) return false;
    out->model = model;
    // This row's digest field is compared with the model's first word, not with a hash of a code
    // range. A match sets centre and limit to 0 and takes precedence over the target and rest
    // cases.
    const OsrvDigestRow* swivel = osrv_digests_find(k_free_swivel_row);
    if (swivel && rw(model) == swivel->digest) {
        out->centre = out->limit = 0;
        return true;
    }
    // With a target set, the yaw is centred on the target's own yaw with a limit of 330. Without
    // one, the gun's rest record gives the centre and the limit is 660.
    if (const u32 target = rw(g + 0x84)) {
        if (!valid_actor(target) || !(rw(target + 12) & 0x400000u)) return false;
        out->centre = rws(target + 0x240);
        out->limit = 330;
        return true;
    }
    const u32 rest = rw(g + 0x1C);
    if (!valid_actor(rest, 0x14F000u)) return false;
    const u32 record = rw(rest + 4);
    if (!valid_actor(record, 0x14F000u)) return false;
    // The halfword becomes the upper half of the angle, so 0x0400 gives 0x04000000.
    out->centre = static_cast<i32>(psx_mod_read_half(record + 0x1A) << 16);
    out->limit = 660;
    return true;
}

// The common condition for hooks that act only while the mouse is captured. It refuses during a
// render pass, so such a pass cannot consume or change gameplay state.
bool guard() { return state().active && state().mouse_captured && !render_pass() && !paused(); }

u32 weapon_of(u32 input) { return rb(input + 0x5D); }

// True while a zoom weapon is held in aim with the mouse captured, or on a valid mounted gun,
// where capture is not needed.
bool reticle_aiming(u32 input) {
    const State& s = state();
    if (!input) return false;
    if (s.mouse_captured && !paused() && osrv_mkb_zoom_supported(weapon_of(input)) && s.zoom_held) return true;
    return (rw(input) & k_input_mounted) && mounted_gun(input);
}

// Drops pending mouse motion and the links between camera, pitch and reticle hooks. With
// direct_player at 0, direct_adjust and precise_view leave the game's own result in place until
// direct_camera has run again.
void look_reset() {
    State& s = state();
    osrv_mkb_mouse_reset(&s.mouse);
    s.prepared_camera = s.direct_player = s.preparing = s.reticle_stack = 0;
}

// For both slot fields -1 means none, because slot 0 is a real slot.
void cycle_reset() {
    State& s = state();
    s.wheel_steps = 0;
    s.wheel_remainder = 0;
    s.selecting_slot = s.requested_slot = -1;
    s.cycle_held[0] = s.cycle_held[1] = 0;
}

// Clears what must not survive a change of capture, a load or a deactivation. A strafe of 128 is
// the centred stick. The settings, the bindings, active and mouse_captured are left as they are.
void transient_reset() {
    State& s = state();
    look_reset();
    cycle_reset();
    s.zoom_held = 0;
    s.zoom_amount = 0;
    s.mouse_strafe = 128;
}

// What a deactivation and a failed activation leave: nothing installed but the mouse policy.
void stand_down() {
    State& s = state();
    s.active = 0;
    s.mouse_captured = 0;
    transient_reset();
    psx_mod_set_pad_transform(0, nullptr);
    psx_keybinds_clear_session_players();
    // With no context recorded, the next activation installs the key profile again instead of
    // taking it as already set.
    s.profile_context = -1;
    psx_mod_set_local_mouse_persistent_capture(0);
    psx_mod_set_local_mouse_capture_across_transitions(0);
}

// Turns the integer settings into factors: a sensitivity of 5 becomes 0.5, and an aimed zoom of
// 125 becomes 1.25.
void compute_gains() {
    State& s = state();
    s.mouse_gain = integer_option(&s.launcher, "look_sensitivity", 5, 1, 10) / 10.0;
    s.scoped_gain = integer_option(&s.launcher, "aim_sensitivity", 4, 1, 10) / 10.0;
    s.aimed_zoom = integer_option(&s.launcher, "aimed_zoom", 125, 100, 250) / 100.0;
}

// Context 1 covers menus, pause and the absence of an owned player; context 0 is play.
int current_context() {
    if (!owned_player_input() || paused()) return 1;
    return rw(k_menu_state) == 1 && rw(k_gameplay_word) == 0 ? 1 : 0;
}

// First lifts suppression from each control that is no longer down. With suppress set, it then
// suppresses bound controls that are still held, so one press cannot carry over into a new context
// or binding and must be released first.
void contextual_controls(bool suppress) {
    const u8* keys = psx_host_keyboard_state();
    const u32 mouse = psx_host_mouse_buttons();
    for (i32 code = 1; code < 512; ++code)
        if (!keys || !keys[code]) psx_keybinds_release_control(k_player_session, code);
    // Button b sits in bit b-1 of the mask, so button 3 is tested with 4 and released as control
    // 515.
    for (i32 b = 1; b <= 5; ++b)
        if (!(mouse & (1u << (b - 1)))) psx_keybinds_release_control(k_player_session, k_mouse_control + b);
    if (!suppress) return;
    for (const OsrvMkbBindingRow& row : state().bindings) {
        for (int i = 0; i < row.count; ++i) {
            const OsrvMkbBinding& e = row.entry[i];
            if (e.kind == k_osrv_mkb_bind_key && keys && keys[e.code])
                psx_keybinds_suppress_control(k_player_session, e.code);
            else if (e.kind == k_osrv_mkb_bind_mouse && (mouse & (1u << (e.code - 1))))
                psx_keybinds_suppress_control(k_player_session, k_mouse_control + e.code);
        }
    }
}

// False when the host refused the session key profile.
bool apply_context(int context) {
    State& s = state();
    // Runs even when the context is unchanged, since released controls must be freed on each call.
    // Held ones are suppressed only on a move between two known contexts, not on the first one
    // after activation.
    contextual_controls(s.profile_context >= 0 && s.profile_context != context);
    if (context == s.profile_context) return true;
    static const PsxKeybindRecord k_unbound{};  // no host key stays bound for player 0
    if (!s_host->session_player(k_player_session, &k_unbound)) return false;
    // The context is recorded only after the host accepts the profile, so a refusal is tried again
    // on the next call.
    cycle_reset();
    s.profile_context = context;
    return true;
}

// Held states of the 20 actions, the host's suppressed controls left out.
void action_states(bool held[k_mkb_actions]) {
    u8 copy[512];
    const u8* keys = psx_keybinds_host_keys(psx_host_keyboard_state(), copy);
    const u32 mouse = psx_host_mouse_buttons();
    for (int a = 0; a < k_mkb_actions; ++a) {
        const OsrvMkbBindingRow& row = state().bindings[a];
        held[a] = false;
        // Any one binding of a row is enough, and the loop ends at the first that is held. Wheel
        // bindings never count as held, because mouse_event turns them into steps.
        for (int i = 0; i < row.count && !held[a]; ++i) {
            const OsrvMkbBinding& e = row.entry[i];
            if (e.kind == k_osrv_mkb_bind_key)
                held[a] = !psx_keybinds_control_suppressed(k_player_session, e.code) && keys[e.code];
            else if (e.kind == k_osrv_mkb_bind_mouse)
                held[a] = !psx_keybinds_control_suppressed(k_player_session, k_mouse_control + e.code) &&
                          (mouse & (1u << (e.code - 1)));
        }
    }
}

bool row_has_wheel(int action, i32 direction) {
    const OsrvMkbBindingRow& row = state().bindings[action];
    for (int i = 0; i < row.count; ++i)
        if (row.entry[i].kind == k_osrv_mkb_bind_wheel && row.entry[i].code == direction) return true;
    return false;
}

// Clamping happens while the value is still a double, so the conversion to an integer cannot
// overflow.
i32 clamp_steps(double v) { return static_cast<i32>(std::clamp(v, -16.0, 16.0)); }

// Has static storage so that the pointer given to the host stays valid after activate returns.
const PSXModMousePolicy k_policy = {sizeof(PSXModMousePolicy), 0u, mouse_eligible, mouse_event, mouse_sample};

void rebuild_bindings() {
    State& s = state();
    refresh_bindings(&s.launcher, s.bindings);
}

// The table of guarded code comes from the user's disc; without it the hooks refuse.
void load_digests() {
    // A table that is already loaded is kept. A failed load is only logged, and activation carries
    // on.
    if (osrv_digests_loaded()) return;
    std::string why;
    if (osrv_digests_load_file((exe_dir_from_argv(nullptr) / k_osrv_digests_file).string(), &why)) return;
    psx_log_info("mouse-and-keyboard aiming hooks stay off: no digest table (%s); keyboard and mouse still play "
                 "as a pad (first-run set-up writes the table from your disc)",
                 why.c_str());
}

}  // namespace

// Passing null restores the real host functions.
void set_host_calls_for_tests(const HostCalls* calls) { s_host = calls ? calls : &k_host_calls; }

// ---- Host events ----

void activate() {
    State& s = state();
    if (s.active) return;
    load_launcher_settings(&s.launcher);
    compute_gains();
    rebuild_bindings();
    osrv_mkb_mouse_reset(&s.mouse);
    load_digests();
    // The host calls run in order and stop at the first refusal. active is set only after all of
    // them succeed; otherwise stand_down undoes the partial set-up.
    if (apply_context(current_context())) {
        static const PSXModPadTransform k_pad = {sizeof(PSXModPadTransform), 2u, 1u, gameplay_pad};
        if (s_host->controller_mode(0, 1) && s_host->pad_transform(0, &k_pad) && s_host->mouse_policy(&k_policy) &&
            s_host->persistent_capture(1)) {
            s.active = 1;
            return;
        }
    }
    stand_down();
}

void deactivate() { stand_down(); }

// The host keeps the mouse policy across a load; only its capture ends.
void restored() {
    transient_reset();
    // active stays set, so the hooks work again once the host reports a new capture.
    state().mouse_captured = 0;
}

void input_context() {
    // Nothing is installed while inactive: a failed activation stays undone.
    if (!state().active) return;
    apply_context(current_context());
}

// Returns 1 for an option this plugin uses and 0 for null or any other. The new value is not taken
// from the argument but read through the launcher settings.
int sensitivity_changed(const char* option, const char* /*value*/) {
    if (!option) return 0;
    if (std::strncmp(option, "bind_", 5) == 0) {
        // Called on both sides of the rebuild: first for held controls of the old bindings, then
        // for those of the new ones. The key just pressed to choose a binding therefore does not
        // fire its action.
        contextual_controls(true);
        rebuild_bindings();
        contextual_controls(true);
        cycle_reset();
    } else if (!std::strcmp(option, "look_sensitivity") || !std::strcmp(option, "aim_sensitivity") ||
               !std::strcmp(option, "aimed_zoom")) {
        compute_gains();
    } else {
        return 0;
    }
    look_reset();
    return 1;
}

// ---- Camera ----

void direct_camera(CPUState* cpu, u32 address) {
    State& s = state();
    if (!cpu || address != k_camera_function || !s.active || render_pass() || !s.mouse_captured) return;
    const u32 input = owned_player_input();
    const u32 player = input - 0x3FC;
    const u32 camera = input ? owned_camera(player) : 0;
    const u32 mode = input ? rw(input + 0x1D4) : 0;
    // Only modes 7 to 9 are handled. On any mismatch the pending motion is thrown away, since it
    // would otherwise build up and swing the view in one jump later.
    if (!camera || cpu->gpr[k_a0] != camera || cpu->gpr[k_ra] != k_actor_return || paused() || mode < 7 ||
        mode > 9 || !code_matches(k_camera_update) || !code_matches(k_weapon_update) ||
        !code_matches(k_player_aim) || !code_matches(k_pitch_preparation)) {
        look_reset();
        return;
    }
    // A pitch result left from an earlier update must not answer for this one.
    s.prepared_camera = 0;
    s.direct_player = player;

    const u32 weapon = weapon_of(input);
    double gain = s.mouse_gain;
    // Blends the two sensitivities by the eased zoom and divides by the magnification. With e at
    // 1, a scoped gain of 0.4 and a zoom of 1.25, the gain is 0.4 / 1.25 = 0.32; with e at 0 it is
    // the plain mouse gain.
    if (osrv_mkb_zoom_supported(weapon) && s.zoom_amount > 0) {
        const double e = osrv_mkb_zoom_ease(s.zoom_amount);
        gain = (e * s.scoped_gain + (1 - e) * s.mouse_gain) / (e * (s.aimed_zoom - 1) + 1);
    } else if (scoped(weapon) && (rw(input) & k_input_scope)) {
        // The turn slows as the value at +0xAC grows: 800 halves the scoped gain. The floor of 400
        // keeps the gain from rising above the setting and rules out a division by zero.
        gain = s.scoped_gain * 400 / std::max(rw(input + 0xAC), 400u);
    }
    i32 dx = 0, dy = 0;
    osrv_mkb_mouse_take_scaled(&s.mouse, gain, &dx, &dy);
    const i32 pitch = rws(player + 0x23C);
    i32 new_pitch = 0, new_yaw = 0;
    osrv_mkb_angles(pitch, rws(player + 0x240), dy, dx, &new_pitch, &new_yaw);

    // On a mounted gun the pitch goes through the camera height and is clamped there, so the value
    // from osrv_mkb_angles is only a request.
    const u32 gun = (rw(input) & k_input_mounted) ? mounted_gun(input) : 0;
    if (gun) {
        AimLimits limits;
        if (!mounted_target(gun, &limits)) return look_reset();
        const i32 height = rhs(gun + 0x226) + rhs(limits.model + 0xDC) - rhs(player + 0x21E);
        const i32 old = rws(camera + 0x424);
        i32 new_height = 0, clamped = 0;
        if (!osrv_mkb_mounted_pitch(height, rhs(camera + 0x422), rhs(camera + 0x42A), rw(gun + 0x84) != 0, new_pitch,
                                    &new_height, &clamped))
            return look_reset();
        new_pitch = clamped;
        psx_mod_write_word(camera + 0x424, static_cast<u32>(new_height));
        // The word at +0x418 moves by the same amount as +0x424, which keeps the distance between
        // them. If the height goes from 100 to 130, it rises by 30.
        psx_mod_write_word(camera + 0x418,
                           rw(camera + 0x418) + static_cast<u32>(new_height) - static_cast<u32>(old));
        // Without sideways motion the gun's yaw is left alone. With it, gun, player and input
        // block all receive the same limited yaw.
        if (dx != 0) {
            if (!mounted_target(gun, &limits)) return look_reset();
            new_yaw = osrv_mkb_mounted_yaw(rws(gun + 0x240), limits.centre, dx, limits.limit);
            psx_mod_write_word(gun + 0x240, static_cast<u32>(new_yaw));
        }
        psx_mod_write_word(player + 0x23C, static_cast<u32>(new_pitch));
        psx_mod_write_word(input + 0x184, static_cast<u32>(new_pitch));
        psx_mod_write_word(player + 0x240, static_cast<u32>(new_yaw));
        psx_mod_write_word(input + 0x190, static_cast<u32>(new_yaw));
    } else {
        psx_mod_write_word(player + 0x23C, static_cast<u32>(new_pitch));
        psx_mod_write_word(input + 0x184, static_cast<u32>(new_pitch));
        psx_mod_write_word(player + 0x240, static_cast<u32>(new_yaw));
        psx_mod_write_word(input + 0x190, static_cast<u32>(new_yaw));
        // Modes 7 and 9 need the game's pitch function run for the new angle. Mode 8 and an
        // unchanged pitch skip it, and the game's own call then runs normally.
        if (new_pitch != pitch && (mode == 7 || mode == 9)) {
            const u32 old = rw(camera + 0x424);
            // The call below enters the hooked pitch function with the return address
            // prepared_pitch looks for. This flag keeps that hook from answering the plugin's own
            // call.
            s.preparing = 1;
            s.prepared_result =
                psx_mod_call_guest(cpu, k_pitch_function, k_pitch_return, player, input, camera + 0x3FC, 0);
            s.preparing = 0;
            // The function may have changed +0x424, so +0x418 takes the same difference. The
            // subtraction is unsigned and stays correct when the height falls.
            psx_mod_write_word(camera + 0x418, rw(camera + 0x418) + (rw(camera + 0x424) - old));
            s.prepared_camera = camera;
        }
    }
    count("osrv.mkb.look.update");
    if (dx || dy) count("osrv.mkb.look.motion");
}

// Answers the game's own pitch call with the result direct_camera already obtained, so the
// function does not run twice for one camera update. Player, input, camera block and return
// address must all match; otherwise it returns 0 and sets nothing.
int prepared_pitch(CPUState* cpu, u32 address) {
    State& s = state();
    if (!cpu || address != k_pitch_function || s.preparing || !s.prepared_camera || !s.direct_player) return 0;
    const u32* r = cpu->gpr;
    if (r[k_a0] != s.direct_player || r[k_a1] != s.direct_player + 0x3FC || r[k_a2] != s.prepared_camera + 0x3FC ||
        r[k_ra] != k_pitch_return)
        return 0;
    // The stored result serves one call only.
    s.prepared_camera = 0;
    cpu->gpr[k_v0] = s.prepared_result;
    return 1;
}

// Acts only for the player direct_camera turned, in the same modes 7 to 9.
void direct_adjust(CPUState* cpu, u32 address) {
    const State& s = state();
    if (!cpu || !guard() || !s.direct_player) return;
    const u32 input = owned_player_input();
    if (input != s.direct_player + 0x3FC) return;
    const u32 mode = rw(input + 0x1D4);
    if (mode < 7 || mode > 9) return;
    const u32 p = s.direct_player;
    // At this address the player's current pitch and yaw are copied to +0x580 and +0x58C, so these
    // words agree with the angles the mouse set.
    if (address == 0x8008F984u) {
        if (cpu->gpr[k_s4] != p || cpu->gpr[k_s0] != input || !code_matches(k_scope_flags)) return;
        psx_mod_write_word(p + 0x580, rw(p + 0x23C));
        psx_mod_write_word(p + 0x58C, rw(p + 0x240));
    } else if (cpu->gpr[k_s6] == p && cpu->gpr[k_s3] == input && code_matches(k_player_aim)) {
        cpu->gpr[k_v0] = 0;  // the game's own stick turn stores nothing while the mouse turns
    }
}

// Builds the camera's view matrix from the player's pitch and yaw, and returns 1 with the result
// in v0. A return of 0 leaves guest state untouched. Both view ranges are checked, since the
// replaced function extends over both.
int precise_view(CPUState* cpu, u32 address) {
    const State& s = state();
    if (!cpu || address != k_view_function || !guard()) return 0;
    const u32 input = owned_player_input();
    const u32 player = input - 0x3FC;
    const u32 camera = input ? owned_camera(player) : 0;
    if (!camera || player != s.direct_player || cpu->gpr[k_a0] != camera + 0x4E0 || cpu->gpr[k_a1] != camera ||
        cpu->gpr[k_ra] != k_view_return)
        return 0;
    const u32 mode = rw(input + 0x1D4);
    if (mode < 7 || mode > 9 || (rw(camera + 0x498) & 0x1800u) || !code_matches(k_view) ||
        !code_matches(k_view_tail))
        return 0;
    const i32 position[3] = {rws(camera + 0x220), rws(camera + 0x224), rws(camera + 0x228)};
    i16 matrix[9];
    i32 translation[3];
    cpu->gpr[k_v0] = static_cast<u32>(
        osrv_mkb_view_matrix(rws(player + 0x23C), rws(player + 0x240), position, matrix, translation));
    // Nine halfwords from +0x4FC end at +0x50E. The translation starts at the next word boundary,
    // +0x510, so two bytes between them are not written.
    for (int i = 0; i < 9; ++i) psx_mod_write_half(camera + 0x4FC + 2 * i, static_cast<u16>(matrix[i]));
    for (int i = 0; i < 3; ++i) psx_mod_write_word(camera + 0x510 + 4 * i, static_cast<u32>(translation[i]));
    count("osrv.mkb.view.precise");
    return 1;
}

// ---- Weapons and zoom ----

void weapon_update(CPUState* cpu, u32 address) {
    State& s = state();
    if (!s.active || !cpu || address != k_weapon_function || render_pass()) return;
    const u32 input = owned_player_input();
    if (!input || paused() || cpu->gpr[k_a0] + 0x3FC != input || cpu->gpr[k_ra] != k_actor_return ||
        (s.requested_slot < 0 && s.wheel_steps == 0))
        return;
    const u32 n = rw(k_slot_count);
    const u32 current = rb(input + 0x5C);
    // The local arrays hold eight slots, so a larger count must be refused before they are filled.
    // Pending steps are dropped too, or they would take effect later on some other weapon list.
    if (n < 1 || n > 8 || current >= n || !code_matches(k_weapon_select)) return cycle_reset();
    i32 ammo[8], reserve[8];
    u32 flags[8];
    for (u32 i = 0; i < n; ++i) {
        ammo[i] = rhs(input + 0x5E + 2 * i);
        reserve[i] = rhs(input + 0x6E + 2 * i);
        // Weapon records are 68 bytes apart, so id 3 has its flags at 0x800AB636 + 204 =
        // 0x800AB702. Ids above 17 are refused.
        const u32 id = rb(k_slot_weapons + i);
        if (id > 17) return cycle_reset();
        flags[i] = psx_mod_read_half(k_weapon_flags + 68 * id);
    }
    const int target = osrv_mkb_weapon_slot(ammo, reserve, flags, static_cast<int>(n), static_cast<int>(current),
                                            s.wheel_steps, s.requested_slot);
    // One wheel step is used per call, whether or not it finds a slot, so three notches are spread
    // over three updates. A requested slot is used up first and leaves the wheel steps waiting.
    if (s.requested_slot < 0)
        s.wheel_steps += s.wheel_steps > 0 ? -1 : 1;
    else
        s.requested_slot = -1;
    if (target < 0 || static_cast<u32>(target) == current) return;
    // Read before the guest call, because that call can change the weapon byte; the later
    // weapon_of call reads the new one.
    const u32 old = weapon_of(input);
    const u32 player = input - 0x3FC;
    // Set only around the guest call. Left set, it would make selected_weapon force this slot on
    // the game's own selections too.
    s.selecting_slot = target;
    psx_mod_call_guest(cpu, k_select_function, k_actor_return, player, input, 0, 0);
    s.selecting_slot = -1;
    // When aim stays held while leaving weapon 5 or 7, the triple at +0x220 is copied to +0x494
    // and the one at +0x204 is cleared. If the new weapon supports zoom it starts fully zoomed
    // instead of easing in again.
    if (s.zoom_held && scoped(old)) {
        for (u32 i = 0; i < 3; ++i) {
            psx_mod_write_word(player + 0x494 + 4 * i, rw(player + 0x220 + 4 * i));
            psx_mod_write_word(player + 0x204 + 4 * i, 0);
        }
        count("osrv.mkb.weapon.move.hold");
        if (osrv_mkb_zoom_supported(weapon_of(input))) {
            s.zoom_amount = 1.0;
            count("osrv.mkb.weapon.zoom.hold");
        }
    }
    count("osrv.mkb.weapon.select");
}

// Replaces the slot in v0 inside the select function, but only during the call made by
// weapon_update.
void selected_weapon(CPUState* cpu, u32 /*address*/) {
    const State& s = state();
    if (!cpu || s.selecting_slot < 0) return;
    const u32 input = owned_player_input();
    if (!input || cpu->gpr[k_s1] != input || cpu->gpr[k_s1] != cpu->gpr[k_s2] + 0x3FC) return;
    if (!code_matches(k_weapon_select)) return;
    cpu->gpr[k_v0] = static_cast<u32>(s.selecting_slot);
}

// Serves three addresses for weapons with plugin zoom. The first sets the focal value in the
// weapon update; the other two hand the aim and visibility code the unzoomed 400, so the zoom does
// not alter their behaviour.
void firearm_focal(CPUState* cpu, u32 address) {
    State& s = state();
    if (!cpu || !s.active || render_pass() || !s.mouse_captured || paused()) return;
    const u32 input = owned_player_input();
    if (!input || !osrv_mkb_zoom_supported(weapon_of(input))) return;
    u32* r = cpu->gpr;
    if (address == 0x8008A0E8u) {
        if (r[k_s0] != input || r[k_s1] + 0x3FC != input || r[k_v0] != 400 || !code_matches(k_weapon_update)) return;
        // This is the only place where the zoom advances, one step for each pass through this
        // address.
        s.zoom_amount = osrv_mkb_zoom_step(s.zoom_amount, s.zoom_held != 0);
        // With the ease at 1 and a zoom of 1.25 this gives 500; with the ease at 0 it gives the
        // game's own 400.
        r[k_v0] = static_cast<u32>(std::lround((osrv_mkb_zoom_ease(s.zoom_amount) * (s.aimed_zoom - 1) + 1) * 400));
        if (s.zoom_amount > 0) count("osrv.mkb.firearm.zoom");
    } else if (address == 0x8008D854u) {
        if (r[k_a0] + 0x3FC == input && r[k_s3] == input && code_matches(k_player_aim)) r[k_v0] = 400;
    } else if (address == 0x8008ABACu) {
        if (r[k_s0] != input || r[k_s1] + 0x3FC != input || !code_matches(k_weapon_visible)) return;
        r[k_v1] = 400;
        count("osrv.mkb.firearm.weapon.visible");
    }
}

// Serves the scoped weapons 5 and 7. It passes the address to firearm_focal first, because both
// share 0x8008D854, and returns when the weapon is not a scoped one.
void sniper_controls(CPUState* cpu, u32 address) {
    if (!cpu || !guard()) return;
    firearm_focal(cpu, address);
    const u32 input = owned_player_input();
    if (!input) return;
    const u32 weapon = weapon_of(input);
    if (!scoped(weapon)) return;
    u32* r = cpu->gpr;
    const bool scope_on = (rw(input) & k_input_scope) != 0;
    switch (address) {
    // The expected v0 depends on the weapon, 6 for weapon 7 and 2 for weapon 5. Any other value
    // means the register does not hold what this replacement expects, and it is left alone.
    case 0x800894FCu:
        if (r[k_s1] + 0x3FC != input || r[k_s0] != input || r[k_v0] != (weapon == 7 ? 6u : 2u) ||
            !code_matches(k_scope_walk))
            return;
        r[k_v0] = 7;
        count("osrv.mkb.scope.walk");
        return;
    case 0x8008D854u:
        if (r[k_a0] + 0x3FC == input && r[k_s3] == input && scope_on && code_matches(k_player_aim)) r[k_v0] = 400;
        return;
    // Four points in the aim function, each with its own register to replace. They share one set
    // of checks, and all need the scope flag to be on.
    case 0x8008D9D8u:
    case 0x8008D9E4u:
    case 0x8008DA00u:
    case 0x8008E06Cu:
        if (r[k_s6] + 0x3FC != input || r[k_s3] != input || !scope_on || !code_matches(k_player_aim)) return;
        if (address == 0x8008D9D8u) r[k_a0] = 256;
        if (address == 0x8008D9E4u) r[k_v1] = r[k_v0];
        if (address == 0x8008DA00u) r[k_v0] = 400;
        if (address == 0x8008E06Cu) r[k_s2] = r[k_fp];
        return;
    case 0x8008EB3Cu:
    case 0x8008EB50u:
        // Clears the scope bit in the register only; the flags word in memory is not written here.
        if (r[k_s4] + 0x3FC == input && r[k_s0] == input && code_matches(k_scope_flags)) r[k_v0] &= ~k_input_scope;
        return;
    default: return;
    }
}

// ---- Reticle, aim point and shots ----

void native_reticle(CPUState* cpu, u32 address) {
    State& s = state();
    if (!cpu || !s.active || paused()) return;
    const u32 input = owned_player_input();
    const u32 player = input - 0x3FC;
    if (!input || cpu->gpr[k_a2] != input || cpu->gpr[k_s0] != player) return;
    if ((scoped(weapon_of(input)) && (rw(input) & k_input_scope)) || !code_matches(k_reticle)) return;
    const bool aiming = reticle_aiming(input);
    u32* r = cpu->gpr;
    if (address == 0x8008C1B4u) {
        if (aiming) {
            r[k_v0] |= 0x20u;
            // The guest stack pointer identifies this reticle call. tighten_reticle acts only when
            // it sees the same value, so it cannot touch vertices from another call.
            s.reticle_stack = r[k_sp];
            count("osrv.mkb.reticle.visible");
        } else {
            s.reticle_stack = 0;
            r[k_v0] &= ~0x20u;
        }
    } else if (address == 0x8008C1FCu && !aiming) {
        r[k_v0] = 0;
        count("osrv.mkb.reticle.hidden");
    }
}

// Moves the eight cross vertices the game has just built to the screen centre and draws them
// closer together as the zoom grows.
void tighten_reticle(CPUState* cpu, u32 /*address*/) {
    State& s = state();
    if (!cpu || !s.active || !s.reticle_stack || s.reticle_stack != cpu->gpr[k_sp] || render_pass()) return;
    const u32 input = owned_player_input();
    // Register 22 is s6, the base of the vertex data. The limits are tested without the address
    // segment bits: the last vertex ends at base + 16, so the highest base allowed ends exactly at
    // 0x200000, the end of 2 MiB of RAM.
    const u32 base = cpu->gpr[22];
    if (!reticle_aiming(input) || (base & 3u) || ((base - 0x30u) & 0x1FFFFFFFu) < 0xB0000u ||
        ((base - 0x30u) & 0x1FFFFFFFu) > 0x1FFFC0u || !code_matches(k_reticle))
        return;
    static constexpr i16 k_loose[8][2] = {{0, -12}, {0, -5}, {0, 12}, {0, 5}, {-18, 0}, {-8, 0}, {18, 0}, {8, 0}};
    static constexpr i16 k_tight[8][2] = {{0, -8}, {0, -3}, {0, 8}, {0, 3}, {-12, 0}, {-5, 0}, {12, 0}, {5, 0}};
    // Vertices come in pairs 16 bytes apart: k = 0 is at base - 40, k = 1 at base - 36, k = 2 at
    // base - 24 and k = 7 at base + 12.
    const auto vertex = [base](int k) { return base - 40 + 16 * (k / 2) + 4 * (k % 2); };
    const i32 x0 = static_cast<i16>(cpu->gpr[k_s3]), y0 = static_cast<i16>(cpu->gpr[k_s4]);
    // All eight vertices must match the loose cross around the game's own centre before the first
    // is written, so unknown data is never half overwritten.
    for (int k = 0; k < 8; ++k) {
        const u32 v = vertex(k);
        if (rhs(v) != static_cast<i16>(x0 + k_loose[k][0]) || rhs(v + 2) != static_cast<i16>(y0 + k_loose[k][1]))
            return;
    }
    i16 cx = 0, cy = 0;
    osrv_mkb_screen_centre(psx_mod_display_width(), psx_mod_display_height(), &cx, &cy);
    const double e = osrv_mkb_zoom_ease(s.zoom_amount);
    for (int k = 0; k < 8; ++k) {
        // Moves from loose to tight by e. For k = 4, x goes from -18 to -12, so e = 0.5 gives -18
        // + 3 = -15 from the centre.
        const i32 x = cx + k_loose[k][0] + std::lround(e * (k_tight[k][0] - k_loose[k][0]));
        const i32 y = cy + k_loose[k][1] + std::lround(e * (k_tight[k][1] - k_loose[k][1]));
        psx_mod_write_half(vertex(k), static_cast<u16>(x));
        psx_mod_write_half(vertex(k) + 2, static_cast<u16>(y));
    }
    s.reticle_stack = 0;
    count("osrv.mkb.firearm.reticle.tight");
}

// Replaces the aim point at input + 0x1B0 with one computed from the camera position and the
// player's angles. scoped_origin and precise_shot rely on the same triple, so the shot follows
// this point. A failed computation leaves it unchanged.
void center_aim_target(CPUState* cpu, u32 /*address*/) {
    if (!cpu || !guard()) return;
    const u32 input = owned_player_input();
    if (!input || cpu->gpr[k_s3] != input || !code_matches(k_player_aim)) return;
    const u32 player = input - 0x3FC;
    const u32 camera = owned_camera(player);
    if (!camera) return;
    const i32 origin[3] = {rws(camera + 0x220), rws(camera + 0x224), rws(camera + 0x228)};
    const i32 target[3] = {rws(input + 0x1B0), rws(input + 0x1B4), rws(input + 0x1B8)};
    i32 out[3];
    if (!osrv_mkb_center_target(origin, target, rws(player + 0x23C), rws(player + 0x240), out)) return;
    for (int i = 0; i < 3; ++i) psx_mod_write_word(input + 0x1B0 + 4 * i, static_cast<u32>(out[i]));
    count("osrv.mkb.aim.center");
}

// Makes a shot start at the camera. It runs at three successive instructions, and each pass
// replaces one coordinate.
void scoped_origin(CPUState* cpu, u32 address) {
    if (!cpu || !guard() || address < 0x800481A0u || address > 0x800481A8u) return;
    // Addresses 0x800481A0, A4 and A8 give k = 0, 1 and 2, which select t0, t1 and t2 and the
    // matching camera word.
    const u32 k = (address - 0x800481A0u) / 4;
    const u32 input = owned_player_input();
    if (!input) return;
    const u32 weapon = weapon_of(input);
    const bool scope_shot = scoped(weapon) && (rw(input) & k_input_scope);
    // Applies to a scoped weapon with its scope flag on, or to a zoom weapon as soon as its zoom
    // is above 0.
    if (!scope_shot && !(osrv_mkb_zoom_supported(weapon) && state().zoom_amount > 0)) return;
    const u32* r = cpu->gpr;
    if (r[k_v0] != input || r[k_s1] != input + 0x1B0) return;
    const u32 camera = owned_camera(input - 0x3FC);
    const u32 shooter = r[k_s0];
    if (!camera || !valid_actor(shooter) || r[k_s2] != shooter + 0x220) return;
    const u32 kind = rw(shooter + 8);
    if ((kind != 5105 && kind != 5110 && kind != 5111) || !code_matches(k_shot_origin)) return;
    cpu->gpr[k_t0 + k] = rw(camera + 0x220 + 4 * k);
    // Counted on the first coordinate only, so one shot counts once.
    if (k == 0) count(scope_shot ? "osrv.mkb.scope.origin" : "osrv.mkb.firearm.origin");
}

// For weapon 5 with the scope on, rewrites the shot's rotation matrix so that it points from the
// shot's position to the aim point.
void precise_shot(CPUState* cpu, u32 /*address*/) {
    if (!cpu || !guard()) return;
    const u32 input = owned_player_input();
    if (!input || weapon_of(input) != 5 || !(rw(input) & k_input_scope)) return;
    const u32* r = cpu->gpr;
    const u32 shot = r[k_s0];
    // The stack pointer is range-checked before the frame is read. The saved return address at +68
    // and the saved player at +64 then show that the shot comes from the expected caller and from
    // this player.
    const u32 sp = r[k_sp];
    if (!valid_kind(shot, 5110) || r[k_s1] != shot + 0x354 || sp < 0x800B0000u || sp > 0x801FFF00u ||
        rw(sp + 68) != 0x8004860Cu || rw(sp + 64) + 0x3FC != input || !code_matches(k_precise_shot))
        return;
    const i32 origin[3] = {rws(shot + 0x220), rws(shot + 0x224), rws(shot + 0x228)};
    const i32 target[3] = {rws(input + 0x1B0), rws(input + 0x1B4), rws(input + 0x1B8)};
    i16 m[9];
    if (!osrv_mkb_shot_matrix(origin, target, m)) return;
    for (int i = 0; i < 9; ++i) psx_mod_write_half(shot + 0x354 + 2 * i, static_cast<u16>(m[i]));
    count("osrv.mkb.scope.shot.precise");
}

// ---- Pad transform and mouse policy ----

int gameplay_pad(const PSXModPadFrame* frame, PSXModPadOutput* out, const PSXModPadTransform*, u32) {
    State& s = state();
    // Cleared before any check, so an early return cannot leave aim held.
    s.zoom_held = 0;
    if (!frame || !out || frame->struct_size != sizeof(PSXModPadFrame) ||
        out->struct_size != sizeof(PSXModPadOutput) || psx_openxr_session_active() || alternate_player_present())
        return 0;
    bool held[k_mkb_actions];
    action_states(held);
    const u32 input = owned_player_input();
    // The same test as current_context for menu or pause. Here only the menu actions and pause
    // reach the pad, and zoom, strafe and pending weapon steps are reset.
    if (!input || paused() || (rw(k_menu_state) == 1 && rw(k_gameplay_word) == 0)) {
        s.zoom_amount = 0;
        out->buttons = osrv_mkb_menu_buttons(out->buttons, held[k_mkb_menu_left], held[k_mkb_menu_right],
                                             held[k_mkb_menu_up], held[k_mkb_menu_down], held[k_mkb_menu_confirm],
                                             held[k_mkb_menu_back]) &
                       (held[k_mkb_pause] ? 0xFFF7u : 0xFFFFu);
        s.mouse_strafe = 128;
        cycle_reset();
        if (held[k_mkb_menu_up] || held[k_mkb_menu_down] || held[k_mkb_menu_left] || held[k_mkb_menu_right])
            for (u32& v : out->stick) v = 128;
        return 1;
    }
    static constexpr struct {
        OsrvMkbAction action;
        u32 bit;
    } k_buttons[] = {{k_mkb_fire, 0x4000}, {k_mkb_aim, 0x200},    {k_mkb_reload, 0x8000},   {k_mkb_use, 0x8000},
                     {k_mkb_jump, 0x1000}, {k_mkb_crouch, 0x100}, {k_mkb_pause, 0x0008}, {k_mkb_objectives, 0x0001}};
    for (const auto& b : k_buttons)
        if (held[b.action]) out->buttons &= ~b.bit;

    const bool next = held[k_mkb_next_weapon], prev = held[k_mkb_prev_weapon];
    // cycle_held keeps the previous state, so holding the key gives one step and not one per
    // frame.
    if (next && s.mouse_captured && !s.cycle_held[0]) s.wheel_steps = clamp_steps(s.wheel_steps + 1.0);
    if (prev && s.mouse_captured && !s.cycle_held[1]) s.wheel_steps = clamp_steps(s.wheel_steps - 1.0);
    s.cycle_held[0] = next;
    s.cycle_held[1] = prev;

    u32 x = 128, y = 128;
    osrv_mkb_stick_pair(held[k_mkb_left], held[k_mkb_right], held[k_mkb_forward], held[k_mkb_backward], &x, &y);
    const bool moving = held[k_mkb_left] || held[k_mkb_right] || held[k_mkb_forward] || held[k_mkb_backward];
    const bool on_gun = (rw(input) & k_input_mounted) && mounted_gun(input);
    u32* stick = out->stick;  // left X, left Y, right X, right Y
    // On foot, left and right go to the right stick's X axis and the left stick's X is centred; on
    // a mounted gun it is the other way round.
    if (moving) {
        stick[0] = on_gun ? x : 128;
        stick[2] = on_gun ? 128 : x;
        stick[1] = y;
    }
    // Read after the keys are merged in, so either the pad's own button or the bound key holds the
    // zoom. It must also come before the bit is set again below.
    s.zoom_held = !(out->buttons & 0x200u);
    const u32 weapon = weapon_of(input);
    if (!osrv_mkb_zoom_supported(weapon)) s.zoom_amount = 0;
    // Saved before the right stick is centred below. With the mouse captured, the strafe reaches
    // the host through mouse_sample instead of the pad frame.
    s.mouse_strafe = static_cast<i32>(stick[2]);
    if (!paused() && s.mouse_captured) {
        if (!on_gun) stick[0] = 128;
        if (moving) stick[2] = 128;
    }
    // Releases the aim button for weapons other than 5 and 7, since the plugin does their zoom
    // itself from zoom_held.
    if (!paused() && !scoped(weapon)) out->buttons |= 0x200u;
    return 1;
}

u32 mouse_eligible(u32 buttons) {
    return (buttons & 0x8u) && owned_player_input() && !paused() ? 1 : 0;
}

// Events of another struct size are ignored, because their fields might not lie where this code
// reads them.
void mouse_event(const PSXModMouseEvent* event) {
    State& s = state();
    if (!event || event->struct_size != sizeof(PSXModMouseEvent)) return;
    switch (event->kind) {
    case k_mouse_event_cancel:
    case k_mouse_event_capture_started:
    case k_mouse_event_hold_released:
        transient_reset();
        // Set after the reset, which does not touch this flag. Only a capture start sets it;
        // cancel and hold release both end the capture.
        s.mouse_captured = event->kind == k_mouse_event_capture_started;
        return;
    case k_mouse_event_motion: osrv_mkb_mouse_motion(&s.mouse, event->x, event->y); return;
    case k_mouse_event_wheel: {
        // A NaN or infinity added to the remainder would stay there and spoil every later wheel
        // event.
        if (!s.mouse_captured || !std::isfinite(event->y)) return;
        double whole = 0;
        // Fractions are kept for the next event: three moves of 0.4 add up to 1.2, which gives one
        // step and leaves 0.2.
        s.wheel_remainder = std::modf(event->y + s.wheel_remainder, &whole);
        const i32 direction = whole > 0 ? 1 : -1;
        const double steps = std::min(std::fabs(whole), 32.0);
        // With no whole step yet, direction is -1 but steps is 0, so nothing changes. If both
        // actions are bound to the same direction, both lines run and work against each other.
        if (row_has_wheel(k_mkb_next_weapon, direction)) s.wheel_steps = clamp_steps(s.wheel_steps + steps);
        if (row_has_wheel(k_mkb_prev_weapon, direction)) s.wheel_steps = clamp_steps(s.wheel_steps - steps);
        return;
    }
    default: return;
    }
}

void mouse_sample(u64, PSXModMouseSample* sample) {
    if (!sample || sample->struct_size != sizeof(PSXModMouseSample)) return;
    sample->active = 1;
    // Reports the strafe that gameplay_pad saved, so keyboard strafing still works while the mouse
    // is captured. The vertical axis always stays centred at 128.
    sample->right_x = static_cast<u32>(state().mouse_strafe);
    sample->right_y = 128;
}

}  // namespace ovq_mkb
