// Placeholders of the save-state services that do not exist yet: the on-screen display, rewind,
// the slot menu and the self-check.
#include "runtime/savestate/savestate.h"

#include <algorithm>
#include <cstdio>
#include "runtime/session/launch_services.h"

// On-screen display, rewind, save-state menu and self-check: none of them exist yet.
namespace {
char s_osd_last[64];
char s_osd_status[96];
int s_volume = 100;
}  // namespace
void host_osd_push(const char* text, int) { std::snprintf(s_osd_last, sizeof s_osd_last, "%s", text ? text : ""); }
const char* host_osd_last_text() { return s_osd_last; }
void host_osd_draw_sdl(SDL_Renderer*) {}
void host_osd_set_status(const char* text) {
    std::snprintf(s_osd_status, sizeof s_osd_status, "%s", text ? text : "");
}
const char* host_osd_status_text() { return s_osd_status; }
int host_volume_get() { return s_volume; }
void host_volume_adjust(int delta) { s_volume = std::clamp(s_volume + delta, 0, 100); }
int psx_rewind_is_open() { return 0; }
int psx_rewind_title_blocked() { return 0; }
void psx_rewind_toggle() {}
void psx_rewind_note_frame() {}
void psx_rewind_present_tick(u64) {}
void psx_savestate_menu_set_unavailable(const char*) {}
void psx_savestate_menu_set_state(int, int) {}
int psx_mod_netplay_savestates_supported() { return 1; }
void psx_selfcheck_flush_load() {}
int psx_selfcheck_replay_input() { return 0; }
void psx_selfcheck_finish_frame(int) {}
int psx_selfcheck_mash_override(u16*) { return 0; }
int psx_selfcheck_input_locked() { return 0; }
int psx_selfcheck_resim_active() { return 0; }
void psx_selfcheck_note_pad(u32, u16, u8, u8, u8, u8, u8) {}
int psx_start_consumer_enabled() { return 0; }
void psx_start_consumer_note(u32, u32, u16) {}
int psx_start_bisect_enabled() { return 0; }
void psx_start_bisect_log(const char*, u32, u16) {}

void psx_rewind_set_title_blocked(int) {}
void psx_rewind_set_enabled(int) {}
void psx_rewind_set_depth(int) {}
void psx_rewind_set_interval(int) {}
void psx_rewind_configure(u32, u32) {}
void psx_selfcheck_init(CPUState*, u32, u32) {}
void psx_rewind_shutdown() {}
void psx_netplay_cold_reset() {}
void psx_netplay_shutdown() {}
void psx_netplay_bind_guest_saves() {}
void psx_netplay_bind_cpu(CPUState*) {}
void psx_savestate_menu_note_slots_changed() {}
