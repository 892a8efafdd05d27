// Pad sampling into the serial port: which pad type each port presents, the host's Analog
// button ("live" mode), plugin mode overrides and presentation policies, the merge of keyboard,
// gamepad and developer input into one sample per port, and the host side of the plugin pad
// merge with its two read-only plugin calls.
#pragma once

#include "psx_mod_plugin.h"
#include "psx_types.h"

struct PsxPadSample;
struct PlayerInput;
struct PadExtHostOps;

// Handed to a presentation policy; the callback answers 1 (present analog) or 2 (digital).
struct PSXModControllerPolicyQuery {
    u32 struct_size;  // 48
    u32 player;       // 1-based
    u32 port;         // 0-based
    u32 mode;         // 2 when the presented mode is 2, else 1
    u32 mode_again;
    u32 left_stick_active;
    u32 dpad_active;
    u32 buttons;
    u32 lx, ly, rx, ry;
};
static_assert(sizeof(PSXModControllerPolicyQuery) == 48);
using PSXModControllerPolicyFn = u32 (*)(const PSXModControllerPolicyQuery* query);

struct PsxModControllerPolicy {
    PSXModControllerPolicyFn callback;  // null: none
    i32 initial_mode;                   // 1 analog, 2 digital
    i32 config_capable;                 // 0/1
};
extern PsxModControllerPolicy g_mod_controller_policy[2];
// A mod's controller mode per player: -1 none, 1 or 2.
extern i32 g_mod_controller_mode_override[2];
// No mod forces a mode any more (a new session): the overrides and the mods layer's modes go.
void psx_mod_controller_mode_overrides_clear();

// Which inputs feed a policy query.
struct PadSources {
    bool device;    // the player's own device
    bool keyboard;  // the player's keyboard bindings
    bool every;     // every connected gamepad (developer input)
};

void sample_pad_into_sio(int override_word);
// What the debug server forces on the pads this frame beside the button words (-1 / 0: nothing).
struct PadDebugFrame {
    int port1_word;             // the port-1 button word handed to sampling, -1 none
    int has_sticks;             // stick override: port 1 presents these sticks
    u8 sticks[4];
    int pad_type;               // port-1 pad type, -1 automatic
    int connected[2];           // per port, -1 automatic
    int host_layer;             // host pad laid over port 1: its buttons pressed too, its sticks
    u16 host_buttons;
    u8 host_sticks[4];
};
// The debug server's readers for this frame.
PadDebugFrame pad_debug_frame_read(int port1_word);
// Applies them over what sampling put into the serial port; nothing when none is set.
void apply_pad_debug_frame(const PadDebugFrame& f);
void apply_input_override_to_sio(int word);
void apply_input_override_port2(int word);
int live_pad_mode(u32 port);
int assert_sio_pad_profile(u32 port, int force_connected);  // the effective mode
void toggle_live_pad_mode(u32 port);
// Player p's device changed: the pad the guest sees follows it (the frame services' slot).
void assert_player_profile(int p);
// (The plugin calls psx_mod_set_controller_mode_override and
// psx_mod_set_controller_presentation_policy are psx_mod_plugin.h's.)
int controller_policy_resolve_mode(u32 port, u32 player, int mode, PadSources sources, const PlayerInput* pl,
                                   i32 buttons, const u8 sticks[4]);
int capture_pad_slot_view(u32 port, PsxPadSample* pad, int neutral, int report_sticks);
// The same, with the pad as the same device read shows it with its sticks reported in
// `with_sticks` (when not null): the pad transform's host frame, read once per port and frame.
int capture_pad_slot_views(u32 port, PsxPadSample* pad, int neutral, int report_sticks,
                           PsxPadSample* with_sticks);
int capture_pad_slot_exclusive(u32 port, PsxPadSample* pad, u32 slot);
// The host's operations handed to the plugin host's pad merge.
extern const PadExtHostOps k_pad_ext_host_ops;
// The save-state input guard: deadlines passed are cleared.
int pad_ext_guard_active(void* ctx, u32 port);
// Whether the local mouse may drive the pad this frame, against the debug server's override word
// (-1 when none): not headless, no netplay or self-check input, no render pass, no menu, rewind
// panel, guard or captured UI.
int local_mouse_live(int override_word);
// The save-state input guard: SDL millisecond deadlines (0 = none) the session sets after
// save-state and menu actions; while one runs the game gets no pad input.
extern u64 g_savestate_input_guard_min_until;
extern u64 g_savestate_input_guard_max_until;

// Plugin calls.
int psx_mod_read_local_pad_sticks(u32 player, u8 out[4]);

// Plugin-owned reader state of psx_mod_read_digital_pad, 152 bytes.
struct PsxModDigitalPadReader {
    u32 struct_size;  // 152
    u32 history_id;
    u32 last_word;
    u32 valid;
    u64 frame;
    i32 counts[16];
    i32 pending[16];
};
static_assert(sizeof(PsxModDigitalPadReader) == 152);
int psx_mod_read_digital_pad(u32 flags, PsxModDigitalPadReader* state, u32 buttons, u32* result);
