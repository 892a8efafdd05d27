// The held weapon's per-draw state, shared by the first-person hooks, the single-player path and
// the two tuning commands. Emulation thread only.
#pragma once

#include "game/vr_weapon.h"
#include "psx_render_pose.h"
#include "psx_types.h"

inline constexpr u32 k_capture_max_nodes = 32, k_capture_max_vertices = 256;

struct VrWeaponFrameEntry {
    u8 node;
    u16 vertex;
    i16 rest[4];
    i16 animated[4];
};

struct VrWeaponFrameSnapshot {
    VrWeaponFrameEntry entries[k_capture_max_vertices];
    u32 count;
    u16 node_counts[k_capture_max_nodes];
    u32 sequence, frame, id, node_count;
    u32 native[8];
};

// What the last tracked or gun-only first-person draw looked like at the project hook.
struct VrWeaponCapture {
    bool valid, tracked_valid, restored_valid, eye_view_valid, bounds_valid;
    u32 sequence;  // composed draws
    u32 frame;     // the stereo attempt counter at capture
    u32 native[8], tracked[8], restored[8];
    i32 ofx, ofy;
    u32 node_count, output_table, node_entries;
    u32 vertex_addr[k_capture_max_nodes], output_addr[k_capture_max_nodes];
    i16 first_rest[k_capture_max_nodes][4], first_animated[k_capture_max_nodes][4];
    // The selected node's vertices.
    i16 node_rest[k_capture_max_vertices][4], node_animated[k_capture_max_vertices][4];
    u32 node_vertex_count;
    // Every captured vertex in node order.
    VrWeaponFrameEntry frame_entries[k_capture_max_vertices];
    u32 frame_count;
    u16 node_counts[k_capture_max_nodes];
    bool frame_valid;
    u32 frame_native[8];
    bool snapshot_requested, snapshot_valid;
    VrWeaponFrameSnapshot snapshot;
    double camera_min[3], camera_max[3], screen_min[2], screen_max[2];
    gte_render_pose eye_pose;
};

struct VrWeaponViewmodel {
    // pending and applied are the plugin state's viewmodel flags (the stereo pass clears them)
    bool view, delta_valid, gun_only_ready;
    u32 sp;
    u32 saved_control[8];
    u32 last_object;
    u32 fallbacks[2], hits[2], mp_draws[2], gun_vertices[2], masked_vertices[2];
    u32 trace_count;
    bool applied_reported;
    // Aim-marker arming between the enter and the project hook.
    bool marker_pending;
    VrWeaponModelKey marker_key;
    u32 marker_sp, marker_sequence, marker_captures, marker_p2_rejected, marker_replay_rejected;
    bool markers_frozen;
};

VrWeaponViewmodel& vr_weapon_viewmodel();
VrWeaponCapture& vr_weapon_capture();
// The node the capture keeps whole (0..31).
extern u32 g_weapon_capture_node;
// Clears the viewmodel, the capture and the flash results (activation).
void vr_weapon_viewmodel_reset();

// The eye (0 or 1) a stereo pass draws, or 0 outside stereo.
u32 vr_weapon_eye();
// The gun test of a profile row: gun nodes, and the partial node's flagged vertices.
bool vr_weapon_gun_vertex(const VrWeaponProfile& row, u32 node, u32 vertex);
// Runs the projected flash for the eye over the node output arrays given.
void vr_weapon_projected_flash(const VrWeaponProfile* row, const u32* outputs, u32 eye);
