// The shard cache on disk: its folder names, the index of module files, the ABI sweep, the
// canonical root that keeps modules inside the cache, the shortfall rule and the image-warm
// thread. Paths compare byte for byte, as the file system does.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <thread>

#include "runtime/bus/bus.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/common/env.h"
#include "runtime/native/native_dispatch.h"
#include "runtime/native/shard_loader.h"
#include "runtime/platform/host_clock.h"
#include "runtime/platform/overlay_posix.h"
#include "runtime/platform/path_trust.h"

// One slot per index position in g_overlay_loader.cache. A slot goes IDLE, QUEUED, then LOADED or
// FAILED; CANCELLED tells the warm thread to discard what it opens. State changes go through
// compare-exchange because the warm thread and its callers race on them.
OverlayImageWarmSlot g_overlay_image_warm[OVERLAY_CACHE_IDX_CAP];
std::atomic<int> g_overlay_image_warm_pending{0};
std::atomic<int> g_overlay_image_warm_loaded{0};

namespace {

// Held only while the canonical root is resolved for the first time.
std::mutex s_root_mutex;
std::atomic<int> s_warm_running{0};

std::string parent_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Replaces a trailing ".so" and otherwise appends: "a/b.so" with ".resident" gives "a/b.resident",
// while "a/b" gives the same.
std::string with_extension(const std::string& module_path, const char* extension) {
    const bool so = module_path.size() >= 3 && module_path.compare(module_path.size() - 3, 3, ".so") == 0;
    return (so ? module_path.substr(0, module_path.size() - 3) : module_path) + extension;
}

bool is_dir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Null when the module may be opened; otherwise why not. Quiet: the warm thread asks it too.
const char* distrust(const char* path, std::string* canonical) {
    // Works on the resolved path from here on, so a symbolic link inside the cache that leads out
    // of it is refused by the root check below.
    const std::string& root = overlay_canonical_root();
    if (root.empty()) return "the cache root does not canonicalize";
    char buf[1024];
    if (!overlay_path_canonicalize(path, buf, sizeof buf)) return "it does not resolve";
    if (!cache_path_has_root(buf)) return "it resolves outside the cache root";
    struct stat st {};
    if (::stat(buf, &st) != 0 || !S_ISREG(st.st_mode)) return "it is not a regular file";
    // The root, every folder below it and the module itself.
    std::string walk = root;
    while (walk.size() > 1 && walk.back() == '/') walk.pop_back();
    const std::string full = buf;
    size_t at = walk.size();
    // Checks the root first, then one path component more on each turn. With root /c and module
    // /c/g/x.so the owner check sees /c, /c/g and /c/g/x.so, and the loop ends once the full path
    // has been checked.
    while (true) {
        if (!psx_path_owner_trusted(walk.empty() ? "/" : walk.c_str()))
            return "another user owns it or a folder above it, or can write to them";
        if (at >= full.size()) break;
        const size_t next = full.find('/', at + 1);
        at = next == std::string::npos ? full.size() : next;
        walk = full.substr(0, at);
    }
    *canonical = full;
    return nullptr;
}

// Closes a warmed module that nobody took over. The exchange from LOADED to IDLE lets one caller
// win, and emptying the pointer in the same step as reading it prevents a second close.
void warm_release_slot(int i) {
    OverlayImageWarmSlot& w = g_overlay_image_warm[i];
    i32 expected = OVERLAY_WARM_LOADED;
    if (!w.state.compare_exchange_strong(expected, OVERLAY_WARM_IDLE)) return;
    if (PsxModule* m = w.module.exchange(nullptr)) psx_overlay_posix_library_close(m);
}

// Carries its own copy of the path, so the warm thread does not read the cache index, which a
// rescan may reorder or reallocate.
struct WarmJob {
    int entry;
    std::string path;
};

// Opens the queued modules one after another off the calling thread. Linux keeps the nice value
// per thread, so passing the thread id lowers this thread alone.
void warm_thread(std::vector<WarmJob> jobs, u64 not_before_ms) {
    // Below normal priority: the warm loads must not compete with the emulation.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
    const u64 now = psx_host_mono_ms();
    // The cap of 1000000 ms keeps the difference within 32 bits before the cast.
    if (not_before_ms > now) psx_host_sleep_ms(static_cast<u32>(std::min<u64>(not_before_ms - now, 1000000)));
    for (const WarmJob& job : jobs) {
        OverlayImageWarmSlot& w = g_overlay_image_warm[job.entry];
        if (w.state.load() == OVERLAY_WARM_QUEUED) {
            PsxModule* m = overlay_module_open_checked(job.path.c_str(), nullptr);
            i32 expected = OVERLAY_WARM_QUEUED;
            if (m) {
                // The pointer is stored before the state turns LOADED, so whoever sees LOADED also
                // finds the module.
                w.module.store(m);
                if (w.state.compare_exchange_strong(expected, OVERLAY_WARM_LOADED)) {
                    g_overlay_image_warm_loaded.fetch_add(1);
                } else {
                    // The slot was cancelled while the module was being opened. The canceller
                    // closes nothing in that case, so the module is closed here and the slot
                    // becomes IDLE again.
                    if (PsxModule* back = w.module.exchange(nullptr)) psx_overlay_posix_library_close(back);
                    w.state.store(OVERLAY_WARM_IDLE);
                }
            } else if (!w.state.compare_exchange_strong(expected, OVERLAY_WARM_FAILED)) {
                w.state.store(OVERLAY_WARM_IDLE);
            }
        }
        // Counted down for skipped and failed jobs too, to balance the increment made when the job
        // was queued.
        g_overlay_image_warm_pending.fetch_sub(1);
    }
    s_warm_running.store(0);
}

// A module counts as BIOS-resident when a companion file, named with ".resident" in place of
// ".so", holds the mark within its first 255 bytes. memmem takes a length, so zero bytes ahead of
// the mark do not end the search.
bool resident_marker(const std::string& module_path) {
    std::FILE* f = std::fopen(with_extension(module_path, ".resident").c_str(), "rb");
    if (!f) return false;
    char buf[256];
    const size_t n = std::fread(buf, 1, 255, f);
    std::fclose(f);
    static constexpr char k_mark[] = "halcyne bios resident shard v1";
    return ::memmem(buf, n, k_mark, sizeof k_mark - 1) != nullptr;
}

}  // namespace

// ---- Names and paths ----

bool overlay_hex8(const char* p, u32* out) {
    // Reads exactly eight digits without a length check. A shorter terminated string is still
    // fine, since its terminator is not a hex digit and ends the loop; the output is written only
    // on success.
    u32 v = 0;
    for (int i = 0; i < 8; ++i) {
        const char c = p[i];
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0) return false;
        v = v << 4 | static_cast<u32>(d);
    }
    *out = v;
    return true;
}

// Names the folder after everything that makes shards incompatible, so a change in any part
// selects another folder. Version 7, hash 0x1a2b, config hash 0x3c and flavor 0 would give
// cg7_00001a2b_gc0000003c_f0.
std::string overlay_cache_tag_name() {
    char name[64];
    std::snprintf(name, sizeof name, "cg%d_%08x_gc%08x_f%u", PSX_OVERLAY_CODEGEN_VERSION, PSX_OVERLAY_CODEGEN_HASH,
                  g_overlay_loader.config_hash, PSX_OVERLAY_FLAVOR);
    return name;
}

std::string overlay_cache_tag_dir(const char* tier) {
    const OverlayLoaderState& s = g_overlay_loader;
    if (s.cache_root.empty()) return {};
    char path[OVERLAY_PATH_MAX + 1];
    const int n = std::snprintf(path, sizeof path, "%s/%s/%s/%s/%s", s.cache_root.c_str(), s.game_id.c_str(), tier,
                                overlay_loader_arch_abi(), overlay_cache_tag_name().c_str());
    // A path that would be cut short is returned as empty, which scan_cache_dir skips, rather than
    // naming a different folder.
    return n > 0 && static_cast<size_t>(n) < sizeof path ? std::string(path) : std::string();
}

bool psx_overlay_cache_name_parse(const char* name, u32* region, u32* tag) {
    const size_t n = name ? std::strlen(name) : 0;
    // Two hex groups make 8 + 1 + 8 + 3 = 20 characters and three make 29. The third group must be
    // valid hex but is not returned.
    if (n != 20 && n != 29) return false;
    const size_t groups = n == 20 ? 2 : 3;
    u32 v[3] = {};
    for (size_t g = 0; g < groups; ++g) {
        if (!overlay_hex8(name + g * 9, &v[g])) return false;
        if (g + 1 < groups && name[g * 9 + 8] != '_') return false;
    }
    // The extension follows the last group directly: at offset 17 for two groups and 26 for three.
    if (std::strcmp(name + groups * 9 - 1, ".so") != 0) return false;
    *region = v[0];
    *tag = v[1];
    return true;
}

// Derives the address segment from the module's immediate parent folder, ignoring case. A module
// in seg-kseg1 gets 0xA0000000; one directly in the tag folder, or a bare file name, gets the
// KSEG0 base 0x80000000.
u32 cache_seg_from_path(const std::string& path) {
    const std::string parent = parent_of(path);
    if (parent.empty() && path.find('/') == std::string::npos) return 0x80000000u;
    const size_t slash = parent.rfind('/');
    const std::string folder = slash == std::string::npos ? parent : parent.substr(slash + 1);
    if (strcasecmp(folder.c_str(), "seg-kuseg") == 0) return 0x00000000u;
    if (strcasecmp(folder.c_str(), "seg-kseg1") == 0) return 0xA0000000u;
    return 0x80000000u;
}

// Looks for a whole path component, so "gcc-old" does not match. gcc wins wherever it stands,
// which is why tcc is only remembered until the end. The results 2 and 1 are not the tier numbers
// of overlay_backend_resolve.
int cache_tier_from_path(const std::string& path) {
    bool tcc = false;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t end = std::min(path.find('/', at), path.size());
        const std::string part = path.substr(at, end - at);
        if (strcasecmp(part.c_str(), "gcc") == 0) return 2;
        if (strcasecmp(part.c_str(), "tcc") == 0) tcc = true;
        at = end + 1;
    }
    return tcc ? 1 : 0;
}

bool cache_path_equal(const std::string& a, const std::string& b) { return a == b; }

// Returns a position in the vector, or -1. The position holds only until the index changes,
// because abi_preflight_sweep moves entries.
int cache_index_find(const std::string& path) {
    const std::vector<OverlayCacheEntry>& c = g_overlay_loader.cache;
    for (size_t i = 0; i < c.size(); ++i)
        if (cache_path_equal(c[i].path, path)) return static_cast<int>(i);
    return -1;
}

// The path must exist, since realpath resolves it on disk. A result that does not fit is refused,
// not truncated, and `out` is left untouched on failure.
bool overlay_path_canonicalize(const char* path, char* out, size_t capacity) {
    if (!path || !*path || !out || capacity == 0) return false;
    char buf[PATH_MAX];
    if (!::realpath(path, buf)) return false;
    const size_t n = std::strlen(buf);
    if (n == 0 || n > 1023 || n + 1 > capacity) return false;
    std::memcpy(out, buf, n + 1);
    return true;
}

bool overlay_path_canonicalize_handle(int fd, char* out, size_t capacity) {
    if (fd < 0 || !out || capacity == 0) return false;
    char link[64], buf[1024];
    // Asks the kernel which file the descriptor refers to, so the answer concerns the file already
    // open and not whatever a path names now.
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, buf, sizeof buf);
    // readlink does not terminate its result, and a completely filled buffer may mean truncation,
    // hence the limit of 1023. Pipes and sockets give names without a leading slash and are
    // refused.
    if (n <= 0 || n > 1023 || buf[0] != '/' || static_cast<size_t>(n) + 1 > capacity) return false;
    std::memcpy(out, buf, static_cast<size_t>(n));
    out[n] = 0;
    return true;
}

// Resolves the root once and remembers the outcome, failure included: state 0 is unresolved, 1
// resolved, -1 failed. A later change of cache_root has no effect here until the state is 0 again.
// Callers see failure as an empty string.
const std::string& overlay_canonical_root() {
    OverlayLoaderState& s = g_overlay_loader;
    if (s.canonical_root_state.load(std::memory_order_acquire) == 0) {
        std::lock_guard<std::mutex> lock(s_root_mutex);
        // Checked again under the lock, because another thread may have resolved the root while
        // this one waited.
        if (s.canonical_root_state.load(std::memory_order_relaxed) == 0) {
            char buf[1024];
            const bool ok = overlay_path_canonicalize(s.cache_root.c_str(), buf, OVERLAY_PATH_MAX + 1);
            s.canonical_root = ok ? buf : "";
            // Stored after the string is written; the release pairs with the acquire loads, so a
            // reader that sees 1 also sees the complete string.
            s.canonical_root_state.store(ok ? 1 : -1, std::memory_order_release);
        }
    }
    static const std::string k_none;
    return s.canonical_root_state.load(std::memory_order_acquire) == 1 ? s.canonical_root : k_none;
}

bool cache_path_has_root(const char* path) {
    std::string root = overlay_canonical_root();
    if (root.empty() || !path) return false;
    while (!root.empty() && root.back() == '/') root.pop_back();
    // The root "/" is trimmed to nothing, and then every absolute path lies inside it.
    if (root.empty()) return path[0] == '/';
    // The slash after the prefix keeps /cache2/x.so from passing for root /cache. The root itself
    // does not count as inside.
    return std::strncmp(path, root.c_str(), root.size()) == 0 && path[root.size()] == '/';
}

bool overlay_module_trusted_quiet(const char* path, std::string* canonical) { return !distrust(path, canonical); }

bool overlay_module_trusted(const char* path, std::string* canonical) {
    // Same test as the quiet form, but the refusal is logged. `canonical` is set only when the
    // module is accepted.
    if (const char* why = distrust(path, canonical)) {
        overlay_loader_log("shard %s is not opened: %s -- left to interpreter", path, why);
        return false;
    }
    return true;
}

// ---- The index ----

int cache_entry_suppress_for_shortfall(int entry, int needed) {
    // Returns 1 when the entry is, or now becomes, suppressed. Candidates are taken whole or not
    // at all: with 5 slots left, a module needing 8 is suppressed, while one needing 5 still fits.
    OverlayLoaderState& s = g_overlay_loader;
    if (entry < 0 || entry >= static_cast<int>(s.cache.size()) || needed <= 0) return 0;
    OverlayCacheEntry& e = s.cache[static_cast<size_t>(entry)];
    if (e.suppressed) return 1;
    const int remaining = OVERLAY_CAND_CAP - static_cast<int>(s.cands.size());
    if (remaining >= needed) return 0;
    // With no slot left, warmed images serve no further registration, so all are dropped, once.
    // Otherwise only this entry's image goes. Cancel must come before release: in the other order
    // a load finishing between the two calls would stay open.
    if (remaining <= 0 && !s.warm_dropped) {
        for (int i = 0; i < OVERLAY_CACHE_IDX_CAP; ++i) overlay_image_warm_cancel(i), overlay_image_warm_release(i);
        s.warm_dropped = 1;
    } else {
        overlay_image_warm_cancel(entry);
        overlay_image_warm_release(entry);
    }
    s.dropped += static_cast<u64>(needed);
    e.suppressed = 1;
    overlay_loader_log("*** CANDIDATE TABLE SHORTFALL (%d): suppressing %s (%d manifest candidates, %d slots remain); "
                       "native coverage is falling back to the interpreter",
                       OVERLAY_CAND_CAP, e.path.c_str(), needed, remaining);
    return 1;
}

void scan_one_cache_dir(const std::string& folder, int tier) {
    OverlayLoaderState& s = g_overlay_loader;
    for (const std::string& name : psx_overlay_posix_scan_cache_dir(folder.c_str())) {
        u32 region, tag;
        if (!psx_overlay_cache_name_parse(name.c_str(), &region, &tag)) continue;
        // The index must not outgrow the warm slot array, which is addressed by the same
        // positions.
        if (static_cast<int>(s.cache.size()) >= OVERLAY_CACHE_IDX_CAP) {
            overlay_loader_log("*** CACHE INDEX FULL (%d): further DLLs in %s are being IGNORED \xE2\x80\x94 their regions "
                               "will run interpreted. Raise CACHE_IDX_CAP.",
                               OVERLAY_CACHE_IDX_CAP, folder.c_str());
            return;
        }
        const std::string path = folder + "/" + name;
        // A path already indexed keeps its entry and the state in it, so a repeated scan adds only
        // new files.
        if (path.size() > OVERLAY_PATH_MAX || cache_index_find(path) >= 0) continue;
        struct stat st {};
        const u64 mtime = ::stat(path.c_str(), &st) == 0
                              ? static_cast<u64>(st.st_mtim.tv_sec) * 1000000000ull + static_cast<u64>(st.st_mtim.tv_nsec)
                              : 0;
        OverlayCacheEntry e{};
        e.region = region;
        e.name_tag = tag;
        e.segment = cache_seg_from_path(path);
        e.last_write = mtime;
        e.tier = static_cast<u8>(tier);
        e.loaded_check_count = -1;
        e.path = path;
        e.bios_resident = resident_marker(path) ? 1 : 0;
        s.cache.push_back(std::move(e));
    }
}

// Removes modules built for another ABI from the index, leaving the files on disk. A marker file
// named after the current ABI records a folder without stale modules and spares later sweeps; a
// new ABI value looks for a different marker.
void abi_preflight_sweep(const std::string& folder) {
    if (!is_dir(folder)) return;
    char marker[OVERLAY_PATH_MAX + 32];
    std::snprintf(marker, sizeof marker, "%s/.abi_%08x.ok", folder.c_str(), PSX_OVERLAY_ABI);
    if (::access(marker, F_OK) == 0) return;
    OverlayLoaderState& s = g_overlay_loader;
    int stale = 0, kept = 0;
    for (const std::string& name : psx_overlay_posix_scan_cache_dir(folder.c_str())) {
        u32 region, tag;
        if (!psx_overlay_cache_name_parse(name.c_str(), &region, &tag)) continue;
        const std::string path = folder + "/" + name;
        // Read from the file: the sweep opens nothing.
        std::string canonical;
        OverlayModuleFacts facts;
        const char* why = overlay_module_trusted(path.c_str(), &canonical)
                              ? overlay_module_file_refusal(canonical.c_str(), &facts)
                              : "it is not trusted";
        // overlay_module_trusted has already logged its own refusal, so only the reasons found in
        // the file are logged here.
        if (why && std::strcmp(why, "it is not trusted") != 0)
            overlay_loader_log("shard %s is not opened: %s -- left to interpreter", path.c_str(), why);
        // A module whose ABI could not be read counts as stale, just like one with the wrong
        // value.
        if (!why && facts.abi_read && facts.abi == PSX_OVERLAY_ABI) {
            ++kept;
            continue;
        }
        ++stale;
        const int i = cache_index_find(path);
        if (i >= 0) {
            // Fills the gap with the last entry: removing position 2 of 5 moves entry 4 there. The
            // order changes, so positions must not be kept across a sweep. The test avoids moving
            // an entry onto itself.
            if (static_cast<size_t>(i) + 1 != s.cache.size()) s.cache[static_cast<size_t>(i)] = std::move(s.cache.back());
            s.cache.pop_back();
        }
    }
    if (stale) {
        overlay_loader_log("abi preflight: rejected %d stale DLL(s), kept %d in %s", stale, kept, folder.c_str());
        // No marker is written while stale files remain, because the next scan indexes them again
        // and the sweep has to remove them again.
        return;
    }
    // O_NOFOLLOW makes the open fail if the marker name is a symbolic link. A failure here is
    // harmless to the result; the folder is simply swept again next time.
    const int fd = ::open(marker, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) ::close(fd);
}

// Called for an empty index, to tell a cache with no shards at all from one whose shards sit under
// another tag.
void warn_on_cgtag_mismatch(const char* tier) {
    const OverlayLoaderState& s = g_overlay_loader;
    if (s.cache_root.empty()) return;
    const std::string folder = s.cache_root + "/" + s.game_id + "/" + tier + "/" + overlay_loader_arch_abi();
    const std::string own = overlay_cache_tag_name();
    for (const std::string& other : psx_overlay_posix_find_other_cache_tag(folder.c_str(), own.c_str())) {
        overlay_loader_log("*** OVERLAY CACHE HASH MISMATCH: this build reads %s/%s but shards exist under %s/%s. The "
                           "autocompile is writing to a DIFFERENT codegen/config hash than this runtime reads -> ALL "
                           "overlays run INTERPRETED (slow). Fix overlay_autocompile_cmd's --recompiler/--runtime-include "
                           "to match THIS build's framework.",
                           tier, own.c_str(), tier, other.c_str());
    }
}

void scan_cache_dir() {
    OverlayLoaderState& s = g_overlay_loader;
    static const struct {
        const char* name;
        int tier;
    } k_tiers[] = {{"gcc", 2}, {"tcc", 1}};
    // gcc folders come first, so they get their index positions before tcc when space runs short.
    for (const auto& t : k_tiers) {
        const std::string tag = overlay_cache_tag_dir(t.name);
        if (tag.empty()) continue;
        for (const std::string& folder : {tag, tag + "/seg-kuseg", tag + "/seg-kseg1"}) {
            // The scan must precede the sweep, which can only remove what is already indexed.
            scan_one_cache_dir(folder, t.tier);
            abi_preflight_sweep(folder);
        }
    }
    // Repeated for the whole index, since entries kept from an earlier scan may have gained or
    // lost their companion file.
    for (OverlayCacheEntry& e : s.cache) e.bios_resident = resident_marker(e.path) ? 1 : 0;
    // Must follow the sweeps, which remove and move entries.
    rebuild_lazy_manifest_index();
    if (s.cache.empty()) {
        warn_on_cgtag_mismatch("gcc");
        warn_on_cgtag_mismatch("tcc");
    }
    if (psx_env_flag("PSX_OVERLAY_CACHE_INVENTORY", false)) {
        std::fprintf(stderr, "overlay cache scan: %d shared library file(s) indexed [arch=%s]\n",
                     static_cast<int>(s.cache.size()), overlay_loader_arch_abi());
        for (size_t i = 0; i < s.cache.size(); ++i) {
            const OverlayCacheEntry& e = s.cache[i];
            const size_t slash = e.path.rfind('/');
            std::fprintf(stderr, "  [%d] %s (region=0x%08X, functions=%d%s)\n", static_cast<int>(i),
                         e.path.c_str() + (slash == std::string::npos ? 0 : slash + 1), e.region, e.indexed_count,
                         e.bios_resident ? ", BIOS-resident" : "");
        }
        std::fflush(stderr);
    }
}

void overlay_loader_rescan() {
    OverlayLoaderState& s = g_overlay_loader;
    // Does nothing while loading is frozen or a netplay resimulation runs, so the set of shards
    // does not change during either.
    if (!s.active || s.frozen || psx_netplay_is_resimulating()) return;
    const u64 t = host_span_begin();
    scan_cache_dir();
    load_bios_resident_shards();
    overlay_loader_bump_loader_gen();
    overlay_lazy_reset_tried();
    host_span_end(4, t, static_cast<u32>(s.cache.size()));
}

void overlay_loader_check_cache(u32, u32) {}

// ---- Image warm ----

void overlay_image_warm_start(u64 not_before_ms) {
    const OverlayLoaderState& s = g_overlay_loader;
    // Once the candidate table is full or the images were dropped, warming would only load modules
    // that cannot be registered.
    if (s.warm_dropped || static_cast<int>(s.cands.size()) >= OVERLAY_CAND_CAP) return;
    std::vector<WarmJob> jobs;
    for (size_t i = 0; i < s.cache.size() && i < static_cast<size_t>(OVERLAY_CACHE_IDX_CAP); ++i) {
        const OverlayCacheEntry& e = s.cache[i];
        if (e.region != 0x00010000u || e.suppressed || e.manifest_count < 1 || e.manifest_count > 8) continue;
        // Only an IDLE slot can be queued, so repeated calls do not open a module twice.
        i32 expected = OVERLAY_WARM_IDLE;
        if (!g_overlay_image_warm[i].state.compare_exchange_strong(expected, OVERLAY_WARM_QUEUED)) continue;
        jobs.push_back({static_cast<int>(i), e.path});
        g_overlay_image_warm_pending.fetch_add(1);
    }
    if (jobs.empty()) return;
    try {
        // Set before the thread starts; set afterwards, it could overwrite the 0 that a quickly
        // finished thread stores.
        s_warm_running.store(1);
        std::thread(warm_thread, jobs, not_before_ms).detach();
    } catch (const std::system_error&) {
        // No thread could be created, so the queueing is undone: slots return to IDLE for a later
        // attempt and the pending count drops by the same number.
        s_warm_running.store(0);
        for (const WarmJob& j : jobs) {
            i32 expected = OVERLAY_WARM_QUEUED;
            g_overlay_image_warm[j.entry].state.compare_exchange_strong(expected, OVERLAY_WARM_IDLE);
            g_overlay_image_warm_pending.fetch_sub(1);
        }
    }
}

// Affects a queued slot only. A module already loaded stays open until overlay_image_warm_release.
void overlay_image_warm_cancel(int entry) {
    if (entry < 0 || entry >= OVERLAY_CACHE_IDX_CAP) return;
    i32 expected = OVERLAY_WARM_QUEUED;
    g_overlay_image_warm[entry].state.compare_exchange_strong(expected, OVERLAY_WARM_CANCELLED);
}

void overlay_image_warm_release(int entry) {
    if (entry >= 0 && entry < OVERLAY_CACHE_IDX_CAP) warm_release_slot(entry);
}

bool overlay_image_warm_running() { return s_warm_running.load() != 0; }
