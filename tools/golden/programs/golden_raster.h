/* The shapes of the golden rasterizer programs (golden_triangle.c, golden_quad.c, golden_line.c,
   golden_area.c), shared with the test that builds what they must leave in VRAM. Colours are
   5-bit channels; the programs send them as 24-bit colours (each channel shifted up by 3). */
#ifndef HALCYNE_GOLDEN_RASTER_H
#define HALCYNE_GOLDEN_RASTER_H

/* The texture: 32 x 32 15-bit texels at VRAM (GR_PAGE_X, 0), texel (u, v) holding u in red,
   v in green and blue 1, so that none is transparent. */
#define GR_PAGE_X 640
#define GR_TEXPAGE 0x10A /* 15-bit, page x 640 */
#define GR_TEXEL(u, v) ((u) | (v) << 5 | 1 << 10)

/* Triangles: x, y of three vertices; each drawn flat at row 0 of the picture, Gouraud at
   row 1 and textured at row 2 (GR_TRI_ROW pixels apart), its u, v the
   vertex's x, y less the least x and y of the triangle, plus 1. The edges run through pixel
   centres on every side, both windings, with right and bottom edges upright, level and
   sloped. */
#define GR_TRIS 6
#define GR_TRI_ROW 40
static const int gr_tri[GR_TRIS][6] = {
  {0, 0, 24, 0, 0, 24},    /* right angle at the top left: the hypotenuse is the right edge */
  {54, 0, 54, 24, 30, 24}, /* right angle at the bottom right: an upright right edge, a level bottom */
  {60, 0, 84, 12, 60, 24}, /* a point to the right */
  {114, 0, 90, 12, 114, 24}, /* a point to the left, clockwise */
  {120, 3, 150, 0, 133, 29}, /* sloped all round */
  {160, 0, 168, 30, 189, 10}, /* thin and sloped */
};
/* Each triangle's Gouraud colours, one r, g, b a vertex; the first is its flat colour. */
static const int gr_tri_colour[GR_TRIS][9] = {
  {31, 0, 0, 0, 31, 0, 0, 0, 31},  {2, 0, 0, 31, 31, 31, 5, 20, 9},  {31, 31, 0, 0, 31, 31, 31, 0, 31},
  {3, 9, 27, 28, 2, 6, 14, 30, 1},  {31, 16, 0, 0, 8, 31, 20, 31, 10}, {0, 31, 31, 31, 0, 3, 31, 31, 0},
};

/* Quads: x, y of four vertices in the console's order (top left, top right, bottom left,
   bottom right of the texture), drawn flat at y GR_QUAD_ROW0, Gouraud GR_TRI_ROW below and
   textured 2 GR_TRI_ROW below, with the u, v of gr_quad_uv. */
#define GR_QUADS 4
#define GR_QUAD_ROW0 120
static const int gr_quad[GR_QUADS][8] = {
  {0, 0, 20, 0, 0, 16, 20, 16},       /* upright */
  {30, 8, 42, 0, 38, 20, 50, 12},    /* turned */
  {80, 0, 60, 0, 80, 18, 60, 18},    /* mirrored: right to left */
  {90, 2, 118, 0, 92, 20, 120, 18},  /* sloped sides */
};
/* u, v of the four vertices: a texel a pixel (the upright quad through the sprite path, the
   mirrored one through the mirrored rectangle), turned, and the last stretched twice. */
static const int gr_quad_uv[GR_QUADS][8] = {
  {0, 0, 20, 0, 0, 16, 20, 16},
  {2, 2, 16, 2, 2, 22, 16, 22},
  {0, 0, 20, 0, 0, 18, 20, 18},
  {0, 0, 14, 0, 1, 10, 15, 9},
};
static const int gr_quad_colour[GR_QUADS][12] = {
  {31, 0, 0, 0, 31, 0, 0, 0, 31, 31, 31, 31},
  {0, 0, 0, 31, 0, 0, 0, 31, 0, 0, 0, 31},
  {10, 20, 30, 30, 20, 10, 0, 0, 0, 31, 31, 31},
  {31, 31, 0, 0, 31, 31, 31, 0, 31, 8, 8, 8},
};

/* Lines: x0, y0, x1, y1, then the end colours r, g, b of the first and last point; even
   lines are sent flat in the first colour, odd ones shaded. Every octant, level, upright,
   a single point and ends that meet exactly half-way between two pixels. */
#define GR_LINES 16
static const int gr_line[GR_LINES][10] = {
  {10, 10, 40, 10, 31, 0, 0, 0, 31, 0},    {10, 14, 10, 40, 0, 31, 0, 31, 0, 31},
  {50, 10, 80, 21, 31, 31, 0, 0, 0, 31},   {50, 20, 61, 50, 0, 0, 31, 31, 31, 31},
  {120, 10, 90, 17, 5, 31, 5, 31, 5, 31},  {120, 20, 109, 50, 31, 0, 31, 0, 0, 0},
  {130, 50, 160, 43, 31, 16, 0, 0, 16, 31}, {140, 48, 151, 12, 12, 24, 31, 31, 24, 12},
  {200, 50, 170, 39, 31, 31, 31, 0, 0, 0}, {200, 40, 193, 10, 20, 0, 10, 0, 31, 0},
  {210, 10, 240, 40, 31, 0, 0, 0, 0, 31},  {240, 50, 210, 20, 0, 31, 31, 31, 31, 0},
  {250, 30, 250, 30, 31, 31, 31, 0, 0, 0}, {260, 10, 264, 12, 31, 0, 0, 0, 31, 0},
  {260, 20, 262, 21, 0, 31, 0, 31, 0, 0},   {270, 50, 300, 10, 31, 31, 0, 0, 0, 31},
};

/* Drawing areas: left, top, right, bottom (inclusive), each with one primitive in the area's
   colour that overshoots it on every side, in this order: a flat rectangle over the box below,
   a flat triangle whose right angle is the box's top-left corner and whose sides are twice the
   box's, a textured sprite over the box (its texel the pixel's place less the box's), a flat
   quad over the box and a line from the box's top-left pixel to its bottom-right one; then a
   fill, which the drawing area does not stop. */
#define GR_AREAS 5
static const int gr_area[GR_AREAS][4] = {
  {10, 10, 40, 30}, {60, 10, 90, 30}, {110, 10, 131, 31}, {160, 10, 190, 30}, {210, 10, 240, 30},
};
/* The boxes: x, y, w, h. */
static const int gr_area_prim[GR_AREAS][4] = {
  {5, 5, 41, 31}, {55, 5, 41, 31}, {105, 5, 32, 32}, {155, 5, 41, 31}, {205, 5, 41, 31},
};
#define GR_AREA_COLOUR_R 31
#define GR_AREA_COLOUR_G 20
#define GR_AREA_COLOUR_B 4
/* The fill, at x, y, w, h (w a multiple of 16) in a drawing area that leaves it out. */
static const int gr_area_fill[4] = {256, 5, 32, 20};

#endif
