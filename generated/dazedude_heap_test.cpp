// The kernel's two heaps: allocate, free, resize and initialise, run generated and interpreted
// from the same state (KernelTest::both), the known cases and a long random sequence checked
// against a model of the free list after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "generated/test/dazedude_test_util.h"

namespace dazedude_heap_test {

namespace {

using namespace dazedude_test;

// Runs the heap routines by entry address against hand-built free lists, then reads the result
// register and the list out of the RAM the run left. The fixed cases write a list with `chain`,
// run it through `call` and read it back with `list`. The random test carries one RAM image from
// step to step and applies each operation to a `Model` as well, so list, sizes and payload must
// agree after every step. A list ends in the address `k_marker`, not in 0; a head of 0 stands for
// a heap that was never initialised.
constexpr u32 k_head0 = 0x6544, k_head1 = 0x6540, k_marker = 0x6538;
constexpr u32 k_ra = 0x1F00;  // the caller's return address: outside the kernel code a run stays in

// Size of the whole block for a request of n bytes: eight bytes of header (link, then size) plus
// n, rounded up to a multiple of 8. So 8 gives 16, 9 gives 24 and 0 still gives 8, a bare header.
// The sum is 32 bits wide: 0xFFFFFFF1 + 15 wraps to 0.
constexpr u32 round8(u32 n) { return (n + 15u) & ~7u; }

// Shared helpers for block lists. Blocks carry addresses from 0x80000000 up, while `Outcome` RAM
// is read by offset, hence the mask 0x1FFFFF: 0x80012000 is read at 0x12000.
class DazeDudeHeap : public KernelTest {
protected:
    // Runs the routine at `entry` with the arguments from the state `setup` leaves; returns the
    // generated run.
    Outcome call(u32 entry, std::vector<u32> args, const std::function<void()>& setup = {}) {
        return both(entry, [&] {
            if (setup) setup();
            // Arguments go in after `setup`, so a setup cannot overwrite them. They start at
            // register 4 (a0); more than four would run on into t0.
            for (size_t i = 0; i < args.size(); ++i) cpu.gpr[4 + i] = args[i];
            cpu.gpr[31] = k_ra;
        }, k_ra);
    }
    // A free list at the head word: the blocks {address, size} in order, linked, marker-ended.
    void chain(u32 head, const std::vector<std::pair<u32, u32>>& blocks) {
        // An empty list still needs its head set to the marker, because 0 would mean an
        // uninitialised heap.
        poke(head, blocks.empty() ? k_marker : blocks[0].first);
        for (size_t i = 0; i < blocks.size(); ++i) {
            poke(blocks[i].first, i + 1 < blocks.size() ? blocks[i + 1].first : k_marker);
            poke(blocks[i].first + 4, blocks[i].second);
        }
    }
    // The list as a run left it.
    static std::vector<std::pair<u32, u32>> list(const Outcome& o, u32 head) {
        std::vector<std::pair<u32, u32>> v;
        // The limit of 1000 blocks ends the walk when a bad link has made the list circular.
        for (u32 b = word(o, head); b != k_marker && v.size() < 1000; b = word(o, b & 0x1FFFFF)) {
            // Checked before the block is read: both header words must lie inside the RAM image.
            // ADD_FAILURE does not leave the function, so the break has to stop the walk.
            if ((b & 0x1FFFFF) + 8 > o.ram.size()) {
                ADD_FAILURE() << "a link out of the compared RAM: 0x" << std::hex << b;
                break;
            }
            v.emplace_back(b, word(o, (b & 0x1FFFFF) + 4));
        }
        return v;
    }
    using Blocks = std::vector<std::pair<u32, u32>>;
};

TEST_F(DazeDudeHeap, InitialiseRoundsTheStartButNotTheSizeAndTheFirstAllocationSplitsTheArea) {
    // The expected sizes fit (size - 1) & ~7: 0x10000 gives 0xFFF8 here, and 0x101 gives 0x100
    // below.
    auto o = call(0x2598, {0x80010000u, 0x10000u});
    EXPECT_EQ(word(o, k_head0), 0x80010000u);
    EXPECT_EQ(word(o, 0x10000), k_marker);
    EXPECT_EQ(word(o, 0x10004), 0xFFF8u);
    // Initialising one heap leaves the other's head at 0.
    EXPECT_EQ(word(o, k_head1), 0u);
    EXPECT_EQ(o.cycles, 12u) << "one block of twelve words";

    // An unaligned start: the block moves up, its size does not shrink (it may reach past the area).
    o = call(0x25E0, {0x80010003u, 0x101u});
    // With these numbers the block runs from 0x80010008 to 0x80010108, four bytes beyond the
    // area's end at 0x80010104.
    EXPECT_EQ(word(o, k_head1), 0x80010008u);
    EXPECT_EQ(word(o, 0x10008), k_marker);
    EXPECT_EQ(word(o, 0x1000C), 0x100u);
    EXPECT_EQ(word(o, k_head0), 0u);

    // A request for 0 bytes takes a block of 8, header only. The pointer returned, 0x80010008, is
    // therefore also the address of the free block that remains, which shrinks from 0xFFF8 to
    // 0xFFF0.
    o = call(0x2580, {0}, [&] { chain(k_head0, {{0x80010000u, 0xFFF8u}}); });
    EXPECT_EQ(o.cpu.gpr[2], 0x80010008u);
    EXPECT_EQ(list(o, k_head0), (Blocks{{0x80010008u, 0xFFF0u}}));
    EXPECT_EQ(word(o, 0x10004), 8u);
}

TEST_F(DazeDudeHeap, AllocationTakesTheBestFitAndStopsAtAnExactOne) {
    struct Case {
        const char* name;
        Blocks before;
        u32 n;
        u32 result;
        Blocks after;
    };
    // Sizes in the lists include the header, while `n` does not. In the first case 9 becomes 24:
    // the 32 fits, the 16 is too small and the 24 is exact, so it leaves the list whole. In the
    // second 16 becomes 24, 32 is a closer fit than 40, and 8 bytes remain at 0x80012118.
    const Case cases[] = {
        {"exact fit taken, the list walk stops there", {{0x80012000u, 32}, {0x80012100u, 16}, {0x80012200u, 24}}, 9,
         0x80012208u, {{0x80012000u, 32}, {0x80012100u, 16}}},
        {"the smallest that fits is split, the rest takes its place", {{0x80012000u, 40}, {0x80012100u, 32}}, 16,
         0x80012108u, {{0x80012000u, 40}, {0x80012118u, 8}}},
        {"the first of two equal fits", {{0x80012000u, 48}, {0x80012100u, 48}}, 20, 0x80012008u,
         {{0x80012020u, 16}, {0x80012100u, 48}}},
        {"an exact fit at the head", {{0x80012000u, 16}, {0x80012100u, 64}}, 8, 0x80012008u, {{0x80012100u, 64}}},
        {"nothing large enough", {{0x80012000u, 16}, {0x80012100u, 24}}, 17, 0, {{0x80012000u, 16}, {0x80012100u, 24}}},
        {"an empty heap", {}, 0, 0, {}},
        {"a size that wraps to 0 fits nothing", {{0x80012000u, 16}}, 0xFFFFFFF1u, 0, {{0x80012000u, 16}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = call(0x2088, {c.n, 0}, [&] { chain(k_head0, c.before); });
        EXPECT_EQ(o.cpu.gpr[2], c.result);
        EXPECT_EQ(list(o, k_head0), c.after);
        // A failed allocation has no block, so there is no size word to look at. Otherwise it sits
        // 4 bytes below the returned pointer and holds the rounded size.
        if (c.result) {
            EXPECT_EQ(word(o, (c.result - 4) & 0x1FFFFF), round8(c.n)) << "the block's size";
        }
        EXPECT_EQ(o.cpu.gpr[11], start_state.gpr[11]) << "t3 kept";
        EXPECT_EQ(o.cpu.gpr[12], start_state.gpr[12]) << "t4 kept";
    }
}

TEST_F(DazeDudeHeap, FreeInsertsInOrderAndMergesWithItsNeighbours) {
    struct Case {
        const char* name;
        Blocks before;
        u32 block, size;
        Blocks after;
    };
    // Blocks touch when address plus size equals the next address. In the third case 0x80012000 +
    // 0x20 is the freed block and 0x80012020 + 0x20 is the next free one, so all three become one
    // of 0x20 + 0x20 + 0x10 = 0x50.
    const Case cases[] = {
        {"below the head, touching it", {{0x80012100u, 0x40u}}, 0x800120C0u, 0x40u, {{0x800120C0u, 0x80u}}},
        {"below the head, apart", {{0x80012100u, 0x40u}}, 0x80012000u, 0x40u, {{0x80012000u, 0x40u}, {0x80012100u, 0x40u}}},
        {"between two, touching both", {{0x80012000u, 0x20u}, {0x80012040u, 0x10u}}, 0x80012020u, 0x20u,
         {{0x80012000u, 0x50u}}},
        {"between two, touching the one before", {{0x80012000u, 0x20u}, {0x80012100u, 0x10u}}, 0x80012020u, 0x20u,
         {{0x80012000u, 0x40u}, {0x80012100u, 0x10u}}},
        {"between two, touching the one after", {{0x80012000u, 0x20u}, {0x80012100u, 0x10u}}, 0x800120E0u, 0x20u,
         {{0x80012000u, 0x20u}, {0x800120E0u, 0x30u}}},
        {"between two, apart", {{0x80012000u, 0x20u}, {0x80012100u, 0x10u}}, 0x80012080u, 0x20u,
         {{0x80012000u, 0x20u}, {0x80012080u, 0x20u}, {0x80012100u, 0x10u}}},
        {"after the last, touching it", {{0x80012000u, 0x20u}}, 0x80012020u, 0x18u, {{0x80012000u, 0x38u}}},
        {"after the last, apart", {{0x80012000u, 0x20u}}, 0x80012100u, 0x18u, {{0x80012000u, 0x20u}, {0x80012100u, 0x18u}}},
        {"into an empty heap", {}, 0x80012100u, 0x18u, {{0x80012100u, 0x18u}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The routine is given the payload pointer, 8 above the block, and no size. The size must
        // therefore already stand in the block's header, as an allocation would have left it.
        const auto o = call(0x2588, {c.block + 8}, [&] {
            chain(k_head0, c.before);
            poke(c.block + 4, c.size);
        });
        EXPECT_EQ(list(o, k_head0), c.after);
        EXPECT_EQ(o.cpu.gpr[9], start_state.gpr[9]) << "t1 kept";
    }
    // A null pointer, and a heap never initialised (head 0): nothing changes.
    for (u32 head : {0x80012100u, 0u}) {
        // The two rounds pair up: a valid list with a null pointer, then a head of 0 with a real
        // pointer.
        const auto o = call(0x2588, {head ? 0u : 0x80012008u}, [&] {
            // Written directly because `chain` would turn an empty list into the marker, and the
            // second round needs a true 0.
            poke(k_head0, head);
            poke(0x80012004u, 0x20);
            if (head) chain(k_head0, {{head, 0x40}});
        });
        EXPECT_EQ(word(o, k_head0), head);
        // The link word of the block is still 0, so it was not put on a list.
        EXPECT_EQ(word(o, 0x12000), 0u);
    }
}

TEST_F(DazeDudeHeap, ResizeWorksInPlaceWhereItCanAndMovesOtherwise) {
    const u32 b = 0x80012000u, p = b + 8;
    // Each word is the seed plus its own offset, so a word copied to the wrong place shows up as
    // well as a missing one.
    auto fill = [&](u32 from, u32 bytes, u32 seed) {
        for (u32 i = 0; i < bytes; i += 4) poke(from + i, seed + i);
    };
    // The same rounded size: the same pointer, nothing touched.
    for (u32 n : {24u, 17u}) {
        // Both 24 and 17 round to 32, the size the block already has.
        const auto o = call(0x2590, {p, n}, [&] {
            poke(b + 4, 32);
            chain(k_head0, {{0x80013000u, 0x100u}});
        });
        EXPECT_EQ(o.cpu.gpr[2], p);
        EXPECT_EQ(list(o, k_head0), (Blocks{{0x80013000u, 0x100u}}));
        EXPECT_EQ(word(o, 0x12004), 32u);
    }
    // Growing into the free block right after it, used up exactly or split.
    for (u32 next_size : {0x20u, 0x40u}) {
        // 0x38 bytes need a block of 0x40, so 0x20 more than it has. A following block of 0x20
        // vanishes from the list; one of 0x40 leaves 0x20 at b + 0x40.
        const auto o = call(0x2590, {p, 0x38}, [&] {
            poke(b + 4, 0x20);
            chain(k_head0, {{0x80011000u, 0x10u}, {b + 0x20, next_size}, {0x80013000u, 0x10u}});
        });
        EXPECT_EQ(o.cpu.gpr[2], p);
        EXPECT_EQ(word(o, 0x12004), 0x40u);
        const Blocks after = next_size == 0x20 ? Blocks{{0x80011000u, 0x10u}, {0x80013000u, 0x10u}}
                                               : Blocks{{0x80011000u, 0x10u}, {b + 0x40, 0x20u}, {0x80013000u, 0x10u}};
        EXPECT_EQ(list(o, k_head0), after);
    }
    // The block below every free block grows into the head.
    {
        // No free block comes before this one, so the head word itself has to be relinked to the
        // remainder at b + 0x40.
        const auto o = call(0x2590, {p, 0x38}, [&] {
            poke(b + 4, 0x20);
            chain(k_head0, {{b + 0x20, 0x30u}});
        });
        EXPECT_EQ(o.cpu.gpr[2], p);
        EXPECT_EQ(list(o, k_head0), (Blocks{{b + 0x40, 0x10u}}));
    }
    // No room after it: moved, the old payload copied, the old block freed.
    {
        // Only 0x18 bytes are filled and compared: the old block of 0x20 less its header. The new
        // block takes 0x40 from the front of the 0x100, and the old one joins the list as the
        // higher address.
        const auto o = call(0x2590, {p, 0x38}, [&] {
            poke(b + 4, 0x20);
            fill(p, 0x18, 0x11110000u);
            chain(k_head0, {{0x80011000u, 0x100u}});
        });
        EXPECT_EQ(o.cpu.gpr[2], 0x80011008u);
        for (u32 i = 0; i < 0x18; i += 4) EXPECT_EQ(word(o, 0x11008 + i), 0x11110000u + i);
        EXPECT_EQ(word(o, 0x11004), 0x40u);
        EXPECT_EQ(list(o, k_head0), (Blocks{{0x80011040u, 0xC0u}, {b, 0x20u}}));
    }
    // Shrinking: the tail is freed and merges with a free block after it.
    {
        // 8 bytes need a block of 0x10, which cuts off 0x30 at b + 0x10; with the free 0x10 behind
        // it that makes 0x40.
        const auto o = call(0x2590, {p, 8}, [&] {
            poke(b + 4, 0x40);
            chain(k_head0, {{0x80011000u, 0x10u}, {b + 0x40, 0x10u}});
        });
        EXPECT_EQ(o.cpu.gpr[2], p);
        EXPECT_EQ(word(o, 0x12004), 0x10u);
        EXPECT_EQ(list(o, k_head0), (Blocks{{0x80011000u, 0x10u}, {b + 0x10, 0x40u}}));
    }
    // An empty heap: shrinking frees the tail, growing fails and leaves the block.
    {
        auto o = call(0x2590, {p, 8}, [&] {
            poke(b + 4, 0x40);
            chain(k_head0, {});
        });
        EXPECT_EQ(o.cpu.gpr[2], p);
        EXPECT_EQ(list(o, k_head0), (Blocks{{b + 0x10, 0x30u}}));
        o = call(0x2590, {p, 0x100}, [&] {
            poke(b + 4, 0x40);
            chain(k_head0, {});
        });
        EXPECT_EQ(o.cpu.gpr[2], 0u);
        // After a failed growth the caller still owns the block, so its size must be unchanged.
        EXPECT_EQ(word(o, 0x12004), 0x40u);
        EXPECT_EQ(word(o, k_head0), k_marker);
    }
    // To 0 bytes: freed, 0; a null pointer: allocated.
    {
        auto o = call(0x2590, {p, 0}, [&] {
            poke(b + 4, 0x20);
            chain(k_head0, {{0x80013000u, 0x10u}});
        });
        EXPECT_EQ(o.cpu.gpr[2], 0u);
        EXPECT_EQ(list(o, k_head0), (Blocks{{b, 0x20u}, {0x80013000u, 0x10u}}));
        o = call(0x2590, {0, 8}, [&] { chain(k_head0, {{0x80013000u, 0x20u}}); });
        EXPECT_EQ(o.cpu.gpr[2], 0x80013008u);
        EXPECT_EQ(list(o, k_head0), (Blocks{{0x80013010u, 0x10u}}));
    }
    // Heap 1: only its head word moves.
    {
        // The other list is filled too, so that a routine working on the wrong head would be
        // noticed.
        const auto o = call(0x25D8, {p, 0x38}, [&] {
            poke(b + 4, 0x20);
            chain(k_head1, {{b + 0x20, 0x30u}});
            chain(k_head0, {{0x80013000u, 0x40u}});
        });
        EXPECT_EQ(o.cpu.gpr[2], p);
        EXPECT_EQ(list(o, k_head1), (Blocks{{b + 0x40, 0x10u}}));
        EXPECT_EQ(list(o, k_head0), (Blocks{{0x80013000u, 0x40u}}));
    }
}

TEST_F(DazeDudeHeap, SelectorOneUsesOnlyTheSecondHead) {
    const auto o = call(0x25C8, {8}, [&] {
        chain(k_head1, {{0x80014000u, 0x40u}});
        chain(k_head0, {{0x80015000u, 0x40u}});
    });
    EXPECT_EQ(o.cpu.gpr[2], 0x80014008u);
    EXPECT_EQ(list(o, k_head1), (Blocks{{0x80014010u, 0x30u}}));
    EXPECT_EQ(list(o, k_head0), (Blocks{{0x80015000u, 0x40u}}));
    // The reverse of the allocation above: 0x10 at 0x80014000 touches the 0x30 behind it, and the
    // list is back to one block of 0x40.
    const auto f = call(0x25D0, {0x80014008u}, [&] {
        chain(k_head1, {{0x80014010u, 0x30u}});
        poke(0x80014004u, 0x10);
        chain(k_head0, {{0x80015000u, 0x40u}});
    });
    EXPECT_EQ(list(f, k_head1), (Blocks{{0x80014000u, 0x40u}}));
    EXPECT_EQ(list(f, k_head0), (Blocks{{0x80015000u, 0x40u}}));
}

// A model of one heap: the free blocks in order and the allocated ones, by the rules of the
// routines; every step of a random sequence is run both ways and compared with it.
struct Model {
    // Sizes in both maps include the header. The map's ordering by address is the order the list
    // in RAM must have.
    std::map<u32, u32> free_blocks;  // address -> size
    std::map<u32, u32> used;         // address -> size

    u32 alloc(u32 n) {
        const u32 size = round8(n);
        u32 best = 0, best_size = 0;
        // Address 0 can stand for "none yet" because no block lies there. The strict comparison
        // keeps the lower address among equal sizes.
        for (auto [a, s] : free_blocks)
            if (s >= size && (best == 0 || s < best_size)) {
                best = a;
                best_size = s;
                // Nothing later can beat an exact fit, so stopping here does not change the
                // choice.
                if (s == size) break;
            }
        if (!best) return 0;
        free_blocks.erase(best);
        if (best_size != size) free_blocks[best + size] = best_size - size;
        used[best] = size;
        return best + 8;
    }
    // `b` is the block address, not the payload pointer, and must be in `used`: `at` throws
    // otherwise.
    void release(u32 b) {
        u32 s = used.at(b);
        used.erase(b);
        // The first free block above `b`; the one before it, if there is one, is the only other
        // possible neighbour.
        auto next = free_blocks.lower_bound(b);
        if (next != free_blocks.begin()) {
            auto prev = std::prev(next);
            if (prev->first + prev->second == b) {
                prev->second += s;
                // Having absorbed the freed block, the one before may now reach the next, which
                // joins three blocks into one.
                if (next != free_blocks.end() && prev->first + prev->second == next->first) {
                    prev->second += next->second;
                    free_blocks.erase(next);
                }
                // The block is already part of its predecessor and must not get an entry of its
                // own.
                return;
            }
        }
        if (next != free_blocks.end() && b + s == next->first) {
            s += next->second;
            free_blocks.erase(next);
        }
        free_blocks[b] = s;
    }
    // The result; `moved` tells the caller to compare the copied bytes.
    u32 resize(u32 p, u32 n, bool* moved) {
        *moved = false;
        if (p == 0) return alloc(n);
        const u32 b = p - 8, old = used.at(b);
        if (n == 0) {
            release(b);
            return 0;
        }
        const u32 want = round8(n);
        if (want == old) return p;
        auto next = free_blocks.upper_bound(b);
        if (want < old) {
            // The tail can only merge upwards, since the part of the block still in use lies
            // directly below it.
            u32 tail = b + want, size = old - want;
            if (next != free_blocks.end() && b + old == next->first) {
                size += next->second;
                free_blocks.erase(next);
            }
            free_blocks[tail] = size;
            used[b] = want;
            return p;
        }
        if (free_blocks.empty()) return 0;
        // Only the difference has to come from the neighbour, which already counts its own header
        // in its size.
        const u32 need = want - old;
        if (next != free_blocks.end() && next->first == b + old && next->second >= need) {
            const u32 size = next->second;
            free_blocks.erase(next);
            if (size != need) free_blocks[b + want] = size - need;
            used[b] = want;
            return p;
        }
        // The new block is taken while the old one is still in use, so the two cannot overlap, and
        // a failure leaves the old one as it was. The old block's space cannot help to satisfy the
        // request.
        const u32 q = alloc(n);
        if (!q) return 0;
        *moved = true;
        release(b);
        return q;
    }
};

TEST_F(DazeDudeHeap, ARandomSequenceOnBothHeapsKeepsTheListsOrderedMergedAndTheBytes) {
    struct Heap {
        u32 head, lo, hi, sel;
        Model m;
    };
    // The two areas meet at 0x80015000, so a free block ending the first can touch one starting
    // the second. They are on different lists and must stay separate.
    Heap heaps[2] = {{k_head0, 0x80012000u, 0x80015000u, 0, {}}, {k_head1, 0x80015000u, 0x80018000u, 1, {}}};
    std::vector<u8> state(0x20000, 0);  // RAM between the steps
    auto restore = [&] {
        u8* ram = memory_get_ram_ptr();
        // These 16 bytes run from the marker at 0x6538 through both head words; the next copy
        // covers both heap areas.
        std::memcpy(ram + 0x6538, state.data() + 0x6538, 16);
        std::memcpy(ram + 0x12000, state.data() + 0x12000, 0x6000);
    };
    auto keep = [&](const Outcome& o) { state = o.ram; };
    // Initialise both areas.
    for (auto& h : heaps) {
        // The extra 1 makes up for the rounding seen in the initialise test: 0x3001 yields a block
        // of 0x3000, the full area, where 0x3000 would yield 0x2FF8.
        const auto o = call(h.sel ? 0x25E0 : 0x2598, {h.lo, h.hi - h.lo + 1}, restore);
        keep(o);
        h.m.free_blocks[h.lo] = h.hi - h.lo;
    }
    // A fixed seed repeats the same sequence every time, so a reported step can be run again.
    std::mt19937 rng(1234);
    std::map<u32, u32> pattern;  // payload -> the first word of its fill
    auto payload_ok = [&](const Heap& h) {
        for (auto [b, size] : h.m.used)
            for (u32 i = 0; i + 8 < size; i += 4) {
                u32 v;
                std::memcpy(&v, state.data() + ((b + 8 + i) & 0x1FFFFF), 4);
                if (v != pattern[b + 8] + i) return false;
            }
        return true;
    };
    auto fill = [&](u32 p, u32 size) {
        // A known payload keeps its seed, so after growing in place the old words stay and the
        // added ones continue the pattern. Otherwise the seed follows from the address: 0x80012008
        // gives 0x5A120080.
        if (!pattern.count(p)) pattern[p] = 0x5A000000u + (p & 0xFFFFF) * 16;
        for (u32 i = 0; i + 8 < size; i += 4) {
            const u32 v = pattern[p] + i;
            // Written to the saved image, not to the machine's RAM; `restore` brings it there for
            // the next step.
            std::memcpy(state.data() + ((p + i) & 0x1FFFFF), &v, 4);
        }
    };
    for (int step = 0; step < 300; ++step) {
        Heap& h = heaps[rng() % 2];
        SCOPED_TRACE(testing::Message() << "step " << step << " heap " << h.sel);
        std::vector<u32> live;
        for (auto [b, s] : h.m.used) live.push_back(b + 8);
        const u32 what = rng() % 3;
        // A third of the draws ask for less than 8 bytes, to exercise the smallest blocks. Sizes
        // stay below 600, so `round8` cannot wrap here.
        const u32 n = (rng() % 3 == 0) ? rng() % 8 : rng() % 600;
        // Each heap's entries are 8 bytes apart: allocate at the base, free at +8, resize at +16,
        // and initialise at +24, as used above.
        const u32 entry_base = h.sel ? 0x25C8 : 0x2580;
        // With nothing allocated there is nothing to free or resize, so the step allocates
        // whatever was drawn.
        if (what == 0 || live.empty()) {
            const u32 want = h.m.alloc(n);
            const auto o = call(entry_base, {n}, restore);
            ASSERT_EQ(o.cpu.gpr[2], want);
            keep(o);
            if (want) fill(want, round8(n));
        } else if (what == 1) {
            const u32 p = live[rng() % live.size()];
            h.m.release(p - 8);
            const auto o = call(entry_base + 8, {p}, restore);
            keep(o);
            pattern.erase(p);
        } else {
            const u32 p = live[rng() % live.size()];
            // Read before the model resizes, which replaces or removes this entry.
            const u32 old = h.m.used.at(p - 8);
            bool moved = false;
            const u32 want = h.m.resize(p, n, &moved);
            const auto o = call(entry_base + 16, {p, n}, restore);
            ASSERT_EQ(o.cpu.gpr[2], want);
            keep(o);
            if (moved) {
                // The old payload's bytes came along, then the new ones get their own fill.
                for (u32 i = 0; i + 8 < old; i += 4) {
                    u32 v;
                    std::memcpy(&v, state.data() + ((want + i) & 0x1FFFFF), 4);
                    ASSERT_EQ(v, pattern[p] + i) << "copied word " << i;
                }
                pattern.erase(p);
            } else if (want == p) {
                // In place, only the part common to both sizes must survive: a shrunk tail gets a
                // free block's header, and grown space has no pattern yet.
                const u32 kept = std::min(old, round8(n));
                for (u32 i = 0; i + 8 < kept; i += 4) {
                    u32 v;
                    std::memcpy(&v, state.data() + ((p + i) & 0x1FFFFF), 4);
                    ASSERT_EQ(v, pattern[p] + i) << "kept word " << i;
                }
            }
            if (want) fill(want, round8(n));
            else pattern.erase(p);
        }
        // The list in RAM is the model's: ascending, merged, apart from every allocated block.
        Outcome now;
        // The image now includes the fill just written, so a payload overlapping a header or a
        // free block would spoil the checks below.
        now.ram = state;
        Blocks expect(h.m.free_blocks.begin(), h.m.free_blocks.end());
        if (expect.empty()) {
            ASSERT_EQ(word(now, h.head), k_marker);
        } else {
            ASSERT_EQ(list(now, h.head), expect);
        }
        // Strictly less: equal would mean two touching free blocks that were not merged.
        for (size_t i = 1; i < expect.size(); ++i) ASSERT_LT(expect[i - 1].first + expect[i - 1].second, expect[i].first);
        for (auto [b, s] : h.m.used) {
            ASSERT_EQ(word(now, (b & 0x1FFFFF) + 4), s);
            // The nearest free block at or above this one must start no earlier than its end.
            auto f = h.m.free_blocks.lower_bound(b);
            if (f != h.m.free_blocks.end()) {
                ASSERT_GE(f->first, b + s);
            }
        }
        // Both heaps are checked although the step used one, so damage to the other's payload is
        // caught in the same step.
        ASSERT_TRUE(payload_ok(heaps[0]));
        ASSERT_TRUE(payload_ok(heaps[1]));
    }
}

}  // namespace

}  // namespace dazedude_heap_test
