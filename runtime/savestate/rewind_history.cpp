#include "runtime/savestate/rewind_history.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/bus/bus.h"
#include "runtime/bus/ram_written.h"
#include "runtime/savestate/boot_state.h"

namespace {

constexpr u32 k_block = 4096;
constexpr u32 k_magic = 0x52574E44u;  // "DNWR"
constexpr u32 k_flag_first = 1;         // the first snapshot of the history: nothing before it

// A slot's record: this header, the indices of the RAM pages, the indices of the state blocks,
// then each one's 4 KiB of earlier bytes in the same order (a state's last block padded).
struct ChangeHeader {
    u32 magic;
    u32 flags;
    u32 ram_bytes;  // guest RAM's size at both snapshots
    u32 ram_pages;
    u64 earlier_state_len;  // the earlier snapshot's length without RAM
    u32 state_blocks;
    u32 pad;
};

bool grow(u8** p, size_t* cap, size_t need) {
    if (need <= *cap) return true;
    void* q = std::realloc(*p, need);
    if (!q) return false;
    *p = static_cast<u8*>(q);
    *cap = need;
    return true;
}

u8* make_record(const ChangeHeader& head, const std::vector<u32>& pages, const std::vector<u32>& blocks,
                const std::vector<u8>& bytes, u64* length) {
    const u64 n = sizeof head + 4ull * (pages.size() + blocks.size()) + bytes.size();
    u8* p = static_cast<u8*>(std::malloc(static_cast<size_t>(n)));
    if (!p) return nullptr;
    u8* at = p;
    std::memcpy(at, &head, sizeof head);
    at += sizeof head;
    if (!pages.empty()) std::memcpy(at, pages.data(), 4 * pages.size());
    at += 4 * pages.size();
    if (!blocks.empty()) std::memcpy(at, blocks.data(), 4 * blocks.size());
    at += 4 * blocks.size();
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
    *length = n;
    return p;
}

bool read_header(const u8* rec, u64 length, ChangeHeader* head) {
    if (!rec || length < sizeof *head) return false;
    std::memcpy(head, rec, sizeof *head);
    const u64 want = sizeof *head + 4ull * (u64{head->ram_pages} + head->state_blocks) +
                     u64{k_block} * (u64{head->ram_pages} + head->state_blocks);
    return head->magic == k_magic && want == length;
}

// The first snapshot: the history starts again from it.
int capture_first(RewindHistory* h, RbeSnapRing* ring, u32 tick, size_t len) {
    rbe_snap_ring_clear(ring);
    const u32 bytes = memory_get_ram_bytes();
    if (bytes != h->ram_bytes || !h->ram) {
        std::free(h->ram);
        h->ram = static_cast<u8*>(std::malloc(bytes));
        h->ram_bytes = h->ram ? bytes : 0;
        if (!h->ram) return 0;
    }
    std::memcpy(h->ram, memory_get_ram_ptr(), bytes);
    const ChangeHeader head{k_magic, k_flag_first, bytes, 0, 0, 0, 0};
    u64 n = 0;
    u8* rec = make_record(head, {}, {}, {}, &n);
    if (!rec || !rbe_snap_ring_store(ring, tick, rec, n)) {
        h->have_newest = 0;
        return 0;
    }
    std::swap(h->state, h->next);
    std::swap(h->state_cap, h->next_cap);
    h->state_len = len;
    h->newest = tick;
    h->have_newest = 1;
    h->ram_gen = psx_ram_written_open();
    return 1;
}

}  // namespace

int rewind_history_capture(RewindHistory* h, RbeSnapRing* ring, u32 tick, CPUState* cpu, u32 bios, u32 entry) {
    if (!h || !ring || !cpu) return 0;
    size_t len = 0;
    if (!boot_state_capture_raw_without_ram(cpu, bios, entry, &h->next, &h->next_cap, &len) || len == 0) return 0;
    // Guest RAM is read after the capture: it serviced the devices up to now first.
    const u32 bytes = memory_get_ram_bytes();
    if (!h->have_newest || tick <= h->newest || bytes != h->ram_bytes || !h->ram)
        return capture_first(h, ring, tick, len);

    // RAM: only the pages written since the last snapshot can differ (all of them when the check
    // finds one changed without its mark). The changed pages and blocks are found first, then
    // their earlier bytes copied once, straight into the record.
    std::vector<u32>& pages = h->pages;
    std::vector<u32>& blocks = h->blocks;
    pages.clear();
    blocks.clear();
    const u8* ram = memory_get_ram_ptr();
    bool all = false;
    if (psx_ram_write_check_built()) {
        const PsxRamCheckResult r = psx_ram_check_unmarked(h->ram, bytes, h->ram_gen, "rewind snapshot");
        if (r.unmarked_pages) {
            ++h->unmarked_snapshots;
            all = true;
        }
    }
    for (u32 at = 0; at < bytes; at += k_block) {
        const u32 page = at / k_block;
        if (!all && !psx_ram_page_written_since(page, h->ram_gen)) continue;
        if (std::memcmp(h->ram + at, ram + at, k_block) != 0) pages.push_back(page);
    }
    // The state's blocks that differ (all of them when the length changed).
    const bool same_len = len == h->state_len;
    for (size_t at = 0; at < h->state_len; at += k_block) {
        const size_t n = std::min<size_t>(k_block, h->state_len - at);
        if (!same_len || std::memcmp(h->state + at, h->next + at, n) != 0) blocks.push_back(static_cast<u32>(at / k_block));
    }
    const ChangeHeader head{k_magic, 0, bytes, static_cast<u32>(pages.size()), h->state_len,
                            static_cast<u32>(blocks.size()), 0};
    const u64 n = sizeof head + 4ull * (pages.size() + blocks.size()) + u64{k_block} * (pages.size() + blocks.size());
    u8* rec = static_cast<u8*>(std::malloc(static_cast<size_t>(n)));
    if (rec) {
        u8* at = rec;
        std::memcpy(at, &head, sizeof head);
        at += sizeof head;
        if (!pages.empty()) std::memcpy(at, pages.data(), 4 * pages.size());
        at += 4 * pages.size();
        if (!blocks.empty()) std::memcpy(at, blocks.data(), 4 * blocks.size());
        at += 4 * blocks.size();
        for (u32 page : pages) {
            std::memcpy(at, h->ram + u64{page} * k_block, k_block);
            at += k_block;
        }
        for (u32 block : blocks) {
            const u64 from = u64{block} * k_block;
            const size_t m = static_cast<size_t>(std::min<u64>(k_block, h->state_len - from));
            std::memcpy(at, h->state + from, m);
            if (m < k_block) std::memset(at + m, 0, k_block - m);
            at += k_block;
        }
    }
    if (!rec || !rbe_snap_ring_store(ring, tick, rec, n)) {
        // The ring no longer follows the newest snapshot: it starts again at the next capture.
        rbe_snap_ring_clear(ring);
        h->have_newest = 0;
        return 0;
    }
    for (u32 page : pages) std::memcpy(h->ram + page * k_block, ram + page * k_block, k_block);
    std::swap(h->state, h->next);
    std::swap(h->state_cap, h->next_cap);
    h->state_len = len;
    h->newest = tick;
    h->ram_gen = psx_ram_written_open();
    return 1;
}

int rewind_history_rebuild(const RewindHistory* h, const RbeSnapRing* ring, u32 tick, u8** state_out,
                           size_t* state_length, u8** ram_out) {
    if (!state_out || !state_length || !ram_out) return 0;
    *state_out = nullptr;
    *ram_out = nullptr;
    *state_length = 0;
    if (!h || !ring || !h->have_newest || !rbe_snap_ring_has(ring, tick) || tick > h->newest) return 0;
    u8* state = static_cast<u8*>(std::malloc(std::max<size_t>(h->state_len, 1)));
    u8* ram = static_cast<u8*>(std::malloc(std::max<u32>(h->ram_bytes, 1)));
    size_t cap = std::max<size_t>(h->state_len, 1), len = h->state_len;
    auto fail = [&] {
        std::free(state);
        std::free(ram);
        return 0;
    };
    if (!state || !ram) return fail();
    std::memcpy(state, h->state, h->state_len);
    std::memcpy(ram, h->ram, h->ram_bytes);
    std::vector<u32> later(rbe_snap_ring_depth(ring));
    const u32 count = rbe_snap_ring_ticks_above(ring, tick, later.data(), static_cast<u32>(later.size()));
    for (u32 i = 0; i < count && i < later.size(); ++i) {
        u64 n = 0;
        const u8* rec = rbe_snap_ring_peek(ring, later[i], &n);
        ChangeHeader head{};
        if (!read_header(rec, n, &head) || (head.flags & k_flag_first) || head.ram_bytes != h->ram_bytes) return fail();
        const u8* idx = rec + sizeof head;
        const u8* data = idx + 4ull * (u64{head.ram_pages} + head.state_blocks);
        for (u32 k = 0; k < head.ram_pages; ++k, data += k_block) {
            u32 page;
            std::memcpy(&page, idx + 4 * k, 4);
            if (u64{page} * k_block + k_block > h->ram_bytes) return fail();
            std::memcpy(ram + u64{page} * k_block, data, k_block);
        }
        if (!grow(&state, &cap, static_cast<size_t>(std::max<u64>(head.earlier_state_len, 1)))) return fail();
        len = static_cast<size_t>(head.earlier_state_len);
        for (u32 k = 0; k < head.state_blocks; ++k, data += k_block) {
            u32 block;
            std::memcpy(&block, idx + 4 * (head.ram_pages + k), 4);
            const u64 at = u64{block} * k_block;
            if (at >= len) return fail();
            std::memcpy(state + at, data, static_cast<size_t>(std::min<u64>(k_block, len - at)));
        }
    }
    *state_out = state;
    *state_length = len;
    *ram_out = ram;
    return 1;
}

void rewind_history_loaded(RewindHistory* h, u32 tick, u8* state, size_t length, u8* ram) {
    if (!h) {
        std::free(state);
        std::free(ram);
        return;
    }
    std::free(h->state);
    std::free(h->ram);
    h->state = state;
    h->state_len = length;
    h->state_cap = length;
    h->ram = ram;  // as long as the history's RAM was; a size changed by the load starts it again
    h->newest = tick;
    h->have_newest = state && ram ? 1 : 0;
    h->ram_gen = psx_ram_written_open();
}

void rewind_history_clear(RewindHistory* h) {
    if (h) h->have_newest = 0;
}

void rewind_history_free(RewindHistory* h) {
    if (!h) return;
    std::free(h->state);
    std::free(h->next);
    std::free(h->ram);
    *h = RewindHistory{};
}

u64 rewind_history_bytes(const RewindHistory* h) {
    return h ? u64{h->state_cap} + h->next_cap + h->ram_bytes : 0;
}
