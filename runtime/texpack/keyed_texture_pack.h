// Keyed-format texture packs: a folder of replacement images named after the guest textures they
// replace ("replacements", below the pack root), with an optional "config.yaml" of options and
// aliases. Flat entry points, the pack first: 1 success, 0 failure.
#pragma once

#include <cstddef>

#include "psx_types.h"
#include "runtime/texpack/hd_texture_query.h"
#include "runtime/texpack/keyed_texture_names.h"

struct KeyedTexturePack;
struct TexturePreloadStats;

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

// One replacement part of a draw: the entry whose image covers it, where that image lies in the
// draw's texture page (texels) and which part of it the draw sees.
struct KeyedTextureMatch {
    KeyedTextureKey key;
    u64 entry;         // 1-based; what request_decode takes
    const char* path;  // owned by the pack
    i32 origin_u;      // may be negative
    i32 origin_v;
    u16 width;
    u16 height;
    i32 clip_u;
    i32 clip_v;
    u16 clip_width;
    u16 clip_height;
};

// Decoded RGBA8 pixels handed out by the pack; they stay valid until released, whatever the
// cache does meanwhile. All zero when empty.
struct KeyedTexturePixels {
    const u8* pixels;
    u32 width;
    u32 height;
    u32 stride;  // width * 4
    void* owner;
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

// ---- Texture hashes: XXH3-64 of 16-bit words, low byte first, rows top to bottom ----
// 0 for more than the whole VRAM, or a null pointer with a count.
u64 keyed_texture_hash_words_le(const u16* words, u64 count);
// Rows y..y+h-1, words x..x+w-1 of a 1024 x 512 VRAM image; 0 for a rectangle outside it.
u64 keyed_texture_hash_rect(const u16* vram, u64 vram_words, u16 x, u16 y, u16 w, u16 h);

// ---- Upload and copy tracking, in the order of the GPU's VRAM commands ----
// After an upload's data is in VRAM: 1 when it is tracked.
int keyed_texture_pack_track_upload(KeyedTexturePack* pack, u16 x, u16 y, u16 w, u16 h, const u16* vram,
                                    u64 vram_words);
void keyed_texture_pack_reset_tracking(KeyedTexturePack* pack);
// Before VRAM is overwritten; the rectangle wraps around the VRAM edges.
void keyed_texture_pack_invalidate(KeyedTexturePack* pack, u16 x, u16 y, u16 w, u16 h);
// Before a VRAM-to-VRAM copy: 1 when end_copy must follow it; 0 when the caller invalidates the
// destination itself.
int keyed_texture_pack_begin_copy(KeyedTexturePack* pack, u16 src_x, u16 src_y, u16 dst_x, u16 dst_y, u16 w,
                                  u16 h, const u16* vram, u64 vram_words);
int keyed_texture_pack_end_copy(KeyedTexturePack* pack, const u16* vram, u64 vram_words);
// Carries `from`'s tracking into `to` (a pack reopened over the same VRAM).
int keyed_texture_pack_copy_tracking(KeyedTexturePack* to, const KeyedTexturePack* from);

// ---- Matching a draw ----
// 1 with `*out_count` ranked parts in `out`; 0 nothing replaces the draw; 2 an ambiguous entry
// matched; -1 bad arguments, the search budget or `capacity` exceeded.
int keyed_texture_pack_match_parts(KeyedTexturePack* pack, const HdTextureDrawQuery* query, i32 semi_transparent,
                                   KeyedTextureMatch* out, u64 capacity, u64* out_count);
// The one part that covers the draw's whole UV box: 1 found, 0 none, 2 several, -1 as above.
int keyed_texture_pack_match_draw(KeyedTexturePack* pack, const HdTextureDrawQuery* query, i32 semi_transparent,
                                  KeyedTextureMatch* out);
int keyed_texture_pack_match(KeyedTexturePack* pack, const HdTextureDrawQuery* query, KeyedTextureMatch* out);

// ---- Decoded images ----
// 1 ready, 0 pending (ask again), -1 never (bad entry, failed decode, decoding off).
int keyed_texture_pack_request_decode(KeyedTexturePack* pack, u64 entry);
// 1 with `out` holding a share of the image; 0 not ready; -1 failed. `out` is zeroed first.
int keyed_texture_pack_acquire_decoded(KeyedTexturePack* pack, u64 entry, KeyedTexturePixels* out);
void keyed_texture_pixels_release(KeyedTexturePixels* pixels);
void keyed_texture_pack_set_decode_budget(KeyedTexturePack* pack, u64 bytes);
// Decodes every replacement not yet preloaded, on up to `threads` threads, while the preloaded
// pixels stay within `cap` bytes; preloaded images are never evicted. 1 every image resident;
// 0 some are not (they decode on demand); -1 no pack, `cap` below what is already preloaded, or a
// failure. `out` is filled if given.
int keyed_texture_pack_preload(KeyedTexturePack* pack, u64 cap, u32 threads, TexturePreloadStats* out);

// ---- Texture dumps, into the pack's "dumps" folder ----
// Records what a textured draw reads: 1 when something new is to be dumped, 0 not (or a query
// that is not valid), -1 on an error with the message (cut to `message_size`).
int keyed_texture_pack_dump_draw(KeyedTexturePack* pack, const HdTextureDrawQuery* query, i32 semi_transparent,
                                 char* message, size_t message_size);
// Queues the dumps recorded so far, keeping the records: 1, or -1 with the message.
int keyed_texture_pack_checkpoint_dumps(KeyedTexturePack* pack, char* message, size_t message_size);
// Queues every pending dump and waits until the worker wrote them: 1, or -1 with the message.
int keyed_texture_pack_flush_dumps(KeyedTexturePack* pack, char* message, size_t message_size);
