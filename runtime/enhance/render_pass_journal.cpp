// Render-pass VRAM protection: the journal policy and the CPU copy's undo journal.
#include "runtime/enhance/render_pass_journal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Edges may touch. A 10 x 10 write at (60, 60) is not inside a 64 x 64 pass at the origin, as 60 +
// 10 = 70 exceeds 64.
bool inside(int x, int y, int w, int h, int rx, int ry, int rw, int rh) {
    return x >= rx && y >= ry && x + w <= rx + rw && y + h <= ry + rh;
}

}  // namespace

int render_pass_vram_policy(const RenderPassJournal* journal, int pass_x, int pass_y, int pass_w, int pass_h,
                            int surface_w, int surface_h, int journaling, int* x, int* y, int* w, int* h) {
    // The far edge is taken from the unclipped origin, so a negative start costs width: x = -4
    // with w = 10 becomes x = 0 with w = 6.
    const int x0 = std::max(0, *x), y0 = std::max(0, *y);
    const int x1 = std::min(surface_w, *x + std::max(0, *w)), y1 = std::min(surface_h, *y + std::max(0, *h));
    *x = x0;
    *y = y0;
    *w = std::max(0, x1 - x0);
    *h = std::max(0, y1 - y0);
    if (*w == 0 || *h == 0) return 0;
    // Tested ahead of the journal's fill level, so writes inside the pass still draw when the
    // journal is full.
    if (inside(*x, *y, *w, *h, pass_x, pass_y, pass_w, pass_h)) return 0;
    // A full journal refuses every further write, even one its last whole-surface entry covers:
    // that entry was the last write a pass may make outside its rectangle.
    const u32 count = journal ? journal->count : k_render_pass_journal_entries;
    // A null journal counts as full and lands here too.
    if (count >= k_render_pass_journal_entries) return 2;
    for (u32 i = 0; i < count; ++i) {
        const RenderPassJournalEntry& e = journal->entries[i];
        // The old pixels are already saved. One entry must cover the whole write; two that cover
        // it together do not count.
        if (inside(*x, *y, *w, *h, e.x, e.y, e.w, e.h)) return 0;
    }
    if (!journaling) return 2;
    // From here the caller's rectangle describes the area to save and no longer the write itself.
    if (count == k_render_pass_journal_entries - 1) {
        *x = 0;
        *y = 0;
        *w = surface_w;
        *h = surface_h;
    }
    return 1;
}

int render_pass_journal_add(RenderPassJournal* journal, const u16* vram, u32 stride, int x, int y, int w, int h) {
    if (!journal || journal->count >= k_render_pass_journal_entries || w <= 0 || h <= 0) return 0;
    RenderPassJournalEntry& e = journal->entries[journal->count];
    const u32 need = static_cast<u32>(w) * static_cast<u32>(h);
    // On failure realloc leaves the old block alone and count is unchanged, so the journal still
    // rolls back what it held.
    if (need > e.capacity) {
        void* p = std::realloc(e.pixels, need * sizeof(u16));
        if (!p) return 0;
        e.pixels = static_cast<u16*>(p);
        e.capacity = need;
    }
    for (int r = 0; r < h; ++r)
        std::memcpy(e.pixels + static_cast<size_t>(r) * w, vram + static_cast<size_t>(y + r) * stride + x,
                    static_cast<size_t>(w) * sizeof(u16));
    e.x = x;
    e.y = y;
    e.w = w;
    e.h = h;
    ++journal->count;
    return 1;
}

void render_pass_journal_rollback(RenderPassJournal* journal, u16* vram, u32 stride) {
    if (!journal) return;
    // Where entries overlap, the later one saved pixels that an earlier write had changed, so the
    // oldest must be restored last.
    for (u32 i = journal->count; i-- > 0;) {
        const RenderPassJournalEntry& e = journal->entries[i];
        for (int r = 0; r < e.h; ++r)
            std::memcpy(vram + static_cast<size_t>(e.y + r) * stride + e.x, e.pixels + static_cast<size_t>(r) * e.w,
                        static_cast<size_t>(e.w) * sizeof(u16));
    }
    // The pixel buffers stay allocated for the next re-run.
    journal->count = 0;
}

void render_pass_journal_free(RenderPassJournal* journal) {
    if (!journal) return;
    // Walks the whole array and not just count entries, because buffers outlive a rollback.
    for (RenderPassJournalEntry& e : journal->entries) {
        std::free(e.pixels);
        e = RenderPassJournalEntry{};
    }
    journal->count = 0;
}
