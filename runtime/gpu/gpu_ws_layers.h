// Background layers, view layers and the tile-column streamer hooks of native-wide mode.
#pragma once

#include "psx_types.h"
#include "runtime/gpu/gpu_ws.h"

struct WsViewLayer {
    u32 lo, hi;  // physical packet range [lo, hi)
    u32 frame;
    WsView view;
};

extern u32 g_bg2d_layer_base, g_bg2d_layer_struct_stride, g_bg2d_layer_count;
extern u32 g_bg2d_ring_base, g_bg2d_ring_cols, g_bg2d_map_size_addr, g_bg2d_layer_stride_addr;
extern u32 g_bg2d_packet_cap;
extern int g_bg2d_parent_links, g_bg2d_native_cols, ws_view_layer;
extern i32 g_quorl_refill_frame;
extern int g_quorl_freshfix, g_quorl_refill_cols, g_quorl_void_generation;
extern u32 g_bg2d_host_base, g_bg2d_host_size, g_bg2d_host_generation;
extern WsViewLayer ws_view_layers[8];
extern u32 ws_view_independent_mask;

int gpu_ws_bg2d_set_parent_links(int on);
// Stores base & 0x1FFFFFFF; a size below 32 or a base not 32-byte aligned stores size 0.
u32 gpu_ws_bg2d_set_host_arena(u32 base, u32 size);
bool ws_bg2d_host_arena_configured();
WsView* ws_bg2d_layer_view(WsView* out, int layer);
int gpu_ws_bg2d_begin_view_layer(int layer, u32 packet, u32 independent_mask);
void gpu_ws_bg2d_end_view_layer(int layer, u32 end_packet);
int gpu_ws_bg2d_get_view(int layer, WsView* out);
// The view a GP0 command draws with, handed to the renderer before the command runs (a
// primitive may first clear the margins of the displayed buffer it draws into); nothing unless a
// camera view, a manual view or a background-layer host area is configured.
void ws_view_select(u8 op);
void ws_view_select_reset();

// Streamer hooks: each answers its input unchanged unless the view widens the streamer.
int psx_ws_bg2d_cols(int count);
int psx_ws_quorl_bg_cols(int count);
int psx_ws_bg2d_startcol(int column, int mask);
int psx_ws_quorl_bg_startcol(int column);
int psx_ws_bg2d_startx(int x);
int psx_ws_bg2d_stream_left(int x);
int psx_ws_quorl_bg_startx(int x);
int psx_ws_quorl_bg_stream_left(int x);
int psx_ws_bg2d_stream_right(int x);
int psx_ws_quorl_bg_stream_right(int x);
int psx_ws_bg2d_undercap(int count, int cap);
int psx_ws_quorl_bg_undercap(int count);
u32 psx_ws_quorl_bg_bufbase(u32 value);
void psx_ws_quorl_bg_refill_all();
void psx_ws_quorl_bg_stage_init();
// Cells compared over the native columns; *mismatches gets the number that differ.
int gpu_ws_quorl_validate(int* mismatches);
int gpu_ws_quorl_set_freshfix(int on);
int gpu_ws_quorl_freshfix_get();
int gpu_ws_quorl_refill_cols();
