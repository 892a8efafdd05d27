// Motion sets: two alternating frames of tracked guest values, paired by address, type and key,
// and blended in between.
#include "runtime/enhance/render_pass_motion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "psx_mod_plugin.h"
#include "runtime/enhance/render_pass_motion_internal.h"
#include "runtime/host/mod_services.h"

namespace {

using namespace render_pass_motion_internal;

// Indices into the two frames' entry arrays. They hold for the order sort_buffer left, so pairs
// are made after both frames are sorted.
struct MotionPair {
    u32 older, newer;
};

// One tracked frame. valid means psx_motion_begin has opened it since the last invalidation;
// sorted means the entries are ordered and free of duplicates, and a further track clears it.
struct MotionBuffer {
    PsxMotionEntry* entries = nullptr;
    u32 count = 0, frame = 0;
    i32 valid = 0, sorted = 0;
};

// Decides whether a change between two frames is motion to blend or a jump to leave alone. Both
// entries must have the same type, since the newer one's type selects the test.
bool plausible(const PsxMotionEntry& o, const PsxMotionEntry& n, u32 distance, const PsxMotionLimits& lim) {
    const PsxMotionMatrix &a = o.value, &b = n.value;
    // The translation limit is per guest frame: a limit of 10 over a distance of 2 allows 20. A
    // limit of zero or less turns the test off, marked by -1.
    const double reach = lim.max_translation > 0.0 ? distance * lim.max_translation : -1.0;
    switch (n.type) {
        case k_motion_matrix:
        case k_motion_matrix_translate:
        case k_motion_vector:
        case k_motion_halves: {
            double sq = 0.0;
            for (int i = 0; i < 3; ++i) {
                const double d = static_cast<double>(b.translation[i]) - a.translation[i];
                sq += d * d;
            }
            if (reach >= 0.0 && std::sqrt(sq) > reach) return false;
            // The translate-only matrix skips this test because its rotation is not blended
            // either.
            if (n.type == k_motion_matrix) return rotation_plausible(a.rotation, b.rotation, lim.max_angle);
            return true;
        }
        case k_motion_angles: {
            // Converts radians to steps of 4096 per turn: a limit of pi / 4 becomes 512 steps.
            // With no limit, 2048 is half a turn. Unlike the translation limit, this one does not
            // grow with the distance.
            const double steps = lim.max_angle > 0.0 ? lim.max_angle * 4096.0 / (2.0 * k_pi) : 2048.0;
            for (int i = 0; i < 3; ++i)
                if (std::abs(wrap_angle(b.translation[i] - a.translation[i])) > steps) return false;
            return true;
        }
        case k_motion_word:
            return reach < 0.0 ||
                   std::fabs(static_cast<double>(b.translation[0]) - a.translation[0]) <= reach;
        case k_motion_rotation:
            return rotation_plausible(a.rotation, b.rotation, lim.max_angle);
        default:
            return false;
    }
}

// Blends two entries of one type at t; 1 when a rotation blended (or the type has none).
void blend_value(u32 type, const PsxMotionMatrix& o, const PsxMotionMatrix& n, double t, PsxMotionMatrix* out) {
    *out = n;
    // The output already equals the newer value, so what a type does not blend keeps it, such as
    // the rotation of a translate-only matrix.
    switch (type) {
        case k_motion_matrix:
            psx_motion_blend_matrix(&o, &n, t, 2.0 * k_pi, out);
            break;
        case k_motion_matrix_translate:
        case k_motion_vector:
        case k_motion_word:
            // A word uses the first element alone; the other two are zero in both frames from
            // read_value, so blending them does no harm.
            for (int i = 0; i < 3; ++i) out->translation[i] = round_i32(lerp(o.translation[i], n.translation[i], t));
            break;
        case k_motion_halves:
            for (int i = 0; i < 3; ++i)
                out->translation[i] = round_i16(lerp(o.translation[i], n.translation[i], t));
            break;
        case k_motion_angles:
            // Steps from the older angle by the wrapped difference, then masks the sum back into
            // one turn. From 4090 with a difference of 16, t = 0.5 gives 4098, stored as 2.
            for (int i = 0; i < 3; ++i) {
                const i32 d = wrap_angle(n.translation[i] - o.translation[i]);
                out->translation[i] = (o.translation[i] + round_i32(d * t)) & 0xFFF;
            }
            break;
        case k_motion_rotation:
            blend_rotation(o.rotation, n.rotation, t, 2.0 * k_pi, out->rotation);
            break;
        default:
            break;
    }
}

void read_value(u32 type, u32 address, PsxMotionMatrix* v) {
    // Elements a type does not use must be zero, because blend_value and the caller handle the
    // whole struct.
    std::memset(v, 0, sizeof *v);
    switch (type) {
        case k_motion_matrix:
        case k_motion_matrix_translate:
            psx_motion_read_matrix(address, v);
            break;
        case k_motion_vector:
            for (u32 i = 0; i < 3; ++i)
                v->translation[i] = static_cast<i32>(mod_services().guest_read_word(address + 4 * i));
            break;
        case k_motion_halves:
        // The cast to i16 extends the sign before widening, so a half of 0xFFFF becomes -1 and not
        // 65535.
        case k_motion_angles:
            for (u32 i = 0; i < 3; ++i)
                v->translation[i] = static_cast<i16>(mod_services().guest_read_half(address + 2 * i));
            if (type == k_motion_angles)
                for (i32& a : v->translation) a &= 0xFFF;
            break;
        case k_motion_word:
            v->translation[0] = static_cast<i32>(mod_services().guest_read_word(address));
            break;
        case k_motion_rotation:
            for (u32 i = 0; i < 9; ++i)
                v->rotation[i] = static_cast<i16>(mod_services().guest_read_half(address + 2 * i));
            break;
        default:
            break;
    }
}

// Uses the same layout as read_value. The two must change together, or a blended value lands on
// the wrong guest bytes.
void write_value(u32 type, u32 address, const PsxMotionMatrix& v) {
    switch (type) {
        case k_motion_matrix:
        case k_motion_matrix_translate:
            // For the translate-only type the flag is 0, so the guest's rotation is not touched.
            psx_motion_write_matrix(address, &v, type == k_motion_matrix);
            break;
        case k_motion_vector:
            for (u32 i = 0; i < 3; ++i)
                mod_services().guest_write_word(address + 4 * i, static_cast<u32>(v.translation[i]));
            break;
        case k_motion_halves:
            // The mask undoes the sign extension made on reading: -1 goes back as 0xFFFF.
            for (u32 i = 0; i < 3; ++i)
                mod_services().guest_write_half(address + 2 * i, static_cast<u32>(v.translation[i]) & 0xFFFFu);
            break;
        case k_motion_angles:
            for (u32 i = 0; i < 3; ++i)
                mod_services().guest_write_half(address + 2 * i, static_cast<u32>(v.translation[i]) & 0xFFFu);
            break;
        case k_motion_word:
            mod_services().guest_write_word(address, static_cast<u32>(v.translation[0]));
            break;
        case k_motion_rotation:
            for (u32 i = 0; i < 9; ++i)
                mod_services().guest_write_half(address + 2 * i, static_cast<u16>(v.rotation[i]));
            break;
        default:
            break;
    }
}

// std::sort is not stable, so the sequence is the last key. It keeps entries of one address and
// type in the order they were tracked.
bool entry_less(const PsxMotionEntry& a, const PsxMotionEntry& b) {
    if (a.address != b.address) return a.address < b.address;
    if (a.type != b.type) return a.type < b.type;
    return a.sequence < b.sequence;
}

}  // namespace

// Double buffer: buffers[current] is the newer frame and buffers[current ^ 1] the older. The calls
// go begin, track, prepare, then apply or blend_at. pairs needs no more than capacity slots, as a
// newer entry is paired at most once.
struct PsxMotionSet {
    u32 capacity = 0;
    MotionBuffer buffers[2];
    u32 current = 0;
    u32 previous_frame = 0;
    u32 distance = 0;
    MotionPair* pairs = nullptr;
    u32 pair_count = 0;
};

namespace {

// Orders a frame by address, type and sequence; of one address and type the last tracked stays.
void sort_buffer(MotionBuffer& b) {
    if (b.sorted) return;
    std::sort(b.entries, b.entries + b.count, entry_less);
    u32 kept = 0;
    for (u32 i = 0; i < b.count; ++i) {
        // The later duplicate overwrites the kept one, so of sequences 2 and 5 at one address and
        // type, 5 stays. Testing kept first avoids reading before the array.
        if (kept && b.entries[kept - 1].address == b.entries[i].address && b.entries[kept - 1].type == b.entries[i].type)
            b.entries[kept - 1] = b.entries[i];
        else
            b.entries[kept++] = b.entries[i];
    }
    b.count = kept;
    b.sorted = 1;
}

// Index of the current frame's entry of that address and type, or -1.
i64 find_newer(const MotionBuffer& b, u32 type, u32 address) {
    // Finds the first entry not below the wanted address and type. This works without looking at
    // the sequence because sorting left one entry for each address and type.
    if (b.sorted) {
        u32 lo = 0, hi = b.count;
        while (lo < hi) {
            const u32 mid = lo + (hi - lo) / 2;
            const PsxMotionEntry& e = b.entries[mid];
            if (e.address < address || (e.address == address && e.type < type))
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < b.count && b.entries[lo].address == address && b.entries[lo].type == type) return lo;
        return -1;
    }
    // Before sorting there may be duplicates. Scanning backwards finds the last tracked, the same
    // one sort_buffer would keep.
    for (u32 i = b.count; i-- > 0;)
        if (b.entries[i].address == address && b.entries[i].type == type) return i;
    return -1;
}

}  // namespace

PsxMotionSet* psx_motion_set_create(u32 capacity) {
    if (capacity == 0) return nullptr;
    PsxMotionSet* set = new (std::nothrow) PsxMotionSet;
    if (!set) return nullptr;
    set->capacity = capacity;
    set->buffers[0].entries = new (std::nothrow) PsxMotionEntry[capacity];
    set->buffers[1].entries = new (std::nothrow) PsxMotionEntry[capacity];
    set->pairs = new (std::nothrow) MotionPair[capacity];
    // The members start as null and delete[] accepts null, so a set that was half allocated can go
    // through the normal destroy.
    if (!set->buffers[0].entries || !set->buffers[1].entries || !set->pairs) {
        psx_motion_set_destroy(set);
        return nullptr;
    }
    return set;
}

void psx_motion_set_destroy(PsxMotionSet* set) {
    if (!set) return;
    delete[] set->buffers[0].entries;
    delete[] set->buffers[1].entries;
    delete[] set->pairs;
    delete set;
}

void psx_motion_invalidate(PsxMotionSet* set) {
    if (!set) return;
    // Keeps the memory but closes both frames, so two more begins are needed before
    // psx_motion_prepare can pair again.
    for (MotionBuffer& b : set->buffers) b.count = 0, b.frame = 0, b.valid = 0, b.sorted = 0;
    set->previous_frame = 0;
    set->distance = 0;
    set->pair_count = 0;
}

void psx_motion_begin(PsxMotionSet* set, u32 frame) {
    if (!set) return;
    // Read before the switch, while current still names the frame that is about to become the
    // older one.
    set->previous_frame = set->buffers[set->current].frame;
    set->current ^= 1u;
    MotionBuffer& b = set->buffers[set->current];
    // This buffer held the frame before the previous one, which is dropped here without freeing
    // its entries.
    b.count = 0, b.frame = frame, b.valid = 1, b.sorted = 0;
    // The pairs index the old contents of the buffers and mean nothing after the switch.
    set->pair_count = 0;
    set->distance = 0;
}

// FNV-1a over the twelve bytes of the three words, low byte first. The order of the arguments
// matters, and the multiplication wraps at 32 bits on purpose. Different inputs can still share a
// result.
u32 psx_motion_identity(u32 a, u32 b, u32 c) {
    u32 h = 0x811C9DC5u;
    for (u32 v : {a, b, c})
        for (int i = 0; i < 4; ++i) h = (h ^ ((v >> (8 * i)) & 0xFFu)) * 16777619u;
    return h;
}

// Copies the guest value at the moment of the call, so it must run once the guest has written the
// frame's value and before psx_motion_apply writes over it.
int psx_motion_track(PsxMotionSet* set, u32 type, u32 key, u32 address) {
    if (!set || type < 1 || type > 7) return 0;
    MotionBuffer& b = set->buffers[set->current];
    // Refuses when no frame is open or the buffer is full; entries already tracked are kept.
    if (!b.valid || b.count >= set->capacity) return 0;
    PsxMotionEntry& e = b.entries[b.count];
    std::memset(&e, 0, sizeof e);
    e.address = address;
    e.key = key;
    e.sequence = b.count;
    e.type = static_cast<u8>(type);
    read_value(type, address, &e.value);
    ++b.count;
    // Sends find_newer back to the linear scan until the next prepare, since the new entry sits at
    // the end whatever its address.
    b.sorted = 0;
    return 1;
}

void psx_motion_read_matrix(u32 address, PsxMotionMatrix* out) {
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    // Nine halves fill bytes 0..17 and the translation words start at byte 20, so bytes 18 and 19
    // are skipped here and left alone on writing.
    for (u32 i = 0; i < 9; ++i) out->rotation[i] = static_cast<i16>(mod_services().guest_read_half(address + 2 * i));
    for (u32 i = 0; i < 3; ++i)
        out->translation[i] = static_cast<i32>(mod_services().guest_read_word(address + 20 + 4 * i));
}

void psx_motion_write_matrix(u32 address, const PsxMotionMatrix* m, int with_rotation) {
    if (!m) return;
    for (u32 i = 0; i < 3; ++i)
        mod_services().guest_write_word(address + 20 + 4 * i, static_cast<u32>(m->translation[i]));
    if (with_rotation)
        for (u32 i = 0; i < 9; ++i) mod_services().guest_write_half(address + 2 * i, static_cast<u16>(m->rotation[i]));
}

// Builds the pairs that apply and blend_at work from, and returns their number. The old pairs are
// cleared first, so an early return leaves none behind.
u32 psx_motion_prepare(PsxMotionSet* set, const PsxMotionLimits* limits) {
    if (!set) return 0;
    set->pair_count = 0;
    MotionBuffer& newer = set->buffers[set->current];
    MotionBuffer& older = set->buffers[set->current ^ 1u];
    if (!newer.valid || !older.valid) return 0;
    sort_buffer(newer);
    sort_buffer(older);
    // Unsigned on purpose: a frame number that went back, say from 12 to 10, wraps to a huge
    // distance and fails the next test, while a counter that wrapped from 0xFFFFFFFF to 1 gives 2.
    set->distance = newer.frame - older.frame;
    if (set->distance < 1 || set->distance > 8) return 0;
    // Null limits turn the translation test off and leave angles with the half-turn bound.
    const PsxMotionLimits lim = limits ? *limits : PsxMotionLimits{0.0, 0.0};
    u32 i = 0, j = 0;
    // Merge walk over two sorted lists without duplicates: the smaller side moves on until address
    // and type agree. Sorting both by the same order is what makes one pass enough.
    while (i < older.count && j < newer.count) {
        const PsxMotionEntry &o = older.entries[i], &n = newer.entries[j];
        if (o.address != n.address || o.type != n.type) {
            if (entry_less(o, n)) ++i;
            else ++j;
            continue;
        }
        // A different key means the address now holds something else. Such an entry, or one that
        // jumped too far, gets no pair and both sides move on, so psx_motion_apply leaves its
        // guest value as it is.
        if (o.key == n.key && plausible(o, n, set->distance, lim)) set->pairs[set->pair_count++] = {i, j};
        ++i, ++j;
    }
    return set->pair_count;
}

// Writes the blend at t, from 0 for the older frame to 1 for the newer, straight into guest
// memory. It works from the stored copies, so it can be called again with another t without the
// results adding up.
void psx_motion_apply(PsxMotionSet* set, double t) {
    if (!set) return;
    const MotionBuffer& newer = set->buffers[set->current];
    const MotionBuffer& older = set->buffers[set->current ^ 1u];
    for (u32 p = 0; p < set->pair_count; ++p) {
        const PsxMotionEntry &o = older.entries[set->pairs[p].older], &n = newer.entries[set->pairs[p].newer];
        PsxMotionMatrix v;
        blend_value(n.type, o.value, n.value, t, &v);
        write_value(n.type, n.address, v);
    }
}

// Reads from the set alone and writes nothing to the guest. It returns 1 whenever the address and
// type were tracked in the newer frame; without a pair, the output is the newer value unblended.
int psx_motion_blend_at(PsxMotionSet* set, u32 type, u32 address, double t, PsxMotionMatrix* out) {
    if (!set || !out) return 0;
    const MotionBuffer& newer = set->buffers[set->current];
    if (!newer.valid) return 0;
    const i64 at = find_newer(newer, type, address);
    if (at < 0) return 0;
    const PsxMotionEntry& n = newer.entries[at];
    *out = n.value;
    // Pairs were made walking the newer frame in order.
    MotionPair* const end = set->pairs + set->pair_count;
    const MotionPair* p = std::lower_bound(set->pairs, end, static_cast<u32>(at),
                                           [](const MotionPair& a, u32 v) { return a.newer < v; });
    // The search gives the first pair at or after the entry, so equality must be tested: with
    // newer indices 0, 2 and 5, looking for 3 stops at 5, and entry 3 stays unblended.
    if (p != end && p->newer == static_cast<u32>(at))
        blend_value(n.type, set->buffers[set->current ^ 1u].entries[p->older].value, n.value, t, out);
    return 1;
}
