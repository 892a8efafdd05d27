// Records that projections leave behind for consumers that only see saturated 11-bit screen
// words: the geometry-correction cache (screen word -> unclamped 16.16 position), the
// frame-generation sources (screen word -> view-space vertex) and the post-effect projection.
// All are valid within one geometry generation; the generation, its speculative sections and
// the checkpoints of render passes live here too.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "runtime/bus/video_timing.h"
#include "runtime/gpu/gpu_ws.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_internal.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"

using namespace Halcyne::GTE;

namespace Halcyne::GTE {
// Left at 1 only when the cache could be allocated.
u32 s_geom_enabled = 0;
std::atomic<u32> s_postfx_publishing{0};
}  // namespace Halcyne::GTE

namespace {

// One cell for each pair of signed 11-bit coordinates, -1024 to 1023 on both axes.
constexpr u32 kGrid = 2048;
constexpr u32 kCells = kGrid * kGrid;

// An entry counts only while its generation equals s_geom_generation. Raising that number
// therefore empties the whole 64 MiB cache without touching it.
struct CacheEntry {
    i32 x;
    i32 y;
    u32 generation;
    u32 ambiguous;
};
static_assert(sizeof(CacheEntry) == 16);

// Starts at 1 because freshly allocated entries carry 0 and must not match.
u32 s_geom_generation = 1;
CacheEntry* s_geom_cache = nullptr;
u32 s_geom_lookups = 0, s_geom_hits = 0, s_geom_miss_unrec = 0, s_geom_miss_ambig = 0;

u32 s_speculative_depth = 0;
// An invalidation asked for inside a speculative section, held back until the outermost one ends.
u32 s_speculative_timeline_invalidated = 0;

// Checkpoints.
struct UndoRecord {
    // Points into the cache array itself, not a copy.
    CacheEntry* entry;
    CacheEntry saved;
};
u32 s_gck_depth = 0;
// One bit per cache cell, set once the cell's old contents are in the log.
u8* s_gck_bits = nullptr;
UndoRecord* s_gck_log = nullptr;
u32 s_gck_n = 0, s_gck_cap = 0;
// Some write went unlogged, so a rollback cannot restore the cache and must start a new generation
// instead.
u32 s_gck_lossy = 0;
CacheEntry* s_gck_cache = nullptr;
u32 s_gck_generation = 0, s_gck_speculative_depth = 0, s_gck_deferred = 0;

// Frame-generation sources.
struct SourceRecord {
    u32 sequence;  // never 0
    u32 hash;
    u32 site;
    i32 x, y, z;
    i32 h;
};
static_assert(sizeof(SourceRecord) == 28);
// first and second hold sequence numbers, not ring positions, with 0 for none; a record
// overwritten since is recognised by its differing sequence.
struct SourceCell {
    u32 first;
    u32 second;
    u32 stamp;  // frame * 2, bit 0 conflicted
};
static_assert(sizeof(SourceCell) == 12);
// A power of two, since the low bits of the sequence pick the slot. A record lasts until 131072
// newer ones have been noted.
constexpr u32 kRing = 131072;
SourceRecord* s_fgsrc_ring = nullptr;
SourceCell* s_fgsrc = nullptr;
u32 s_fgsrc_seq = 0;

// Post-effect projection (a sequence lock; read on the render thread).
struct PostfxRecord {
    // Bit 0 is the switch; the bits above it change with every switch, so each period of being on
    // has its own number.
    std::atomic<u32> control{0};
    // Odd while a write is in progress.
    std::atomic<u32> sequence{0};
    std::atomic<u32> tag{0};
    std::atomic<u32> h{0};
    std::atomic<i32> ofx{0};
    std::atomic<i32> ofy{0};
    // Touched only by the publisher, to skip unchanged values, so these need not be atomic.
    u32 last_control = 0, last_h = 0;
    i32 last_ofx = 0, last_ofy = 0;
};
PostfxRecord s_postfx_projection;

void bump_generation() {
    // After 2^32 steps the old stamps could match again, so the cache is wiped and the count
    // restarts at 1, never at 0.
    if (++s_geom_generation == 0) {
        if (s_geom_cache) std::memset(s_geom_cache, 0, sizeof(CacheEntry) * kCells);
        s_geom_generation = 1;
    }
    gte_nclip_forget_precise();
}

bool in_window(i32 sx, i32 sy) { return sx >= -1024 && sx <= 1023 && sy >= -1024 && sy <= 1023; }
// (-1024, -1024) is cell 0, (0, 0) is 1024 * 2048 + 1024 = 2098176 and (1023, 1023) is the last,
// 4194303. Callers must check the coordinates first, as nothing is clamped here.
u32 cell_of(i32 sx, i32 sy) { return static_cast<u32>(sy + 1024) * kGrid + static_cast<u32>(sx + 1024); }
i32 sx_of(u32 w) { return static_cast<i16>(w); }
i32 sy_of(u32 w) { return static_cast<i16>(w >> 16); }

// 0 none, 1 hit, 2 ambiguous, 3 no record; x and y written on a hit.
int cache_answer(u32 w, i32* x, i32* y) {
    const CacheEntry& e = s_geom_cache[cell_of(sx_of(w), sy_of(w))];
    // Tested before the ambiguous mark, which means nothing in an entry of an older generation.
    if (e.generation != s_geom_generation) return 3;
    if (e.ambiguous) return 2;
    if (x) *x = e.x;
    if (y) *y = e.y;
    return 1;
}

// Must hold before cache_answer is called, which checks neither the pointer nor the window.
bool cache_usable(u32 w) {
    return s_speculative_depth == 0 && s_geom_enabled && s_geom_cache && in_window(sx_of(w), sy_of(w));
}

// Logs an entry's old contents once per checkpoint before it changes.
void checkpoint_log(CacheEntry* e) {
    if (s_gck_depth == 0) return;
    // Without a bitmap, or with a cache allocated after the checkpoint began, there is nothing to
    // log against.
    if (s_geom_cache != s_gck_cache || !s_gck_bits) {
        s_gck_lossy = 1;
        return;
    }
    const u32 i = static_cast<u32>(e - s_geom_cache);
    u8& cell = s_gck_bits[i >> 3];
    const u8 mask = static_cast<u8>(1u << (i & 7));
    // Only the first contents matter: they are what the cell held when the checkpoint began.
    if (cell & mask) return;
    if (s_gck_n == s_gck_cap) {
        // Starts at 16384 records and doubles. If growing fails, the old log stays valid and can
        // still be undone.
        const u32 cap = s_gck_cap ? s_gck_cap * 2 : 0x4000;
        void* grown = std::realloc(s_gck_log, sizeof(UndoRecord) * cap);
        if (!grown) {
            s_gck_lossy = 1;  // the write goes ahead unlogged
            return;
        }
        s_gck_log = static_cast<UndoRecord*>(grown);
        s_gck_cap = cap;
    }
    // The bit is set only once the record has room, so a set bit means that the cell is in the
    // log.
    cell |= mask;
    s_gck_log[s_gck_n++] = {e, *e};
}

// Kept to 31 bits so that a cell's stamp can hold it doubled, with bit 0 free for the conflict
// mark.
u32 fg_frame() { return static_cast<u32>(s_frame_count + 1) & 0x7FFFFFFFu; }

// The 32-bit FNV-1a hash: xor with the byte first, then multiply.
u32 fnv1a(const u8* p, size_t n) {
    u32 h = 0x811C9DC5u;
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x01000193u;
    }
    return h;
}

const SourceRecord* current_source(u32 sequence) {
    if (sequence == 0) return nullptr;
    const SourceRecord& r = s_fgsrc_ring[sequence & (kRing - 1)];
    return r.sequence == sequence ? &r : nullptr;
}

// Up to 2 units apart on each axis counts as the same place. The difference is taken in 64 bits so
// that distant values cannot overflow.
bool near(const SourceRecord& r, i32 x, i32 y, i32 z) {
    const auto close = [](i32 a, i32 b) { return i64(a) - b >= -2 && i64(a) - b <= 2; };
    return close(r.x, x) && close(r.y, y) && close(r.z, z);
}

void free_sources() {
    std::free(s_fgsrc_ring);
    std::free(s_fgsrc);
    s_fgsrc_ring = nullptr;
    s_fgsrc = nullptr;
}

void empty_json(char* buffer, int size) {
    if (buffer && size > 0) buffer[0] = '\0';
}

}  // namespace

// ---- Geometry correction ----

void gte_geometry_correction_set(int on) {
    // The counters restart on every call, even one that leaves the switch as it was.
    s_geom_lookups = s_geom_hits = s_geom_miss_unrec = s_geom_miss_ambig = 0;
    if (on) {
        s_geom_enabled = 1;
        // The cache is kept when the correction goes off and used again later; the new generation
        // below makes its old entries void.
        if (!s_geom_cache) s_geom_cache = static_cast<CacheEntry*>(std::calloc(kCells, sizeof(CacheEntry)));
        if (!s_geom_cache) s_geom_enabled = 0;
    } else {
        s_geom_enabled = 0;
    }
    bump_generation();
    gpu_pgxp_rederive_enable();
}

int gte_geometry_correction_enabled() { return static_cast<int>(s_geom_enabled); }
u32 gte_geometry_correction_hits() { return s_geom_hits; }

void gte_geometry_correction_stats(u32* lookups, u32* hits, u32* miss_unrecorded, u32* miss_ambiguous) {
    if (lookups) *lookups = s_geom_lookups;
    if (hits) *hits = s_geom_hits;
    if (miss_unrecorded) *miss_unrecorded = s_geom_miss_unrec;
    if (miss_ambiguous) *miss_ambiguous = s_geom_miss_ambig;
}

int gte_geometry_correction_lookup(u32 w, i32* x, i32* y) {
    // An unusable word counts neither as a lookup nor as a miss, so lookups stays the sum of hits
    // and both kinds of miss.
    if (!cache_usable(w)) return 0;
    ++s_geom_lookups;
    switch (cache_answer(w, x, y)) {
        case 1:
            ++s_geom_hits;
            return 1;
        case 2:
            ++s_geom_miss_ambig;
            return 0;
        default:
            ++s_geom_miss_unrec;
            return 0;
    }
}

// Gives the same answer as the lookup above but leaves the counters alone.
int gte_geometry_correction_lookup_probe(u32 w, i32* x, i32* y) {
    return cache_usable(w) && cache_answer(w, x, y) == 1 ? 1 : 0;
}

int gte_geometry_correction_recording() {
    return !s_gte_replay_sandbox && !s_speculative_depth && s_geom_enabled && s_geom_cache &&
           pgxp_position_fallback();
}

void gte_geometry_correction_note(u32 sxy2, i32 sx, i32 sy) {
    if (!gte_geometry_correction_recording()) return;
    const i32 x2 = sx_of(sxy2), y2 = sy_of(sxy2);
    // Keeps only -1023 to 1022. A word on the limit may be a clamped one, standing for many
    // different positions.
    if (x2 < -0x3FF || x2 > 0x3FE || y2 < -0x3FF || y2 > 0x3FE) return;
    CacheEntry* e = &s_geom_cache[cell_of(x2, y2)];
    // Must come before any change to the entry, the ambiguous mark included.
    checkpoint_log(e);
    if (e->generation == s_geom_generation) {
        // If one word is noted with X 5.25 and then 5.75, neither can be trusted: lookups miss
        // until the next generation, even if the first value is noted again.
        if (e->x != sx || e->y != sy) e->ambiguous = 1;  // two precise positions under one word
        return;
    }
    *e = {sx, sy, s_geom_generation, 0};
}

// ---- Precision timeline ----

u32 gte_geometry_generation() { return s_geom_generation; }

void gte_precision_timeline_invalidate() {
    // The PGXP side is invalidated at once; only the new geometry generation waits for the end of
    // a speculative section.
    pgxp_invalidate_all();
    if (s_speculative_depth)
        s_speculative_timeline_invalidated = 1;
    else
        bump_generation();
}

void gte_precision_speculative_begin() {
    // Only the outermost begin clears the held-back invalidation; a nested one must not lose it.
    if (s_speculative_depth++ == 0) s_speculative_timeline_invalidated = 0;
    pgxp_suppress_begin();
}

void gte_precision_speculative_end() {
    // An end without a begin is ignored; otherwise the depth would wrap below 0 and stay
    // speculative.
    if (s_speculative_depth == 0) return;
    pgxp_suppress_end();
    // A held-back invalidation takes effect once, when the outermost section ends.
    if (--s_speculative_depth == 0 && s_speculative_timeline_invalidated) {
        bump_generation();
        s_speculative_timeline_invalidated = 0;
    }
}

int gte_precision_speculative_active() { return s_speculative_depth != 0 ? 1 : 0; }

int gte_precision_load_word(u32 address, u32 word, i32* x, i32* y, u16* z, u32* flags) {
    // Answers "not available" with the flags zeroed; x, y and z are left untouched.
    if (s_speculative_depth) {
        if (flags) *flags = 0;
        return 0;
    }
    return pgxp_load_precise_word(address, word, x, y, z, flags);
}

void gte_precision_tracking_set(int on) { pgxp_set_enabled(on); }
void gte_precision_invalidate_word() {}

// ---- Checkpoints ----

void gte_precision_checkpoint_begin() {
    pgxp_checkpoint_begin();
    // Each nested begin reaches the PGXP side, but the cache is logged from the outermost one
    // only.
    if (s_gck_depth++ != 0) return;
    // Allocated once and kept. Every rollback clears the bits it used, so the map is blank here
    // again. If it cannot be allocated, checkpoint_log marks the checkpoint lossy.
    if (s_geom_cache && !s_gck_bits) s_gck_bits = static_cast<u8*>(std::calloc(kCells / 8, 1));
    s_gck_n = 0;
    s_gck_cache = s_geom_cache;
    s_gck_generation = s_geom_generation;
    s_gck_speculative_depth = s_speculative_depth;
    s_gck_deferred = s_speculative_timeline_invalidated;
}

void gte_precision_checkpoint_rollback() {
    if (s_gck_depth == 0) {
        pgxp_checkpoint_rollback();
        return;
    }
    if (--s_gck_depth == 0) {
        for (u32 i = s_gck_n; i-- > 0;) {
            const UndoRecord& r = s_gck_log[i];
            *r.entry = r.saved;
            if (s_gck_bits && s_geom_cache == s_gck_cache) {
                const u32 k = static_cast<u32>(r.entry - s_geom_cache);
                // Clears just the bits that were set, which spares wiping the whole 512 KiB map.
                s_gck_bits[k >> 3] &= static_cast<u8>(~(1u << (k & 7)));
            }
        }
        s_gck_n = 0;
        // Undoes speculative sections begun or ended since the checkpoint, along with an
        // invalidation they held back.
        s_speculative_depth = s_gck_speculative_depth;
        s_speculative_timeline_invalidated = s_gck_deferred;
        // The log is incomplete, so entries written since may remain; a new generation voids them
        // all.
        if (s_gck_lossy || s_geom_cache != s_gck_cache) {
            s_gck_lossy = 0;
            bump_generation();
        } else if (s_geom_generation < s_gck_generation) {
            bump_generation();  // the counter wrapped meanwhile
        } else {
            // Going back to the old number makes the restored entries valid again, even if
            // generations were started in between.
            s_geom_generation = s_gck_generation;
        }
    }
    pgxp_checkpoint_rollback();
}

// ---- Frame-generation sources ----

void gte_fg_source_set(int on) {
    if (!on) {
        free_sources();
        return;
    }
    if (s_fgsrc_ring && s_fgsrc) return;
    if (!s_fgsrc_ring) s_fgsrc_ring = static_cast<SourceRecord*>(std::calloc(kRing, sizeof(SourceRecord)));
    if (!s_fgsrc) s_fgsrc = static_cast<SourceCell*>(std::calloc(kCells, sizeof(SourceCell)));
    // Both arrays or neither: half an allocation is released, and the feature stays off.
    if (!s_fgsrc_ring || !s_fgsrc) free_sources();
}

int gte_fg_source_enabled() { return s_fgsrc_ring && s_fgsrc ? 1 : 0; }

// Returns how many sources (0 to 2) the word has; out may be null when only the count matters.
int gte_fg_source_lookup(u32 w, GteFgSource out[2]) {
    if (!gte_fg_source_enabled()) return 0;
    const i32 sx = sx_of(w), sy = sy_of(w);
    if (!in_window(sx, sy)) return 0;
    const SourceCell& c = s_fgsrc[cell_of(sx, sy)];
    if (c.first == 0 || (c.stamp & 1u)) return 0;
    // Sources stay usable for 4 frames. The mask keeps the age right across the 31-bit wrap: now
    // 1, stamped 0x7FFFFFFF gives 2.
    if (((fg_frame() - c.stamp / 2) & 0x7FFFFFFFu) > 4) return 0;
    int n = 0;
    for (u32 seq : {c.first, c.second}) {
        const SourceRecord* r = current_source(seq);
        // An overwritten record is skipped, so out[0] may hold the cell's second source.
        if (!r) continue;
        if (out) out[n] = {r->hash, r->site, r->x, r->y, r->z, r->h};
        ++n;
    }
    return n;
}

void gte_fg_source_note(u32 w, u32 site, const GTEVector& v, const GTEState& s) {
    if (s_gte_replay_sandbox || !gte_fg_source_enabled()) return;
    const i32 sx = sx_of(w), sy = sy_of(w);
    if (!in_window(sx, sy)) return;
    u8 bytes[16];
    // Coordinates go in as their 16 bits, zero-extended, and the bytes are laid out low first, so
    // the hash does not depend on the host's byte order.
    const u32 words[4] = {site, static_cast<u16>(v.x), static_cast<u16>(v.y), static_cast<u16>(v.z)};
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<u8>(words[i] >> (8 * b));
    u32 hash = fnv1a(bytes, sizeof bytes);
    if (hash == 0) hash = 1;
    u32 seq = s_fgsrc_seq + 1;
    // 0 means "no record" in a cell, so the count skips it when it wraps.
    if (seq == 0) seq = 1;
    s_fgsrc_seq = seq;
    i32 view[3];
    for (int n = 0; n < 3; ++n) {
        // The translation is shifted to the 12 fraction bits of the matrix: with TR 50, a
        // coefficient of 4096 and x 100, (204800 + 409600) >> 12 = 150. The result is not
        // saturated.
        const i64 sum = (i64(s.TR[n]) << 12) + i64(s.RT[n][0]) * v.x + i64(s.RT[n][1]) * v.y + i64(s.RT[n][2]) * v.z;
        view[n] = static_cast<i32>(sum >> 12);
    }
    s_fgsrc_ring[seq & (kRing - 1)] = {seq, hash, site, view[0], view[1], view[2], static_cast<i32>(gte_effective_h(s.H))};

    SourceCell& c = s_fgsrc[cell_of(sx, sy)];
    const u32 frame = fg_frame();
    // The first note of a frame replaces whatever the cell held, conflict mark included.
    if (c.stamp / 2 != frame || c.first == 0) {
        c = {seq, 0, frame * 2};
        return;
    }
    if (c.stamp & 1u) return;  // conflicted until the next frame
    const SourceRecord* first = current_source(c.first);
    if (first && near(*first, view[0], view[1], view[2])) {
        // Of two vertices in the same place the smaller hash stays, whichever of them came first.
        if (hash < first->hash) c.first = seq;
        return;
    }
    if (c.second == 0) {
        c.second = seq;
        return;
    }
    const SourceRecord* second = current_source(c.second);
    if (second && near(*second, view[0], view[1], view[2])) {
        if (hash < second->hash) c.second = seq;
        return;
    }
    // A third distinct place under one word: the cell answers nothing for the rest of the frame.
    c.stamp |= 1u;
}

// ---- Post-effect projection ----

u32 gte_postfx_projection_enable(int on_arg) {
    const u32 on = on_arg ? 1u : 0u;
    PostfxRecord& p = s_postfx_projection;
    const u32 control = p.control.load(std::memory_order_relaxed);
    if ((control & 1u) == on) return control;
    // Steps the number on and sets the switch bit: 0 turned on gives 3, off then gives 4, on again
    // 7. The new number makes the next publish write even if the values are unchanged.
    const u32 next = ((control + 2) & ~1u) | on;
    p.control.store(next, std::memory_order_release);
    s_postfx_publishing.store(on, std::memory_order_relaxed);
    return next;
}

void gte_postfx_projection_publish(u32 h, i32 ofx, i32 ofy) {
    PostfxRecord& p = s_postfx_projection;
    const u32 control = p.control.load(std::memory_order_relaxed);
    if (!(control & 1u)) return;
    if (control == p.last_control && h == p.last_h && ofx == p.last_ofx && ofy == p.last_ofy) return;
    // The count turns odd here and even again after the last store, which is how a reader notices
    // a write in progress. This works for one publisher at a time.
    p.sequence.fetch_add(1, std::memory_order_acq_rel);
    p.h.store(h, std::memory_order_relaxed);
    p.ofx.store(ofx, std::memory_order_relaxed);
    p.ofy.store(ofy, std::memory_order_relaxed);
    // Ties the values to the period of being on in which they were published.
    p.tag.store(control, std::memory_order_relaxed);
    p.sequence.fetch_add(1, std::memory_order_acq_rel);
    p.last_control = control;
    p.last_h = h;
    p.last_ofx = ofx;
    p.last_ofy = ofy;
}

int gte_postfx_projection_read(GtePostfxProjection* out) {
    if (!out) return 0;
    const PostfxRecord& p = s_postfx_projection;
    const u32 control = p.control.load(std::memory_order_acquire);
    if (!(control & 1u)) return 0;
    // Tries three times, then reports failure, so the reader never waits on the publisher.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const u32 seq = p.sequence.load(std::memory_order_acquire);
        if (seq & 1u) continue;
        const u32 tag = p.tag.load(std::memory_order_relaxed);
        const u32 h = p.h.load(std::memory_order_relaxed);
        const i32 ofx = p.ofx.load(std::memory_order_relaxed);
        const i32 ofy = p.ofy.load(std::memory_order_relaxed);
        // Keeps the value loads above from moving past the second look at the sequence, which
        // proves that no write came between.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (p.sequence.load(std::memory_order_relaxed) != seq) continue;
        // Rejects values left from an earlier period of being on, and a switch made during the
        // read.
        if (tag != control || p.control.load(std::memory_order_relaxed) != control) continue;
        *out = {h, ofx, ofy};
        return 1;
    }
    return 0;
}

// ---- Empty diagnostics ----

u64 gte_rtp_ring_total() { return 0; }
u64 gte_latch_total() { return 0; }
u64 gte_intpl_ring_total() { return 0; }
// The dumps write an empty string when the buffer has room for it, and return a length of 0.
int gte_intpl_ring_dump_json(char* buffer, int size) {
    empty_json(buffer, size);
    return 0;
}
int gte_fstat_dump_json(char* buffer, int size) {
    empty_json(buffer, size);
    return 0;
}
int gte_latch_dump_json(char* buffer, int size) {
    empty_json(buffer, size);
    return 0;
}
int gte_rtp_ring_dump_json(char* buffer, int size) {
    empty_json(buffer, size);
    return 0;
}

// ---- Test support ----

void gte_test_set_geometry_generation(u32 generation) { s_geom_generation = generation; }
// Stays 1 after the correction is switched off, since the cache is kept.
int gte_test_geometry_cache_allocated() { return s_geom_cache != nullptr ? 1 : 0; }
