// The shard loader: the shard cache on disk and its index, the loading of one shard module into
// the tables of native candidates, and the callback table every module receives. Only the
// emulation thread loads, registers and reads the tables (the first scan runs on the start-up
// worker before the guest starts); the publishing thread and the image-warm thread touch only
// the file system, the module loader and their own records.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "overlay_shard.h"
#include "psx_types.h"
#include "runtime/native/overlay_loader.h"
#include "runtime/native/overlay_pipeline.h"
#include "runtime/native/shard_manifest.h"
#include "runtime/platform/elf_exports.h"

struct PsxModule;

inline constexpr int OVERLAY_CAND_CAP = 32768;
inline constexpr int OVERLAY_MAX_LOADED = 4096;  // module paths, owners and kept pairs
inline constexpr int OVERLAY_CACHE_IDX_CAP = 4096;
inline constexpr int OVERLAY_EXACT_SLOTS = 65536;
inline constexpr int OVERLAY_RANGE_LINK_CAP = 262144;
inline constexpr u32 OVERLAY_RAM_PAGES = 2048;  // 4 KiB pages of the first 8 MiB
inline constexpr size_t OVERLAY_PATH_MAX = 767;

// ---- Candidates: one registered native function each ----
enum : i32 { OVERLAY_CAND_VALID = 0, OVERLAY_CAND_STALE = 1, OVERLAY_CAND_BLACKLISTED = 2 };
struct OverlayShardCandidate {
    u32 entry;    // physical
    u32 segment;  // top three bits of the manifest entry
    OverlayNativeFn fn;
    u32 range_start[OVERLAY_MAX_RANGES];  // physical
    u32 range_len[OVERLAY_MAX_RANGES];
    i32 range_count;
    u32 expected_crc;
    u32 validation_gen;  // page generation sum at the last validation
    i32 state;
    i32 owner;
    u8 tier;
    i32 next_same_entry;  // -1 ends the chain
    u32 shadow_passes;
    i32 device_touch;
};

struct OverlayExactSlot {
    u32 entry;  // physical
    i32 first;  // head of the entry's chain; -1 marks an empty slot
};
struct OverlayRangeLink {
    i32 cand;
    i32 next;
};

struct OverlayLoadedPair {
    u64 pair_id;
    std::vector<OverlayManifestRecord> records;
    i32 tier;
    i32 provenance;
};

// ---- The cache index ----
struct OverlayCacheEntry {
    u32 region;
    u32 name_tag;
    u32 segment;
    u64 last_write;
    i32 manifest_count;  // 0 until the manifests are indexed
    i32 indexed_count;
    u8 tier;
    u8 manifest_ok;
    u8 load_failed;
    i32 bios_resident;
    i32 suppressed;
    i32 loaded_check_count;  // loaded-path count at the last check, -1 = never
    i32 loaded_check_result;
    std::string path;
};

enum : i32 { OVERLAY_WARM_IDLE = 0, OVERLAY_WARM_QUEUED = 1, OVERLAY_WARM_LOADED = 2, OVERLAY_WARM_CANCELLED = 3,
             OVERLAY_WARM_FAILED = -1 };
struct OverlayImageWarmSlot {
    std::atomic<i32> state{OVERLAY_WARM_IDLE};
    std::atomic<PsxModule*> module{nullptr};
};

struct OverlayLoaderState {
    int active = 0;   // set once start-up completed
    int frozen = 0;   // no load, commit or rescan while set
    std::string cache_root;
    std::string game_id;
    u32 config_hash = 0;
    std::string last_message;  // the loader log keeps its last line (255 characters)

    // Candidates and their indexes.
    std::vector<OverlayShardCandidate> cands;  // append-only, at most OVERLAY_CAND_CAP
    std::vector<OverlayExactSlot> exact;       // OVERLAY_EXACT_SLOTS
    std::vector<u32> entry_bitmap;             // one bit per word of the first 8 MiB
    std::vector<i32> page_head, page_tail;     // OVERLAY_RAM_PAGES, -1 = empty
    std::vector<OverlayRangeLink> links;
    int range_overflow = 0;
    u32 range_gen = 1;   // bumped by every registration, never 0
    u32 loader_gen = 1;  // bumped by every load that changed something, never 0
    i32 valid_count = 0;

    // Modules.
    std::vector<OverlayFlushCyclesFn> flush;  // by owner
    std::vector<std::string> loaded_paths;
    int module_count = 0;  // also the next owner index
    std::vector<OverlayLoadedPair> pairs;

    // Load statistics.
    u64 load_us_last = 0, load_us_max = 0, load_us_total = 0;
    u32 no_manifest = 0;
    u64 dropped = 0;
    u32 pair_aliases = 0;

    // Cache index.
    std::vector<OverlayCacheEntry> cache;
    std::string canonical_root;
    std::atomic<int> canonical_root_state{0};  // 0 not computed, 1 valid, -1 failed
    int warm_dropped = 0;

    // Native entries that reported a missing resume point.
    u64 bad_entries = 0;
    int bad_entry_flag = 0;
    u32 bad_entry_owner = 0, bad_entry_pc = 0;
};
extern OverlayLoaderState g_overlay_loader;
extern OverlayImageWarmSlot g_overlay_image_warm[OVERLAY_CACHE_IDX_CAP];
extern std::atomic<int> g_overlay_image_warm_pending;
extern std::atomic<int> g_overlay_image_warm_loaded;

// Empties every table and index (candidates, modules, pairs, cache index, statistics); keeps the
// cache location, the active flag and the freeze.
void overlay_loader_reset_tables();
// Sizes the tables on first use.
void overlay_loader_ensure_tables();
// Keeps the cache location (root cut to 511 characters, game id to 63) and forgets the
// canonical root.
void overlay_loader_set_cache_location(const char* cache_root, const char* game_id, u32 config_hash);
// Keeps one line as the loader log's last message (what the debug server shows); printed nowhere.
void overlay_loader_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Tests: every later loader line is also appended to `tap`, each ending in a line feed (null: none).
void overlay_loader_log_tap_for_tests(std::string* tap);

// ---- The callback table ----
// (overlay_loader_callbacks, filled on first use, is declared with the pipeline's operations.)
// Fills the table (again): the same values every time.
void overlay_loader_fill_callbacks();
void overlay_dispatch_call_probed(CPUState* cpu, u32 target, u32 return_address);
void overlay_ci_wrapper(CPUState* cpu);
void overlay_ci_at_wrapper(CPUState* cpu, u32 branch_target);
void overlay_cpu_charge(u32 cycles);
void psx_native_bad_entry(CPUState* cpu, u32 owner_entry, u32 pc);
void overlay_loader_bad_entry_stats(u32* owner, u32* pc, u64* count);

// ---- Loading ----
// Candidates registered (> 0); 0 when refused or nothing registered; -1 when the module duplicates
// a loaded pair and was released. A handle passed in belongs to the call.
int load_one_dll_impl(const char* path, PsxModule* handle);
bool ranges_delay_slots_hashed(const u32* starts, const u32* lengths, int count);
void load_bios_resident_shards();
// Index of the candidate chain head for a physical entry, -1 when none.
i32 overlay_exact_chain_head(u32 physical_entry);
// The exact-entry bitmap: a candidate or an indexed manifest record has this entry.
bool overlay_entry_bitmap_test(u32 physical_address);
// Whether the path is in the loaded-path list.
bool overlay_path_loaded(const std::string& path);

// Publication: a module opened off the emulation thread, registered on it later.
struct OverlayPublishedShard {
    PsxModule* module;
    std::string path;  // canonical
};
OverlayPublishedShard* overlay_loader_prepare_published(const char* path);
int overlay_loader_commit_published(OverlayPublishedShard* shard);
void overlay_loader_discard_prepared(OverlayPublishedShard* shard);

// ---- The shard cache ----
// "<root>/<game>/<tier>/linux-x64/cg18_<hash>_gc<config>_f2"; empty when it does not fit.
std::string overlay_cache_tag_dir(const char* tier);
std::string overlay_cache_tag_name();
// Exactly eight hex digits (either case) at `text`.
bool overlay_hex8(const char* text, u32* value);
// Region and name tag of a module file name; false when it is not one.
bool psx_overlay_cache_name_parse(const char* name, u32* region, u32* tag);
u32 cache_seg_from_path(const std::string& path);
int cache_tier_from_path(const std::string& path);
bool cache_path_equal(const std::string& a, const std::string& b);
int cache_index_find(const std::string& path);
bool overlay_path_canonicalize(const char* path, char* out, size_t capacity);
bool overlay_path_canonicalize_handle(int fd, char* out, size_t capacity);
bool cache_path_has_root(const char* canonical_path);
// The canonical cache root, computed once; empty when the root does not canonicalize.
const std::string& overlay_canonical_root();
// Whether a module may be opened: inside the canonical root, and the root, every folder below it
// and the module owned by this user or root and writable by nobody else. Says why not.
bool overlay_module_trusted(const char* path, std::string* canonical);
// The same without a log line (the image-warm thread asks it).
bool overlay_module_trusted_quiet(const char* path, std::string* canonical);

// ---- Before a module is opened ----
// What a module file says of itself, read without opening it.
struct OverlayModuleFacts {
    u32 abi = 0;  // what overlay_abi returns, read from its code
    bool abi_read = false;
    std::vector<PsxElfExport> exports;  // in byte order of their names
    bool has(const char* name) const;
};
// Null when the file may be opened as far as its bytes go: it matches the digest our compile
// recorded beside it ("<stem>.digest"), it is an x86-64 shared object and nothing in it runs
// while it is opened (no constructors, no indirect-function resolvers, no library the process
// has not loaded); otherwise why not. Fills `facts` (may be null).
const char* overlay_module_file_refusal(const char* canonical_path, OverlayModuleFacts* facts);
// Records the digest of the module file our compile wrote, beside the module path it is
// published as ("<stem>.digest", written whole); before the module is published.
bool overlay_module_record_digest(const std::string& module_file, const std::string& module_path);
// A trusted module whose file passes the checks above and whose ABI word is this runtime's,
// opened; null otherwise. Quiet.
PsxModule* overlay_module_open_checked(const char* path, std::string* canonical);
int cache_entry_suppress_for_shortfall(int entry, int needed);
void scan_cache_dir();
void scan_one_cache_dir(const std::string& folder, int tier);
void abi_preflight_sweep(const std::string& folder);
void warn_on_cgtag_mismatch(const char* tier);
// Records of the manifests of the index, entry by entry (counts, the exact-entry bitmap, the
// write watch of their code).
void rebuild_lazy_manifest_index();
void overlay_loader_rescan();
void overlay_loader_check_cache(u32 address, u32 length);
// Queues the boot-text modules for the image-warm thread, which starts no earlier than the
// monotonic millisecond `not_before_ms`.
void overlay_image_warm_start(u64 not_before_ms);
// Cancels a queued warm image of an entry, and releases a warm image once the loader holds its own.
void overlay_image_warm_cancel(int entry);
void overlay_image_warm_release(int entry);
// True while the image-warm thread runs.
bool overlay_image_warm_running();
