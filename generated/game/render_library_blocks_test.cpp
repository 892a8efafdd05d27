// The functions of the game's code from 0x80013B40 to 0x8001AE3F against their block tables
// (testdata/render_library_blocks.h): each function's rows in the game tables and its code
// range; per block what the recorded translation does when entered there: the slice with its
// word count and the one charge of the block; the plugin hooks asked before the first block of
// the five hook points and of no other function; the fall-through links, made without an
// interrupt check. A regenerated source always equals itself; these hold the code to its layout.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "generated/game/test/block_table_check.h"
#include "generated/game/testdata/render_library_blocks.h"

#define RENDER_LIBRARY_FUNCTIONS(X) \
    X(80013B40) X(80013EB4) X(80013FF4) X(80014054) X(800140DC) X(80014184) X(800144F8) X(80014638) X(80014698) \
    X(80014720) X(800147A0) X(800147B4) X(80014C28) X(8001519C) X(80015608) X(80015B7C) X(80015B90) X(80016BDC) \
    X(80016D5C) X(80016D9C) X(80016DCC) X(80016DDC) X(80016E0C) X(80016F4C) X(80016FAC) X(80016FCC) X(8001702C) \
    X(8001709C) X(800170DC) X(8001711C) X(8001714C) X(8001730C) X(80017398) X(800173D8) X(800173F8) X(80017458) \
    X(80017478) X(800174F8) X(800175A8) X(80017628) X(800177A0) X(80017838) X(800179D8) X(800179F8) X(80017A74) \
    X(80017A88) X(80017AB8) X(80017C58) X(80017DB8) X(80017DE8) X(80017E48) X(80017F88) X(80017FDC) X(8001826C) \
    X(80018280) X(800182B0) X(800182BC) X(800182E0) X(800183A0) X(800183D0) X(80018544) X(800185A0) X(800185B0) \
    X(80018610) X(800186A8) X(80018710) X(8001882C) X(800188BC) X(8001891C) X(800189D4) X(80018A9C) X(80018B48) \
    X(80018BB8) X(80018C78) X(80019170) X(80019368) X(800195D8) X(800195F8) X(80019690) X(80019728) X(80019744) \
    X(800197C4) X(800197DC) X(800198BC) X(80019AEC) X(80019D28) X(80019FA8) X(80019FBC) X(80019FC4) X(8001A004) \
    X(8001A04C) X(8001A07C) X(8001A0A0) X(8001A350) X(8001A5B0) X(8001A6EC) X(8001A828) X(8001A85C) X(8001A9A0) \
    X(8001AA40) X(8001AA68) X(8001AA90) X(8001ABC0) X(8001ABF4) X(8001AD6C)
#define DECLARE_FN(a) void R_func_##a(CPUState*);
RENDER_LIBRARY_FUNCTIONS(DECLARE_FN)
#undef DECLARE_FN

namespace game_render_library_blocks_test {

namespace {

using render_library_blocks::k_functions;

const block_tables::Recorded k_recorded = {
#define ENTRY(a) {0x##a##u, R_func_##a},
    RENDER_LIBRARY_FUNCTIONS(ENTRY)
#undef ENTRY
};

// The events of a run of function f entered at `start` (0: its entry), stopped by the slicer at
// the first block after the one it entered (or at the target of its first interrupt check).
std::vector<std::string> run_block(const render_library_blocks::Function& f, u32 start, u32 next, CPUState& c) {
    return block_tables::run_from(k_recorded.at(f.entry), start == f.entry ? 0 : start, next, c,
                                  {"hook", "slice", "charge", "check"});
}

TEST(RenderLibraryBlocks, EachFunctionHasItsRowsAndOneCodeRange) {
    // The rows test of the shared check takes the blocks' starts and words.
    std::vector<block_tables::Function> functions;
    for (const auto& f : k_functions) {
        block_tables::Function g{f.entry, f.range_length, {}};
        for (const auto& b : f.blocks) g.blocks.push_back({b.start, b.words, b.cycles, 0, block_tables::Exit::next});
        functions.push_back(g);
    }
    ASSERT_EQ(functions.size(), 105u);
    ASSERT_EQ(k_recorded.size(), functions.size());
    for (const auto& g : functions) {
        const block_tables::Function one[] = {g};
        block_tables::check_rows(one, {{g.entry, k_recorded.at(g.entry)}});
    }
    u32 blocks = 0;
    for (const auto& f : k_functions) blocks += static_cast<u32>(f.blocks.size());
    EXPECT_EQ(blocks, 1081u);
}

TEST(RenderLibraryBlocks, EveryBlockSlicesItsWordsAndChargesOnce) {
    for (const auto& f : k_functions) {
        for (const auto& b : f.blocks) {
            SCOPED_TRACE(testing::Message() << std::hex << "block 0x" << b.start);
            CPUState c;
            const std::vector<std::string> e = run_block(f, b.start, b.start + 4 * b.words, c);
            size_t i = 0;
            if (b.start == f.entry && f.hooks) {
                ASSERT_GE(e.size(), 2u);
                EXPECT_EQ(e[0], block_tables::block_event("hook-entry %08X", f.entry));
                EXPECT_EQ(e[1], block_tables::block_event("hook-replace %08X", f.entry));
                i = 2;
            }
            ASSERT_GE(e.size(), i + 2);
            EXPECT_EQ(e[i], block_tables::block_event("slice %08X %u %d", b.start, b.words, 0));
            EXPECT_EQ(e[i + 1], block_tables::block_event("charge %u", b.cycles));
            if (i == 0) {
                for (const std::string& x : e) EXPECT_NE(x.rfind("hook", 0), 0u) << "no plugin hook here: " << x;
            }
        }
    }
}

TEST(RenderLibraryBlocks, TheLastBlocksRunIntoTheNextFunctionWithoutACheck) {
    u32 links = 0;
    for (const auto& f : k_functions) {
        if (f.link == 0) continue;
        ++links;
        const auto& b = f.blocks.back();
        SCOPED_TRACE(testing::Message() << std::hex << "function 0x" << f.entry);
        EXPECT_EQ(b.start + 4 * b.words, f.entry + f.range_length);
        CPUState c;
        const std::vector<std::string> e = run_block(f, b.start, f.link, c);
        for (const std::string& x : e) EXPECT_NE(x.rfind("check", 0), 0u) << "no interrupt check before a link: " << x;
        EXPECT_EQ(c.pc, f.link);
    }
    EXPECT_EQ(links, 3u);
}

}  // namespace

}  // namespace game_render_library_blocks_test
