// Placeholders for the interpreter's parts that are not built yet: the widescreen hooks of
// interpreted code, precise slices and the load/store shadow answer "off".
#include "runtime/core/interp_ws.h"
#include "runtime/core/ls_shadow.h"

// Widescreen hooks: no site is configured, every decision stays the textbook one.
u32 g_interp_ws_live = 0;
int interp_ws_branch(CPUState*, u32, u32, int decision) { return decision; }
int interp_ws_result(CPUState*, u32, u32, u32*) { return 0; }
u32 interp_ws_load(CPUState*, u32, u32, u32 value) { return value; }
u32 interp_ws_store_half(u32, u32, u32 half) { return half; }
int interp_ws_backdrop_preload(CPUState*, u32, u32) { return 0; }

// Load/store shadow and precise slices: never recording, replaying or slicing.
u32 g_ls_mode = 0;
u32 g_ls_replay_active = 0;
i32 g_ls_suppress_record = 0;
u32 g_precise_mode = 0;
u32 ls_read_hook(u32, u32, u32 value) { return value; }
void ls_write_hook(u32, u32, u32) {}
void ls_shadow_record_unreplayable() {}
void ls_note_exception_entry() {}
void ls_func_enter(u32, CPUState*) {}
void ls_func_exit(u32, CPUState*, int) {}
