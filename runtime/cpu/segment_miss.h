// Segment-miss ledger: dispatches that reached compiled code under another segment than the one
// the generator expected, kept as a ring of recent misses and a table of distinct sites.
#pragma once

#include "psx_types.h"

struct PsxSegmentMissEntry {
    u64 sequence;
    u32 address;
    u32 home;
    u32 ra;
    u32 sp;
    u32 frame;
    u32 kind;  // 0 game, 1 bios
};
inline constexpr u32 PSX_SEGMENT_MISS_RING = 4096;
inline constexpr u32 PSX_SEGMENT_MISS_SITES = 1024;

const char* psx_segment_miss_kind_name(u32 kind);
void psx_segment_miss_record_kind(u32 address, u32 home, u32 ra, u32 sp, u32 frame, u32 kind);
void psx_segment_miss_record(u32 address, u32 home, u32 ra, u32 sp, u32 frame);
u32 psx_segment_miss_note(u32 address, int (*has_code)(u32), u32 ra, u32 sp, u32 frame);
u32 psx_segment_miss_home(u32 address, int (*has_code)(u32));
u64 psx_segment_miss_total();
u32 psx_segment_miss_unique();
PsxSegmentMissEntry psx_segment_miss_get(u32 index);
u32 psx_segment_miss_summary(u32* addresses, u32* homes, u64* counts, u32* kinds, u32 n);
void psx_segment_miss_reset();
