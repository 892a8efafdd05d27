// Placeholders for the interpreter's parts that are not built yet: the backdrop preload of
// interpreted code, precise slices and the load/store shadow answer "off".
#include "runtime/core/cycle_scale.h"
#include "runtime/core/interp_ws.h"
#include "runtime/core/ls_shadow.h"

// Backdrop preload: the interpreter never rewrites a backdrop load itself.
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

// Precise slices are never armed.
void psx_precise_slice_init_from_env() {}
