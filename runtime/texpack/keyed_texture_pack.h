// Keyed-format texture packs: a folder of replacement images named after the guest textures they
// replace ("replacements", below the pack root), with an optional "config.yaml" of options and
// aliases. Flat entry points, the pack first: 1 success, 0 failure.
#pragma once

#include <cstddef>

#include "psx_types.h"

struct KeyedTexturePack;

// The pack's options, set by "config.yaml".
struct KeyedTexturePackConfig {
    u16 max_vram_write_splits;            // "MaxVRAMWriteSplits", 0
    u16 max_vram_write_coalesce_width;    // "MaxVRAMWriteCoalesceWidth", 0
    u16 max_vram_write_coalesce_height;   // "MaxVRAMWriteCoalesceHeight", 0
    u16 dump_texture_width_threshold;     // "DumpTextureWidthThreshold", 16
    u16 dump_texture_height_threshold;    // "DumpTextureHeightThreshold", 16
    u16 dump_vram_write_width_threshold;  // "DumpVRAMWriteWidthThreshold", 128
    u16 dump_vram_write_height_threshold; // "DumpVRAMWriteHeightThreshold", 128
    bool dump_texture_pages;              // "DumpTexturePages", false
    bool dump_full_texture_pages;         // "DumpFullTexturePages", false
    bool dump_texture_force_alpha_channel;    // "DumpTextureForceAlphaChannel", false
    bool dump_vram_write_force_alpha_channel; // "DumpVRAMWriteForceAlphaChannel", true
    bool dump_c16_textures;               // "DumpC16Textures", false
    bool reduce_palette_range;            // "ReducePaletteRange", true
    bool convert_copies_to_writes;        // "ConvertCopiesToWrites", false
    bool replacement_scale_linear_filter; // "ReplacementScaleLinearFilter", false
};

struct KeyedTexturePackInfo {
    const char* root;  // valid while the pack lives
    const char* text;  // notes and errors; valid until the next call on this pack
    u64 entries;
    u64 ambiguous;
    u64 notes;
    u64 dumps_queued;
    u64 pending_dump_sources;
    u64 pending_usage_records;
    u64 snapshot_bytes;
    u64 decoded_images;
    u64 decode_evictions;
    u64 decoded_bytes;
};

// Opens the pack at `root` (UTF-8). 1 with the pack in `*out`; 0 with null there and the reason
// in `error` (cut to `error_size`).
int keyed_texture_pack_create(const char* root, KeyedTexturePack** out, char* error, size_t error_size);
void keyed_texture_pack_destroy(KeyedTexturePack* pack);
void keyed_texture_pack_get_info(KeyedTexturePack* pack, KeyedTexturePackInfo* info);
void keyed_texture_pack_get_config(const KeyedTexturePack* pack, KeyedTexturePackConfig* out);
int keyed_texture_pack_linear_filter(const KeyedTexturePack* pack);
u64 keyed_texture_pack_revision(const KeyedTexturePack* pack);
// Forgets which textures were dumped and the last dump error.
void keyed_texture_pack_reset_dump(KeyedTexturePack* pack);
