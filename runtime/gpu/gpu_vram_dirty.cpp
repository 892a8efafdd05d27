// VRAM dirty-row bitmap for save-state writers that mirror VRAM row by row.
#include "runtime/gpu/gpu_vram_dirty.h"

#include <bit>
#include <cstring>

#include "runtime/common/env.h"
#include "runtime/gpu/gpu_render.h"

int g_psx_vram_dirty_tracking = 0;
u32 g_vram_write_gen = 1;
u32 g_vram_row_write_gen[512];
u64 g_vram_dirty_mask[8] = {};

namespace {
// Independent bits of one word: writers test it for nonzero, and a mark then updates both the
// bitmap and the row's generation.
constexpr int k_track_mask = 1, k_track_gens = 2;
// While set, the queries report all 512 rows dirty whatever the bitmap holds; a clear or switching
// the bitmap off ends that.
int s_all = 1;
// -1 means the environment has not been read yet.
int s_verify = -1;

void set_all() {
    s_all = 1;
    std::memset(g_vram_dirty_mask, 0xFF, sizeof g_vram_dirty_mask);
    for (u32& g : g_vram_row_write_gen) g = g_vram_write_gen;
}
}  // namespace

void gpu_vram_dirty_set_tracking(int on) {
    if (on) {
        g_psx_vram_dirty_tracking |= k_track_mask;
        set_all();
    } else {
        s_all = 0;
        g_psx_vram_dirty_tracking &= ~k_track_mask;
        std::memset(g_vram_dirty_mask, 0, sizeof g_vram_dirty_mask);
    }
}

int gpu_vram_dirty_tracking() { return g_psx_vram_dirty_tracking & k_track_mask ? 1 : 0; }

void gpu_vram_written_track(int on) {
    if (on) {
        g_psx_vram_dirty_tracking |= k_track_gens;
        // Writes made while this was off left no marks, so each row is stamped as written now.
        for (u32& g : g_vram_row_write_gen) g = g_vram_write_gen;
    } else {
        g_psx_vram_dirty_tracking &= ~k_track_gens;
    }
}

u32 gpu_vram_written_open() { return ++g_vram_write_gen; }

bool gpu_vram_marks_complete() { return (g_psx_vram_dirty_tracking & k_track_gens) && gr_backend() == 0; }

bool gpu_vram_row_written_since(u32 row, u32 gen) {
    if (!gpu_vram_marks_complete()) return true;
    // The signed difference survives counter wrap: a row at 1 against gen 0xFFFFFFFF gives 2, so
    // it counts as newer. This holds while the two are less than 2^31 apart.
    return static_cast<i32>(g_vram_row_write_gen[row & 511] - gen) >= 0;
}

void gpu_vram_dirty_mark_rows(u32 y, u32 count) {
    if (!g_psx_vram_dirty_tracking || count == 0) return;
    if (count >= 512) {
        set_all();
        return;
    }
    // Rows wrap at 512 in the callee: y = 510 with count 4 marks 510, 511, 0 and 1.
    for (u32 i = 0; i < count; ++i) gpu_vram_dirty_mark_row_impl(y + i);
}

void gpu_vram_dirty_mark_rect(int, int y, int w, int h) {
    if (!g_psx_vram_dirty_tracking || w <= 0 || h <= 0) return;
    // A negative y also wraps correctly, -1 becoming row 511. X is ignored because marks cover
    // whole rows.
    gpu_vram_dirty_mark_rows(static_cast<u32>(y), static_cast<u32>(h));
}

void gpu_vram_dirty_mark_all() {
    if (g_psx_vram_dirty_tracking) set_all();
}

void gpu_vram_dirty_clear() {
    if (!(g_psx_vram_dirty_tracking & k_track_mask)) return;
    s_all = 0;
    std::memset(g_vram_dirty_mask, 0, sizeof g_vram_dirty_mask);
}

int gpu_vram_dirty_any() {
    // Without the bitmap nothing is known about the rows, so the answer is that something changed.
    if (!(g_psx_vram_dirty_tracking & k_track_mask) || s_all) return 1;
    for (u64 w : g_vram_dirty_mask)
        if (w) return 1;
    return 0;
}

int gpu_vram_dirty_row_count() {
    if (!(g_psx_vram_dirty_tracking & k_track_mask) || s_all) return 512;
    int n = 0;
    for (u64 w : g_vram_dirty_mask) n += std::popcount(w);
    return n;
}

const u64* gpu_vram_dirty_mask() { return g_vram_dirty_mask; }

void gpu_vram_dirty_verify_reread() { s_verify = -1; }

int gpu_vram_dirty_verify_enabled() {
    if (s_verify < 0) {
        const char* v = psx_env_str("PSX_NET_VRAM_DIRTY_VERIFY");
        s_verify = (v && v[0] && v[0] != '0') ? 1 : 0;
    }
    return s_verify;
}
