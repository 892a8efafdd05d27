// Vulkan back end: the table's primitives as batch vertices: untextured triangles and lines
// walked per pixel by the console's rules, rectangles, and textured triangles and sprites.
#include "runtime/render/gpu_vk_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vk_internal {

namespace {

// Bounding rectangles of the semi-transparent primitives in the open batch: a batch draws its
// opaque texels before its blended ones, so it only takes primitives that touch none of these.
constexpr int kSemiBoxes = 32;
// Corners are stored as x0, y0, x1, y1, and only the first s_tb_nbox entries count.
// gpu_textured_triangle restarts the count when it opens a batch, and a full table makes the next
// blended primitive open a new one.
int s_tb_box[kSemiBoxes][4]{};
int s_tb_nbox = 0;

// ---- Geometry batch ----

void geo_open() {
    // Uploads and textured primitives issued earlier have to land before this geometry, or the
    // drawing order would change. The textured path flushes the geometry batch in the same way.
    flush_cpu_upload();
    flush_tex_batch();
    // The blend mode, with -1 for opaque, and the two mask settings form the batch key. A batch is
    // drawn with one set of them, so a change while vertices are waiting flushes first.
    const int s = s_semi_en ? s_semi_mode : -1;
    if (s_vcount && (s != s_geo_semi || s_mask_set != s_geo_mask || s_mask_check != s_geo_check)) flush_geometry();
    if (!s_vcount) {
        s_geo_semi = s;
        s_geo_mask = s_mask_set;
        s_geo_check = s_mask_check;
    }
}

// Room for n more vertices in the geometry arena.
void geo_room(u32 n) {
    // geo_vertex writes without a bounds check, so this must run after geo_open and before the
    // vertices, with n covering the whole primitive. The second test covers a base so close to the
    // end of the arena that an empty batch would not fit either.
    if (s_vbase + s_vcount + n > kGeoCap) {
        flush_geometry();
        if (s_vbase + n > kGeoCap) vk_gpu_sync_internal();
    }
}

// The walk's colours are 8-bit channels: a 15-bit colour's with no low bits.
void set_walk_colour(Walk* w, int i, u16 c) {
    // A full channel becomes 31 << 3 = 248, not 255. geo_vertex scales the same colour by 31
    // instead, so its full channel is 1.0.
    w->c[i][0] = static_cast<float>((c & 31) << 3);
    w->c[i][1] = static_cast<float>((c >> 5 & 31) << 3);
    w->c[i][2] = static_cast<float>((c >> 10 & 31) << 3);
}

// Appends one vertex to the mapped arena and grows the batch's bounding box. The fourth colour
// component carries the mask bit to be written.
void geo_vertex(float x, float y, u16 c, const Walk& walk) {
    GeoVertex& v = s_vmap[s_vbase + s_vcount++];
    v = GeoVertex{x, y, (c & 31) / 31.0f, (c >> 5 & 31) / 31.0f, (c >> 10 & 31) / 31.0f, s_geo_mask ? 1.0f : 0.0f, walk};
    // Rounding outwards keeps fractional corners inside the box: x = 10.5 contributes 10 and 11.
    const int fx = static_cast<int>(std::floor(x)), fy = static_cast<int>(std::floor(y));
    const int cx = static_cast<int>(std::ceil(x)), cy = static_cast<int>(std::ceil(y));
    if (!s_geo_bbox.valid) s_geo_bbox = DirtyRect{1, fx, fy, cx, cy};
    dirty_add(&s_geo_bbox, fx, fy, cx, cy);
}

// The rectangle (x0, y0)-(x1, y1) as two triangles carrying the walk of the primitive in it.
void geo_walk_rect(int x0, int y0, int x1, int y1, u16 c, const Walk& walk) {
    // The right and bottom edges are exclusive, since the rasteriser covers pixel centres: x0 = 2
    // and x1 = 5 fill columns 2, 3 and 4. Each of the six vertices carries the same walk, so
    // interpolation leaves it constant across the rectangle.
    const float fx0 = static_cast<float>(x0), fy0 = static_cast<float>(y0);
    const float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
    geo_vertex(fx0, fy0, c, walk);
    geo_vertex(fx1, fy0, c, walk);
    geo_vertex(fx1, fy1, c, walk);
    geo_vertex(fx0, fy0, c, walk);
    geo_vertex(fx1, fy1, c, walk);
    geo_vertex(fx0, fy1, c, walk);
}

// Twice the signed area: (0,0), (4,0), (0,4) gives 4 * 4 - 0 * 0 = 16, the opposite winding gives
// -16, and corners on one line give 0. The products are taken in 64 bits so that they don't
// overflow.
i64 tri_area2(const int* x, const int* y) {
    return static_cast<i64>(x[1] - x[0]) * (y[2] - y[0]) - static_cast<i64>(x[2] - x[0]) * (y[1] - y[0]);
}

// Triangles with integer corners are drawn by the console's rules (their bounding rectangle,
// walked per pixel); precise corners keep the plain triangle.
void geo_triangle(const int* x, const int* y, const u16* c) {
    // Runs even when nothing will be drawn, so earlier uploads and textured primitives are still
    // flushed. Readiness is tested afterwards because those flushes come first.
    geo_open();
    if (s_ready) {
        if (s_pc_valid) {
            geo_room(3);
            for (int i = 0; i < 3; ++i) geo_vertex(s_pc_x[i], s_pc_y[i], c[i], Walk{});
        } else if (tri_area2(x, y) != 0) {
            // A triangle without area is skipped before this point, so the walk gets corners that
            // span a surface. Six vertices are needed because the bounding rectangle is drawn, not
            // the triangle itself.
            geo_room(6);
            Walk w{};
            w.x0 = static_cast<float>(x[0]);
            w.y0 = static_cast<float>(y[0]);
            w.x1 = static_cast<float>(x[1]);
            w.y1 = static_cast<float>(y[1]);
            w.x2 = static_cast<float>(x[2]);
            w.y2 = static_cast<float>(y[2]);
            // Mode 1 is the three-corner walk, as for textured triangles, and line_quad uses mode
            // 2.
            w.mode = 1;
            for (int i = 0; i < 3; ++i) set_walk_colour(&w, i, c[i]);
            geo_walk_rect(std::min({x[0], x[1], x[2]}), std::min({y[0], y[1], y[2]}), std::max({x[0], x[1], x[2]}),
                          std::max({y[0], y[1], y[2]}), c[0], w);
        }
    }
    // The precise corners and perspective values serve one primitive. They are cleared even if
    // nothing was drawn, or the next triangle would take them over.
    s_pc_valid = s_pq_valid = 0;
}

// A line as the rectangle of its end pixels, walked per pixel: every pixel on the way, both
// end pixels included, as the console steps it; a line of length zero is its one pixel.
void line_quad(int x0, int y0, int x1, int y1, u16 c0, u16 c1) {
    geo_open();
    if (!s_ready) return;
    geo_room(6);
    Walk w{};
    w.x0 = static_cast<float>(x0);
    w.y0 = static_cast<float>(y0);
    w.x1 = static_cast<float>(x1);
    w.y1 = static_cast<float>(y1);
    w.mode = 2;
    // A line uses the first two corner and colour slots of the walk, and the third stays as Walk{}
    // leaves it.
    set_walk_colour(&w, 0, c0);
    set_walk_colour(&w, 1, c1);
    // The + 1 turns the inclusive end pixels into exclusive edges. A line from (2,5) to (2,5)
    // becomes the rectangle (2,5)-(3,6), which is one pixel.
    geo_walk_rect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1, c0, w);
}

// ---- Textured primitives ----

bool overlaps(const DirtyRect& d, int x0, int y0, int x1, int y1) {
    // Both rectangles include their last column and row. A dirty area starting at column 64 misses
    // a page ending at 63, while one starting at 63 hits it.
    return d.x0 < x1 + 1 && d.x1 >= x0 && d.y0 <= y1 && d.y1 >= y0;
}

// One textured triangle on its way to the batch. Colours run from 0 to 1, the page and clut
// positions are in VRAM pixels, mode is 0 to 2, and semi is -1 for opaque or else the blend mode.
struct TexPrim {
    int x[3], y[3];
    int u[3], v[3];
    float col[3][3];
    int page_x, page_y, clut_x, clut_y, mode, raw, semi;
};

// Clamp of one axis after the 256-texel block rule.
void block_rule(int* lo, int* hi) {
    // Both ends are inclusive. 300 to 310 lies in one block and becomes 44 to 54, while 250 to 260
    // crosses a block boundary and opens the whole range 0 to 255.
    if ((*lo >> 8) == (*hi >> 8)) {
        *lo &= 255;
        *hi &= 255;
    } else {
        *lo = 0;
        *hi = 255;
    }
}

// Works out the texel range the triangle may sample, flushes whatever has to be drawn before it,
// joins or opens a batch, then writes three vertices, or six for a walked rectangle. t is a copy
// because its coordinates may be shifted here.
void gpu_textured_triangle(TexPrim t, const int* clamp) {
    // Triangles with integer corners, affine and unfiltered, follow the console's walk with the
    // coordinates as given.
    const bool walk = !clamp && !s_pc_valid && !s_pq_valid && !s_texfilter;
    // Leaves before any flush, so an empty triangle doesn't break up the open batch.
    if (walk && tri_area2(t.x, t.y) == 0) return;
    // Taken before the mirrored shift below, because the walk needs the coordinates unshifted.
    const TexPrim given = t;
    int rect[4];
    if (clamp) {
        std::memcpy(rect, clamp, sizeof rect);
    } else {
        // Direction of u and v across the screen: 1 rising, -1 falling, and 0 when it is constant,
        // depends on both screen axes or wasn't worked out.
        int g[2] = {0, 0};
        int lo[2], hi[2];
        for (int a = 0; a < 2; ++a) {
            const int* c = a == 0 ? t.u : t.v;
            lo[a] = std::min({c[0], c[1], c[2]});
            hi[a] = std::max({c[0], c[1], c[2]});
        }
        const i64 D = static_cast<i64>(t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - static_cast<i64>(t.x[2] - t.x[0]) * (t.y[1] - t.y[0]);
        // Perspective values make the texel step vary over the triangle, so the affine gradient is
        // skipped and both ends stay in the range. A zero D would leave the gradient undefined.
        if (!s_pq_valid && D != 0) {
            for (int a = 0; a < 2; ++a) {
                const int* c = a == 0 ? t.u : t.v;
                // gx / D and gy / D are the coordinate's change per pixel along x and y. For
                // corners (0,0), (16,0), (0,16) with u = 0, 16, 0, D is 256, gx is 256 and gy is
                // 0, so u rises by one texel per pixel.
                const i64 gx = static_cast<i64>(c[0]) * (t.y[1] - t.y[2]) + static_cast<i64>(c[1]) * (t.y[2] - t.y[0]) +
                               static_cast<i64>(c[2]) * (t.y[0] - t.y[1]);
                const i64 gy = static_cast<i64>(c[0]) * (t.x[2] - t.x[1]) + static_cast<i64>(c[1]) * (t.x[0] - t.x[2]) +
                               static_cast<i64>(c[2]) * (t.x[1] - t.x[0]);
                i64 gv = 0;
                // Only a coordinate that follows exactly one screen axis gets a direction. The
                // sign of D is applied instead of dividing, as only the direction matters.
                if ((gx != 0) != (gy != 0)) gv = gx != 0 ? gx : gy;
                if (D < 0) gv = -gv;
                g[a] = gv > 0 ? 1 : gv < 0 ? -1 : 0;
                // The far end is exclusive, as with a sprite's edge: u from 0 to 16 samples texels
                // 0 to 15. Falling coordinates lose their low end instead.
                if (g[a] > 0 && lo[a] < hi[a]) --hi[a];
                if (g[a] < 0 && lo[a] < hi[a]) ++lo[a];
            }
        }
        // Trimming has to come first: 240 to 256 becomes 240 to 255 and stays in one block,
        // whereas untrimmed it would open the full 0 to 255.
        for (int a = 0; a < 2; ++a) block_rule(&lo[a], &hi[a]);
        rect[0] = lo[0];
        rect[1] = lo[1];
        rect[2] = hi[0];
        rect[3] = hi[1];
        for (int i = 0; i < 3; ++i) {
            // Falling from 16 to 0 over 16 pixels gives 15.5 to 0.5 at the pixel centres, partly
            // below the trimmed range 1 to 16. Shifted by one they run from 16.5 to 1.5 and fit.
            if (g[0] < 0) ++t.u[i];
            if (g[1] < 0) ++t.v[i];
        }
    }
    flush_geometry();
    flush_cpu_upload();
    if (s_pack_dirty.valid) {
        // Width of the texture page in VRAM columns, which depends on the mode. The clut test
        // below spans 16 or 256 entries on one row, and mode 2 has no clut to test.
        const int W = t.mode == 0 ? 64 : t.mode == 1 ? 128 : 256;
        bool hit = overlaps(s_pack_dirty, t.page_x, t.page_y, t.page_x + W - 1, t.page_y + 255);
        if (!hit && t.mode < 2)
            hit = overlaps(s_pack_dirty, t.clut_x, t.clut_y, t.clut_x + (t.mode == 0 ? 15 : 255), t.clut_y);
        // The texels about to be sampled were drawn over. The waiting batch goes out first so that
        // its pixels are included in the pack, and both conditions are read again because the
        // flush can change them.
        if (hit) {
            flush_tex_batch();
            if (s_ready && s_pack_dirty.valid) pack_flush();
        }
    }
    const int twin[4] = {s_tw_mask_x, s_tw_mask_y, s_tw_off_x, s_tw_off_y};
    const int extra = s_pc_valid ? 1 : 0;
    const int box[4] = {std::min({t.x[0], t.x[1], t.x[2]}), std::min({t.y[0], t.y[1], t.y[2]}),
                        std::max({t.x[0], t.x[1], t.x[2]}) + extra, std::max({t.y[0], t.y[1], t.y[2]}) + extra};
    // An opaque primitive passes at once. A blended one must miss each recorded box, and boxes
    // sharing just an edge count as touching: 0 to 16 and 16 to 32 force a flush. The two halves
    // of a blended sprite have equal boxes and so land in separate batches.
    bool apart = t.semi == -1;
    if (!apart && s_tb_nbox < kSemiBoxes) {
        apart = true;
        for (int k = 0; k < s_tb_nbox && apart; ++k)
            apart = box[0] > s_tb_box[k][2] || box[2] < s_tb_box[k][0] || box[1] > s_tb_box[k][3] || box[3] < s_tb_box[k][1];
    }
    if (s_tcount && !(apart && t.semi == s_tb_semi && s_tb_mask == s_mask_set && s_tb_check == s_mask_check &&
                      s_tb_filter == s_texfilter && std::memcmp(twin, s_tb_twin, sizeof twin) == 0))
        flush_tex_batch();
    const u32 n = walk ? 6 : 3;
    if (s_tbase + s_tcount + n > kTexCap) {
        flush_tex_batch();
        if (s_tbase + n > kTexCap) vk_gpu_sync_internal();
    }
    // Comes after the room check because that may have flushed the batch. The state compared above
    // is recorded with the first primitive and holds for the rest of the batch.
    if (!s_tcount) {
        s_tb_semi = t.semi;
        s_tb_nbox = 0;
        s_tb_mask = s_mask_set;
        s_tb_check = s_mask_check;
        s_tb_filter = s_texfilter;
        std::memcpy(s_tb_twin, twin, sizeof twin);
    }
    Walk w{};
    float wt[3][2]{};
    int bx[2] = {0, 0}, by[2] = {0, 0};
    if (walk) {
        w.x0 = static_cast<float>(given.x[0]);
        w.y0 = static_cast<float>(given.y[0]);
        w.x1 = static_cast<float>(given.x[1]);
        w.y1 = static_cast<float>(given.y[1]);
        w.x2 = static_cast<float>(given.x[2]);
        w.y2 = static_cast<float>(given.y[2]);
        w.mode = 1;
        for (int i = 0; i < 3; ++i) {
            // Recovers whole 8-bit channels from the 0 to 1 floats. The added half stops a value
            // such as 127.99999 from being cut to 127.
            for (int k = 0; k < 3; ++k)
                w.c[i][k] = static_cast<float>(static_cast<int>(given.col[i][k] * 255.0f + 0.5f));
            wt[i][0] = static_cast<float>(given.u[i]);
            wt[i][1] = static_cast<float>(given.v[i]);
        }
        bx[0] = std::min({t.x[0], t.x[1], t.x[2]});
        bx[1] = std::max({t.x[0], t.x[1], t.x[2]});
        by[0] = std::min({t.y[0], t.y[1], t.y[2]});
        by[1] = std::max({t.y[0], t.y[1], t.y[2]});
    }
    // Index 0 picks the low edge and 1 the high edge, in the same corner order as geo_walk_rect.
    static const int k_corner[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (u32 j = 0; j < n; ++j) {
        // A walked primitive gives its six vertices the plain values of corner 0. The differing
        // corner values travel in the walk and in wt.
        const int i = walk ? 0 : static_cast<int>(j);
        TexVertex& v = s_tmap[s_tbase + s_tcount++];
        v.walk = w;
        std::memcpy(v.t, wt, sizeof wt);
        if (walk) {
            v.x = static_cast<float>(bx[k_corner[j][0]]);
            v.y = static_cast<float>(by[k_corner[j][1]]);
        } else {
            v.x = s_pc_valid ? s_pc_x[i] : static_cast<float>(t.x[i]);
            v.y = s_pc_valid ? s_pc_y[i] : static_cast<float>(t.y[i]);
        }
        v.u = static_cast<float>(t.u[i]);
        v.v = static_cast<float>(t.v[i]);
        v.r = t.col[i][0];
        v.g = t.col[i][1];
        v.b = t.col[i][2];
        v.a = 1.0f;
        v.page_x = static_cast<float>(t.page_x);
        v.page_y = static_cast<float>(t.page_y);
        v.clut_x = static_cast<float>(t.clut_x);
        v.clut_y = static_cast<float>(t.clut_y);
        v.mode = static_cast<float>(t.mode);
        v.raw = static_cast<float>(t.raw);
        v.umin = static_cast<float>(rect[0]);
        v.vmin = static_cast<float>(rect[1]);
        v.umax = static_cast<float>(rect[2]);
        v.vmax = static_cast<float>(rect[3]);
        // Zero marks a vertex without a perspective value.
        v.w = s_pq_valid ? s_pq[i] : 0.0f;
    }
    if (t.semi != -1 && s_tb_nbox < kSemiBoxes) std::memcpy(s_tb_box[s_tb_nbox++], box, sizeof box);
    // Marks the drawn area so that a later primitive sampling from it triggers the pack check
    // above.
    pack_dirty_clipped(box[0], box[1], box[2], box[3]);
    s_gpu_dirty = 1;
}

// Decodes texpage: bits 0 to 3 give the column in steps of 64, bit 4 the lower half, bits 7 and 8
// the mode, with 3 treated as 2. 0x115 means page (320, 256) in mode 2.
TexPrim tex_prim(u16 clut_x, u16 clut_y, u16 texpage, int raw) {
    TexPrim t{};
    t.page_x = (texpage & 15) * 64;
    t.page_y = (texpage & 16) ? 256 : 0;
    t.mode = std::min((texpage >> 7) & 3, 2);
    t.clut_x = clut_x & 1023;
    t.clut_y = clut_y & 511;
    t.raw = raw ? 1 : 0;
    t.semi = s_semi_en ? s_semi_mode : -1;
    return t;
}

void set_mod_colour(TexPrim* t, int i) {
    t->col[i][0] = s_mod_r / 255.0f;
    t->col[i][1] = s_mod_g / 255.0f;
    t->col[i][2] = s_mod_b / 255.0f;
}

void set_rgb24(TexPrim* t, int i, u32 c) {
    t->col[i][0] = (c & 255) / 255.0f;
    t->col[i][1] = (c >> 8 & 255) / 255.0f;
    t->col[i][2] = (c >> 16 & 255) / 255.0f;
}

// One axis of a sprite's coordinates: the clamp range and the coordinates used.
void rect_axis(int* c0, int* c1, int* lo_out, int* hi_out) {
    // Rising 0 to 16 gives the range 0 to 15 and leaves the coordinates alone. Falling 16 to 0
    // gives the range 1 to 16 and coordinates 17 to 1. The shift must follow block_rule, which
    // works on the coordinates as given.
    int lo = std::min(*c0, *c1), hi = std::max(*c0, *c1);
    if (*c1 > *c0 && lo < hi) --hi;
    if (*c1 < *c0 && lo < hi) ++lo;
    block_rule(&lo, &hi);
    if (*c1 < *c0) {
        ++*c0;
        ++*c1;
    }
    *lo_out = lo;
    *hi_out = hi;
}

void gpu_textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, u16 clut_x, u16 clut_y, u16 texpage) {
    int clamp[4];
    rect_axis(&u0, &u1, &clamp[0], &clamp[2]);
    rect_axis(&v0, &v1, &clamp[1], &clamp[3]);
    const int xs[4] = {x, x + w, x, x + w}, ys[4] = {y, y, y + h, y + h};
    const int us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
    // The corners are numbered top left, top right, bottom left, bottom right, so the two
    // triangles share the diagonal from 1 to 2.
    static const int k_tris[2][3] = {{0, 1, 2}, {1, 2, 3}};
    for (const auto& tri : k_tris) {
        // Tested on each round because drawing the first half can flush, and a flush can end
        // readiness.
        if (!s_ready) break;
        TexPrim t = tex_prim(clut_x, clut_y, texpage, s_mod_raw);
        for (int i = 0; i < 3; ++i) {
            t.x[i] = xs[tri[i]];
            t.y[i] = ys[tri[i]];
            t.u[i] = us[tri[i]];
            t.v[i] = vs[tri[i]];
            set_mod_colour(&t, i);
        }
        // Passing the clamp gives both halves the same texel range and also turns the per-pixel
        // walk off.
        gpu_textured_triangle(t, clamp);
    }
    s_pc_valid = s_pq_valid = 0;
}

}  // namespace

// ---- The table's drawing slots ----

void vkb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, u16 c) {
    const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2};
    const u16 cc[3] = {c, c, c};
    geo_triangle(x, y, cc);
}
void vkb_draw_gouraud_triangle(int x0, int y0, u16 c0, int x1, int y1, u16 c1, int x2, int y2, u16 c2) {
    const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2};
    const u16 cc[3] = {c0, c1, c2};
    geo_triangle(x, y, cc);
}

void vkb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2, int u2,
                                int v2, u16 clut_x, u16 clut_y, u16 texpage) {
    if (s_ready) {
        TexPrim t = tex_prim(clut_x, clut_y, texpage, s_mod_raw);
        const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
        for (int i = 0; i < 3; ++i) {
            t.x[i] = xs[i];
            t.y[i] = ys[i];
            t.u[i] = us[i];
            t.v[i] = vs[i];
            set_mod_colour(&t, i);
        }
        gpu_textured_triangle(t, nullptr);
    }
    s_pc_valid = s_pq_valid = 0;
}
void vkb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1, int u1, int v1, u32 c1,
                                       int x2, int y2, int u2, int v2, u32 c2, u16 clut_x, u16 clut_y, u16 texpage,
                                       int raw) {
    if (s_ready) {
        TexPrim t = tex_prim(clut_x, clut_y, texpage, raw);
        const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
        const u32 cs[3] = {c0, c1, c2};
        for (int i = 0; i < 3; ++i) {
            t.x[i] = xs[i];
            t.y[i] = ys[i];
            t.u[i] = us[i];
            t.v[i] = vs[i];
            set_rgb24(&t, i, cs[i]);
        }
        gpu_textured_triangle(t, nullptr);
    }
    s_pc_valid = s_pq_valid = 0;
}

void vkb_draw_flat_rect(int x, int y, int w, int h, u16 c) {
    // Width of the picture without the wide surface's two margins. With a width of 426 and an
    // offset of 53 it is 320, so a rectangle from the base column that is 320 wide counts as full.
    const int D = s_wide_w - 2 * s_wide_offset;
    const bool full = s_wide_cur >= 0 && x <= s_wide_cur_base && D >= 1 && x + w - s_wide_cur_base >= D;
    if (full) {
        // Sends out the earlier primitives before the mirror is suppressed, so that the
        // suppression doesn't reach them.
        flush_tex_batch();
        flush_geometry();
    }
    geo_open();
    if (!s_ready) return;
    if (full) s_geo_mirror_suppress = 1;
    geo_room(6);
    const float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
    const float x1 = static_cast<float>(x + w), y1 = static_cast<float>(y + h);
    geo_vertex(x0, y0, c, Walk{});
    geo_vertex(x1, y0, c, Walk{});
    geo_vertex(x1, y1, c, Walk{});
    geo_vertex(x0, y0, c, Walk{});
    geo_vertex(x1, y1, c, Walk{});
    geo_vertex(x0, y1, c, Walk{});
    if (!full) return;
    // A background reaching across the whole picture fills the wide surface's margins too.
    flush_geometry();
    // The flush just made can change the wide surface or the readiness, so both are tested again.
    if (s_wide_cur < 0 || !s_ready) return;
    geo_room(6);
    // Read after geo_room, which may move the base. The draw below starts at this vertex.
    const u32 first = s_vbase;
    const float ww = static_cast<float>(s_wide_w);
    geo_vertex(0, y0, c, Walk{});
    geo_vertex(ww, y0, c, Walk{});
    geo_vertex(ww, y1, c, Walk{});
    geo_vertex(0, y0, c, Walk{});
    geo_vertex(ww, y1, c, Walk{});
    geo_vertex(0, y1, c, Walk{});
    // These vertices are in the wide surface's coordinates. The box geo_vertex built from them
    // would mark the wrong area of VRAM.
    s_geo_bbox = DirtyRect{};
    VkCommandBuffer cb = work_cb_get();
    const int blend = s_geo_semi < 0 ? 0 : s_geo_semi + 1;
    VkPipeline p = s_geo_check ? get_pipeline(0, blend, s_geo_mask ? 2 : 1, 0) : get_pipeline(0, blend, 0, 0);
    if (cb && p) {
        wide_pass_begin(cb);
        p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p);
        p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, s_geo_check ? 0u : static_cast<u32>(s_geo_mask));
        const GeoPush wp{push_ofs(), 0.0f, ww * 0.5f, s_scale};
        p_vkCmdPushConstants(cb, s_pl_geo, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof wp, &wp);
        const VkDeviceSize off = 0;
        p_vkCmdBindVertexBuffers(cb, 0, 1, &s_vbuf, &off);
        p_vkCmdDraw(cb, 6, 1, first, 0);
        s_work_pending = 1;
    }
    // The six vertices were drawn here and not by flush_geometry. Moving the base past them keeps
    // them intact until the GPU has read them, and the zero count stops a later flush from drawing
    // them again.
    s_vbase += s_vcount;
    s_vcount = 0;
}
void vkb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, u16 clut_x, u16 clut_y,
                                   u16 texpage) {
    if (w <= 0 || h <= 0) return;
    gpu_textured_rect(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage);
}
void vkb_draw_textured_rect(int x, int y, int w, int h, int u, int v, u16 clut_x, u16 clut_y, u16 texpage) {
    // One texel per pixel: the end coordinates are exclusive, so u = 8 and w = 16 samples columns
    // 8 to 23.
    vkb_draw_textured_rect_scaled(x, y, w, h, u, v, u + w, v + h, clut_x, clut_y, texpage);
}
void vkb_draw_line(int x0, int y0, int x1, int y1, u16 c) { line_quad(x0, y0, x1, y1, c, c); }
void vkb_draw_shaded_line(int x0, int y0, u16 c0, int x1, int y1, u16 c1) { line_quad(x0, y0, x1, y1, c0, c1); }

}  // namespace vk_internal
