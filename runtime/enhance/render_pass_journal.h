// Render-pass VRAM protection: the undo journal of the CPU VRAM copy and the decision for each
// write a re-run makes outside its pass rectangle.
#pragma once

#include "psx_types.h"

constexpr u32 k_render_pass_journal_entries = 64;

struct RenderPassJournalEntry {
    i32 x, y, w, h;
    u16* pixels;
    u32 capacity;  // pixels
};
struct RenderPassJournal {
    u32 count;  // 0..64
    RenderPassJournalEntry entries[k_render_pass_journal_entries];
};

// What a write outside the pass does: 0 draw, 1 journal it first and draw, 2 refuse it. The write
// rectangle is clipped to the surface; with 63 entries it becomes the whole surface, so that the
// last entry saves everything.
int render_pass_vram_policy(const RenderPassJournal* journal, int pass_x, int pass_y, int pass_w, int pass_h,
                            int surface_w, int surface_h, int journaling, int* x, int* y, int* w, int* h);
// Saves the rows of the rectangle (a stride of `stride` pixels); 0 when the buffer cannot grow or
// the journal is full.
int render_pass_journal_add(RenderPassJournal* journal, const u16* vram, u32 stride, int x, int y, int w, int h);
// Puts every entry back, newest first, and empties the journal.
void render_pass_journal_rollback(RenderPassJournal* journal, u16* vram, u32 stride);
void render_pass_journal_free(RenderPassJournal* journal);
