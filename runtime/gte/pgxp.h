// Precision-geometry (PGXP) operations that the geometry coprocessor calls.
#pragma once

#include "psx_types.h"

// What MVMVA hands to the precision layer after the command.
struct PGXPMvmva {
    u32 mx;       // matrix select 0..3 (rotation, light, colour, none)
    u32 v;        // vector select 0..3 (V0, V1, V2, IR)
    u32 cv;       // translation select 0..3 (TR, BK, FC, none)
    u32 sf;       // shift: 12 or 0
    i16 m[9];     // matrix used, row by row
    i16 vec[3];   // vector used
    i64 t[3];     // translation terms shifted left by 12 (0 for none)
    u32 mac[3];   // MAC1..MAC3 after the command
    u32 ir[3];    // IR1..IR3 after the command, sign-extended
};
static_assert(sizeof(PGXPMvmva) == 88);

// ---- Shadow store ----

// The precision shadow of one 32-bit guest value: the same value with 16 bits of fraction in each
// half. Live only while generation equals the store's current generation.
struct PGXPValue {
    i32 x;           // low half, 16.16
    i32 y;           // high half, 16.16
    u16 z;           // depth travelling with a screen coordinate (0 = none)
    u16 flags;       // PGXP_FLAG_*
    u32 value;       // the native word this shadow describes
    u32 generation;
    u8 projection[16];  // four floats with PGXP_FLAG_PROJ; bytes 8..11 the depth with PGXP_FLAG_UNCLAMPED
};
static_assert(sizeof(PGXPValue) == 36);

inline constexpr u16 PGXP_FLAG_X = 0x01;
inline constexpr u16 PGXP_FLAG_Y = 0x02;
inline constexpr u16 PGXP_FLAG_Z = 0x04;
inline constexpr u16 PGXP_FLAG_PROJ = 0x08;
inline constexpr u16 PGXP_FLAG_X_SLACK = 0x10;
inline constexpr u16 PGXP_FLAG_Y_SLACK = 0x20;
inline constexpr u16 PGXP_FLAG_UNCLAMPED = 0x40;

// A one-dimensional precise value of a register (native integer units), used only while native
// equals the register's word.
struct PGXPScalar {
    double value;
    u32 native;
    u32 generation;
};
static_assert(sizeof(PGXPScalar) == 16);

// Slot counts of the shadow sets.
inline constexpr u32 PGXP_RAM_SLOTS = 0x440000;  // main RAM, GPU-DMA arena, mod arena
inline constexpr u32 PGXP_SCRATCH_SLOTS = 256;
inline constexpr u32 PGXP_GPR_SLOTS = 34;  // r0..r31, HI, LO

struct PGXPStats {
    u64 vertex_lookups;
    u64 vertex_shadow;
    u64 vertex_cache;
    u64 vertex_native;
    u64 vertex_live_mismatch;
    u64 consistency_rejects;
    u64 tolerance_rejects;
    u64 tolerance_rejects_with_depth;
    u64 accepted_with_depth;
    u64 sxy_pushes;
    u64 gte_reg_stores;
    u64 precise_projections_accepted;
    u64 precise_projections_refused;
    u64 triangles_precise3;
    u64 triangles_precise_partial;
    u64 triangles_precise_none;
    u64 rect_flag_set;
    u64 rect_flag_clear;
    u64 nclip_precise;
    u64 nclip_first;
    u64 nclip_second;
    u64 word_loads_precise;
    u64 word_hits_with_depth;
    u64 word_miss_untracked;
    u64 word_miss_mismatch;
    u64 word_miss_partial;
    u64 word_miss_no_z;
};
static_assert(sizeof(PGXPStats) == 27 * 8);

// One entry of the store ring (SH, whole-word SW/SWL/SWR, SWC2).
struct PGXPStoreRecord {
    u64 sequence;
    u32 frame;
    u32 pc;
    u32 address;
    u32 value;
    u8 opcode;  // 0x29 SH, 0x2B SW, 0x3A SWC2
    u8 reg;
    u8 source_live;
    u8 pad;
    u16 source_flags;
    u16 dest_flags;
    i32 dest_x;
    i32 dest_y;
};
static_assert(sizeof(PGXPStoreRecord) == 40);

struct PGXPWordMiss {
    u64 sequence;
    u32 address;
    u32 packet_word;
    u32 shadow_value;
    u8 flags;
    u8 live;
    u8 reason;  // 1 untracked, 2 mismatch, 3 partial, 4 no_z
    u8 pad;
};
static_assert(sizeof(PGXPWordMiss) == 24);

// One entry of the triangle ring: the sequence, then the GPU's record (byte 17: in a checkpoint).
struct PGXPTriangleRecord {
    u64 sequence;
    u8 data[72];
};
static_assert(sizeof(PGXPTriangleRecord) == 80);

struct PGXPWordCapture {
    u32 address;  // physical
    u32 native;
    u32 generation;
    u32 live;
    i32 x;
    i32 y;
    u16 z;
    u16 flags;
    u8 projection[16];
};
static_assert(sizeof(PGXPWordCapture) == 44);

struct PGXPProjectiveScope {
    u32 saved_enabled;
    u32 saved_cpu_mode;
    u32 open;
};

// Switches (flags are normalised to 0/1).
void pgxp_set_enabled(int on);
int pgxp_enabled();
int pgxp_active();
void pgxp_set_cpu_mode(int on);
int pgxp_cpu_mode();
void pgxp_set_projection_tracking(int on);
int pgxp_projection_tracking();
void pgxp_set_tolerance(float tolerance);  // negative: no tolerance test
float pgxp_tolerance();
void pgxp_set_position_fallback(int on);
int pgxp_position_fallback();
void pgxp_set_preserve_projection(int on);
int pgxp_preserve_projection();
void pgxp_set_culling(int on);
int pgxp_culling();
void pgxp_mod_request(int on, int cpu, int cull);
int pgxp_mod_requested(int* cpu, int* cull);
int pgxp_mod_request_take(int* cpu, int* cull);

// Invalidation, suppression (the GTE replay sandbox nests one), checkpoints and scopes.
void pgxp_invalidate_all();
int pgxp_suppress_begin();
int pgxp_suppress_end();
void pgxp_checkpoint_begin();
void pgxp_checkpoint_rollback();
int pgxp_projective_scope_begin(PGXPProjectiveScope* scope);
void pgxp_projective_scope_end(PGXPProjectiveScope* scope);

// Word capture and restore (restores only inside a checkpoint that is not lossy).
int pgxp_capture_word_shadow(u32 address, u32 native, PGXPWordCapture* out);
int pgxp_restore_word_shadow(u32 address, u32 native, const PGXPWordCapture* in);
int pgxp_restore_relocated_word_shadow(u32 address, u32 native, const PGXPWordCapture* in);

// Diagnostics.
void pgxp_get_stats(PGXPStats* out);
u64 pgxp_store_ring(const PGXPStoreRecord** ring, u32* capacity);
u64 pgxp_tri_ring(const PGXPTriangleRecord** ring, u32* capacity);
u64 pgxp_word_miss_ring(const PGXPWordMiss** ring, u32* capacity);
void pgxp_set_trace_sources(const u32* pc, const u32* frame);
void pgxp_note_triangle(int precise_vertices);
void pgxp_note_triangle_detail(const PGXPTriangleRecord* record);
void pgxp_note_rect_bypass(int flag);
// space 0: memory word by address; 1: CPU register 0..33 (32 HI, 33 LO); 2: GTE data 0..31.
int pgxp_debug_shadow(u32 space, u32 key, u32* live, u32* value, u32* flags, i32* x, i32* y, u32* z);

// Test hooks.
u32 pgxp_test_generation();
void pgxp_test_set_generation(u32 generation);
u32 pgxp_test_suppress_depth();
u32 pgxp_test_active();

// Notes made by the GTE.
void pgxp_gte_op_end(u32 command);
// Non-zero while one of the scalar shadows that pgxp_gte_op_end drops may be live: while it is
// zero a call would drop nothing.
extern u32 g_pgxp_gte_scalars_live;
void pgxp_gte_mvmva(const PGXPMvmva* record, u32 flag);
void pgxp_gte_push_sxy(i32 x, i32 y, u16 z, u32 sxy2);
void pgxp_gte_mark_unclamped(u32 depth);
void pgxp_gte_set_projection(const float* projection);  // 4 floats
int pgxp_project_precise(i64 a, i64 b, i64 c, u32 shift, i32 ir1, i32 ir2, u32 sz3, u32 h, i32 ofx,
                         i32 ofy, i64 num, i64 den, i32* x, i32* y);
int pgxp_ppp_accept(i32 x, i32 y, u32 native_sxy);
int pgxp_gte_nclip_precise(const u32 sxy[3], i64* out);
void pgxp_note_nclip(int a, int b);
void pgxp_gte_reg_written(u32 reg, u32 value);
int pgxp_get_gte_sxy_checked(u32 index, u32 native, int check, i32* x, i32* y);
int pgxp_get_gte_projection(u32 index, u32 native, float* out);  // 4 floats
int pgxp_get_gte_sxy(u32 index, i32* x, i32* y);
void pgxp_store_gte_reg(u32 address, u32 reg);
int pgxp_store_flagged_gte_sxy(u32 address, u32 reg, u32 gte_word, u32 stored);

// Questions of the GPU about a vertex word at a guest address (0xFFFFFFFF: unknown).
// pgxp_get_precise_vertex answers 0 native (out = the GPU's x, y in 16.16), 1 from the
// geometry-correction cache, 2 from a shadow; z is the depth travelling with it (0: none).
int pgxp_get_precise_vertex(u32 address, u32 word, i32 gx, i32 gy, i32* x, i32* y, u16* z);
int pgxp_probe_precise_vertex(u32 address, u32 word, i32 gx, i32 gy);
float pgxp_get_unclamped_depth(u32 address, u32 word);
int pgxp_load_projection(u32 address, u32 word, float* out);  // 4 floats
// 1 for a live matching shadow with x, y and a depth; x and y are written whenever the shadow
// has them, flags receives the shadow's flags (0 when there is none). Every output may be null.
int pgxp_load_precise_word(u32 address, u32 word, i32* x, i32* y, u16* z, u32* flags = nullptr);

void pgxp_test_seed_gte_sxy(u32 index, u32 native, i32 x, i32 y, u16 z, int live);
int pgxp_test_get_gte_sxy(u32 index, u32* native, i32* x, i32* y, u16* z, u32* live);

// g_pgxp_active (psx_cpu.h): non-zero while the precision layer is enabled and not suppressed.
