// The card driver's ROM routines with known answers: check bytes, request start and finish,
// chain repair, directory load and reset, layout writer, spare frames, write-back, the card
// test, the name search and the sector lookups. Each case runs generated and interpreted from the
// same state (RomTest::both) before its answer is checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/test/bios_harness_test_util.h"

namespace dazedude_card_test {

namespace {

using namespace bios_harness;

// The areas must stay apart: a frame at k_buf takes 128 bytes up to 0x807F, the name search puts
// its pattern at 0x8100, the 12-word context record ends at 0x822F and the 15 markers end at
// 0x833B.
constexpr u32 k_buf = 0x8000;      // a test buffer
constexpr u32 k_record = 0x8200;   // a caller's saved context
constexpr u32 k_markers = 0x8300;  // 15 marker words
// All ones, -1 as a signed word, marks a bad-sector word that holds no sector. A word whose spare
// frame was refused becomes 0xFFFFFFFE instead, so it no longer compares equal to this.
constexpr u32 k_free = 0xFFFFFFFFu;

// The static helpers read a finished Outcome, while the others poke memory and so belong inside
// the setup passed to both(), before the routine runs.
class Card : public RomTest {
protected:
    using Entry = CacheEntry;
    static Entry entry(const Outcome& o, u32 p, u32 i) { return cache_entry_of(o, p, i); }
    // Returns all 20 words in table order, so one comparison with an expected vector also catches
    // a write to a word that should have stayed as it was.
    static std::vector<u32> bad_words(const Outcome& o, u32 p) {
        std::vector<u32> v;
        for (u32 i = 0; i < 20; ++i) v.push_back(o.word(bad_table(p) + 4 * i));
        return v;
    }
    // Entry 15 does not exist; its address is the end of entry 14. Going byte by byte covers the
    // names too, which the state, size and next comparison in cache_free does not look at.
    static bool cache_zero(const Outcome& o, u32 p) {
        for (u32 a = cache_entry(p, 0); a < cache_entry(p, 15); ++a)
            if (o.byte(a)) return false;
        return true;
    }
    // Free is not the same as zeroed: a free entry has state 0xA0 and next -1, so a cache that
    // passes cache_zero fails here. The load tests use the pair to tell a laid-out card from a
    // failed load.
    static bool cache_free(const Outcome& o, u32 p) {
        for (u32 i = 0; i < 15; ++i)
            if (!(entry(o, p, i) == Entry{0xA0, 0, -1})) return false;
        return true;
    }
    // Tests that expect the table to be reset first fill it with a value other than k_free, such
    // as 5 or 7, so that a table left alone cannot pass for a reset one.
    void fill_bad(u32 p, u32 v) {
        for (u32 i = 0; i < 20; ++i) poke(bad_table(p) + 4 * i, v);
    }
    void fill_markers(std::initializer_list<u32> m) {
        u32 i = 0;
        for (u32 v : m) poke(k_markers + 4 * i++, v);
    }
    // A context record that resumes the harness's caller with the registers it has now.
    void caller_context() {
        // The order is the record's layout: return address, stack pointer, frame pointer, s0 to
        // s7, global pointer. The routine that resumes the context finds registers by position, so
        // a swapped pair would bring the caller back with wrong registers.
        const u32 regs[12] = {k_return, cpu.gpr[29], cpu.gpr[30], cpu.gpr[16], cpu.gpr[17], cpu.gpr[18],
                              cpu.gpr[19], cpu.gpr[20], cpu.gpr[21], cpu.gpr[22], cpu.gpr[23], cpu.gpr[28]};
        for (u32 i = 0; i < 12; ++i) poke(k_record + 4 * i, regs[i]);
    }
    // Both ends are included: count(0, 35) gives the 36 frames of a full layout. A start above the
    // end gives an empty list.
    static std::vector<u32> count(u32 from, u32 to) {
        std::vector<u32> v;
        for (u32 i = from; i <= to; ++i) v.push_back(i);
        return v;
    }
};

// ---- check bytes, predicates, request start, finish ----

TEST_F(Card, CheckBytesWriteAndVerify) {
    struct Case {
        const char* name;
        std::vector<u8> data;  // bytes 0.. of the frame, the rest zero
        // The flip is applied to the correct check byte, so a case with a flip differs from a
        // valid frame in exactly one bit and must be rejected.
        int flip;              // verify: bit flipped in the written check byte, -1 none
        u32 verified;
    };
    // Worked example for "many bytes": the eight single-bit values XOR to 0xFF, the 0xFF after
    // them brings that to 0, and 0x33 is left as the check byte. In the top-bit case 1, 2 and 3
    // XOR to 0, so the frame carries 0x80 instead.
    const Case cases[] = {
        {"all zero", {}, -1, 1},
        {"one byte", {0, 0, 0x5A}, -1, 1},
        {"many bytes", {1, 2, 4, 8, 16, 32, 64, 128, 0xFF, 0x33}, -1, 1},
        {"check byte off by its top bit", {1, 2, 3}, 7, 0},
        {"check byte off by its low bit", {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected check byte is worked out here, apart from the routine under test. The zero
        // bytes that fill the rest of the frame do not change an XOR, so only the listed data
        // counts.
        u8 x = 0;
        for (u8 b : c.data) x ^= b;
        // Byte 127 starts as 0xEE, which is no case's right answer. A writer that left the byte
        // alone, or mixed its old value into the sum, would therefore be caught.
        auto setup = [&] {
            set(4, k_buf);
            for (size_t i = 0; i < c.data.size(); ++i) poke_byte(k_buf + static_cast<u32>(i), c.data[i]);
            poke_byte(k_buf + 127, 0xEE);
        };
        const auto w = both(0xBFC0039Cu, setup);
        EXPECT_EQ(w.byte(k_buf + 127), x);
        for (size_t i = 0; i < c.data.size(); ++i) EXPECT_EQ(w.byte(k_buf + static_cast<u32>(i)), c.data[i]);
        // setup() has to come first because it puts 0xEE into byte 127; the poke after it then
        // stores the check byte that this case wants to verify.
        const auto v = both(0xBFC003C4u, [&] {
            setup();
            poke_byte(k_buf + 127, c.flip < 0 ? x : x ^ (1u << c.flip));
        });
        EXPECT_EQ(v.v0(), c.verified) << "exactly 1 or 0";
    }
}

// Both predicates answer 0 for the value they look for and 1 for everything else tried here. The
// directory write-back takes one of them as an argument and writes the entries for which it
// answers 0.
TEST_F(Card, MarkerPredicates) {
    struct Case {
        u32 value, not_second, not_first;
    };
    // 0x152 has the low byte of 0x52 but must not match, which shows that the whole word is
    // compared.
    for (const Case c : {Case{0x52, 0, 1}, Case{0x51, 1, 0}, Case{0, 1, 1}, Case{0xA0, 1, 1}, Case{0x152, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.value);
        EXPECT_EQ(both(0xBFC00514u, [&] { set(4, c.value); }).v0(), c.not_second);
        EXPECT_EQ(both(0xBFC00520u, [&] { set(4, c.value); }).v0(), c.not_first);
    }
}

TEST_F(Card, RequestStartKeepsThePortStateOfItsUnit) {
    struct Case {
        // state_word is the address expected to take the outcome for this unit, and state is the
        // value expected there: 1 after an accepted request, 0 after a refused one.
        u32 unit, answer, state_word, state, result;
    };
    const Case cases[] = {
        {0x00, 1, 0x4BA4, 1, 1},
        {0x10, 1, 0x4BA8, 1, 1},
        {0x10, 0, 0x4BA8, 0, 0},
        {0x00, 0x80, 0x4BA4, 1, 1},  // any non-zero answer is an acceptance, reported as 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit 0x" << std::hex << c.unit << " answer " << c.answer);
        const auto o = both(0xBFC00CFCu, [&] {
            set(4, c.unit);
            h.answer(0xB0, 0x4D, {c.answer});
        });
        EXPECT_EQ(o.v0(), c.result);
        EXPECT_EQ(o.word(c.state_word), c.state);
        // XOR with both addresses turns one into the other: 0x4BA4 and 0x4BA8 differ by 0xC, so
        // applying that to either gives its neighbour.
        EXPECT_EQ(o.word(c.state_word ^ 0x4BA4u ^ 0x4BA8u), 0u) << "the other port's word";
        ASSERT_EQ(o.h.kernel_calls().size(), 1u);
        EXPECT_EQ(o.h.kernel_calls()[0].fn, 0x4Du);
        EXPECT_EQ(o.h.kernel_calls()[0].a0, c.unit);
        // The return address lies inside the ROM, so this is an ordinary call. The routine goes on
        // afterwards to store the port state, turn the answer into 0 or 1 and restore s0.
        EXPECT_EQ(o.h.kernel_calls()[0].ra, 0xBFC00D40u);
        EXPECT_EQ(o.cpu.gpr[16], cpu.gpr[16]) << "s0 restored";
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
    }
}

// The argument is a port index, 0 or 1, where the request start takes a unit, 0x00 or 0x10.
TEST_F(Card, FinishClearsThePortByIndexAndSignalsTheCardEvent) {
    for (u32 port : {0u, 1u}) {
        SCOPED_TRACE(port);
        const auto o = both(0xBFC00E98u, [&] {
            set(4, port);
            set(5, 0x2000);
            // All three words of both ports start at 7, so the check can see that the named port's
            // words became 0 and that the other port's words were not touched.
            for (u32 p : {0u, 1u})
                for (u32 a : {port_state(p), load_step(p), load_counter(p)}) poke(a, 7);
            h.answer(0xB0, 0x07, {0x55});
        });
        for (u32 p : {0u, 1u})
            for (u32 a : {port_state(p), load_step(p), load_counter(p)}) EXPECT_EQ(o.word(a), p == port ? 0u : 7u);
        const auto calls = o.h.kernel_calls();
        ASSERT_EQ(calls.size(), 1u);
        // Only the first argument is set by the routine. The second is still the 0x2000 given by
        // the caller, and the third and fourth are the caller's registers unchanged.
        EXPECT_EQ(calls[0], (Call{0xB0, 0x07, 0xF4000001u, 0x2000, cpu.gpr[6], cpu.gpr[7], k_return, 0x55}))
            << "a tail call: B(0x07) returns to the caller";
        EXPECT_EQ(o.v0(), 0x55u);
    }
}

// ---- chain repair ----

TEST_F(Card, ChainRepair) {
    // One directory entry as it stands before the repair; entries not listed are not poked. A next
    // of -1 ends a chain.
    struct Link {
        u32 index, state, size;
        i16 next;
    };
    struct Case {
        const char* name;
        u32 port, first;
        std::vector<Link> entries;
        u32 result;
        std::vector<u32> freed;  // entries that end 0xA0, size 0, next -1
    };
    // The size decides how far the walk goes, at 0x2000 bytes a block: 0x6000 is three blocks and
    // 0x2000 is one, which has no later block to disagree. States 0x51 to 0x53 belong to a used
    // file and 0xA1 to 0xA3 to a deleted one. A chain that mixes the two families has its blocks
    // freed and the result is 1; otherwise nothing changes and the result is 0.
    const Case cases[] = {
        {"one block is never walked", 0, 0, {{0, 0x51, 0x2000, 1}, {1, 0xA2, 0, -1}}, 0, {}},
        {"a used file with a deleted later block", 0, 0, {{0, 0x51, 0x6000, 1}, {1, 0x52, 0, 2}, {2, 0xA2, 0, -1}}, 1,
         {0, 1, 2}},
        {"a deleted file with a used later block", 1, 4, {{4, 0xA1, 0x4000, 9}, {9, 0x53, 0, -1}}, 1, {4, 9}},
        {"a consistent chain", 0, 0, {{0, 0x51, 0x6000, 1}, {1, 0x52, 0, 2}, {2, 0x53, 0, -1}}, 0, {}},
        {"no second block", 0, 3, {{3, 0x51, 0x4000, -1}}, 0, {}},
        {"the chain ends before the other family", 0, 0, {{0, 0x51, 0x6000, 1}, {1, 0x52, 0, -1}}, 0, {}},
        {"a later block as the start", 0, 1, {{1, 0x52, 0x4000, 2}, {2, 0xA2, 0, -1}}, 0, {}},
        {"a negative size", 0, 0, {{0, 0xA1, 0xFFFFC000u, 1}, {1, 0x52, 0, -1}}, 0, {}},
        // The walk looks one entry further than the file's blocks; the freeing does not.
        {"found one entry past the blocks", 0, 0, {{0, 0x51, 0x4000, 1}, {1, 0x52, 0, 2}, {2, 0xA2, 0, 3}}, 1, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(0xBFC003F8u, [&] {
            set(4, c.port);
            set(5, c.first);
            for (const auto& l : c.entries) poke_entry(c.port, l.index, l.state, l.size, l.next, "NAME");
        });
        EXPECT_EQ(o.v0(), c.result);
        for (const auto& l : c.entries) {
            // Entries outside the freed list must keep their state, size and next exactly. In the
            // last case entry 2 triggers the repair but lies beyond the two blocks of a
            // 0x4000-byte file, so it stays 0xA2 with next 3.
            const bool freed = std::find(c.freed.begin(), c.freed.end(), l.index) != c.freed.end();
            const Entry want = freed ? Entry{0xA0, 0, -1} : Entry{l.state, l.size, l.next};
            EXPECT_EQ(entry(o, c.port, l.index), want) << "entry " << l.index;
            // Only the first entry of a freed chain loses its name. Offset 10 is where the name
            // starts, after the state word, the size word and the 16-bit next, so later entries
            // still show their 'N' there.
            const bool name_cleared = freed && l.index == c.first;
            EXPECT_EQ(o.byte(cache_entry(c.port, l.index) + 10), name_cleared ? 0u : u32{'N'}) << "entry " << l.index;
        }
    }
}

// ---- directory load and reset ----

TEST_F(Card, DirectoryLoadOfAFormattedCard) {
    for (u32 unit : {0x00u, 0x10u}) {
        SCOPED_TRACE(unit);
        // Units are 16 apart, so 0x00 is port 0 and 0x10 is port 1. The cache, the table and the
        // harness's cards are indexed by port, the requests by unit.
        const u32 p = unit / 16;
        const auto o = both(0xBFC00894u, [&] {
            set(4, unit);
            h.format_card(p);
            // Bad-sector word i comes from frame 16 + i, so frame 35 must fill word 19, the last
            // one. A load that stopped a frame early would miss the 41.
            h.put_frame(p, 35, Harness::word_frame(41));
        });
        EXPECT_EQ(o.v0(), 1u);
        EXPECT_TRUE(cache_free(o, p));
        std::vector<u32> bad(20, k_free);
        bad[19] = 41;
        EXPECT_EQ(bad_words(o, p), bad);
        // The exact order matters: the header first, then directory frames 1 to 15, then
        // bad-sector frames 16 to 35, each read once.
        std::vector<u32> reads = {0};
        for (u32 f : count(1, 35)) reads.push_back(f);
        EXPECT_EQ(o.h.frames(false), reads);
        EXPECT_EQ(o.h.frames(true), std::vector<u32>{63}) << "the header copied to frame 63";
        EXPECT_EQ(o.h.frame(p, 63), o.h.frame(p, 0));
        for (const auto& r : o.h.requests) EXPECT_EQ(r.unit, unit);
        EXPECT_EQ(o.h.calls_to(0xB0, 0x50).size(), 2u);
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
        for (u32 n : {16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 30u}) EXPECT_EQ(o.cpu.gpr[n], cpu.gpr[n]) << "register " << n;
    }
}

TEST_F(Card, DirectoryLoadRepairsAndFreesUnreachedBlocks) {
    const auto o = both(0xBFC00894u, [&] {
        set(4, 0);
        h.format_card(0);
        // Frame n describes entry n - 1, while the next values count entries. "A" in frame 1 has
        // next 1, which is frame 2. "BROKEN" in frame 5 has next 5, the deleted block in frame 6,
        // so both get freed. "B" runs through entries 6, 7 and 8. Frame 4 is a later block that
        // nothing points to; its own next of 6 does not make it part of "B".
        const std::pair<u32, Frame> dir[] = {
            {1, Harness::dir_frame(0x51, 0x4000, 1, "A")},      {2, Harness::dir_frame(0x53, 0, -1)},
            {3, Harness::dir_frame(0xA1, 0x2000, -1, "GONE")},  {4, Harness::dir_frame(0x52, 0x2000, 6)},
            {5, Harness::dir_frame(0x51, 0x4000, 5, "BROKEN")}, {6, Harness::dir_frame(0xA2, 0, -1)},
            {7, Harness::dir_frame(0x51, 0x6000, 7, "B")},      {8, Harness::dir_frame(0x52, 0, 8)},
            {9, Harness::dir_frame(0x53, 0, -1)},
        };
        for (const auto& [f, d] : dir) h.put_frame(0, f, d);
    });
    EXPECT_EQ(o.v0(), 1u);
    EXPECT_EQ(entry(o, 0, 0), (Entry{0x51, 0x4000, 1}));
    EXPECT_EQ(entry(o, 0, 1), (Entry{0x53, 0, -1})) << "reached by A's chain";
    EXPECT_EQ(entry(o, 0, 2), (Entry{0xA1, 0x2000, -1})) << "a deleted file's first block is kept";
    EXPECT_EQ(entry(o, 0, 3), (Entry{0xA0, 0, -1})) << "a block no chain reaches";
    EXPECT_EQ(entry(o, 0, 4), (Entry{0xA0, 0, -1})) << "repaired: used file with a deleted block";
    EXPECT_EQ(entry(o, 0, 5), (Entry{0xA0, 0, -1}));
    EXPECT_EQ(o.byte(cache_entry(0, 4) + 10), 0u);
    EXPECT_EQ(entry(o, 0, 6), (Entry{0x51, 0x6000, 7}));
    EXPECT_EQ(entry(o, 0, 7), (Entry{0x52, 0, 8}));
    EXPECT_EQ(entry(o, 0, 8), (Entry{0x53, 0, -1}));
    EXPECT_STREQ(reinterpret_cast<const char*>(o.ptr(cache_entry(0, 6) + 10)), "B");
}

// A failed load must leave no stale directory behind: the entries end as zeros and the bad-sector
// table as free words, however far the load got. The lists of frames show where it stopped.
TEST_F(Card, DirectoryLoadFailures) {
    struct Case {
        const char* name;
        std::function<void(Harness&)> card;
        u32 auto_format;
        u32 result;
        std::vector<u32> reads;   // frames read
        std::vector<u32> writes;  // frames written
    };
    auto no_header = [](Harness&) {};
    auto bad_check_in_5 = [](Harness& hh) {
        hh.format_card(0);
        Frame f = hh.frame(0, 5);
        // One flipped bit in the check byte makes the frame invalid while its data stays good. The
        // load stops right after reading it, so frame 6 is not read.
        f[127] ^= 1;
        hh.put_frame(0, 5, f);
    };
    auto header_refused = [](Harness& hh) {
        hh.format_card(0);
        // The script answers requests in order, one item each. Here the very first request, the
        // header read, is turned down, so no frame is listed as read.
        hh.card_script = {k_refuse};
    };
    auto header_status = [](Harness& hh) {
        hh.format_card(0);
        hh.card_script = {ended_with(1)};
    };
    auto bad_sector_refused = [](Harness& hh) {
        hh.format_card(0);
        // The 17 good answers cover the header read, the header copy and 15 directory reads, 1 + 1
        // + 15. A change in the number of requests before frame 16 would move the refusal to
        // another frame.
        hh.card_script.assign(17, CardAnswer{});  // frame 0, frame 63 written, frames 1-15
        hh.card_script.push_back(k_refuse);       // the read of frame 16
    };
    // Auto-format acts only when the header was read and is not valid. With the header read
    // refused the flag is 1 and still nothing is laid out. Frame 63 shows up as written in the
    // cases that fail later because the header copy goes out before the directory is read.
    const Case cases[] = {
        {"no header", no_header, 0, 0, {0}, {}},
        {"no header, laid out", no_header, 1, 1, {0}, count(0, 35)},
        {"bad check byte", bad_check_in_5, 0, 0, count(0, 5), {63}},
        {"header read refused", header_refused, 1, 0, {}, {}},
        {"header read ends with a status", header_status, 0, 0, {0}, {}},
        {"bad-sector read refused", bad_sector_refused, 0, 0, count(0, 15), {63}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(0xBFC00894u, [&] {
            set(4, 0);
            c.card(h);
            poke(k_auto_format, c.auto_format);
            // Old entries and a table of 5s stand in the cache beforehand, so zeros or free words
            // afterwards can only come from the load itself.
            for (u32 i = 0; i < 15; ++i) poke_entry(0, i, 0x51, 0x2000, -1, "OLD");
            fill_bad(0, 5);
        });
        EXPECT_EQ(o.v0(), c.result);
        EXPECT_EQ(o.h.frames(false), c.reads);
        EXPECT_EQ(o.h.frames(true), c.writes);
        if (c.result) {
            EXPECT_TRUE(cache_free(o, 0)) << "laid out";
        } else {
            EXPECT_TRUE(cache_zero(o, 0)) << "zeroed, not set free";
        }
        EXPECT_EQ(bad_words(o, 0), std::vector<u32>(20, k_free));
    }
}

TEST_F(Card, ResetLoadsBothPorts) {
    struct Case {
        const char* name;
        bool formatted;
    };
    // Without cards both loads fail, yet the reset still answers 0, so its return value says
    // nothing about what was found in the ports.
    for (const Case c : {Case{"formatted cards", true}, Case{"no cards", false}}) {
        SCOPED_TRACE(c.name);
        const auto o = both(0xBFC00C48u, [&] {
            if (c.formatted) {
                h.format_card(0);
                h.format_card(1);
            }
            // Starting all three words at 1 makes the clearing visible. If auto-format were still
            // 1 when the loads ran, the cards without a header would be laid out.
            for (u32 a : {0x4BA0u, 0x4BA4u, 0x4BA8u}) poke(a, 1);  // auto-format cleared before the loads
        });
        EXPECT_EQ(o.v0(), 0u);
        for (u32 a : {0x4BA0u, 0x4BA4u, 0x4BA8u}) EXPECT_EQ(o.word(a), 0u);
        ASSERT_FALSE(o.h.calls.empty());
        // The card wait reset runs first: its first kernel call un-delivers a card event.
        EXPECT_EQ(o.h.calls[0].at, 0xB0u) << "the card status words are reset first";
        EXPECT_EQ(o.h.calls[0].fn, 0x20u);
        EXPECT_EQ(o.h.calls[0].a0, 0xF4000001u);
        for (u32 p : {0u, 1u}) {
            if (c.formatted) {
                EXPECT_TRUE(cache_free(o, p));
            } else {
                EXPECT_TRUE(cache_zero(o, p)) << "both loads failed after the reset set every entry free";
            }
            EXPECT_EQ(bad_words(o, p), std::vector<u32>(20, k_free));
        }
        // The first and last requests show that port 0 is loaded before port 1.
        ASSERT_GE(o.h.requests.size(), 2u);
        EXPECT_EQ(o.h.requests.front().unit, 0x00u);
        EXPECT_EQ(o.h.requests.back().unit, 0x10u);
        // Each formatted card gets one write, the header copy to frame 63. With no cards there
        // must be none, which also shows that auto-format was off by then.
        EXPECT_TRUE(o.h.frames(true).size() == (c.formatted ? 2u : 0u));
    }
}

// ---- layout writer ----

TEST_F(Card, LayoutWriter) {
    struct Case {
        const char* name;
        u32 unit;
        // The layout makes one write request per frame in ascending order, so request number and
        // frame number agree: refusing request 5 leaves frames 0 to 4 written.
        int refuse;  // request refused, -1 none
        u32 result;
        std::vector<u32> written;
    };
    const Case cases[] = {
        {"port 0", 0x00, -1, 1, count(0, 35)},
        {"port 1", 0x10, -1, 1, count(0, 35)},
        {"header refused", 0x00, 0, 0, {}},
        {"directory frame 5 refused", 0x00, 5, 0, count(0, 4)},
        {"bad-sector frame 20 refused", 0x10, 20, 0, count(0, 19)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 p = c.unit / 16;
        const auto o = both(0xBFC006C8u, [&] {
            set(4, c.unit);
            if (c.refuse >= 0) {
                // With a refusal at 0 the list of good answers is empty and the first request is
                // turned down.
                h.card_script.assign(static_cast<size_t>(c.refuse), CardAnswer{});
                h.card_script.push_back(k_refuse);
            }
            for (u32 i = 0; i < 15; ++i) poke_entry(p, i, 0x51, 0x2000, 3, "OLD");
            // Leftover data in the frame buffer must not reach the card. The header expected below
            // is zero apart from its two letters and the check byte, so a buffer that was not
            // cleared first would show up there.
            poke(frame_buffer(p) + 64, 0x12345678u);
        });
        EXPECT_EQ(o.v0(), c.result);
        EXPECT_EQ(o.h.frames(true), c.written);
        for (const auto& r : o.h.requests) EXPECT_EQ(r.buffer, frame_buffer(p));
        // After a refusal only the result and the frames written so far are checked; contents,
        // cache and table are compared for a full layout.
        if (c.result != 1) continue;
        Frame header{};
        header[0] = 'M';
        header[1] = 'C';
        EXPECT_EQ(o.h.frame(p, 0), with_check(header));
        for (u32 f = 1; f <= 15; ++f) EXPECT_EQ(o.h.frame(p, f), Harness::dir_frame(0xA0, 0, -1)) << f;
        // Bad-sector frames keep the last directory entry's bytes 4 to 31 behind their word.
        Frame bad = Harness::dir_frame(0xA0, 0, -1);
        // The word is replaced before with_check runs because its bytes count in the check: A0 00
        // 00 00 adds 0xA0 to the XOR, while four FF bytes cancel to 0.
        std::memcpy(&bad[0], &k_free, 4);
        for (u32 f = 16; f <= 35; ++f) EXPECT_EQ(o.h.frame(p, f), with_check(bad)) << f;
        EXPECT_TRUE(cache_free(o, p));
        EXPECT_EQ(bad_words(o, p), std::vector<u32>(20, k_free));
        EXPECT_EQ(o.h.calls_to(0xB0, 0x50).size(), 1u);
        EXPECT_EQ(o.h.calls_to(0xB0, 0x50)[0].a0, frame_buffer(p)) << "a0 still holds the buffer";
    }
}

// ---- spare frames ----

TEST_F(Card, SpareFrameRecord) {
    // Word i of the table stands for spare frame 36 + i and is saved in list frame 16 + i. The
    // routine takes the first free word, writes the data to the spare, then writes the list frame.
    struct Case {
        const char* name;
        u32 unit;
        std::vector<u32> table;  // the 20 words before
        std::vector<CardAnswer> script;
        u32 result;
        std::vector<u32> written;
        std::vector<u32> table_after;
    };
    std::vector<u32> fresh_table(20, k_free);
    std::vector<u32> full(20, 9);
    // The table is taken by value, so each case gets its own changed copy and fresh_table and full
    // stay as they are for the next one.
    auto with = [](std::vector<u32> t, std::initializer_list<std::pair<u32, u32>> sets) {
        for (auto [i, v] : sets) t[i] = v;
        return t;
    };
    const u32 bad = 200;
    // With words 0 and 1 in use, word 2 is taken: the data goes to frame 38 and the list entry to
    // 18. A spare refused outright gets 0xFFFFFFFE and the search moves on, returning 0 once no
    // free word is left. If the list frame is refused the result is 0 too, but the table in memory
    // keeps the new sector.
    const Case cases[] = {
        {"a fresh table: word 0, spare 36, list 16", 0x00, fresh_table, {}, 1, {36, 16}, with(fresh_table, {{0, bad}})},
        {"port 1", 0x10, fresh_table, {}, 1, {36, 16}, with(fresh_table, {{0, bad}})},
        {"a full table writes nothing", 0x00, full, {}, 0, {}, full},
        {"the first free word is taken", 0x00, with(fresh_table, {{0, 3}, {1, 4}}), {}, 1, {38, 18},
         with(fresh_table, {{0, 3}, {1, 4}, {2, bad}})},
        {"a refused spare is not offered again", 0x00, fresh_table, {refused_with(2)}, 1, {37, 17},
         with(fresh_table, {{0, 0xFFFFFFFEu}, {1, bad}})},
        {"the last spare refused", 0x00, with(full, {{19, k_free}}), {refused_with(1)}, 0, {},
         with(full, {{19, 0xFFFFFFFEu}})},
        {"a refused spare whose wait completes is recorded", 0x00, fresh_table, {CardAnswer{false, k_signal_done}}, 1,
         {16}, with(fresh_table, {{0, bad}})},
        {"the list frame refused", 0x00, fresh_table, {CardAnswer{}, k_refuse}, 0, {36}, with(fresh_table, {{0, bad}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 p = c.unit / 16;
        const auto o = both(0xBFC0052Cu, [&] {
            set(4, c.unit);
            set(5, bad);
            set(6, k_buf);
            // The pattern gives neighbouring bytes different values, and the last byte is set as
            // well: 127 * 3 + 1 is 382, kept as 126. The spare must hold all 128 bytes unchanged,
            // so the check byte is the caller's own.
            for (u32 i = 0; i < 128; ++i) poke_byte(k_buf + i, i * 3 + 1);
            for (u32 i = 0; i < 20; ++i) poke(bad_table(p) + 4 * i, c.table[i]);
            h.card_script = c.script;
        });
        EXPECT_EQ(o.v0(), c.result);
        EXPECT_EQ(o.h.frames(true), c.written);
        EXPECT_EQ(bad_words(o, p), c.table_after);
        for (const auto& r : o.h.requests) {
            EXPECT_EQ(r.unit, c.unit);
            // Frames from 36 up carry the caller's data and the frames below carry a table word,
            // so the two are compared separately. A refused request left no data on the card to
            // compare.
            if (r.accepted && r.frame >= 36) {
                Frame want;
                for (u32 i = 0; i < 128; ++i) want[i] = static_cast<u8>(i * 3 + 1);
                EXPECT_EQ(o.h.frame(p, r.frame), want) << "the data as given";
            }
        }
        for (u32 f : c.written)
            if (f < 36) {
                EXPECT_EQ(o.h.frame(p, f), Harness::word_frame(bad));
            }
    }
}

// ---- directory write-back and the two passes ----

TEST_F(Card, DirectoryWriteBack) {
    // The routine goes through the markers and writes directory frame i + 1 for each marker i that
    // the predicate answers 0 for, then makes one request start and waits. A failure at any of
    // these steps does not return normally; it resumes the saved context with 1.
    struct Case {
        const char* name;
        u32 predicate;
        std::vector<u32> markers;
        std::vector<CardAnswer> script;
        u32 request_answer;      // B(0x4D)
        std::vector<u32> written;
        bool resumed;            // failed: the caller's context resumed with 1
    };
    // In the first case markers 0 and 3 hold 0x52, so frames 1 and 4 are written. The second has
    // 0x51 in markers 2 and 14, giving frames 3 and 15, the last one. A write that ends with a
    // status still counts as written, but it stops the pass.
    const Case cases[] = {
        {"markers 0x52", 0xBFC00514u, {0x52, 0, 0x51, 0x52}, {}, 1, {1, 4}, false},
        {"markers 0x51", 0xBFC00520u, {0x52, 0, 0x51, 0x52, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x51}, {}, 1, {3, 15}, false},
        {"nothing marked", 0xBFC00514u, {}, {}, 1, {}, false},
        {"a refused write", 0xBFC00514u, {0x52, 0x52, 0x52}, {CardAnswer{}, k_refuse}, 1, {1}, true},
        {"a write ending with a status", 0xBFC00514u, {0x52, 0x52}, {ended_with(3)}, 1, {1}, true},
        {"the request refused", 0xBFC00514u, {0x52}, {}, 0, {1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(0xBFC00D60u, [&] {
            set(4, 0);
            set(5, k_record);
            set(6, c.predicate);
            set(7, k_markers);
            // The record must be filled before the routine runs, since a failing case leaves
            // through it. It holds the current stack pointer and saved registers, so the checks at
            // the end of the loop hold for both ways out.
            caller_context();
            u32 i = 0;
            for (u32 m : c.markers) poke(k_markers + 4 * i++, m);
            // State, size and next all depend on the entry number, so a frame built from the wrong
            // entry cannot match.
            for (u32 e = 0; e < 15; ++e) poke_entry(0, e, 0x51 + e, 0x100 * e, static_cast<i16>(e), "ENTRY");
            h.card_script = c.script;
            h.answer(0xB0, 0x4D, {c.request_answer});
        });
        EXPECT_EQ(o.h.frames(true), c.written);
        for (u32 f : c.written) {
            Frame want{};
            // A directory frame is the 32-byte cache entry followed by zeros and the check byte.
            // Frame f comes from entry f - 1 because frame 0 is the header.
            std::memcpy(&want[0], o.ptr(cache_entry(0, f - 1)), 32);
            EXPECT_EQ(o.h.frame(0, f), with_check(want)) << "frame " << f;
        }
        EXPECT_TRUE(o.h.returned);
        // v0 is 1 on success and on failure alike, so the number of calls to the restore routine
        // is what tells the two apart.
        const auto restores = o.h.calls_to(0x1FC066ECu);
        if (c.resumed) {
            ASSERT_EQ(restores.size(), 1u);
            EXPECT_EQ(restores[0].a0, k_record);
            EXPECT_EQ(restores[0].a1, 1u);
            EXPECT_EQ(o.v0(), 1u);
        } else {
            EXPECT_TRUE(restores.empty());
            EXPECT_EQ(o.h.calls_to(0xB0, 0x4D).size(), 1u) << "the request start after the entries";
            EXPECT_EQ(o.v0(), 1u) << "the final wait's answer";
            EXPECT_EQ(o.word(port_state(0)), 1u);
        }
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
        for (u32 n : {16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u}) EXPECT_EQ(o.cpu.gpr[n], cpu.gpr[n]) << "register " << n;
    }
}

// The first pass writes the frames marked 0x52 and the second those marked 0x51. A failure in
// either pass comes back through the saved context and ends the whole call with 1.
TEST_F(Card, TwoPassWriteBack) {
    struct Case {
        const char* name;
        std::vector<u32> markers;
        std::vector<CardAnswer> script;
        u32 result;
        std::vector<u32> written;
        u32 probes;  // request starts: one at the end of each pass that wrote all its frames
    };
    // In the first case markers 1 and 3 give frames 2 and 4, then markers 0 and 4 give 1 and 5;
    // 0x53 belongs to neither pass. When the second write fails, the first pass never reaches its
    // request start and the second pass does not begin, so there are no probes.
    const Case cases[] = {
        {"0x52 frames before 0x51", {0x51, 0x52, 0, 0x52, 0x51, 0x53}, {}, 0, {2, 4, 1, 5}, 2},
        {"all markers 0", {}, {}, 0, {}, 2},
        {"the second write fails", {0x51, 0x52, 0, 0x52, 0x51}, {CardAnswer{}, k_refuse}, 1, {2}, 0},
        {"the second pass fails", {0x51, 0x52}, {CardAnswer{}, ended_with(2)}, 1, {2, 1}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(0xBFC0175Cu, [&] {
            set(4, 0x10);
            set(5, k_markers);
            u32 i = 0;
            for (u32 m : c.markers) poke(k_markers + 4 * i++, m);
            h.card_script = c.script;
        });
        EXPECT_EQ(o.v0(), c.result);
        EXPECT_EQ(o.h.frames(true), c.written);
        EXPECT_EQ(o.h.calls_to(0xB0, 0x4D).size(), c.probes);
        // The result doubles as the expected count: one restore when a pass failed, none when both
        // went through.
        EXPECT_EQ(o.h.calls_to(0x1FC066ECu).size(), c.result);
        EXPECT_EQ(o.cpu.gpr[31], k_return);
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
        for (u32 n : {16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 30u}) EXPECT_EQ(o.cpu.gpr[n], cpu.gpr[n]) << "register " << n;
    }
}

TEST_F(Card, AutoFormatExchange) {
    // The old value comes back as it was and the new one is stored. The 5 shows that the word is
    // not reduced to 0 or 1 on the way out.
    for (auto [before, after] : {std::pair<u32, u32>{0, 1}, {5, 0}, {1, 1}}) {
        const auto o = both(0xBFC017C0u, [&] {
            poke(k_auto_format, before);
            set(4, after);
        });
        EXPECT_EQ(o.v0(), before);
        EXPECT_EQ(o.word(k_auto_format), after);
    }
}

// ---- card test ----

TEST_F(Card, CardTest) {
    struct Case {
        const char* name;
        bool header;
        CardAnswer read;
        u32 auto_format;
        u32 result;
        bool laid_out;
        bool cache_cleared;
    };
    // The outcome rests on how the header read ends. A good read without a header is laid out only
    // if auto-format is set, status 3 is laid out even with the flag at 0 and a header present,
    // and the other statuses give 0 without touching the cache. A request refused at the start
    // also gives 0, but clears the cache.
    const Case cases[] = {
        {"header", true, CardAnswer{}, 0, 1, false, false},
        {"no header", false, CardAnswer{}, 0, 0, false, false},
        {"no header, auto-format", false, CardAnswer{}, 1, 1, true, false},
        {"wait status 3 lays out whatever the word", true, ended_with(3), 0, 1, true, false},
        {"wait status 1", true, ended_with(1), 1, 0, false, false},
        {"wait status 2", false, ended_with(2), 1, 0, false, false},
        {"wait status 4", true, ended_with(4), 0, 0, false, false},
        {"refused", true, k_refuse, 1, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(0xBFC01830u, [&] {
            set(4, 0x10);
            if (c.header) h.format_card(1);
            // The script holds just the answer to the first read. The layout that follows in two
            // cases runs past its end and all 36 writes are accepted.
            h.card_script = {c.read};
            poke(k_auto_format, c.auto_format);
            for (u32 i = 0; i < 15; ++i) poke_entry(1, i, 0x51, 0x2000, -1, "KEPT");
            fill_bad(1, 7);
        });
        EXPECT_EQ(o.v0(), c.result);
        ASSERT_FALSE(o.h.requests.empty());
        EXPECT_EQ(o.h.requests[0], (CardRequest{false, 0x10, 0, frame_buffer(1), c.read.accept}));
        EXPECT_EQ(o.h.frames(true), c.laid_out ? count(0, 35) : std::vector<u32>{});
        if (c.cache_cleared) {
            EXPECT_TRUE(cache_zero(o, 1));
            EXPECT_EQ(bad_words(o, 1), std::vector<u32>(20, k_free));
        } else if (!c.laid_out) {
            // Checking the last entry and the whole table against the values poked in setup shows
            // that these outcomes do not clear the cache, unlike a refused request.
            EXPECT_EQ(entry(o, 1, 14), (Entry{0x51, 0x2000, -1})) << "the cache is left as it was";
            EXPECT_EQ(bad_words(o, 1), std::vector<u32>(20, 7));
        }
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
        for (u32 n : {16u, 17u, 18u, 19u, 20u}) EXPECT_EQ(o.cpu.gpr[n], cpu.gpr[n]) << "register " << n;
    }
}

// ---- name search ----

TEST_F(Card, NameSearch) {
    struct Case {
        const char* pattern;
        u32 unit, start;
        std::vector<u32> deleted;  // answers of C(0x1D)
        u32 result;
        // One call is made per entry looked at, before its state rules it out, so this counts how
        // far the search went. Starting at 2 and finding entry 5 takes 4 calls: entries 2, 3, 4
        // and 5.
        u32 examined;              // C(0x1D) calls
    };
    // An answer of 1 from C(0x1D) makes an entry count only if it is a deleted file's first block,
    // 0 only if it is a used one's. "XY" in entry 4 is deleted, so it is found when the first five
    // answers are 1 and missed when they are 0. Entry 3 is also named "AB", but as a later block
    // with state 0x52 it is not found either way.
    const Case cases[] = {
        {"AB?", 0, 0, {}, 0, 1},    // "AB": a pattern's extra "?" matches the name's end
        {"AB?", 0, 1, {}, 1, 1},    // "ABC"
        {"AB", 0, 0, {}, 0, 1},
        {"ABC", 0, 0, {}, 1, 2},
        {"A?C", 0, 0, {}, 1, 2},    // not "AB"
        {"A?C", 0, 2, {}, 5, 4},    // "A": the first extra character is "?", the rest is not read
        {"?", 0, 6, {}, 0xFFFFFFFFu, 9},
        {"", 0, 2, {}, 0xFFFFFFFFu, 13},  // the empty name is never found, not even by ""
        {"XY", 0, 0, {}, 0xFFFFFFFFu, 15},
        {"XY", 0, 0, {1, 1, 1, 1, 1}, 4, 5},  // deleted files only
        {"AB", 0, 0, {1, 1, 1}, 0xFFFFFFFFu, 15},
        {"AB", 0, 15, {}, 0xFFFFFFFFu, 0},
        {"ABCDEFGHIJKLMNOPQRSTUVQ", 0, 7, {}, 7, 1},  // a name is read up to its zero byte
        {"Q?", 0x10, 0, {}, 0, 1},
        {"AB", 0xFFFFFFFFu, 0, {}, 0, 1},  // unit -1 is port 0: the division rounds toward zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.pattern << "\" unit " << std::hex << c.unit << " from " << std::dec
                                        << c.start);
        const u32 pattern = 0x8100;
        const auto o = both(0xBFC01A84u, [&] {
            set(4, c.unit);
            set(5, c.start);
            set(6, pattern);
            poke_text(pattern, c.pattern);
            // 99 is outside the entry range 0 to 14. The word must take the index of a hit and
            // still read 99 after a miss.
            poke(k_find_index, 99);
            h.answer(0xC0, 0x1D, c.deleted);
            poke_entry(0, 0, 0x51, 0, -1, "AB");
            poke_entry(0, 1, 0x51, 0, -1, "ABC");
            poke_entry(0, 2, 0x51, 0, -1, "");
            poke_entry(0, 3, 0x52, 0, -1, "AB");
            poke_entry(0, 4, 0xA1, 0, -1, "XY");
            poke_entry(0, 5, 0x51, 0, -1, "A");
            // Entry 7's name fills all 22 bytes; entry 8's state word 0x51 ("Q") ends it.
            poke_entry(0, 7, 0x51, 0, -1, "ABCDEFGHIJKLMNOPQRSTUV");
            poke_entry(0, 8, 0x51, 0, -1, "");
            poke_entry(1, 0, 0x51, 0, -1, "Q");
        });
        EXPECT_EQ(o.v0(), c.result);
        EXPECT_EQ(o.word(k_find_index), c.result == 0xFFFFFFFFu ? 99u : c.result);
        EXPECT_EQ(o.h.calls_to(0xC0, 0x1D).size(), c.examined);
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
    }
}

// ---- sector lookups ----

TEST_F(Card, SectorMap) {
    struct Case {
        const char* name;
        u32 port, first, offset;
        u32 result;
    };
    // Offset 130 is two links and 2 sectors over: entry 0 leads to 3 and then to 5, giving 64 * 6
    // + 2 = 386. On port 1, offset 70 goes from entry 2 to 9 and gives 64 * 10 + 6 = 646. If a
    // next of -1 comes before enough steps are taken, the result is -1, even for an offset far
    // past the end.
    const Case cases[] = {
        {"offset 0", 0, 0, 0, 64},
        {"offset 63", 0, 0, 63, 127},
        {"offset 64 through one link", 0, 0, 64, 64 * 4},
        {"two links", 0, 0, 130, 64 * 6 + 2},
        {"a short chain", 0, 5, 64, 0xFFFFFFFFu},
        {"a short chain, far", 0, 0, 64 * 5, 0xFFFFFFFFu},
        {"port 1", 1, 2, 10, 64 * 3 + 10},
        {"port 1 through a link", 1, 2, 70, 64 * 10 + 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(0xBFC02594u, [&] {
            set(4, c.port);
            set(5, c.first);
            set(6, c.offset);
            poke_entry(0, 0, 0x51, 0x6000, 3);
            poke_entry(0, 3, 0x52, 0, 5);
            poke_entry(0, 5, 0x53, 0, -1);
            poke_entry(1, 2, 0x51, 0x4000, 9);
            poke_entry(1, 9, 0x53, 0, -1);
        });
        EXPECT_EQ(o.v0(), c.result);
    }
}

// The answer is the spare frame that replaces the sector, 36 plus the index of the first equal
// word, or -1 if none matches. This is the same numbering that the spare-frame recorder uses.
TEST_F(Card, BadSectorLookup) {
    struct Case {
        const char* name;
        u32 port, sector;
        u32 result;
    };
    // Sector 600 stands in words 1 and 9 and must give 37, from the lower one. A search for -1
    // matches the first free word and gives 36, although no sector is recorded there, so a caller
    // cannot use -1 to mean "no sector".
    const Case cases[] = {
        {"listed once", 0, 500, 36 + 3},
        {"listed twice: the lower index", 0, 600, 36 + 1},
        {"the last word", 0, 700, 36 + 19},
        {"not listed", 0, 800, 0xFFFFFFFFu},
        {"free words are -1", 0, 0xFFFFFFFFu, 36 + 0},
        {"port 1", 1, 500, 36 + 7},
        {"port 1 does not see port 0", 1, 600, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(0xBFC025ECu, [&] {
            set(4, c.port);
            set(5, c.sector);
            fill_bad(0, k_free);
            // Port 1 is filled with 1 instead of free words, so the two tables differ everywhere.
            // Reading the wrong port's table would give 500 the answer 39 instead of 43.
            fill_bad(1, 1);
            poke(bad_table(0) + 4 * 1, 600);
            poke(bad_table(0) + 4 * 3, 500);
            poke(bad_table(0) + 4 * 9, 600);
            poke(bad_table(0) + 4 * 19, 700);
            poke(bad_table(1) + 4 * 7, 500);
        });
        EXPECT_EQ(o.v0(), c.result);
    }
}

}  // namespace

}  // namespace dazedude_card_test
