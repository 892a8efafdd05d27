// Services of other subsystems that the launch road calls (save states and netplay, the debug
// server, the renderers, the native pipeline, the in-game menu and the disc tray; the mod side
// through runtime/session/mod_services.h). Until their owners exist, placeholders in the owners'
// folders stand in: every request is accepted, nothing is active, no device is opened.
#pragma once

#include <filesystem>
#include <string>

#include "psx_types.h"
#include "runtime/core/mod_arena.h"
#include "runtime/gte/pgxp_session.h"

struct CPUState;
struct SDL_Window;

// ---- Save states, rewind, self-check and netplay (runtime/savestate) ----
int savestate_set_content_scope(const char* scope);  // 1 accepted
void savestate_set_title_blocked(int blocked);
void psx_rewind_set_title_blocked(int blocked);
void savestate_configure(const char* root, u32 bios_checksum, u32 entry, const char* bios_token, u32 bios_wordsum);
int savestate_request_load(int slot);  // 1 staged
void psx_rewind_set_enabled(int on);
void psx_rewind_set_depth(int depth);
void psx_rewind_set_interval(int interval);
void psx_rewind_configure(u32 bios_checksum, u32 entry);
void psx_selfcheck_init(CPUState* cpu, u32 bios_checksum, u32 entry);
void psx_rewind_shutdown();
void psx_netplay_cold_reset();
void psx_netplay_shutdown();
void psx_netplay_bind_guest_saves();
void psx_netplay_bind_cpu(CPUState* cpu);

// ---- Debug server and diagnostics (runtime/debug) ----
void debug_server_set_cpu(CPUState* cpu);
void debug_server_apply_request(int port);
// The request flag of the debug-server mod: set by its activation, cleared at each session start.
// Returns the flag (0 or 1).
int debug_server_request(int on);
// PSX_DEBUG_SERVER "1" or "0" when it is exactly that, else the request flag.
int debug_server_requested();
void debug_server_shutdown();
void parity_trace_config(u32 tcb, u32 trigger, u32 tcb_size, u32 flags, const u32* watch, int count);
void parity_trace_arm();
void device_trace_arm();
void freeze_heartbeat_start(const char* tag);
void starvation_ring_reset();
void starvation_watchdog_heartbeat();
void latency_ring_set_backend(const char* name);

// ---- Renderers (runtime/render/render_defaults.cpp) ----
// False: no OpenGL or Vulkan renderer is built into this program yet.
bool gl_renderer_init_context(SDL_Window* window);
bool vk_renderer_init_context(SDL_Window* window);
void gl_renderer_shutdown();
void vk_renderer_shutdown();
void gl_renderer_render_thread_stop();

// ---- Native code pipeline (runtime/native) ----
int autocompile_shutdown();
void overlay_autocapture_shutdown();
void overlay_capture_wait_pending();
void overlay_capture_write_json();

// ---- Disc tray, runtime menu and in-game menu (runtime/session/session_defaults.cpp) ----
void psx_disc_tray_reset_session();
void psx_disc_tray_set_host_hook(void* host, void (*hook)(void* host, int number, const char* path));
void psx_runtime_menu_init();
void recomp_overlay_setup(const char* argv0);

// ---- What a jump in guest time resets in the features (save-state notifications) ----
void psx_savestate_menu_note_slots_changed();  // runtime/savestate/savestate_menu.cpp
void psx_projection_reset_session();              // runtime/enhance/enhance_defaults.cpp
void gl_renderer_restage_vram_after_savestate();  // runtime/render/render_defaults.cpp
void vk_renderer_restage_vram_after_savestate();
void gl_renderer_invalidate_present();
