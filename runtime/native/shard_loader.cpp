// Loading one shard module: the contract checks, candidate registration and its indexes, kept
// pairs, the publication handshake and the eager load of BIOS-resident modules.
#include "runtime/native/shard_loader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/bus/bus.h"
#include "runtime/isa/digest.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/isa/mips_decode.h"
#include "runtime/platform/host_clock.h"
#include "runtime/native/native_dispatch.h"
#include "runtime/platform/overlay_posix.h"

// Turns a compiled shard module and its .ranges manifest into candidates that can be looked up by
// guest address. load_one_dll_impl checks manifest, file and exports, then register_candidate
// hashes guest RAM and links each function into the entry hash, the entry bitmap and the page
// chains. These tables share one global state and refer to each other by vector index, with -1 for
// none, so the vectors can grow without breaking links. BIOS-resident shards are loaded straight
// from the cache index, while published ones are opened by a prepare step and registered by a
// later commit, or discarded.
OverlayLoaderState g_overlay_loader;

namespace {

// Borrowed, not owned: whoever sets the tap must set it back to null before the string is
// destroyed.
std::string* s_log_tap = nullptr;

// Drops the three segment bits, so 0x80010000 and 0xA0010000 both become 0x00010000.
constexpr u32 k_phys = 0x1FFFFFFFu;
constexpr u32 k_ram_window = 0x800000u;

// Wraps from 0xFFFFFFFF to 1, so a generation never becomes 0. The reset starts them at 1 as well.
u32 bump(u32 g) { return g == 0xFFFFFFFFu ? 1 : g + 1; }

}  // namespace

// An empty exact table stands for "nothing is built yet", so repeated calls cost one test.
// Clearing that vector is what makes the next call rebuild the others.
void overlay_loader_ensure_tables() {
    OverlayLoaderState& s = g_overlay_loader;
    if (!s.exact.empty()) return;
    s.exact.assign(OVERLAY_EXACT_SLOTS, OverlayExactSlot{0, -1});
    s.entry_bitmap.assign(k_ram_window / 4 / 32, 0);
    s.page_head.assign(OVERLAY_RAM_PAGES, -1);
    s.page_tail.assign(OVERLAY_RAM_PAGES, -1);
    s.flush.assign(OVERLAY_MAX_LOADED, nullptr);
    s.cands.reserve(1024);
}

namespace {

// Multiplicative hash cut to 16 bits: entry 4 gives 0x278DDE6C4, hence slot 0xE6C4. The mask here
// and in the probe loop has to agree with OVERLAY_EXACT_SLOTS.
u32 exact_hash(u32 entry) { return (entry * 0x9E3779B1u) & 0xFFFFu; }

// The slot holding the entry, or the first empty one on its probe path; -1 when the table is full.
int exact_slot(u32 entry) {
    const std::vector<OverlayExactSlot>& x = g_overlay_loader.exact;
    u32 i = exact_hash(entry);
    for (int n = 0; n < OVERLAY_EXACT_SLOTS; ++n, i = (i + 1) & 0xFFFFu) {
        // Stopping at an unused slot is right only while slots are not emptied one by one; a hole
        // in a probe path would hide the entries behind it. Callers tell a hit from an empty slot
        // by its first field.
        if (x[i].first < 0 || x[i].entry == entry) return static_cast<int>(i);
    }
    return -1;
}

// A range [physical start, + length) inside guest RAM, as the bus mirrors it.
bool in_ram(u32 start, u32 length) {
    // The start is masked first, then added in 64 bits so the sum cannot wrap. With 2 MiB of RAM,
    // start 0x1FFFF0 and length 0x20 end at 0x200010 and are refused.
    return memory_get_ram_ptr() && static_cast<u64>(start & g_psx_ram_mask) + length <= g_psx_ram_size;
}

// Assumes RAM is present, so callers test for it first. memcpy avoids an unaligned or wrongly
// typed read.
u32 ram_word(u32 physical) {
    u32 w;
    std::memcpy(&w, memory_get_ram_ptr() + (physical & g_psx_ram_mask), 4);
    return w;
}

// Branches the rule refuses outright, wherever they stand.
bool forbidden_transfer(u32 w) {
    const u32 op = mips_op(w);
    // Opcodes 16 to 19 with rs 8 are the coprocessor condition branches, and 20 to 23 the
    // branch-likely forms; the word 0x50000000, for example, has opcode 20.
    return (op >= 16 && op <= 19 && mips_rs(w) == 8) || (op >= 20 && op <= 23);
}

// Entries must match with their segment bits, while range starts are compared as physical
// addresses. Ranges must also come in the same order, since the CRC runs through them in sequence.
bool records_equal(const OverlayManifestRecord& a, const OverlayManifestRecord& b) {
    if (a.entry != b.entry || a.expected_crc != b.expected_crc || a.range_count != b.range_count) return false;
    for (int i = 0; i < a.range_count; ++i) {
        if ((a.range_start[i] & k_phys) != (b.range_start[i] & k_phys) || a.range_len[i] != b.range_len[i]) return false;
    }
    return true;
}

// A matching pair id is not enough: tier, provenance and every record, in order, must agree before
// a module counts as a duplicate.
int loaded_pair_find(const OverlayManifest& m, int tier) {
    const std::vector<OverlayLoadedPair>& pairs = g_overlay_loader.pairs;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const OverlayLoadedPair& p = pairs[i];
        if (p.pair_id != m.pair_id || p.tier != tier || p.provenance != m.provenance ||
            p.records.size() != m.records.size())
            continue;
        bool same = true;
        for (size_t k = 0; same && k < p.records.size(); ++k) same = records_equal(p.records[k], m.records[k]);
        if (same) return static_cast<int>(i);
    }
    return -1;
}

// Appends at the tail, so a page's chain keeps registration order. At the cap the link is dropped
// and range_overflow stays set until a reset, which tells readers that the chains are incomplete.
void page_link(int cand, u32 page) {
    OverlayLoaderState& s = g_overlay_loader;
    if (static_cast<int>(s.links.size()) >= OVERLAY_RANGE_LINK_CAP) {
        s.range_overflow = 1;
        return;
    }
    const i32 link = static_cast<i32>(s.links.size());
    s.links.push_back({cand, -1});
    if (s.page_tail[page] < 0) {
        s.page_head[page] = link;
    } else {
        s.links[static_cast<size_t>(s.page_tail[page])].next = link;
    }
    s.page_tail[page] = link;
}

// The caller has already checked the candidate cap and the record's structure, so range_count fits
// the arrays. A function whose bytes do not match RAM is still registered, as stale, and takes its
// place in all the indexes.
void register_candidate(const OverlayManifestRecord& r, OverlayNativeFn fn, int owner, int tier) {
    OverlayLoaderState& s = g_overlay_loader;
    const int index = static_cast<int>(s.cands.size());
    OverlayShardCandidate c{};
    c.entry = r.entry & k_phys;
    // The segment is kept beside the physical entry: 0x80012340 is stored as entry 0x00012340 and
    // segment 0x80000000.
    c.segment = r.entry & 0xE0000000u;
    c.fn = fn;
    c.tier = static_cast<u8>(tier);
    c.owner = owner;
    c.range_count = r.range_count;
    for (int i = 0; i < r.range_count; ++i) {
        c.range_start[i] = r.range_start[i] & k_phys;
        c.range_len[i] = r.range_len[i];
    }
    c.state = OVERLAY_CAND_VALID;
    c.expected_crc = r.expected_crc;
    c.next_same_entry = -1;

    bool all_in_ram = true;
    u32 gen = 0, crc = 0xFFFFFFFFu;
    for (int i = 0; i < c.range_count; ++i) {
        // A range outside RAM makes the candidate stale, but the loop goes on so that its other
        // ranges are still watched.
        if (!in_ram(c.range_start[i], c.range_len[i])) {
            all_in_ram = false;
            continue;
        }
        const u32 off = c.range_start[i] & g_psx_ram_mask;
        // The order matters: the range is watched first, then its generation is read, then its
        // bytes are hashed, so validation_gen belongs to the contents the CRC saw.
        overlay_watch_set_range(off, c.range_len[i]);
        gen += overlay_watch_pagegen_sum(off, c.range_len[i]);
        crc = crc32_update(crc, memory_get_ram_ptr() + off, c.range_len[i]);
    }
    c.validation_gen = gen;
    // The CRC starts at all ones, runs over the ranges as one stream and is inverted here at the
    // end. Even with a matching CRC, a branch whose delay slot was not hashed keeps the candidate
    // stale.
    const bool valid = all_in_ram && ~crc == c.expected_crc &&
                       ranges_delay_slots_hashed(c.range_start, c.range_len, c.range_count);
    c.state = valid ? OVERLAY_CAND_VALID : OVERLAY_CAND_STALE;
    if (valid) ++s.valid_count;
    // Pushed before any linking, because the code below reaches the new candidate through
    // s.cands[index].
    s.cands.push_back(c);

    // The entry's chain: tier descending, newest first within a tier.
    const int slot = exact_slot(c.entry);
    // With a full table the candidate gets no chain, but it still enters the bitmap and the page
    // lists.
    if (slot >= 0) {
        OverlayExactSlot& x = s.exact[static_cast<size_t>(slot)];
        // On a tie the newcomer becomes the head. With tiers 2, 1 in the chain, a new tier 2 goes
        // to the front, and a new tier 1 lands between the two.
        if (x.first < 0 || c.tier >= s.cands[static_cast<size_t>(x.first)].tier) {
            s.cands[static_cast<size_t>(index)].next_same_entry = x.first;
            x.entry = c.entry;
            x.first = index;
        } else {
            i32 prev = x.first;
            while (true) {
                const i32 next = s.cands[static_cast<size_t>(prev)].next_same_entry;
                // Stops at the end of the chain or before the first candidate of equal or lower
                // tier, which keeps the newest first within a tier.
                if (next < 0 || s.cands[static_cast<size_t>(next)].tier <= c.tier) {
                    s.cands[static_cast<size_t>(index)].next_same_entry = next;
                    s.cands[static_cast<size_t>(prev)].next_same_entry = index;
                    break;
                }
                prev = next;
            }
        }
    }
    // One bit per aligned word: entry 0x12344 sets bit 17 of word 0x246. Unaligned entries and
    // those past the window are left out, as the test function rejects them too.
    if (!(c.entry & 3) && c.entry < k_ram_window) s.entry_bitmap[c.entry >> 7] |= 1u << ((c.entry >> 2) & 31);

    // One bit per page, so a candidate with two ranges in the same page is linked there once.
    u32 seen[OVERLAY_RAM_PAGES / 32] = {};
    for (int i = 0; i < c.range_count && !s.range_overflow; ++i) {
        const u32 start = c.range_start[i];
        if (start >= k_ram_window || c.range_len[i] == 0) continue;
        // Uses the last byte, not the end address: start 0x10FFC with length 8 ends at 0x11003 and
        // covers pages 0x10 and 0x11. The 64-bit sum and the clamp keep the index inside the page
        // arrays.
        const u32 last = static_cast<u32>(std::min<u64>((static_cast<u64>(start) + c.range_len[i] - 1) >> 12, OVERLAY_RAM_PAGES - 1));
        for (u32 p = start >> 12; p <= last && !s.range_overflow; ++p) {
            if (seen[p >> 5] & (1u << (p & 31))) continue;
            seen[p >> 5] |= 1u << (p & 31);
            page_link(index, p);
        }
    }
    // Changes for stale candidates too, since the page chains have changed either way.
    s.range_gen = bump(s.range_gen);
}

bool ends_with(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Base name after the last slash.
const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

bool publishable_name(const char* path) {
    const char* name = base_name(path);
    const size_t n = std::strlen(name);
    u32 region, tag;
    // The length test and the parser must both accept the name; the parsed region and tag are not
    // used here.
    return (n == 20 || n == 29) && psx_overlay_cache_name_parse(name, &region, &tag);
}

}  // namespace

// Formats twice, first to measure and then to write. The first pass uses up its argument list,
// hence the copy. A formatting error yields an empty line.
void overlay_loader_log(const char* format, ...) {
    va_list ap, again;
    va_start(ap, format);
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string line(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(line.data(), line.size() + 1, format, again);
    va_end(again);
    if (s_log_tap) *s_log_tap += line + "\n";
    // The tap receives the full line with a newline, while last_message is cut to 255 characters.
    g_overlay_loader.last_message = line.substr(0, 255);  // the log keeps one line of 256 bytes
}

void overlay_loader_log_tap_for_tests(std::string* tap) { s_log_tap = tap; }

void overlay_loader_reset_tables() {
    OverlayLoaderState& s = g_overlay_loader;
    // Warm slots are cancelled and released while the cache entries they go with still exist;
    // s.cache is cleared further down.
    for (int i = 0; i < OVERLAY_CACHE_IDX_CAP; ++i) overlay_image_warm_cancel(i), overlay_image_warm_release(i);
    s.exact.clear();
    s.cands.clear();
    s.links.clear();
    s.range_overflow = 0;
    s.range_gen = s.loader_gen = 1;
    s.valid_count = 0;
    s.loaded_paths.clear();
    s.module_count = 0;
    s.pairs.clear();
    s.load_us_last = s.load_us_max = s.load_us_total = 0;
    s.no_manifest = s.pair_aliases = 0;
    s.dropped = 0;
    s.cache.clear();
    s.warm_dropped = 0;
    s.bad_entries = 0;
    s.bad_entry_flag = 0;
    s.bad_entry_owner = s.bad_entry_pc = 0;
    s.last_message.clear();
    // exact was emptied above, so this call really rebuilds and thereby also clears the bitmap,
    // the page heads and tails and the flush table.
    overlay_loader_ensure_tables();
    overlay_lazy_reset();
    overlay_dispatch_reset();
}

void overlay_loader_set_cache_location(const char* cache_root, const char* game_id, u32 config_hash) {
    OverlayLoaderState& s = g_overlay_loader;
    s.cache_root = std::string(cache_root ? cache_root : "").substr(0, 511);
    s.game_id = std::string(game_id ? game_id : "").substr(0, 63);
    s.config_hash = config_hash;
    // The resolved root belongs to the previous location, so it is dropped. The state is stored
    // last with release order, so a thread that reads this 0 with acquire also sees the new
    // fields.
    s.canonical_root.clear();
    s.canonical_root_state.store(0, std::memory_order_release);
}

// A delay slot executes together with its branch, so it has to be covered by the hash too. A
// single range at 0x10000 of length 8 with a jump at 0x10004 fails, because the slot at 0x10008
// lies outside. Starts must be physical addresses.
bool ranges_delay_slots_hashed(const u32* starts, const u32* lengths, int count) {
    if (!memory_get_ram_ptr() || count < 1 || count > OVERLAY_MAX_RANGES) return false;
    for (int i = 0; i < count; ++i) {
        if (lengths[i] <= 3 || (starts[i] & 3) || (lengths[i] & 3) || starts[i] >= k_ram_window ||
            !in_ram(starts[i], lengths[i]))
            return false;
    }
    // A slot may lie in a different range from its branch, so all ranges are searched. Comparing
    // the difference avoids an overflow in start plus length.
    auto inside_ranges = [&](u32 a) {
        for (int i = 0; i < count; ++i)
            if (a >= starts[i] && a - starts[i] < lengths[i]) return true;
        return false;
    };
    for (int i = 0; i < count; ++i) {
        for (u32 off = 0; off < lengths[i]; off += 4) {
            const u32 a = starts[i] + off;
            const u32 w = ram_word(a);
            const MipsOp op = mips_decode(w);
            // Opcode 1 holds the register-immediate branches; one that does not decode is refused,
            // because it cannot be told whether it has a delay slot. The test applies to every
            // word in the ranges, data included.
            if ((mips_op(w) == 1 && op == MipsOp::Invalid) || forbidden_transfer(w)) return false;
            if (!mips_is_transfer(op)) continue;
            const u32 slot = a + 4;
            if (slot >= k_ram_window || !inside_ranges(slot)) return false;
            const u32 d = ram_word(slot);
            // A branch inside a delay slot is refused even when it is hashed.
            if (mips_is_control_transfer(d) || forbidden_transfer(d)) return false;
        }
    }
    return true;
}

// Takes an address without segment bits. No tables, a full table and an unknown entry all give -1,
// because an unused slot holds -1 in first.
i32 overlay_exact_chain_head(u32 physical_entry) {
    if (g_overlay_loader.exact.empty()) return -1;
    const int slot = exact_slot(physical_entry);
    return slot < 0 ? -1 : g_overlay_loader.exact[static_cast<size_t>(slot)].first;
}

// A quick filter: a set bit says that a candidate was registered at this address, not that it is
// valid now.
bool overlay_entry_bitmap_test(u32 a) {
    const std::vector<u32>& b = g_overlay_loader.entry_bitmap;
    if (b.empty() || (a & 3) || a >= k_ram_window) return false;
    return (b[a >> 7] >> ((a >> 2) & 31)) & 1;
}

// Compares through cache_path_equal rather than by plain string equality. Paths of duplicate pairs
// are in the list too, so they are not loaded again.
bool overlay_path_loaded(const std::string& path) {
    for (const std::string& p : g_overlay_loader.loaded_paths)
        if (cache_path_equal(p, path)) return true;
    return false;
}

// Takes ownership of handle and closes it on every refusal; with a null handle it opens the module
// itself. Returns the number of candidates registered, -1 for a duplicate of a loaded pair, and 0
// when refused or when nothing was registered.
int load_one_dll_impl(const char* path_text, PsxModule* handle) {
    OverlayLoaderState& s = g_overlay_loader;
    overlay_loader_ensure_tables();
    PsxModule* module = handle;
    auto release = [&] {
        if (module) psx_overlay_posix_library_close(module);
        module = nullptr;
    };
    const std::string path = path_text ? path_text : "";

    // 1.
    if (static_cast<int>(s.loaded_paths.size()) >= OVERLAY_MAX_LOADED) {
        overlay_loader_log("*** LOADED-DLL TABLE FULL (%d): refusing %s -- its region stays interpreted. Raise "
                           "MAX_LOADED_DLLS.",
                           OVERLAY_MAX_LOADED, path.c_str());
        release();
        return 0;
    }
    if (path.size() > OVERLAY_PATH_MAX) {
        overlay_loader_log("module path too long (%zu bytes) -- left to interpreter", path.size());
        release();
        return 0;
    }
    // 2.
    int tier = cache_tier_from_path(path);
    const int entry = cache_index_find(path);
    // The tier recorded in the cache index wins over the one derived from the path.
    if (entry >= 0) tier = s.cache[static_cast<size_t>(entry)].tier;
    const u64 t0 = psx_host_perf_counter();
    // Stays false until step 6, so refusals before that leave the load statistics untouched.
    bool timed = false;
    auto stop_timer = [&] {
        if (!timed) return;
        const u64 f = psx_host_perf_frequency();
        // Ticks to microseconds: 30000 ticks at 10 MHz give 3000. A frequency of zero gives 0
        // instead of a division by zero.
        const u64 us = f ? (psx_host_perf_counter() - t0) * 1000000ull / f : 0;
        s.load_us_last = us;
        if (us > s.load_us_max) s.load_us_max = us;
        s.load_us_total += us;
    };
    // 3.
    const std::string manifest_path =
        (ends_with(path, ".so") ? path.substr(0, path.size() - 3) : path) + ".ranges";
    OverlayManifest man;
    // Without records there is nothing to compare with guest RAM, so the module is refused as a
    // whole.
    if (!parse_manifest(manifest_path.c_str(), &man) || man.records.empty()) {
        overlay_loader_log("no/empty manifest %s \xE2\x80\x94 DLL left to interpreter", manifest_path.c_str());
        release();
        return 0;
    }
    // 4.
    const u32 folder_seg = cache_seg_from_path(path);
    if (man.segment != folder_seg) {
        overlay_loader_log("manifest %s names segment 0x%08X, not its directory's 0x%08X -- DLL left to interpreter",
                           manifest_path.c_str(), man.segment, folder_seg);
        release();
        return 0;
    }
    const int records = static_cast<int>(man.records.size());
    // A provenance of -1 keeps the pair out of duplicate detection, both here and when pairs are
    // recorded in step 17.
    const bool pair_known = man.has_pair && man.provenance != -1;
    // 5.
    if (!(pair_known && loaded_pair_find(man, tier) >= 0) && entry >= 0) {
        const OverlayCacheEntry& e = s.cache[static_cast<size_t>(entry)];
        const bool full = static_cast<int>(s.cands.size()) >= OVERLAY_CAND_CAP;
        // An entry that is already suppressed is turned away without another log line.
        if (full && e.suppressed) {
            release();
            return 0;
        }
        // With room left, the manifest's own count is used. With a full table the index supplies
        // it: indexed_count 0 and manifest_count 12 give 12, and with both at 0 the result is 1,
        // so the shortfall is never zero.
        const int needed = !full                ? records
                           : e.indexed_count > 0 ? e.indexed_count
                           : e.manifest_count > 0 ? e.manifest_count
                                                  : 1;
        if (cache_entry_suppress_for_shortfall(entry, needed)) {
            release();
            return 0;
        }
    }
    // 6.
    timed = true;
    std::string open_path = path;
    OverlayModuleFacts facts;  // read from the file when this call opens the module
    bool have_facts = false;
    if (!module) {
        std::string canonical;
        if (!overlay_module_trusted(path.c_str(), &canonical)) {
            stop_timer();
            return 0;
        }
        // Decided from the file before anything of it runs.
        if (const char* why = overlay_module_file_refusal(canonical.c_str(), &facts)) {
            overlay_loader_log("shard %s is not opened: %s -- left to interpreter", path.c_str(), why);
            stop_timer();
            return 0;
        }
        if (!facts.abi_read || facts.abi != PSX_OVERLAY_ABI) {
            overlay_loader_log("ABI/flavor mismatch: dll=0x%X runtime=0x%X \xE2\x80\x94 rejecting without pathname "
                               "deletion: %s",
                               facts.abi, PSX_OVERLAY_ABI, path.c_str());
            stop_timer();
            return 0;
        }
        // Nothing is open yet at this point, so there is only the timer to stop.
        auto refuse_unopened = [&] {
            stop_timer();
            return 0;
        };
        // The file can show only whether the pair export exists. Its value needs a call into the
        // module and is compared in step 8.
        if (facts.has("overlay_pair_id") != man.has_pair) {
            overlay_loader_log("DLL/manifest pair mismatch in %s -- rejecting without deleting (publication may be in "
                               "progress)",
                               path.c_str());
            return refuse_unopened();
        }
        if (!facts.has("overlay_init")) {
            overlay_loader_log("no overlay_init in %s", path.c_str());
            return refuse_unopened();
        }
        for (const OverlayManifestRecord& r : man.records) {
            char name[16];
            // The export name carries the full entry with its segment: 0x80012340 becomes
            // func_80012340.
            std::snprintf(name, sizeof name, "func_%08X", r.entry);
            if (!facts.has(name)) {
                overlay_loader_log("manifest/export mismatch in %s: missing %s -- rejecting whole DLL", path.c_str(), name);
                return refuse_unopened();
            }
        }
        if (!facts.has("overlay_flush_cycles")) {
            overlay_loader_log("no ABI-v11 cycle flush export in %s", path.c_str());
            return refuse_unopened();
        }
        have_facts = true;
        // Cleared so that the number in the failure log is not left over from an earlier call.
        errno = 0;
        module = psx_overlay_posix_library_open(canonical.c_str(), nullptr);
        if (!module) {
            overlay_loader_log("LoadLibrary(%s) failed: %lu", path.c_str(), static_cast<unsigned long>(errno));
            stop_timer();
            return 0;
        }
    }
    // From here on the module is open, so every refusal has to close it as well as stop the timer.
    auto refuse = [&] {
        release();
        stop_timer();
        return 0;
    };
    // 7.
    auto abi = reinterpret_cast<OverlayAbiFn>(psx_overlay_posix_library_symbol(module, "overlay_abi"));
    // A missing export counts as value 0. This check and the following ones repeat the file checks
    // because a handle passed in by the caller skipped that block.
    const u32 abi_value = abi ? abi() : 0;
    if (abi_value != PSX_OVERLAY_ABI) {
        overlay_loader_log("ABI/flavor mismatch: dll=0x%X runtime=0x%X \xE2\x80\x94 rejecting without pathname "
                           "deletion: %s",
                           abi_value, PSX_OVERLAY_ABI, path.c_str());
        return refuse();
    }
    // 8.
    auto pair_fn = reinterpret_cast<OverlayPairIdFn>(psx_overlay_posix_library_symbol(module, "overlay_pair_id"));
    // Either both sides carry a pair id and the values agree, or neither carries one; any other
    // combination is refused.
    if (pair_fn ? (!man.has_pair || pair_fn() != man.pair_id) : man.has_pair) {
        overlay_loader_log("DLL/manifest pair mismatch in %s -- rejecting without deleting (publication may be in "
                           "progress)",
                           path.c_str());
        return refuse();
    }
    // 9.
    auto init = reinterpret_cast<OverlayInitFn>(psx_overlay_posix_library_symbol(module, "overlay_init"));
    if (!init) {
        overlay_loader_log("no overlay_init in %s", path.c_str());
        return refuse();
    }
    // 10.
    for (const OverlayManifestRecord& r : man.records) {
        char name[16];
        std::snprintf(name, sizeof name, "func_%08X", r.entry);
        if (!psx_overlay_posix_library_symbol(module, name)) {
            overlay_loader_log("manifest/export mismatch in %s: missing %s -- rejecting whole DLL", path.c_str(), name);
            return refuse();
        }
    }
    // 11.
    auto flush = reinterpret_cast<OverlayFlushCyclesFn>(psx_overlay_posix_library_symbol(module, "overlay_flush_cycles"));
    if (!flush) {
        overlay_loader_log("no ABI-v11 cycle flush export in %s", path.c_str());
        return refuse();
    }
    int result = 0;
    // 12.
    if (pair_known && loaded_pair_find(man, tier) >= 0) {
        // The earlier module's candidates already cover these records, so this copy is closed. The
        // -1 still gets the path recorded in step 19, but uses up no owner number.
        ++s.pair_aliases;
        overlay_loader_log("validated duplicate overlay pair in %s -- reusing canonical candidate bundle", path.c_str());
        release();
        result = -1;
    } else {
        // 13.
        if (s.module_count >= OVERLAY_MAX_LOADED) {
            overlay_loader_log("overlay DLL owner table full for %s", path.c_str());
            return refuse();
        }
        // 14.
        if (static_cast<int>(s.cands.size()) + records > OVERLAY_CAND_CAP) {
            // All or nothing: with 5 places free and 6 records, none is registered and dropped
            // rises by 6.
            s.dropped += static_cast<u64>(records);
            overlay_loader_log("*** CANDIDATE TABLE SHORTFALL (%d): rejecting complete %s pair (%d manifest candidates); "
                               "native coverage is falling back to the interpreter",
                               OVERLAY_CAND_CAP, path.c_str(), records);
            return refuse();
        }
        // 15.
        std::vector<PsxModuleExport> exports;
        // The names this call read before opening; addresses always from the loaded image.
        if (have_facts) {
            for (const PsxElfExport& e : facts.exports)
                if (void* a = psx_overlay_posix_library_symbol(module, e.name.c_str())) exports.push_back({e.name, a});
        } else if (!psx_overlay_posix_library_entry(module, &exports)) {
            overlay_loader_log("no export dir in %s", path.c_str());
            return refuse();
        }
        // module_count is raised only in step 19, so a load that registers nothing leaves its
        // owner number to the next module.
        const int owner = s.module_count;
        // Runs before registration, so the module has its callback table by the time one of its
        // functions can be found.
        init(overlay_loader_callbacks());
        s.flush[static_cast<size_t>(owner)] = flush;
        // 16.
        int registered = 0, registered_records = 0;
        u64 dropped_here = 0;
        for (const PsxModuleExport& x : exports) {
            const std::string& n = x.name;
            // Five characters of prefix plus eight hex digits make 13; other exports, such as
            // overlay_init, are passed over.
            if (n.size() != 13 || n.compare(0, 5, "func_") != 0) continue;
            u32 address = 0;
            if (!overlay_hex8(n.c_str() + 5, &address) || address == 0) continue;
            const OverlayManifestRecord* rec = nullptr;
            for (const OverlayManifestRecord& r : man.records) {
                if (r.entry == address) {
                    rec = &r;
                    break;
                }
            }
            if (!rec || rec->range_count == 0) {
                ++s.no_manifest;
                continue;
            }
            if (static_cast<int>(s.cands.size()) >= OVERLAY_CAND_CAP) {
                ++s.dropped;
                ++dropped_here;
                continue;
            }
            // A skipped record leaves registered_records below records, so step 17 does not keep
            // this pair as a reference for duplicates.
            if (!man_structurally_valid(*rec)) continue;
            register_candidate(*rec, reinterpret_cast<OverlayNativeFn>(x.address), owner, tier);
            ++registered;
            ++registered_records;
        }
        // 17.
        if (pair_known && registered_records == records && static_cast<int>(s.pairs.size()) < OVERLAY_MAX_LOADED &&
            loaded_pair_find(man, tier) < 0)
            s.pairs.push_back({man.pair_id, man.records, tier, man.provenance});
        if (dropped_here) {
            overlay_loader_log("*** CANDIDATE TABLE FULL (%d): loaded %s -> %d registered, %llu dropped; native coverage "
                               "is falling back to the interpreter. Raise CAND_CAP.",
                               OVERLAY_CAND_CAP, path.c_str(), registered, static_cast<unsigned long long>(dropped_here));
        } else {
            overlay_loader_log("loaded %s -> %d candidates (%u no-manifest)", path.c_str(), registered, s.no_manifest);
        }
        if (registered == 0) {
            // The pointer leads into the module's code, so it is cleared before the module is
            // closed.
            s.flush[static_cast<size_t>(owner)] = nullptr;
            release();
        }
        result = registered;
    }
    // 18.
    stop_timer();
    // 19.
    if (result != 0) {
        // Bumped for a duplicate as well as for new candidates, but not for a result of 0. A path
        // that gave 0 is also not recorded and can be tried again.
        overlay_loader_bump_loader_gen();
        s.loaded_paths.push_back(path);
        if (result > 0) ++s.module_count;
    }
    return result;
}

void load_bios_resident_shards() {
    OverlayLoaderState& s = g_overlay_loader;
    int modules = 0, candidates = 0;
    for (size_t i = 0; i < s.cache.size(); ++i) {
        const OverlayCacheEntry& e = s.cache[i];
        // Takes only shards whose index is complete, meaning every manifest record was indexed,
        // and skips those suppressed or already loaded.
        if (!e.bios_resident || e.manifest_count < 1 || e.indexed_count != e.manifest_count || e.suppressed ||
            overlay_path_loaded(e.path))
            continue;
        const std::string path = e.path;  // the entry may move while the module loads
        const u64 t = host_span_begin();
        const int n = load_one_dll_impl(path.c_str(), nullptr);
        host_span_end(5, t, static_cast<u32>(n));
        // A duplicate pair returns -1 and adds to neither total.
        if (n > 0) {
            ++modules;
            candidates += n;
        }
    }
    if (modules) overlay_loader_log("preloaded %d exact-guarded BIOS resident shard(s), %d candidates", modules, candidates);
}

// Stored as 0 or 1. The commit step tests it; load_one_dll_impl itself does not.
void overlay_loader_set_load_freeze(int frozen) { g_overlay_loader.frozen = frozen ? 1 : 0; }
int overlay_loader_load_frozen() { return g_overlay_loader.frozen; }
int overlay_loader_registered_count() { return g_overlay_loader.valid_count; }
void overlay_loader_get_load_timing(u64* total_us, u64* max_us, u64* last_us) {
    *total_us = g_overlay_loader.load_us_total;
    *max_us = g_overlay_loader.load_us_max;
    *last_us = g_overlay_loader.load_us_last;
}

// ---- Publication ----

namespace {

// The canonical path of a published module inside the root, checked by path and again through
// the open file; the file descriptor is closed before return.
bool published_path_ok(const char* path, std::string* canonical) {
    char buf[1024];
    // The canonical path must lie under the cache root and have a publishable name, so a link
    // leading elsewhere is refused.
    if (!overlay_path_canonicalize(path, buf, sizeof buf) || !cache_path_has_root(buf) || !publishable_name(buf))
        return false;
    const int fd = ::open(buf, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char again[1024];
    const bool ok = overlay_path_canonicalize_handle(fd, again, sizeof again) && cache_path_has_root(again) &&
                    publishable_name(again);
    ::close(fd);
    if (!ok) return false;
    *canonical = again;
    return true;
}

bool root_ready() {
    if (!overlay_canonical_root().empty()) return true;
    overlay_loader_log("publication rejected: cache root %s does not canonicalize", g_overlay_loader.cache_root.c_str());
    return false;
}

}  // namespace

// Opens the module but registers nothing. The caller owns the returned object and must pass it to
// commit or discard exactly once; null means refused.
OverlayPublishedShard* overlay_loader_prepare_published(const char* path) {
    if (!g_overlay_loader.active || !path || !*path || !root_ready()) return nullptr;
    std::string canonical, trusted;
    if (!published_path_ok(path, &canonical) || !overlay_module_trusted(canonical.c_str(), &trusted)) return nullptr;
    // trusted is both input and output here. This works because overlay_module_open_checked
    // assigns its output after the last use of the path.
    PsxModule* m = overlay_module_open_checked(trusted.c_str(), &trusted);
    if (!m) {
        overlay_loader_log("published shard %s refused before opening", trusted.c_str());
        return nullptr;
    }
    return new OverlayPublishedShard{m, trusted};
}

// Consumes the shard whatever the outcome, so the caller must not touch it again. The conditions
// from prepare are tested anew, because root, path or freeze state may have changed since then.
int overlay_loader_commit_published(OverlayPublishedShard* shard) {
    if (!shard) return 0;
    const u64 span = host_span_begin();
    int result = 0;
    PsxModule* m = shard->module;
    shard->module = nullptr;
    std::string canonical;
    if (!g_overlay_loader.frozen && !psx_netplay_is_resimulating() && g_overlay_loader.active && root_ready() &&
        published_path_ok(shard->path.c_str(), &canonical) && !overlay_path_loaded(canonical)) {
        const u64 t = host_span_begin();
        result = load_one_dll_impl(canonical.c_str(), m);
        host_span_end(5, t, static_cast<u32>(result));
        // load_one_dll_impl now owns the handle or has closed it; without this line the module
        // would be closed a second time below.
        m = nullptr;
    }
    if (m) psx_overlay_posix_library_close(m);
    delete shard;
    host_span_end(3, span, static_cast<u32>(result));
    return result;
}

// The counterpart of commit for a prepared shard that will not be registered; null is accepted and
// does nothing.
void overlay_loader_discard_prepared(OverlayPublishedShard* shard) {
    if (!shard) return;
    if (shard->module) psx_overlay_posix_library_close(shard->module);
    delete shard;
}
