// The road from the launcher decision to the end of `main`: the BIOS and disc the session
// boots, the machine brought up in order, the host side (headless, hidden OpenGL or the game
// window), the guest run and the ordered teardown. Main thread only.
#pragma once

#include <filesystem>
#include <string>

#include "psx_cpu.h"
#include "runtime/session/startup.h"

class PsxOverlayWorker;
struct PsxNetplayConfig;
struct PsxStartupRequest;

// What the media step settles for the rest of the road.
struct PsxLaunchMedia {
    std::filesystem::path bios_path;
    std::string bios_text;  // the BIOS path as logged
    std::string disc_text;  // what the CD-ROM drive mounts; empty: no disc
    bool rematch = false;   // a second session in this process
};

// Sessions started by this process.
extern int g_session_count;

// Runs the road after the launcher decision: media, bring-up, window, guest run, teardown.
// Returns the process exit code.
int psx_session_launch(PsxStartupRequest& req, PsxStartupValues& v, const char* argv0, PsxOverlayWorker& worker);

// The media step's outside answers; a null member is the real service (the mod runtime's
// commit, the BIOS activation).
struct PsxLaunchMediaServices {
    bool (*commit_mods)(const std::filesystem::path& disc, std::string& error, int apply) = nullptr;
    bool (*activate_bios)(const std::filesystem::path& path) = nullptr;
};

// ---- The steps, each an empty answer to go on or the exit code ----
PsxStepResult psx_launch_media(PsxStartupRequest& req, PsxStartupValues& v, const char* argv0,
                               PsxOverlayWorker& worker, PsxLaunchMedia* out,
                               const PsxLaunchMediaServices& services = {});
// The per-session resets and mod activation; false after its one line on standard error.
bool psx_session_start(bool netplay, PsxStartupValues& v);
// A mod's controller-mode override (0 or more) becomes that player's pad mode, each player apart.
void psx_session_take_mod_pad_modes(PsxStartupValues& v);
// The renderer back end from the renderer id: software in plain headless mode, OpenGL in the
// hidden validation context; in a netplay session OpenGL presents over the software rasterizer
// (dual raster) and Vulkan gives way to software. One line says which.
void psx_select_renderer_backend(bool netplay);
PsxStepResult psx_machine_bring_up(const PsxStartupRequest& req, PsxStartupValues& v, const PsxLaunchMedia& media,
                                   const char* argv0);
PsxStepResult psx_session_window(const PsxStartupValues& v, const char* argv0);
// The windowed start's deadzones: the global one clamped to 0..32767 (3277 when negative), each
// player's clamped the same way or the global one when negative; the global one then follows
// player 1's.
void psx_session_settle_deadzones();
// The bezel artwork a plugin named, beside the executable unless absolute, on an active OpenGL
// context; one line either way. False when none was named, none is active or it cannot be shown.
bool psx_session_load_bezel(const char* argv0);
// After SDL's video start: the name of the video driver SDL fell back to when there is no
// display (neither DISPLAY nor WAYLAND_DISPLAY names one, and SDL took its offscreen or dummy
// driver, where no window is ever seen), unless SDL_VIDEODRIVER asked for it; null otherwise (a
// named display that did not answer is said on standard error). A windowed start without a
// display ends as a window that cannot be made.
const char* psx_session_no_display_driver();
// The CPU context set up, the netplay start when one was asked for, the run, the exit trace and
// the teardown.
int psx_guest_run(CPUState* cpu, const PsxStartupValues& v, const PsxNetplayConfig& netplay, const char* argv0);
// What a netplay start needs first: the session disc's TOC fingerprint valid for online play (or
// one validated earlier when no disc is mounted) and a bind address; then the input player kept
// to the two local pads and the slot count made 2. False after the refusal's line.
bool psx_netplay_prestart(PsxNetplayConfig& np, const PsxStartupValues& v);
// A running shared session waits for its peer's first admitted tick, then runs in lockstep:
// vsync forced off, no idle skipping, no automatic movie skip; each said in a line.
void psx_netplay_enter_lockstep();

// ---- Pieces with tables of their own ----
// PSX_LOAD_SLOT's text: the slot 0..11, or -1 when it is not a complete number in that range.
int psx_load_slot_parse(const char* text);
// Stages PSX_LOAD_SLOT when set (the message lines of every outcome) and records the outcome for
// the VR readiness receipt (g_openxr_ready_load_request).
void psx_session_load_slot_request();

// The disc's power-on video standard from its region text: 1 PAL only for "PAL".
int psx_region_is_pal(const std::string& region);

// Writes the exit trace to `path`; false when the file cannot be opened (nothing else changes).
bool psx_write_exit_trace(const CPUState* cpu, const char* path);
// A stack word for the exit trace: RAM, scratchpad or ROM read without touching a device; else 0.
u32 psx_exit_trace_peek(u32 address);
// The "[slice diag]" line of a normal end, from the execution core's slice counters.
std::string psx_slice_diag_line();

// The disc-inserted hook of the disc tray: number and path become the session disc, settings.toml
// (unless it has a syntax error) remembers them, and the player is told.
struct PsxDiscTrayHost {
    int* selected;
    std::string* disc_text;
    std::filesystem::path* disc_path;
    std::filesystem::path settings_path;
};
void psx_disc_inserted_hook(PsxDiscTrayHost* host, int number, const char* path);

// The end of a game session that keeps the process (return to the lobby).
void teardown_game_session_keep_lobby();
// Orderly teardown of the runtime (cards flushed, renderer stopped, SDL released).
void shutdown_runtime();
