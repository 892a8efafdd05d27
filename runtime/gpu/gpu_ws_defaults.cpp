// Placeholder answers for the widescreen engine and projective rendering until they exist:
// nothing is noted, no frame is native 4:3, precise culling and projective capture are off.
#include "runtime/gpu/gpu_ws.h"

void psx_ws_note_gte_project(int) {}
void gpu_ws_note_gte_sxy(int, int) {}
int gpu_ws_present_native_43() { return 0; }
int gpu_ws_precise_nclip_enabled() { return 0; }
int gpu_render_projective_enabled() { return 0; }
void gpu_ws_begin_linked_list() {}
void gpu_ws_end_linked_list() {}
void gpu_ws_restore_linked_list_rank(i32) {}
void gpu_ws_prepass_linked_list(u32) {}
void gpu_ws_validate_linked_list_header(u32, u32) {}
void gpu_ws_validate_linked_list_node(u32, u32) {}
