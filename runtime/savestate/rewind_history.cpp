#include "runtime/savestate/rewind_history.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/bus/bus.h"
#include "runtime/bus/ram_written.h"
#include "runtime/devices/spu.h"
#include "runtime/gpu/gpu_vram_dirty.h"
#include "runtime/savestate/boot_state.h"
#include "runtime/savestate/state_container.h"

namespace {

constexpr u32 k_block = 4096;
constexpr u32 k_magic = 0x52574E44u;
constexpr u32 k_flag_first = 1;  // the first snapshot of the history: nothing before it
constexpr u32 k_area_ids[k_rewind_areas] = {BS_RAM, BS_VRAM, BS_SPU_RAM};
constexpr int k_ram = 0, k_vram = 1, k_spu = 2, k_state = k_rewind_areas;
constexpr const char* k_area_names[k_rewind_areas] = {"RAM", "VRAM", "sound RAM"};

// A slot's record: this header, the block indices of each large piece and of the state, then each
// block's 4 KiB of earlier bytes in the same order (a piece's or the state's last block padded).
struct ChangeHeader {
    u32 magic;
    u32 flags;
    u32 area_bytes[k_rewind_areas];  // each piece's size at both snapshots
    u32 count[k_rewind_areas + 1];   // changed blocks of each piece, then of the state
    u64 earlier_state_len;           // the earlier snapshot's state length
};

// The pieces as the machine holds them now; null when one cannot be read.
bool pieces_now(RewindHistory* h, const u8* out[k_rewind_areas], u32 bytes[k_rewind_areas]) {
    out[k_ram] = memory_get_ram_ptr();
    bytes[k_ram] = memory_get_ram_bytes();
    if (!h->vram_scratch && boot_state_vram_needs_scratch()) {
        h->vram_scratch = static_cast<u8*>(std::malloc(k_boot_state_vram_bytes));
        if (!h->vram_scratch) return false;
    }
    out[k_vram] = boot_state_vram_now(h->vram_scratch);
    bytes[k_vram] = k_boot_state_vram_bytes;
    out[k_spu] = spu_get_ram_ptr();
    bytes[k_spu] = spu_get_ram_bytes();
    for (int a = 0; a < k_rewind_areas; ++a)
        if (!out[a] && bytes[a]) return false;
    return true;
}

// Each piece's blocks written from now on carry the generations opened here.
void open_generations(RewindHistory* h) {
    h->gen[k_ram] = psx_ram_written_open();
    h->gen[k_vram] = gpu_vram_written_open();
    h->gen[k_spu] = spu_ram_written_open();
}

// Whether block b of piece a may differ from the newest snapshot: written since its generation
// (VRAM's rows are half a block each; a hardware renderer's VRAM is never known unwritten).
bool block_written(const RewindHistory* h, int a, u32 b, bool vram_scratch) {
    switch (a) {
    case k_ram: return psx_ram_page_written_since(b, h->gen[k_ram]);
    case k_vram:
        return vram_scratch || gpu_vram_row_written_since(2 * b, h->gen[k_vram]) ||
               gpu_vram_row_written_since(2 * b + 1, h->gen[k_vram]);
    case k_spu: return spu_ram_block_written_since(b, h->gen[k_spu]);
    default: return true;
    }
}

// The check: every block not marked written compared with the newest snapshot, the changed ones
// logged (those of the first few such snapshots); whether any was.
bool unmarked_blocks(RewindHistory* h, const u8* const now[k_rewind_areas], const u32 bytes[k_rewind_areas],
                     bool vram_scratch) {
    const PsxRamCheckResult r = psx_ram_check_unmarked(h->area[k_ram], bytes[k_ram], h->gen[k_ram], "rewind snapshot");
    bool any = r.unmarked_pages != 0;
    for (int a = k_vram; a < k_rewind_areas; ++a)
        for (u32 at = 0; at < bytes[a]; at += k_block) {
            if (block_written(h, a, at / k_block, vram_scratch)) continue;
            if (std::memcmp(h->area[a] + at, now[a] + at, std::min(k_block, bytes[a] - at)) == 0) continue;
            if (h->unmarked_snapshots < 8)
                std::fprintf(stderr, "halcyne: rewind snapshot: %s block 0x%05X changed without its written mark\n",
                             k_area_names[a], at);
            any = true;
        }
    return any;
}

size_t record_bytes(const ChangeHeader& head) {
    size_t n = sizeof head;
    for (u32 c : head.count) n += (4u + k_block) * static_cast<size_t>(c);
    return n;
}

// Each piece's buffer at its size (kept when it has it already); false when one cannot be had.
bool size_areas(RewindHistory* h, const u32 bytes[k_rewind_areas]) {
    for (int a = 0; a < k_rewind_areas; ++a) {
        if (bytes[a] == h->area_bytes[a] && h->area[a]) continue;
        std::free(h->area[a]);
        h->area[a] = static_cast<u8*>(std::malloc(std::max<u32>(bytes[a], 1)));
        h->area_bytes[a] = h->area[a] ? bytes[a] : 0;
        if (!h->area[a]) return false;
    }
    return true;
}

// The first snapshot: the history starts again from it.
int capture_first(RewindHistory* h, RbeSnapRing* ring, u32 tick, size_t len, const u8* const now[k_rewind_areas],
                  const u32 bytes[k_rewind_areas]) {
    rbe_snap_ring_clear(ring);
    h->have_newest = 0;
    if (!size_areas(h, bytes)) return 0;
    for (int a = 0; a < k_rewind_areas; ++a)
        if (bytes[a]) std::memcpy(h->area[a], now[a], bytes[a]);
    ChangeHeader head{};
    head.magic = k_magic;
    head.flags = k_flag_first;
    for (int a = 0; a < k_rewind_areas; ++a) head.area_bytes[a] = bytes[a];
    u8* rec = static_cast<u8*>(std::malloc(sizeof head));
    if (!rec) return 0;
    std::memcpy(rec, &head, sizeof head);
    if (!rbe_snap_ring_store(ring, tick, rec, sizeof head)) return 0;
    std::swap(h->state, h->next);
    std::swap(h->state_cap, h->next_cap);
    h->state_len = len;
    h->newest = tick;
    h->have_newest = 1;
    open_generations(h);
    return 1;
}

void copy_block(u8* to, const u8* from, u64 at, u64 size) {
    const size_t m = static_cast<size_t>(std::min<u64>(k_block, size - at));
    std::memcpy(to, from + at, m);
    if (m < k_block) std::memset(to + m, 0, k_block - m);
}

}  // namespace

int rewind_history_capture(RewindHistory* h, RbeSnapRing* ring, u32 tick, CPUState* cpu, u32 bios, u32 entry) {
    if (!h || !ring || !cpu) return 0;
    size_t len = 0;
    if (!boot_state_capture_raw_without_ram(cpu, bios, entry, &h->next, &h->next_cap, &len) || len == 0) return 0;
    // The large pieces are read after the capture: it serviced the devices up to now first.
    const u8* now[k_rewind_areas];
    u32 bytes[k_rewind_areas];
    if (!pieces_now(h, now, bytes)) return 0;
    bool same = h->have_newest && tick > h->newest;
    for (int a = 0; a < k_rewind_areas; ++a) same = same && bytes[a] == h->area_bytes[a] && h->area[a];
    if (!same) return capture_first(h, ring, tick, len, now, bytes);

    // Only the blocks written since the last snapshot can differ (every block when the check
    // finds one changed without its mark).
    const bool vram_scratch = now[k_vram] == h->vram_scratch;
    bool all = false;
    if (psx_ram_write_check_built() && unmarked_blocks(h, now, bytes, vram_scratch)) {
        ++h->unmarked_snapshots;
        all = true;
    }
    for (int a = 0; a < k_rewind_areas; ++a) {
        std::vector<u32>& list = h->blocks[a];
        list.clear();
        for (u32 at = 0; at < bytes[a]; at += k_block) {
            const u32 b = at / k_block;
            if (!all && !block_written(h, a, b, vram_scratch)) continue;
            const u32 n = std::min(k_block, bytes[a] - at);
            if (std::memcmp(h->area[a] + at, now[a] + at, n) != 0) list.push_back(b);
        }
    }
    // The state's blocks that differ (all of them when its length changed).
    std::vector<u32>& states = h->blocks[k_state];
    states.clear();
    const bool same_len = len == h->state_len;
    for (size_t at = 0; at < h->state_len; at += k_block) {
        const size_t n = std::min<size_t>(k_block, h->state_len - at);
        if (!same_len || std::memcmp(h->state + at, h->next + at, n) != 0) states.push_back(static_cast<u32>(at / k_block));
    }
    ChangeHeader head{};
    head.magic = k_magic;
    for (int a = 0; a < k_rewind_areas; ++a) head.area_bytes[a] = bytes[a];
    for (int a = 0; a <= k_rewind_areas; ++a) head.count[a] = static_cast<u32>(h->blocks[a].size());
    head.earlier_state_len = h->state_len;
    const size_t n = record_bytes(head);
    u8* rec = static_cast<u8*>(std::malloc(n));
    if (rec) {
        u8* at = rec;
        std::memcpy(at, &head, sizeof head);
        at += sizeof head;
        for (int a = 0; a <= k_rewind_areas; ++a) {
            if (!h->blocks[a].empty()) std::memcpy(at, h->blocks[a].data(), 4 * h->blocks[a].size());
            at += 4 * h->blocks[a].size();
        }
        for (int a = 0; a < k_rewind_areas; ++a)
            for (u32 b : h->blocks[a]) {
                copy_block(at, h->area[a], u64{b} * k_block, bytes[a]);
                at += k_block;
            }
        for (u32 b : states) {
            copy_block(at, h->state, u64{b} * k_block, h->state_len);
            at += k_block;
        }
    }
    if (!rec || !rbe_snap_ring_store(ring, tick, rec, n)) {
        // The ring no longer follows the newest snapshot: it starts again at the next capture.
        rbe_snap_ring_clear(ring);
        h->have_newest = 0;
        return 0;
    }
    for (int a = 0; a < k_rewind_areas; ++a)
        for (u32 b : h->blocks[a]) {
            const u64 at = u64{b} * k_block;
            std::memcpy(h->area[a] + at, now[a] + at, static_cast<size_t>(std::min<u64>(k_block, bytes[a] - at)));
        }
    std::swap(h->state, h->next);
    std::swap(h->state_cap, h->next_cap);
    h->state_len = len;
    h->newest = tick;
    open_generations(h);
    return 1;
}

int rewind_history_rebuild(const RewindHistory* h, const RbeSnapRing* ring, u32 tick, RewindRebuilt* out) {
    if (!out) return 0;
    *out = RewindRebuilt{};
    if (!h || !ring || !h->have_newest || !rbe_snap_ring_has(ring, tick) || tick > h->newest) return 0;
    size_t cap = std::max<size_t>(h->state_len, 1);
    out->state = static_cast<u8*>(std::malloc(cap));
    if (!out->state) return 0;
    std::memcpy(out->state, h->state, h->state_len);
    out->state_len = h->state_len;
    for (int a = 0; a < k_rewind_areas; ++a) {
        out->area[a] = static_cast<u8*>(std::malloc(std::max<u32>(h->area_bytes[a], 1)));
        if (!out->area[a]) return rewind_rebuilt_free(out), 0;
        std::memcpy(out->area[a], h->area[a], h->area_bytes[a]);
    }
    std::vector<u32> later(rbe_snap_ring_depth(ring));
    const u32 count = rbe_snap_ring_ticks_above(ring, tick, later.data(), static_cast<u32>(later.size()));
    for (u32 i = 0; i < count && i < later.size(); ++i) {
        u64 n = 0;
        const u8* rec = rbe_snap_ring_peek(ring, later[i], &n);
        ChangeHeader head{};
        if (!rec || n < sizeof head) return rewind_rebuilt_free(out), 0;
        std::memcpy(&head, rec, sizeof head);
        bool ok = head.magic == k_magic && !(head.flags & k_flag_first) && record_bytes(head) == n;
        for (int a = 0; a < k_rewind_areas; ++a) ok = ok && head.area_bytes[a] == h->area_bytes[a];
        if (!ok) return rewind_rebuilt_free(out), 0;
        const u8* idx = rec + sizeof head;
        const u8* data = idx;
        for (u32 c : head.count) data += 4ull * c;
        for (int a = 0; a <= k_rewind_areas; ++a) {
            u8* to = a < k_rewind_areas ? out->area[a] : nullptr;
            u64 size = a < k_rewind_areas ? h->area_bytes[a] : head.earlier_state_len;
            if (a == k_state) {
                if (head.earlier_state_len > cap) {
                    void* p = std::realloc(out->state, static_cast<size_t>(head.earlier_state_len));
                    if (!p) return rewind_rebuilt_free(out), 0;
                    out->state = static_cast<u8*>(p);
                    cap = static_cast<size_t>(head.earlier_state_len);
                }
                out->state_len = static_cast<size_t>(head.earlier_state_len);
                to = out->state;
            }
            for (u32 k = 0; k < head.count[a]; ++k, idx += 4, data += k_block) {
                u32 b;
                std::memcpy(&b, idx, 4);
                const u64 at = u64{b} * k_block;
                if (at >= size) return rewind_rebuilt_free(out), 0;
                std::memcpy(to + at, data, static_cast<size_t>(std::min<u64>(k_block, size - at)));
            }
        }
    }
    return 1;
}

int rewind_history_whole(const RewindHistory* h, const RewindRebuilt* r, u8** out, size_t* out_length) {
    if (!h || !r || !r->state) return 0;
    BootStateFill fills[k_rewind_areas];
    for (int a = 0; a < k_rewind_areas; ++a) fills[a] = {k_area_ids[a], r->area[a], h->area_bytes[a]};
    return boot_state_raw_fill(r->state, r->state_len, fills, k_rewind_areas, out, out_length) ? 1 : 0;
}

void rewind_history_adopt(RewindHistory* h, u32 tick, RewindRebuilt* r) {
    if (!h || !r) return;
    std::free(h->state);
    h->state = r->state;
    h->state_len = h->state_cap = r->state_len;
    for (int a = 0; a < k_rewind_areas; ++a) {
        std::free(h->area[a]);
        h->area[a] = r->area[a];  // as long as the history's piece was; a size the load changed starts it again
    }
    *r = RewindRebuilt{};
    h->newest = tick;
    h->have_newest = 1;
    open_generations(h);
}

void rewind_rebuilt_free(RewindRebuilt* r) {
    if (!r) return;
    std::free(r->state);
    for (u8*& p : r->area) std::free(p);
    *r = RewindRebuilt{};
}

bool rewind_history_prepare(RewindHistory* h) {
    if (!h) return false;
    const u8* now[k_rewind_areas];
    u32 bytes[k_rewind_areas];
    return pieces_now(h, now, bytes) && size_areas(h, bytes);
}

void rewind_history_clear(RewindHistory* h) {
    if (h) h->have_newest = 0;
}

void rewind_history_free(RewindHistory* h) {
    if (!h) return;
    std::free(h->state);
    std::free(h->next);
    for (u8* p : h->area) std::free(p);
    std::free(h->vram_scratch);
    *h = RewindHistory{};
}

u64 rewind_history_bytes(const RewindHistory* h) {
    if (!h) return 0;
    u64 n = u64{h->state_cap} + h->next_cap + (h->vram_scratch ? k_boot_state_vram_bytes : 0);
    for (u32 b : h->area_bytes) n += b;
    return n;
}

const u8* rewind_history_newest_vram(const RewindHistory* h) {
    return h && h->have_newest ? h->area[k_vram] : nullptr;
}
