// The functions of the game's code from 0x8001FEFC to 0x800250FF and their alias families against
// their block tables (testdata/stream_sound_drive_blocks.h): the rows of the stretch in the game
// tables, whose host function each names, with its resume word and code range; per block what the
// recorded translation does when entered there, the slice with its word count and the one charge
// of the block, with no plugin hook anywhere; the fall-through links, made without an interrupt
// check; and an alias body given an entry of none of its own, which halts. A regenerated
// source always equals itself; these hold the code to its layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "generated/game/test/block_table_check.h"
#include "runtime/board/test/machine_test_fixture.h"
#include "generated/game/testdata/stream_sound_drive_blocks.h"

#define STREAM_SOUND_DRIVE_FUNCTIONS(X) \
    X(8001FEFC) X(80020494) X(800204A4) X(800205B8) X(800205CC) X(80020808) X(80020818) X(80020844) X(800209EC) \
    X(80020A6C) X(80020AFC) X(80020BD0) X(80020BFC) X(80020CDC) X(80020D0C) X(80020DCC) X(80020E3C) X(80020EEC) \
    X(80020F5C) X(80020FB0) X(8002101C) X(800213D8) X(80021498) X(800214C8) X(800214E8) X(80021588) X(800215BC) \
    X(80021628) X(80021778) X(800219A8) X(800219C8) X(80021A14) X(80021A68) X(80021A88) X(80021AD8) X(80021C38) \
    X(80021C68) X(80021C88) X(80021D38) X(80021DE8) X(800221D8) X(80022298) X(800222C8) X(800222E8) X(80022318) \
    X(80022428) X(80022448) X(80022558) X(80022578) X(800227F8) X(800229B8) X(80022A74) X(80022A84) X(80022CF4) \
    X(80022D78) X(80022DBC) X(80022E60) X(80022EB8) X(80022EE0) X(80022F08) X(80022F70) X(80023110) X(800231B0) \
    X(80023298) X(80023310) X(800239B0) X(800239C0) X(80023A18) X(80023A84) X(80023AB0) X(80023AE0) X(80023B40) \
    X(80023B50) X(80023B60) X(80023B80) X(80023B90) X(80023BAC) X(80023C30) X(80023C94) X(80023CA8) X(80023F84) \
    X(8002403C) X(800240B4) X(800240E4) X(800240F4) X(8002414C) X(800241AC) X(800241CC) X(800241EC) X(80024284) \
    X(80024364) X(800243A4) X(80024420) X(8002442C) X(80024438) X(80024444) X(80024450) X(80024468) X(80024478) \
    X(80024484) X(80024494) X(800244D4) X(800246AC) X(8002497C) X(80024A04) X(80024B14) X(80024CF8) X(80024F80) \
    X(8002506C)
#define DECLARE_FN(a) void R_func_##a(CPUState*);
STREAM_SOUND_DRIVE_FUNCTIONS(DECLARE_FN)
#undef DECLARE_FN
#define STREAM_SOUND_DRIVE_FAMILIES(X) X(8002101C) X(80021628) X(80023310) X(80024B14)
#define DECLARE_BODY(a) void R_psx_alias_body_##a(CPUState*, u32);
STREAM_SOUND_DRIVE_FAMILIES(DECLARE_BODY)
#undef DECLARE_BODY

namespace game_stream_sound_drive_blocks_test {

namespace {

using stream_sound_drive_blocks::k_families;
using stream_sound_drive_blocks::k_functions;

constexpr u32 k_first = 0x8001FEFCu, k_end = 0x80025100u;

const std::map<u32, void (*)(CPUState*)> k_recorded = {
#define ENTRY(a) {0x##a##u, R_func_##a},
    STREAM_SOUND_DRIVE_FUNCTIONS(ENTRY)
#undef ENTRY
};

const std::map<u32, void (*)(CPUState*, u32)> k_bodies = {
#define BODY(a) {0x##a##u, R_psx_alias_body_##a},
    STREAM_SOUND_DRIVE_FAMILIES(BODY)
#undef BODY
};

// The events of a run stopped by the slicer at `next` (or at the target of its first interrupt
// check): `run` enters a function or a body with pc = `resume`.
template <typename Run>
std::vector<std::string> run_until(Run run, u32 resume, u32 next, CPUState& c) {
    return block_tables::run_from(run, resume, next, c, {"hook", "slice", "charge", "check"});
}

const psx_game_dispatch_entry* row_at(u32 address) {
    for (u32 i = 0; i < k_psx_game_dispatch_count; ++i)
        if (k_psx_game_dispatch[i].address == address) return &k_psx_game_dispatch[i];
    return nullptr;
}

void expect_range(const psx_game_dispatch_entry& r, u32 start, u32 length) {
    ASSERT_EQ(r.range_count, 1u) << std::hex << r.address;
    const psx_game_code_range& range = k_psx_game_code_ranges[r.first_range];
    EXPECT_EQ(range.start, start) << std::hex << r.address;
    EXPECT_EQ(range.length, length) << std::hex << r.address;
}

TEST(StreamSoundDriveBlocks, EveryRowNamesItsHostFunctionWithItsResumeWordAndCodeRange) {
    ASSERT_EQ(std::size(k_functions), 109u);
    ASSERT_EQ(k_recorded.size(), std::size(k_functions));
    std::set<u32> want;  // every row of the stretch
    u32 blocks = 0;
    for (const auto& f : k_functions) {
        SCOPED_TRACE(testing::Message() << std::hex << "function 0x" << f.entry);
        blocks += static_cast<u32>(f.blocks.size());
        const psx_game_dispatch_entry* e = row_at(f.entry);
        ASSERT_NE(e, nullptr) << "no entry row";
        EXPECT_EQ(e->resume, 0u);
        const std::set<u32> rowless(f.rowless.begin(), f.rowless.end());
        std::set<u32> own;
        for (const auto& b : f.blocks)
            if (!rowless.count(b.start)) own.insert(b.start);
        std::set<u32> rows;
        for (u32 i = 0; i < k_psx_game_dispatch_count; ++i) {
            const psx_game_dispatch_entry& r = k_psx_game_dispatch[i];
            if (r.fn != e->fn) continue;
            rows.insert(r.address);
            EXPECT_EQ(r.resume, r.address == f.entry ? 0u : r.address) << std::hex << r.address;
            expect_range(r, f.entry, f.range_length);
        }
        EXPECT_EQ(rows, own) << "the function's rows are its block starts but those a family serves";
        want.insert(own.begin(), own.end());
        u32 at = f.entry;  // the blocks follow one another over the code range
        for (const auto& b : f.blocks) {
            EXPECT_EQ(b.start, at) << std::hex << b.start;
            at = b.start + 4 * b.words;
        }
        EXPECT_EQ(at, f.entry + f.range_length);
    }
    EXPECT_EQ(blocks, 1134u);
    for (const auto& fam : k_families) {
        SCOPED_TRACE(testing::Message() << std::hex << "family 0x" << fam.routine);
        const psx_game_dispatch_entry* first = row_at(fam.entries.front());
        ASSERT_NE(first, nullptr);
        for (u32 a : fam.entries) {
            const psx_game_dispatch_entry* r = row_at(a);
            ASSERT_NE(r, nullptr) << std::hex << a;
            EXPECT_EQ(r->resume, 0u) << std::hex << a;
            expect_range(*r, fam.routine, fam.range_length);
            want.insert(a);
        }
        std::set<u32> rows;
        for (u32 i = 0; i < k_psx_game_dispatch_count; ++i) {
            const psx_game_dispatch_entry& r = k_psx_game_dispatch[i];
            if (r.fn != first->fn || r.address == fam.entries.front()) continue;
            rows.insert(r.address);
            EXPECT_EQ(r.resume, r.address) << std::hex << r.address;
            expect_range(r, fam.routine, fam.range_length);
        }
        EXPECT_EQ(rows, std::set<u32>(fam.resume.begin(), fam.resume.end())) << "the body's resume rows name the first entry";
        want.insert(fam.resume.begin(), fam.resume.end());
        // The body's blocks are its entries and its resume points, and the function's rows are
        // not among them.
        std::set<u32> enter(fam.entries.begin(), fam.entries.end());
        enter.insert(fam.resume.begin(), fam.resume.end());
        std::set<u32> starts;
        for (const auto& b : fam.blocks) starts.insert(b.start);
        EXPECT_EQ(starts, enter);
        for (const auto& f : k_functions) {
            if (f.entry != fam.routine) continue;
            std::set<u32> served;
            for (const auto& b : f.blocks)
                if (enter.count(b.start)) served.insert(b.start);
            EXPECT_EQ(std::set<u32>(f.rowless.begin(), f.rowless.end()), served);
        }
    }
    std::set<u32> rows;
    for (u32 i = 0; i < k_psx_game_dispatch_count; ++i) {
        const u32 a = k_psx_game_dispatch[i].address;
        if (a >= k_first && a < k_end) rows.insert(a);
    }
    EXPECT_EQ(rows, want) << "no other row in the stretch (none over 0x80020F7C-0x80020FAF, which the interpreter runs)";
}

TEST(StreamSoundDriveBlocks, EveryBlockSlicesItsWordsAndChargesOnce) {
    // The blocks of a family's entries inside a function that does not resume there are entered
    // only through the body, which holds the same block.
    std::map<u32, std::set<u32>> through_body;
    for (const auto& fam : k_families)
        if (!fam.function_resumes_at_entries) through_body[fam.routine].insert(fam.entries.begin(), fam.entries.end());
    for (const auto& f : k_functions) {
        for (const auto& b : f.blocks) {
            SCOPED_TRACE(testing::Message() << std::hex << "block 0x" << b.start);
            if (through_body[f.entry].count(b.start)) {
                bool held = false;
                for (const auto& fam : k_families)
                    for (const auto& x : fam.blocks)
                        held = held || (fam.routine == f.entry && x.start == b.start && x.words == b.words && x.cycles == b.cycles);
                EXPECT_TRUE(held) << "the body holds the same block";
                continue;
            }
            CPUState c;
            const auto run = k_recorded.at(f.entry);
            const auto e = run_until(run, b.start == f.entry ? 0 : b.start, b.start + 4 * b.words, c);
            ASSERT_GE(e.size(), 2u);
            EXPECT_EQ(e[0], block_tables::block_event("slice %08X %u %d", b.start, b.words, 0));
            EXPECT_EQ(e[1], block_tables::block_event("charge %u", b.cycles));
            for (const std::string& x : e) EXPECT_NE(x.rfind("hook", 0), 0u) << "no plugin hook here: " << x;
        }
    }
    for (const auto& fam : k_families) {
        const std::set<u32> entries(fam.entries.begin(), fam.entries.end());
        for (const auto& b : fam.blocks) {
            SCOPED_TRACE(testing::Message() << std::hex << "body 0x" << fam.routine << " block 0x" << b.start);
            CPUState c;
            const bool entry = entries.count(b.start) != 0;
            const auto run = [&](CPUState* x) { k_bodies.at(fam.routine)(x, entry ? b.start : fam.entries.front()); };
            const auto e = run_until(run, entry ? 0 : b.start, b.start + 4 * b.words, c);
            ASSERT_GE(e.size(), 2u);
            EXPECT_EQ(e[0], block_tables::block_event("slice %08X %u %d", b.start, b.words, 0));
            EXPECT_EQ(e[1], block_tables::block_event("charge %u", b.cycles));
        }
    }
}

TEST(StreamSoundDriveBlocks, TheLastBlocksRunIntoTheNextFunctionWithoutACheck) {
    u32 links = 0;
    for (const auto& f : k_functions) {
        if (f.link == 0) continue;
        ++links;
        const auto& b = f.blocks.back();
        SCOPED_TRACE(testing::Message() << std::hex << "function 0x" << f.entry);
        EXPECT_EQ(b.start + 4 * b.words, f.link);
        CPUState c;
        const auto run = k_recorded.at(f.entry);
        const auto e = run_until(run, b.start == f.entry ? 0 : b.start, f.link, c);
        for (const std::string& x : e) EXPECT_NE(x.rfind("check", 0), 0u) << "no interrupt check before a link: " << x;
        EXPECT_EQ(c.pc, f.link);
    }
    EXPECT_EQ(links, 9u);
}

TEST(StreamSoundDriveBlocks, ABodyGivenAnEntryOfNoneOfItsOwnHalts) {
    // Left to return, the body would leave the resume word 0 and end the run as a normal exit.
    for (const auto& fam : k_families) {
        SCOPED_TRACE(testing::Message() << std::hex << "body 0x" << fam.routine);
        char reason[96];
        std::snprintf(reason, sizeof reason, "alias body 0x%08X entered with the unknown entry 0x%08X", fam.routine,
                      fam.routine);
        EXPECT_FATAL_HALT(
            {
                formrec::reset();
                CPUState c{};
                formrec::init_cpu(&c);
                c.pc = 0;
                k_bodies.at(fam.routine)(&c, fam.routine);
            },
            reason);
    }
}

}  // namespace

}  // namespace game_stream_sound_drive_blocks_test
