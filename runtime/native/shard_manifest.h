// The ".ranges" manifest beside every shard module: the guest functions the module holds, the
// guest bytes each was compiled from and their CRC-32. One parser and one strict record check;
// a manifest that breaks any rule is refused whole.
#pragma once

#include <vector>

#include "psx_types.h"

inline constexpr int OVERLAY_MAX_RANGES = 16;

struct OverlayManifestRecord {
    u32 entry;  // as written, with its segment bits
    u32 expected_crc;
    u32 present;
    u32 range_start[OVERLAY_MAX_RANGES];  // as written
    u32 range_len[OVERLAY_MAX_RANGES];
    i32 range_count;
};

struct OverlayManifest {
    std::vector<OverlayManifestRecord> records;
    u64 pair_id = 0;
    bool has_pair = false;
    int provenance = 0;  // 0 none, 1 hosted, 2 orphan, -1 malformed or repeated header
    u32 segment = 0x80000000u;
};

// False when the file cannot be opened, holds no function line or breaks a rule; `out` is then
// left empty.
bool parse_manifest(const char* path, OverlayManifest* out);
// Reads 1..`max_digits` hex digits after leading blanks; the digits must end at a blank or the
// end of the text. Advances the cursor past the digits.
bool manifest_hex_field(const char** cursor, int max_digits, u64* value);
// The strict record check, applied to every record before it becomes a candidate.
bool man_structurally_valid(const OverlayManifestRecord& r);
