// The sound RAM allocation table: set-up, allocation, release and compaction, generated and
// interpreted, against a host model of the first-fit and merge rules (the blocks a split with no
// spare entry loses and the size-0 blocks included), the table compared after every step.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "generated/game/test/game_test_util.h"

namespace game_sound_ram_table_test {

namespace {

using game_test::Snapshot;
using s8 = std::int8_t;
using s16 = std::int16_t;
using s32 = std::int32_t;

// Steps a host model and the guest routines side by side. A test writes the model's words into
// guest memory, runs a routine, applies the same operation to a copy of the model, and compares
// the terminator index, the capacity and all 128 words. Allocation and release both end in
// compaction, so most of the table's rules rest on that method. The random test instead writes the
// table once and lets guest and model drift on together for 120 steps.
constexpr u32 k_setup = 0x8002D838u, k_alloc = 0x8002B060u, k_release = 0x8002BBB0u, k_compact = 0x8002CDE8u;
constexpr u32 k_cap_word = 0x80036F5Cu, k_term_word = 0x80036F60u, k_table_word = 0x80036F64u;
constexpr u32 k_shift = 0x80031964u, k_mask = 0x8003196Cu;
constexpr u32 k_reverb_reserved = 0x800319E4u, k_reverb_start = 0x800319E8u;
constexpr u32 k_table = 0x800CC248u;
// Flags sit in the top bits of an entry's address word. The vacant value has neither the free nor
// the terminator bit, so it does not pass as a free block, and its address part is the highest
// possible, which makes it sort behind all real blocks.
constexpr u32 k_free = 0x80000000u, k_term = 0x40000000u, k_addr = 0x0FFFFFFFu, k_vacant = 0x2FFFFFFFu;
constexpr int k_model_entries = 64;  // the table's 33 entries and the zero words behind them

// The table as the routines keep it, word for word.
struct RamTableModel {
    // Entry i takes two words: the address with its flags at 2i and the size at 2i + 1.
    std::array<u32, 2 * k_model_entries> w{};
    // The index of the terminator, not a count: 0 means that the table holds nothing but the
    // terminator. The capacity is kept apart from it and bounds the searches.
    s32 n = 0, cap = 0;
    u32 shift = 3, mask = 7;
    bool reverb = false;
    u32 reverb_start = 0;

    u32& a(int i) { return w[2 * i]; }
    u32& sz(int i) { return w[2 * i + 1]; }

    // Writes entry 0 only and leaves the words behind it as they were. A count of zero or less
    // changes nothing and returns 0.
    u32 setup(s32 count) {
        if (count <= 0) return 0;
        a(0) = k_term | 0x1010u;
        n = 0;
        cap = count;
        // With shift 3 the size is 0x80000 - 0x1010 = 0x7EFF0, all the RAM behind the first 0x1010
        // bytes.
        sz(0) = (0x10000u << (shift & 31)) - 0x1010u;
        return u32(count);
    }
    // Five passes whose order matters: merge touching free blocks, mark size-0 entries vacant,
    // sort by address, pull the terminator into the first vacant slot, and fold free blocks in
    // front of it into the tail. The sort has to come before the pull, since it gathers the vacant
    // slots at the end and so lets one cut drop them all.
    void compact() {
        if (n >= 0)
            for (s32 i = 0; i <= n;) {
                if (!(a(i) & k_free)) { ++i; continue; }
                // Vacant slots between two free blocks do not keep them apart. The bound on k
                // keeps the search inside the host array.
                int k = i + 1;
                while (a(k) == k_vacant && k < k_model_entries - 1) ++k;
                if (!(a(k) & k_free) || (a(i) & k_addr) + sz(i) != (a(k) & k_addr)) { ++i; continue; }
                // The index stays put after a merge, so the grown block is tried against its next
                // neighbour as well. The absorbed entry keeps its old size word, which is part of
                // what the comparison sees.
                a(k) = k_vacant;
                sz(i) += sz(k);
            }
        if (n >= 0)
            for (s32 i = 0; i <= n; ++i)
                if (sz(i) == 0) a(i) = k_vacant;
        if (n >= 0)
            for (s32 i = 0; i <= n && !(a(i) & k_term); ++i)
                for (s32 j = i + 1; j <= n && !(a(j) & k_term); ++j)
                    if ((a(j) & k_addr) < (a(i) & k_addr)) {
                        std::swap(a(i), a(j));
                        std::swap(sz(i), sz(j));
                    }
        if (n >= 0)
            for (s32 i = 0; i <= n && !(a(i) & k_term); ++i)
                if (a(i) == k_vacant) {
                    a(i) = a(n);
                    sz(i) = sz(n);
                    // Moving the index down is what drops the vacant slots. Their words, and the
                    // terminator's old copy, stay behind it in the table.
                    n = i;
                    break;
                }
        // Works back from the tail until it meets an allocated block. With free blocks 0x1010
        // (0x100) and 0x1110 (0x200) before a tail of 0x7ECF0, the first pass makes one block of
        // 0x300 and this one ends with a terminator at 0x1010 of size 0x7EFF0.
        for (s32 i = n - 1; i >= 0 && (a(i) & k_free); --i) {
            a(i) = (a(i) & k_addr) | k_term;
            sz(i) += sz(n);
            n = i;
        }
    }
    u32 alloc(u32 size) {
        // Counted in the same shifted units: a start of 0xF000 with shift 3 reserves 0x1000 << 3 =
        // 0x8000 bytes. Only the tail is held to this reserve; free blocks are not.
        const u32 reserve = reverb ? (0x10000u - reverb_start) << (shift & 31) : 0;
        // With mask 7, 9 becomes 16 and then stays 16, while 8 becomes 15 and is cut back to 8. A
        // request below one unit has no bits outside the mask, so it is not raised and the next
        // line cuts it to 0.
        if (size & ~mask) size += mask;
        size = u32(s32(size) >> (shift & 31)) << (shift & 31);
        int k = -1;
        // A terminator in entry 0 means an empty table, so neither compaction nor a search is
        // needed.
        if (a(0) & k_term) {
            k = 0;
        } else {
            compact();
            for (s32 i = 0; i < cap; ++i)
                if ((a(i) & k_term) || ((a(i) & k_free) && sz(i) >= size)) {
                    k = i;
                    break;
                }
        }
        if (k < 0) return ~0u;
        if (a(k) & k_term) {
            if (!(k < cap) || sz(k) - reserve < size) return ~0u;
            // The new terminator is built from the old address and size, so both of its words must
            // be written before entry k is cut down to the request.
            a(k + 1) = ((a(k) & k_addr) + size) | k_term;
            sz(k + 1) = sz(k) - size;
            n = k + 1;
            sz(k) = size;
            a(k) &= k_addr;
        } else {
            const u32 b = sz(k);
            if (size < b && n < cap) {
                // The remainder takes the terminator's slot and the terminator moves up one.
                // Taking 0x100 from a free 0x200 at 0x1110 leaves a free 0x1210 behind later
                // blocks, out of order until the closing compaction sorts it in.
                const s32 t = n;
                a(t + 1) = a(t);
                sz(t + 1) = sz(t);
                a(t) = (a(k) + size) | k_free;
                sz(t) = b - size;
                n = t + 1;
            }
            a(k) &= k_addr;
            sz(k) = size;
        }
        compact();
        // Read after compaction, so the result is whatever slot k now holds. For a 5-byte request
        // on an empty table the size-0 block has gone and the terminator has moved in, giving
        // 0x40001010.
        return a(k);
    }
    // Compares whole words, flags included: a block already freed no longer equals its bare
    // address, and the terminator test comes first, so no argument can match the terminator.
    // Compaction follows even when nothing matched or the capacity is 0.
    void release(u32 address) {
        if (cap > 0)
            for (s32 i = 0, p = 0;;) {
                const u32 v = a(p);
                if (v & k_term) break;
                ++i;
                if (v == address) {
                    a(p) = address | k_free;
                    break;
                }
                ++p;
                // At most cap entries are looked at. With a capacity of 1, a block in entry 1 is
                // out of reach and stays allocated.
                if (!(i < cap)) break;
            }
        compact();
    }
};

class SoundRamTable : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
    // The words the SPU set-up leaves and the table as the model holds it.
    static void put(const RamTableModel& m) {
        psx_write_word(k_shift, m.shift);
        psx_write_word(k_mask, m.mask);
        psx_write_word(k_reverb_reserved, m.reverb ? 1u : 0u);
        psx_write_word(k_reverb_start, m.reverb_start);
        psx_write_word(k_table_word, k_table);
        psx_write_word(k_term_word, u32(m.n));
        psx_write_word(k_cap_word, u32(m.cap));
        for (int i = 0; i < 2 * k_model_entries; ++i) psx_write_word(k_table + 4 * i, m.w[i]);
    }
    // Compares stale words behind the terminator too, and stops at the first difference so that
    // one shifted entry does not produce a long list of failures.
    static void expect_table(const Snapshot& s, const RamTableModel& m, const char* what) {
        EXPECT_EQ(s32(word(s, k_term_word)), m.n) << what << ": terminator index";
        EXPECT_EQ(s32(word(s, k_cap_word)), m.cap) << what << ": capacity";
        for (int i = 0; i < 2 * k_model_entries; ++i)
            if (word(s, k_table + 4 * i) != m.w[i]) {
                ADD_FAILURE() << what << ": entry " << i / 2 << " word " << i % 2 << " is 0x" << std::hex
                              << word(s, k_table + 4 * i) << ", the model has 0x" << m.w[i];
                return;
            }
    }
    // One routine both ways on the model's table; the model then takes the same step.
    Snapshot step(u32 routine, u32 a0, const RamTableModel& before, u32 a1 = 0) {
        return both(routine, [&] {
            put(before);
            cpu.gpr[4] = a0;
            cpu.gpr[5] = a1;
        });
    }
    // A table of free and allocated blocks behind entry 0 with the terminator last.
    static RamTableModel table(std::vector<std::pair<u32, u32>> entries, s32 cap = 32) {
        RamTableModel m;
        m.cap = cap;
        for (size_t i = 0; i < entries.size(); ++i) {
            m.a(int(i)) = entries[i].first;
            m.sz(int(i)) = entries[i].second;
        }
        m.n = s32(entries.size()) - 1;
        return m;
    }
};

TEST_F(SoundRamTable, SetUpMakesOneTerminatorOrNothing) {
    struct Case {
        s32 count;
        u32 shift;
        u32 v0;
        u32 size;
    };
    for (const Case c : {Case{32, 3, 32, 0x7EFF0}, Case{1, 3, 1, 0x7EFF0}, Case{5, 35, 5, 0x7EFF0},
                         Case{0, 3, 0, 0}, Case{-1, 3, 0, 0}, Case{s32(0x80000000), 3, 0, 0}}) {
        SCOPED_TRACE(c.count);
        RamTableModel m;
        m.shift = c.shift;
        // A filler in all words, with an odd index and capacity, shows that set-up touches entry 0
        // alone and that a refused count leaves everything as it was.
        m.w.fill(0x5A5A5A5Au);
        m.n = 7;
        m.cap = 9;
        RamTableModel after = m;
        const Snapshot s = step(k_setup, u32(c.count), m, k_table);
        EXPECT_EQ(s.cpu.gpr[2], c.v0);
        after.setup(c.count);
        if (c.count > 0) {
            EXPECT_EQ(word(s, k_table), 0x40001010u);
            EXPECT_EQ(word(s, k_table + 4), c.size) << "shift taken modulo 32";
            EXPECT_EQ(word(s, k_table_word), k_table);
        } else {
            EXPECT_EQ(word(s, k_table_word), k_table) << "untouched (as put)";
        }
        expect_table(s, after, "set-up");
    }
}

TEST_F(SoundRamTable, AllocationCases) {
    struct Case {
        const char* what;
        RamTableModel m;
        u32 size;
        u32 v0;
    };
    RamTableModel empty;
    empty.cap = 32;
    empty.setup(32);
    RamTableModel reverb = empty;
    reverb.reverb = true;
    reverb.reverb_start = 0xF000;
    RamTableModel reverb_off = reverb;
    reverb_off.reverb = false;
    // The blocks lie end to end: 0x1350 + 0x7ECB0 = 0x80000. The next table differs only in its
    // capacity of 3, equal to the terminator index, which leaves no slot for a split.
    const RamTableModel blocks = table({{0x1010, 0x100}, {k_free | 0x1110, 0x200}, {0x1310, 0x40}, {k_term | 0x1350, 0x7ECB0}});
    const RamTableModel full = table({{0x1010, 0x100}, {k_free | 0x1110, 0x200}, {0x1310, 0x40}, {k_term | 0x1350, 0x7ECB0}}, 3);
    const Case cases[] = {
        {"8 bytes", empty, 8, 0x1010},
        {"9 bytes", empty, 9, 0x1010},
        {"16 bytes", empty, 16, 0x1010},
        {"5 bytes: a size-0 block, made vacant and replaced by the terminator", empty, 5, k_term | 0x1010},
        {"the whole tail", empty, 0x7EFF0, 0x1010},
        {"one unit past the tail", empty, 0x7EFF8, ~0u},
        {"the reverb reserve kept", reverb, 0x7EFF0 - 0x8000 + 8, ~0u},
        {"up to the reverb reserve", reverb, 0x7EFF0 - 0x8000, 0x1010},
        {"no reserve while not reserved", reverb_off, 0x7EFF0 - 0x8000 + 8, 0x1010},
        {"exact fit", blocks, 0x200, 0x1110},
        {"first fit splits", blocks, 0x100, 0x1110},
        {"past the free block: the tail", blocks, 0x208, 0x1350},
        {"no spare entry: taken whole", full, 0x80, 0x1110},
        {"terminator at the capacity", table({{0x1010, 0x100}, {k_term | 0x1110, 0x7EEF0}}, 1), 8, ~0u},
        {"capacity 0", table({{0x1010, 0x100}, {k_term | 0x1110, 0x7EEF0}}, 0), 8, ~0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RamTableModel after = c.m;
        const u32 want = after.alloc(c.size);
        // The model is held to a written-out result first, so an error shared by model and routine
        // would still show.
        EXPECT_EQ(want, c.v0) << "the model";
        const Snapshot s = step(k_alloc, c.size, c.m);
        EXPECT_EQ(s.cpu.gpr[2], c.v0);
        expect_table(s, after, c.what);
    }
    // Rounding to the unit: 8, 9, 16 and 5 bytes.
    for (auto [size, block] : {std::pair<u32, u32>{8, 8}, {9, 16}, {16, 16}}) {
        const Snapshot s = step(k_alloc, size, empty);
        EXPECT_EQ(word(s, k_table + 4), block) << size;
        EXPECT_EQ(word(s, k_table + 8), (0x1010u + block) | k_term) << size;
    }
    const Snapshot zero = step(k_alloc, 5, empty);
    EXPECT_EQ(word(zero, k_term_word), 0u) << "the size-0 block is gone again";
    EXPECT_EQ(word(zero, k_table + 4), 0x7EFF0u);
    // The spare-less split keeps the requested size: the rest of the block is nowhere.
    RamTableModel after = full;
    after.alloc(0x80);
    EXPECT_EQ(after.a(1), 0x1110u);
    EXPECT_EQ(after.sz(1), 0x80u);
    EXPECT_EQ(after.a(2), 0x1310u);
    EXPECT_EQ(after.a(3), k_term | 0x1350u);
    EXPECT_EQ(after.n, 3);
}

TEST_F(SoundRamTable, ReleaseCases) {
    // Releasing 0x1110 frees 0x200 bytes that end at 0x1310, where a free 0x40 begins, so they
    // merge into 0x240. Both vacant slots then drop out and the terminator moves from index 5 to
    // 3.
    const RamTableModel m = table({{0x1010, 0x100}, {0x1110, 0x200}, {k_free | 0x1310, 0x40}, {k_vacant, 0x10},
                                   {0x1360, 0x20}, {k_term | 0x1380, 0x7EC80}});
    struct Case {
        const char* what;
        RamTableModel m;
        u32 address;
    };
    RamTableModel zero_cap = m;
    zero_cap.cap = 0;
    RamTableModel short_count = m;
    short_count.cap = 1;
    for (const Case& c : {Case{"a block", m, 0x1110}, Case{"an unknown address", m, 0x1200},
                          Case{"a freed block", m, 0x1310}, Case{"the free word itself", m, k_free | 0x1310},
                          Case{"a vacant slot", m, k_vacant}, Case{"the terminator", m, k_term | 0x1380},
                          Case{"the terminator's address", m, 0x1380}, Case{"count 0", zero_cap, 0x1110},
                          Case{"beyond the count", short_count, 0x1110}}) {
        SCOPED_TRACE(c.what);
        RamTableModel after = c.m;
        after.release(c.address);
        const Snapshot s = step(k_release, c.address, c.m);
        expect_table(s, after, c.what);
    }
    // A block released twice: marked once, then nothing to mark.
    RamTableModel twice = m;
    twice.release(0x1010);
    const RamTableModel once = twice;
    twice.release(0x1010);
    // The second call finds 0x80001010 where it looks for 0x1010, and compacting a table that is
    // already compact must leave its words alone.
    EXPECT_EQ(twice.w, once.w);
}

TEST_F(SoundRamTable, CompactionCases) {
    struct Case {
        const char* what;
        RamTableModel m;
    };
    RamTableModel none = table({{k_free | 0x1010, 0x100}, {k_term | 0x1110, 0x100}});
    // An index of -1 disables every pass, so even the free block next to the terminator stays as
    // it is.
    none.n = -1;
    RamTableModel term_zero = table({{k_term | 0x1010, 0}});
    const Case cases[] = {
        {"A free, B free, terminator", table({{k_free | 0x1010, 0x100}, {k_free | 0x1110, 0x200}, {k_term | 0x1310, 0x7ECF0}})},
        {"not touching", table({{k_free | 0x1010, 0x100}, {k_free | 0x1120, 0x200}, {0x1320, 0x10}, {k_term | 0x1330, 0x10}})},
        {"an allocated neighbour", table({{k_free | 0x1010, 0x100}, {0x1110, 0x200}, {k_free | 0x1310, 0x10}, {k_term | 0x1320, 0x10}})},
        {"vacant slots between free blocks", table({{k_free | 0x1010, 0x100}, {k_vacant, 0}, {k_vacant, 5}, {k_free | 0x1110, 0x200}, {0x1310, 0x8}, {k_term | 0x1318, 0x8}})},
        {"out of order", table({{0x1310, 0x10}, {0x1010, 0x100}, {k_free | 0x1110, 0x200}, {0x1320, 0x8}, {k_term | 0x1328, 0x8}})},
        {"size-0 blocks", table({{0x1010, 0}, {0x1010, 0x10}, {k_free | 0x1020, 0}, {k_term | 0x1020, 0x10}})},
        {"allocated before the terminator", table({{k_free | 0x1010, 0x10}, {0x1020, 0x10}, {k_term | 0x1030, 0x10}})},
        {"N = -1", none},
        {"N = 0, size 0", term_zero},
        {"N = 0", table({{k_term | 0x1010, 0x7EFF0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RamTableModel after = c.m;
        after.compact();
        const Snapshot s = step(k_compact, 0, c.m);
        expect_table(s, after, c.what);
    }
    RamTableModel ab = cases[0].m;
    ab.compact();
    EXPECT_EQ(ab.n, 0);
    EXPECT_EQ(ab.a(0), k_term | 0x1010u);
    EXPECT_EQ(ab.sz(0), 0x300u + 0x7ECF0u);
    RamTableModel tz = term_zero;
    tz.compact();
    EXPECT_EQ(tz.a(0), k_vacant) << "the size-0 terminator made vacant";
}

// Random sequences of set-up, allocation, release and compaction on one table: every step the
// table against the model; a few sequences run again interpreted and must end alike.
TEST_F(SoundRamTable, RandomSequencesAgainstTheModel) {
    for (int seq = 0; seq < 24; ++seq) {
        SCOPED_TRACE(seq);
        // Every sixth sequence runs a second time interpreted; the rest run generated only.
        const bool interpreted_too = seq % 6 == 0;
        Snapshot ends[2];
        for (int way = 0; way < (interpreted_too ? 2 : 1); ++way) {
            // Seeded again for each way, so both take the same steps. Addresses to release come
            // from the model's results, not the guest's, which keeps the choices independent of
            // the run.
            std::mt19937 rng(7000 + seq);
            RamTableModel m;
            m.cap = 32;
            m.reverb = seq % 4 == 1;
            m.reverb_start = 0xF000;
            fresh([&] { put(m); });
            std::vector<u32> handed;
            for (int n = 0; n < 120; ++n) {
                const u32 pick = rng() % 100;
                u32 routine, a0 = 0, a1 = 0;
                // The first step has to be set-up, since the model starts with zero words and no
                // terminator.
                if (n == 0 || pick < 2) {
                    routine = k_setup;
                    a0 = 32;
                    a1 = k_table;
                    m.setup(32);
                    handed.clear();
                } else if (pick < 55) {
                    routine = k_alloc;
                    const u32 kind = rng() % 8;
                    // One request in eight is under 8 bytes and hits the size-0 case, five in
                    // eight are below 0x400, and the others reach up to 0x20000 and can use up the
                    // tail.
                    a0 = kind == 0 ? rng() % 8 : kind < 6 ? (rng() % 0x400) : rng() % 0x20000;
                    const u32 v = m.alloc(a0);
                    if (v != ~0u) handed.push_back(v);
                } else if (pick < 92) {
                    routine = k_release;
                    // Addresses stay in the list after their release, so double releases occur.
                    // One draw in eight takes an arbitrary multiple of 8 above 0x1010, which may
                    // match no block.
                    a0 = handed.empty() || rng() % 8 == 0 ? 0x1010u + 8 * (rng() % 0x100) : handed[rng() % handed.size()];
                    m.release(a0);
                } else {
                    routine = k_compact;
                    m.compact();
                }
                // Arguments, stack pointer and return address are set before each run, since the
                // previous routine may have changed them; the table itself carries over.
                cpu.gpr[4] = a0;
                cpu.gpr[5] = a1;
                cpu.gpr[29] = 0x801FFF00u;
                cpu.gpr[31] = k_return;
                const Snapshot s = run(way == 0, routine);
                expect_table(s, m, way == 0 ? "generated" : "interpreted");
                // Stops here because after one mismatch guest and model have parted and the later
                // steps would fail as well.
                if (::testing::Test::HasFailure()) return;
                ends[way] = s;
            }
        }
        // Compares all of RAM, so a difference outside the table's words is caught as well.
        if (interpreted_too) expect_same_bytes(ends[0].ram, ends[1].ram, 0, "RAM after the sequence");
    }
}

}  // namespace

}  // namespace game_sound_ram_table_test
