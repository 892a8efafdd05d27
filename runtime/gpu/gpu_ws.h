// Widescreen-engine and projective-render queries that the geometry coprocessor makes.
#pragma once

#include "psx_types.h"

// GTE notes: vertices projected by one RTPS (1) or RTPT (3), and every projected screen point.
void psx_ws_note_gte_project(int vertices);
void gpu_ws_note_gte_sxy(int x, int y);
// Whether the current frame is shown at native 4:3 although widescreen is configured.
int gpu_ws_present_native_43();
// Whether back-face culling may use precise vertex positions.
int gpu_ws_precise_nclip_enabled();
// Projective capture on, a scope open and a render pass active.
int gpu_render_projective_enabled();

// Linked-list walk hooks: the ordering-table rank and the interface-placement prepass.
void gpu_ws_begin_linked_list();
void gpu_ws_end_linked_list();
void gpu_ws_restore_linked_list_rank(i32 rank);
void gpu_ws_prepass_linked_list(u32 start_address);
void gpu_ws_validate_linked_list_header(u32 node_address, u32 header);
void gpu_ws_validate_linked_list_node(u32 node_address, u32 word_count);
