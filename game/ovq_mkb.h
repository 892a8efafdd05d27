// The mouse-and-keyboard aiming plugin "osrv.input.mouse-keyboard": the callbacks its
// registration attaches to host events, guest functions and guest instructions, the pad
// transform and the local mouse policy it installs, and its state.
#pragma once

#include "game/ovq_mkb_input.h"
#include "game/ovq_mkb_settings.h"
#include "psx_types.h"

struct CPUState;
struct PSXModPadFrame;
struct PSXModPadOutput;
struct PSXModPadTransform;
struct PSXModMouseEvent;
struct PSXModMouseSample;
struct PSXModMousePolicy;
struct PsxKeybindRecord;

namespace ovq_mkb {

constexpr const char* k_plugin_id = "osrv.input.mouse-keyboard";

void activate();
void deactivate();
void restored();
void input_context();
int sensitivity_changed(const char* option, const char* value);

int precise_view(CPUState* cpu, u32 address);
int prepared_pitch(CPUState* cpu, u32 address);
void direct_camera(CPUState* cpu, u32 address);
void weapon_update(CPUState* cpu, u32 address);

void selected_weapon(CPUState* cpu, u32 address);
void sniper_controls(CPUState* cpu, u32 address);
void firearm_focal(CPUState* cpu, u32 address);
void tighten_reticle(CPUState* cpu, u32 address);
void center_aim_target(CPUState* cpu, u32 address);
void precise_shot(CPUState* cpu, u32 address);
void scoped_origin(CPUState* cpu, u32 address);
void direct_adjust(CPUState* cpu, u32 address);
void native_reticle(CPUState* cpu, u32 address);

// The pad transform of player 0 and the local mouse policy's callbacks.
int gameplay_pad(const PSXModPadFrame* frame, PSXModPadOutput* output, const PSXModPadTransform* transform,
                 u32 player);
u32 mouse_eligible(u32 state);
void mouse_event(const PSXModMouseEvent* event);
void mouse_sample(u64 time_ns, PSXModMouseSample* sample);

// The player's input block while the plugin may own the player (the pause word aside), the
// camera actor that follows that player, and the mounted gun the player is on; 0 for none.
u32 owned_player_input();
u32 owned_camera(u32 player);
u32 mounted_gun(u32 input);

struct State {
    u32 active = 0;
    i32 mouse_captured = 0;
    OsrvMkbMouse mouse;
    double mouse_gain = 0.5;
    double scoped_gain = 0.4;
    double aimed_zoom = 1.25;
    double zoom_amount = 0;
    i32 zoom_held = 0;
    i32 wheel_steps = 0;  // -16..16, positive: next weapon
    double wheel_remainder = 0;
    i32 cycle_held[2] = {0, 0};  // next, previous
    i32 selecting_slot = -1;
    i32 requested_slot = -1;
    i32 mouse_strafe = 128;
    u32 reticle_stack = 0;
    u32 direct_player = 0;
    u32 prepared_camera = 0;
    u32 prepared_result = 0;
    u32 preparing = 0;
    i32 profile_context = -1;  // 0 gameplay, 1 menu, -1 none
    OsrvMkbBindingRow bindings[k_mkb_actions] = {};
    OsrvMkbLauncherSettings launcher = {};
};
State& state();

// The host calls activation makes, replaceable so tests can have each one refused.
struct HostCalls {
    int (*controller_mode)(u32 player, u32 mode);
    int (*pad_transform)(u32 player, const PSXModPadTransform* transform);
    int (*mouse_policy)(const PSXModMousePolicy* policy);
    int (*persistent_capture)(u32 on);
    int (*session_player)(int player, const PsxKeybindRecord* record);
};
extern const HostCalls k_host_calls;
void set_host_calls_for_tests(const HostCalls* calls);  // null: the host's own

// The guest code ranges the hooks check, as named rows of the digest table, and the row that
// holds the free-swivel gun's model signature.
struct CodeRange {
    const char* name;
    u32 begin, end;  // end exclusive
};
extern const CodeRange k_code_ranges[];
extern const int k_code_range_count;
inline constexpr const char* k_free_swivel_row = "mkb free-swivel model";

}  // namespace ovq_mkb
