// Rewind: a rolling history of whole-machine snapshots taken every few guest frames at a safe
// resume point, each with a 128 x 96 thumbnail, and the panel (a 640 x 176 overlay) that picks
// one to go back to. Everything runs on the emulation thread.
#pragma once

#include "psx_cpu.h"

struct BootStateResumeOps;

inline constexpr int k_rewind_thumb_w = 128;
inline constexpr int k_rewind_thumb_h = 96;
inline constexpr int k_rewind_panel_w = 640;
inline constexpr int k_rewind_panel_h = 176;

// ---- Settings and history ----
// The session's preferences (before `psx_rewind_configure`; later calls take effect at once, the
// history keeps the size it was made with until the next configuration).
// Fills the machine's state hook through which the execution core polls the rewind capture.
void psx_rewind_install_hooks();
void psx_rewind_set_enabled(int on);
void psx_rewind_set_interval(int frames);  // snapped to 1, 4, 8, 12, 15
void psx_rewind_set_depth(int snapshots);  // snapped to 50, 100, 150, 200
// Resolves the settings and, when rewind is on, makes a fresh history.
void psx_rewind_configure(u32 bios_checksum, u32 entry_pc);
int psx_rewind_enabled();
int psx_rewind_snap_count();
// The bytes the history holds: its snapshots' changes, the newest snapshot kept whole and the
// thumbnails.
u64 psx_rewind_memory_bytes();
int psx_rewind_title_blocked();
void psx_rewind_set_title_blocked(int blocked);  // blocking closes the panel, cancels a due capture
void psx_rewind_note_frame();                    // once per guest frame
// A due capture or a requested restore at the interrupt check (installed as the machine's hook).
void psx_rewind_poll_at(CPUState* cpu, u32 pc);
int psx_rewind_discard_history();  // the number of records dropped
void psx_rewind_shutdown();

// ---- Panel ----
int psx_rewind_toggle();  // 1 opened or closed, 0 refused (with an on-screen reason)
int psx_rewind_cancel();
int psx_rewind_accept();
int psx_rewind_move(int delta);
void psx_rewind_nav_held(int left, int right, int accept, int cancel, u32 now_ms);
void psx_rewind_present_tick(u32 now_ms);
float psx_rewind_slide();
int psx_rewind_needs_present();
int psx_rewind_is_open();
// While the panel shows (slide above 0.01): 1 and the 640 x 176 image, else 0 with null and zeros.
int psx_rewind_overlay_image(const u32** pixels, int* width, int* height);

// ---- Tests ----
// The settings in force (after resolution).
void psx_rewind_get_settings(u32* interval, u32* fmv_interval, u32* depth);
u32 psx_rewind_frame();
// The ticks of the thumbnail records, oldest first; the count.
int psx_rewind_record_ticks(u32* out, int max);
int psx_rewind_selected();
int psx_rewind_load_pending(u32* tick);
// Forgets everything, settings included, as at start-up.
void psx_rewind_reset_for_tests();
// What follows a restore (null: the machine's own, which does not return).
void psx_rewind_set_resume_ops_for_tests(const BootStateResumeOps* ops);
