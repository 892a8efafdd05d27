// The session's side of a lockstep netplay session: the pause refusal, mod commit variants,
// start failure and soft exit, the admission barrier run before each admitted frame and the
// presentation steps used while it holds. The netplay front end of this build never starts a
// session; everything here still behaves correctly with a working one.
#pragma once

#include <filesystem>
#include <string>

#include "psx_types.h"

struct PsxNetplayConfig;

// The front end's operations the barrier uses; tests script their own (null restores).
struct PsxNetplayFrontOps {
    void (*pump)();                      // transport and lobby
    int (*poll_admit)();                 // non-zero: the frame is admitted
    int (*peer_disconnected)();
    u32 (*boot_mismatch_since_ms)();     // when a boot-digest mismatch began (pause ticks); 0: none
    int (*load_failed)();
    u32 (*load_barrier_ms)();            // time inside a state-load barrier, 0 when none
    u32 (*link_down_ms)();               // time the link has not been running, 0 when up
    int (*input_desync)(u32* tick, u32* local, u32* remote);
    int (*needs_local_sample)();
    void (*stage_local)(const void* pad8);
    const char* (*link_diagnosis)();
    u32 (*sim_tick)();
    const char* (*stall_text)();
    int (*lead)();
    int (*media_busy)();
};
void psx_netplay_set_front_ops(const PsxNetplayFrontOps* ops);

extern std::string g_netplay_exit_reason_text;

int host_pause_refuse_netplay(const char* reason);
bool netplay_commit_mods(const std::filesystem::path& disc, std::string& error);
// 0 (none, or unequal terms), 1 16:9, 2 21:9.
int netplay_aspect_code(int num, int den);
// Reports a failed netplay start on standard error; returns the reason shown to the player.
const char* netplay_start_failure(int code, const PsxNetplayConfig& config);
void netplay_soft_exit(const char* reason);
void apply_netplay_local_viewport_aspect(bool on);
int netplay_sdl_start_held(int player);
void netplay_note_present();
void netplay_hold_last_present_tick();
void netplay_barrier_admit(int frame);
// Puts the software rasterizer in charge of VRAM for a netplay session: OpenGL keeps presenting
// when active (dual raster), else the software path at scale 1. Once it took, later calls only
// re-apply the scale of the mode in force.
void psx_frontend_netplay_force_sw_gpu();
int psx_netplay_sw_gpu_locked();
// The held-present throttle for a frame period: rounded to ms, 8..33.
int netplay_hold_min_gap_ms(double frame_period_ms);
// The admit-stall limit for a PSX_NET_ADMIT_STALL_MS text (null: unset).
u32 netplay_admit_stall_limit_ms(const char* text);
// The present gaps measured while timing is on.
u32 netplay_present_gaps(const u32** gaps);
void netplay_timing_reset_for_tests();
// Ends the forced software GPU: the lock and the software rasterizer's faithful authority off.
void netplay_sw_gpu_clear();
