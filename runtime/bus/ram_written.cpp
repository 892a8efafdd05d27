/*
 * Records in which generation each 4 KiB page of guest RAM was last written, and which areas
 * wrote. Writers stamp pages with the current generation; opening a new one files the areas seen
 * so far in a 64-slot ring and starts an empty set. The check compares a saved copy with RAM on
 * the pages without a fresh stamp, where a difference means that a write went unreported.
 */
#include "runtime/bus/ram_written.h"

#include <cstdio>
#include <cstring>

#include "runtime/bus/bus.h"
#include "runtime/bus/dirty_ram.h"

u32 g_ram_write_gen = 1;
u32 g_ram_page_write_gen[PSX_RAM_WRITTEN_PAGES] = {};
u32 g_ram_areas_seen = 0;

namespace {

constexpr u32 k_history = 64;  // generations whose areas are still known
u32 s_areas_at[k_history] = {};
u64 s_unmarked_total = 0;
u32 s_reports = 0;

const char* const k_area_names[] = {"bus", "host store", "DMA", "CD read", "shard",
                                    "state load", "render pass", "boot", "other"};

}  // namespace

const char* psx_ram_area_names(u32 areas, char* out, u32 size) {
    if (!out || size == 0) return out;
    out[0] = 0;
    u32 len = 0;
    for (u32 i = 0; i < sizeof k_area_names / sizeof k_area_names[0]; ++i) {
        if (!(areas & (1u << i))) continue;
        const int n = std::snprintf(out + len, size - len, "%s%s", len ? ", " : "", k_area_names[i]);
        // snprintf returns the length it wanted, so n reaching the space left means the name was
        // cut, and the list ends there.
        if (n < 0 || static_cast<u32>(n) >= size - len) break;
        len += static_cast<u32>(n);
    }
    if (len == 0) std::snprintf(out, size, "none");
    return out;
}

void psx_ram_note_written(u32 ram_offset, u32 length, u32 area) {
    g_ram_areas_seen |= area;
    // The area above is recorded even when no page is marked.
    if (length == 0 || ram_offset >= PSX_RAM_WRITTEN_PAGES * 4096u) return;
    const u64 end = static_cast<u64>(ram_offset) + length;
    const u32 last = static_cast<u32>((end > PSX_RAM_WRITTEN_PAGES * 4096ull ? PSX_RAM_WRITTEN_PAGES * 4096ull : end) - 1) >> 12;
    for (u32 p = ram_offset >> 12; p <= last; ++p) g_ram_page_write_gen[p] = g_ram_write_gen;
}

void psx_ram_note_all_written(u32 area) { psx_ram_note_written(0, PSX_RAM_WRITTEN_PAGES * 4096u, area); }

u32 psx_ram_written_open() {
    // Filed under the closing generation's number, so it has to come before the increment.
    s_areas_at[g_ram_write_gen % k_history] = g_ram_areas_seen;
    g_ram_areas_seen = 0;
    ++g_ram_write_gen;
    if (g_ram_write_gen == 0) {
        // After 2^32 generations every mark is made new, so no old one reads as recent.
        std::memset(g_ram_page_write_gen, 0, sizeof g_ram_page_write_gen);
        g_ram_write_gen = 1;
    }
    // A page known plain takes stores in line without a mark: from now on its first store goes
    // the checked way again, which marks it.
    psx_plain_store_forget_all();
    return g_ram_write_gen;
}

u32 psx_ram_areas_since(u32 gen) {
    // From 64 on, the slot of gen has been reused, so all bits are returned rather than a list
    // with gaps. A gen just ahead of the current one wraps to a huge span and gets the same
    // answer.
    const u32 span = g_ram_write_gen - gen;
    if (span >= k_history) return ~0u;
    u32 areas = g_ram_areas_seen;
    for (u32 g = gen; g != g_ram_write_gen; ++g) areas |= s_areas_at[g % k_history];
    return areas;
}

bool psx_ram_write_check_built() {
#ifdef HALCYNE_RAM_WRITE_CHECK
    return true;
#else
    return false;
#endif
}

PsxRamCheckResult psx_ram_check_unmarked(const u8* copy, u32 bytes, u32 gen, const char* who) {
    PsxRamCheckResult r{0, 0xFFFFFFFFu, psx_ram_areas_since(gen)};
    const u8* ram = memory_get_ram_ptr();
    if (!ram || !copy) return r;
    if (bytes > PSX_RAM_WRITTEN_PAGES * 4096u) bytes = PSX_RAM_WRITTEN_PAGES * 4096u;
    for (u32 at = 0; at < bytes; at += 4096) {
        const u32 page = at >> 12;
        // A marked page is allowed to differ, so it is not compared.
        if (psx_ram_page_written_since(page, gen)) continue;
        const u32 n = bytes - at < 4096 ? bytes - at : 4096;
        if (std::memcmp(ram + at, copy + at, n) == 0) continue;
        // The post-increment lets only the first hit set first_page.
        if (r.unmarked_pages++ == 0) r.first_page = page;
        // The limit of 8 lines is for the whole run, not per call; counting goes on after it.
        if (s_reports < 8) {
            ++s_reports;
            char names[128];
            std::fprintf(stderr,
                         "halcyne: %s: RAM page 0x%06X changed without its written mark (writers since: %s)\n",
                         who ? who : "check", at, psx_ram_area_names(r.areas & ~k_ram_area_bus, names, sizeof names));
        }
    }
    s_unmarked_total += r.unmarked_pages;
    return r;
}

u64 psx_ram_unmarked_total() { return s_unmarked_total; }
