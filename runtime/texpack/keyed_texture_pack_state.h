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
#include <vector>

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

// Records of upload tracking, matching, decoding and dumping; they carry nothing until that code
// lands on the pack.
struct Upload {};
struct PageSource {};
struct Source {};
struct CopyRecord {};
struct HashCacheEntry {};
struct MatchCache {};
struct DumpHistory {};
struct DecodeRecord {};
struct Dump {};

struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::unordered_map<u64, DecodeRecord> decodes;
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
    std::vector<keyed_texture::CopyRecord> pending_copies;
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

}  // namespace keyed_texture
