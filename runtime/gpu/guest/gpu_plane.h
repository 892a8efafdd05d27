/* The shapes of gpu_plane.c, shared with the test that checks what it draws. */
#pragma once

#define GP_PAGE_X 64
#define GP_TEXPAGE 0x101 /* 15-bit texels, page at x = 64 */
#define GP_TEXEL(u, v) ((u) | (v) << 5 | 1 << 10)

/* x, y, u, v: top-left, top-right, bottom-left, bottom-right. */
static const int gp_quad[4][4] = {{100, 10, 0, 0}, {116, 10, 1, 0}, {100, 14, 0, 0}, {116, 14, 1, 0}};
/* x, y, u, v. */
static const int gp_tex_tri[3][4] = {{210, 5, 0, 2}, {243, 9, 7, 0}, {217, 40, 3, 9}};
/* x, y, r, g, b (5-bit channels). */
static const int gp_gouraud[3][5] = {{130, 50, 0, 31, 3}, {170, 56, 31, 0, 3}, {139, 87, 12, 5, 29}};
