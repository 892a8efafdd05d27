// Draw matching of keyed-format packs: which replacement parts cover the texels one draw reads,
// found through the hashes of the uploads under the draw and of the page areas that texpage
// names describe, within a fixed search budget, remembered per draw state.
#include <algorithm>
#include <cstring>
#include <new>

#include "runtime/texpack/keyed_texture_pack.h"
#include "runtime/texpack/keyed_texture_pack_state.h"

namespace keyed_texture {

namespace {

// Draw states whose outcome is remembered; the oldest makes room for a new one.
constexpr size_t k_match_cache_size = 256;
// Index entries looked at for one draw, counting those that are then rejected, so the work stays
// bounded even when many names share a hash.
constexpr u64 k_max_examined = 4096;
constexpr u64 k_max_geometries = 4096;
// Live VRAM that pages() may hash for one draw, 4 MiB. A full 4-bit page is 64 * 256 * 2 = 32768
// bytes, so 128 of them fit; areas found in the hash cache cost nothing.
constexpr u64 k_max_hashed_bytes = 4u << 20;
constexpr size_t k_max_candidates = 256;
// keyed_texture_pack_match_draw sizes its array by the same number, so a successful result fits
// there.
constexpr size_t k_max_parts = 64;

// Compares the VRAM pointer, not what it points to: a remembered outcome holds only while that
// memory and the pack's entries stay as they were.
bool cached_query(const MatchCache& m, const HdTextureDrawQuery& q, i32 semi) {
    return m.texpage_x == q.texpage_x && m.texpage_y == q.texpage_y && m.depth == q.depth && m.u_min == q.u_min &&
           m.u_max == q.u_max && m.v_min == q.v_min && m.v_max == q.v_max && m.clut_x == q.clut_x &&
           m.clut_y == q.clut_y && m.vram == q.vram && m.semi_transparent == semi;
}

// The key's palette against the live CLUT of the draw. A reduced range hashes its length of
// words from the CLUT's first word, as dump names do.
bool palette_matches(const KeyedTextureKey& key, const HdTextureDrawQuery& q) {
    // Direct colours have no palette, and dumps leave the hash at 0 for them.
    if (q.depth == 2) return key.palette_hash == 0;
    if (key.palette_max < key.palette_min || (q.depth == 0 && key.palette_max > 15)) return false;
    if (q.clut_x > 1023 || q.clut_x % 16 || q.clut_y > 511) return false;
    const u32 words = q.depth == 0 ? 16 : 256;
    u32 n;
    // A full range may run past the right edge and is then cut as it was on recording: an 8-bit
    // CLUT at column 896 hashes 128 words.
    if (key.palette_min == 0 && key.palette_max == words - 1) {
        n = std::min<u32>(words, 1024 - q.clut_x);
    } else {
        // A reduced range is not cut: if its highest index would lie beyond column 1023, the key
        // does not match.
        if (u32{q.clut_x} + key.palette_max > 1023) return false;
        n = key.palette_max - key.palette_min + 1u;
    }
    return keyed_texture_hash_words_le(q.vram + size_t{q.clut_y} * 1024 + q.clut_x, n) == key.palette_hash;
}

// Leaves out the entry number and the semitransparent flag, so two files for the same part count
// as one and match() can pick between them.
bool same_part(const KeyedTextureMatch& a, const KeyedTextureMatch& b) {
    return a.key.kind == b.key.kind && a.key.mode == b.key.mode && a.key.hash == b.key.hash &&
           a.key.palette_hash == b.key.palette_hash && a.key.palette_min == b.key.palette_min &&
           a.key.palette_max == b.key.palette_max && a.origin_u == b.origin_u && a.origin_v == b.origin_v &&
           a.width == b.width && a.height == b.height && a.clip_u == b.clip_u && a.clip_v == b.clip_v &&
           a.clip_width == b.clip_width && a.clip_height == b.clip_height;
}

// Texpage parts first, then larger images, then by entry and position.
bool ranks_before(const KeyedTextureMatch& a, const KeyedTextureMatch& b) {
    // The texpage kind has the higher number, hence the reversed comparison.
    if (a.key.kind != b.key.kind) return a.key.kind > b.key.kind;
    const u32 area_a = u32{a.width} * a.height, area_b = u32{b.width} * b.height;
    if (area_a != area_b) return area_a > area_b;
    if (a.entry != b.entry) return a.entry < b.entry;
    if (a.clip_v != b.clip_v) return a.clip_v < b.clip_v;
    return a.clip_u < b.clip_u;
}

// The state of one search. uploads() and pages() add to the same candidate list and the same
// counters, and once over_budget is set match() throws the whole search away instead of using part
// of it.
struct Search {
    KeyedTexturePack& pack;
    const HdTextureDrawQuery& q;
    Rect r;
    // Signed, because an upload may begin left of the texpage and its texture coordinates are then
    // negative.
    i32 p;  // texels per word
    std::vector<KeyedTextureMatch> candidates;
    u64 examined = 0;
    u64 geometries = 0;
    u64 hashed_bytes = 0;
    bool over_budget = false;

    // Takes the clip with exclusive right and bottom edges and drops it when empty. The entry
    // number is stored one higher than the index, so users subtract one. The path points into the
    // pack's entry and lives no longer than that.
    void add(u64 index, i32 origin_u, i32 origin_v, i32 left, i32 top, i32 right, i32 bottom) {
        if (left >= right || top >= bottom) return;
        const Entry& e = pack.entries[index];
        candidates.push_back(KeyedTextureMatch{e.key, index + 1, e.path.c_str(), origin_u, origin_v, e.key.width,
                                               e.key.height, left, top, static_cast<u16>(right - left),
                                               static_cast<u16>(bottom - top)});
    }

    // Texupload entries, by the hash of each upload's snapshot under the draw.
    void uploads() {
        const auto& index = pack.upload_index[q.depth];
        for (const Upload& u : pack.uploads) {
            if (!overlap(u.rect, r)) continue;
            Source& s = *u.source;
            // Marked whether or not a replacement is found.
            s.used = true;
            const auto found = index.find(s.hash);
            if (found == index.end()) continue;
            for (const u64 i : found->second) {
                if (++examined > k_max_examined) {
                    over_budget = true;
                    return;
                }
                const KeyedTextureKey& key = pack.entries[i].key;
                // An equal hash is not enough; the snapshot must also have the size given in the
                // name.
                if (key.source_width != s.rect.w || key.source_height != s.rect.h) continue;
                const i32 left = static_cast<i32>(s.rect.x) + key.offset_x / p;
                const Rect footprint{static_cast<u32>(left), s.rect.y + key.offset_y, static_cast<u32>(key.width / p),
                                     key.height};
                // The cheap tests come first, as palette_matches hashes VRAM for each key that
                // reaches it.
                if (!overlap(footprint, r)) continue;
                if (candidates.size() >= k_max_candidates) {
                    over_budget = true;
                    return;
                }
                if (!palette_matches(key, q)) continue;
                // Where the image's corner lies in the page's texture coordinates: a snapshot at
                // column 632 with the texpage at 640 and 4 texels per word starts at -32, plus the
                // key's offset.
                const i32 origin_u = (static_cast<i32>(s.rect.x) - q.texpage_x) * p + key.offset_x;
                const i32 origin_v = static_cast<i32>(s.rect.y) - q.texpage_y + key.offset_y;
                // The image is placed by the snapshot's rect but clipped to the upload's own rect,
                // so both are needed here.
                const i32 px = static_cast<i32>(u.rect.x), py = static_cast<i32>(u.rect.y);
                const i32 pw = static_cast<i32>(u.rect.w), ph = static_cast<i32>(u.rect.h);
                // The clip is what draw, image and upload have in common. u_max and v_max are
                // inclusive, so one is added for the exclusive edges.
                const i32 left_u = std::max({i32{q.u_min}, origin_u, (px - q.texpage_x) * p});
                const i32 top_v = std::max({i32{q.v_min}, origin_v, py - q.texpage_y});
                const i32 right_u = std::min({origin_u + key.width, (px + pw - q.texpage_x) * p, q.u_max + 1});
                const i32 bottom_v = std::min({origin_v + key.height, py + ph - q.texpage_y, q.v_max + 1});
                add(i, origin_u, origin_v, left_u, top_v, right_u, bottom_v);
            }
        }
    }

    // Returns a pointer into pack.hash_cache, valid only until rect_hash adds or removes an entry.
    const HashCacheEntry* cached_hash(const Rect& g) const {
        for (const HashCacheEntry& e : pack.hash_cache) {
            if (e.vram == q.vram && e.x == static_cast<i32>(g.x) && e.y == static_cast<i32>(g.y) &&
                e.width == static_cast<i32>(g.w) && e.height == static_cast<i32>(g.h))
                return &e;
        }
        return nullptr;
    }

    // Hashes the live area and remembers the result, dropping the oldest entry when the cache is
    // full. A capacity of 0 turns remembering off.
    u64 rect_hash(const Rect& g, const HashCacheEntry* cached) {
        if (cached) return cached->hash;
        const u64 hash = keyed_texture_hash_rect(q.vram, q.vram_words, static_cast<u16>(g.x), static_cast<u16>(g.y),
                                                 static_cast<u16>(g.w), static_cast<u16>(g.h));
        if (pack.hash_cache_capacity) {
            if (pack.hash_cache.size() >= pack.hash_cache_capacity) pack.hash_cache.erase(pack.hash_cache.begin());
            pack.hash_cache.push_back(HashCacheEntry{static_cast<i32>(g.x), static_cast<i32>(g.y),
                                                     static_cast<i32>(g.w), static_cast<i32>(g.h), hash, q.vram});
        }
        return hash;
    }

    // Texpage entries, by the hash of the live page area each geometry covers.
    void pages() {
        for (const auto& [rect_key, geometry] : pack.page_index[q.depth]) {
            const u32 x = geometry.x, y = geometry.y, w = geometry.width, h = geometry.height;
            // The geometry is in texels across, the area in words. Areas the draw does not touch
            // are skipped before they cost any budget.
            const Rect g{q.texpage_x + x / p, q.texpage_y + y, w / p, h};
            if (!overlap(g, r)) continue;
            const HashCacheEntry* cached = cached_hash(g);
            // Charged before hashing, so an area that would break the limit is not hashed at all.
            if (!cached) hashed_bytes += u64{g.w} * g.h * 2;
            if (++geometries > k_max_geometries || hashed_bytes > k_max_hashed_bytes) {
                over_budget = true;
                return;
            }
            const u64 hash = rect_hash(g, cached);
            const auto found = geometry.entries.find(hash);
            if (found == geometry.entries.end()) continue;
            for (const u64 i : found->second) {
                if (++examined > k_max_examined) {
                    over_budget = true;
                    return;
                }
                if (candidates.size() >= k_max_candidates) {
                    over_budget = true;
                    continue;
                }
                const KeyedTextureKey& key = pack.entries[i].key;
                if (!palette_matches(key, q)) continue;
                const i32 xi = static_cast<i32>(x), yi = static_cast<i32>(y);
                // The hash covers whole words only, so the clip keeps to them: x = 6 and width 8
                // at 4 bits give words 1 and 2, texels 4 to 11, and the clip runs from 6 to 12
                // instead of 14.
                const i32 left = std::max({xi, i32{q.u_min}, static_cast<i32>(x / p) * p});
                const i32 top = std::max(yi, i32{q.v_min});
                const i32 right = std::min({static_cast<i32>(x / p + w / p) * p, q.u_max + 1, xi + key.width});
                const i32 bottom = std::min({yi + static_cast<i32>(h), q.v_max + 1, yi + key.height});
                add(i, xi, yi, left, top, right, bottom);
            }
            if (over_budget) return;
        }
    }
};

// Returns 1 with the ranked parts, 0 when nothing matches or the query is not valid, 2 when a
// part's entry is ambiguous, and -1 when a limit is passed or the buffer is too small. `count` is
// set only when the parts were copied.
int match(KeyedTexturePack& pack, const HdTextureDrawQuery& q, i32 semi, KeyedTextureMatch* out, u64 capacity,
          u64& count) {
    Rect r;
    if (!query_rect(&q, r)) return 0;
    for (const MatchCache& m : pack.match_cache) {
        if (!cached_query(m, q, semi)) continue;
        // The remembered outcome does not depend on the buffer, so its size is tested again on
        // each hit.
        if (capacity < m.matches.size()) return -1;
        std::copy(m.matches.begin(), m.matches.end(), out);
        count = m.matches.size();
        return m.result;
    }

    Search s{pack, q, r, q.depth == 0 ? 4 : q.depth == 1 ? 2 : 1, {}};
    s.uploads();
    if (!s.over_budget) s.pages();
    // This outcome is not remembered, so the same draw searches again next time; the note is
    // written only while budget_noted is unset.
    if (s.over_budget) {
        if (!pack.budget_noted) {
            note(pack, "page candidate geometry/hash budget exceeded");
            pack.budget_noted = true;
        }
        return -1;
    }

    std::vector<KeyedTextureMatch> kept;
    for (const KeyedTextureMatch& c : s.candidates) {
        // The first of several equal parts stays, unless a later one has the semitransparency of
        // this draw and the kept one does not.
        const auto same = std::find_if(kept.begin(), kept.end(), [&](const KeyedTextureMatch& k) { return same_part(k, c); });
        if (same == kept.end()) {
            kept.push_back(c);
        } else if ((c.key.semitransparent != 0) == (semi != 0) && (same->key.semitransparent != 0) != (semi != 0)) {
            *same = c;  // the variant drawn the way this draw is
        }
    }
    // One ambiguous part makes the whole answer 2, and too many parts are reported before
    // ambiguity is looked at.
    int result = 1;
    if (kept.empty()) {
        result = 0;
    } else if (kept.size() > k_max_parts) {
        result = -1;
    } else if (std::any_of(kept.begin(), kept.end(), [&](const KeyedTextureMatch& k) { return pack.entries[k.entry - 1].ambiguous; })) {
        result = 2;
    }
    // Only success carries parts. The other outcomes are remembered with an empty list, so a
    // repeated miss does not search again.
    if (result != 1) {
        kept.clear();
    } else {
        std::sort(kept.begin(), kept.end(), ranks_before);
    }

    // Remembered before the capacity test, so a retry with a larger buffer is a cache hit.
    if (pack.match_cache.size() >= k_match_cache_size) pack.match_cache.erase(pack.match_cache.begin());
    pack.match_cache.push_back(MatchCache{q.texpage_x, q.texpage_y, q.depth, q.u_min, q.u_max, q.v_min, q.v_max,
                                          q.clut_x, q.clut_y, q.vram, q.vram_words, semi, result, kept});
    if (capacity < kept.size()) return -1;
    std::copy(kept.begin(), kept.end(), out);
    count = kept.size();
    return result;
}

}  // namespace

}  // namespace keyed_texture

int keyed_texture_pack_match_parts(KeyedTexturePack* pack, const HdTextureDrawQuery* query, i32 semi_transparent,
                                   KeyedTextureMatch* out, u64 capacity, u64* out_count) {
    if (!out_count) return -1;
    *out_count = 0;
    // A null `out` is accepted with capacity 0. The call then returns -1 if there are parts, and
    // the count stays 0.
    if (!pack || !query || (!out && capacity)) return -1;
    try {
        // Any nonzero flag becomes 1, because the match cache compares the flag for equality.
        return keyed_texture::match(*pack, *query, semi_transparent ? 1 : 0, out, capacity, *out_count);
    } catch (const std::bad_alloc&) {
        *out_count = 0;
        return -1;
    }
}

// Looks for a single part that covers the whole draw: 1 fills `out`, 0 means no part does, and 2
// means several do. Other results of the part search are passed on, with `out` zeroed.
int keyed_texture_pack_match_draw(KeyedTexturePack* pack, const HdTextureDrawQuery* query, i32 semi_transparent,
                                  KeyedTextureMatch* out) {
    if (!out) return -1;
    std::memset(out, 0, sizeof *out);
    if (!pack || !query) return -1;
    KeyedTextureMatch parts[64];
    u64 count = 0;
    const int result = keyed_texture_pack_match_parts(pack, query, semi_transparent, parts, 64, &count);
    if (result != 1) return result;
    const KeyedTextureMatch* found = nullptr;
    u64 covering = 0;
    for (u64 i = 0; i < count; ++i) {
        const KeyedTextureMatch& m = parts[i];
        // The draw's limits are inclusive and the clip's end is not, hence <= on one side and < on
        // the other.
        if (m.clip_u <= query->u_min && m.clip_v <= query->v_min && query->u_max < m.clip_u + m.clip_width &&
            query->v_max < m.clip_v + m.clip_height) {
            found = &m;
            ++covering;
        }
    }
    // Parts that cover the draw only in pieces also end here; callers that can use them need
    // keyed_texture_pack_match_parts.
    if (covering == 0) return 0;
    if (covering > 1) return 2;
    *out = *found;
    return 1;
}

int keyed_texture_pack_match(KeyedTexturePack* pack, const HdTextureDrawQuery* query, KeyedTextureMatch* out) {
    // Matches as an opaque draw, so among equal parts the opaque variant is preferred.
    return keyed_texture_pack_match_draw(pack, query, 0, out);
}
