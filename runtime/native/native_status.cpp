// Loader status getters and the candidate and native-ring dumps.
#include "runtime/native/native_status.h"

#include <algorithm>
#include <cstring>

#include "runtime/bus/bus.h"
#include "runtime/isa/digest.h"
#include "runtime/native/native_dispatch.h"
#include "runtime/native/native_json.h"
#include "runtime/native/overlay_loader.h"
#include "runtime/native/shard_loader.h"

namespace {

// Gives read access to the loader's state as plain counters, copied strings and JSON text. Getters
// copy words from the shared loader and dispatch objects, while the dumps walk the candidate list
// or the ring of recent native calls and write through NativeJsonOut, stopping at the first entry
// that does not fit. Candidate dumps also hash guest RAM as it is now, so they show whether the
// code a candidate was built from is still in place. This mask strips the segment bits from an
// address: 0x80010000 becomes 0x00010000.
constexpr u32 k_phys = 0x1FFFFFFFu;

// Cuts to size - 1 characters and always terminates what it writes. A null buffer or a size of
// zero or less is left alone.
void copy_text(const std::string& text, char* out, int size) {
    if (!out || size <= 0) return;
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// The sum is done in 64 bits so that a large length cannot wrap past the RAM size and pass. A
// candidate without ranges counts as inside.
bool ranges_in_ram(const OverlayShardCandidate& c) {
    for (int r = 0; r < c.range_count; ++r)
        if (!g_psx_ram || static_cast<u64>(c.range_start[r] & g_psx_ram_mask) + c.range_len[r] > g_psx_ram_size)
            return false;
    return true;
}

// The CRC of the candidate's ranges in RAM now; 0 when a range lies outside RAM.
u32 live_crc(const OverlayShardCandidate& c) {
    if (!ranges_in_ram(c)) return 0;
    // The ranges are hashed as one continuous stream: the seed goes in once before the first and
    // the complement is taken once after the last, so their order matters. Without ranges the
    // result is 0.
    u32 crc = 0xFFFFFFFFu;
    for (int r = 0; r < c.range_count; ++r)
        crc = crc32_update(crc, memory_get_ram_ptr() + (c.range_start[r] & g_psx_ram_mask), c.range_len[r]);
    return ~crc;
}

}  // namespace

const char* overlay_loader_last_msg() { return g_overlay_loader.last_message.c_str(); }

void overlay_loader_get_status(OverlayLoaderStatus* out, char* cache_root, int root_size, char* game_id, int game_size,
                               u32* tried, u32 capacity, u32* copied) {
    const OverlayLoaderState& s = g_overlay_loader;
    // A null buffer with capacity 0 asks only for the count.
    const u32 n = overlay_loader_lazy_tried(nullptr, 0);
    if (out) *out = {s.active, s.valid_count, n, g_overlay_dispatch.last_crc, g_overlay_dispatch.cache_found};
    copy_text(s.cache_root, cache_root, root_size);
    copy_text(s.game_id, game_id, game_size);
    // The list is copied only when both pointers are given; otherwise neither is written. The
    // minimum keeps *copied within the caller's array when more regions were tried than fit.
    if (tried && copied) *copied = std::min(overlay_loader_lazy_tried(tried, capacity), capacity);
}

// Unlike the status call, this needs a valid pointer. The counters cast to u32 keep only their low
// 32 bits, and loads and modules both report the module count.
void overlay_loader_get_counters(OverlayLoaderCounters* out) {
    const OverlayDispatchCounters& k = g_overlay_dispatch;
    const OverlayLoaderState& s = g_overlay_loader;
    *out = OverlayLoaderCounters{};
    out->loads = static_cast<u32>(s.module_count);
    out->invalidations = static_cast<u32>(k.invalidations);
    out->unregistered = s.no_manifest;
    out->native_execs = k.native;
    out->interp_execs = k.interpreted;
    out->stale = static_cast<u64>(k.stale_refusals);
    out->last_write_pc = k.last_write_pc;
    out->last_write_address = k.last_write_address;
    out->last_write_size = k.last_write_size;
    out->modules = static_cast<u32>(s.module_count);
    out->revalidations = static_cast<u32>(k.revalidations);
}

// Each pointer is written without a test, so all eight must be valid. Both CRC outputs receive the
// same value.
void overlay_loader_get_reload_debug(i32* valid, i32* blacklists, i32* candidates, i32* modules, u32* last_crc,
                                     i32* rehashes, i32* rehash_misses, u32* last_crc_again) {
    const OverlayDispatchCounters& k = g_overlay_dispatch;
    const OverlayLoaderState& s = g_overlay_loader;
    *valid = s.valid_count;
    *blacklists = k.self_mod_blacklists;
    *candidates = static_cast<i32>(s.cands.size());
    *modules = s.module_count;
    *last_crc = *last_crc_again = k.last_crc;
    *rehashes = k.rehashes;
    *rehash_misses = k.rehash_misses;
}

u64 overlay_loader_gen_fastpath() { return g_overlay_dispatch.fast_path; }
u32 overlay_loader_range_link_count() { return static_cast<u32>(g_overlay_loader.links.size()); }
int overlay_loader_range_index_overflow() { return g_overlay_loader.range_overflow; }
u64 overlay_loader_candidate_overflow() { return g_overlay_loader.dropped; }
u32 overlay_loader_pair_aliases() { return g_overlay_loader.pair_aliases; }
u64 overlay_loader_segment_native() { return g_overlay_dispatch.non_kseg0_native; }
u64 overlay_loader_segment_alias_interp() { return g_overlay_dispatch.non_kseg0_interpreted; }

int overlay_loader_dump_native_ring(char* buffer, int size) {
    u64 next = 0;
    const OverlayNativeRingEntry* ring = overlay_loader_native_ring(&next);
    NativeJsonOut o(buffer, size);
    o.add("{\"native_exec\":%d,\"calls_total\":%llu,\"would_run\":%llu,\"in_progress\":\"0x%08X\",\"recent\":[",
          overlay_loader_get_native_exec(), static_cast<unsigned long long>(g_overlay_dispatch.native_calls),
          static_cast<unsigned long long>(g_overlay_dispatch.would_run_native), overlay_loader_native_inprogress());
    // Walks from the newest call to older ones, at most one lap of the ring. With next at 5 it
    // visits slots 3, 2, 1 and 0; with next at 0 or 1 the loop does not run, which also keeps next
    // - 2 - n from wrapping.
    for (u64 n = 0; n < OVERLAY_NATIVE_RING && n + 1 < next; ++n) {
        const OverlayNativeRingEntry& e = ring[(next - 2 - n) % OVERLAY_NATIVE_RING];
        // Sequence 0 marks a slot that was not filled, so nothing older follows. The room test
        // comes before the entry is formatted, leaving the closing brackets below to end the text
        // properly.
        if (e.seq == 0 || !o.room(140)) break;
        if (!o.add("%s{\"addr\":\"0x%08X\",\"crc\":\"0x%08X\",\"frame\":%u,\"seq\":%llu,\"returned\":%d}", o.sep(),
                   e.address, e.expected_crc, static_cast<u32>(e.frame), static_cast<unsigned long long>(e.seq),
                   static_cast<int>(e.returned)))
            break;
        o.entry_written();
    }
    o.add("]}");
    return o.length();
}

// Hashes the ranges of each candidate it lists, so the cost grows with the amount of code covered
// and not just with the number of entries.
int overlay_loader_dump_candidates(char* buffer, int size) {
    const OverlayLoaderState& s = g_overlay_loader;
    NativeJsonOut o(buffer, size);
    o.add("[");
    for (const OverlayShardCandidate& c : s.cands) {
        if (!o.room(160)) break;
        const u32 live = live_crc(c);
        // The range test is repeated because live_crc answers 0 for ranges outside RAM, and an
        // expected CRC of 0 would otherwise be reported as a match.
        const int match = ranges_in_ram(c) && live == c.expected_crc ? 1 : 0;
        if (!o.add("%s{\"addr\":\"0x%08X\",\"state\":%d,\"nranges\":%d,\"crc\":\"0x%08X\",\"live\":\"0x%08X\",\"match\":%d,"
                   "\"val_gen\":%u,\"gen\":%u,\"dll\":%d,\"diff_passes\":%u}",
                   o.sep(), c.entry, c.state, c.range_count, c.expected_crc, live, match, c.validation_gen,
                   c.range_count ? overlay_candidate_pagegen_sum(c) : 0u, c.owner, c.shadow_passes))
            break;
        o.entry_written();
    }
    o.add("]");
    return o.length();
}

// Lists the candidates whose entry equals the physical address, so 0x80010000 and 0xA0010000 give
// the same answer. Several candidates can share an entry, hence the index into the candidate list
// and the segment in each object.
int overlay_loader_dump_candidates_at(u32 address, char* buffer, int size) {
    const OverlayLoaderState& s = g_overlay_loader;
    const u32 p = address & k_phys;
    NativeJsonOut o(buffer, size);
    o.add("[");
    for (size_t i = 0; i < s.cands.size(); ++i) {
        const OverlayShardCandidate& c = s.cands[i];
        if (c.entry != p) continue;
        if (!o.room(180)) break;
        const u32 live = live_crc(c);
        const int match = ranges_in_ram(c) && live == c.expected_crc ? 1 : 0;
        if (!o.add("%s{\"index\":%d,\"addr\":\"0x%08X\",\"seg\":\"0x%08X\",\"state\":%d,\"nranges\":%d,\"crc\":\"0x%08X\","
                   "\"live\":\"0x%08X\",\"match\":%d,\"val_gen\":%u,\"gen\":%u,\"dll\":%d,\"diff_passes\":%u,"
                   "\"device_touch\":%d}",
                   o.sep(), static_cast<int>(i), c.entry, c.segment, c.state, c.range_count, c.expected_crc, live, match,
                   c.validation_gen, c.range_count ? overlay_candidate_pagegen_sum(c) : 0u, c.owner, c.shadow_passes, c.device_touch))
            break;
        o.entry_written();
    }
    o.add("]");
    return o.length();
}
