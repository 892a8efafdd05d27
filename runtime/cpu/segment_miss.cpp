// Segment-miss ledger.
#include "runtime/cpu/segment_miss.h"

namespace {

// Views of the same physical memory, in the order psx_segment_miss_home probes them.
constexpr u32 k_segments[3] = {0x00000000u, 0x80000000u, 0xA0000000u};

struct Site {
    u32 address;  // 0 = empty
    u32 home;
    u32 kind;
    u64 count;
};

PsxSegmentMissEntry s_ring[PSX_SEGMENT_MISS_RING];
Site s_sites[PSX_SEGMENT_MISS_SITES];
// Doubles as the next sequence number and, modulo the ring size, the next slot to overwrite.
u64 s_total = 0;
u32 s_unique = 0;

// Site a comes before site b in (count descending, address ascending) order.
bool before(const Site& a, const Site& b) {
    return a.count != b.count ? a.count > b.count : a.address < b.address;
}

}  // namespace

const char* psx_segment_miss_kind_name(u32 kind) { return kind == 1 ? "bios" : "game"; }

// Each call enters the ring, but address 0 gets no site because 0 marks an empty one. A repeated
// address raises its count and keeps the home and kind of its first miss. When the table is full,
// new addresses appear only in the ring and total.
void psx_segment_miss_record_kind(u32 address, u32 home, u32 ra, u32 sp, u32 frame, u32 kind) {
    s_ring[s_total % PSX_SEGMENT_MISS_RING] = {s_total, address, home, ra, sp, frame, kind};
    ++s_total;
    if (address == 0) return;
    // Linear probing: 0x80010004 and 0x80011004 both start at site 1, so the second one recorded
    // moves on to site 2 if that is free. Sites are never removed singly, so an empty one ends the
    // search.
    const u32 start = (address >> 2) % PSX_SEGMENT_MISS_SITES;
    for (u32 i = 0; i < PSX_SEGMENT_MISS_SITES; ++i) {
        Site& s = s_sites[(start + i) % PSX_SEGMENT_MISS_SITES];
        if (s.address == address) {
            ++s.count;
            return;
        }
        if (s.address == 0) {
            s = {address, home, kind, 1};
            ++s_unique;
            return;
        }
    }
}

void psx_segment_miss_record(u32 address, u32 home, u32 ra, u32 sp, u32 frame) {
    psx_segment_miss_record_kind(address, home, ra, sp, frame, 0);
}

u32 psx_segment_miss_home(u32 address, int (*has_code)(u32)) {
    if (!has_code || has_code(address)) return 0;
    for (u32 seg : k_segments) {
        // For 0xA0010000 without code, this tries 0x00010000, then 0x80010000.
        const u32 home = (address & 0x1FFFFFFFu) | seg;
        if (home != address && has_code(home)) return home;
    }
    return 0;
}

u32 psx_segment_miss_note(u32 address, int (*has_code)(u32), u32 ra, u32 sp, u32 frame) {
    const u32 home = psx_segment_miss_home(address, has_code);
    if (home) psx_segment_miss_record_kind(address, home, ra, sp, frame, 0);
    return home;
}

u64 psx_segment_miss_total() { return s_total; }
u32 psx_segment_miss_unique() { return s_unique; }
// The index is a ring slot, not an age: after 4097 records, index 0 holds sequence 4096.
PsxSegmentMissEntry psx_segment_miss_get(u32 index) { return s_ring[index % PSX_SEGMENT_MISS_RING]; }

// Selects the next site in order by a full table scan per row, leaving the table unsorted. Null
// output arrays are skipped, and the result is the number of rows written, at most n.
u32 psx_segment_miss_summary(u32* addresses, u32* homes, u64* counts, u32* kinds, u32 n) {
    const Site* prev = nullptr;
    u32 written = 0;
    while (written < n) {
        const Site* pick = nullptr;
        for (const Site& s : s_sites) {
            if (s.address == 0) continue;
            if (prev && !before(*prev, s)) continue;  // only sites after the previous pick
            if (!pick || before(s, *pick)) pick = &s;
        }
        if (!pick) break;
        if (addresses) addresses[written] = pick->address;
        if (homes) homes[written] = pick->home;
        if (counts) counts[written] = pick->count;
        if (kinds) kinds[written] = pick->kind;
        ++written;
        prev = pick;
    }
    return written;
}

void psx_segment_miss_reset() {
    for (auto& e : s_ring) e = {};
    for (auto& s : s_sites) s = {};
    s_total = 0;
    s_unique = 0;
}
