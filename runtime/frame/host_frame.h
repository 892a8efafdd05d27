// The host frame: what the host does at every guest vblank, from the GPU's vblank callback.
#pragma once

#include <vector>

#include "psx_types.h"
#include "runtime/bus/video_timing.h"  // s_frame_count: guest frames, advanced by every body call

struct HostFrameResult {
    i32 netplay;         // a netplay session was active at the end of the body
    i32 skip_pacing;     // the outer callback must not pace this frame
    i32 port1_override;  // the debug server's port-1 pad word, -1 when none
};

extern u8 s_digital_pad_injected_frame;

// The pad hotkeys and the buttons they claim are the hotkeys' (runtime/host/hotkeys.h); the
// save-state menu's state is the menu's (runtime/savestate/savestate_menu.h).
extern bool runtime_menu_chord_was;
extern bool s_render_thread_tried;
extern std::vector<void (*)()> mod_frame_hooks;

// Session switches the frame reads (the video ones are the video settings':
// runtime/host/host_video_settings.h; the pad count is the player devices').
extern int g_low_latency_input;

void sdl_vblank_present();
void sdl_vblank_present_body(HostFrameResult* result);
void present_session_reset();
// Whether the frame paces and samples the pads again after pacing: only offline, that is with no
// netplay session and no self-check replay (which shows nothing and need not run at the guest's
// rate).
bool host_frame_offline(bool netplay, bool selfcheck_resim);
// Appends a plugin frame hook to the host frame's list (null ignored).
void mod_register_frame_hook(void (*hook)());

// Player 1's claim step: the claim mask of the four pad hotkeys (chords and disallowed hotkeys
// claim nothing; rewind only while enabled and not blocked) latched against the pressed mask.
u32 host_pad_hotkey_claim_mask(const i32 hotkeys[4], u32 allowed, bool rewind_claimable);
void host_update_p1_claims(u32 claim, u32 pressed);

// The aspect the adaptive view chooses for a W × H window (max N:D, 0:0 = no limit).
void host_adaptive_aspect(int w, int h, int max_num, int max_den, int* num, int* den);
// The body's adaptive-view step: the window's aspect (narrowed to what the GPU limit allows for
// the display's wide surface in native-wide mode) handed to the renderers when it changed.
void host_apply_adaptive_view();
