// The guest heap (set-up, re-initialisation, allocation, zero-filled allocation, release) run
// generated and interpreted: the descriptions' cases, SR kept and the interrupt its restore
// enables taken under precise slicing, and random sequences against a host model of the circular
// first-fit list with merging. The print routine is stood in and logs its arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "generated/game/test/call_log_util.h"
#include "generated/game/test/game_test_util.h"
#include "runtime/bus/cycles.h"
#include "runtime/cpu/interp.h"
#include "runtime/bus/irq.h"
#include "runtime/devices/timers.h"

namespace game_guest_heap_test {

namespace {

using game_test::Snapshot;

constexpr u32 k_reinit = 0x80038190u, k_setup = 0x800381B8u, k_alloc = 0x80038288u, k_core = 0x800382ACu;
constexpr u32 k_calloc = 0x80038438u, k_calloc_core = 0x8003845Cu, k_free = 0x800384DCu;
constexpr u32 k_print = 0x80017398u;
constexpr u32 k_gp = 0x8003739Cu, k_sp = 0x801FFF00u;
constexpr u32 k_sum = 0xB562439Fu;
// The heap's words.
constexpr u32 k_rover = 0x8003B4B0u, k_first = 0x8003B4B4u, k_end = 0x8003B4B8u, k_arg_base = 0x8003B5C0u,
              k_arg_size = 0x8003B5C4u, k_peak = 0x8003B5C8u, k_size = 0x8003B5D0u, k_base = 0x8003B5D8u,
              k_serial = 0x8003B5E0u, k_in_use = 0x8003B5E8u, k_lowest = 0x8003B5F0u, k_free_units = 0x8003B5F8u;
const call_log::Log k_log{0x800F0000u, 0x800F8000u};
// The messages.
constexpr u32 k_msg_setup = 0x800376F8u, k_msg_start = 0x80037760u, k_format = 0x8003B4C0u;
constexpr u32 k_msg_header = 0x80037780u, k_msg_next = 0x800377C0u, k_msg_unused = 0x800377F4u;
// A small heap of the tests, away from the stack and the logs.
constexpr u32 k_heap = 0x80100004u, k_heap_size = 0x3000u;
constexpr u32 k_start = 0x80100010u, k_units = k_heap_size / 16 - 2;

u32 check_word(u32 w0, u32 w1, u32 w2) { return k_sum - (w0 + w1 + w2); }

// A print as the stand-in saw it: the format and its first two arguments.
struct Print {
    u32 format, a1, a2;
    bool operator==(const Print&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Print& p) {
    return o << std::hex << "{" << p.format << " " << p.a1 << " " << p.a2 << "}";
}
std::vector<Print> prints(const game_test::Snapshot& s) {
    std::vector<Print> v;
    for (const call_log::Call& c : k_log.calls(s)) v.push_back({c.a0, c.a1, c.a2});
    return v;
}

// The host model: free blocks by address (the list's circular order), blocks in use, the words.
struct Model {
    struct Used {
        u32 units, tag, w2;
    };
    std::map<u32, u32> free;
    std::map<u32, Used> used;
    u32 first = 0, end = 0, rover = 0, serial = 0, in_use = 0, free_units = 0, peak = 0, lowest = 0;

    u32 next(u32 b) const {
        auto it = free.upper_bound(b);
        return it == free.end() ? free.begin()->first : it->first;
    }
    void setup(u32 base, u32 size) {
        free.clear();
        used.clear();
        first = (base + 15) & ~15u;
        const u32 units = (size >> 4) - 2;
        free[first] = units;
        end = first + units * 16;
        rover = first;
        serial = 0x10000;
        in_use = peak = 0;
        free_units = lowest = units;
    }
    u32 alloc(u32 size, u32 tag, u32 flags) {
        if (size == 0) return 0;
        const u32 need = ((size + 15) >> 4) + 1;
        u32 t0 = rover, a3 = next(rover);
        while (free.at(a3) < need) {
            if (a3 == rover) return 0;
            t0 = a3;
            a3 = next(a3);
        }
        u32 block = a3;
        if (free.at(a3) == need) {
            if (t0 == a3) return 0;
            free.erase(a3);
        } else {
            free[a3] -= need;
            block = a3 + free[a3] * 16;
        }
        rover = t0;
        used[block] = {need, tag, 0x80000000u | flags | serial};
        free_units -= need;
        in_use += need;
        if (static_cast<i32>(peak) < static_cast<i32>(in_use)) peak = in_use;
        if (static_cast<i32>(free_units) < static_cast<i32>(lowest)) lowest = free_units;
        serial += 0x10000;
        return block + 16;
    }
    void release(u32 payload) {
        const u32 h = payload - 16;
        u32 s = used.at(h).units;
        used.erase(h);
        free_units += s;
        in_use -= s;
        auto below = free.lower_bound(h);
        u32 p = below == free.begin() ? free.rbegin()->first : std::prev(below)->first;
        const u32 q = next(p);
        if (h + s * 16 == q) {
            s += free.at(q);
            free.erase(q);
            if (q == p) p = h;
        }
        free[h] = s;
        if (p != h && p + free.at(p) * 16 == h) {
            free[p] += s;
            free.erase(h);
        }
        rover = p;
    }
};

class GuestHeap : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        stand_in(k_print, [](CPUState& c) { k_log.record(k_print, 0, c); });
    }

    // One call of a heap routine on the machine as it is.
    u32 call(bool generated, u32 entry, u32 a0, u32 a1 = 0, u32 a2 = 0, u32 a3 = 0) {
        cpu.gpr[4] = a0;
        cpu.gpr[5] = a1;
        cpu.gpr[6] = a2;
        cpu.gpr[7] = a3;
        cpu.gpr[28] = k_gp;
        cpu.gpr[29] = k_sp;
        cpu.gpr[31] = k_return;
        u32 loads = 0;
        EXPECT_EQ(advance(generated, entry, k_return, loads), k_return);
        return cpu.gpr[2];
    }
    // The case's registers for a routine run by both().
    void args(u32 a0, u32 a1 = 0, u32 a2 = 0, u32 a3 = 0) {
        cpu.gpr[4] = a0;
        cpu.gpr[5] = a1;
        cpu.gpr[6] = a2;
        cpu.gpr[7] = a3;
        cpu.gpr[28] = k_gp;
    }
    // Forgets the log of a set-up made before the case.
    static void clear_log() { psx_write_word(k_log.log, 0); }

    // The test heap set up by the routine itself, its memory first filled with a pattern.
    void heap_set_up(u32 base = k_heap, u32 size = k_heap_size) {
        for (u32 a = base & ~3u; a < base + size; a += 4) psx_write_word(a, 0xEEEEEEEEu);
        call(true, k_setup, base, size);
        clear_log();
    }

    static u32 w(const Snapshot& s, u32 a) { return word(s, a); }
    // The machine's word (outside a snapshot).
    static u32 m(u32 a) { return psx_read_word(a); }

    // Guest memory and the words against the model: every header it knows, the end block, the
    // counts, the rover, the serial; and the units add up.
    void expect_model(const Model& mo, u32 total) {
        for (const auto& [b, units] : mo.free) {
            SCOPED_TRACE(testing::Message() << std::hex << "free block 0x" << b);
            const u32 n = mo.next(b);
            ASSERT_EQ(m(b), units);
            ASSERT_EQ(m(b + 4), n);
            ASSERT_EQ(m(b + 8), 0u);
            ASSERT_EQ(m(b + 12), check_word(units, n, 0));
        }
        for (const auto& [b, u] : mo.used) {
            SCOPED_TRACE(testing::Message() << std::hex << "block in use 0x" << b);
            ASSERT_EQ(m(b), u.units);
            ASSERT_EQ(m(b + 4), u.tag);
            ASSERT_EQ(m(b + 8), u.w2);
            ASSERT_EQ(m(b + 12), check_word(u.units, u.tag, u.w2));
        }
        ASSERT_EQ(m(mo.end) + m(mo.end + 4) + m(mo.end + 8) + m(mo.end + 12), k_sum) << "the end block";
        ASSERT_EQ(m(k_rover), mo.rover) << "rover";
        ASSERT_EQ(m(k_serial), mo.serial);
        ASSERT_EQ(m(k_in_use), mo.in_use);
        ASSERT_EQ(m(k_free_units), mo.free_units);
        ASSERT_EQ(m(k_peak), mo.peak);
        ASSERT_EQ(m(k_lowest), mo.lowest);
        ASSERT_EQ(m(k_in_use) + m(k_free_units), total) << "free and in-use units stay constant";
    }
};

TEST_F(GuestHeap, SetUpLaysOutTheFirstAndTheEndBlock) {
    struct Case {
        u32 base, size, start;
    } const cases[] = {
        {0x800CC3A4u, 0x00130C58u, 0x800CC3B0u},  // the start-up's: the kept base + 4, rounded up
        {0x800CC3A0u, 0x00130C58u, 0x800CC3A0u},  // the loop's: used as it is, 16 bytes lower
        {0x80100001u, 0x00000035u, 0x80100010u},  // a size whose low bits count for nothing
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "base 0x" << k.base);
        const Snapshot g = both(k_setup, [&] { args(k.base, k.size); });
        const u32 units = (k.size >> 4) - 2, end = k.start + 16 * units;
        EXPECT_EQ(w(g, k.start), units);
        EXPECT_EQ(w(g, k.start + 4), k.start) << "the only free block, linked to itself";
        EXPECT_EQ(w(g, k.start + 8), 0u);
        EXPECT_EQ(w(g, k.start + 12), check_word(units, k.start, 0));
        EXPECT_EQ(w(g, end), 0u);
        EXPECT_EQ(w(g, end + 4), k.start);
        EXPECT_EQ(w(g, end + 8), 0u);
        EXPECT_EQ(w(g, end + 12), k_sum - k.start);
        EXPECT_LE(end + 16, k.base + k.size) << "the heap stays inside its memory";
        EXPECT_EQ(w(g, k_rover), k.start);
        EXPECT_EQ(w(g, k_first), k.start);
        EXPECT_EQ(w(g, k_end), end);
        EXPECT_EQ(w(g, k_arg_base), k.base);
        EXPECT_EQ(w(g, k_arg_size), k.size);
        EXPECT_EQ(w(g, k_base), k.base);
        EXPECT_EQ(w(g, k_size), k.size);
        EXPECT_EQ(w(g, k_free_units), units);
        EXPECT_EQ(w(g, k_lowest), units);
        EXPECT_EQ(w(g, k_in_use), 0u);
        EXPECT_EQ(w(g, k_peak), 0u);
        EXPECT_EQ(w(g, k_serial), 0x10000u);
        EXPECT_EQ(prints(g), (std::vector<Print>{{k_msg_setup, k.base, k.size}, {k_msg_start, k.start, k_sum - k.start}}));
        EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u);
        EXPECT_EQ(g.cpu.gpr[16], 0x00100000u + 0x1000u) << "s0 kept";
    }
}

TEST_F(GuestHeap, ReInitialisationForgetsEveryBlockAndStartsTheSerialAgain) {
    const Snapshot g = both(k_reinit, [&] {
        heap_set_up();
        call(true, k_alloc, 0x100);
        call(true, k_alloc, 0x40);
        clear_log();
    });
    EXPECT_EQ(w(g, k_start), k_units);
    EXPECT_EQ(w(g, k_start + 4), k_start);
    EXPECT_EQ(w(g, k_rover), k_start);
    EXPECT_EQ(w(g, k_serial), 0x10000u);
    EXPECT_EQ(w(g, k_in_use), 0u);
    EXPECT_EQ(k_log.routines(g), (std::vector<u32>{k_print, k_print}));
    // The next allocation takes the top of the first block again.
    call(true, k_reinit, 0);
    call(true, k_alloc, 0x100);
    EXPECT_EQ(m(k_start), k_units - 0x11);
}

TEST_F(GuestHeap, AllocationTakesTheTopOfTheFirstFitWithItsHeader) {
    struct Case {
        u32 size, units;  // units 0: the request fails
    } const cases[] = {
        {0x100, 0x11}, {1, 2}, {16, 2}, {17, 3},
        {(k_units - 2) * 16, k_units - 1},  // leaves a bare header at the start
        {(k_units - 1) * 16, 0},           // the only block would go whole
        {k_units * 16, 0},                 // too large
        {0xFFFFFFF8u, 1},                  // the rounding wraps: one unit, the header alone
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "size 0x" << k.size);
        const Snapshot g = both(k_alloc, [&] {
            heap_set_up();
            args(k.size);
        });
        if (k.units == 0) {
            EXPECT_EQ(g.cpu.gpr[2], 0u);
            EXPECT_EQ(w(g, k_start), k_units) << "nothing changed";
            EXPECT_EQ(w(g, k_serial), 0x10000u);
            EXPECT_EQ(w(g, k_free_units), k_units);
            continue;
        }
        const u32 left = k_units - k.units, block = k_start + 16 * left;
        EXPECT_EQ(g.cpu.gpr[2], block + 16);
        EXPECT_EQ(w(g, k_start), left);
        EXPECT_EQ(w(g, k_start + 12), check_word(left, k_start, 0));
        EXPECT_EQ(w(g, block), k.units);
        EXPECT_EQ(w(g, block + 4), 0u) << "tag";
        EXPECT_EQ(w(g, block + 8), 0x80010000u);
        EXPECT_EQ(w(g, block + 12), check_word(k.units, 0, 0x80010000u));
        EXPECT_EQ(w(g, k_free_units), left);
        EXPECT_EQ(w(g, k_lowest), left);
        EXPECT_EQ(w(g, k_in_use), k.units);
        EXPECT_EQ(w(g, k_peak), k.units);
        EXPECT_EQ(w(g, k_serial), 0x20000u);
        EXPECT_EQ(w(g, k_rover), k_start);
    }
    // Size 0 returns before SR is touched.
    const Snapshot zero = both(k_alloc, [&] {
        heap_set_up();
        args(0);
        cpu.cop0[PSX_COP0_SR] = 0x401;
    });
    EXPECT_EQ(zero.cpu.gpr[2], 0u);
    EXPECT_EQ(w(zero, k_serial), 0x10000u);
}

TEST_F(GuestHeap, ASearchThatFindsNothingVisitsEveryBlockAndKeepsTheRover) {
    u32 rover = 0;
    const Snapshot g = both(k_core, [&] {
        heap_set_up();
        std::vector<u32> p;
        for (int i = 0; i < 6; ++i) p.push_back(call(true, k_alloc, 0x40));
        call(true, k_free, p[1]);
        call(true, k_free, p[3]);
        rover = m(k_rover);
        clear_log();
        args(k_units * 16, 0x1234u, 0x5u);
    });
    EXPECT_EQ(g.cpu.gpr[2], 0u);
    EXPECT_EQ(w(g, k_rover), rover);
    EXPECT_EQ(g.cpu.gpr[29], 0x801FFF00u) << "the SR word popped again";
}

TEST_F(GuestHeap, ZeroFilledAllocationClearsTheWholePayload) {
    struct Case {
        u32 count, size, units;  // units 0: the result is 0 and the heap untouched
    } const cases[] = {
        {3, 10, 3}, {5, 1, 2}, {0, 10, 0}, {10, 0, 0}, {0x10000u, 0x10000u, 0}, {0x10001u, 0x10000u, 0x1001u},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.count << " x " << k.size);
        const u32 start = 0x80120010u, big = 0x20000u;
        const Snapshot g = both(k_calloc_core, [&] {
            heap_set_up(start - 0xC, big);
            args(k.count, k.size, 0xABCDu, 0x40u);
        });
        const u32 units = (big >> 4) - 2;
        if (k.units == 0) {
            EXPECT_EQ(g.cpu.gpr[2], 0u);
            EXPECT_EQ(w(g, start), units);
            EXPECT_EQ(w(g, k_serial), 0x10000u);
            continue;
        }
        const u32 block = start + 16 * (units - k.units);
        ASSERT_EQ(g.cpu.gpr[2], block + 16);
        EXPECT_EQ(w(g, block), k.units);
        EXPECT_EQ(w(g, block + 4), 0xABCDu) << "tag";
        EXPECT_EQ(w(g, block + 8), 0x80010040u) << "flags";
        for (u32 a = block + 16; a < block + 16 * k.units; a += 4) ASSERT_EQ(w(g, a), 0u) << std::hex << a;
        EXPECT_EQ(w(g, block + 16 * k.units), 0u) << "the end block's size: nothing past the block";
        EXPECT_EQ(w(g, block + 12), check_word(k.units, 0xABCDu, 0x80010040u)) << "the header is not cleared";
    }
    // The plain entry passes tag and flags 0.
    const Snapshot plain = both(k_calloc, [&] {
        heap_set_up();
        args(3, 10);
    });
    const u32 block = k_start + 16 * (k_units - 3);
    EXPECT_EQ(plain.cpu.gpr[2], block + 16);
    EXPECT_EQ(w(plain, block + 4), 0u);
    EXPECT_EQ(w(plain, block + 8), 0x80010000u);
}

// Releases into the list's shapes the description names, each against the model. A case's
// set-up allocates (a), releases (f) and takes the lowest free block whole (whole), the model
// alongside; blocks come from the top, so the first allocated is the highest.
struct Shape {
    Model mo;
    std::vector<u32> p;
    std::function<u32(u32)> guest_alloc;
    std::function<void(u32)> guest_free;
    void a(u32 size) {
        const u32 got = guest_alloc(size);
        ASSERT_EQ(got, mo.alloc(size, 0, 0));
        p.push_back(got);
    }
    void f(int i) {
        guest_free(p[i]);
        mo.release(p[i]);
    }
    void whole() { a((mo.free.begin()->second - 1) * 16); }
};

TEST_F(GuestHeap, ReleaseLinksAndMergesInAddressOrder) {
    struct Case {
        const char* what;
        std::function<void(Shape&)> shape;
        int released;
        u32 free_blocks;  // after the release
    } const cases[] = {
        {"into a one-block list, directly below it: one block, linked to itself",
         [](Shape& s) { s.a(0x40), s.a(0x40), s.f(0), s.whole(); }, 1, 1},
        {"into a one-block list, touching nothing", [](Shape& s) { s.a(0x40), s.a(0x40); }, 0, 2},
        {"below the lowest free block", [](Shape& s) { s.a(0x40), s.a(0x50), s.a(0x60), s.a(0x70), s.a(0x80), s.f(0), s.f(2), s.whole(); }, 4, 3},
        {"above the highest free block", [](Shape& s) { s.a(0x40), s.a(0x50), s.a(0x60), s.a(0x70), s.f(2); }, 0, 3},
        {"between two touching free neighbours", [](Shape& s) { s.a(0x40), s.a(0x50), s.a(0x60), s.a(0x70), s.f(1), s.f(3); }, 2, 1},
        {"touching the free block above only", [](Shape& s) { s.a(0x40), s.a(0x50), s.a(0x60), s.f(0); }, 1, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Shape sh;
        sh.guest_alloc = [this](u32 size) { return call(true, k_alloc, size); };
        sh.guest_free = [this](u32 p) { call(true, k_free, p); };
        const Snapshot g = both(k_free, [&] {
            heap_set_up();
            sh = Shape{Model{}, {}, sh.guest_alloc, sh.guest_free};
            sh.mo.setup(k_heap, k_heap_size);
            k.shape(sh);
            clear_log();
            args(sh.p[k.released]);
        });
        sh.mo.release(sh.p[k.released]);
        EXPECT_TRUE(k_log.calls(g).empty()) << "no message";
        EXPECT_EQ(sh.mo.free.size(), k.free_blocks);
        EXPECT_EQ(w(g, sh.p[k.released] - 16 + 8), 0u) << "word 2 of the released header";
        // The model's view of the run's RAM.
        std::memcpy(memory_get_ram_ptr(), g.ram.data(), g.ram.size());
        expect_model(sh.mo, k_units);
    }
}

TEST_F(GuestHeap, ADamagedHeaderOrABlockNotInUsePrintsItsMessageAndChangesNothing) {
    struct Case {
        const char* what;
        u32 message;
        std::function<void(const std::vector<u32>&)> spoil;
        int released;
    } const cases[] = {
        {"damaged header", k_msg_header, [](const std::vector<u32>& p) { psx_write_word(p[1] - 12, 0x1234u); }, 1},
        {"damaged header behind", k_msg_next, [](const std::vector<u32>& p) { psx_write_word(p[0] - 4, 0u); }, 1},
        {"released twice", k_msg_unused, [this](const std::vector<u32>& p) { call(true, k_free, p[1]); }, 1},
        {"the first block's remainder", k_msg_unused, [](const std::vector<u32>&) {}, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Snapshot g = both(k_free, [&] {
            heap_set_up();
            std::vector<u32> p;
            for (int i = 0; i < 3; ++i) p.push_back(call(true, k_alloc, 0x30));
            k.spoil(p);
            clear_log();
            args(k.released < 0 ? k_start + 16 : p[k.released]);
            cpu.cop0[PSX_COP0_SR] = 0x401;
        });
        const std::vector<Print> p = prints(g);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].format, k_format);
        EXPECT_EQ(p[0].a1, k.message);
        EXPECT_EQ(g.cpu.cop0[PSX_COP0_SR], 0x401u) << "SR restored before the print";
        for (u32 a = 0x80100000u; a < 0x80104000u; a += 4) ASSERT_EQ(w(g, a), m(a)) << std::hex << a;
        for (u32 a = k_rover; a < 0x8003B600u; a += 4) ASSERT_EQ(w(g, a), m(a)) << std::hex << a;
    }
}

TEST_F(GuestHeap, EveryRoutineLeavesSrAsItFoundIt) {
    struct Case {
        const char* what;
        u32 entry, a0, a1;
        bool allocate_first;
    } const cases[] = {
        {"allocation", k_alloc, 0x40, 0, false},       {"failed allocation", k_alloc, 0x100000, 0, false},
        {"allocation of 0", k_alloc, 0, 0, false},     {"zero-filled", k_calloc, 4, 4, false},
        {"release", k_free, 0, 0, true},               {"refused release", k_free, k_start + 16, 0, false},
        {"set-up", k_setup, k_heap, k_heap_size, false}, {"re-initialisation", k_reinit, 0, 0, false},
    };
    for (const Case& k : cases)
        for (u32 sr : {0x00000000u, 0x00000401u, 0x40000400u, 0x1040FF01u}) {
            SCOPED_TRACE(testing::Message() << k.what << std::hex << ", SR 0x" << sr);
            const Snapshot g = both(k.entry, [&] {
                heap_set_up();
                const u32 p = k.allocate_first ? call(true, k_alloc, 0x40) : k.a0;
                args(p, k.a1);
                cpu.cop0[PSX_COP0_SR] = sr;
            });
            EXPECT_EQ(g.cpu.cop0[PSX_COP0_SR], sr);
        }
}

// Root counter 2 raises its interrupt while the heap has it masked; the restore of SR enables it.
// With precise slicing the block that writes SR runs instruction by instruction, so it is taken
// right after the MTC0, generated as interpreted; without, at the block's end.
class GuestHeapInterrupt : public GuestHeap {
protected:
    static constexpr u32 k_record = 0x800E0000u;  // the handler's EPC and count
    static constexpr u32 k_after_restore = 0x80038424u;

    void SetUp() override {
        GuestHeap::SetUp();
        devices_.timers_read = timers_read;
        devices_.timers_write = timers_write;
        timing_ = dazedude_test::k_still_devices;
        timing_.timers_query = timers_cycles_to_irq;
        timing_.timers_step = timers_advance;
        psx_cycles_set_device_timing(&timing_);
    }
    void TearDown() override {
        g_psx_precise_slice = 0;
        GuestHeap::TearDown();
    }

    // Many small free blocks, then a request none fits: a long search with interrupts masked,
    // the counter's target inside it.
    void set_up_case() {
        heap_set_up();
        std::vector<u32> p;
        for (int i = 0; i < 60; ++i) p.push_back(call(true, k_alloc, 0x10));
        for (int i = 0; i < 60; i += 2) call(true, k_free, p[i]);
        clear_log();
        // The handler: keeps EPC and a count, acknowledges the counter's line, returns.
        const u32 handler = 0x80000100u;
        const u32 vector[] = {0x3C1A8000u, 0x275A0100u};  // lui k0, 0x8000; addiu k0, k0, 0x100
        const u32 code[] = {
            0x3C1B800Eu,  // lui k1, 0x800E
            0x401A7000u,  // mfc0 k0, EPC
            0x00000000u,  // nop
            0xAF7A0000u,  // sw k0, 0(k1)
            0x8F7A0004u,  // lw k0, 4(k1)
            0x00000000u,  // nop
            0x275A0001u,  // addiu k0, k0, 1
            0xAF7A0004u,  // sw k0, 4(k1)
            0x3C1A1F80u,  // lui k0, 0x1F80
            0x241BFFBFu,  // addiu k1, zero, -0x41
            0xAF5B1070u,  // sw k1, 0x1070(k0): I_STAT, line 6 acknowledged
            0x401A7000u,  // mfc0 k0, EPC
            0x00000000u,  // nop
            0x03400008u,  // jr k0
            0x42000010u,  // rfe
        };
        for (u32 i = 0; i < 2; ++i) psx_write_word(0x80000080u + 4 * i, vector[i]);
        for (u32 i = 0; i < std::size(code); ++i) psx_write_word(handler + 4 * i, code[i]);
        timers_init();
        psx_write_word(0x1F801128u, 300);     // target
        psx_write_word(0x1F801124u, 0x0018u); // reset at the target, interrupt there
        i_stat = 0;
        i_mask = 0x40;
        psx_devices_recompute_deadline();
        args(k_units * 16);
        cpu.cop0[PSX_COP0_SR] = 0x401;
    }

    // Instruction by instruction, an interrupt taken between any two as the console takes it.
    Snapshot interpreted(u32 start) {
        Snapshot o;
        dirty_ram_span_set(game_test::k_text & 0x1FFFFFFFu, (game_test::k_text & 0x1FFFFFFFu) + game_test::k_text_size);
        u32 pc = start, loads = 0;
        for (int n = 0; n < 100000 && pc != k_return; ++n) {
            dazedude_test::interpret_step(cpu, pc, loads);
            const u32 sr = cpu.cop0[PSX_COP0_SR];
            if ((sr & 1u) && (sr & 0x400u) && (i_stat & i_mask)) psx_check_interrupts_at(&cpu, pc);
        }
        dazedude_test::end_run(cpu, pc, false);
        o.cpu = cpu;
        o.ram.assign(memory_get_ram_ptr(), memory_get_ram_ptr() + g_psx_ram_size);
        o.scratch.assign(memory_get_scratchpad_ptr(), memory_get_scratchpad_ptr() + game_test::k_scratch_size);
        o.loads = 1;
        return o;
    }

    PsxDeviceTiming timing_{};
};

TEST_F(GuestHeapInterrupt, TheInterruptTheRestoreEnablesIsTakenRightAfterIt) {
    g_psx_precise_slice = 1;
    fresh([&] { set_up_case(); });
    const Snapshot g = run(true, k_alloc);

    fresh([&] { set_up_case(); });
    const Snapshot in = interpreted(k_alloc);
    EXPECT_EQ(g.cpu.gpr[2], 0u);
    EXPECT_EQ(w(g, k_record + 4), 1u) << "taken once";
    EXPECT_EQ(w(g, k_record), k_after_restore) << "right after the MTC0";
    EXPECT_EQ(w(in, k_record + 4), 1u);
    EXPECT_EQ(w(in, k_record), k_after_restore);
    expect_same(g, in);
    EXPECT_EQ(g.cpu.cop0[PSX_COP0_SR], 0x401u);

    // Without precise slicing the check at the block's end takes it: the return into the plain
    // entry.
    g_psx_precise_slice = 0;
    fresh([&] { set_up_case(); });
    const Snapshot late = run(true, k_alloc);
    EXPECT_EQ(w(late, k_record + 4), 1u);
    EXPECT_EQ(w(late, k_record), 0x8003829Cu);
}

// Random sequences of the four operations, one guest call at a time, held to the model after
// every step; some also run interpreted from the same start and must leave the same RAM.
TEST_F(GuestHeap, RandomSequencesAgreeWithTheModel) {
    constexpr int k_sequences = 12, k_steps = 150;
    for (int seq = 0; seq < k_sequences; ++seq) {
        SCOPED_TRACE(testing::Message() << "sequence " << seq);
        const bool also_interpreted = seq % 4 == 0;
        std::vector<u8> result[2];
        for (int way = 0; way < (also_interpreted ? 2 : 1); ++way) {
            const bool generated = way == 0;
            std::mt19937 rng(1000 + seq);
            auto pick = [&](u32 n) { return static_cast<u32>(rng() % n); };
            Model mo;
            fresh([&] {
                for (u32 a = k_heap & ~3u; a < k_heap + k_heap_size; a += 4) psx_write_word(a, 0xEEEEEEEEu);
            });
            call(generated, k_setup, k_heap, k_heap_size);
            mo.setup(k_heap, k_heap_size);
            std::vector<u32> live;
            for (int step = 0; step < k_steps; ++step) {
                SCOPED_TRACE(testing::Message() << "step " << step);
                const u32 op = pick(100);
                if (op < 40) {
                    u32 size = pick(10) == 0 ? pick(16) : pick(500);
                    if (pick(60) == 0) size = 0xFFFFFFF0u + pick(16);  // the rounding wraps
                    const u32 tag = static_cast<u32>(rng()), flags = pick(0x10000);
                    const u32 want = mo.alloc(size, tag, flags);
                    const u32 got = call(generated, k_core, size, tag, flags);
                    ASSERT_EQ(got, want);
                    if (got) {
                        live.push_back(got);
                        const u32 bytes = std::min(size, (m(got - 16) - 1) * 16);
                        for (u32 i = 0; i < bytes; i += 4) psx_write_word(got + i, 0x5A5A0000u + i);
                    }
                } else if (op < 60) {
                    const u32 count = pick(8) == 0 ? 0x10000u : pick(12), size = pick(8) == 0 ? 0x10000u : pick(40);
                    const u32 total = count * size;
                    const u32 want = total ? mo.alloc(total, 7, 1) : 0;
                    const u32 got = call(generated, k_calloc_core, count, size, 7, 1);
                    ASSERT_EQ(got, want);
                    if (got) {
                        for (u32 a = got; a < got - 16 + 16 * m(got - 16); a += 4) ASSERT_EQ(m(a), 0u) << std::hex << a;
                        live.push_back(got);
                    }
                } else if (op < 95) {
                    if (live.empty()) continue;
                    const u32 i = pick(static_cast<u32>(live.size()));
                    call(generated, k_free, live[i]);
                    mo.release(live[i]);
                    live.erase(live.begin() + i);
                } else {
                    call(generated, k_reinit, 0);
                    mo.setup(k_heap, k_heap_size);
                    live.clear();
                }
                expect_model(mo, k_units);
                if (HasFatalFailure()) return;
            }
            result[way].assign(memory_get_ram_ptr(), memory_get_ram_ptr() + g_psx_ram_size);
        }
        if (also_interpreted) expect_same_bytes(result[0], result[1], 0, "RAM after the sequence");
    }
}

}  // namespace

}  // namespace game_guest_heap_test
