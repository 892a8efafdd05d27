// The keyed-format pack object itself, for the code that tracks, matches, decodes and dumps on
// it. Everything up to `config` is fixed once the pack is open.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/texpack/hd_texture_query.h"
#include "runtime/texpack/keyed_texture_names.h"
#include "runtime/texpack/keyed_texture_pack.h"

namespace keyed_texture {

inline constexpr u64 k_max_entries = 262144;
inline constexpr u64 k_default_budget_bytes = 64ull << 20;

struct Entry {
    KeyedTextureKey key;
    std::string path;  // UTF-8
    bool ambiguous = false;  // a second image of the same name was found; never matched
};

// The "texpage" entries of one rectangle of a texture page, by texture hash.
struct PageRect {
    u32 x = 0, y = 0, width = 0, height = 0;
    std::unordered_map<u64, std::vector<u64>> entries;
};

// VRAM rectangle in words and lines.
struct Rect {
    u32 x = 0, y = 0, w = 0, h = 0;
};

// Which part of a snapshot draws read, with which palette.
struct UsageRecord {
    Rect rect;  // relative to the Source's rect
    u16 palette[256] = {};
    u64 palette_hash = 0;
    u16 palette_size = 0;
    u16 clut_x = 0, clut_y = 0;
    u8 depth = 0;
    bool semi_transparent = false;
};

struct Source;
using SourceHandle = std::shared_ptr<Source>;

// A copy of VRAM words taken when they were uploaded (or when a draw read a texture page), with
// their hash: what pack names are made of.
struct Source {
    Rect rect;
    u64 hash = 0;
    std::vector<u16> words;  // rect.w x rect.h, row-major
    std::vector<UsageRecord> records;
    KeyedTexturePack* owner = nullptr;
    u8 kind = 0;  // 0 upload snapshot, 1 texture-page snapshot
    bool used = false;     // a draw read from it: never coalesced
    bool pending = false;  // holds usage records not yet queued for dumping
};

// Where an upload's data still lies unchanged in VRAM.
struct Upload {
    SourceHandle source;
    Rect rect;  // inside source->rect
    u32 splits = 0;
};

struct PageSource {
    SourceHandle source;  // kind 1
    u8 depth = 0;
    u16 clut_x = 0, clut_y = 0;
};

// An upload that contains the destination of the copy in progress.
struct PendingCopy {
    Rect source_rect;
    Rect upload_rect;
    u32 splits = 0;
};

struct HashCacheEntry {
    i32 x = 0, y = 0, width = 0, height = 0;
    u64 hash = 0;
    const u16* vram = nullptr;
};

struct MatchCache {
    u16 texpage_x = 0, texpage_y = 0;
    u8 depth = 0, u_min = 0, u_max = 0, v_min = 0, v_max = 0;
    u16 clut_x = 0, clut_y = 0;
    const u16* vram = nullptr;
    u64 vram_words = 0;
    i32 semi_transparent = 0;
    i32 result = 0;
    std::vector<KeyedTextureMatch> matches;
};

// Names already dumped, shared by the packs that hand tracking over within one root.
struct DumpHistory {
    std::unordered_set<std::string> dumped_names;
    std::deque<std::string> dump_order;
};

// Decoded RGBA8 pixels, rows of width * 4 bytes; shared by the cache, callers and dump jobs.
struct Image {
    std::vector<u8> pixels;
    u32 width = 0;
    u32 height = 0;
};
using ImageHandle = std::shared_ptr<Image>;

enum : u32 { k_decode_queued = 0, k_decode_decoding = 1, k_decode_ready = 2, k_decode_failed = 3 };

struct Decode {
    u32 state = k_decode_queued;
    std::string path;  // UTF-8
    ImageHandle image;
    u64 last_use = 0;
    bool preloaded = false;  // placed by the preload; never evicted
};

struct Dump {
    std::filesystem::path target;
    ImageHandle image;
};

struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::unordered_map<u64, Decode> decodes;
    std::deque<u64> decode_queue;
    std::deque<Dump> dump_queue;
    std::thread thread;  // started by the first decode request or queued dump
    u64 decode_budget_bytes = k_default_budget_bytes;
    u64 decoded_bytes = 0;
    u64 dump_bytes = 0;
    u64 use_clock = 0;
    u64 decoded_images = 0;
    u64 decode_evictions = 0;
    u64 preloaded_count = 0;
    bool stop = false;
    bool dump_busy = false;
    std::string error;
};

}  // namespace keyed_texture

struct KeyedTexturePack {
    std::string root;  // absolute, lexically normal
    std::string notes;
    std::string info_text;
    std::filesystem::path replacements_dir;
    std::filesystem::path dumps_dir;
    std::vector<keyed_texture::Entry> entries;
    // By the key's mode: texture hash -> "texupload" entries; rectangle key -> "texpage" entries.
    std::unordered_map<u64, std::vector<u64>> upload_index[3];
    std::unordered_map<u64, keyed_texture::PageRect> page_index[3];
    std::unordered_map<std::string, u64> names;  // canonical name -> entry
    std::vector<keyed_texture::Upload> uploads;
    std::vector<keyed_texture::PageSource> page_sources;
    std::deque<std::shared_ptr<keyed_texture::Source>> sources;
    std::vector<keyed_texture::PendingCopy> pending_copies;
    bool copy_pending = false;
    std::vector<keyed_texture::HashCacheEntry> hash_cache;
    std::vector<keyed_texture::MatchCache> match_cache;
    std::shared_ptr<keyed_texture::DumpHistory> dump_history = std::make_shared<keyed_texture::DumpHistory>();
    KeyedTexturePackConfig config{0, 0, 0, 16, 16, 128, 128, false, false, false, true, false, true, false, false};
    u64 snapshot_bytes = 0;
    u64 usage_record_count = 0;
    u64 dumps_queued = 0;
    u64 snapshot_budget_bytes = keyed_texture::k_default_budget_bytes;
    u64 hash_cache_capacity = 256;
    u64 revision = 1;
    std::string dump_error;
    u64 note_count = 0;
    u64 ambiguous_count = 0;
    bool budget_noted = false;
    u32 dump_draw_count = 0;
    std::chrono::steady_clock::time_point next_checkpoint = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    keyed_texture::Worker worker;
};

namespace keyed_texture {

// Counts a load note and keeps its text while the notes are short.
void note(KeyedTexturePack& pack, std::string_view text);
// Indexes one replacement under its canonical name; a second one of that name marks the first
// ambiguous instead. Throws past the entry limit.
void add_entry(KeyedTexturePack& pack, const KeyedTextureKey& key, const std::string& path);


inline constexpr u64 k_vram_words = 1024 * 512;
inline constexpr u64 k_max_tracked = 8192;  // Uploads, Sources

inline bool overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
inline bool contains(const Rect& outer, const Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// The VRAM rectangle a draw reads inside its texture page; false for a query that is not valid.
bool query_rect(const HdTextureDrawQuery* query, Rect& out);
// Hash of a source-local rectangle of the snapshot.
u64 snapshot_hash(const Source& source, const Rect& rect);
// Snapshots `rect` of VRAM within the budget, evicting the oldest Sources; empty when it cannot.
SourceHandle capture_source(KeyedTexturePack& pack, const Rect& rect, const u16* vram, u8 kind);
// Finalizes and frees the Sources no Upload or PageSource holds any more.
void retire_unused(KeyedTexturePack& pack);
// Notes that a draw read `rect` (VRAM, inside the Source) with the query's palette; true when the
// Source has something new to dump.
bool record_usage(KeyedTexturePack& pack, Source& source, const Rect& rect, const HdTextureDrawQuery& query,
                  bool semi_transparent);
// Queues the dumps of a Source's usage records; false when a job could not be queued.
bool finalize_source(KeyedTexturePack& pack, Source& source, bool keep_records);
// Writes one dump job on the worker thread; false with `error` set on failure.
bool write_dump(const Dump& dump, std::string& error);
// Starts the worker thread unless it runs; the caller holds the worker's mutex.
void start_worker(Worker& worker);

}  // namespace keyed_texture
