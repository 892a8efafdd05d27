// Software rasterizer: its state, the queue and the read tiles, VRAM fills, copies and
// transfers, the display read-out, the wide surfaces and the back-end table. Every primitive is
// drawn into VRAM at 1x, again into the scaled copy at s-times coordinates when one exists, and
// into the current wide surface when the widescreen engine has selected one (triangles in
// gpu_sw_triangles.cpp, lines and rectangles in gpu_sw_lines_rects.cpp). Texels are always
// fetched from VRAM at 1x (gpu_sw_texels.cpp).
//
// Spans are written a row at a time: a row's colours or texels are worked out first, then
// stored by a loop made for the primitive's semi-transparency and mask rules. At 2x and above
// the scaled copy and the wide surface are drawn by the worker pool (gpu_sw_pool.h) while VRAM
// itself is drawn at once by the calling thread, so VRAM is always current. Queued commands
// sample VRAM later, so a write to VRAM first waits for the queued commands that sample the
// area it touches (the read tiles below).
#include "runtime/gpu/gpu_sw_renderer.h"

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "runtime/common/log.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/gpu/gpu_sw_internal.h"
#include "runtime/gpu/gpu_sw_pool.h"
#include "runtime/gpu/gpu_vram_dirty.h"
#include "runtime/gpu/gpu_ws.h"

i32 g_ws_bd_stretch_on = 1;
// Read by wide_map. A value of 1 or more is the stretch factor in percent (125 gives 1.25); 0
// leaves the factor to the ratio of the wide surface's width to its width without margins.
i32 g_ws_bd_stretch_pct = 0;
i32 g_ws_bd_phase_thresh = 0, g_ws_bd_phase_mode = 0;

namespace gpu_sw_internal {

// ---- Render state ----
u16* g_vram = nullptr;
// Inclusive corners of the draw area, kept inside VRAM by sw_set_draw_area. A right or bottom edge
// below its opposite edge makes the area empty, which before_draw treats as nothing to wait for.
int g_clip_x1 = 0, g_clip_y1 = 0, g_clip_x2 = 1023, g_clip_y2 = 511;
int g_semi_trans_enabled = 0, g_semi_trans_mode = 0;
int g_mask_set_bit = 0, g_mask_check_bit = 0;
int g_tw_mask_x = 0, g_tw_mask_y = 0, g_tw_off_x = 0, g_tw_off_y = 0;
int g_raw_texture = 0;
int g_mod8_r = 128, g_mod8_g = 128, g_mod8_b = 128;
bool g_gouraud24_valid = false;
u32 g_gouraud24[3] = {0, 0, 0};
bool g_line24_valid = false;
u32 g_line24[2] = {0, 0};
int g_texture_filter = 0;
int g_precise_valid = 0;
i32 g_precise_x16[3] = {}, g_precise_y16[3] = {};
int g_perspective_valid = 0;
float g_perspective_q[3] = {1.0f, 1.0f, 1.0f};
int g_uv_lim[4] = {0, 0, 255, 255};

// ---- Scaled copy ----
int g_scale = 1;
// Null at 1x and after a failed allocation, so code here tests the pointer before touching the
// copy. It holds g_hr_w x g_hr_h pixels, an s x s block for each VRAM pixel.
std::unique_ptr<u16[]> g_hr;
int g_hr_w = kVramW, g_hr_h = kVramH;

// ---- Wide surfaces ----
int g_wide_w = 0, g_wide_off = 0;
// Borrowed from one of the g_wide_surf entries, or null when no wide surface is selected.
// free_wide_surfaces must clear it along with the owners, or it would dangle.
u16* g_wide_cur = nullptr;
int g_wide_cur_base = 0;
int view_shift = 0, view_pad_left = 0, view_pad_right = 0;

}  // namespace gpu_sw_internal

using namespace gpu_sw_internal;

namespace {

// The texture filter asked for, which faithful authority turns off while it holds.
int g_texture_filter_req = 0;
// While set, the setters below store what they are given but keep precise positions, perspective
// and filtering switched off.
int g_faithful_authority = 0;
u32 g_perspective_triangles = 0;
// Up to four surfaces, each known by the base in the same slot of g_wide_base. A slot is in use
// when its pointer is set; the -1 beside an empty slot is just a filler.
std::unique_ptr<u16[]> g_wide_surf[4];
int g_wide_base[4] = {-1, -1, -1, -1};
int view_enabled = 0;

// When null, backdrop_now falls back to psx_ws_prim_in_backdrop.
int (*s_backdrop_query)() = nullptr;

// Rasterizing threads asked for (0: one per processor the process may run on, at most 8).
int s_threads_req = 0;

// The one entry point given to the pool. The slot holds the bytes of a Cmd that submit copied in,
// and the command's own run pointer then picks the rasterizer.
void run_queued(const void* p, SwRowSplit sp) {
    const Cmd& c = *static_cast<const Cmd*>(p);
    c.run(c, sp);
}

// ---- Read tiles ----
// The VRAM areas queued commands sample, in tiles of 32 x 16 pixels: the number of the last
// command that samples each tile. A write to VRAM waits until those commands are finished.
constexpr int kTileW = 32, kTileH = 16;
constexpr int kTilesX = kVramW / kTileW, kTilesY = kVramH / kTileH;
// Command numbers start at 1, so 0 marks a tile that no queued command has sampled.
u64 s_tile_read[kTilesX * kTilesY] = {};
// Comparing this with s_read_finished gives writers a quick way out: when it is not the larger, no
// sampling command can be outstanding and the tiles need no look.
u64 s_read_newest = 0;    // the newest command that samples VRAM
u64 s_read_finished = 0;  // commands up to this one are known to be finished

// At 1x there is no scaled drawing worth sharing out, so commands then run at once in submit, as
// they do with one thread or while another back end is active.
bool threaded() { return g_scale > 1 && sw_pool_threads() > 1 && gr_backend() == 0; }

// for_wrapped cuts a rectangle that crosses the right or bottom edge of VRAM into pieces with
// inclusive bounds, as note_reads needs coordinates inside VRAM.
void note_reads_wrapped(int x, int y, int w, int h, u64 seq) {
    if (w <= 0 || h <= 0) return;
    for_wrapped(x, y, w, h, [&](int x0, int x1, int y0, int y1) { note_reads(x0, x1, y0, y1, seq); });
}

// Before the caller writes VRAM pixels x0..x1, y0..y1 (inclusive, inside VRAM): waits for the
// queued commands that still sample them.
void before_write(int x0, int x1, int y0, int y1) {
    if (s_read_newest <= s_read_finished) return;
    u64 need = 0;
    // One wait for the highest number among the touched tiles is enough, because the workers take
    // commands in order. Pixel (70, 20) lies in tile column 2, row 1, so its entry is 1 * 32 + 2 =
    // 34.
    for (int ty = y0 / kTileH; ty <= y1 / kTileH; ++ty)
        for (int tx = x0 / kTileW; tx <= x1 / kTileW; ++tx) need = std::max(need, s_tile_read[ty * kTilesX + tx]);
    if (need <= s_read_finished) return;
    sw_pool_wait(need);
    // Waiting for a command also finishes the ones before it, so the mark may jump straight to it.
    // It can't move back, since need was just found to be larger.
    s_read_finished = need;
}

// The form for rectangles that may run over VRAM's edges; an empty one touches nothing and waits
// for nothing.
void before_write_wrapped(int x, int y, int w, int h) {
    if (s_read_newest <= s_read_finished || w <= 0 || h <= 0) return;
    for_wrapped(x, y, w, h, [](int x0, int x1, int y0, int y1) { before_write(x0, x1, y0, y1); });
}

// Asks at the moment a primitive is set up, so the answer belongs to that primitive and is not
// looked up again by the workers. Either of the two low bits counts as yes.
bool backdrop_now() {
    int (*q)() = s_backdrop_query ? s_backdrop_query : psx_ws_prim_in_backdrop;
    return (q() & 3) != 0;
}

// ---- Row fills and replication ----

void raster_row_fill(const Cmd& c, SwRowSplit sp) {
    // Fills up to two column spans in a run of rows that may wrap at the surface's height. Two
    // spans serve both a rectangle that wraps sideways and the left and right margins of a wide
    // surface.
    const RowFillArgs& f = c.fill;
    auto fill_rows = [&](int first, int last) {
        sw_for_rows(first, last, sp, [&](int row) {
            u16* p = f.px + static_cast<size_t>(row) * f.pitch;
            for (int k = 0; k < 2; ++k)
                if (f.len[k] > 0) std::fill_n(p + f.col[k], f.len[k], f.colour);
        });
    };
    // The wide clears pass a zero or negative count when their rows fall outside the surface.
    if (f.rows <= 0) return;
    // With 20 rows from row 1014 of a surface 1024 high, head is 10: rows 1014 to 1023 are filled
    // first, then 0 to 9. The count must not exceed the modulus, as the second run starts at row 0
    // and does not wrap again.
    const int head = std::min(f.rows, f.modulus - f.row0);
    fill_rows(f.row0, f.row0 + head - 1);
    if (head < f.rows) fill_rows(0, f.rows - head - 1);
}

// Needs no note_reads, since a fill samples no VRAM. The command keeps the raw pixel pointer, so
// the surface may not be freed before the pool has been synced.
void submit_row_fill(u16* px, int pitch, int modulus, int row0, int rows, int col0, int len0, int col1, int len1,
                     u16 colour) {
    Cmd c = new_cmd();
    c.run = raster_row_fill;
    c.fill = RowFillArgs{px, pitch, modulus, row0, rows, {col0, col1}, {len0, len1}, colour};
    submit(c);
}

// Each VRAM pixel of the rectangle as its s x s block of the scaled copy.
void raster_replicate(const Cmd& c, SwRowSplit sp) {
    const ReplicateArgs& r = c.rep;
    const int s = c.s.scale;
    // Pixels before VRAM's right edge; the rest continue at column 0. With x = 1020 and w = 10,
    // four are copied from column 1020 and six from column 0.
    const int xw = std::min(r.w, kVramW - r.x);
    auto copy_run = [&](u16* hr_row, const u16* src, int x, int n) {
        u16* out = hr_row + static_cast<size_t>(x) * s;
        for (int i = 0; i < n; ++i)
            for (int a = 0; a < s; ++a) out[i * s + a] = src[x + i];
    };
    for (int j = 0; j < r.h; ++j) {
        const int vr = (r.y + j) & 511;
        const u16* src = c.tex.vram + static_cast<size_t>(vr) * kVramW;
        // VRAM row 5 at 3x becomes rows 15 to 17, and each thread writes just those of them it
        // owns. A worker may get here well after the command was queued, which is why the source
        // area is noted as read.
        sw_for_rows(vr * s, vr * s + s - 1, sp, [&](int row) {
            u16* hr_row = surface_row(c.s, row);
            copy_run(hr_row, src, r.x, xw);
            if (xw < r.w) copy_run(hr_row, src, 0, r.w - xw);
        });
    }
}

// Queues the scaled copy's update for VRAM pixels just written (no mask rules apply).
void replicate_to_hr(int x, int y, int w, int h) {
    // Goes through the queue even for a single pixel, so that the update lands after the drawing
    // queued before it and ahead of what follows.
    if (!g_hr || w <= 0 || h <= 0) return;
    Cmd c = new_cmd();
    c.run = raster_replicate;
    c.s = make_surface(g_hr.get(), g_hr_w, g_hr_h, g_scale, 0, 0, g_hr_w - 1, g_hr_h - 1, false);
    c.tex.vram = g_vram;
    // A size above VRAM's own is cut down, as the extra would wrap round onto blocks already
    // covered.
    c.rep = ReplicateArgs{x & 1023, y & 511, std::min(w, kVramW), std::min(h, kVramH)};
    // A return of 0 means the command has already run and there is no read to guard. Noting the
    // read after publishing is fine: the calling thread is the one that writes VRAM, so no write
    // can fall in between.
    if (const u64 seq = submit(c)) note_reads_wrapped(c.rep.x, c.rep.y, c.rep.w, c.rep.h, seq);
}

// ---- Transfers and read-out ----

inline int wrap(i64 v, int m) {
    // The remainder of a negative number is negative or zero in C++, so -3 with m = 1024 gives -3
    // and is moved up to 1021.
    const i64 r = v % m;
    return static_cast<int>(r < 0 ? r + m : r);
}

// Copies each channel's top bits into its low ones so that full range maps to full range: 31
// becomes 255 and 16 becomes 132. Red moves from the low bits of the pixel to bits 16 to 23, and
// bit 15 is dropped.
inline u32 to_argb(u16 p) {
    const u32 r = p & 31, g = p >> 5 & 31, b = p >> 10 & 31;
    return 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 3) | (g >> 2)) << 8 | ((b << 3) | (b >> 2));
}

// The pitch counts bytes, not pixels, so the step is taken on a byte pointer.
inline u32* out_row(u32* out, int pitch_bytes, i64 row) {
    return reinterpret_cast<u32*>(reinterpret_cast<u8*>(out) + row * pitch_bytes);
}

// VRAM row `row`, columns x .. x + n - 1 wrapping (n at most 1024), through f(dst, count, column).
template <class F>
inline void vram_row_runs(int x, int n, F&& f) {
    // The mask also brings negative columns into range (-4 becomes 1020). From there, n = 10 gives
    // f(0, 4, 1020) and then f(4, 6, 0). Past 1024 the second run would leave the row, hence the
    // limit on n.
    x &= 1023;
    const int head = std::min(n, kVramW - x);
    f(0, head, x);
    if (head < n) f(head, n - head, 0);
}

// ---- Wide surfaces ----

size_t wide_pixels() {
    // A wide surface has the full height of VRAM whatever the display height, so VRAM rows map to
    // it by scale alone. Starting from size_t keeps the product out of int.
    return static_cast<size_t>(g_wide_w) * g_scale * static_cast<size_t>(kVramH) * g_scale;
}

void free_wide_surfaces() {
    // Queued commands hold raw pointers into these surfaces and must finish before the memory
    // goes.
    sync_pool();
    for (int i = 0; i < 4; ++i) {
        g_wide_surf[i].reset();
        g_wide_base[i] = -1;
    }
    g_wide_cur = nullptr;
}

u16* wide_find(int base) {
    for (int i = 0; i < 4; ++i)
        if (g_wide_surf[i] && g_wide_base[i] == base) return g_wide_surf[i].get();
    return nullptr;
}

// Returns null when no width is configured, when all four slots hold other bases, or when memory
// runs out; callers must cope with that. No surface is evicted to make room.
u16* wide_find_or_create(int base) {
    if (g_wide_w <= 0) return nullptr;
    if (u16* p = wide_find(base)) return p;
    for (int i = 0; i < 4; ++i) {
        if (g_wide_surf[i]) continue;
        // The trailing () zeroes the pixels, so a new surface starts black and
        // sw_wide_feedback_rect takes its untouched pixels as transparent.
        u16* p = new (std::nothrow) u16[wide_pixels()]();
        if (!p) return nullptr;
        g_wide_surf[i].reset(p);
        g_wide_base[i] = base;
        return p;
    }
    return nullptr;
}

// Gives scaled rows [first, end) cut to the surface. At 2x, y = -5 with h = 20 gives 0 to 30. Rows
// wholly outside leave end at or below first, which callers pass on as an empty count.
void wide_rows(int y, int h, int* first, int* end) {
    const i64 s = g_scale;
    *first = static_cast<int>(std::max<i64>(0, s * y));
    *end = static_cast<int>(std::min<i64>(s * (static_cast<i64>(y) + h), static_cast<i64>(kVramH) * s));
}

int wide_read_out(u32* out, int pitch_bytes, const u16* surf, int first_row, int rows) {
    if (rows <= 0) return 0;
    const int W = g_wide_w * g_scale, H = kVramH * g_scale;
    for (int k = 0; k < rows; ++k) {
        // Rows asked for beyond the top or bottom repeat the nearest edge row instead of wrapping.
        const int r = std::clamp(first_row + k, 0, H - 1);
        const u16* src = surf + static_cast<size_t>(r) * W;
        u32* o = out_row(out, pitch_bytes, k);
        for (int i = 0; i < W; ++i) o[i] = to_argb(src[i]);
    }
    return W * rows;
}

// Queued commands hold the surfaces they draw into: finish them before those go away.
struct PoolGuard {
    // Declared after the scaled copy and the wide surfaces, so at exit it is destroyed, and the
    // queue drained, before they are freed.
    ~PoolGuard() { sw_pool_join(); }
} s_pool_guard;

}  // namespace

namespace gpu_sw_internal {

void sync_pool() {
    sw_pool_join();
    // With the queue empty no noted read is pending. Raising the mark lets later writes take the
    // quick way out until the next command that samples VRAM.
    s_read_finished = s_read_newest;
}

void note_reads(int x0, int x1, int y0, int y1, u64 seq) {
    // Overwriting a tile's older number loses nothing, because numbers grow and waiting for the
    // newer command covers the older one. The bounds are inclusive and must lie inside VRAM.
    for (int ty = y0 / kTileH; ty <= y1 / kTileH; ++ty)
        for (int tx = x0 / kTileW; tx <= x1 / kTileW; ++tx) s_tile_read[ty * kTilesX + tx] = seq;
    s_read_newest = seq;
}

// Takes a primitive's bounds, which may lie far outside VRAM, and cuts them to the draw area.
// Pixels outside it are not written, so waiting for their readers would only cost time.
void before_draw(i64 x0, i64 x1, i64 y0, i64 y1) {
    if (s_read_newest <= s_read_finished) return;
    x0 = std::max<i64>(x0, g_clip_x1);
    x1 = std::min<i64>(x1, g_clip_x2);
    y0 = std::max<i64>(y0, g_clip_y1);
    y1 = std::min<i64>(y1, g_clip_y2);
    if (x0 > x1 || y0 > y1) return;
    before_write(static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(y0), static_cast<int>(y1));
}

// Returns the command's number for note_reads, or 0 when the command has already run in full on
// this thread.
u64 submit(const Cmd& c) {
    if (!threaded()) {
        c.run(c, kAllRows);
        return 0;
    }
    // The workers run from this copy, so the caller's Cmd may go out of scope on return. A Cmd
    // must fit in the pool's 320-byte slots and be fit for copying as plain bytes.
    std::memcpy(sw_pool_slot(), &c, sizeof c);
    const u64 seq = sw_pool_publish(run_queued);
    // Publishing first lets the workers start while this thread draws its own rows. That share is
    // done on return, so a later wait concerns the workers alone.
    c.run(c, sw_pool_split(0));
    return seq;
}

WideMap wide_map(bool stretchable) {
    // The sum moves a VRAM column to its place in the wide surface: with base 320, a margin of 53
    // and no shift, column 320 lands on 53. sw_wide_feedback_rect uses the same sum and must stay
    // in step with it.
    WideMap m{g_scale, view_shift + g_wide_off - g_wide_cur_base, false, 1.0f, 0.0f};
    // The width left between the margins. For a surface 426 wide with margins of 53 it is 320, so
    // the automatic factor is 426 / 320, about 1.33, about a centre 160 columns right of the base.
    // D > 0 also keeps that division valid.
    const int D = g_wide_w - 2 * g_wide_off;
    if (stretchable && g_ws_bd_stretch_on && g_wide_w > 0 && D > 0 && backdrop_now()) {
        m.stretch = true;
        m.factor = g_ws_bd_stretch_pct >= 1 ? static_cast<float>(g_ws_bd_stretch_pct) / 100.0f
                                            : static_cast<float>(g_wide_w) / static_cast<float>(D);
        m.centre = static_cast<float>(g_wide_cur_base) + static_cast<float>(D) / 2.0f;
    }
    return m;
}

}  // namespace gpu_sw_internal

// ---- State ----

void sw_renderer_init(u16* vram) {
    // Queued commands may still sample the old VRAM pointer, so they finish before it is replaced.
    sync_pool();
    g_vram = vram;
    clut_cache_invalidate();
    g_clip_x1 = 0;
    g_clip_y1 = 0;
    g_clip_x2 = kVramW - 1;
    g_clip_y2 = kVramH - 1;
    g_semi_trans_enabled = g_semi_trans_mode = 0;
    g_mask_set_bit = g_mask_check_bit = 0;
    g_tw_mask_x = g_tw_mask_y = g_tw_off_x = g_tw_off_y = 0;
    g_mod8_r = g_mod8_g = g_mod8_b = 128;
    g_gouraud24_valid = false;
    g_raw_texture = 0;
    g_texture_filter_req = g_texture_filter = 0;
    g_precise_valid = g_perspective_valid = 0;
    g_uv_lim[0] = g_uv_lim[1] = 0;
    g_uv_lim[2] = g_uv_lim[3] = 255;
}

void sw_renderer_rebind_vram(u16* vram) {
    // Rebinding the same memory is cheap; a different pointer first lets the commands that hold
    // the old one finish.
    if (vram != g_vram) sync_pool();
    g_vram = vram;
}

void sw_renderer_set_scale(int scale) {
    sync_pool();
    g_hr.reset();
    g_hr_w = kVramW;
    g_hr_h = kVramH;
    // Wide surfaces are sized by the scale, so they go too. The configured width stays, and they
    // are created again when next asked for. The current target becomes null and has to be
    // selected again.
    free_wide_surfaces();
    if (scale > 4) psx_log_info("software renderer: scale %d is drawn at 4x, its largest", scale);
    g_scale = std::clamp(scale, 1, 4);
    if (g_scale > 1) {
        const size_t n = static_cast<size_t>(kVramW) * g_scale * kVramH * g_scale;
        // The copy starts zeroed and VRAM is not replicated into it here; it fills through later
        // draws, fills and transfers.
        g_hr.reset(new (std::nothrow) u16[n]());
        if (g_hr) {
            g_hr_w = kVramW * g_scale;
            g_hr_h = kVramH * g_scale;
        } else {
            // Without memory for the copy the renderer carries on at 1x, with g_hr null and its
            // size still that of VRAM.
            g_scale = 1;
        }
        // Applies the stored request, so a request of 0 is turned into a real thread count once
        // there is scaled drawing to share.
        sw_renderer_set_threads(s_threads_req);
    }
}

int sw_renderer_scale() { return g_scale; }

void sw_renderer_set_threads(int n) {
    // Keeps the request itself, not the resolved count, so that sw_renderer_set_scale can work it
    // out afresh.
    s_threads_req = std::max(n, 0);
    int threads = n;
    if (threads <= 0) {
        // The processors this process may run on.
        cpu_set_t set;
        CPU_ZERO(&set);
        // The affinity mask respects a process pinned to a few processors, which
        // hardware_concurrency need not. That fallback may return 0 when it can't tell, and the
        // clamp makes it 1.
        const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                                     : static_cast<int>(std::thread::hardware_concurrency());
        threads = std::clamp(cpus, 1, 8);
    }
    if (threads != sw_pool_threads()) sync_pool();
    sw_pool_set_threads(threads);
}

int sw_renderer_threads() { return sw_pool_threads(); }

void sw_renderer_sync() { sync_pool(); }

// For code that writes VRAM without going through the functions here: it must be called before the
// pixels change, while queued commands can still read the old ones.
void sw_renderer_vram_will_change(int x, int y, int w, int h) { before_write_wrapped(x, y, w, h); }

// Turning it off brings back the requested filter at once, but precise positions and perspective
// return with the next call of their setters.
void sw_set_faithful_authority(int on) {
    g_faithful_authority = on ? 1 : 0;
    if (g_faithful_authority) {
        g_precise_valid = 0;
        g_perspective_valid = 0;
        g_texture_filter = 0;
    } else {
        g_texture_filter = g_texture_filter_req;
    }
}

int sw_faithful_authority() { return g_faithful_authority; }

void sw_set_texture_filter(int on) {
    g_texture_filter_req = on ? 1 : 0;
    g_texture_filter = g_texture_filter_req && !g_faithful_authority;
}

int sw_texture_filter() { return g_texture_filter; }

void sw_set_semi_transparency(int enabled, int mode) {
    g_semi_trans_enabled = enabled ? 1 : 0;
    g_semi_trans_mode = mode & 3;
}

void sw_set_mask_bits(int set_mask, int check_mask) {
    g_mask_set_bit = set_mask ? 1 : 0;
    g_mask_check_bit = check_mask ? 1 : 0;
}

void sw_set_texture_window(u32 word) {
    // Four 5-bit fields from the lowest bit up: 0xC63 gives 3 for both masks, 3 for the x offset
    // and 0 for the y offset.
    g_tw_mask_x = static_cast<int>(word & 31);
    g_tw_mask_y = static_cast<int>(word >> 5 & 31);
    g_tw_off_x = static_cast<int>(word >> 10 & 31);
    g_tw_off_y = static_cast<int>(word >> 15 & 31);
}

void sw_set_gouraud_colours24(u32 c0, u32 c1, u32 c2) {
    g_gouraud24[0] = c0 & 0xFFFFFF;
    g_gouraud24[1] = c1 & 0xFFFFFF;
    g_gouraud24[2] = c2 & 0xFFFFFF;
    g_gouraud24_valid = true;
}

void sw_clear_gouraud_colours24() { g_gouraud24_valid = false; }

void sw_set_line_colours24(u32 c0, u32 c1) {
    g_line24[0] = c0 & 0xFFFFFF;
    g_line24[1] = c1 & 0xFFFFFF;
    g_line24_valid = true;
}

void sw_clear_line_colours24() { g_line24_valid = false; }

void sw_set_color_modulation(int r, int g, int b, int raw) {
    g_mod8_r = r & 255;
    g_mod8_g = g & 255;
    g_mod8_b = b & 255;
    g_raw_texture = raw ? 1 : 0;
}

void sw_set_precise_triangle(int valid, i32 x0, i32 y0, i32 x1, i32 y1, i32 x2, i32 y2) {
    g_precise_x16[0] = x0;
    g_precise_y16[0] = y0;
    g_precise_x16[1] = x1;
    g_precise_y16[1] = y1;
    g_precise_x16[2] = x2;
    g_precise_y16[2] = y2;
    // The coordinates are stored in any case; this flag alone tells whether they may be used.
    g_precise_valid = valid && !g_faithful_authority;
}

void sw_set_perspective_triangle(int enabled, float q0, float q1, float q2) {
    g_perspective_q[0] = q0;
    g_perspective_q[1] = q1;
    g_perspective_q[2] = q2;
    // All three values must be above zero, a test that NaN fails as well. The counter goes up even
    // while faithful authority keeps the correction off, so it counts triangles offered, not
    // triangles drawn that way.
    if (enabled && q0 > 0.0f && q1 > 0.0f && q2 > 0.0f) {
        ++g_perspective_triangles;
        g_perspective_valid = !g_faithful_authority;
    } else {
        g_perspective_valid = 0;
    }
}

u32 sw_perspective_triangle_count() { return g_perspective_triangles; }

void sw_set_draw_area(int left, int top, int right, int bottom) {
    g_clip_x1 = std::clamp(left, 0, kVramW - 1);
    g_clip_y1 = std::clamp(top, 0, kVramH - 1);
    g_clip_x2 = std::clamp(right, 0, kVramW - 1);
    g_clip_y2 = std::clamp(bottom, 0, kVramH - 1);
}

void sw_get_draw_area(int* left, int* top, int* right, int* bottom) {
    if (left) *left = g_clip_x1;
    if (top) *top = g_clip_y1;
    if (right) *right = g_clip_x2;
    if (bottom) *bottom = g_clip_y2;
}

// Both values are ignored and no state changes; the function is there to fill its slot in the
// back-end table.
void sw_set_draw_offset(int, int) {}

// ---- Fills and copies ----

void sw_fill_rect(int x, int y, int w, int h, u16 c) {
    if (!g_vram || w <= 0 || h <= 0) return;
    x &= 1023;
    y &= 511;
    // Sizes are capped at VRAM's own, since more would wrap onto pixels already filled. Neither
    // the mask settings nor the draw area is consulted for a fill.
    const int cw = std::min(w, kVramW), ch = std::min(h, kVramH);
    before_write_wrapped(x, y, cw, ch);
    for (int j = 0; j < ch; ++j) {
        const int row = (y + j) & 511;
        u16* p = g_vram + static_cast<size_t>(row) * kVramW;
        vram_row_runs(x, cw, [&](int, int n, int col) { std::fill_n(p + col, n, c); });
        if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(static_cast<u32>(row));
    }
    if (!g_hr) return;
    const int s = g_scale;
    const int sw = std::min(s * cw, g_hr_w), sh = std::min(s * ch, g_hr_h);
    // At 2x, x = 1000 and w = 48 give col0 = 2000 and sw = 96, of which 48 fit before column 2048;
    // the other 48 start again at column 0.
    const int col0 = (s * x) % g_hr_w, head = std::min(sw, g_hr_w - col0);
    submit_row_fill(g_hr.get(), g_hr_w, g_hr_h, (s * y) % g_hr_h, sh, col0, head, 0, sw - head, c);
}

void sw_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
    clut_cache_invalidate();
    if (!g_vram || w <= 0 || h <= 0) return;
    // The scaled copy's rows are read across every thread's share.
    sync_pool();
    // Both buffers hold one row at most: 1024 pixels, and for the scaled copy 4 rows of 4 * 1024
    // at the largest scale. Being static, they limit this function to one thread at a time.
    w = std::min(w, kVramW);
    static u16 row_buf[kVramW];
    static u16 block_buf[4 * 4 * kVramW];
    const int s = g_scale;
    const bool hr = g_hr != nullptr;
    const u16 set = g_mask_set_bit ? 0x8000 : 0;
    for (int n = 0; n < h; ++n) {
        const int srow = (sy + n) & 511;
        const u16* src = g_vram + static_cast<size_t>(srow) * kVramW;
        // The whole row is read before any of it is written, so overlap within a row does no harm.
        // Between rows the order shows: copying three rows from y = 0 to y = 1 reads rows already
        // written and spreads row 0 over all three.
        vram_row_runs(sx, w, [&](int at, int len, int col) { std::memcpy(row_buf + at, src + col, sizeof(u16) * len); });
        if (hr) {
            // The scaled pixels are copied from the scaled copy itself, not replicated from VRAM,
            // so detail drawn above 1x survives the move.
            for (int k = 0; k < s; ++k) {
                const u16* hs = g_hr.get() + static_cast<size_t>(s * srow + k) * g_hr_w;
                u16* bb = block_buf + static_cast<size_t>(k) * w * s;
                vram_row_runs(sx, w, [&](int at, int len, int col) {
                    std::memcpy(bb + static_cast<size_t>(at) * s, hs + static_cast<size_t>(col) * s, sizeof(u16) * len * s);
                });
            }
        }
        const int drow = (dy + n) & 511;
        u16* dst = g_vram + static_cast<size_t>(drow) * kVramW;
        vram_row_runs(dx, w, [&](int at, int len, int col) {
            for (int i = 0; i < len; ++i) {
                const int dcol = col + i;
                // The 1x pixel's mask bit decides for its whole block, so the scaled copy is not
                // tested separately and the two stay in step.
                if (g_mask_check_bit && (dst[dcol] & 0x8000)) continue;
                dst[dcol] = static_cast<u16>(row_buf[at + i] | set);
                if (!hr) continue;
                for (int k = 0; k < s; ++k) {
                    u16* hd = g_hr.get() + static_cast<size_t>(s * drow + k) * g_hr_w + static_cast<size_t>(s) * dcol;
                    const u16* hb = block_buf + (static_cast<size_t>(k) * w + at + i) * s;
                    for (int a = 0; a < s; ++a) hd[a] = static_cast<u16>(hb[a] | set);
                }
            }
        });
        if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(static_cast<u32>(drow));
    }
}

// ---- Transfers ----

void sw_vram_write(int x, int y, u16 value) {
    if (!g_vram) return;
    x &= 1023;
    y &= 511;
    before_write(x, x, y, y);
    g_vram[static_cast<size_t>(y) * kVramW + x] = value;
    if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(static_cast<u32>(y));
    replicate_to_hr(x, y, 1, 1);
}

u16 sw_vram_read(int x, int y) {
    if (!g_vram) return 0;
    // No wait is needed: VRAM itself is drawn by the calling thread, not by the workers.
    return g_vram[static_cast<size_t>(y & 511) * kVramW + (x & 1023)];
}

void sw_vram_transfer_in(int x, int y, int w, int h, const u16* src) {
    clut_cache_invalidate();
    if (!src || !g_vram || w <= 0 || h <= 0) return;
    before_write_wrapped(x, y, w, h);
    if (x == 0 && y == 0 && w == kVramW && h == kVramH) {
        // memmove, as the source may overlap VRAM or be VRAM itself.
        std::memmove(g_vram, src, sizeof(u16) * kVramW * kVramH);
        gpu_vram_dirty_mark_all();
        replicate_to_hr(0, 0, kVramW, kVramH);
        return;
    }
    // The short way, for a rectangle that crosses no edge and has no scaled copy to update.
    if (!g_hr && x >= 0 && y >= 0 && x + w <= kVramW && y + h <= kVramH) {
        for (int j = 0; j < h; ++j) {
            std::memmove(g_vram + static_cast<size_t>(y + j) * kVramW + x, src + static_cast<size_t>(j) * w,
                         sizeof(u16) * w);
            if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(static_cast<u32>(y + j));
        }
        return;
    }
    for (int j = 0; j < h; ++j) {
        const int row = (y + j) & 511;
        u16* dst = g_vram + static_cast<size_t>(row) * kVramW;
        const u16* line = src + static_cast<size_t>(j) * w;
        if (w <= kVramW) {
            vram_row_runs(x, w, [&](int at, int n, int col) { std::memmove(dst + col, line + at, sizeof(u16) * n); });
        } else {
            // Lines wider than VRAM go round more than once and the later pixel wins: with w =
            // 1030, pixel 1024 replaces pixel 0 at column x.
            for (int i = 0; i < w; ++i) dst[(x + i) & 1023] = line[i];
        }
        if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(static_cast<u32>(row));
    }
    // Comes after the last row because the replication reads its pixels back from VRAM, not from
    // src.
    replicate_to_hr(x, y, w, h);
}

// The destination is packed, w pixels to a row with no padding. The two short ways below give the
// same pixels as the wrapping loop at the end.
void sw_vram_transfer_out(int x, int y, int w, int h, u16* dst) {
    if (!dst || !g_vram || w <= 0 || h <= 0) return;
    if (x == 0 && y == 0 && w == kVramW && h == kVramH) {
        std::memmove(dst, g_vram, sizeof(u16) * kVramW * kVramH);
        return;
    }
    if (x >= 0 && y >= 0 && x + w <= kVramW && y + h <= kVramH) {
        for (int j = 0; j < h; ++j)
            std::memmove(dst + static_cast<size_t>(j) * w, g_vram + static_cast<size_t>(y + j) * kVramW + x,
                         sizeof(u16) * w);
        return;
    }
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            dst[static_cast<size_t>(j) * w + i] = g_vram[static_cast<size_t>((y + j) & 511) * kVramW + ((x + i) & 1023)];
}

// ---- Display read-out ----

int sw_render_display(u32* out, int pitch_bytes, int x, int y, int w, int h) {
    if (!out || !g_vram || w <= 0 || h <= 0) return 0;
    for (int j = 0; j < h; ++j) {
        const u16* src = g_vram + static_cast<size_t>((y + j) & 511) * kVramW;
        u32* o = out_row(out, pitch_bytes, j);
        for (int i = 0; i < w; ++i) o[i] = to_argb(src[(x + i) & 1023]);
    }
    return w * h;
}

int sw_render_display_hires(u32* out, int pitch_bytes, int x, int y, int w, int h, int capacity) {
    if (!out || w <= 0 || h <= 0) return 0;
    if (!g_hr || g_scale <= 1) {
        // With no scaled copy the 1x picture is given instead, cut to the rows that fit the
        // buffer. The return value, a pixel count, then follows the 1x size.
        const int rows = wide_rows_that_fit(w, pitch_bytes, h, capacity);
        return rows > 0 ? sw_render_display(out, pitch_bytes, x, y, w, rows) : 0;
    }
    // Workers may still be drawing into the scaled copy, unlike VRAM, so it can't be read before
    // they finish.
    sync_pool();
    const int s = g_scale;
    const int rows = wide_rows_that_fit(s * w, pitch_bytes, s * h, capacity);
    if (rows <= 0) return 0;
    for (int j = 0; j < rows; ++j) {
        const u16* src = g_hr.get() + static_cast<size_t>(wrap(static_cast<i64>(s) * y + j, g_hr_h)) * g_hr_w;
        u32* o = out_row(out, pitch_bytes, j);
        for (int i = 0; i < s * w; ++i) o[i] = to_argb(src[wrap(static_cast<i64>(s) * x + i, g_hr_w)]);
    }
    return (s * w) * rows;
}

// ---- Wide surfaces ----

void sw_wide_configure(int wide_width, int margin) {
    if (wide_width <= 0) {
        free_wide_surfaces();
        g_wide_w = 0;
        g_wide_off = 0;
        return;
    }
    // The margin has no part in the surfaces' size, so changing it alone keeps them, their
    // pictures and the current target.
    if (wide_width == g_wide_w) {
        g_wide_off = margin;
        return;
    }
    free_wide_surfaces();
    g_wide_w = wide_width;
    g_wide_off = margin;
}

int sw_wide_width() { return g_wide_w; }

void sw_wide_set_view(int enabled, int shift, int left_pad, int right_pad) {
    view_enabled = enabled ? 1 : 0;
    view_shift = enabled ? shift : 0;
    view_pad_left = enabled ? left_pad : 0;
    view_pad_right = enabled ? right_pad : 0;
}

void* sw_wide_set_target(int base) {
    // The result is null when no surface can be had, which leaves wide drawing without a target
    // just as sw_wide_disable_target does.
    g_wide_cur = g_wide_w > 0 ? wide_find_or_create(base) : nullptr;
    g_wide_cur_base = base;
    return g_wide_cur;
}

void sw_wide_disable_target() { g_wide_cur = nullptr; }

void sw_wide_clear(int base, int y, int h, u16 c) {
    // Clearing a base not seen before creates its surface, taking one of the four slots.
    u16* surf = wide_find_or_create(base);
    if (!surf) return;
    int first = 0, end = 0;
    wide_rows(y, h, &first, &end);
    const int W = g_wide_w * g_scale;
    submit_row_fill(surf, W, kVramH * g_scale, first, end - first, 0, W, 0, 0, c);
}

void sw_wide_clear_margins(int base, int y, int h, u16 c, int sides) {
    u16* surf = wide_find_or_create(base);
    if (!surf) return;
    // At 2x, a surface 426 wide with margins of 53 has W = 852 and e = 106, so the spans are
    // columns 0 to 105 and 746 to 851. Bit 0 of sides picks the left one, bit 1 the right.
    const int W = g_wide_w * g_scale, e = g_scale * g_wide_off;
    if (e <= 0 || 2 * e >= W) return;
    int first = 0, end = 0;
    wide_rows(y, h, &first, &end);
    submit_row_fill(surf, W, kVramH * g_scale, first, end - first, 0, (sides & 1) ? e : 0, W - e, (sides & 2) ? e : 0,
                    c);
}

void sw_wide_feedback_rect(int src_base, int sx, int sy, int dx, int dy, int w, int h, int r,
                           int g, int b, int raw, int mode) {
    if (g_wide_w < 1) return;
    // Looks the source up without creating it, as a new surface would have nothing to show. Source
    // and target must differ, so no pixel is read after this call has changed it.
    const u16* src = wide_find(src_base);
    if (!src || !g_wide_cur || src == g_wide_cur || w <= 0 || h <= 0) return;
    // Reads the source surface across every thread's rows.
    sync_pool();
    // A mode outside 0 to 3 means opaque.
    const bool semi = mode >= 0 && mode <= 3;
    const Surface ds = wide_surface();
    const int s = g_scale, W = g_wide_w * s, H = kVramH * s;
    const int mr = r >> 3, mg = g >> 3, mb = b >> 3;
    // A factor of 128 is 16 after the shift and leaves a channel unchanged: 20 * 16 >> 4 = 20.
    // Products above 511 would shift to 32 or more and spill into the next channel, so they stop
    // at 31.
    auto channel = [](int c, int m) { const int p = c * m; return p > 511 ? 31 : p >> 4; };
    for (int k = 0; k < s * h; ++k) {
        const int srow = s * sy + k, drow = s * dy + k;
        if (srow < 0 || srow >= H || drow < ds.y1 || drow > ds.y2) continue;
        for (int i = 0; i < s * w; ++i) {
            const int scol = s * (sx + g_wide_off + view_shift - src_base) + i;
            if (scol < 0 || scol >= W) continue;
            const u16 sp = src[static_cast<size_t>(srow) * W + scol];
            // A pixel of 0 is transparent; black with bit 15 set is still drawn.
            if (sp == 0) continue;
            const int dcol = s * (g_wide_off + view_shift + dx - g_wide_cur_base) + i;
            if (dcol < ds.x1 || dcol > ds.x2) continue;
            u16* d = g_wide_cur + static_cast<size_t>(drow) * W + dcol;
            if (g_mask_check_bit && (*d & 0x8000)) continue;
            u16 c = raw ? static_cast<u16>(sp & 0x7FFF)
                        : static_cast<u16>(channel(sp & 31, mr) | channel(sp >> 5 & 31, mg) << 5 |
                                           channel(sp >> 10 & 31, mb) << 10);
            if (semi) c = blend_mode(mode, *d, c);
            *d = static_cast<u16>(c | 0x8000);
        }
    }
}

int sw_render_wide_display(u32* out, int pitch_bytes, int base, int y, int h, int capacity) {
    if (g_wide_w <= 0 || !out || h <= 0 || pitch_bytes < 0) return 0;
    const u16* surf = wide_find(base);
    if (!surf) return 0;
    sync_pool();
    return wide_read_out(out, pitch_bytes, surf, g_scale * y,
                         wide_rows_that_fit(g_wide_w * g_scale, pitch_bytes, g_scale * h, capacity));
}

int sw_wide_dump_full(u32* out, int capacity, int* out_w, int* out_h, int base) {
    if (g_wide_w <= 0 || !out) return 0;
    const u16* surf = wide_find(base);
    if (!surf) return 0;
    const int W = g_wide_w * g_scale, H = kVramH * g_scale;
    // All or nothing: a buffer too small for the full surface gets no rows, whereas
    // sw_render_wide_display cuts its picture to fit.
    if (capacity < 0 || static_cast<size_t>(capacity) < static_cast<size_t>(W) * H) return 0;
    sync_pool();
    const int n = wide_read_out(out, W * static_cast<int>(sizeof(u32)), surf, 0, H);
    if (out_w) *out_w = W;
    if (out_h) *out_h = H;
    return n;
}

void sw_set_backdrop_query(int (*query)()) { s_backdrop_query = query; }

const u16* sw_scaled_copy_pixels() {
    // The pointer is null when there is no scaled copy and goes stale at the next
    // sw_renderer_set_scale. Later commands may write to the pixels again, so a caller should ask
    // anew before each read.
    sync_pool();
    return g_hr.get();
}

// Empty slots: dithering (the software rasterizer never dithers), depth, texture-pack notes,
// the upload gate, texture banks and the VRAM sync.
const GpuBackend SW_BACKEND = {
    .name = "software",
    .init = sw_renderer_init,
    .set_scale = sw_renderer_set_scale,
    .scale = sw_renderer_scale,
    .set_texture_filter = sw_set_texture_filter,
    .texture_filter = sw_texture_filter,
    .set_semi_transparency = sw_set_semi_transparency,
    .set_mask_bits = sw_set_mask_bits,
    .set_texture_window = sw_set_texture_window,
    .set_color_modulation = sw_set_color_modulation,
    .set_precise_triangle = sw_set_precise_triangle,
    .set_perspective_triangle = sw_set_perspective_triangle,
    .set_dither = nullptr,
    .fill_rect = sw_fill_rect,
    .copy_rect = sw_copy_rect,
    .draw_flat_triangle = sw_draw_flat_triangle,
    .draw_gouraud_triangle = sw_draw_gouraud_triangle,
    .draw_textured_triangle = sw_draw_textured_triangle,
    .draw_shaded_textured_triangle = sw_draw_shaded_textured_triangle,
    .draw_flat_rect = sw_draw_flat_rect,
    .draw_textured_rect = sw_draw_textured_rect,
    .draw_textured_rect_scaled = sw_draw_textured_rect_scaled,
    .draw_line = sw_draw_line,
    .draw_shaded_line = sw_draw_shaded_line,
    .render_display = sw_render_display,
    .render_display_hires = sw_render_display_hires,
    .vram_write = sw_vram_write,
    .vram_read = sw_vram_read,
    .vram_transfer_in = sw_vram_transfer_in,
    .vram_transfer_out = sw_vram_transfer_out,
    .set_draw_area = sw_set_draw_area,
    .get_draw_area = sw_get_draw_area,
    .set_draw_offset = sw_set_draw_offset,
    .wide_configure = sw_wide_configure,
    .wide_set_view = sw_wide_set_view,
    .wide_set_target = sw_wide_set_target,
    .wide_disable_target = sw_wide_disable_target,
    .wide_clear = sw_wide_clear,
    .wide_clear_margins = sw_wide_clear_margins,
    .render_wide_display = sw_render_wide_display,
    .wide_dump_full = sw_wide_dump_full,
    .set_depth_triangle = nullptr,
    .hd_texture_note = nullptr,
    .vram_upload_open = nullptr,
    .wide_feedback_rect = sw_wide_feedback_rect,
    .select_texture_bank = nullptr,  // no texture banks
    .select_texture_bank_live_clut = nullptr,
    .sync_cpu_vram = nullptr,  // the CPU copy of VRAM is the picture
};
