// Native-code validity evidence: dirty pages, kernel-bless verdicts, the text-image guard, the
// overlay write watch and the interpreter's executed-code bitmaps. Every RAM store updates them
// (the memory bus); the dispatchers ask the queries before they run translated code.
//
// Page bitmaps hold one bit per 4 KiB RAM page (page p at bit p & 31 of word p >> 5); the
// per-word maps one bit per guest word of the 8 MiB window (word w at bit w & 7 of byte w >> 3,
// the same bits as the word layout on a little-endian host).
#pragma once

#include <cstring>

#include "psx_bus_store.h"
#include "psx_types.h"

inline constexpr u32 PSX_RAM_PAGES = 2048;                // 8 MiB window / 4 KiB
inline constexpr u32 PSX_WORD_BITMAP_BYTES = 256 * 1024;  // one bit per word of 8 MiB
inline constexpr u32 PSX_PAGE_WORD_BITMAP_BYTES = 128;    // a page's 1,024 words

// What a kept verdict of the native-text check read besides its ranges, in one place (see the
// fields' names below): while it stands, the verdict does. Compared at every dispatch of game code.
struct DirtyRamTextStamp {
    u32 code_gen, epoch, tables_gen, floor, image_lo, watch_gen;
    // Word by word: a copy of the whole stamp through a vector register would make the loads after
    // it wait for the copy.
    bool operator==(const DirtyRamTextStamp& o) const {
        return ((word(0) ^ o.word(0)) | (word(1) ^ o.word(1)) | (word(2) ^ o.word(2))) == 0;
    }
    u64 word(u32 i) const {
        u64 w;
        std::memcpy(&w, reinterpret_cast<const char*>(this) + 8 * i, 8);
        return w;
    }
};
extern DirtyRamTextStamp g_dirty_ram_text_stamp;

extern u32 dirty_ram_bitmap[64];
inline u32& g_dirty_ram_code_gen = g_dirty_ram_text_stamp.code_gen;
extern const u8* text_ref_image;  // borrowed reference copy of the boot text; null = none
extern u32 text_ref_lo;
extern u32 text_ref_hi;
extern u32 text_modified_bitmap[64];
// Moves whenever a modified or diverged page flag, a dirty page flag cleared without
// g_dirty_ram_code_gen, the text image or its reference, or the forced-interpretation switches
// change: with g_dirty_ram_code_gen, what the native-text check read is still so while both stand.
inline u32& g_text_guard_epoch = g_dirty_ram_text_stamp.epoch;
extern u32 text_diverged_bitmap[64];
extern u32 overlay_watch_bitmap[64];
extern u32 overlay_page_gen[PSX_RAM_PAGES];
extern u8 g_dirty_ram_exec_page_bitmap[PSX_RAM_PAGES / 8];
extern u8 g_dirty_ram_exec_pc_bitmap[PSX_WORD_BITMAP_BYTES];
extern u8 g_dirty_ram_dispatch_pc_bitmap[PSX_WORD_BITMAP_BYTES];
extern u8 g_dirty_ram_dispatch_seg_bitmap[3 * PSX_WORD_BITMAP_BYTES];  // KUSEG, KSEG0, KSEG1
// Moves whenever a page's executed-code bits are cleared (a store into the page, a reset, the
// overlay capture) and for every page when RAM is replaced behind the bus (a state load). Words
// read from a page while its bits were set are still its words while the page keeps its count:
// a store into a page with executed code always clears its bits.
extern u32 g_dirty_ram_exec_page_gen[PSX_RAM_PAGES];
inline void dirty_ram_exec_page_moved(u32 page) {
    if (page < PSX_RAM_PAGES) ++g_dirty_ram_exec_page_gen[page];
}
void dirty_ram_exec_pages_moved();
// For a caller that keeps what it read from the words at [address, address + length) (a digest
// of code, say): the range's pages are marked as the interpreter marks pages holding executed
// code, so that any store into them moves their counts. Returns the range's stamp, taken before
// the caller reads the words: while a later call returns the same stamp, nothing has stored into
// the range since. 0 when the range is not all main RAM (nothing can be kept for it).
u64 dirty_ram_code_range_stamp(u32 address, u32 length);

// Pages where every guest store is the bus's plain store as far as the page goes (no executed
// code, no overlay watch, no text-image range, shell window or watched word, above the lowest
// 64 KiB): 1 as the bus's full store found it, 0 for not known. Whatever makes a page's stores
// need more clears its byte before the next store.
extern u8 g_psx_plain_store_page[PSX_RAM_PAGES];
inline void psx_plain_store_forget_page(u32 page) {
    if (page < PSX_RAM_PAGES) g_psx_plain_store_page[page] = 0;
}
void psx_plain_store_forget_range(u32 ram_offset, u32 length);
void psx_plain_store_forget_all();

// Inputs set by the host session (RAM offsets).
inline u32& g_text_image_lo = g_dirty_ram_text_stamp.image_lo;
inline u32& g_overlay_region_floor = g_dirty_ram_text_stamp.floor;

// ---- Dirty pages ----
bool dirty_ram_is_dirty(u32 address);
void dirty_ram_mark_executable_range(u32 ram_offset, u32 length);
void dirty_ram_clear_image_baseline();
u32 dirty_ram_get_bitmap();
u32 dirty_ram_get_bitmap_word(u32 index);
u32 dirty_ram_get_bitmap_word_count();
void dirty_ram_set_bitmap_words(const u32* words, u32 count);
void dirty_ram_reset_for_boot();
// Interpreter state the bus and guest time reset (declared with the interpreter too).

// ---- Kernel-bless ----
extern i32 kbless_enabled;  // -1 not yet initialised, 0 off, 1 on
extern u8 kbless_state[4096];
extern u64 kbless_verifies, kbless_mismatches, kbless_native_hits, kbless_invalidations, kbless_patch_skips;
struct psx_bios_patch_range;

bool psx_kernel_bless_dispatchable(u32 pc);
void psx_kernel_bless_note_range(u32 ram_offset, u32 length);
// A guest store at a kernel-area RAM offset: resets the verdicts of the bodies containing it.
void psx_kernel_bless_note_store(u32 ram_offset);
void psx_kernel_bless_resync_after_restore();
void psx_kernel_bless_reset_for_boot();
// Entries, clean, mismatch, native hits, verifies, invalidations, patch ranges, patch skips.
void psx_kernel_bless_stats(u64 out[8]);
int psx_kernel_patch_cmp(const psx_bios_patch_range* ranges, u32 count, const u8* ram, const u8* rom, u32 ram_lo,
                         u32 rom_off, u32 start, u32 end, u64* skips);
bool psx_kernel_patch_ends_at(const psx_bios_patch_range* ranges, u32 count, u32 x);
bool psx_kernel_patch_range_ends_at(u32 x);

// ---- Shell-bless ----
// The boot shell runs from the RAM copy the BIOS makes of its image; its generated functions may
// run only while the code pages of that copy still equal the image. One verdict per 4 KiB page
// of the window (bit p of the masks for the page at lo + p * 4 KiB); a store into the window
// forgets its page's verdict, and the next query compares that page with the image again.
inline constexpr u32 PSX_SHELL_BLESS_MAX_SPAN = 32 * 4096;
extern u32 g_shell_bless_lo;     // RAM offset of the window
extern u32 g_shell_bless_span;   // bytes; 0 = no window, nothing is blessed
extern u32 g_shell_bless_known;  // pages with a verdict
extern u32 g_shell_bless_clean;  // pages found equal to the image
extern u64 g_shell_bless_verifies, g_shell_bless_mismatches, g_shell_bless_refusals;

// Sets the window [ram_lo, ram_hi) and the image offset of ram_lo's bytes; forgets every verdict.
// A window that is empty, longer than PSX_SHELL_BLESS_MAX_SPAN, outside RAM or outside the image
// leaves no window.
void psx_shell_bless_set_window(u32 ram_lo, u32 ram_hi, u32 rom_off);
// Whether the shell's generated code may run: every page of the window equals the image.
bool psx_shell_bless_dispatchable();
extern u32 g_shell_bless_all;  // the window's page mask; 0 = no window
extern u32 g_shell_bless_ok;   // the last query found every page clean and nothing has changed since
inline bool psx_shell_bless_dispatchable_fast() { return g_shell_bless_ok != 0 || psx_shell_bless_dispatchable(); }
void psx_shell_bless_forget();
inline void psx_shell_bless_note_range(u32 ram_offset, u32 length) {
    if (length != 0 && ram_offset < g_shell_bless_lo + g_shell_bless_span &&
        static_cast<u64>(ram_offset) + length > g_shell_bless_lo)
        psx_shell_bless_forget();
}

// ---- Text-image guard ----
struct psx_game_code_range {
    u32 start;   // guest address
    u32 length;  // bytes
};
extern u64 g_text_native_blocked;
extern u32 g_text_diverged_pages;
extern u64 g_text_exact_mismatches;
extern u32 g_text_exact_last_range_lo, g_text_exact_last_range_len, g_text_exact_last_mismatch,
    g_text_exact_last_live, g_text_exact_last_ref;

// The image is the caller's and must outlive the run: a null or empty image, or one that starts
// past RAM, is no registration and leaves the one made.
void dirty_ram_register_text_image(u32 ram_offset, const u8* image, u32 size);
bool dirty_ram_text_image_registered();
bool dirty_ram_text_native_ok(u32 ram_offset);
bool dirty_ram_text_native_ok_ranges_from(const psx_game_code_range* ranges, u32 count, u32 address);
// The verdicts of the native-text check, kept until a dirty page flag changes
// (g_dirty_ram_code_gen), anything else they read changes (g_text_guard_epoch), a store reaches
// the bytes they compared (g_text_watch_gen), or the image's bounds or the dispatch tables move. A
// game function is asked about at every call into it: the kept verdict is found inline.
inline u32& g_psx_dispatch_tables_gen = g_dirty_ram_text_stamp.tables_gen;
// A verdict that compared a modified page's bytes with the image is kept too: the words it
// compared are watched (one bit per guest word, the layout of the per-word maps above), and a
// store into a watched word moves g_text_watch_gen. Bits are cleared only with the image or a
// reset: a stale bit costs one more comparison, never a wrong verdict.
inline u32& g_text_watch_gen = g_dirty_ram_text_stamp.watch_gen;
extern u8 g_text_watch_word_bitmap[PSX_WORD_BITMAP_BYTES];
// A store of n bytes at RAM offset off inside the text image (the bus): moves the generation when
// it touches a watched word.
inline void dirty_ram_text_watch_note_store(u32 off, u32 n) {
    const u32 w0 = off >> 2, w1 = (off + n - 1) >> 2;
    if ((g_text_watch_word_bitmap[w0 >> 3] >> (w0 & 7)) & 1u) {
        ++g_text_watch_gen;
        return;
    }
    if (w1 != w0 && ((g_text_watch_word_bitmap[w1 >> 3] >> (w1 & 7)) & 1u)) ++g_text_watch_gen;
}
inline const DirtyRamTextStamp& dirty_ram_text_stamp() { return g_dirty_ram_text_stamp; }
struct DirtyRamNativeOkMemo {
    const psx_game_code_range* ranges;
    u32 count;
    DirtyRamTextStamp stamp;
};
inline constexpr u32 PSX_NATIVE_OK_MEMO_SLOTS = 256;
extern DirtyRamNativeOkMemo g_dirty_ram_native_ok_memo[PSX_NATIVE_OK_MEMO_SLOTS];
inline DirtyRamNativeOkMemo& dirty_ram_native_ok_memo_slot(const psx_game_code_range* ranges) {
    return g_dirty_ram_native_ok_memo[static_cast<u32>((reinterpret_cast<uintptr_t>(ranges) >> 3) * 0x9E3779B1u) >> 24];
}
// True when a kept verdict says the ranges may run natively (false: ask the full check).
inline bool dirty_ram_text_native_ok_kept(const psx_game_code_range* ranges, u32 count) {
    const DirtyRamNativeOkMemo& m = dirty_ram_native_ok_memo_slot(ranges);
    return m.ranges == ranges && m.count == count && m.stamp == dirty_ram_text_stamp();
}
bool dirty_ram_text_native_ok_ranges(const psx_game_code_range* ranges, u32 count);
void dirty_ram_text_bless(u32 ram_offset, const u8* bytes, u32 length);
void dirty_ram_text_guard_resync_after_restore();
u64 dirty_ram_text_native_blocked();
u32 dirty_ram_text_diverged_pages();
u32 dirty_ram_text_modified_bitmap_word(u32 index);
u32 dirty_ram_text_diverged_bitmap_word(u32 index);
// out: range lo, range length, first mismatch address, RAM byte, reference byte.
void dirty_ram_text_exact_mismatch_stats(u64* count, u32 out[5]);

// ---- Overlay write watch ----
void overlay_watch_set_range(u32 ram_offset, u32 length);
void overlay_watch_clear_range(u32 ram_offset, u32 length);
u32 overlay_watch_pagegen_sum(u32 ram_offset, u32 length);
void overlay_watch_invalidate_after_ram_restore();

// Forgets the cached PSX_FORCE_INTERP, PSX_SHELLWIN_INTERP, PSX_KERNEL_BLESS and
// PSX_KERNEL_PATCH_RANGES values so tests can change the environment.
void dirty_ram_reset_switches_for_tests();
// Ends the registration, for a test whose image buffer dies with it.
void dirty_ram_forget_text_image_for_tests();
