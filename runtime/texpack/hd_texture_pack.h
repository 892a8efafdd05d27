// Hash-named texture packs: a folder of PNG images named "<texture crc>-<palette crc>.png" after
// the VRAM uploads they replace, with optional names from "Hashes.ini". Flat entry points, the
// pack first (none is allowed): 1 success, 0 failure or not yet, -1 unusable call, 2 ambiguous.
#pragma once

#include <cstddef>

#include "psx_types.h"
#include "runtime/texpack/hd_texture_query.h"
#include "runtime/texpack/texture_preload.h"

struct HdTexturePack;

struct HdTexturePackInfo {
    const char* root;  // both texts live as long as the pack
    const char* replacements_dir;
    u64 png_files;
    u64 replacements;  // keys with exactly one file
    u64 ambiguous;
    u64 names;
};

struct HdTextureEntryInfo {
    u32 texture_hash;
    u32 palette_hash;
    const char* path;  // owned by the pack
    const char* name;
};

struct HdTextureMatch {
    u32 texture_hash;
    u32 palette_hash;  // 0xFFFFFFFF for an "index" file
    const char* path;  // owned by the pack
    const char* name;
    u64 serial;
    u16 width;  // the matched upload's size
    u16 height;
    u16 sample_x;  // where the draw's first texel lies inside the upload, in words
    u16 sample_y;
};

// Decoded RGBA8 pixels; they stay valid until released, whatever the cache or the pack does.
struct HdTexturePixels {
    const u8* pixels;
    u32 width;
    u32 height;
    u32 stride;  // width * 4
    void* owner;
};

// Opens the pack at `root` (UTF-8; none or empty reads HALCYNE_HD_TEXTURE_ROOT). 1 with the pack
// in `*out`; 0 with none there and the reason in `error` (cut to `error_size`).
int hd_texture_pack_create(const char* root, HdTexturePack** out, char* error, size_t error_size);
void hd_texture_pack_destroy(HdTexturePack* pack);
void hd_texture_pack_get_info(const HdTexturePack* pack, HdTexturePackInfo* out);
int hd_texture_pack_lookup(const HdTexturePack* pack, u32 texture_hash, u32 palette_hash, HdTextureEntryInfo* out);
u32 hd_texture_pack_identity(const HdTexturePack* pack);
int hd_texture_pack_has_texture(const HdTexturePack* pack, u32 texture_hash);

// CRC-32 (IEEE, reflected) of 16-bit words fed low byte first; 0 for no words.
u32 hd_texture_crc32_words_le(const u16* words, u64 count);
// The palette hash of a draw: 16 words (depth 0) or 256 words (depth 1) of VRAM line clut_y,
// wrapping at column 1023; 0 for 15-bit draws or a VRAM image smaller than 1024 x 512.
u32 hd_texture_hash_clut(const u16* vram, u64 vram_words, u32 clut_x, u32 clut_y, u32 depth);

// ---- Upload tracking: which VRAM words still hold which upload ----
// `words` holds the upload, w per row, at least w * h of them. 1 tracked, 0 refused.
int hd_texture_pack_track_upload(HdTexturePack* pack, u32 x, u32 y, u32 w, u32 h, const u16* words, u64 count,
                                 u32* out_crc);
// Before VRAM is overwritten; the rectangle wraps around the VRAM edges.
void hd_texture_pack_invalidate(HdTexturePack* pack, u32 x, u32 y, u32 w, u32 h);
void hd_texture_pack_reset_tracking(HdTexturePack* pack);
u64 hd_texture_pack_tracking_upload_count(const HdTexturePack* pack);
// JSON objects of the uploads covering one VRAM word, newest first; the number written.
int hd_texture_pack_debug_uploads_at(const HdTexturePack* pack, u32 x, u32 y, char* out, u64 size);

// ---- The tracking as a "HDT1" record ----
// 1 with a malloc'ed record in `*out` (free it with free()).
int hd_texture_pack_tracking_state_save(const HdTexturePack* pack, u8** out, u64* out_size);
int hd_texture_pack_tracking_state_check(const u8* data, u64 length);
// 1 when the record is valid (and then the pack's tracking is replaced by it); 0 changes nothing.
int hd_texture_pack_tracking_state_load(HdTexturePack* pack, const u8* data, u64 length);

// ---- Decoded images ----
// 1 ready, 0 pending (ask again), -1 never (no entry, ambiguous, failed, decoding off).
int hd_texture_pack_request_decode(HdTexturePack* pack, u32 texture_hash, u32 palette_hash);
// 1 with `out` holding a share of the image; 0 not ready; -1 failed. `out` is zeroed first.
int hd_texture_pack_acquire_decoded(HdTexturePack* pack, u32 texture_hash, u32 palette_hash, HdTexturePixels* out);
void hd_texture_pixels_release(HdTexturePixels* pixels);
void hd_texture_pack_set_decode_budget(HdTexturePack* pack, u64 bytes);
// Decodes every replacement not yet preloaded, on up to `threads` threads, while the preloaded
// pixels stay within `cap` bytes. 1 every image resident; 0 some are not (they decode on demand);
// -1 no pack, `cap` below what is already preloaded, or a failure. `out` is filled if given.
int hd_texture_pack_preload(HdTexturePack* pack, u64 cap, u32 threads, TexturePreloadStats* out);

// ---- Matching a draw ----
// 1 with `out` filled; 0 nothing matches; 2 ambiguous; -1 unusable query.
int hd_texture_pack_match(const HdTexturePack* pack, const HdTextureDrawQuery* query, HdTextureMatch* out);
// The same from the GPU's texture-page attribute bits.
int hd_texture_pack_match_draw(const HdTexturePack* pack, u16 texpage, u16 clut_x, u16 clut_y, u8 u_min, u8 u_max,
                               u8 v_min, u8 v_max, const u16* vram, u64 vram_words, HdTextureMatch* out);
