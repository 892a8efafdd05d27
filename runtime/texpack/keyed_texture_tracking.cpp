// Upload tracking of keyed-format packs: snapshots of uploaded VRAM with their hashes, the
// rectangles where each upload still lies, invalidation by later writes, converted copies and the
// hand-over of tracking to a reopened pack.
#include <algorithm>
#include <new>
#include <unordered_map>
#include <unordered_set>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include "runtime/texpack/keyed_texture_pack.h"
#include "runtime/texpack/keyed_texture_pack_state.h"

namespace keyed_texture {

namespace {

// Feeds 16-bit words to XXH3-64 low byte first, one row at a time, so that the value is the
// one-shot hash of the byte string on any host and nothing is allocated.
class WordHasher {
public:
    // XXH3_INITSTATE has to come before the first reset of a state that is a plain member, because
    // the reset reads fields that would otherwise be uninitialized.
    WordHasher() {
        XXH3_INITSTATE(&state_);
        XXH3_64bits_reset(&state_);
    }
    // Can be called any number of times before digest(); the split into calls and pieces doesn't
    // alter the result. A run of 3000 words is fed as 1024, 1024 and 952 words, each staged as two
    // bytes per word, so staging_ needs 2048 bytes.
    void row(const u16* words, size_t count) {
        while (count) {
            const size_t n = std::min<size_t>(count, 1024);
            for (size_t i = 0; i < n; ++i) {
                staging_[2 * i] = static_cast<u8>(words[i]);
                staging_[2 * i + 1] = static_cast<u8>(words[i] >> 8);
            }
            XXH3_64bits_update(&state_, staging_, 2 * n);
            words += n;
            count -= n;
        }
    }
    u64 digest() const { return XXH3_64bits_digest(&state_); }

private:
    XXH3_state_t state_;
    u8 staging_[2048];
};

// Remembered lookups whose texture page or palette words lie in `part` go stale.
bool match_cache_touches(const MatchCache& m, const Rect& part) {
    // Width of a 256-texel page in 16-bit words: four texels share a word at depth 0, two at depth
    // 1, and one fills a word at depth 2.
    const u32 page_w = m.depth == 0 ? 64 : m.depth == 1 ? 128 : 256;
    if (overlap(Rect{m.texpage_x, m.texpage_y, page_w, 256}, part)) return true;
    // Depths above 1 have no palette. The clut_x test also keeps 1024 - clut_x below from wrapping
    // around.
    if (m.depth > 1 || m.clut_x >= 1024) return false;
    // The palette row is clamped at the right edge of VRAM: at depth 1 with clut_x 1008, 16 words
    // are checked instead of 256.
    const u32 n = std::min<u32>(m.depth == 0 ? 16 : 256, 1024 - m.clut_x);
    return overlap(Rect{m.clut_x, m.clut_y, n, 1}, part);
}

bool hash_cache_touches(const HashCacheEntry& e, const Rect& part) {
    return overlap(Rect{static_cast<u32>(e.x), static_cast<u32>(e.y), static_cast<u32>(e.width),
                        static_cast<u32>(e.height)},
                   part);
}

// A page snapshot goes when its page is written or the palette one of its records used.
bool page_source_touches(const PageSource& p, const Rect& part) {
    if (overlap(p.source->rect, part)) return true;
    for (const UsageRecord& r : p.source->records) {
        // The palette is one row high, and its recorded length decides which words count as used
        // by the draw.
        if (r.depth <= 1 && overlap(Rect{r.clut_x, r.clut_y, r.palette_size, 1}, part)) return true;
    }
    return false;
}

// Read-only test that lets keyed_texture_pack_invalidate leave the revision alone when a write
// hits nothing tracked.
bool touches_anything(const KeyedTexturePack& pack, const Rect& part) {
    for (const Upload& u : pack.uploads)
        if (overlap(u.rect, part)) return true;
    for (const PageSource& p : pack.page_sources)
        if (page_source_touches(p, part)) return true;
    for (const HashCacheEntry& e : pack.hash_cache)
        if (hash_cache_touches(e, part)) return true;
    for (const MatchCache& m : pack.match_cache)
        if (match_cache_touches(m, part)) return true;
    return false;
}

// Drops or cuts the uploads under `part`; true when any changed.
bool cut_uploads(KeyedTexturePack& pack, const Rect& part) {
    // Nothing is moved or allocated when no upload is hit, so the common case leaves the list as
    // it is.
    if (std::none_of(pack.uploads.begin(), pack.uploads.end(), [&](const Upload& u) { return overlap(u.rect, part); }))
        return false;
    bool changed = false;
    const u32 max_splits = pack.config.max_vram_write_splits;
    std::vector<Upload> next;
    next.reserve(pack.uploads.size() + 4);
    for (Upload& u : pack.uploads) {
        const Rect& r = u.rect;
        if (!overlap(r, part)) {
            // Pieces made earlier in this pass may have filled the list, so even an untouched
            // upload can be dropped here; that counts as a change because its Source may now be
            // unheld.
            if (next.size() < k_max_tracked) {
                next.push_back(std::move(u));
            } else {
                changed = true;
            }
            continue;
        }
        changed = true;
        // An upload is dropped whole when it has used up its splits, when the write covers it, or
        // when four more pieces might not fit. A split limit of 0 therefore drops an upload on any
        // touch.
        if (u.splits >= max_splits || contains(part, r) || next.size() > k_max_tracked - 4) continue;
        const u32 ix0 = std::max(r.x, part.x), iy0 = std::max(r.y, part.y);
        const u32 ix1 = std::min(r.x + r.w, part.x + part.w), iy1 = std::min(r.y + r.h, part.y + part.h);
        // Full-width strips above and below the hole, then the parts left and right of it. Upload
        // {0, 0, 16, 16} written at {4, 4, 1, 1} gives {0, 0, 16, 4}, {0, 5, 16, 11}, {0, 4, 4, 1}
        // and {5, 4, 11, 1}. The pieces don't overlap, and those on an edge the write reaches come
        // out with zero size.
        const Rect pieces[4] = {
            {r.x, r.y, r.w, iy0 - r.y},
            {r.x, iy1, r.w, r.y + r.h - iy1},
            {r.x, iy0, ix0 - r.x, iy1 - iy0},
            {ix1, iy0, r.x + r.w - ix1, iy1 - iy0},
        };
        for (const Rect& piece : pieces) {
            // The pieces share the uncut Source, whose rect, words and hash still describe the
            // whole upload; just the Upload rectangle shrinks.
            if (piece.w && piece.h) next.push_back(Upload{u.source, piece, u.splits + 1});
        }
    }
    pack.uploads = std::move(next);
    return changed;
}

}  // namespace

// Converts the inclusive texel range of a draw into the VRAM words it samples. `out` is written
// only on success.
bool query_rect(const HdTextureDrawQuery* q, Rect& out) {
    if (!q || !q->vram || q->vram_words < k_vram_words || q->depth > 2) return false;
    if (q->u_max < q->u_min || q->v_max < q->v_min) return false;
    if (q->texpage_x % 64 || q->texpage_x >= 1024 || (q->texpage_y != 0 && q->texpage_y != 256)) return false;
    // A depth 1 page is 128 words wide and a depth 2 page 256, so the last columns where they fit
    // are 896 and 768.
    if ((q->depth == 1 && q->texpage_x > 896) || (q->depth == 2 && q->texpage_x > 768)) return false;
    const u32 tpw = q->depth == 0 ? 4 : q->depth == 1 ? 2 : 1;
    // Both ends are rounded down to a word before the width is taken. At depth 0, u 5 to 9 covers
    // words 1 and 2, so x is the page start plus 1 and the width is 2.
    const Rect r{q->texpage_x + q->u_min / tpw, q->texpage_y + u32{q->v_min}, q->u_max / tpw + 1 - q->u_min / tpw,
                 u32{q->v_max} - q->v_min + 1};
    if (r.x + r.w > 1024 || r.y + r.h > 512) return false;
    out = r;
    return true;
}

// `rect` is relative to the top left of the Source, not to VRAM, and must lie inside it. Rows are
// source.rect.w words apart.
u64 snapshot_hash(const Source& source, const Rect& rect) {
    WordHasher h;
    for (u32 row = rect.y; row < rect.y + rect.h; ++row)
        h.row(source.words.data() + size_t{row} * source.rect.w + rect.x, rect.w);
    return h.digest();
}

// Copies `rect` out of VRAM into a new Source and registers it in pack.sources, evicting the
// oldest ones until it fits. The caller must have checked that `rect` lies in VRAM, and adds the
// Upload or PageSource that holds the Source. An empty handle means that nothing was captured.
SourceHandle capture_source(KeyedTexturePack& pack, const Rect& rect, const u16* vram, u8 kind) {
    const u64 need = u64{rect.w} * rect.h * 2;
    // A snapshot larger than the whole budget could not fit even after evicting everything, so it
    // is refused before anything is lost.
    if (need > pack.snapshot_budget_bytes) {
        pack.dump_error = "upload snapshot exceeds bounded authoring budget";
        return {};
    }
    // Uploads are limited separately from Sources, since one cut Source can be held by several
    // uploads.
    while (pack.snapshot_bytes + need > pack.snapshot_budget_bytes || pack.uploads.size() >= k_max_tracked ||
           pack.sources.size() >= k_max_tracked) {
        // With no Source left to evict, the loop could make no more progress.
        if (pack.sources.empty()) return {};
        // Holding a handle keeps the Source alive while its uploads, page entries and own slot are
        // removed.
        const SourceHandle oldest = pack.sources.front();
        // Finalizing comes before removal; when it fails, the oldest Source stays and the new
        // capture is given up.
        if (!finalize_source(pack, *oldest, false)) return {};
        std::erase_if(pack.uploads, [&](const Upload& u) { return u.source == oldest; });
        std::erase_if(pack.page_sources, [&](const PageSource& p) { return p.source == oldest; });
        pack.snapshot_bytes -= oldest->words.size() * 2;
        pack.sources.pop_front();
        pack.match_cache.clear();
    }
    auto source = std::make_shared<Source>();
    source->rect = rect;
    source->words.resize(size_t{rect.w} * rect.h);
    // VRAM rows are 1024 words apart, the snapshot's rows are packed at rect.w.
    for (u32 row = 0; row < rect.h; ++row)
        std::copy_n(vram + size_t{rect.y + row} * 1024 + rect.x, rect.w, source->words.data() + size_t{row} * rect.w);
    source->hash = keyed_texture_hash_words_le(source->words.data(), source->words.size());
    source->owner = &pack;
    source->kind = kind;
    // The byte count follows the push, so that a failed allocation here leaves it matching the
    // Sources in the list.
    pack.sources.push_back(source);
    pack.snapshot_bytes += need;
    return source;
}

// Finalizes and drops each Source that no upload or page entry holds. Callers remove their entries
// first and then call this, which also gives the bytes back to the budget.
void retire_unused(KeyedTexturePack& pack) {
    std::unordered_set<const Source*> held;
    for (const Upload& u : pack.uploads) held.insert(u.source.get());
    for (const PageSource& p : pack.page_sources) held.insert(p.source.get());
    for (auto it = pack.sources.begin(); it != pack.sources.end();) {
        if (held.count(it->get())) {
            ++it;
            continue;
        }
        const SourceHandle source = *it;
        if (finalize_source(pack, *source, false)) {
            pack.snapshot_bytes -= source->words.size() * 2;
            it = pack.sources.erase(it);
        } else {
            // A Source that can't be finalized stays in the list with its bytes counted, and the
            // next call tries it again. An earlier error message is kept.
            if (pack.dump_error.empty()) pack.dump_error = "texture dump could not be finalized";
            ++it;
        }
    }
}

}  // namespace keyed_texture

using namespace keyed_texture;

// Returns 0 for a null pointer with a non-zero count, or for more words than VRAM has. A count of
// 0 is valid and gives the hash of an empty input.
u64 keyed_texture_hash_words_le(const u16* words, u64 count) {
    if (count > k_vram_words || (!words && count)) return 0;
    WordHasher h;
    if (count) h.row(words, count);
    return h.digest();
}

u64 keyed_texture_hash_rect(const u16* vram, u64 vram_words, u16 x, u16 y, u16 w, u16 h) {
    if (!vram || vram_words < k_vram_words || !w || !h || u32{x} + w > 1024 || u32{y} + h > 512) return 0;
    WordHasher hasher;
    for (u32 row = y; row < u32{y} + h; ++row) hasher.row(vram + size_t{row} * 1024 + x, w);
    return hasher.digest();
}

// `vram` must already hold the uploaded words, since the snapshot is read from it. Returns 1 once
// the upload is tracked.
int keyed_texture_pack_track_upload(KeyedTexturePack* pack, u16 x, u16 y, u16 w, u16 h, const u16* vram,
                                    u64 vram_words) {
    if (!pack) return 0;
    // Comes before the bounds checks, so that a write that wraps or can't be snapshotted still
    // removes what it overwrote.
    keyed_texture_pack_invalidate(pack, x, y, w, h);
    if (!vram || vram_words < k_vram_words || !w || !h || u32{x} + w > 1024 || u32{y} + h > 512) return 0;
    try {
        Rect rect{x, y, w, h};
        if (!pack->uploads.empty()) {
            const Upload& last = pack->uploads.back();
            const Rect s = last.source->rect;
            // The limit applies to the new strip, not to the merged width: with a limit of 8,
            // strips 8 wide at x 0, 8 and 16 grow into one upload 24 wide. Strips join only to the
            // right or below.
            const bool horizontal = w <= pack->config.max_vram_write_coalesce_width && y == s.y && h == s.h &&
                                    x == s.x + s.w;
            const bool vertical = h <= pack->config.max_vram_write_coalesce_height && x == s.x && w == s.w &&
                                  y == s.y + s.h;
            // A cut upload no longer covers its whole Source, and a used Source has to keep the
            // words it was used with, so neither is extended.
            const bool mergeable = last.splits == 0 && !last.source->used;
            if (mergeable && (horizontal || vertical)) {
                const u32 x1 = std::max(s.x + s.w, rect.x + rect.w), y1 = std::max(s.y + s.h, rect.y + rect.h);
                rect.x = std::min(s.x, rect.x);
                rect.y = std::min(s.y, rect.y);
                rect.w = x1 - rect.x;
                rect.h = y1 - rect.y;
                // The earlier strip is let go before the capture, so its bytes are free again; its
                // words are read from VRAM a second time as part of the union. `last` dangles from
                // here on.
                pack->uploads.pop_back();
                retire_unused(*pack);
            }
        }
        SourceHandle source = capture_source(*pack, rect, vram, 0);
        if (!source) return 0;
        pack->uploads.push_back(Upload{std::move(source), rect, 0});
        pack->match_cache.clear();
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void keyed_texture_pack_reset_tracking(KeyedTexturePack* pack) {
    if (!pack) return;
    // Dumps are flushed while the Sources still exist.
    const int flushed = keyed_texture_pack_flush_dumps(pack, nullptr, 0);
    pack->uploads.clear();
    pack->page_sources.clear();
    pack->pending_copies.clear();
    pack->copy_pending = false;
    // After a failed flush the Sources stay, together with their byte and record counts, so a
    // later reset can flush them again.
    if (flushed != -1) {
        pack->sources.clear();
        pack->snapshot_bytes = 0;
        pack->usage_record_count = 0;
    }
    pack->hash_cache.clear();
    pack->match_cache.clear();
    ++pack->revision;
}

void keyed_texture_pack_invalidate(KeyedTexturePack* pack, u16 x, u16 y, u16 w, u16 h) {
    if (!pack || !w || !h) return;
    // A write larger than VRAM would wrap onto itself, which the four parts below can't express,
    // so all tracking goes.
    if (w > 1024 || h > 512) {
        keyed_texture_pack_reset_tracking(pack);
        return;
    }
    // Splits a wrapping write at the right and bottom edges. For x 1020, w 8, y 510, h 4, mw and
    // ow are both 4, mh and oh both 2, which gives parts at (1020, 510), (0, 510), (1020, 0) and
    // (0, 0). Without wrapping, ow and oh are 0 and just the first part is live.
    const u32 x0 = x % 1024, y0 = y % 512;
    const u32 mw = std::min<u32>(w, 1024 - x0), mh = std::min<u32>(h, 512 - y0);
    const u32 ow = w - mw, oh = h - mh;
    const Rect parts[4] = {{x0, y0, mw, mh}, {0, y0, ow, mh}, {x0, 0, mw, oh}, {0, 0, ow, oh}};
    const auto live = [](const Rect& r) { return r.w && r.h; };
    if (std::none_of(std::begin(parts), std::end(parts),
                     [&](const Rect& p) { return live(p) && touches_anything(*pack, p); }))
        return;
    // Raised once per call, however many parts or entries are hit.
    ++pack->revision;
    try {
        bool changed = false;
        for (const Rect& part : parts) {
            if (!live(part)) continue;
            if (cut_uploads(*pack, part)) changed = true;
            const size_t pages = pack->page_sources.size();
            std::erase_if(pack->page_sources, [&](const PageSource& p) { return page_source_touches(p, part); });
            if (pack->page_sources.size() != pages) changed = true;
            std::erase_if(pack->hash_cache, [&](const HashCacheEntry& e) { return hash_cache_touches(e, part); });
            std::erase_if(pack->match_cache, [&](const MatchCache& m) { return match_cache_touches(m, part); });
        }
        // The hash and match caches don't count as holders in retire_unused, so losing entries
        // there needs no retirement pass.
        if (changed) retire_unused(*pack);
    } catch (const std::bad_alloc&) {
        // cut_uploads may have moved handles out of the list before the allocation failed, so the
        // entries can't be relied on and all of them go.
        pack->uploads.clear();
        pack->page_sources.clear();
        pack->hash_cache.clear();
        pack->match_cache.clear();
    }
}

// First half of a VRAM-to-VRAM copy, called before the words move; keyed_texture_pack_end_copy
// follows once they have landed. A copy still pending from an earlier call is forgotten.
int keyed_texture_pack_begin_copy(KeyedTexturePack* pack, u16 src_x, u16 src_y, u16 dst_x, u16 dst_y, u16 w, u16 h,
                                  const u16* vram, u64 vram_words) {
    if (!vram || vram_words < k_vram_words || !pack) return 0;
    pack->pending_copies.clear();
    pack->copy_pending = false;
    const Rect dst{dst_x, dst_y, w, h};
    // A copy that leaves VRAM still invalidates its destination, but copy_pending stays false, so
    // the matching end call returns 0.
    if (!w || !h || u32{src_x} + w > 1024 || u32{src_y} + h > 512 || dst.x + w > 1024 || dst.y + h > 512) {
        keyed_texture_pack_invalidate(pack, dst_x, dst_y, w, h);
        return 0;
    }
    try {
        if (pack->config.convert_copies_to_writes) {
            // The usage recorded so far is dumped under the old contents before the copy lands.
            for (const Upload& u : pack->uploads) {
                if (!overlap(u.rect, dst)) continue;
                if (!finalize_source(*pack, *u.source, false)) return 0;
                // Only an upload that contains the whole destination can be taken again as one.
                // Source and upload rectangles are both kept, so a cut piece comes back with the
                // same shape and split count.
                if (contains(u.rect, dst)) pack->pending_copies.push_back(PendingCopy{u.source->rect, u.rect, u.splits});
            }
            // Taken out before the invalidation, which would otherwise cut them into pieces.
            std::erase_if(pack->uploads, [&](const Upload& u) { return contains(u.rect, dst); });
        }
        keyed_texture_pack_invalidate(pack, dst_x, dst_y, w, h);
    } catch (const std::bad_alloc&) {
        pack->pending_copies.clear();
        return 0;
    }
    pack->copy_pending = true;
    return 1;
}

int keyed_texture_pack_end_copy(KeyedTexturePack* pack, const u16* vram, u64 vram_words) {
    if (!pack || !pack->copy_pending || !vram || vram_words < k_vram_words) return 0;
    // Cleared first, so each begin allows one end, even if the captures below fail.
    pack->copy_pending = false;
    try {
        for (const PendingCopy& p : pack->pending_copies) {
            // The whole Source rectangle is read again, not just the copied words, so the new hash
            // describes the upload as it now stands in VRAM.
            SourceHandle source = capture_source(*pack, p.source_rect, vram, 0);
            if (!source) {
                pack->pending_copies.clear();
                return 0;
            }
            pack->uploads.push_back(Upload{std::move(source), p.upload_rect, p.splits});
        }
    } catch (const std::bad_alloc&) {
        pack->pending_copies.clear();
        return 0;
    }
    pack->pending_copies.clear();
    pack->match_cache.clear();
    ++pack->revision;
    return 1;
}

// Gives `to` its own deep copy of the tracking in `from`. The copy is built in locals, so a
// refusal for budget or a failed flush leaves the uploads and Sources of `to` in place.
int keyed_texture_pack_copy_tracking(KeyedTexturePack* to, const KeyedTexturePack* from) {
    if (!to || !from) return 0;
    if (to == from) return 1;
    try {
        std::vector<Upload> uploads = from->uploads;
        std::vector<PageSource> pages = from->page_sources;
        std::unordered_map<const Source*, SourceHandle> clones;
        std::deque<SourceHandle> sources;
        u64 bytes = 0, records = 0;
        const bool same_root = to->root == from->root;
        const auto clone = [&](SourceHandle& handle) {
            // The first handle to a Source creates its clone and later ones reuse it, so four
            // pieces of one upload still share a single Source. Sources that no upload or page
            // entry holds are not carried over.
            SourceHandle& c = clones[handle.get()];
            if (!c) {
                c = std::make_shared<Source>(*handle);
                c->owner = to;
                // Another root has its own dumps folder: what was dumped there is dumped again.
                if (!same_root && !c->records.empty()) c->pending = true;
                sources.push_back(c);
                bytes += c->words.size() * 2;
                records += c->records.size();
            }
            handle = c;
        };
        for (Upload& u : uploads) clone(u.source);
        for (PageSource& p : pages) clone(p.source);
        if (bytes > to->snapshot_budget_bytes) return 0;
        // The Sources of `to` are about to be replaced, so their dumps go out first; a failed
        // flush refuses the hand-over.
        if (keyed_texture_pack_flush_dumps(to, nullptr, 0) == -1) return 0;
        to->uploads = std::move(uploads);
        to->page_sources = std::move(pages);
        to->sources = std::move(sources);
        to->snapshot_bytes = bytes;
        to->usage_record_count = records;
        if (same_root) to->dump_history = from->dump_history;
        to->pending_copies.clear();
        to->copy_pending = false;
        to->hash_cache.clear();
        to->match_cache.clear();
        ++to->revision;
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
