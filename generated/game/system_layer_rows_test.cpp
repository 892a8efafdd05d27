// The rows of the game's low-level system layer, 0x80025100-0x8002A67F (the pad and CD-ROM
// drivers, the kernel interface, the memory, float and sound leaves): every host function the
// three files hold there, the words between them that belong to no function, the single-block
// functions without resume rows, the run-on pairs and the two alias families with the rows their
// heads keep. Routines whose
// area is not written yet have no rows; the checks hold for the rows there are and count the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "runtime/bus/bus.h"

namespace game_system_layer_rows_test {

namespace {

constexpr u32 k_first = game_test::k_text;

struct File {
    const char* name;
    u32 start, end;           // the stretch checked
    u32 functions, resume;    // host functions (alias entries included) and resume rows once all are written
    std::vector<u32> entries;                        // guest routines, in address order
    std::vector<std::pair<u32, u32>> gaps;           // {function, bytes behind its code}
    std::vector<u32> rowless;                        // single blocks without resume rows
    std::vector<std::pair<u32, u32>> run_ons;        // {function, the next one it runs into}
    u32 alias_routine, alias_length;                 // 0: none
    std::vector<u32> alias_entries;
    u32 body_start;                                  // the alias body's first word
    std::pair<u32, u32> head_only;                   // words past it that are the routine's alone
};

const File k_files[] = {
    {"SLUS_900.00_full_07 from 0x80025100", 0x80025100u, 0x80025F44u, 18, 173,
     {0x80025100u, 0x800251B0u, 0x80025228u, 0x80025238u, 0x80025248u, 0x80025290u, 0x800252DCu, 0x8002530Cu, 0x8002533Cu,
      0x800253A4u, 0x80025534u, 0x80025868u, 0x80025958u, 0x80025B7Cu, 0x80025DF8u, 0x80025E88u, 0x80025EB0u, 0x80025EC0u},
     {{0x80025290u, 4}, {0x800252DCu, 12}, {0x8002530Cu, 12}},
     {0x80025228u, 0x80025238u, 0x80025EB0u},
     {},
     0, 0, {}, 0, {}},
    {"SLUS_900.00_full_08", 0x80025F44u, 0x800289FCu, 64, 515,
     {0x80025F44u, 0x800261B4u, 0x800261ECu, 0x800262C0u, 0x80026368u, 0x80026760u, 0x80026780u, 0x80026794u, 0x800267B4u,
      0x800267D4u, 0x800267F4u, 0x80026808u, 0x80026828u, 0x800268C8u, 0x80026910u, 0x800269E8u, 0x80026A94u, 0x80026BB0u,
      0x80026C6Cu, 0x80026DD0u, 0x80026DD8u, 0x80027028u, 0x800270F4u, 0x800270FCu, 0x8002711Cu, 0x8002717Cu, 0x800271ACu,
      0x8002729Cu, 0x80027304u, 0x800273F8u, 0x80027408u, 0x800274C4u, 0x80027740u, 0x80027760u, 0x80027870u, 0x80027ADCu,
      0x80027BBCu, 0x80027BECu, 0x80027BFCu, 0x80027C0Cu, 0x80027CB8u, 0x80027CECu, 0x80027D3Cu, 0x80027DACu, 0x80027DDCu,
      0x80027DECu, 0x80027DFCu, 0x80027E38u, 0x80027E48u, 0x80027E94u, 0x80028014u, 0x800280C0u, 0x800280E8u, 0x800280F8u,
      0x80028108u, 0x80028188u, 0x800281F8u, 0x80028218u, 0x8002877Cu},
     {{0x8002717Cu, 8}, {0x80027BBCu, 4}, {0x80027D3Cu, 4}, {0x80027DDCu, 4}, {0x80027DECu, 4}, {0x800280C0u, 4},
      {0x800281F8u, 4}, {0x80027DACu, 12}, {0x80028108u, 12}, {0x80028188u, 12}},
     {0x800261B4u, 0x80026760u, 0x80026780u, 0x80026794u, 0x800267B4u, 0x800267D4u, 0x800267F4u, 0x80026808u, 0x80026DD0u,
      0x800270F4u, 0x800270FCu, 0x8002717Cu, 0x800273F8u, 0x80027CB8u, 0x80027DDCu, 0x80027DECu, 0x80027DFCu},
     {{0x80026BB0u, 0x80026C6Cu}, {0x80026C6Cu, 0x80026DD0u}, {0x80026DD8u, 0x80027028u}, {0x8002711Cu, 0x8002717Cu},
      {0x80027BECu, 0x80027BFCu}, {0x80027BFCu, 0x80027C0Cu}, {0x80027CB8u, 0x80027CECu}, {0x80027E38u, 0x80027E48u},
      {0x800280E8u, 0x800280F8u}, {0x800280F8u, 0x80028108u}},
     0x80028218u, 0x564, {0x8002847Cu, 0x8002857Cu, 0x800285C8u, 0x80028648u, 0x800286C8u},
     0x8002847Cu, {0x80028748u, 0x80028768u}},
    {"SLUS_900.00_full_09 to 0x8002A67F", 0x800289FCu, 0x8002A680u, 45, 321,
     {0x800289FCu, 0x80028CC4u, 0x800290D0u, 0x80029158u, 0x8002922Cu, 0x8002931Cu, 0x800294FCu, 0x80029508u, 0x800295E4u,
      0x80029964u, 0x80029974u, 0x80029984u, 0x80029994u, 0x800299A4u, 0x800299B4u, 0x80029B50u, 0x80029C54u, 0x80029C64u,
      0x80029C74u, 0x80029C84u, 0x8002A154u, 0x8002A1B4u, 0x8002A1D4u, 0x8002A214u, 0x8002A2A0u, 0x8002A2D0u, 0x8002A2F0u,
      0x8002A310u, 0x8002A620u},
     {{0x80029508u, 4}, {0x800295E4u, 4}, {0x80029964u, 4}, {0x80029974u, 4}, {0x80029984u, 4}, {0x80029994u, 4},
      {0x80029B50u, 4}, {0x80029C54u, 4}, {0x80029C64u, 4}, {0x80029C74u, 4}, {0x8002A154u, 4}, {0x8002A2F0u, 4},
      {0x80029C84u, 12}, {0x8002A1D4u, 12}, {0x8002A2A0u, 12}, {0x8002A2D0u, 12}, {0x8002A310u, 12}},
     {0x800290D0u, 0x800294FCu, 0x80029964u, 0x80029974u, 0x80029984u, 0x80029994u, 0x80029C54u, 0x80029C64u, 0x80029C74u,
      0x8002A2D0u, 0x8002A2F0u},
     {{0x800299A4u, 0x800299B4u}},
     0x800295E4u, 0x37C,
     {0x8002963Cu, 0x80029644u, 0x8002964Cu, 0x80029654u, 0x8002965Cu, 0x80029664u, 0x8002966Cu, 0x80029674u, 0x800296FCu,
      0x80029704u, 0x8002970Cu, 0x80029714u, 0x8002971Cu, 0x80029724u, 0x8002972Cu, 0x80029734u},
     0x8002963Cu, {}},
};

// The row of the exact address a, or null.
const psx_game_dispatch_entry* row_at(u32 a) {
    const u32 i = (a - k_first) / 4;
    if (i >= k_psx_game_dispatch_index_count) return nullptr;
    const u32 cell = k_psx_game_dispatch_index[i];
    if (cell == 0 || k_psx_game_dispatch[cell - 1].address != a) return nullptr;
    return &k_psx_game_dispatch[cell - 1];
}
u32 cell_of(u32 a) {
    const u32 i = (a - k_first) / 4;
    return i < k_psx_game_dispatch_index_count ? k_psx_game_dispatch_index[i] : 0;
}

// One host function's entry: its guest address and code range.
struct Function {
    u32 entry, start, end;
    bool rowless;
};
std::vector<Function> functions_of(const File& f) {
    std::vector<Function> v;
    for (size_t i = 0; i < f.entries.size(); ++i) {
        const u32 e = f.entries[i];
        u32 end = i + 1 < f.entries.size() ? f.entries[i + 1] : f.end;
        for (const auto& [g, bytes] : f.gaps)
            if (g == e) end -= bytes;
        if (e == f.alias_routine) end = e + f.alias_length;
        v.push_back({e, e, end, std::find(f.rowless.begin(), f.rowless.end(), e) != f.rowless.end()});
    }
    for (u32 a : f.alias_entries) v.push_back({a, f.alias_routine, f.alias_routine + f.alias_length, false});
    return v;
}

TEST(SystemLayerRows, TheFunctionListsOfTheThreeFiles) {
    // The kernel interface's routines are written: the lists below check them too.
    for (u32 a : {0x80027BECu, 0x80027BFCu, 0x80027C0Cu, 0x80027CB8u, 0x80027DFCu, 0x80027E38u, 0x800280E8u, 0x800280F8u,
                  0x80029964u, 0x80029974u, 0x80029984u, 0x80029994u, 0x800299A4u, 0x800299B4u, 0x80029B50u, 0x80029C54u,
                  0x80029C64u, 0x80029C74u})
        EXPECT_NE(row_at(a), nullptr) << std::hex << a;
    for (const File& f : k_files) {
        SCOPED_TRACE(f.name);
        const std::vector<Function> fns = functions_of(f);
        ASSERT_EQ(fns.size(), f.functions);
        u32 present = 0, resume = 0;
        for (const Function& fn : fns) {
            SCOPED_TRACE(testing::Message() << "function 0x" << std::hex << fn.entry);
            const psx_game_dispatch_entry* e = row_at(fn.entry);
            if (!e) {
                // Not written yet: no rows over its code (an alias entry's range is its family's).
                if (fn.start == fn.entry) {
                    for (u32 a = fn.start; a < fn.end; a += 4) EXPECT_EQ(cell_of(a), 0u) << std::hex << a;
                }
                continue;
            }
            ++present;
            ASSERT_NE(e->fn, nullptr);
            EXPECT_EQ(e->resume, 0u) << "an entry row";
            EXPECT_EQ(e->range_count, 1u);
            EXPECT_EQ(k_psx_game_code_ranges[e->first_range].start, fn.start);
            EXPECT_EQ(k_psx_game_code_ranges[e->first_range].length, fn.end - fn.start);
            u32 own = 0;
            for (u32 i = 0; i < k_psx_game_dispatch_count; ++i) own += k_psx_game_dispatch[i].fn == e->fn;
            resume += own - 1;
            if (fn.rowless) {
                EXPECT_EQ(own, 1u) << "a single block without resume rows";
            } else if (fn.start == fn.entry && fn.entry != f.alias_routine) {
                EXPECT_GE(own, 2u) << "it has resume rows";
            }
        }
        EXPECT_LE(present, f.functions);
        EXPECT_LE(resume, f.resume);
        if (present == f.functions) {
            EXPECT_EQ(resume, f.resume);
        }

        // Every row of the stretch belongs to the function whose range holds it: the entry's own
        // row, or a resume row of the function (of the family's first entry inside its body).
        for (u32 a = f.start; a < f.end; a += 4) {
            const psx_game_dispatch_entry* e = row_at(a);
            if (!e) continue;
            SCOPED_TRACE(testing::Message() << "row 0x" << std::hex << a);
            const bool entry = std::any_of(fns.begin(), fns.end(), [&](const Function& g) { return g.entry == a; });
            EXPECT_EQ(e->resume == 0, entry);
            if (entry) continue;
            EXPECT_EQ(e->resume, a);
            const auto holder = std::find_if(fns.begin(), fns.end(), [&](const Function& g) {
                return g.start == g.entry && a > g.start && a < g.end;
            });
            ASSERT_NE(holder, fns.end()) << "inside a function's range";
            // Behind the table jump an alias family's body resumes, and its rows name its first
            // entry; up to the jump, and on the path the head keeps to itself, the routine's own.
            u32 named = holder->entry;
            if (holder->entry == f.alias_routine && a >= f.body_start &&
                !(a >= f.head_only.first && a < f.head_only.second))
                named = f.alias_entries.front();
            const psx_game_dispatch_entry* owner = row_at(named);
            ASSERT_NE(owner, nullptr);
            EXPECT_EQ(e->fn, owner->fn);
            EXPECT_EQ(e->first_range, owner->first_range);
        }

        // The words between functions belong to none.
        for (const Function& fn : fns) {
            if (fn.start != fn.entry) continue;
            const auto next = std::upper_bound(f.entries.begin(), f.entries.end(), fn.entry);
            const u32 to = next == f.entries.end() ? f.end : *next;
            for (u32 a = fn.end; a < to; a += 4) {
                EXPECT_EQ(cell_of(a), 0u) << std::hex << a;
                EXPECT_EQ(psx_game_text_native_ok(a), 0) << std::hex << a;
            }
        }
    }
}

class SystemLayerText : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
    }
};

// A changed word invalidates only the function whose range holds it; a word between functions
// invalidates none (as 0x800252D8 behind 0x80025290, whose last word 0x800252D4 is its own).
TEST_F(SystemLayerText, AChangedWordInvalidatesOnlyTheFunctionThatHoldsIt) {
    std::vector<Function> all;
    for (const File& f : k_files)
        for (const Function& fn : functions_of(f))
            if (fn.start == fn.entry && row_at(fn.entry)) all.push_back(fn);
    ASSERT_FALSE(all.empty());
    std::vector<u32> changes{0x800252D4u, 0x800252D8u};
    for (const File& f : k_files)
        for (const auto& [g, bytes] : f.gaps) {
            const auto fn = std::find_if(all.begin(), all.end(), [&](const Function& h) { return h.entry == g; });
            if (fn != all.end()) changes.insert(changes.end(), {fn->end - 4, fn->end});
        }
    for (const u32 at : changes) {
        SCOPED_TRACE(testing::Message() << "changed 0x" << std::hex << at);
        use_text();
        fresh([&] { psx_write_word(at, psx_read_word(at) ^ 0x00200000u); });
        for (const Function& fn : all)
            EXPECT_EQ(psx_game_text_native_ok_full(fn.entry) != 0, at < fn.start || at >= fn.end) << std::hex << fn.entry;
    }
}

// Each run-on pair whose first routine is written: its last block calls the next directly while the
// next one's code is intact, else leaves it in the resume word.
TEST_F(SystemLayerText, RunOnPairsCallDirectlyOnlyWhileTheNextCodeIsIntact) {
    u32 checked = 0;
    for (const File& f : k_files)
        for (const auto& [from, into] : f.run_ons) {
            const psx_game_dispatch_entry* e = row_at(from);
            if (!e) continue;
            // The last word before the next routine is the run-on block's; its row resumes there.
            const psx_game_dispatch_entry* last = row_at(into - 4);
            if (!last || last->fn != e->fn) continue;
            ++checked;
            for (const bool changed : {false, true}) {
                SCOPED_TRACE(testing::Message() << std::hex << from << " into " << into << (changed ? ", changed" : ""));
                use_text();
                fresh([&] {
                    psx_write_word(0x150u, 0x80120000u);  // an empty device table for the directory search
                    if (changed) psx_write_word(into + 8, psx_read_word(into + 8) ^ 0x00200000u);
                });
                cpu.pc = 0;
                ASSERT_EQ(psx_dispatch_game_compiled(&cpu, into - 4), 1);
                const bool direct = !changed && row_at(into) != nullptr;
                EXPECT_EQ(g_psx_last_fn_entry == into, direct);
                if (!direct) {
                    EXPECT_EQ(cpu.pc, into);
                }
            }
        }
    EXPECT_GE(checked, 6u) << "the kernel interface's pairs";
}

}  // namespace

}  // namespace game_system_layer_rows_test
