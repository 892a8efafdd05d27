// Placeholders of the save-state services that do not exist yet: rewind and the self-check.
#include "runtime/savestate/savestate.h"

#include <algorithm>
#include <cstdio>
#include "runtime/session/launch_services.h"

// Rewind and self-check: neither exists yet. The rewind panel has no image.
int psx_rewind_is_open() { return 0; }
int psx_rewind_title_blocked() { return 0; }
void psx_rewind_toggle() {}
void psx_rewind_note_frame() {}
void psx_rewind_present_tick(u64) {}
int psx_rewind_needs_present() { return 0; }
int psx_rewind_overlay_image(const u32** pixels, int* width, int* height) {
    if (pixels) *pixels = nullptr;
    if (width) *width = 0;
    if (height) *height = 0;
    return 0;
}
float psx_rewind_slide() { return 0.0f; }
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
