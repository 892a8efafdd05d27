// Placeholders of the save-state services that do not exist yet: the on-screen display, rewind
// and the slot menu.
#include "runtime/savestate/savestate.h"

#include <algorithm>
#include <cstdio>
#include "runtime/session/launch_services.h"

// On-screen display, rewind and save-state menu: none of them exist yet.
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

void psx_rewind_set_title_blocked(int) {}
void psx_rewind_set_enabled(int) {}
void psx_rewind_set_depth(int) {}
void psx_rewind_set_interval(int) {}
void psx_rewind_configure(u32, u32) {}
void psx_rewind_shutdown() {}
void psx_savestate_menu_note_slots_changed() {}
