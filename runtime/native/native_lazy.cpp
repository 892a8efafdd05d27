// The lazy manifest index: every manifest record of every indexed module, by entry, by module and
// by RAM page, so that a cached module is loaded only when guest code of its region first runs,
// and only when its code is proven to match RAM.
#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/bus/bus.h"
#include "runtime/isa/digest.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/native/native_dispatch.h"
#include "runtime/native/native_json.h"
#include "runtime/native/native_status.h"
#include "runtime/native/shard_loader.h"

namespace {

// Strips the three segment bits, leaving the physical address.
constexpr u32 k_phys = 0x1FFFFFFFu;
// The 8 MB that the page lists and the entry bitmap cover: 2048 pages of 4 KB.
constexpr u32 k_window = 0x800000u;

enum : u8 { k_matches = 0, k_differs = 1, k_never = 255 };

// One manifest record with its cached verdict. bundle is an index into the loader's cache; state
// holds the last result and check_gen the page generation sum it was reached at. The two next
// fields are record indexes that chain the hash bucket and the module, with -1 as the end.
struct LazyRecord {
    i32 bundle;
    OverlayManifestRecord rec;
    u32 check_gen;
    u8 state;
    i32 next_hash;
    i32 next_bundle;
};
// A record can touch several pages and so sit in several page lists, which is why those chains
// have nodes of their own instead of a field in the record.
struct LazyLink {
    i32 record;
    i32 next;
};

// Lists are held together by indexes, not pointers, because records and links move when their
// vectors grow.
struct LazyIndex {
    std::vector<LazyRecord> records;
    std::vector<i32> hash_head, hash_tail;  // 65536
    std::vector<i32> bundle_head;           // by cache entry
    std::vector<i32> page_head, page_tail;  // 2048
    std::vector<LazyLink> links;
    int overflow = 0;
    std::vector<u32> tried;
};
LazyIndex s_lazy;

// The low 16 bits of a product depend only on the low 16 bits of its factors, so the segment does
// not matter: 0x80012340 and 0x00012340 share a bucket. Lookups by physical address rely on this.
// 0x80022340 falls there too, so each walk must still compare the entry.
u32 entry_hash(u32 entry) { return (entry * 0x9E3779B1u) & 0xFFFFu; }

// The sum is taken in 64 bits so that a huge length cannot wrap around and pass. A range that
// starts in RAM but runs past its end is refused.
bool in_ram(u32 start, u32 length) {
    return memory_get_ram_ptr() && static_cast<u64>(start & g_psx_ram_mask) + length <= g_psx_ram_size;
}

// Leaves the tried regions alone, so they survive an index rebuild.
void clear_index() {
    LazyIndex& x = s_lazy;
    x.records.clear();
    x.links.clear();
    x.overflow = 0;
    x.hash_head.assign(65536, -1);
    x.hash_tail.assign(65536, -1);
    x.bundle_head.assign(OVERLAY_CACHE_IDX_CAP, -1);
    x.page_head.assign(OVERLAY_RAM_PAGES, -1);
    x.page_tail.assign(OVERLAY_RAM_PAGES, -1);
}

// One bit for each aligned word, 32 words to an element: 0x10084 sets bit 1 of element 0x201.
// Unaligned addresses and those beyond the window are ignored.
void mark_entry(u32 physical) {
    std::vector<u32>& b = g_overlay_loader.entry_bitmap;
    if (!(physical & 3) && physical < k_window) b[physical >> 7] |= 1u << ((physical >> 2) & 31);
}

// Links the record into the list of every page its ranges touch; false when the links ran out.
bool link_pages(i32 ri, const OverlayManifestRecord& r) {
    LazyIndex& x = s_lazy;
    // Two ranges of one record may share a page; this keeps the record from being linked there
    // twice.
    u32 seen[OVERLAY_RAM_PAGES / 32] = {};
    for (int i = 0; i < r.range_count; ++i) {
        const u32 start = r.range_start[i] & k_phys;
        if (start >= k_window || r.range_len[i] == 0) continue;
        // The last byte decides the last page: start 0x10FF0 with length 0x20 ends at 0x1100F and
        // touches pages 0x10 and 0x11. The clamp keeps a range that runs out of the window inside
        // the page tables.
        const u32 last = static_cast<u32>(
            std::min<u64>((static_cast<u64>(start) + r.range_len[i] - 1) >> 12, OVERLAY_RAM_PAGES - 1));
        for (u32 p = start >> 12; p <= last; ++p) {
            if (seen[p >> 5] & (1u << (p & 31))) continue;
            seen[p >> 5] |= 1u << (p & 31);
            if (static_cast<int>(x.links.size()) >= OVERLAY_LAZY_LINK_CAP) return false;
            const i32 l = static_cast<i32>(x.links.size());
            x.links.push_back({ri, -1});
            // Appending at the tail keeps each page list in index order, unlike the hash and
            // module lists, which grow at the head.
            if (x.page_tail[p] < 0)
                x.page_head[p] = l;
            else
                x.links[static_cast<size_t>(x.page_tail[p])].next = l;
            x.page_tail[p] = l;
        }
    }
    return true;
}

// Steps 6 and 7 of the record check: the strict check, then the code against RAM.
bool record_matches_ram(LazyRecord& lr) {
    const OverlayManifestRecord& r = lr.rec;
    if (!man_structurally_valid(r)) {
        lr.state = k_differs;
        return false;
    }
    u32 starts[OVERLAY_MAX_RANGES], lens[OVERLAY_MAX_RANGES];
    u32 sum = 0;
    for (int i = 0; i < r.range_count; ++i) {
        starts[i] = r.range_start[i] & k_phys;
        lens[i] = r.range_len[i];
        if (in_ram(starts[i], lens[i])) sum += overlay_watch_pagegen_sum(starts[i] & g_psx_ram_mask, lens[i]);
    }
    // While no page under the ranges has a new generation, the previous verdict stands and the CRC
    // is not computed again. k_never forces the first check, since a real sum may equal the
    // initial 0.
    if (lr.state != k_never && sum == lr.check_gen) return lr.state == k_matches;
    lr.check_gen = sum;
    u32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < r.range_count; ++i) {
        if (lens[i] == 0 || !in_ram(starts[i], lens[i])) {
            g_overlay_dispatch.last_crc = 0;
            lr.state = k_differs;
            return false;
        }
        // One CRC runs on through all ranges in manifest order, as if their bytes lay end to end;
        // it is complemented once, after the last range.
        crc = crc32_update(crc, memory_get_ram_ptr() + (starts[i] & g_psx_ram_mask), lens[i]);
    }
    g_overlay_dispatch.last_crc = ~crc;
    // A matching CRC alone is not enough: the delay slot check over the same ranges must pass too.
    const bool ok = ~crc == r.expected_crc && ranges_delay_slots_hashed(starts, lens, r.range_count);
    lr.state = ok ? k_matches : k_differs;
    return ok;
}

// The region starts where the run of dirty pages below p begins.
u32 lazy_region_start(u32 p) {
    // The walk may not go below this page: page 0 for addresses under 0x10000, page 16 between
    // there and the region floor, and the floor's own page above it.
    const u32 floor_page = p < 0x10000u ? 0u : (p < g_overlay_region_floor ? 16u : g_overlay_region_floor >> 12);
    u32 page = p >> 12;
    while (page > floor_page) {
        // The page of p itself is not tested. For p 0x12345, below the region floor, a clean page
        // 0x11 gives 0x12000; with pages 0x11 and 0x10 dirty the walk reaches its limit and gives
        // 0x10000.
        const u32 below = page - 1;
        if (!((dirty_ram_get_bitmap_word(below >> 5) >> (below & 31)) & 1)) break;
        page = below;
    }
    return page << 12;
}

// The CRC of the record's ranges in RAM now, 0 when one lies outside RAM.
u32 lazy_live_crc(const OverlayManifestRecord& r) {
    u32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < r.range_count; ++i) {
        const u32 start = r.range_start[i] & k_phys;
        if (!in_ram(start, r.range_len[i])) return 0;
        crc = crc32_update(crc, memory_get_ram_ptr() + (start & g_psx_ram_mask), r.range_len[i]);
    }
    return ~crc;
}

// The path lookup is repeated only when the number of loaded paths has changed since the last
// answer.
bool module_loaded(OverlayCacheEntry& e) {
    const i32 n = static_cast<i32>(g_overlay_loader.loaded_paths.size());
    if (e.loaded_check_count != n) {
        e.loaded_check_count = n;
        e.loaded_check_result = overlay_path_loaded(e.path) ? 1 : 0;
    }
    return e.loaded_check_result != 0;
}

// The cheap refusals come first and the check against RAM last, as that one may have to hash every
// range. region_start counts only when require_region is set.
bool lazy_is_loadable(i32 ri, u32 region_start, u32 segment, u32 p, bool require_region) {
    OverlayLoaderState& s = g_overlay_loader;
    if (ri < 0 || ri >= static_cast<i32>(s_lazy.records.size())) return false;
    LazyRecord& lr = s_lazy.records[static_cast<size_t>(ri)];
    if (lr.bundle < 0 || lr.bundle >= static_cast<i32>(s.cache.size())) return false;
    OverlayCacheEntry& e = s.cache[static_cast<size_t>(lr.bundle)];
    if (require_region && e.region != region_start) return false;
    if (e.load_failed || e.suppressed || module_loaded(e)) return false;
    if ((lr.rec.entry & 0xE0000000u) != segment) return false;
    bool inside = (lr.rec.entry & k_phys) == p;
    for (int i = 0; i < lr.rec.range_count && !inside; ++i) {
        const u32 a = lr.rec.range_start[i] & k_phys;
        // Comparing the offset instead of an end address avoids overflow at the top of the range.
        inside = p >= a && p - a < lr.rec.range_len[i];
    }
    return inside && record_matches_ram(lr);
}

// Higher tier, then newer file, then the greater path.
bool better(const OverlayCacheEntry& a, const OverlayCacheEntry& b) {
    if (a.tier != b.tier) return a.tier > b.tier;
    if (a.last_write != b.last_write) return a.last_write > b.last_write;
    return a.path > b.path;
}

}  // namespace

void overlay_lazy_reset() {
    clear_index();
    s_lazy.tried.clear();
}

void overlay_lazy_reset_tried() { s_lazy.tried.clear(); }

// Starts from nothing: the bitmap, lists and counts are rebuilt from the manifests on disk. Each
// new record has state k_never, so no verdict from the previous index carries over.
void rebuild_lazy_manifest_index() {
    OverlayLoaderState& s = g_overlay_loader;
    overlay_loader_ensure_tables();
    std::fill(s.entry_bitmap.begin(), s.entry_bitmap.end(), 0u);
    clear_index();
    LazyIndex& x = s_lazy;
    for (size_t ei = 0; ei < s.cache.size() && !x.overflow; ++ei) {
        OverlayCacheEntry& e = s.cache[ei];
        e.manifest_count = e.indexed_count = 0;
        e.manifest_ok = 0;
        // The manifest lies beside the module: dir/a.so gives dir/a.ranges, and a path without .so
        // just gets the suffix.
        const std::string manifest_path =
            (e.path.size() > 3 && e.path.compare(e.path.size() - 3, 3, ".so") == 0 ? e.path.substr(0, e.path.size() - 3)
                                                                                  : e.path) +
            ".ranges";
        OverlayManifest m;
        if (!parse_manifest(manifest_path.c_str(), &m)) continue;
        if (m.segment != e.segment) {
            overlay_loader_log("manifest %s names segment 0x%08X, its directory 0x%08X -- left to the interpreter",
                               manifest_path.c_str(), m.segment, e.segment);
            continue;
        }
        e.manifest_ok = 1;
        // Counts absent records and those without ranges as well, which are skipped below. With 5
        // records of which 1 is absent, indexed_count ends at 4, and the module can then be chosen
        // for an exact region match but not as a wholly proven bundle.
        e.manifest_count = static_cast<i32>(m.records.size());
        for (const OverlayManifestRecord& r : m.records) {
            if (!r.present || r.range_count < 1) continue;
            mark_entry(r.entry & k_phys);
            if (static_cast<int>(x.records.size()) >= OVERLAY_LAZY_RECORD_CAP) {
                // Ends this module here and, through the outer loop's condition, the whole scan.
                x.overflow = 1;
                break;
            }
            const i32 ri = static_cast<i32>(x.records.size());
            const u32 h = entry_hash(r.entry);
            // The new record points at the old heads before it becomes the head of both lists
            // itself.
            x.records.push_back({static_cast<i32>(ei), r, 0, k_never, x.hash_head[h], ei < x.bundle_head.size() ? x.bundle_head[ei] : -1});
            if (ei < x.bundle_head.size()) x.bundle_head[ei] = ri;
            if (x.hash_tail[h] < 0) x.hash_tail[h] = ri;
            x.hash_head[h] = ri;
            ++e.indexed_count;
            for (int i = 0; i < r.range_count; ++i) {
                const u32 p = r.range_start[i] & k_phys;
                if (p < k_window && r.range_len[i] && in_ram(p, r.range_len[i]))
                    overlay_watch_set_range(p & g_psx_ram_mask, r.range_len[i]);
            }
            if (!link_pages(ri, r)) {
                x.overflow = 1;
                break;
            }
        }
    }
    // The bitmap was cleared above, so the entries of the present candidates have to be marked
    // again.
    for (const OverlayShardCandidate& c : s.cands) mark_entry(c.entry);
}

// Compares the full address, segment included, so 0x00012340 does not find a record for
// 0x80012340. Before the first reset or rebuild there are no buckets and the answer is false.
bool overlay_lazy_has_entry(u32 address) {
    const LazyIndex& x = s_lazy;
    if (x.hash_head.empty()) return false;
    for (i32 ri = x.hash_head[entry_hash(address)]; ri >= 0; ri = x.records[static_cast<size_t>(ri)].next_hash)
        if (x.records[static_cast<size_t>(ri)].rec.entry == address) return true;
    return false;
}

// True when every record of the module matches RAM and none was left out of the index. A module
// with an empty manifest would also pass, so callers make sure that it has records.
bool lazy_bundle_matches(int entry) {
    const OverlayLoaderState& s = g_overlay_loader;
    if (entry < 0 || entry >= static_cast<int>(s.cache.size()) || entry >= static_cast<int>(s_lazy.bundle_head.size()))
        return false;
    i32 walked = 0;
    for (i32 ri = s_lazy.bundle_head[static_cast<size_t>(entry)]; ri >= 0;
         ri = s_lazy.records[static_cast<size_t>(ri)].next_bundle) {
        if (!record_matches_ram(s_lazy.records[static_cast<size_t>(ri)])) return false;
        ++walked;
    }
    return walked == s.cache[static_cast<size_t>(entry)].manifest_count;
}

// Returns 1 after loading one module and 0 when nothing was loaded. Two kinds of candidate
// compete: a record whose module belongs to the recovered region, and a module from any region
// whose whole manifest matches RAM.
int try_load_region_impl(u32 segment, u32 p) {
    OverlayLoaderState& s = g_overlay_loader;
    LazyIndex& x = s_lazy;
    if (s.frozen || psx_netplay_is_resimulating() || x.hash_head.empty()) return 0;
    ++g_overlay_dispatch.lazy_attempts;
    const u32 region_start = lazy_region_start(p);
    // Keeps distinct region starts only, and drops new ones once the list is full.
    if (x.tried.size() < OVERLAY_TRIED_REGIONS && std::find(x.tried.begin(), x.tried.end(), region_start) == x.tried.end())
        x.tried.push_back(region_start);

    // Each failed load marks its module, which takes it out of the next round, so one round per
    // cache entry is enough to try them all.
    const size_t rounds = s.cache.size();
    for (size_t round = 0; round < rounds; ++round) {
        i32 best_exact = -1, best_bundle = -1;
        auto compete = [&](i32 ri) {
            const i32 b = x.records[static_cast<size_t>(ri)].bundle;
            const OverlayCacheEntry& e = s.cache[static_cast<size_t>(b)];
            if (e.region == region_start &&
                (best_exact < 0 || better(e, s.cache[static_cast<size_t>(x.records[static_cast<size_t>(best_exact)].bundle)])))
                best_exact = ri;
            if (e.indexed_count == e.manifest_count && lazy_bundle_matches(b) &&
                (best_bundle < 0 || better(e, s.cache[static_cast<size_t>(x.records[static_cast<size_t>(best_bundle)].bundle)])))
                best_bundle = ri;
        };
        // Bucketed by physical address although records are stored by full entry; the hash ignores
        // the segment. The region is not required here, so that a proven bundle from another
        // region can still win.
        for (i32 ri = x.hash_head[entry_hash(p)]; ri >= 0; ri = x.records[static_cast<size_t>(ri)].next_hash) {
            if ((x.records[static_cast<size_t>(ri)].rec.entry & k_phys) == p && lazy_is_loadable(ri, 0, segment, p, false))
                compete(ri);
        }
        // Without an entry at p in this region, a record whose ranges merely contain p will do.
        // Such a record must be of the region, and those with their entry at p are skipped as
        // already examined.
        if (best_exact < 0 && p < k_window) {
            for (i32 l = x.page_head[p >> 12]; l >= 0; l = x.links[static_cast<size_t>(l)].next) {
                const i32 ri = x.links[static_cast<size_t>(l)].record;
                if ((x.records[static_cast<size_t>(ri)].rec.entry & k_phys) != p &&
                    lazy_is_loadable(ri, region_start, segment, p, true))
                    compete(ri);
            }
        }
        // A proven bundle wins unless the region's own candidate has a strictly higher tier: tier
        // 2 against a tier 1 bundle goes to the region's candidate, equal tiers to the bundle.
        i32 chosen = best_bundle >= 0 ? best_bundle : best_exact;
        if (best_bundle >= 0 && best_exact >= 0 &&
            s.cache[static_cast<size_t>(x.records[static_cast<size_t>(best_exact)].bundle)].tier >
                s.cache[static_cast<size_t>(x.records[static_cast<size_t>(best_bundle)].bundle)].tier)
            chosen = best_exact;
        if (chosen < 0) return 0;
        const int entry = x.records[static_cast<size_t>(chosen)].bundle;
        OverlayCacheEntry& e = s.cache[static_cast<size_t>(entry)];
        if (e.load_failed || e.suppressed || module_loaded(e) || e.manifest_count < 1) return 0;
        overlay_image_warm_cancel(entry);
        g_overlay_dispatch.cache_found = 1;
        const std::string path = e.path;  // the entry may move while the module loads
        const u64 t = host_span_begin();
        const int n = load_one_dll_impl(path.c_str(), nullptr);
        host_span_end(5, t, static_cast<u32>(n));
        if (n > 0) {
            overlay_image_warm_release(entry);
            ++g_overlay_dispatch.lazy_loads;
            return 1;
        }
        // Indexes the cache again instead of using e, because the reference may be stale after the
        // load.
        s.cache[static_cast<size_t>(entry)].load_failed = 1;
        overlay_image_warm_release(entry);
    }
    return 0;
}

u32 overlay_loader_lazy_manifest_count() { return static_cast<u32>(s_lazy.records.size()); }
int overlay_loader_lazy_manifest_overflow() { return s_lazy.overflow; }
// Returns the full number of regions even when fewer fit, so a caller must not read more than
// capacity entries of out.
u32 overlay_loader_lazy_tried(u32* out, u32 capacity) {
    const u32 n = static_cast<u32>(s_lazy.tried.size());
    for (u32 i = 0; i < n && i < capacity; ++i) out[i] = s_lazy.tried[i];
    return n;
}

// Does not stop at the first module of that name: one that differs from RAM is passed over and the
// next is tried.
int overlay_loader_has_cached_crc(u32 region, u32 name_tag) {
    const OverlayLoaderState& s = g_overlay_loader;
    for (size_t i = 0; i < s.cache.size(); ++i) {
        const OverlayCacheEntry& e = s.cache[i];
        // Any module of the region and tag may answer (both tiers can hold the name).
        if (e.region == region && e.name_tag == name_tag && e.manifest_ok && !e.load_failed && e.manifest_count > 0 &&
            e.indexed_count == e.manifest_count && lazy_bundle_matches(static_cast<int>(i)))
            return 1;
    }
    return 0;
}

// Lists the records whose physical entry is the address, whatever their segment, and returns the
// length of the text.
int overlay_loader_dump_lazy_at(u32 address, char* buffer, int size) {
    OverlayLoaderState& s = g_overlay_loader;
    const LazyIndex& x = s_lazy;
    const u32 p = address & k_phys;
    NativeJsonOut o(buffer, size);
    o.add("{\"recovered_region\":\"0x%08X\",\"entries\":[", lazy_region_start(p));
    for (i32 ri = x.hash_head.empty() ? -1 : x.hash_head[entry_hash(p)]; ri >= 0;
         ri = x.records[static_cast<size_t>(ri)].next_hash) {
        const LazyRecord& lr = x.records[static_cast<size_t>(ri)];
        const OverlayManifestRecord& r = lr.rec;
        if ((r.entry & k_phys) != p) continue;
        // Stops early enough to leave space for the closing brackets.
        if (!o.room(320)) break;
        const bool has_entry = lr.bundle >= 0 && lr.bundle < static_cast<i32>(s.cache.size());
        OverlayCacheEntry* e = has_entry ? &s.cache[static_cast<size_t>(lr.bundle)] : nullptr;
        const std::string& path = e ? e->path : std::string();
        const size_t slash = path.find_last_of('/');
        const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
        bool inside = false;
        for (int i = 0; i < r.range_count && !inside; ++i) {
            const u32 start = r.range_start[i] & k_phys;
            inside = p >= start && p - start < r.range_len[i];
        }
        // A result of 0 also stands for a range outside RAM, so match below demands a nonzero
        // value as well as equality.
        const u32 live = lazy_live_crc(r);
        if (!o.add("%s{\"li\":%d,\"ci\":%d,\"region\":\"0x%08X\",\"entry\":\"0x%08X\",\"file\":\"%s\",\"funcs\":%d,"
                   "\"indexed\":%d,\"loaded\":%d,\"crc\":\"0x%08X\",\"live\":\"0x%08X\",\"match\":%d,\"contains\":%d}",
                   o.sep(), static_cast<int>(ri), static_cast<int>(lr.bundle), e ? e->region : 0u, r.entry,
                   file.c_str(), e ? e->manifest_count : 0, e ? e->indexed_count : 0, e && module_loaded(*e) ? 1 : 0,
                   r.expected_crc, live, live != 0 && live == r.expected_crc ? 1 : 0,
                   (r.entry & k_phys) == p || inside ? 1 : 0))
            break;
        o.entry_written();
    }
    o.add("]}");
    return o.length();
}
