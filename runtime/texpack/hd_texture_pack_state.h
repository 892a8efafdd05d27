// The hash-named pack object itself, for the code that tracks, matches and decodes on it.
// Everything up to `identity` is fixed once the pack is open.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/texpack/hd_texture_pack.h"

namespace hd_texture {

inline constexpr u32 k_index_palette = 0xFFFFFFFF;  // an "index" file: any palette
inline constexpr u64 k_default_decode_budget = 64ull << 20;
inline constexpr size_t k_decode_queue_limit = 32;
inline constexpr u32 k_cell_columns = 32;
inline constexpr u32 k_cell_rows = 16;

inline u64 key_of(u32 texture_hash, u32 palette_hash) { return static_cast<u64>(texture_hash) << 32 | palette_hash; }

// "<1-8 hex digits>-<1-8 hex digits or index>", the stem of a replacement file.
bool parse_key_text(std::string_view text, u64& key);

struct EntryRecord {
    u32 texture_hash = 0;
    u32 palette_hash = 0;
    std::string path;  // UTF-8
    std::string name;  // from "Hashes.ini"
    bool ambiguous = false;
};

struct Rect {
    u32 x = 0, y = 0, w = 0, h = 0;
};

// A VRAM rectangle that does not wrap, and where its top-left word lies inside its upload.
struct Fragment {
    u32 x = 0, y = 0, w = 0, h = 0;
    u32 src_x = 0, src_y = 0;
};

struct Upload {
    u64 serial = 0;
    u32 crc = 0;
    u16 width = 0, height = 0;
    Rect bounds;                       // of the fragments; all 0 when none remain
    std::vector<Fragment> fragments;   // disjoint: the words that still hold this upload
    std::vector<u16> cells;            // index cells that list this upload
};

struct DecodedImage {
    std::vector<u8> pixels;  // RGBA8, rows packed
    u32 width = 0;
    u32 height = 0;
};

// A replacement file read whole, with the size the image reader finds in its header.
struct ImageFile {
    std::vector<u8> bytes;
    int width = 0, height = 0;
};
// False for a file that cannot be read, that the reader cannot size, or whose RGBA the decode
// budget could not hold. Only the header is read: a caller can reserve before decoding.
bool probe_image_file(const std::string& path, u64 budget, ImageFile& file);

// RGBA pixels as the image reader decoded them, with the size the decode gave; freed with it.
struct LoadedPixels {
    u8* p = nullptr;
    int width = 0, height = 0;
    LoadedPixels() = default;
    LoadedPixels(const LoadedPixels&) = delete;
    LoadedPixels& operator=(const LoadedPixels&) = delete;
    ~LoadedPixels();
};
// Decodes a probed file; `pixels.p` stays null for a payload the reader would read past what it
// holds, as for one that does not decode.
void load_image_file(const ImageFile& file, LoadedPixels& pixels);
// A decoded image holding a copy of `pixels`.
std::shared_ptr<DecodedImage> decoded_image(const LoadedPixels& pixels);

enum : u32 { k_item_queued = 0, k_item_decoding = 1, k_item_ready = 2, k_item_failed = 3 };

struct DecodeItem {
    u32 state = k_item_queued;
    std::string path;
    std::shared_ptr<const DecodedImage> image;
    u64 bytes = 0;
    u64 last_use = 0;
    bool preloaded = false;  // never evicted, not counted in `used`
};

struct DecodeCache {
    std::mutex mutex;
    std::condition_variable wake;
    std::unordered_map<u64, DecodeItem> items;
    std::deque<u64> queue;
    std::thread worker;
    u64 budget = k_default_decode_budget;
    u64 used = 0;
    u64 use_clock = 0;
    bool worker_started = false;
    bool stop = false;
};

std::vector<Fragment> physical_fragments(u32 x, u32 y, u32 w, u32 h);
std::vector<Rect> physical_rects(u32 x, u32 y, u32 w, u32 h);
std::vector<Fragment> subtract_fragment(const Fragment& f, const Rect& r);
std::vector<u64> upload_index_collect(const HdTexturePack& pack, const std::vector<Rect>& rects);
void upload_index_rebuild(HdTexturePack& pack);
// A `Upload` list as a record holds it: false for anything but a valid "HDT1" record.
bool parse_tracking_state(const u8* data, u64 length, u64& next_serial, std::vector<Upload>* uploads);

}  // namespace hd_texture

struct HdTexturePack {
    std::string root;  // UTF-8, absolute and normalised
    std::string replacements_dir;
    std::unordered_map<u64, hd_texture::EntryRecord> entries;
    std::unordered_set<u32> texture_hashes;
    u32 identity = 0;
    u64 png_files = 0;
    u64 ambiguous = 0;
    u64 names = 0;

    u64 next_serial = 1;
    std::vector<hd_texture::Upload> uploads;  // ascending serial
    std::vector<std::vector<u64>> cells = std::vector<std::vector<u64>>(hd_texture::k_cell_columns * hd_texture::k_cell_rows);
    std::unordered_map<u64, size_t> serial_map;  // serial -> position in `uploads`
    hd_texture::Rect tracked_bounds;

    hd_texture::DecodeCache decode;

    HdTexturePack() = default;
    HdTexturePack(const HdTexturePack&) = delete;
    HdTexturePack& operator=(const HdTexturePack&) = delete;
    ~HdTexturePack();  // stops and joins the decode worker
};
