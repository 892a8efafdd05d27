// Frame generation, the camera fit: pairs the source points the GTE recorded for two guest
// frames, fits one rigid camera motion per drawing viewport with a robust estimator, classifies
// every vertex of the list to be redrawn (moved by the camera, moving on its own, following its
// neighbours, left in place) and places the vertices at any time t between the two frames.
// Doubles on the CPU, no GL. t = 0 is the other list's time, t = 1 the placed list's.
#pragma once

#include "psx_types.h"

// One recorded triangle, positions relative to its display rectangle's origin.
struct FgPrim {
    i32 op;
    u32 key_hash, area_hash;
    float area[4];     // draw area x1, y1, x2, y2
    u32 src_id[3];     // 0: no source point
    float x[3], y[3];  // screen
    float src[3][3];   // view-space x, y, z per vertex
    float h[3];        // projection distance per vertex
    float z[3];        // depths (0 none)
};
static_assert(sizeof(FgPrim) == 124);

struct FgPrimSet {
    FgPrim* items;
    u32 count, cap;
};
void fg_prims_reset(FgPrimSet* s);
void fg_prims_free(FgPrimSet* s);
bool fg_prims_add(FgPrimSet* s, const FgPrim& p);

struct FgCamParams {
    i32 iterations;
    float inlier_tol;
    float min_inlier_share;
    i32 min_count;
    float max_turn;
    float max_move;
    float object_tol;
    i32 allow_partial;
    i32 reprojection;
};
void fg_cam_defaults(FgCamParams* p);

struct FgSourcePoint {
    u32 id;
    float x, y, z, h;
};
static_assert(sizeof(FgSourcePoint) == 20);

constexpr int k_fg_max_views = 4;

struct FgFitView {
    u32 key, points, pairs, inliers;
    i32 ok;
    float area[4];
    double q[4];  // w, x, y, z; w >= 0
    double t[3];
    const char* reason;
};

struct FgFit {
    i32 ok, reprojection;
    const char* reason;
    u32 views, prims;
    u32 camera, object, neighbour, unchanged;
    u32 clamped, guessed;
    FgFitView view[k_fg_max_views];
};
extern FgFit s_fg_fit;

enum FgVertexState : u8 { k_fg_v_unchanged = 0, k_fg_v_camera = 1, k_fg_v_object = 2, k_fg_v_neighbour = 3 };
struct FgVertexVerdict {
    u8 state;
    i8 view;  // -1 none
    u8 matched;
    float x, y, z;  // the point in the other list (objects)
};
static_assert(sizeof(FgVertexVerdict) == 16);

// Fills fit and one verdict per vertex of placed (3 * placed->count); false when it fails.
bool fg_cam_fit(const FgPrimSet* other, const FgPrimSet* placed, const FgCamParams* params, FgFit* fit,
                FgVertexVerdict* verdicts);
// Three screen x and y per primitive at time t; margins (left, top, right, bottom per view) when
// given.
void fg_cam_place(const FgPrimSet* prims, FgFit* fit, const FgVertexVerdict* verdicts, double t, float* out_x,
                  float* out_y, float* margins);
// M and o carry points of the placed list (fg_view_affine) or of the other list
// (fg_view_affine_older) to time t; false for a null fit or a view outside it.
bool fg_view_affine(const FgFit* fit, int view, double t, float M[9], float o[3]);
bool fg_view_affine_older(const FgFit* fit, int view, double t, float M[9], float o[3]);
// Source-less primitives (overlays, text) moved towards their match in the other list.
void fg_hud_lerp(const FgPrimSet* prims, const FgPrimSet* other, double s, float* x, float* y, float tolerance);
void fg_hud_match(const FgPrimSet* prims, const FgPrimSet* other, float tolerance, u8* flags);

// The fit at a flip: the two lists, the method, the planned count and the wide offset of the
// source list (0 when not wide, with the display width). Fills s_fg_fit-like `fit`, the verdicts
// (3 per primitive of the larger list) and the positions placed at 1 / (n + 1) (3 per primitive
// of the source); source_is_older tells which list is placed. False when the fit fails.
struct FgFlipFit {
    const FgPrimSet* older;
    const FgPrimSet* newer;
    int method;
    int n;
    int older_wide_off, newer_wide_off;  // > 0 for a wide list
    int display_w;
};
bool fg_cam_fit_flip(const FgFlipFit* in, FgFit* fit, FgVertexVerdict* verdicts, float* x, float* y,
                     int* source_is_older);
