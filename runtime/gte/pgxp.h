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

// Switches.
int pgxp_active();
int pgxp_projection_tracking();
int pgxp_position_fallback();
int pgxp_preserve_projection();
int pgxp_culling();

// Suppression scopes (the GTE replay sandbox nests one).
int pgxp_suppress_begin();
int pgxp_suppress_end();

// Notes made by the GTE.
void pgxp_gte_op_end(u32 command);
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
void pgxp_store_gte_reg(u32 address, u32 reg);

// g_pgxp_active (psx_cpu.h): non-zero while the precision layer is enabled and not suppressed.

// The post-effect projection of the GTE (presentation enhancements); off until it exists.
void gte_postfx_projection_enable(int on);
