/*
 * Hands out zeroed guest memory from two fixed host arrays by moving a used counter, and undoes
 * stores made to them during a render pass. Before such a store, rp_mod_journal copies each page
 * about to be touched; rollback copies those pages back. A snapshot holds the used bytes of both
 * arenas behind a small header. Loading never moves the counters, so they must already stand at
 * the saved values when a snapshot is read.
 */
#include "runtime/bus/mod_arena.h"

#include <cstdlib>
#include <cstring>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/bus_watch.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/machine_hooks.h"

u64 g_render_pass_mod_pages = 0;

namespace {

constexpr u32 k_page = 4096;
constexpr u32 k_mod_pages = PSX_MOD_MEMORY_BYTES / k_page;        // 256
constexpr u32 k_gpu_dma_pages = PSX_MOD_GPU_DMA_BYTES / k_page;   // 2,048
// Both arenas share one bitmap: mod pages take bits 0 to 255 and GPU-DMA pages 256 to 2,303.
constexpr u32 k_gpu_dma_bit_base = k_mod_pages;
constexpr u32 k_journal_bits = k_mod_pages + k_gpu_dma_pages;
constexpr u32 k_mod_guest_base = 0x9F000000u;
constexpr u32 k_gpu_dma_guest_base = 0x80800000u;
constexpr u32 k_snapshot_version = 1;
constexpr u32 k_snapshot_header = 16;

struct JournalEntry {
    u8* page;
    u32 bit;
    alignas(16) u8 bytes[k_page];
};

// A bit is set while the log holds a copy of that page, which keeps a page from being copied twice
// in one pass.
u8 s_rp_mod_bits[k_journal_bits / 8];
JournalEntry* s_rp_mod_log = nullptr;
u32 s_rp_mod_n = 0;
u32 s_rp_mod_cap = 0;

bool bit_set(u32 bit) { return (s_rp_mod_bits[bit >> 3] >> (bit & 7)) & 1; }
void set_bit(u32 bit, bool on) {
    if (on)
        s_rp_mod_bits[bit >> 3] |= static_cast<u8>(1u << (bit & 7));
    else
        s_rp_mod_bits[bit >> 3] &= static_cast<u8>(~(1u << (bit & 7)));
}

// When realloc fails, the old log and its capacity stay in use, so copies already taken can still
// be rolled back. Growing may move the entries: hold no reference into the log across a call.
bool grow_log() {
    const u32 cap = s_rp_mod_cap ? s_rp_mod_cap * 2 : 64;
    void* p = std::realloc(s_rp_mod_log, static_cast<size_t>(cap) * sizeof(JournalEntry));
    if (!p) return false;
    s_rp_mod_log = static_cast<JournalEntry*>(p);
    s_rp_mod_cap = cap;
    return true;
}

u32 alloc(u8* arena, u32* used, u32 cap, u32 guest_base, u32 len, u32 align) {
    if (align == 0) align = 1;
    if (len == 0 || (align & (align - 1)) != 0 || align > 4096) return 0;
    // Rounds the used size up to the alignment, in 64 bits so the sum cannot wrap: 5 used with
    // align 4 gives offset 8. The gap counts as used from then on.
    const u64 offset = (static_cast<u64>(*used) + align - 1) & ~static_cast<u64>(align - 1);
    if (offset > cap || cap - offset < len) return 0;
    std::memset(arena + offset, 0, len);
    *used = static_cast<u32>(offset + len);
    return guest_base + static_cast<u32>(offset);
}

// The used size of the GPU-DMA arena for every check: empty when out of range.
u32 gpu_dma_used() { return mod_gpu_dma_memory_used > PSX_MOD_GPU_DMA_BYTES ? 0 : mod_gpu_dma_memory_used; }

bool gpu_dma_arena_offset(u32 address, u32 len, u32* offset) {
    // 0x808000F0 becomes 0xF0; an address below the arena, such as 0x80001234, wraps to a huge
    // value and fails the range test.
    const u32 r = (address & 0x1FFFFFFFu) - 0x800000u;
    const u32 used = mod_gpu_dma_memory_used;
    if (len == 0 || r > 0x7FFFFFu || used > PSX_MOD_GPU_DMA_BYTES || r > used || used - r < len) return false;
    *offset = r;
    return true;
}

u32 mod_used() { return mod_memory_used; }
u32 gpu_used() { return mod_gpu_dma_memory_used; }

bool header_ok(const u8* in, size_t size) {
    const u32 m = mod_used(), g = gpu_used();
    if (!in || size < k_snapshot_header || (m == 0 && g == 0)) return false;
    if (m > PSX_MOD_MEMORY_BYTES || g > PSX_MOD_GPU_DMA_BYTES) return false;
    if (size != static_cast<size_t>(k_snapshot_header) + m + g) return false;
    u32 h[4];
    std::memcpy(h, in, sizeof h);
    return h[0] == k_snapshot_version && h[1] == 0x00800000u && h[2] == m && h[3] == g;
}

}  // namespace

u32 psx_mod_memory_alloc(u32 len, u32 align) {
    return alloc(mod_memory, &mod_memory_used, PSX_MOD_MEMORY_BYTES, k_mod_guest_base, len, align);
}
u32 psx_mod_gpu_dma_memory_alloc(u32 len, u32 align) {
    return alloc(mod_gpu_dma_memory, &mod_gpu_dma_memory_used, PSX_MOD_GPU_DMA_BYTES, k_gpu_dma_guest_base, len,
                 align);
}

u32 psx_mod_gpu_dma_resolve_address(u32 address) {
    const u32 a = address & 0xFFFFFCu;
    u32 off = 0;
    if (gpu_dma_arena_offset(a, 4, &off)) return a;
    return a & g_psx_ram_mask & 0x7FFFFFu;
}

bool psx_mod_gpu_dma_memory_contains(u32 address, u32 len) {
    u32 off = 0;
    return gpu_dma_arena_offset(address, len, &off);
}

const u8* psx_mod_gpu_dma_read_view(u32 address, u32 len) {
    u32 off = 0;
    return gpu_dma_arena_offset(address, len, &off) ? mod_gpu_dma_memory + off : nullptr;
}

bool psx_mod_write_gpu_draw_memory(u32 address, const void* src, u32 len) {
    // Addresses from 0xC0000000 up are turned away here because the 29-bit mask would otherwise
    // place 0xC0800000 in the arena.
    if (psx_mod_host_output_scope() != 0 || address >= 0xC0000000u || !src || len == 0) return false;
    u32 off = 0;
    if (!gpu_dma_arena_offset(address, len, &off)) return false;
    // The old page must be saved before the copy; if it cannot be, nothing is stored.
    if (g_psx_render_pass_active && !rp_mod_journal(mod_gpu_dma_memory, k_gpu_dma_bit_base, off, len)) return false;
    std::memmove(mod_gpu_dma_memory + off, src, len);
    // A host-side store: no store hook follows it.
    if (g_psx_bus_observers.precision_forget)
        for (u32 w = address & ~3u; w < address + len; w += 4) psx_bus_forget_precision(w);
    return true;
}

int psx_mod_memory_begin_session(int clear) {
    if (!clear) return 1;
    if (g_psx_render_pass_active) return 0;
    // Empties the journal before the arenas are cleared; entries left in it would bring old bytes
    // back at the next rollback.
    render_pass_mod_arenas_rollback();
    std::memset(s_rp_mod_bits, 0, sizeof s_rp_mod_bits);
    std::memset(mod_memory, 0, sizeof mod_memory);
    std::memset(mod_gpu_dma_memory, 0, sizeof mod_gpu_dma_memory);
    mod_memory_used = 0;
    mod_gpu_dma_memory_used = 0;
    g_render_pass_mod_pages = 0;
    return 1;
}
int psx_mod_memory_reset_session() { return psx_mod_memory_begin_session(1); }

bool rp_mod_journal(u8* arena, u32 bit_base, u32 pos, u32 len) {
    if (len == 0) return true;
    // The 64-bit sum cannot wrap. With pos 0xFFC and len 8 the last page is 1, so pages 0 and 1
    // are both saved.
    const u32 last = static_cast<u32>((static_cast<u64>(pos) + len - 1) >> 12);
    for (u32 page = pos >> 12; page <= last; ++page) {
        const u32 bit = bit_base + page;
        if (bit >= k_journal_bits) return false;
        if (bit_set(bit)) continue;
        if (s_rp_mod_n == s_rp_mod_cap && !grow_log()) return false;
        JournalEntry& e = s_rp_mod_log[s_rp_mod_n++];
        e.page = arena + static_cast<size_t>(page) * k_page;
        e.bit = bit;
        // Taken before the caller stores, and skipped on later calls by the bit, so the entry
        // holds the page as it was before its first journalled store.
        std::memcpy(e.bytes, e.page, k_page);
        set_bit(bit, true);
        ++g_render_pass_mod_pages;
    }
    return true;
}

void render_pass_mod_arenas_rollback() {
    while (s_rp_mod_n > 0) {
        JournalEntry& e = s_rp_mod_log[--s_rp_mod_n];
        std::memcpy(e.page, e.bytes, k_page);
        set_bit(e.bit, false);
    }
}

u64 render_pass_mod_arenas_hash() {
    u64 h = 0x14650FB0739D0383ull;
    auto mix = [&h](const u8* p, u32 n) {
        for (u32 i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 0x100000001B3ull;
        }
    };
    // A used size out of range is cut to the whole arena here, while the GPU-DMA arena then counts
    // as empty; neither reads past its array.
    mix(mod_memory, mod_used() > PSX_MOD_MEMORY_BYTES ? PSX_MOD_MEMORY_BYTES : mod_used());
    mix(mod_gpu_dma_memory, gpu_dma_used());
    return h;
}

u32 psx_mod_memory_snapshot_bytes() {
    const u32 m = mod_used(), g = gpu_used();
    if (m == 0 && g == 0) return 0;
    return k_snapshot_header + m + g;
}

u32 psx_mod_memory_layout_cookie() {
    const u32 m = mod_used(), g = gpu_used();
    // A sum of 0xFFFFFFF0 would make header plus contents wrap to 0 bytes, so it gets the same 0
    // as having no section.
    if ((m == 0 && g == 0) || m + g == 0xFFFFFFF0u) return 0;
    return (m * 16777619u) ^ g ^ 0x4D4F4402u;
}

void psx_mod_memory_snapshot_write(u8* out) {
    const u32 m = mod_used(), g = gpu_used();
    if (!out || psx_mod_memory_snapshot_bytes() == 0) return;
    const u32 h[4] = {k_snapshot_version, 0x00800000u, m, g};
    std::memcpy(out, h, sizeof h);
    std::memcpy(out + k_snapshot_header, mod_memory, m);
    std::memcpy(out + k_snapshot_header + m, mod_gpu_dma_memory, g);
}

bool psx_mod_memory_snapshot_validate(const u8* in, size_t size) { return header_ok(in, size); }

bool psx_mod_memory_snapshot_read(const u8* in, size_t size) {
    if (!header_ok(in, size)) return false;
    const u32 m = mod_used(), g = gpu_used();
    // Both arenas are journalled before either is overwritten, so a failed journal leaves their
    // contents as they were.
    if (g_psx_render_pass_active &&
        (!rp_mod_journal(mod_memory, 0, 0, m) || !rp_mod_journal(mod_gpu_dma_memory, k_gpu_dma_bit_base, 0, g)))
        return false;
    std::memcpy(mod_memory, in + k_snapshot_header, m);
    std::memcpy(mod_gpu_dma_memory, in + k_snapshot_header + m, g);
    return true;
}
