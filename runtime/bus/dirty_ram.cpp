// Native-code validity evidence: dirty pages, kernel-bless verdicts, the text-image guard and
// the overlay write watch. Every query refuses native execution when in doubt.
#include "runtime/bus/dirty_ram.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "psx_game_services.h"  // the game's declarations of what this file defines
#include "runtime/bus/bios_image.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/bus_watch.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/common/env.h"

// The native-text check's stamp at power-on; of its parts the session sets two RAM offsets before
// the guest starts: where the boot executable's text begins, and where the overlay region begins.
DirtyRamTextStamp g_dirty_ram_text_stamp = {
    .code_gen = 1, .epoch = 1, .tables_gen = 0, .floor = 0x98000, .image_lo = 0x10000, .watch_gen = 1};

// One bit for each 4 KiB page: 64 words of 32 bits cover 2,048 pages, or 8 MiB.
u32 dirty_ram_bitmap[64];
psx_bios_image_desc psx_bios_image{};
const psx_bios_kernel_body* psx_bios_kernel_bodies = nullptr;
u32 psx_bios_kernel_body_count = 0;
const psx_bios_patch_range* psx_bios_kernel_patch_ranges = nullptr;
u32 psx_bios_kernel_patch_range_count = 0;
// The pointer is kept, not the bytes, so the registering caller's buffer must outlive its
// registration. text_ref_lo is a RAM offset and text_ref_hi lies one past the last byte.
const u8* text_ref_image = nullptr;
u32 text_ref_lo = 0;
u32 text_ref_hi = 0;
// A modified page must be compared with the reference before native code may run there. A diverged
// page has failed the single-address comparison and is refused by that check without another look.
u32 text_modified_bitmap[64];
u32 text_diverged_bitmap[64];
u32 overlay_watch_bitmap[64];
// Zero sends a page's stores down the bus's full path, which the watches and verdicts here need in
// order to hear of a write.
u8 g_psx_plain_store_page[PSX_RAM_PAGES];
u32 overlay_page_gen[PSX_RAM_PAGES];
u8 g_dirty_ram_exec_page_bitmap[PSX_RAM_PAGES / 8];
u8 g_dirty_ram_exec_pc_bitmap[PSX_WORD_BITMAP_BYTES];
u8 g_dirty_ram_dispatch_pc_bitmap[PSX_WORD_BITMAP_BYTES];
u8 g_dirty_ram_dispatch_seg_bitmap[3 * PSX_WORD_BITMAP_BYTES];
u32 g_dirty_ram_exec_page_gen[PSX_RAM_PAGES];

// -1 until kb_init has read the switch and the window, then 0 or 1. The paths that note writes do
// nothing before that, as no verdict can exist yet.
i32 kbless_enabled = -1;
// One verdict for each entry of psx_bios_kernel_bodies, by the same index: 0 unknown, 1 equal to
// the ROM, 2 different.
u8 kbless_state[4096];
u64 kbless_verifies = 0, kbless_mismatches = 0, kbless_native_hits = 0, kbless_invalidations = 0,
    kbless_patch_skips = 0;

DirtyRamNativeOkMemo g_dirty_ram_native_ok_memo[PSX_NATIVE_OK_MEMO_SLOTS];
u8 g_text_watch_word_bitmap[PSX_WORD_BITMAP_BYTES];

u64 g_text_native_blocked = 0;
u32 g_text_diverged_pages = 0;
u64 g_text_exact_mismatches = 0;
u32 g_text_exact_last_range_lo = 0, g_text_exact_last_range_len = 0, g_text_exact_last_mismatch = 0,
    g_text_exact_last_live = 0, g_text_exact_last_ref = 0;

namespace {

constexpr u32 k_kbless_max_bodies = 4096;
constexpr u32 k_rom_bytes = 524288;

// Kernel-bless window and patch table, copied from the active back end on first use.
u32 s_kb_lo = 0;
// Kept as a length so that one unsigned test, x - s_kb_lo >= s_kb_span, rejects addresses on both
// sides of the window.
u32 s_kb_span = 0;
u32 s_kb_rom_off = 0;
const psx_bios_patch_range* s_kb_pr = nullptr;
u32 s_kb_pr_n = 0;

// Cached switches: -1 unread.
i32 s_force_interp = -1;
i32 s_shellwin_interp = -1;

// Off when unset, empty or starting with '0'. The helper below has the opposite default: only a
// leading '0' turns its switch off.
bool env_on_when_set_not_zero(const char* name) {
    const char* v = psx_env_str(name);
    return v && *v && v[0] != '0';
}
bool env_off_when_zero(const char* name) {
    const char* v = psx_env_str(name);
    return !(v && v[0] == '0');
}

inline bool force_interp() {
    if (s_force_interp < 0) s_force_interp = env_on_when_set_not_zero("PSX_FORCE_INTERP") ? 1 : 0;
    return s_force_interp > 0;
}
inline bool shellwin_interp() {
    if (s_shellwin_interp < 0) s_shellwin_interp = env_on_when_set_not_zero("PSX_SHELLWIN_INTERP") ? 1 : 0;
    return s_shellwin_interp > 0;
}

// The page's upper bits choose the word and the low five the bit: page 0x98 (152) is bit 24 of
// word 4.
inline bool bit_test(const u32* bm, u32 page) { return (bm[page >> 5] >> (page & 31)) & 1u; }
inline void bit_set(u32* bm, u32 page) { bm[page >> 5] |= 1u << (page & 31); }
inline void bit_clear(u32* bm, u32 page) { bm[page >> 5] &= ~(1u << (page & 31)); }

// The rules of dirty_ram_is_dirty for a RAM offset b below the RAM size, without the forced
// interpretation switch.
inline bool ram_offset_dirty(u32 b) {
    if (shellwin_interp() && b >= 0x30000u && b <= 0x5AFFFu) return true;
    // The overlay region and the gap between 64 KiB and the text image are dirty whatever the
    // bitmap says. With the image at 0x20000, offset 0x18000 is dirty, while 0x8000 is left to its
    // page bit.
    if (b >= g_overlay_region_floor || (b > 0xFFFFu && b < g_text_image_lo)) return true;
    return bit_test(dirty_ram_bitmap, b >> 12);
}

inline u32 ram_offset_of(u32 a) {
    // Drops the segment bits, then folds RAM mirrors: with a 2 MiB mask, 0x80210000 becomes
    // 0x10000. Addresses outside the first 8 MiB are not folded, so the ROM stays above the RAM
    // size.
    u32 b = a & 0x1FFFFFFFu;
    if ((a & 0x1F800000u) == 0) b &= g_psx_ram_mask;
    return b;
}

// A range that wraps ends at the top instead: 0xFFFFFFF0 + 0x20 would otherwise give 0x10 and seem
// to lie before everything.
inline u32 end_saturating(u32 a, u32 len) { return a + len < a ? 0xFFFFFFFFu : a + len; }

// The upper bound keeps every body index inside kbless_state.
bool kb_body_count_ok() { return psx_bios_kernel_body_count >= 1 && psx_bios_kernel_body_count <= k_kbless_max_bodies; }

// Every verdict that is not unknown becomes unknown.
void kb_invalidate_all() {
    const u32 n = std::min(psx_bios_kernel_body_count, k_kbless_max_bodies);
    for (u32 i = 0; i < n; ++i)
        if (kbless_state[i]) {
            kbless_state[i] = 0;
            ++kbless_invalidations;
        }
}

// Both ranges are half open, so one that merely touches the window's edge does not overlap it.
bool kb_overlaps_window(u32 a, u32 len) {
    const u32 end = end_saturating(a, len);
    return a < s_kb_lo + s_kb_span && end > s_kb_lo;
}

// Runs on the first query after start-up or a reset, so the BIOS descriptor and its tables must be
// in place by then. With the patch switch off the range count becomes 0, and patched bytes are
// compared like any others.
void kb_init() {
    const char* kb = psx_env_str("PSX_KERNEL_BLESS");
    kbless_enabled = (!(kb && kb[0] == '0') && psx_bios_kernel_body_count <= k_kbless_max_bodies) ? 1 : 0;
    s_kb_lo = psx_bios_image.kbless_ram_lo;
    s_kb_span = psx_bios_image.kbless_ram_hi > psx_bios_image.kbless_ram_lo
                    ? psx_bios_image.kbless_ram_hi - psx_bios_image.kbless_ram_lo
                    : 0;
    s_kb_rom_off = psx_bios_image.kbless_rom_off;
    s_kb_pr = psx_bios_kernel_patch_ranges;
    s_kb_pr_n = (s_kb_pr && env_off_when_zero("PSX_KERNEL_PATCH_RANGES")) ? psx_bios_kernel_patch_range_count : 0;
    if (s_kb_span == 0) kbless_enabled = 0;
    // Summed in 64 bits so that a huge offset cannot wrap past the test. It applies even with the
    // feature switched off: a window reaching beyond the ROM ends the program.
    if (static_cast<u64>(s_kb_rom_off) + s_kb_span > k_rom_bytes) {
        std::fprintf(stderr, "FATAL: psx_bios_image kbless window [0x%X,+0x%X) exceeds the %u-byte ROM\n", s_kb_rom_off,
                     s_kb_span, k_rom_bytes);
        std::exit(1);
    }
}

bool bytes_equal(const u8* a, const u8* b, u32 n) { return std::memcmp(a, b, n) == 0; }

// Watches the words of [pos, pos + n) (RAM offsets inside the 8 MiB window, n > 0).
void text_watch_words(u32 pos, u32 n) {
    const u32 last = (pos + n - 1) >> 2;
    for (u32 w = pos >> 2; w <= last; ++w) g_text_watch_word_bitmap[w >> 3] |= static_cast<u8>(1u << (w & 7));
}

// Forgets the watched words of the image's range.
void text_watch_forget() {
    if (text_ref_hi <= text_ref_lo) return;
    const u32 lo = text_ref_lo >> 5, hi = std::min<u32>((text_ref_hi + 31) >> 5, PSX_WORD_BITMAP_BYTES);
    std::memset(g_text_watch_word_bitmap + lo, 0, hi - lo);
    ++g_text_watch_gen;
}

// Addresses whose single-address check compared equal, kept under the stamp of the check.
struct TextOkMemo {
    u32 a;
    DirtyRamTextStamp stamp;
};
TextOkMemo s_text_ok_memo[64];
// Direct mapped: the top six bits of the product pick one of 64 slots, and an address that lands
// on a used slot replaces what was there. The caller must compare the full address.
inline TextOkMemo& text_ok_slot(u32 a) { return s_text_ok_memo[((a >> 2) * 0x9E3779B1u) >> 26]; }

}  // namespace

// ---- Dirty pages ----

bool dirty_ram_is_dirty(u32 a) {
    const u32 b = ram_offset_of(a);
    // Outside RAM nothing counts as dirty, so false here does not mean that the address holds
    // unchanged RAM code.
    if (b >= g_psx_ram_size) return false;
    // Forced interpretation leaves out the first 64 KiB, which are still judged by the rules
    // below.
    if (force_interp() && b > 0xFFFFu) return true;
    return ram_offset_dirty(b);
}

void dirty_ram_mark_executable_range(u32 a, u32 len) {
    // Takes a plain RAM offset: an address with segment bits lies past the RAM size and is
    // ignored.
    if (len == 0 || a >= g_psx_ram_size) return;
    if (kbless_enabled > 0 && kb_overlaps_window(a, len) && kb_body_count_ok()) kb_invalidate_all();
    // The end is computed in 64 bits and clamped to RAM, so a long range cannot wrap. Pages
    // touched in part are marked whole: 2 bytes at 0x1FFF mark pages 1 and 2.
    const u64 last = std::min<u64>(static_cast<u64>(a) + len - 1, g_psx_ram_size - 1);
    for (u32 p = a >> 12; p <= static_cast<u32>(last >> 12); ++p) bit_set(dirty_ram_bitmap, p);
    psx_shell_bless_note_range(a, len);
    ++g_dirty_ram_code_gen;
}

// Accepts what now lies between the text image's start and the overlay floor as the clean
// baseline. Marks below 64 KiB and from the floor's page on stay; if the floor falls inside a
// page, that page is cleared whole.
void dirty_ram_clear_image_baseline() {
    if (g_overlay_region_floor <= 0x10000u) return;
    const u32 first = std::max<u32>(g_text_image_lo, 0x10000u) >> 12;
    const u32 end = std::min(g_psx_ram_size, g_overlay_region_floor);
    if (end == 0) return;
    const u32 last = (end - 1) >> 12;
    for (u32 p = first; p <= last; ++p) bit_clear(dirty_ram_bitmap, p);
    ++g_text_guard_epoch;
}

u32 dirty_ram_get_bitmap() { return dirty_ram_bitmap[0]; }
u32 dirty_ram_get_bitmap_word(u32 i) { return i < 64 ? dirty_ram_bitmap[i] : 0; }
u32 dirty_ram_get_bitmap_word_count() { return ((g_psx_ram_size >> 12) + 31) >> 5; }

// Replaces the whole bitmap: pages beyond the given words become clean, null clears everything,
// and words past the RAM size are ignored.
void dirty_ram_set_bitmap_words(const u32* words, u32 n) {
    std::memset(dirty_ram_bitmap, 0, sizeof dirty_ram_bitmap);
    if (words) std::memcpy(dirty_ram_bitmap, words, std::min(n, dirty_ram_get_bitmap_word_count()) * 4);
    psx_shell_bless_forget();
    ++g_dirty_ram_code_gen;
}

// Clears the page evidence but keeps the registered text image and the kernel verdicts, which have
// resets of their own. The generations of the stamp are moved on and not set to 0, since an old
// kept answer could otherwise match again.
void dirty_ram_reset_for_boot() {
    std::memset(dirty_ram_bitmap, 0, sizeof dirty_ram_bitmap);
    std::memset(g_text_watch_word_bitmap, 0, sizeof g_text_watch_word_bitmap);
    ++g_text_watch_gen;
    std::memset(text_modified_bitmap, 0, sizeof text_modified_bitmap);
    std::memset(text_diverged_bitmap, 0, sizeof text_diverged_bitmap);
    std::memset(overlay_watch_bitmap, 0, sizeof overlay_watch_bitmap);
    g_text_diverged_pages = 0;
    std::memset(overlay_page_gen, 0, sizeof overlay_page_gen);
    std::memset(g_dirty_ram_exec_page_bitmap, 0, sizeof g_dirty_ram_exec_page_bitmap);
    std::memset(g_dirty_ram_exec_pc_bitmap, 0, sizeof g_dirty_ram_exec_pc_bitmap);
    std::memset(g_dirty_ram_dispatch_pc_bitmap, 0, sizeof g_dirty_ram_dispatch_pc_bitmap);
    std::memset(g_dirty_ram_dispatch_seg_bitmap, 0, sizeof g_dirty_ram_dispatch_seg_bitmap);
    dirty_ram_exec_pages_moved();
    psx_plain_store_forget_all();
    psx_shell_bless_forget();
    ++g_dirty_ram_code_gen;
}

void dirty_ram_exec_pages_moved() {
    // Changes every stamp that dirty_ram_code_range_stamp has given out, without touching the page
    // marks.
    for (u32& g : g_dirty_ram_exec_page_gen) ++g;
}

// Gives a number that stays the same until code in the range may have changed, and marks its pages
// so that the next store is noticed. 0 means no stamp can be given, so a caller must not keep
// anything under it. Pages with counts 3 and 5 give 1 + 3 + 5 = 9; when a store moves the second
// count, the range gives 10.
u64 dirty_ram_code_range_stamp(u32 address, u32 length) {
    if (length == 0 || address > 0xBFFFFFFFu || (address & 0x1F800000u) != 0) return 0;
    const u32 start = address & 0x1FFFFFFFu;
    if (static_cast<u64>(start) + length > 0x00800000u) return 0;  // past the RAM window
    const u32 last = (start + length - 1) >> 12;
    // Counts only ever move up, so their sum moves whenever one of them does. A marked page's
    // next store takes the bus's full path (its plain-store note goes), which clears the mark
    // and moves the count.
    u64 stamp = 1;
    for (u32 p = start >> 12; p <= last; ++p) {
        // Folded for each page, so a range that runs through a RAM mirror marks the real pages
        // beneath it.
        const u32 page = ((p << 12) & g_psx_ram_mask) >> 12;
        if (page >= PSX_RAM_PAGES || (page << 12) >= g_psx_ram_size) return 0;
        const u8 bit = static_cast<u8>(1u << (page & 7));
        if (!(g_dirty_ram_exec_page_bitmap[page >> 3] & bit)) {
            // The mark and the cleared plain-store note belong together: with the note left
            // standing, a store could pass in line and never move the count.
            g_dirty_ram_exec_page_bitmap[page >> 3] |= bit;
            g_psx_plain_store_page[page] = 0;
        }
        stamp += g_dirty_ram_exec_page_gen[page];
    }
    return stamp;
}

void psx_plain_store_forget_range(u32 ram_offset, u32 length) {
    if (length == 0) return;
    // 64-bit arithmetic lets a range that would wrap run up to the last page instead of ending
    // before its start.
    const u64 last = (static_cast<u64>(ram_offset) + length - 1) >> 12;
    for (u64 p = ram_offset >> 12; p <= last && p < PSX_RAM_PAGES; ++p) g_psx_plain_store_page[p] = 0;
}
void psx_plain_store_forget_all() { std::memset(g_psx_plain_store_page, 0, sizeof g_psx_plain_store_page); }

// ---- Kernel-bless ----

int psx_kernel_patch_cmp(const psx_bios_patch_range* ranges, u32 n, const u8* ram, const u8* rom, u32 ram_lo,
                         u32 rom_off, u32 start, u32 end, u64* skips) {
    // Answers 1 if a byte outside the patch ranges differs, else 0; an empty span counts as equal.
    // For 0x500 to 0x540 with a patch at 0x510 to 0x520, it compares 0x500 to 0x510, jumps over
    // the patch and compares 0x520 to 0x540.
    if (start >= end) return 0;
    auto differs = [&](u32 from, u32 to) { return !bytes_equal(ram + from, rom + rom_off + (from - ram_lo), to - from); };
    u32 pos = start;
    for (u32 i = 0; ranges && i < n; ++i) {
        const psx_bios_patch_range& r = ranges[i];
        if (r.hi <= pos) continue;
        // Ends the walk at the first range beyond the span, so the table must be sorted by
        // address.
        if (r.lo >= end) break;
        if (pos < r.lo && differs(pos, r.lo)) return 1;
        if (skips) ++*skips;
        pos = std::min(r.hi, end);
        if (pos >= end) return 0;
    }
    return differs(pos, end) ? 1 : 0;
}

bool psx_kernel_patch_ends_at(const psx_bios_patch_range* ranges, u32 n, u32 x) {
    // Looks for an exact match with the exclusive end: the first address after a patch, not the
    // patch's last byte.
    for (u32 i = 0; ranges && i < n; ++i)
        if (ranges[i].hi == x) return true;
    return false;
}

bool psx_kernel_patch_range_ends_at(u32 x) {
    if (kbless_enabled < 0) kb_init();
    // Depends on the patch switch alone: it still answers when kernel-bless itself is off.
    return psx_kernel_patch_ends_at(s_kb_pr, s_kb_pr_n, x);
}

// Says whether the native body entered at pc may run: the address must be the exact entry of a
// listed body whose RAM bytes equal the ROM outside the patch ranges. The comparison runs once and
// its verdict, good or bad, stands until a write or a reset clears it.
bool psx_kernel_bless_dispatchable(u32 pc) {
    if (kbless_enabled < 0) kb_init();
    if (kbless_enabled <= 0 || pc - s_kb_lo >= s_kb_span) return false;
    const psx_bios_kernel_body* bodies = psx_bios_kernel_bodies;
    if (!bodies) return false;
    // Lower-bound search, so the bodies must be sorted by entry. It stops at the first entry not
    // below pc, which still has to equal pc.
    u32 lo = 0, hi = psx_bios_kernel_body_count;
    while (lo < hi) {
        u32 mid = (lo + hi) / 2;
        if (bodies[mid].entry < pc)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo >= psx_bios_kernel_body_count || bodies[lo].entry != pc) return false;
    u8& verdict = kbless_state[lo];
    if (verdict == 1) {
        ++kbless_native_hits;
        return true;
    }
    // A refusal is kept too: a changed body that is entered often is not compared again each time.
    if (verdict == 2) return false;
    ++kbless_verifies;
    const psx_bios_kernel_body& b = bodies[lo];
    // A body outside the kernel window (or RAM) cannot be compared: refuse it.
    const u8* ram = memory_get_ram_ptr();
    const u8* rom = memory_get_bios_rom();
    if (!ram || !rom || b.body_start < s_kb_lo || b.body_end > s_kb_lo + s_kb_span || b.body_start > b.body_end ||
        psx_kernel_patch_cmp(s_kb_pr, s_kb_pr_n, ram, rom, s_kb_lo, s_kb_rom_off, b.body_start, b.body_end, &kbless_patch_skips)) {
        ++kbless_mismatches;
        verdict = 2;
        return false;
    }
    verdict = 1;
    ++kbless_native_hits;
    return true;
}

void psx_kernel_bless_note_range(u32 a, u32 len) {
    if (len == 0 || kbless_enabled <= 0) return;
    if (kb_overlaps_window(a, len) && kb_body_count_ok()) kb_invalidate_all();
}

void psx_kernel_bless_note_store(u32 off) {
    if (kbless_enabled <= 0 || off - s_kb_lo >= s_kb_span || !kb_body_count_ok() || !psx_bios_kernel_bodies) return;
    // Goes through the whole table because the order by entry says nothing about where bodies end,
    // and one byte may belong to several. Only verdicts that cover the stored byte are dropped,
    // unlike the range note above, which drops them all.
    for (u32 i = 0; i < psx_bios_kernel_body_count; ++i) {
        const psx_bios_kernel_body& b = psx_bios_kernel_bodies[i];
        if (b.body_start <= off && off < b.body_end && kbless_state[i]) {
            kbless_state[i] = 0;
            ++kbless_invalidations;
        }
    }
}

// Restored RAM did not arrive through the store notes, so every verdict starts again as unknown.
// This does not count as invalidations.
void psx_kernel_bless_resync_after_restore() { std::memset(kbless_state, 0, sizeof kbless_state); }

void psx_kernel_bless_reset_for_boot() {
    // Back to unread, so the next query runs kb_init again and picks up a changed environment or
    // BIOS descriptor.
    kbless_enabled = -1;
    s_kb_lo = s_kb_span = s_kb_rom_off = 0;
    s_kb_pr = nullptr;
    s_kb_pr_n = 0;
    std::memset(kbless_state, 0, sizeof kbless_state);
}

void psx_kernel_bless_stats(u64 out[8]) {
    if (!out) return;
    const u32 n = std::min(psx_bios_kernel_body_count, k_kbless_max_bodies);
    u64 clean = 0, mismatch = 0;
    for (u32 i = 0; i < n; ++i) {
        // These two are tallied from the verdicts as they stand now; the hits, verifies,
        // invalidations and skips are running totals that a boot reset leaves alone.
        clean += kbless_state[i] == 1;
        mismatch += kbless_state[i] == 2;
    }
    out[0] = psx_bios_kernel_body_count;
    out[1] = clean;
    out[2] = mismatch;
    out[3] = kbless_native_hits;
    out[4] = kbless_verifies;
    out[5] = kbless_invalidations;
    out[6] = s_kb_pr_n;
    out[7] = kbless_patch_skips;
}

// ---- Shell-bless ----

u32 g_shell_bless_lo = 0;
u32 g_shell_bless_span = 0;
// The known, clean and all masks hold one bit for each 4 KiB step from the window's start, not for
// each RAM page number.
u32 g_shell_bless_known = 0;
u32 g_shell_bless_clean = 0;
u32 g_shell_bless_all = 0;
u32 g_shell_bless_ok = 0;
namespace {
u32 s_shell_bless_rom_off = 0;  // image offset of the window's first byte
}  // namespace
u64 g_shell_bless_verifies = 0, g_shell_bless_mismatches = 0, g_shell_bless_refusals = 0;

// Clears the old window first, so a refused one leaves the mask of all pages at 0 and every later
// query answers false.
void psx_shell_bless_set_window(u32 ram_lo, u32 ram_hi, u32 rom_off) {
    g_shell_bless_lo = g_shell_bless_span = s_shell_bless_rom_off = g_shell_bless_all = 0;
    psx_shell_bless_forget();
    if (ram_hi <= ram_lo || ram_hi - ram_lo > PSX_SHELL_BLESS_MAX_SPAN || ram_hi > g_psx_ram_size ||
        rom_off > k_rom_bytes || ram_hi - ram_lo > k_rom_bytes - rom_off)
        return;
    g_shell_bless_lo = ram_lo;
    g_shell_bless_span = ram_hi - ram_lo;
    s_shell_bless_rom_off = rom_off;
    // The plain store in line makes no note for the window: its pages must take the checked store.
    psx_plain_store_forget_range(ram_lo, ram_hi - ram_lo);
    const u32 pages = (g_shell_bless_span + 4095) >> 12;
    // A part page counts as a page: a span of 0x4800 gives 5 pages and the mask 0x1F. 32 pages
    // need their own case, since shifting a 32-bit value by 32 is undefined.
    g_shell_bless_all = pages >= 32 ? 0xFFFFFFFFu : (1u << pages) - 1u;
}

void psx_shell_bless_forget() {
    g_shell_bless_ok = 0;
    g_shell_bless_known = 0;
    g_shell_bless_clean = 0;
}

// The window is blessed as a whole: one differing page refuses all of it. Only pages not yet known
// are compared, so after a page's bit is dropped just that page is read again.
bool psx_shell_bless_dispatchable() {
    const u32 all = g_shell_bless_all;
    if (all == 0 || force_interp() || shellwin_interp()) return false;
    if (g_shell_bless_known != all) {
        const u32 pages = (g_shell_bless_span + 4095) >> 12;
        const u8* ram = memory_get_ram_ptr();
        const u8* rom = memory_get_bios_rom();
        for (u32 p = 0; p < pages; ++p) {
            const u32 bit = 1u << p;
            if (g_shell_bless_known & bit) continue;
            const u32 from = p << 12;
            // The last page may be short: with a span of 0x4800 it compares 0x800 bytes and leaves
            // what follows the window out.
            const u32 n = std::min<u32>(4096, g_shell_bless_span - from);
            ++g_shell_bless_verifies;
            if (ram && rom && bytes_equal(ram + g_shell_bless_lo + from, rom + s_shell_bless_rom_off + from, n)) {
                g_shell_bless_clean |= bit;
            } else {
                g_shell_bless_clean &= ~bit;
                ++g_shell_bless_mismatches;
            }
            // Set for a differing page as well, so a refusal is not compared again until the page
            // is forgotten.
            g_shell_bless_known |= bit;
        }
    }
    if (g_shell_bless_clean == all) {
        g_shell_bless_ok = 1;
        return true;
    }
    ++g_shell_bless_refusals;
    return false;
}

// ---- Text-image guard ----

void dirty_ram_register_text_image(u32 lo, const u8* image, u32 size) {
    if (!image || size == 0 || lo >= g_psx_ram_size) return;
    // Must come first, while the old image's bounds still stand.
    text_watch_forget();
    text_ref_image = image;
    text_ref_lo = lo;
    // Clipped to the end of RAM; the subtraction avoids the wrap that lo + size could have.
    text_ref_hi = lo + std::min(size, g_psx_ram_size - lo);
    std::memset(text_modified_bitmap, 0, sizeof text_modified_bitmap);
    ++g_text_guard_epoch;
    std::memset(text_diverged_bitmap, 0, sizeof text_diverged_bitmap);
    g_text_native_blocked = 0;
    g_text_diverged_pages = 0;
    g_text_exact_mismatches = 0;
    g_text_exact_last_range_lo = g_text_exact_last_range_len = g_text_exact_last_mismatch = 0;
    g_text_exact_last_live = g_text_exact_last_ref = 0;
    if (auto f = g_psx_bus_observers.text_image) f(lo, image, text_ref_hi - lo);
    psx_plain_store_forget_range(text_ref_lo, text_ref_hi - text_ref_lo);
    // Game code can run from now on: answers kept under the tables' generation are asked anew.
    ++g_psx_dispatch_tables_gen;
}

bool dirty_ram_text_image_registered() { return text_ref_image != nullptr; }

namespace {
// The check itself, when no kept answer stands; an answer of the image's flags or bytes is kept.
__attribute__((noinline)) bool text_native_ok_asked(u32 a) {
    TextOkMemo& memo = text_ok_slot(a);
    // Comes before the image test, so forced interpretation refuses even text that equals its
    // reference.
    if (force_interp() && a > 0xFFFFu) return false;
    if (text_ref_image && text_ref_lo <= a && a < text_ref_hi) {
        const u32 page = a >> 12;
        if (bit_test(text_diverged_bitmap, page)) {
            ++g_text_native_blocked;
            return false;
        }
        // Neither modified nor dirty: the page still holds the image, so no bytes need comparing.
        if (!bit_test(text_modified_bitmap, page) && !dirty_ram_is_dirty(a)) {
            memo = {a, dirty_ram_text_stamp()};
            return true;
        }
        const u8* ram = memory_get_ram_ptr();
        // Only the 256 bytes from the address on are compared, fewer at the image's end; a change
        // further along does not show in this answer.
        const u32 n = std::min<u32>(256, text_ref_hi - a);
        if (ram && bytes_equal(ram + a, text_ref_image + (a - text_ref_lo), n)) {
            // Watching exactly the compared words lets the kept answer expire when one of them is
            // stored to, while other stores in the page leave it standing.
            text_watch_words(a, n);
            memo = {a, dirty_ram_text_stamp()};
            return true;
        }
        // Sticks to the whole page: a difference found at 0x12040 also refuses 0x12F00 from now
        // on, until a bless, a new image, a restore or a boot reset clears the flag. The epoch
        // moves so that earlier good answers for the page end too.
        bit_set(text_diverged_bitmap, page);
        ++g_text_guard_epoch;
        ++g_text_diverged_pages;
        ++g_text_native_blocked;
        return false;
    }
    // Outside the image there is no reference, so the dirty rules decide, and the answer is not
    // kept.
    return !dirty_ram_is_dirty(a);
}
}  // namespace

bool dirty_ram_text_native_ok(u32 a) {
    // An equal comparison is kept while no store reached the compared bytes and nothing else it
    // read moved (the switch, the image, the page flags: a page marked diverged moves the epoch).
    const TextOkMemo& memo = text_ok_slot(a);
    if (memo.a == a && memo.stamp == dirty_ram_text_stamp()) return true;
    return text_native_ok_asked(a);
}

// Checks a function's whole list of byte ranges; one failing range refuses the list. Unlike the
// single-address check it neither reads nor sets the diverged flags, so a refusal here does not
// condemn the page for other code. The last parameter is not used.
bool dirty_ram_text_native_ok_ranges_from(const psx_game_code_range* ranges, u32 count, u32) {
    if (!text_ref_image || !ranges || count == 0) return false;
    if (force_interp()) return false;
    // A kept verdict was found with an image and the switch read (resetting the switch moves the
    // epoch).
    if (dirty_ram_text_native_ok_kept(ranges, count)) return true;
    DirtyRamNativeOkMemo& memo = dirty_ram_native_ok_memo_slot(ranges);
    const u8* ram = memory_get_ram_ptr();
    auto refuse = [] {
        ++g_text_native_blocked;
        return false;
    };
    for (u32 i = 0; i < count; ++i) {
        const u32 length = ranges[i].length;
        if (length == 0) return refuse();
        const u32 pos = ranges[i].start & 0x1FFFFFFFu;
        // The range must lie wholly inside the image. Once pos is known to be below the end, the
        // length is compared by subtraction, so a huge one cannot wrap.
        if (pos < text_ref_lo || pos >= text_ref_hi || text_ref_hi - pos < length) return refuse();
        const u32 last_page = (pos + length - 1) >> 12;
        for (u32 page = pos >> 12; page <= last_page; ++page) {
            if (!bit_test(text_modified_bitmap, page)) {
                // Tests the first byte of the range in this page: for 0x300 bytes at 0x11F00 that
                // is 0x11F00, then 0x12000. The floor and the image start need not lie on page
                // borders, so the page's own start would not do.
                if (ram_offset_dirty(page << 12 > pos ? page << 12 : pos)) return refuse();
                continue;
            }
            // A modified page: the whole range must equal the reference byte for byte, and is
            // watched while the verdict is kept.
            const u8* live = ram ? ram + pos : nullptr;
            const u8* ref = text_ref_image + (pos - text_ref_lo);
            if (live && bytes_equal(live, ref, length)) {
                text_watch_words(pos, length);
                // The comparison covered the range to its end, so its remaining pages need no test
                // of their own.
                break;
            }
            u32 k = 0;  // where it differs, for the mismatch record
            while (live && k < length && live[k] == ref[k]) ++k;
            g_text_exact_last_range_lo = pos;
            g_text_exact_last_range_len = length;
            g_text_exact_last_mismatch = pos + k;
            g_text_exact_last_live = live ? live[k] : 0;
            g_text_exact_last_ref = ref[k];
            ++g_text_exact_mismatches;
            return refuse();
        }
    }
    // Reached only when every range passed. Refusals are not kept and are worked out anew at each
    // call.
    memo = {ranges, count, dirty_ram_text_stamp()};
    return true;
}

bool dirty_ram_text_native_ok_ranges(const psx_game_code_range* ranges, u32 count) {
    return dirty_ram_text_native_ok_ranges_from(ranges, count, 0);
}

// Makes the given bytes the new reference, so code patched on purpose compares equal again. The
// part outside the image is cut off: 0x30 bytes that start 0x10 before the image give 0x20 bytes,
// taken from bytes + 0x10.
void dirty_ram_text_bless(u32 a, const u8* bytes, u32 len) {
    if (!text_ref_image || !bytes || len == 0) return;
    const u32 lo = std::max(a, text_ref_lo);
    const u32 hi = static_cast<u32>(std::min<u64>(static_cast<u64>(a) + len, text_ref_hi));
    if (lo >= hi) return;
    // The registering caller lends a writable buffer; the guard keeps the reference in it.
    u8* ref = const_cast<u8*>(text_ref_image) + (lo - text_ref_lo);
    const u8* src = bytes + (lo - a);
    // With nothing to change, the epoch and the diverged flags stay as they were.
    if (bytes_equal(ref, src, hi - lo)) return;
    std::memcpy(ref, src, hi - lo);
    ++g_text_guard_epoch;
    // Only the diverged flag goes. A page marked modified keeps that mark, so its next check
    // compares RAM with the new reference.
    for (u32 p = lo >> 12; p <= (hi - 1) >> 12; ++p) bit_clear(text_diverged_bitmap, p);
    // The reference now differs from what the generated code was made from there.
    if (auto f = g_psx_bus_observers.text_image) f(text_ref_lo, text_ref_image, text_ref_hi - text_ref_lo);
}

// Restored RAM replaced the text without single stores to mark it, so the modified flags are
// rebuilt by comparing each page with the reference. The first and last pages are compared only
// where the image covers them.
void dirty_ram_text_guard_resync_after_restore() {
    std::memset(text_modified_bitmap, 0, sizeof text_modified_bitmap);
    std::memset(text_diverged_bitmap, 0, sizeof text_diverged_bitmap);
    g_text_diverged_pages = 0;
    ++g_text_guard_epoch;
    const u8* ram = memory_get_ram_ptr();
    if (!text_ref_image || !ram) return;
    const u32 hi = std::min(text_ref_hi, g_psx_ram_size);
    for (u32 p = text_ref_lo >> 12; text_ref_hi > text_ref_lo && p <= (text_ref_hi - 1) >> 12; ++p) {
        const u32 from = std::max(p << 12, text_ref_lo);
        const u32 to = std::min((p + 1) << 12, hi);
        if (from < to && !bytes_equal(ram + from, text_ref_image + (from - text_ref_lo), to - from))
            bit_set(text_modified_bitmap, p);
    }
}

u64 dirty_ram_text_native_blocked() { return g_text_native_blocked; }
u32 dirty_ram_text_diverged_pages() { return g_text_diverged_pages; }
u32 dirty_ram_text_modified_bitmap_word(u32 i) { return i < 64 ? text_modified_bitmap[i] : 0; }
u32 dirty_ram_text_diverged_bitmap_word(u32 i) { return i < 64 ? text_diverged_bitmap[i] : 0; }

void dirty_ram_text_exact_mismatch_stats(u64* count, u32 out[5]) {
    if (count) *count = g_text_exact_mismatches;
    if (out) {
        out[0] = g_text_exact_last_range_lo;
        out[1] = g_text_exact_last_range_len;
        out[2] = g_text_exact_last_mismatch;
        out[3] = g_text_exact_last_live;
        out[4] = g_text_exact_last_ref;
    }
}

// ---- Overlay write watch ----

namespace {
// Pages of [a, a + len) clamped to RAM; false when the range is empty or outside.
bool watch_pages(u32 a, u32 len, u32* first, u32* last) {
    if (len == 0 || a >= g_psx_ram_size) return false;
    *first = a >> 12;
    *last = static_cast<u32>(std::min<u64>(static_cast<u64>(a) + len - 1, g_psx_ram_size - 1) >> 12);
    return true;
}
}  // namespace

void overlay_watch_set_range(u32 a, u32 len) {
    u32 f, l;
    if (watch_pages(a, len, &f, &l))
        for (u32 p = f; p <= l; ++p) {
            bit_set(overlay_watch_bitmap, p);
            // A store in line would pass the watch by, so the page has to take the full path from
            // now on.
            psx_plain_store_forget_page(p);
        }
}

void overlay_watch_clear_range(u32 a, u32 len) {
    u32 f, l;
    if (watch_pages(a, len, &f, &l))
        for (u32 p = f; p <= l; ++p) bit_clear(overlay_watch_bitmap, p);
}

// Meant for comparison with an earlier sum of the same range: a different value says that one of
// its pages moved. A range outside RAM gives 0, which looks the same as pages never written.
u32 overlay_watch_pagegen_sum(u32 a, u32 len) {
    u32 f, l, sum = 0;
    if (watch_pages(a, len, &f, &l))
        for (u32 p = f; p <= l; ++p) sum += overlay_page_gen[p];
    return sum;
}

// To be called once the restored bytes are in RAM, since the text guard compares them here. The
// counts move up instead of being cleared, so sums and stamps taken before the restore stop
// matching, and the loader validates again only after the old verdicts are gone.
void overlay_watch_invalidate_after_ram_restore() {
    for (u32& g : overlay_page_gen) ++g;
    dirty_ram_exec_pages_moved();  // the executed-code bits are the old RAM's
    overlay_loader_note_code_write();
    dirty_ram_text_guard_resync_after_restore();
    std::memset(kbless_state, 0, sizeof kbless_state);
    psx_shell_bless_forget();
    overlay_loader_resync_validation_after_restore();
}

void dirty_ram_forget_text_image_for_tests() {
    // Before the bounds are zeroed, or no watched word would be found to clear.
    text_watch_forget();
    text_ref_image = nullptr;
    text_ref_lo = text_ref_hi = 0;
    std::memset(text_modified_bitmap, 0, sizeof text_modified_bitmap);
    std::memset(text_diverged_bitmap, 0, sizeof text_diverged_bitmap);
    ++g_text_guard_epoch;
    if (auto f = g_psx_bus_observers.text_image) f(0, nullptr, 0);
    ++g_psx_dispatch_tables_gen;
}

void dirty_ram_reset_switches_for_tests() {
    // This flag records a good answer given under the old switches, so it must go for a changed
    // switch to count.
    g_shell_bless_ok = 0;
    s_force_interp = -1;
    s_shellwin_interp = -1;
    // Text verdicts are kept without reading the switches again; moving the epoch makes the next
    // query ask anew.
    ++g_text_guard_epoch;
    psx_kernel_bless_reset_for_boot();
}
