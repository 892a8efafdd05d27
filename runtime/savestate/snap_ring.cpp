/*
 * Keeps snapshots in a flat slot array searched linearly by tick, so slot order says nothing about
 * tick order. Storing a ready buffer and capturing share one chooser, which takes the slot of the
 * same tick, else an empty slot, else the slot with the smallest tick. A codec save ends in the
 * store path, and the machine capture at the end is an adapter around the generic capture. The
 * used count must move with the valid flags, because the chooser looks for empty slots only while
 * used is below capacity.
 */
#include "runtime/savestate/snap_ring.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "runtime/savestate/boot_state.h"

namespace {

// Resets the whole slot, so it is invalid, without a buffer and with capacity 0. The used count is
// left to the caller.
void free_slot(RbeSnapSlot& s) {
    std::free(s.data);
    s = RbeSnapSlot{};
}

// The valid flag is tested first because an empty slot has tick 0, which is also a tick a snapshot
// may carry.
RbeSnapSlot* find(const RbeSnapRing* r, u32 tick) {
    for (u32 i = 0; i < r->capacity; ++i)
        if (r->slots[i].valid && r->slots[i].tick == tick) return &r->slots[i];
    return nullptr;
}

// The slot a snapshot of `tick` goes into; *fresh when it was empty (used must grow).
RbeSnapSlot* choose(RbeSnapRing* r, u32 tick, bool* fresh) {
    *fresh = false;
    // A tick already kept is replaced in place: nothing is evicted, the cursor stays and used does
    // not grow.
    if (RbeSnapSlot* same = find(r, tick)) return same;
    u32 index = r->capacity;
    if (r->used < r->capacity) {
        for (u32 k = 0; k < r->capacity; ++k) {
            // The search starts just after the slot chosen last and wraps around, so a ring filled
            // in sequence finds its empty slot at the first step.
            const u32 i = (r->cursor + k) % r->capacity;
            if (!r->slots[i].valid) {
                index = i;
                *fresh = true;
                break;
            }
        }
    }
    if (index == r->capacity) {
        // The smallest tick goes; among equals the highest index.
        for (u32 i = 0; i < r->capacity; ++i) {
            if (!r->slots[i].valid) continue;
            // An index equal to capacity means no candidate yet, so the first valid slot is taken
            // unconditionally. With ticks 1 to 8 in slots 0 to 7, tick 9 goes to slot 0 and the
            // cursor moves to 1. The incoming tick is not compared, so even an older one evicts
            // the smallest kept.
            if (index == r->capacity || r->slots[i].tick <= r->slots[index].tick) index = i;
        }
    }
    if (index == r->capacity) return nullptr;
    r->cursor = (index + 1) % r->capacity;
    return &r->slots[index];
}

}  // namespace

RbeSnapRing* rbe_snap_ring_create(u32 capacity) {
    if (capacity == 0) capacity = k_snap_ring_default_capacity;
    if (capacity > k_snap_ring_max_capacity) capacity = k_snap_ring_max_capacity;
    // Zeroed memory is the empty state here: used and cursor 0, and a spare with a null buffer.
    auto* r = static_cast<RbeSnapRing*>(std::calloc(1, sizeof(RbeSnapRing)));
    if (!r) return nullptr;
    r->slots = static_cast<RbeSnapSlot*>(std::calloc(capacity, sizeof(RbeSnapSlot)));
    if (!r->slots) {
        std::free(r);
        return nullptr;
    }
    r->capacity = capacity;
    return r;
}

void rbe_snap_ring_destroy(RbeSnapRing* r) {
    if (!r) return;
    rbe_snap_ring_clear(r);
    std::free(r->slots);
    std::free(r);
}

void rbe_snap_ring_clear(RbeSnapRing* r) {
    if (!r) return;
    for (u32 i = 0; i < r->capacity; ++i) free_slot(r->slots[i]);
    free_slot(r->spare);
    r->used = 0;
    r->cursor = 0;
}

u32 rbe_snap_ring_depth(const RbeSnapRing* r) { return r ? r->capacity : 0; }
u32 rbe_snap_ring_count(const RbeSnapRing* r) { return r ? r->used : 0; }
int rbe_snap_ring_has(const RbeSnapRing* r, u32 tick) { return r && find(r, tick) ? 1 : 0; }

int rbe_snap_ring_store(RbeSnapRing* r, u32 tick, u8* data, u64 length) {
    if (!r || !data || length == 0) return 0;
    bool fresh = false;
    RbeSnapSlot* s = choose(r, tick, &fresh);
    if (!s) {
        std::free(data);
        return 0;
    }
    // An empty slot can hold a reserved buffer, so the old pointer is freed whether or not the
    // slot was valid; free accepts null.
    std::free(s->data);
    *s = RbeSnapSlot{1, tick, data, length, length};
    if (fresh) ++r->used;
    return 1;
}

int rbe_snap_ring_save(RbeSnapRing* r, u32 tick, const RbeSnapCodec* codec) {
    if (!r || !codec || !codec->save) return 0;
    u8* data = nullptr;
    u64 length = 0;
    const int ok = codec->save(codec->user, tick, &data, &length);
    if (!ok) return ok;
    // A success with length 0 may still hand over a buffer, which is freed below instead of
    // stored.
    if (data && length) return rbe_snap_ring_store(r, tick, data, length);
    std::free(data);
    return 0;
}

int rbe_snap_ring_capture(RbeSnapRing* r, u32 tick, RbeSnapCaptureFn fn, void* user) {
    if (!r || !fn) return 0;
    RbeSnapSlot& sp = r->spare;
    u64 length = 0;
    // The callback runs before a slot is chosen, so a refused capture evicts nothing. It may
    // replace the spare's pointer and capacity, and on a refusal that buffer stays in the spare
    // for the next attempt.
    const int ok = fn(user, tick, &sp.data, &sp.capacity, &length);
    if (!ok || !sp.data) {
        sp.length = 0;
        if (!sp.data) sp.capacity = 0;
        return 0;
    }
    if (length == 0 || length > sp.capacity) {
        sp.length = 0;
        return 0;
    }
    bool fresh = false;
    RbeSnapSlot* s = choose(r, tick, &fresh);
    if (!s) {
        sp.length = 0;
        return 0;
    }
    // The slot's former buffer becomes the spare. A fresh slot without a reserved buffer leaves
    // the spare null with capacity 0, so the next callback has to allocate.
    u8* old = s->data;
    const u64 old_cap = s->capacity;
    *s = RbeSnapSlot{1, tick, sp.data, length, sp.capacity};
    sp = RbeSnapSlot{0, 0, old, 0, old ? old_cap : 0};
    if (fresh) ++r->used;
    return 1;
}

u32 rbe_snap_ring_reserve(RbeSnapRing* r, u64 bytes) {
    if (!r || bytes == 0) return 0;
    u32 made = 0;
    auto give = [&](RbeSnapSlot& s) {
        if (s.data) return true;
        u8* p = static_cast<u8*>(std::malloc(static_cast<size_t>(bytes)));
        if (!p) return false;
        // One write per page brings it in (a zeroing memset may become a lazy calloc).
        volatile u8* v = p;
        for (u64 at = 0; at < bytes; at += 4096) v[at] = 0;
        // malloc need not return a page boundary, so the stride can miss the last page. With a
        // buffer starting 16 bytes into a page and 8,190 bytes long, the loop writes offsets 0 and
        // 4096, and only this write reaches the third page.
        v[bytes - 1] = 0;
        s.data = p;
        s.capacity = bytes;
        s.length = 0;
        ++made;
        return true;
    };
    // The spare comes first because the next capture writes there, whichever slot it ends up in.
    if (!give(r->spare)) return made;
    for (u32 i = 0; i < r->capacity; ++i)
        if (!r->slots[i].valid && !give(r->slots[i])) break;
    return made;
}

const u8* rbe_snap_ring_peek(const RbeSnapRing* r, u32 tick, u64* out_length) {
    const RbeSnapSlot* s = r ? find(r, tick) : nullptr;
    if (out_length) *out_length = s ? s->length : 0;
    return s ? s->data : nullptr;
}

int rbe_snap_ring_load(const RbeSnapRing* r, u32 tick, const RbeSnapCodec* codec) {
    if (!r || !codec || !codec->load) return 0;
    const RbeSnapSlot* s = find(r, tick);
    if (!s || !s->data || !s->length) return 0;
    return codec->load(codec->user, tick, s->data, s->length);
}

int rbe_snap_ring_drop_tick(RbeSnapRing* r, u32 tick) {
    RbeSnapSlot* s = r ? find(r, tick) : nullptr;
    if (!s) return 0;
    // The buffer is freed, not kept, so a capture landing in this slot later leaves the spare
    // empty.
    free_slot(*s);
    if (r->used) --r->used;
    return 1;
}

u32 rbe_snap_ring_drop_after(RbeSnapRing* r, u32 tick) {
    if (!r) return 0;
    u32 n = 0;
    for (u32 i = 0; i < r->capacity; ++i) {
        if (r->slots[i].valid && r->slots[i].tick > tick) {
            free_slot(r->slots[i]);
            if (r->used) --r->used;
            ++n;
        }
    }
    return n;
}

u32 rbe_snap_ring_oldest_tick(const RbeSnapRing* r) {
    bool any = false;
    u32 t = 0;
    for (u32 i = 0; r && i < r->capacity; ++i) {
        // The flag lets the first valid slot set t; without it the starting 0 would never be
        // undercut.
        if (r->slots[i].valid && (!any || r->slots[i].tick < t)) t = r->slots[i].tick;
        any = any || r->slots[i].valid;
    }
    return t;
}

u32 rbe_snap_ring_newest_tick(const RbeSnapRing* r) {
    u32 t = 0;
    for (u32 i = 0; r && i < r->capacity; ++i)
        if (r->slots[i].valid && r->slots[i].tick > t) t = r->slots[i].tick;
    return t;
}

u32 rbe_snap_ring_ticks_above(const RbeSnapRing* r, u32 tick, u32* out, u32 max) {
    u32 n = 0;
    for (u32 i = 0; r && i < r->capacity; ++i) {
        if (!r->slots[i].valid || r->slots[i].tick <= tick) continue;
        if (out && n < max) out[n] = r->slots[i].tick;
        // Counting goes on past max, so the result can exceed the number written: five ticks above
        // with max 2 returns 5, and two entries are sorted.
        ++n;
    }
    if (out) std::sort(out, out + std::min(n, max), std::greater<u32>());
    return n;
}

namespace {

struct CaptureArgs {
    const CPUState* cpu;
    u32 bios_checksum, entry_pc;
};

// Adapts the container writer to the ring's callback. The writer takes size_t where the ring keeps
// u64, hence the locals copied back afterwards.
int capture(void* user, u32, u8** buffer, u64* capacity, u64* length) {
    const CaptureArgs& a = *static_cast<const CaptureArgs*>(user);
    size_t cap = static_cast<size_t>(*capacity);
    size_t n = 0;
    // The writer reads the state; the copy keeps the caller's own untouched.
    CPUState cpu = *a.cpu;
    const u32 ok = boot_state_capture_raw(&cpu, a.bios_checksum, a.entry_pc, buffer, &cap, &n);
    *capacity = cap;
    *length = n;
    return ok ? 1 : 0;
}

}  // namespace

int psx_capture_ring_save(RbeSnapRing* ring, u32 tick, const CPUState* cpu, u32 bios_checksum, u32 entry_pc) {
    if (!cpu) return 0;
    CaptureArgs args{cpu, bios_checksum, entry_pc};
    return rbe_snap_ring_capture(ring, tick, capture, &args);
}
