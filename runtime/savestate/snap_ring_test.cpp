// The snapshot ring: capacity, slot choice and eviction, same-tick replacement, refused captures,
// dropping, unsigned tick order, and captures that allocate nothing once the ring is full.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/savestate/snap_ring.h"

namespace {

// Writes `bytes` bytes of the tick's low byte, growing the buffer when it is too small; counts
// the allocations it makes. `report` overrides the length reported when not ~0.
struct Writer {
    u64 bytes = 64;
    u64 report = ~0ull;
    int fail = 0;
    int allocations = 0;
};
// Stands in for a real capture. The ring's first spare is null with capacity 0, which realloc
// treats as a plain allocation, so the counter shows exactly when the ring offered too small a
// buffer.
int write_snapshot(void* user, u32 tick, u8** buffer, u64* capacity, u64* length) {
    auto* w = static_cast<Writer*>(user);
    if (w->fail) return 0;
    if (*capacity < w->bytes) {
        *buffer = static_cast<u8*>(std::realloc(*buffer, w->bytes));
        *capacity = w->bytes;
        ++w->allocations;
    }
    std::memset(*buffer, static_cast<int>(tick & 0xFF), w->bytes);
    *length = w->report != ~0ull ? w->report : w->bytes;
    return 1;
}

// Reads the slots directly, so it checks the valid flags and not just the count; sorting removes
// the slot order, which depends on the cursor.
std::vector<u32> ticks(const RbeSnapRing* r) {
    std::vector<u32> t;
    for (u32 i = 0; i < r->capacity; ++i)
        if (r->slots[i].valid) t.push_back(r->slots[i].tick);
    std::sort(t.begin(), t.end());
    return t;
}

// An empty ring answers 0 for both its oldest and newest tick, so those results alone cannot tell
// it from a ring holding tick 0.
TEST(SnapRing, CapacityIsClampedAndANullRingIsEmpty) {
    struct Case {
        u32 asked, got;
    } const cases[] = {{0, 40}, {1, 1}, {512, 512}, {1000, 512}};
    for (const Case& c : cases) {
        RbeSnapRing* r = rbe_snap_ring_create(c.asked);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(rbe_snap_ring_depth(r), c.got) << c.asked;
        EXPECT_EQ(rbe_snap_ring_count(r), 0u);
        EXPECT_EQ(rbe_snap_ring_oldest_tick(r), 0u);
        EXPECT_EQ(rbe_snap_ring_newest_tick(r), 0u);
        rbe_snap_ring_destroy(r);
    }
    Writer w;
    EXPECT_EQ(rbe_snap_ring_capture(nullptr, 1, write_snapshot, &w), 0);
    EXPECT_EQ(rbe_snap_ring_depth(nullptr), 0u);
    EXPECT_EQ(rbe_snap_ring_peek(nullptr, 1, nullptr), nullptr);
    EXPECT_EQ(rbe_snap_ring_drop_after(nullptr, 0), 0u);
    rbe_snap_ring_clear(nullptr);
    rbe_snap_ring_destroy(nullptr);
}

TEST(SnapRing, FullRingEvictsTheSmallestTickAndThenAllocatesNothing) {
    const u32 cap = 8;
    RbeSnapRing* r = rbe_snap_ring_create(cap);
    Writer w;
    // Nine captures into eight slots. Each of the first eight moves its new buffer into an empty
    // slot and leaves the spare null; the ninth allocates once more, evicts tick 1 and gets that
    // buffer back as the spare.
    for (u32 t = 1; t <= cap + 1; ++t) ASSERT_EQ(rbe_snap_ring_capture(r, t, write_snapshot, &w), 1);
    std::vector<u32> want;
    for (u32 t = 2; t <= cap + 1; ++t) want.push_back(t);
    EXPECT_EQ(ticks(r), want);
    EXPECT_EQ(rbe_snap_ring_count(r), cap);
    EXPECT_EQ(w.allocations, static_cast<int>(cap) + 1);  // one per slot and the spare
    // The ring holds 2 to 9 here, so tick 10 takes the place of 2 and 3 becomes the oldest.
    ASSERT_EQ(rbe_snap_ring_capture(r, cap + 2, write_snapshot, &w), 1);
    EXPECT_FALSE(rbe_snap_ring_has(r, 2));
    EXPECT_EQ(rbe_snap_ring_oldest_tick(r), 3u);
    // Ticks 11 to 47 go round the slots several times, each capture writing into the buffer
    // evicted by the one before.
    for (u32 t = cap + 3; t < cap + 40; ++t) ASSERT_EQ(rbe_snap_ring_capture(r, t, write_snapshot, &w), 1);
    EXPECT_EQ(w.allocations, static_cast<int>(cap) + 1);  // the evicted buffers are reused
    u64 n = 0;
    const u8* p = rbe_snap_ring_peek(r, cap + 39, &n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(n, 64u);
    // The writer fills with the tick's low byte, so the last byte being 47 shows that the swap put
    // the right buffer under the tick.
    EXPECT_EQ(p[63], static_cast<u8>(cap + 39));
    // A larger snapshot grows one buffer.
    w.bytes = 128;
    ASSERT_EQ(rbe_snap_ring_capture(r, 1000, write_snapshot, &w), 1);
    // Only the spare is grown, from 64 to 128 bytes; the slots keep their smaller buffers until
    // those come round as the spare.
    EXPECT_EQ(w.allocations, static_cast<int>(cap) + 2);
    rbe_snap_ring_destroy(r);
}

// A ring reserved up front captures without allocating from its first snapshot on; only the
// empty slots (and the spare) are given buffers, and a larger snapshot still grows one.
TEST(SnapRing, AReservedRingAllocatesNothingFromTheFirstCapture) {
    EXPECT_EQ(rbe_snap_ring_reserve(nullptr, 64), 0u);
    const u32 cap = 8;
    RbeSnapRing* r = rbe_snap_ring_create(cap);
    EXPECT_EQ(rbe_snap_ring_reserve(r, 0), 0u);
    Writer w;
    // This capture moves its buffer into slot 0 and leaves the spare without one, so the reserve
    // below makes seven buffers for the slots and one for the spare, eight in all.
    ASSERT_EQ(rbe_snap_ring_capture(r, 1, write_snapshot, &w), 1);
    ASSERT_EQ(w.allocations, 1);
    EXPECT_EQ(rbe_snap_ring_reserve(r, 64), cap) << "the spare and the seven empty slots";
    EXPECT_EQ(rbe_snap_ring_reserve(r, 64), 0u) << "nothing is left without a buffer";
    EXPECT_EQ(rbe_snap_ring_count(r), 1u) << "a reserved slot holds no snapshot";
    // Reserved slots still carry tick 0, so a lookup that ignored the valid flag would find one
    // here.
    EXPECT_FALSE(rbe_snap_ring_has(r, 0));
    // Ticks 2 to 8 fill the empty slots, each swap handing that slot's reserved buffer to the
    // spare. Ticks 9 to 24 then evict, which leaves 17 to 24.
    for (u32 t = 2; t <= 3 * cap; ++t) ASSERT_EQ(rbe_snap_ring_capture(r, t, write_snapshot, &w), 1);
    EXPECT_EQ(w.allocations, 1);
    std::vector<u32> want;
    for (u32 t = 2 * cap + 1; t <= 3 * cap; ++t) want.push_back(t);
    EXPECT_EQ(ticks(r), want);
    u64 n = 0;
    const u8* p = rbe_snap_ring_peek(r, 3 * cap, &n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(n, 64u);
    EXPECT_EQ(p[0], static_cast<u8>(3 * cap));
    w.bytes = 128;
    ASSERT_EQ(rbe_snap_ring_capture(r, 1000, write_snapshot, &w), 1);
    EXPECT_EQ(w.allocations, 2);
    // Dropped and cleared slots are empty again.
    EXPECT_EQ(rbe_snap_ring_drop_after(r, 0), cap);
    EXPECT_EQ(rbe_snap_ring_count(r), 0u);
    rbe_snap_ring_clear(r);
    // Clearing freed the spare as well, so all eight slots and the spare need a buffer again:
    // nine.
    EXPECT_EQ(rbe_snap_ring_reserve(r, 32), cap + 1);
    rbe_snap_ring_destroy(r);
}

TEST(SnapRing, SameTickReplacesAndRefusedCapturesStoreNothing) {
    RbeSnapRing* r = rbe_snap_ring_create(4);
    Writer w;
    ASSERT_EQ(rbe_snap_ring_capture(r, 7, write_snapshot, &w), 1);
    // The 64-byte buffer went into the slot, so this capture allocates 32 bytes. The swap then
    // makes the 64-byte buffer the spare that the refused captures below write into.
    w.bytes = 32;
    ASSERT_EQ(rbe_snap_ring_capture(r, 7, write_snapshot, &w), 1);
    EXPECT_EQ(rbe_snap_ring_count(r), 1u);
    u64 n = 0;
    rbe_snap_ring_peek(r, 7, &n);
    EXPECT_EQ(n, 32u);

    struct Case {
        const char* what;
        u64 report;
        int fail;
    } const cases[] = {{"length 0", 0, 0}, {"longer than the buffer", 1u << 20, 0}, {"a failure", ~0ull, 1}};
    for (const Case& c : cases) {
        // The second case reports 1,048,576 bytes against a spare of 64, which the ring must
        // refuse or a later reader would run past the buffer. The third keeps the normal length
        // and fails in the callback itself.
        w.report = c.report;
        w.fail = c.fail;
        EXPECT_EQ(rbe_snap_ring_capture(r, 9, write_snapshot, &w), 0) << c.what;
        EXPECT_FALSE(rbe_snap_ring_has(r, 9)) << c.what;
        EXPECT_EQ(rbe_snap_ring_count(r), 1u) << c.what;
        EXPECT_EQ(r->spare.length, 0u) << c.what;
    }
    rbe_snap_ring_destroy(r);
}

TEST(SnapRing, DropsStoresAndUnsignedOrder) {
    RbeSnapRing* r = rbe_snap_ring_create(16);
    Writer w;
    // The ticks lie on both sides of the sign bit. A signed comparison would take 0x80000000 and
    // 0xFFFFFFF0 as negative and name one of them the oldest instead of 5.
    for (u32 t : {5u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFF0u, 12u, 9u}) rbe_snap_ring_capture(r, t, write_snapshot, &w);
    EXPECT_EQ(rbe_snap_ring_oldest_tick(r), 5u);
    EXPECT_EQ(rbe_snap_ring_newest_tick(r), 0xFFFFFFF0u);
    EXPECT_EQ(rbe_snap_ring_drop_after(r, 0x7FFFFFFFu), 2u);  // 0x80000000 and 0xFFFFFFF0
    EXPECT_EQ(rbe_snap_ring_newest_tick(r), 0x7FFFFFFFu);
    EXPECT_EQ(rbe_snap_ring_count(r), 4u);
    // Of the four left, 12 and 0x7FFFFFFF lie above 9; the tick equal to the bound stays.
    EXPECT_EQ(rbe_snap_ring_drop_after(r, 9), 2u);
    EXPECT_EQ(ticks(r), (std::vector<u32>{5, 9}));
    EXPECT_EQ(rbe_snap_ring_drop_tick(r, 9), 1);
    EXPECT_EQ(rbe_snap_ring_drop_tick(r, 9), 0);
    EXPECT_EQ(rbe_snap_ring_count(r), 1u);

    // Store takes the buffer; refusals leave it with the caller.
    u8* b = static_cast<u8*>(std::malloc(3));
    EXPECT_EQ(rbe_snap_ring_store(r, 20, b, 0), 0);
    EXPECT_EQ(rbe_snap_ring_store(r, 20, nullptr, 3), 0);
    EXPECT_EQ(rbe_snap_ring_store(r, 20, b, 3), 1);
    EXPECT_TRUE(rbe_snap_ring_has(r, 20));
    RbeSnapCodec codec{nullptr, nullptr,
                       [](void*, u32 tick, const u8*, u64 length) { return static_cast<int>(tick + length); }};
    // The callback returns tick plus length, so 20 + 3 = 23 shows that both reached it and that
    // its result is passed back unchanged.
    EXPECT_EQ(rbe_snap_ring_load(r, 20, &codec), 23);
    EXPECT_EQ(rbe_snap_ring_load(r, 21, &codec), 0);
    codec.save = [](void*, u32, u8** out, u64* n) {
        *out = static_cast<u8*>(std::malloc(5));
        *n = 5;
        return 1;
    };
    EXPECT_EQ(rbe_snap_ring_save(r, 30, &codec), 1);
    EXPECT_TRUE(rbe_snap_ring_has(r, 30));
    // The unary plus turns each captureless lambda into a plain function pointer; without it the
    // two would have different types and the list could not be deduced. One callback fails, the
    // other claims success but leaves the buffer null.
    for (auto save : {+[](void*, u32, u8**, u64*) { return 0; }, +[](void*, u32, u8**, u64* n) {
             *n = 4;  // success without a buffer
             return 1;
         }}) {
        codec.save = save;
        EXPECT_EQ(rbe_snap_ring_save(r, 31, &codec), 0);
        EXPECT_FALSE(rbe_snap_ring_has(r, 31));
    }

    // Clear keeps the capacity; the next capture makes a fresh spare.
    rbe_snap_ring_clear(r);
    EXPECT_EQ(rbe_snap_ring_depth(r), 16u);
    EXPECT_EQ(rbe_snap_ring_count(r), 0u);
    // The writer's counter runs over the whole test, so the check compares with its value just
    // before the capture.
    const int before = w.allocations;
    EXPECT_EQ(rbe_snap_ring_capture(r, 1, write_snapshot, &w), 1);
    EXPECT_EQ(w.allocations, before + 1);
    rbe_snap_ring_destroy(r);
}

}  // namespace
