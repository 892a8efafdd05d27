// Text translation: the game's Shift-JIS text replaced while it runs, from the "translations"
// folder of the game folder, without touching the disc.
#pragma once

#include "psx_types.h"
#include "runtime/bus/machine_hooks.h"  // the gate and text_xlate_on_dispatch (text hooks)

struct CPUState;

// The two entry points the machine's text hooks lead to (installed when this module is linked).
// After each CPU-to-VRAM transfer has been committed: VRAM patches whose rectangle the transfer
// covers whole are checked and written.
void text_xlate_vram_upload(int x, int y, int w, int h);

// On every guest function dispatch with the function's address while the gate is open: argument
// registers that point at translated text are pointed at a translated copy below the stack
// pointer. Never changes pc.
void text_xlate_dispatch(CPUState* cpu, u32 address);
// Fills the machine's text hooks with the two calls above.
void text_xlate_install_hooks();

// Start-up: `game_folder` (its "translations" folder is read) and the language; PSX_LANG, when
// set, wins over `language`; PSX_XLATE_CAPTURE switches the capture of untranslated text.
void text_xlate_init(const char* game_folder, const char* language);

// Switches the language and reloads when it changed (PSX_LANG, when set, wins). An empty
// language turns translation off.
void text_xlate_set_language(const char* language);

// Debug requests "stats" (null too), "reload", "vpatch", "glyph", "todo" and any other word (all
// captured texts); writes JSON into `out` and returns its length (0 for no buffer). "vpatch" only
// queues the forced VRAM application: VRAM belongs to the emulation thread, which runs it at its
// next dispatch pass, VRAM upload or text_xlate_poll.
int text_xlate_debug_json(const char* request, char* out, int size);

// Emulation-thread poll: serves a queued "vpatch" request. Cheap when none is queued.
void text_xlate_poll();
