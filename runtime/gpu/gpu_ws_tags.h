// Widescreen primitive tags, the primitive role table, the interface prepass records and the
// lookups the transforms and the native-wide adjustments share. Tables are fixed-size and
// open-addressed; a tag counts while it is at most 2 frames old and its packet still holds the
// words it was tagged with (the fingerprint guard).
#pragma once

#include <cstdio>

#include "psx_types.h"
#include "runtime/gpu/gpu_ws.h"

inline constexpr u64 kWsFpBasis = 0x14650FB0739D0383ull;
inline constexpr u64 kWsFpPrime = 0x100000001B3ull;
inline constexpr u64 kWsFpEmpty = 0x44BD2BD473CCF799ull;  // fingerprint of no words

// FNV-1a over the words' little-endian bytes, finished with the word count.
u64 ws_packet_fingerprint(const u32* words, int n);
// The command words of the packet whose header is at `packet` (words start at packet + 4).
bool ws_hud_command_words(u32 packet, u32 words[12], int* n);

struct WsPacketTag {
    u32 key, frame;
    u8 value, used, projected;
    u32 words;
    u64 fingerprint;
};
// The 256-entry tables keep a 32-bit value.
struct WsPacketTagWide {
    u32 key, frame, value;
    u8 used;
    u32 words;
    u64 fingerprint;
};
struct WsRadialMaskTag {
    WsPacketTag tag;
    float scale;
};
struct WsPrimitiveRole {
    u32 key, frame;
    u8 hud, world;  // hud: 255 left, 0 centre, 1 right
};
struct WsTagStats {
    u64 calls, rejected, hits, stale, mismatch;
    u32 last_tag_frame, last_hit_frame;
};

inline constexpr int kWsTags = 4096, kWsSmallTags = 256;
extern WsScreenTag ws_tags[kWsTags];
extern WsPacketTag ws_hud_anchor_tags[kWsTags], ws_background_tags[kWsTags],
    ws_reveal_clear_tags[kWsTags], ws_screen_mask_tags[kWsTags], ws_reveal_edge_tags[kWsTags];
extern WsPacketTagWide ws_repeat_rect_tags[kWsSmallTags], ws_feedback_rect_tags[kWsSmallTags];
extern WsRadialMaskTag ws_radial_screen_mask_tags[kWsTags];
extern WsPrimitiveRole ws_primitive_roles[kWsTags];
extern WsTagStats ws_hud_tag_stats, ws_background_tag_stats;
extern int ws_background_tags_used, ws_reveal_edge_tags_used;
// Some entry was stored since the tables were last cleared: lookups are skipped before that.
extern int ws_screen_tags_any, ws_hud_anchor_tags_any, ws_roles_any;
extern u32 ws_background_tag_frame;

// The current GP0 command: its source is known; its words match a stored count and fingerprint.
bool ws_cmd_has_source();
bool ws_cmd_matches(u32 words, u64 fingerprint);
// Within 2 frames, not in the future.
bool ws_tag_current(u32 frame);
// Current role entry of a packet key, or null.
const WsPrimitiveRole* ws_role_lookup(u32 key);
// Current, guard-matching entry of the reveal-edge, radial or repeat tables for the current
// command (keyed by its first word), or null.
const WsPacketTag* ws_reveal_edge_lookup();
const WsRadialMaskTag* ws_radial_lookup();
const WsPacketTagWide* ws_repeat_lookup();
// The same for the screen-mask, reveal-clear and feedback tables.
const WsPacketTag* ws_screen_mask_lookup();
const WsPacketTag* ws_reveal_clear_lookup();
const WsPacketTagWide* ws_feedback_lookup();
// The current command (1 to 12 words, word-aligned, in the first 2 MiB) has a current background
// tag whose words still match; counts the hit, or the stale or mismatching entry it found.
bool ws_background_tag_hit();

// Tagging interface (none reports failure: a refused tag is simply not stored).
WsScreenTag* ws_tag_screen_packet(u32 packet, int anchor, int param1, int param2);
void gpu_ws_tag_screen_prim(u32 packet, int anchor);
void gpu_ws_tag_tiled_strip(u32 packet, int anchor, int span, int tile_width);
void gpu_ws_tag_stretched_prim(u32 packet, int lo, int hi, int anchor_lo, int anchor_hi);
void gpu_ws_tag_hud_prim(u32 packet, int anchor);
void gpu_ws_tag_hud_prim_projected(u32 packet, int anchor);
void gpu_ws_tag_hud_primitive(u32 packet, int anchor);
void gpu_ws_tag_world_primitive(u32 packet, int flag);
void gpu_ws_tag_background_prim(u32 packet);
void gpu_ws_tag_black_reveal_rect(u32 packet);
void gpu_ws_tag_screen_mask_quad(u32 packet);
void gpu_ws_tag_reveal_edge_quad(u32 packet, int sides);
void gpu_ws_tag_repeat_rect(u32 packet, int period);
void gpu_ws_tag_feedback_rect(u32 packet);
void gpu_ws_tag_radial_screen_mask_quad(u32 packet, float scale);
struct CPUState;
void psx_ws_sprite_tag(CPUState* cpu);

int gpu_ws_background_requires_full_composite();
void gpu_ws_get_tag_stats(WsTagStats* hud, WsTagStats* background);
void gpu_ws_get_role_stats(void* hud, void* world);

// Interface groups: seven i32 per item (band key, x, w, y, h, anchor out, group out).
void ws_ui_group_assign(i32* items, int count, int W, int dense, int in_place);
int ws_ui_anchor_for_bounds(int x, int w, int W);
int psx_ws_ui_groups_json(char* buffer, int size);

// Census of drawn primitives.
struct WsCensusRecord {
    u32 frame, source;
    i16 cam_x, cam_y, x, y, x_min, x_max, base_x;
    u8 opcode, tagged;
};
extern int ws_census_on;
extern u64 ws_census_seq;
void ws_census_note(u8 op);  // GP0, before each command
int gpu_ws_census_set(int on);
u64 gpu_ws_census_seq();
// Writes the records of frames first..last into the diagnostics folder under `name` (a bare
// file name): records written, 0 when the census never ran, -1 when the file is refused.
int gpu_ws_census_dump(u32 first, u32 last, const char* name);
// The same CSV (header, then the records of frames first..last) into `out`: records written, 0
// with nothing written when the census never ran, -1 when a write failed.
int gpu_ws_census_write(u32 first, u32 last, std::FILE* out);

// ---- Interface prepass (gpu_ws_prepass.cpp) ----
struct WsUiPrepassNode {
    u32 key, header, words;
    u64 fingerprint;
};
struct WsUiCandidate {
    u32 family;
    i32 x, w, y, h;
    i32 anchor, root;  // placement x and group root after grouping
    u32 key;
    u16 rank;
    i32 vy, vh;
    i32 x_correction;  // draw offset x - frame buffer base x
    u8 command, full_width, centred, not_rect;
    i32 band_y;
    u32 words;
    u64 fingerprint;
};
inline constexpr int kWsUiNodes = 8192, kWsUiCandidates = 2048;
extern WsUiPrepassNode ws_ui_prepass_nodes[kWsUiNodes];
extern WsUiCandidate ws_ui_prepass[kWsUiCandidates];
extern int ws_ui_prepass_node_count, ws_ui_prepass_count;
extern u32 ws_ui_prepass_gen;
extern u16 ws_ui_prepass_rank;
extern int ws_auto_ui_dense;
struct WsUiRejects {
    u32 opcode, not_axis, degenerate, too_big, cap, rank, stale, backing_panels, enclosed_parts;
};
extern WsUiRejects ws_ui_reject;
struct WsUiRankDrop {
    i32 x, w, y, h;
    u32 rank;
    u8 command;
};
extern WsUiRankDrop ws_ui_rankdrop[8];
extern int ws_ui_rankdrop_count;
// Discards by reason: 1 a candidate changed, 2 node missing, 3 header, 4 word count, 5 words.
extern u32 ws_ui_stale_why[6];
extern u32 ws_ui_stale_addr;
extern i32 gp0_ot_rank;
// Drops the prepass (a candidate or node no longer matches).
void ws_ui_prepass_discard(int reason, u32 key);
const WsUiPrepassNode* ws_ui_prepass_find_node(u32 key);

// ---- Interface transforms (gpu_ws_ui.cpp) ----
extern int ws_auto_ui_squash, ws_auto_ui_in_place, ws_auto_ui_proportional;
extern u64 ws_auto_ui_candidate_count, ws_auto_ui_transform_count;
bool ws_shown_wide();
int ws_explicit_hud_anchor_ex(int* anchor, int* projected);
const WsUiCandidate* ws_auto_ui_item();
int ws_projected_hud_shift(int ref);
int ws_sq(int d);
