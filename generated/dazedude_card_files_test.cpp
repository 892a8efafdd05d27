// The card device's file routines with known answers: the busy test, the format request, open and
// create. Each case runs generated and interpreted from the same state (RomTest::both) before
// its answer is checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "generated/test/bios_harness_test_util.h"

namespace dazedude_card_files_test {

namespace {

using namespace bios_harness;

// Calls single kernel routines by their ROM address and compares what they leave behind with
// worked answers. A test's lambda prepares guest memory, argument registers and the simulated
// card, both runs the routine from that state, and the checks read the returned Outcome rather
// than live memory. An answer usually shows in several places that have to agree: register v0, the
// error word of the file control block, the cached directory in RAM, and the ordered list of
// frames written to the card. CardFiles supplies the control block and a cache of one-block files;
// CardDirectory adds a fixed directory with a chained and a deleted file for search, erase and
// rename.
constexpr u32 k_fcb = 0x8000;
constexpr u32 k_name = 0x8100;
constexpr u32 k_name2 = 0x8180;
constexpr u32 k_free = 0xFFFFFFFFu;

class CardFiles : public RomTest {
protected:
    using Entry = CacheEntry;
    // Decodes the state, size and next-block fields for a single comparison; the name is left out
    // and has to be checked through name or text.
    static Entry entry(const Outcome& o, u32 p, u32 i) { return cache_entry_of(o, p, i); }
    // The name field starts 10 bytes into the 32-byte entry and runs to its end, so strnlen is
    // held to 22 and a field without a terminator cannot run into the next entry.
    static std::string name(const Outcome& o, u32 p, u32 i) {
        return std::string(reinterpret_cast<const char*>(o.ptr(cache_entry(p, i) + 10)), 0,
                           strnlen(reinterpret_cast<const char*>(o.ptr(cache_entry(p, i) + 10)), 22));
    }
    // A file control block of unit `unit` (position, size, first block as given).
    void fcb(u32 unit, u32 position = 0, u32 size = 0, u32 first = 0) {
        poke(k_fcb + 4, unit);
        poke(k_fcb + 0x10, position);
        // The error word starts with a stale 0x55, so an expected 0 proves that the routine stored
        // its own result.
        poke(k_fcb + 0x18, 0x55);
        poke(k_fcb + 0x20, size);
        poke(k_fcb + 0x24, first);
    }
    // Port p's cache: every entry free except `used`, which hold one-block files "Fn".
    void cache(u32 p, std::initializer_list<u32> used) {
        // Clearing comes first, so an entry not named in used is known to be free: state 0xA0,
        // size 0, next -1.
        for (u32 i = 0; i < 15; ++i) poke_entry(p, i, 0xA0, 0, -1);
        for (u32 i : used) {
            const std::string n = "F" + std::to_string(i);
            poke_entry(p, i, 0x51, 0x2000, -1, n.c_str());
        }
    }
    // Gives the used list that leaves just the excepted entries free: all_but({2, 5, 9}) returns
    // the other twelve indices, and all_but({}) returns all fifteen, which is a full directory.
    static std::vector<u32> all_but(std::initializer_list<u32> except) {
        std::vector<u32> v;
        for (u32 i = 0; i < 15; ++i)
            if (std::find(except.begin(), except.end(), i) == except.end()) v.push_back(i);
        return v;
    }
    // Same filling for a list built at run time, such as a case's used field or the result of
    // all_but, which cannot be passed as an initializer_list.
    void cache(u32 p, const std::vector<u32>& used) {
        for (u32 i = 0; i < 15; ++i) poke_entry(p, i, 0xA0, 0, -1);
        for (u32 i : used) {
            const std::string n = "F" + std::to_string(i);
            poke_entry(p, i, 0x51, 0x2000, -1, n.c_str());
        }
    }
};

// ---- busy test and format request ----

TEST_F(CardFiles, BusyTest) {
    struct Case {
        u32 unit, state0, state1, result;
    };
    // The first two cases put a non-zero state on one port and ask about port 1: unit 0x10 is busy
    // with states 0 and 3 but idle with 2 and 0, so the other port's state must not count.
    for (const Case c : {Case{0x10, 0, 3, 1}, Case{0x10, 2, 0, 0}, Case{0x00, 1, 0, 1}, Case{0xFFFFFFFFu, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "unit 0x" << std::hex << c.unit);
        const auto o = both(0xBFC017D0u, [&] {
            fcb(c.unit);
            set(4, k_fcb);
            poke(port_state(0), c.state0);
            poke(port_state(1), c.state1);
            // Starts at 1 so that both paths can be told apart afterwards: the idle path clears it
            // to 0, the busy path leaves it alone.
            poke(k_completion, 1);
        });
        EXPECT_EQ(o.v0(), c.result);
        EXPECT_EQ(o.h.calls_to(0xB0u, 0x20u).size(), c.result ? 0u : 4u) << "the card wait reset (four un-deliveries) only when idle";
        EXPECT_EQ(o.word(k_completion), c.result ? 1u : 0u);
        EXPECT_EQ(o.word(port_state(0)), c.state0);
        EXPECT_EQ(o.word(port_state(1)), c.state1);
        // Register 29 is the MIPS stack pointer; a routine that returns has to give back the whole
        // of its frame.
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
    }
}

TEST_F(CardFiles, FormatRequest) {
    // A busy port and a refused write both end as result 1 with error 16, so the frame list and
    // the call count are what separate the two cases.
    struct Case {
        const char* name;
        u32 state;
        bool refused;
        u32 result, error;
    };
    const Case cases[] = {
        {"formatted", 0, false, 0, 0},
        {"busy", 4, false, 1, 16},
        {"the layout writer refused", 0, true, 1, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(0xBFC019B4u, [&] {
            fcb(0x10);
            set(4, k_fcb);
            poke(port_state(1), c.state);
            // Answers are used up in request order: the default one lets frame 0 through and
            // k_refuse stops the request after it.
            if (c.refused) h.card_script = {CardAnswer{}, k_refuse};
        });
        EXPECT_EQ(o.v0(), c.result);
        EXPECT_EQ(o.word(k_fcb + 0x18), c.error);
        // Stays empty for the busy case, since a busy port must be turned away before anything
        // reaches the card; a full format writes frames 0 to 35 in ascending order.
        std::vector<u32> frames;
        if (c.state == 0 && !c.refused)
            for (u32 f = 0; f <= 35; ++f) frames.push_back(f);
        // A refused write is not listed, so one frame remains. The un-delivery count below then
        // comes to 4 * (1 + 1) = 8, against 4 * (1 + 36) = 148 for a full format.
        if (c.refused) frames = {0};
        EXPECT_EQ(o.h.frames(true), frames);
        for (const auto& r : o.h.requests) EXPECT_EQ(r.unit, 0x10u);
        // Four un-deliveries for the card wait reset, and four more for every frame's request wait.
        EXPECT_EQ(o.h.calls_to(0xB0u, 0x20u).size(), c.state ? 0u : 4u * (1u + static_cast<u32>(frames.size())))
            << "the card wait reset";
        EXPECT_EQ(o.word(port_state(1)), c.state);
        // Registers 16 and 17 are s0 and s1, which a callee must preserve under the MIPS calling
        // convention.
        for (u32 n : {16u, 17u}) EXPECT_EQ(o.cpu.gpr[n], cpu.gpr[n]) << "register " << n;
    }
}

// ---- open ----

TEST_F(CardFiles, OpenOfAnExistingFile) {
    // header decides whether the card in port 1 is formatted before the call; card_read tells
    // whether the routine is expected to send the card any request.
    struct Case {
        const char* name;
        const char* file;
        u32 flags;
        bool header;
        u32 state;
        u32 result, error;
        bool card_read;
    };
    const Case cases[] = {
        {"found", "F3", 0, true, 0, 0, 0, true},
        {"found without the card test", "F3", 0x8000, false, 0, 0, 0, false},
        {"not found", "NONE", 0, true, 0, 1, 2, true},
        {"no header, no auto-format", "F3", 0, false, 0, 1, 16, true},
        {"busy", "F3", 0, true, 2, 1, 16, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(0xBFC01BC4u, [&] {
            // Position, size and first block start with odd values, so success must visibly
            // replace them and a refusal must visibly leave them.
            fcb(0x10, 0x100, 0x77, 9);
            set(4, k_fcb);
            set(5, k_name);
            set(6, c.flags);
            poke_text(k_name, c.file);
            // Without this the card has no valid header, and opening ends in error 16 even though
            // the cache still lists F3.
            if (c.header) h.format_card(1);
            poke(port_state(1), c.state);
            cache(1, {1, 3});
            // Raises entry 3 from the 0x2000 that cache gave it, so the size reported below can be
            // traced to this entry and not to entry 1.
            poke(cache_entry(1, 3) + 4, 0x4000);
        });
        EXPECT_EQ(o.v0(), c.result);
        EXPECT_EQ(o.word(k_fcb + 0x18), c.error);
        // Two cases send nothing: flag 0x8000 skips the card test and answers from the cache, and
        // a busy port is refused before the test.
        EXPECT_EQ(!o.h.requests.empty(), c.card_read);
        EXPECT_TRUE(o.h.frames(true).empty());
        if (c.result == 0) {
            EXPECT_EQ(o.word(k_fcb + 0x24), 3u);
            EXPECT_EQ(o.word(k_fcb + 0x20), 0x4000u) << "the size of the file's first block";
            EXPECT_EQ(o.word(k_fcb + 0x10), 0u);
        } else {
            EXPECT_EQ(o.word(k_fcb + 0x24), 9u);
            EXPECT_EQ(o.word(k_fcb + 0x20), 0x77u);
            EXPECT_EQ(o.word(k_fcb + 0x10), 0x100u);
        }
        EXPECT_EQ(entry(o, 1, 3), (Entry{0x51, 0x4000, -1})) << "the cache is left as it was";
        // The call is made once the port and the card have been accepted, so it also happens for a
        // missing name (error 2); the refusals with error 16 come before it.
        EXPECT_EQ(o.h.calls_to(0xC0, 0x1A).size(), c.error == 16 ? 0u : 1u);
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
        // These are s0 to s7 and s8, the registers a MIPS callee must hand back unchanged.
        for (u32 n : {16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 30u}) EXPECT_EQ(o.cpu.gpr[n], cpu.gpr[n]) << "register " << n;
    }
}

TEST_F(CardFiles, CreateAllocatesFreeEntriesInOrder) {
    // The routine keeps a word per directory entry in its own stack frame, which is 0x88 bytes
    // deep, starting 0x10 above the frame's bottom. The frame is already released when this is
    // read, but its contents are still in the Outcome's memory.
    const u32 markers = k_stack - 0x88 + 0x10;
    struct Case {
        const char* name;
        std::vector<u32> used;
        // Passed in the upper half of the flags word next to the create flag 0x200, so 3 blocks
        // give 0x30200. A count of 0 still claims one entry but records size 0.
        u32 blocks;
        std::vector<u32> chain;  // the entries of the new file, in order
        // Frame numbers are entry numbers plus one, because frame 0 is the header. Chain 2, 5, 9
        // therefore maps to frames 3, 6, 10 and is written as 6, 10, 3, with the frame that
        // carries the file's name going out last.
        std::vector<u32> written;
    };
    const Case cases[] = {
        {"three blocks on entries 2, 5, 9", all_but({2, 5, 9}), 3, {2, 5, 9}, {6, 10, 3}},
        {"one block", {0, 1}, 1, {2}, {3}},
        {"no block count: one block of size 0", {}, 0, {0}, {1}},
        {"fifteen blocks", {}, 15, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
         {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(0xBFC01BC4u, [&] {
            fcb(0x00);
            set(4, k_fcb);
            set(5, k_name);
            set(6, 0x200 | c.blocks << 16);
            poke_text(k_name, "NEW");
            h.format_card(0);
            cache(0, c.used);
        });
        EXPECT_EQ(o.v0(), 0u);
        EXPECT_EQ(o.word(k_fcb + 0x18), 0u);
        EXPECT_EQ(o.word(k_fcb + 0x24), c.chain[0]);
        // The control block takes the size asked for, not the space claimed: 3 blocks give 0x6000,
        // and a count of 0 gives 0.
        EXPECT_EQ(o.word(k_fcb + 0x20), c.blocks * 0x2000);
        EXPECT_EQ(o.word(k_fcb + 0x10), 0u);
        for (size_t k = 0; k < c.chain.size(); ++k) {
            const u32 i = c.chain[k];
            // The test for the first block comes first, so a one-block file is 0x51 and not 0x53.
            // Chain 2, 5, 9 gives 0x51, 0x52 and 0x53.
            const u32 state = k == 0 ? 0x51u : k + 1 == c.chain.size() ? 0x53u : 0x52u;
            const i16 next = k + 1 == c.chain.size() ? -1 : static_cast<i16>(c.chain[k + 1]);
            // The first entry alone carries the size of the whole file; the later ones hold 0 and
            // are reached through next.
            EXPECT_EQ(entry(o, 0, i), (Entry{state, k == 0 ? c.blocks * 0x2000 : 0u, next})) << "entry " << i;
            // The markers do not single out the last block: it is 0x52 here although its directory
            // entry ends as 0x53.
            EXPECT_EQ(o.word(markers + 4 * i), k == 0 ? 0x51u : 0x52u) << "marker " << i;
        }
        EXPECT_EQ(name(o, 0, c.chain[0]), "NEW");
        // NEW fills bytes 10 to 12, and the rest of the 20 name bytes, 13 to 29, must be cleared.
        for (u32 b = 13; b < 30; ++b) EXPECT_EQ(o.byte(cache_entry(0, c.chain[0]) + b), 0u) << "name byte " << b;
        for (u32 i : c.used) EXPECT_EQ(entry(o, 0, i), (Entry{0x51, 0x2000, -1})) << "entry " << i;
        EXPECT_EQ(o.h.frames(true), c.written) << "later blocks first, the first block last";
        for (u32 f : c.written) {
            // Frame f holds cache entry f - 1 in its first 32 bytes and zeros after that;
            // with_check then completes the expected frame.
            Frame want{};
            std::memcpy(&want[0], o.ptr(cache_entry(0, f - 1)), 32);
            EXPECT_EQ(o.h.frame(0, f), with_check(want)) << "frame " << f;
        }
    }
}

TEST_F(CardFiles, CreateRefusals) {
    struct Case {
        const char* name;
        const char* file;
        std::vector<u32> used;
        u32 blocks;
        u32 error;
        // Shows how far the routine got. An existing name is refused before the size is stored, so
        // 0x99 survives; a lack of space is noticed afterwards, so 21 blocks leave 0x2A000.
        u32 size;  // fcb + 0x20 afterwards
    };
    const Case cases[] = {
        {"the name exists", "F4", {4}, 1, 17, 0x99},
        {"21 blocks on an empty card", "NEW", {}, 21, 28, 21 * 0x2000},
        {"two blocks, one free", "NEW", all_but({7}), 2, 28, 0x4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(0xBFC01BC4u, [&] {
            fcb(0x00, 0, 0x99);
            set(4, k_fcb);
            set(5, k_name);
            set(6, 0x200 | c.blocks << 16);
            poke_text(k_name, c.file);
            h.format_card(0);
            cache(0, c.used);
        });
        EXPECT_EQ(o.v0(), 1u);
        EXPECT_EQ(o.word(k_fcb + 0x18), c.error);
        EXPECT_EQ(o.word(k_fcb + 0x20), c.size);
        EXPECT_TRUE(o.h.frames(true).empty());
        for (u32 i = 0; i < 15; ++i) {
            const bool used = std::find(c.used.begin(), c.used.end(), i) != c.used.end();
            // A refusal must leave no half-claimed entries: with two blocks wanted and entry 7
            // alone free, entry 7 still ends as free.
            const Entry want = used ? Entry{0x51, 0x2000, -1} : Entry{0xA0, 0, -1};
            EXPECT_EQ(entry(o, 0, i), want) << i;
        }
    }
}

TEST_F(CardFiles, CreateNameIsCutToTwentyBytes) {
    const auto o = both(0xBFC01BC4u, [&] {
        fcb(0x00);
        set(4, k_fcb);
        set(5, k_name);
        set(6, 0x200 | 1 << 16);
        poke_text(k_name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");  // 30 characters
        h.format_card(0);
        cache(0, {});
        // Entry 1 lies directly behind entry 0. Thirty characters from byte 10 would reach 8 bytes
        // into it, so its first word shows whether the copy was cut.
        poke_entry(0, 1, 0xA0, 0, -1);
        poke(cache_entry(0, 1), 0xA0);
    });
    EXPECT_EQ(o.v0(), 0u);
    // The 20 bytes kept are A to T; the check of bytes 30 and 31 below then makes sure that the
    // name is followed by zeros.
    for (u32 b = 0; b < 20; ++b) EXPECT_EQ(o.byte(cache_entry(0, 0) + 10 + b), u32{'A'} + b) << b;
    EXPECT_EQ(o.word(cache_entry(0, 1)), 0xA0u) << "nothing is written past the field";
    EXPECT_EQ(o.half(cache_entry(0, 0) + 30), 0u);
}

TEST_F(CardFiles, CreateWithNoBlocksOnAFullDirectoryReportsTheBlockBelowTheCache) {
    const auto o = both(0xBFC01BC4u, [&] {
        fcb(0x00, 0x80, 0x99, 5);
        set(4, k_fcb);
        set(5, k_name);
        set(6, 0x200);
        poke_text(k_name, "NEW");
        h.format_card(0);
        cache(0, all_but({}));
        // Gives a recognisable size to the place where an entry with index -1 would lie, 32 bytes
        // below entry 0 with the size at offset 4.
        poke(cache_entry(0, 0) - 32 + 4, 0x1234);  // the last bytes of port 1's frame buffer
    });
    EXPECT_EQ(o.v0(), 0u);
    EXPECT_EQ(o.word(k_fcb + 0x18), 0u);
    // No entry is free, so the first block is reported as -1, and the size is loaded through that
    // same index, which yields the 0x1234 placed above. The call still returns 0 and writes no
    // frame.
    EXPECT_EQ(o.word(k_fcb + 0x24), 0xFFFFFFFFu);
    EXPECT_EQ(o.word(k_fcb + 0x20), 0x1234u);
    EXPECT_EQ(o.word(k_fcb + 0x10), 0u);
    EXPECT_TRUE(o.h.frames(true).empty());
}

TEST_F(CardFiles, CreateWhoseWriteBackFailsOnEntryZeroGoesOnScanning) {
    const auto o = both(0xBFC01BC4u, [&] {
        fcb(0x00);
        set(4, k_fcb);
        set(5, k_name);
        set(6, 0x200 | 1 << 16);
        poke_text(k_name, "NEW");
        h.format_card(0);
        cache(0, {});
        h.card_script = {CardAnswer{}, k_refuse};  // the card test's read, then frame 1
    });
    EXPECT_EQ(o.v0(), 0u);
    EXPECT_EQ(o.word(k_fcb + 0x18), 0u);
    EXPECT_EQ(o.word(k_fcb + 0x24), 0u);
    // One block was asked for, yet the entry links to entry 1, while its size stays at the
    // requested 0x2000.
    EXPECT_EQ(entry(o, 0, 0), (Entry{0x51, 0x2000, 1}));
    EXPECT_EQ(entry(o, 0, 1), (Entry{0x53, 0, -1})) << "the raised count makes entry 1 the last block";
    EXPECT_EQ(entry(o, 0, 2), (Entry{0xA0, 0, -1}));
    // The refused attempt at frame 1 is not listed. The scan then claims entry 1 and writes it as
    // frame 2, after which the first block goes out as frame 1.
    EXPECT_EQ(o.h.frames(true), (std::vector<u32>{2, 1}));
}

// The write-back fails for a first block other than entry 0: the routine frees it and then stores
// into the 32 bytes below the cache without end; the harness ends the loop with an interrupt.
TEST_F(CardFiles, CreateWhoseWriteBackFailsElsewhereLoopsForEver) {
    RunOptions opt;
    // The call never returns by itself, so the harness is told the loop's address and how many
    // rounds to allow; ended_at is checked against the same address.
    opt.spin = 0xBFC01E24u;
    opt.spin_rounds = 4;
    const auto o = both(0xBFC01BC4u, [&] {
        fcb(0x00);
        set(4, k_fcb);
        set(5, k_name);
        set(6, 0x200 | 1 << 16);
        poke_text(k_name, "NEW");
        h.format_card(0);
        // With entry 0 taken, the new file starts at entry 1, which is what separates this from
        // the previous test.
        cache(0, {0});
        h.card_script = {CardAnswer{}, k_refuse};
        // A known fill shows exactly which of the 32 bytes below the cache are stored to.
        for (u32 a = cache_entry(0, 0) - 32; a < cache_entry(0, 0); a += 4) poke(a, 0x11111111u);
    }, opt);
    EXPECT_FALSE(o.h.returned);
    EXPECT_EQ(o.h.ended_at, 0xBFC01E24u);
    EXPECT_EQ(entry(o, 0, 1), (Entry{0xA0, 0, -1})) << "the first block freed";
    const u32 below = cache_entry(0, 0) - 32;
    // The loop writes the pattern of a free entry: state 0xA0, size 0, next 0xFFFF, ten bytes in
    // all. The word at offset 12 keeps its fill, so the name area is not touched.
    EXPECT_EQ(o.word(below), 0xA0u);
    EXPECT_EQ(o.word(below + 4), 0u);
    EXPECT_EQ(o.half(below + 8), 0xFFFFu);
    EXPECT_EQ(o.word(below + 12), 0x11111111u);
    EXPECT_EQ(o.word(k_fcb + 0x18), 16u);
    EXPECT_EQ(entry(o, 0, 0), (Entry{0x51, 0x2000, -1}));
    EXPECT_GT(o.cycles, 35u * 1000) << "many rounds of the loop ran before the interrupt";
}

// ---- directory operations ----

class CardDirectory : public CardFiles {
protected:
    // The buffer that receives the search result: the name at offset 0, attributes at 0x14, size
    // at 0x18 and first sector at 0x20.
    static constexpr u32 k_record = 0x8200;
    // The kernel's own copy of the search pattern, a 22-byte field that the first search builds
    // and the next search reads.
    static constexpr u32 k_pattern = 0x51F4;
    // Port 0: "AB" in entry 1 (one block), "ABC" in entries 3 -> 4 -> 6 (three blocks), "XY" in
    // entry 5, "GONE" deleted in entry 8; the card has its header.
    void directory() {
        h.format_card(0);
        cache(0, {});
        poke_entry(0, 1, 0x51, 0x2000, -1, "AB");
        // The size covers three blocks, and the chain jumps over entry 5, which belongs to XY.
        // Code that walked neighbouring entries instead of next would damage that file.
        poke_entry(0, 3, 0x51, 0x6000, 4, "ABC");
        poke_entry(0, 4, 0x52, 0, 6);
        poke_entry(0, 6, 0x53, 0, -1);
        poke_entry(0, 5, 0x51, 0x2000, -1, "XY");
        poke_entry(0, 8, 0xA1, 0x2000, -1, "GONE");
        fcb(0x00);
    }
    // Reads exactly n raw bytes, zeros included, so padding and bytes behind a terminator can be
    // compared; name stops at the first zero.
    static std::string text(const Outcome& o, u32 a, u32 n) {
        std::string t;
        for (u32 i = 0; i < n; ++i) t += static_cast<char>(o.byte(a + i));
        return t;
    }
};

TEST_F(CardDirectory, FirstFileBuildsThePatternAndFindsTheFirstMatch) {
    struct Case {
        const char* name;
        // A # marks a byte that the routine did not write. A star fills up to 20 characters with
        // question marks, so X* becomes X and 19 of them, then the terminator, with byte 21
        // untouched.
        std::string pattern;  // the find pattern's 22 bytes afterwards
        u32 found;            // entry, or 15 for none
    };
    const std::string q19(19, '?');
    const Case cases[] = {
        {"*", std::string(20, '?') + '\0' + '#', 1},
        {"", q19 + std::string("\0##", 3), 1},  // 19 "?": "AB" ends where a "?" stands
        {"AB*", "AB" + std::string(18, '?') + '\0' + '#', 1},
        {"X*", "X" + std::string(19, '?') + '\0' + '#', 5},
        {"A?C", std::string("A?C\0", 4) + std::string(15, '?') + "###", 3},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", std::string("ABCDEFGHIJKLMNOPQRST\0#", 22), 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(0xBFC02258u, [&] {
            directory();
            set(4, k_fcb);
            set(5, k_name);
            set(6, k_record);
            poke_text(k_name, c.name);
            for (u32 i = 0; i < 22; ++i) poke_byte(k_pattern + i, '#');
            // Starts behind the matching entries, so finding entry 1, 3 or 5 proves that the first
            // search resets the index.
            poke(k_find_index, 9);
        });
        EXPECT_EQ(text(o, k_pattern, 22), c.pattern);
        if (c.found < 15) {
            EXPECT_EQ(o.v0(), k_record);
            EXPECT_EQ(o.word(k_fcb + 0x18), 0u);
            EXPECT_EQ(o.word(k_find_index), c.found);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(o.ptr(k_record))), name(o, 0, c.found));
            EXPECT_EQ(o.word(k_record + 0x14), 0x50u) << "attributes";
            // A block of 0x2000 bytes has 64 sectors, and block 0 holds the directory, so entry i
            // begins at sector 64 * (i + 1): entry 1 at 128, entry 3 at 256.
            EXPECT_EQ(o.word(k_record + 0x18), o.word(cache_entry(0, c.found) + 4)) << "size";
            EXPECT_EQ(o.word(k_record + 0x20), 64 * (c.found + 1)) << "first sector";
        } else {
            EXPECT_EQ(o.v0(), 0u);
            EXPECT_EQ(o.word(k_fcb + 0x18), 2u);
            EXPECT_EQ(o.word(k_find_index), 0xFFFFFFFFu) << "restarted, then no hit";
        }
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
        for (u32 n : {16u, 17u, 18u}) EXPECT_EQ(o.cpu.gpr[n], cpu.gpr[n]) << "register " << n;
    }
}

TEST_F(CardDirectory, NextFileWalksOnAndStopsAfterTheLastMatch) {
    struct Case {
        const char* name;
        // find is the entry of the previous hit, and the search resumes behind it. A miss leaves
        // the index where it was, unlike a failed first search, which leaves it at -1.
        u32 find, state;
        u32 result_entry;  // 15: none
        u32 error, find_after;
    };
    const Case cases[] = {
        {"after AB comes ABC", 1, 0, 3, 0, 3},
        {"past the last match", 3, 0, 15, 2, 3},
        {"busy", 1, 2, 15, 16, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(0xBFC02144u, [&] {
            directory();
            set(4, k_fcb);
            set(5, k_record);
            poke_text(k_pattern, "AB?");
            poke(k_find_index, c.find);
            poke(port_state(0), c.state);
        });
        EXPECT_EQ(o.word(k_fcb + 0x18), c.error);
        EXPECT_EQ(o.word(k_find_index), c.find_after);
        EXPECT_EQ(o.v0(), c.result_entry < 15 ? k_record : 0u);
        if (c.result_entry < 15) {
            EXPECT_STREQ(reinterpret_cast<const char*>(o.ptr(k_record)), "ABC");
        }
        EXPECT_EQ(o.h.calls_to(0xB0u, 0x20u).size(), c.state ? 0u : 4u) << "the card wait reset";
    }
}

TEST_F(CardDirectory, NextFileReportsDeletedFilesWhenTheKernelAsksForThem) {
    const auto o = both(0xBFC02144u, [&] {
        directory();
        set(4, k_fcb);
        set(5, k_record);
        poke_text(k_pattern, "????");
        // An index of -1 makes the search begin at entry 0.
        poke(k_find_index, 0xFFFFFFFFu);
        // Queues fifteen answers of 1, enough for one query per directory entry.
        h.answer(0xC0, 0x1D, std::vector<u32>(15, 1));
    });
    EXPECT_EQ(o.v0(), k_record);
    EXPECT_STREQ(reinterpret_cast<const char*>(o.ptr(k_record)), "GONE");
    // The low digit of the state is dropped: the deleted 0xA1 is reported as 0xA0, just as a live
    // 0x51 is reported as 0x50.
    EXPECT_EQ(o.word(k_record + 0x14), 0xA0u);
    // The live AB in entry 1 comes earlier and is short enough for the pattern, so a hit at 8
    // means that live files were passed over.
    EXPECT_EQ(o.word(k_find_index), 8u);
}

TEST_F(CardDirectory, Erase) {
    struct Case {
        const char* name;
        const char* file;
        std::vector<CardAnswer> script;
        u32 result, error;
        std::vector<std::pair<u32, Entry>> after;
        std::vector<u32> written;
    };
    // What a failed erase leaves in the cache. A successful one changes just the upper digit of
    // the state, 0x51 to 0xA1, and keeps size and links.
    const Entry freed{0xA0, 0, -1};
    const Case cases[] = {
        {"one block", "AB", {}, 0, 0, {{1, {0xA1, 0x2000, -1}}}, {2}},
        {"three blocks: the later frames first", "ABC", {}, 0, 0,
         {{3, {0xA1, 0x6000, 4}}, {4, {0xA2, 0, 6}}, {6, {0xA3, 0, -1}}}, {5, 7, 4}},
        {"not found", "NONE", {}, 1, 2, {{1, {0x51, 0x2000, -1}}}, {}},
        {"the write fails: the touched entries are freed", "ABC", {CardAnswer{}, k_refuse}, 1, 16,
         {{3, freed}, {4, freed}, {6, freed}, {5, {0x51, 0x2000, -1}}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(0xBFC01EECu, [&] {
            directory();
            set(4, k_fcb);
            set(5, k_name);
            poke_text(k_name, c.file);
            // In the failing case the first answer serves the card test's read and the refusal
            // meets the first directory write, which is why no frame is listed.
            h.card_script = c.script;
        });
        EXPECT_EQ(o.v0(), c.result);
        EXPECT_EQ(o.word(k_fcb + 0x18), c.error);
        for (const auto& [i, e] : c.after) EXPECT_EQ(entry(o, 0, i), e) << "entry " << i;
        EXPECT_EQ(o.h.frames(true), c.written);
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
        for (u32 n : {16u, 17u, 18u, 19u, 20u, 21u}) EXPECT_EQ(o.cpu.gpr[n], cpu.gpr[n]) << "register " << n;
    }
}

TEST_F(CardDirectory, EraseStopsWhereTheChainEndsEarly) {
    const auto o = both(0xBFC01EECu, [&] {
        directory();
        // The size still promises three blocks, so this sets the length against the link; the walk
        // stops at the link and the erase still succeeds with just the first entry marked.
        poke_entry(0, 4, 0x52, 0, -1);  // ABC's second block ends its chain
        set(4, k_fcb);
        set(5, k_name);
        poke_text(k_name, "ABC");
    });
    EXPECT_EQ(o.v0(), 0u);
    EXPECT_EQ(entry(o, 0, 3), (Entry{0xA1, 0x6000, 4}));
    EXPECT_EQ(entry(o, 0, 4), (Entry{0x52, 0, -1})) << "not marked";
    EXPECT_EQ(entry(o, 0, 6), (Entry{0x53, 0, -1}));
    EXPECT_EQ(o.h.frames(true), (std::vector<u32>{4}));
}

TEST_F(CardDirectory, EraseOfANegativeSizeMarksOnlyTheFirstBlock) {
    const auto o = both(0xBFC01EECu, [&] {
        directory();
        poke_entry(0, 9, 0x51, 0xFFFFC000u, 10, "NEG");  // -2 blocks, rounded toward zero
        poke_entry(0, 10, 0x53, 0, -1);
        set(4, k_fcb);
        set(5, k_name);
        poke_text(k_name, "NEG");
    });
    EXPECT_EQ(o.v0(), 0u);
    EXPECT_EQ(entry(o, 0, 9), (Entry{0xA1, 0xFFFFC000u, 10}));
    EXPECT_EQ(entry(o, 0, 10), (Entry{0x53, 0, -1}));
    // Frame 10 is entry 9; entry 10 would have been frame 11.
    EXPECT_EQ(o.h.frames(true), (std::vector<u32>{10}));
}

TEST_F(CardDirectory, EraseAndRenameRefuseABusyPortOrAnUnreadableCard) {
    for (u32 entry_point : {0xBFC01EECu, 0xBFC023C8u}) {
        for (bool busy : {true, false}) {
            SCOPED_TRACE(testing::Message() << std::hex << entry_point << (busy ? " busy" : " no header"));
            const auto o = both(entry_point, [&] {
                directory();
                // Has to follow directory, which formats the card. The cache keeps its entries, so
                // the refusal must come from the card and not from a missing name.
                if (!busy) h.card = {};
                poke(port_state(0), busy ? 3 : 0);
                set(4, k_fcb);
                set(5, k_name);
                set(7, k_name2);
                poke_text(k_name, "AB");
                // Matters to the routine at 0xBFC023C8, which is rename and takes the new name
                // through register 7.
                poke_text(k_name2, "NEW");
            });
            EXPECT_EQ(o.v0(), 1u);
            EXPECT_EQ(o.word(k_fcb + 0x18), 16u);
            EXPECT_EQ(entry(o, 0, 1), (Entry{0x51, 0x2000, -1}));
            EXPECT_TRUE(o.h.frames(true).empty());
        }
    }
}

TEST_F(CardDirectory, Rename) {
    struct Case {
        const char* name;
        const char* old_name;
        const char* new_name;
        std::vector<CardAnswer> script;
        u32 result, error;
        std::string field;  // entry 1's 22 name bytes afterwards
        std::vector<u32> written;
    };
    const Case cases[] = {
        {"renamed", "AB", "NEWNAME", {}, 0, 0, std::string("NEWNAME", 7) + std::string(15, '\0'), {2}},
        {"the new name exists: 17 before the old one is looked up", "NONE", "XY", {}, 1, 17,
         std::string("AB", 2) + std::string(20, '\0'), {}},
        {"the old name is missing", "NONE", "NEW", {}, 1, 2, std::string("AB", 2) + std::string(20, '\0'), {}},
        {"the write fails: the old name goes back", "AB", "NEWNAME", {CardAnswer{}, k_refuse}, 1, 16,
         std::string("AB", 2) + std::string(20, '\0'), {}},
        {"a 30-character name is cut to 20", "AB", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", {}, 0, 0,
         std::string("ABCDEFGHIJKLMNOPQRST\0\x77", 22), {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = both(0xBFC023C8u, [&] {
            directory();
            // Marks offset 31 of the entry, so a copy or clear that goes beyond offset 30 would
            // show.
            poke_byte(cache_entry(0, 1) + 31, 0x77);  // the field's last byte
            set(4, k_fcb);
            set(5, k_name);
            set(6, 0x1234);
            set(7, k_name2);
            poke_text(k_name, c.old_name);
            poke_text(k_name2, c.new_name);
            h.card_script = c.script;
        });
        EXPECT_EQ(o.v0(), c.result);
        EXPECT_EQ(o.word(k_fcb + 0x18), c.error);
        std::string want = c.field;
        // The padded strings in the table end in a zero, so the marker is put back at index 21,
        // which is offset 31 of the entry. The 30-character case already spells it out, so the
        // marker is expected to survive in every case.
        if (want.size() == 22 && c.result != 0) want[21] = '\x77';
        if (c.result == 0 && std::string(c.new_name).size() < 20) want[21] = '\x77';
        EXPECT_EQ(text(o, cache_entry(0, 1) + 10, 22), want);
        EXPECT_EQ(o.word(cache_entry(0, 2)), 0xA0u) << "the next entry is untouched";
        EXPECT_EQ(o.h.frames(true), c.written);
        // A rename may change the name alone; state, size and link must be the same whether it
        // succeeds or fails.
        EXPECT_EQ(entry(o, 0, 1), (Entry{0x51, 0x2000, -1}));
        EXPECT_EQ(o.cpu.gpr[29], k_stack);
        for (u32 n : {16u, 17u, 18u, 19u, 20u, 21u}) EXPECT_EQ(o.cpu.gpr[n], cpu.gpr[n]) << "register " << n;
    }
}

}  // namespace

}  // namespace dazedude_card_files_test
