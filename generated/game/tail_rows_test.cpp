// The text tail's rows against its inventory (testdata/tail_inventory.h): every row present is
// where the inventory allows it, with one code range of the right extent, and the files that are
// complete hold exactly their functions. Once the tail's routines are all in, the totals hold.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "generated/game/testdata/tail_inventory.h"
#include "runtime/hle/bios_backend.h"
#include "tools/recompiler/form_recorder.h"

// Holds the part of the dispatch table that covers the text tail to a separate inventory. The rows
// are gathered together with their code ranges, and the address index is followed the other way,
// from address to row, so that table, index and ranges must agree. Counts per source file and in
// total are then compared. Stub addresses are the negative side: they must have no row, be refused
// by the dispatcher, and only report when called directly.
#define TAIL_STUBS(X)                                                                                        \
    X(800369C8) X(80036A00) X(80036A04) X(80036FA8) X(80036FAC) X(80036FB0) X(80036FB4) X(80037180) X(800373BC) \
    X(800373F0) X(8003768C) X(800376C0) X(800376F4) X(8003778C) X(800377C0) X(800377F0) X(80037888) X(80037954)
#define DECLARE_STUB(a) void R_func_##a(CPUState*);
TAIL_STUBS(DECLARE_STUB)
#undef DECLARE_STUB

namespace game_tail_rows_test {

namespace {

using namespace tail_inventory;

// The index is the zero-based position in the dispatch table, whereas the address index stores
// position plus one. The row points into the table and the range is a copy.
struct TailRow {
    u32 index;
    const psx_game_dispatch_entry* row;
    psx_game_code_range range;
};

std::vector<TailRow> tail_rows() {
    std::vector<TailRow> rows;
    for (u32 i = 0; i < k_psx_game_dispatch_count; ++i) {
        const psx_game_dispatch_entry& r = k_psx_game_dispatch[i];
        // Only the row's first range is taken, which is enough because the first test requires a
        // range count of 1.
        if (r.address >= k_tail) rows.push_back({i, &r, k_psx_game_code_ranges[r.first_range]});
    }
    return rows;
}

// Returns the row number plus one, so 0 is free to mean that the address has no row; an address
// beyond the index also gives 0. Callers subtract one before using it.
u16 index_of(u32 address) {
    const u32 w = (address - game_test::k_text) / 4;
    return w < k_psx_game_dispatch_index_count ? k_psx_game_dispatch_index[w] : 0;
}

bool uncovered(u32 address) {
    for (const auto& s : k_uncovered)
        if (address >= s[0] && address < s[1]) return true;
    return false;
}

// Picks the last file that starts at or before the address, which relies on the inventory listing
// files in ascending order. An address before the first file gives null.
const File* file_of(u32 entry) {
    const File* f = nullptr;
    for (const File& c : k_files)
        if (entry >= c.first_entry) f = &c;
    return f;
}

TEST(TailRows, EveryRowHasOneRangeAndLiesWhereTheInventoryAllowsIt) {
    const std::vector<TailRow> rows = tail_rows();
    // Resume rows share their function's pointer with its entry row. Collecting the entry rows
    // first lets each resume row find its owner wherever it stands in the table.
    std::map<PsxGeneratedFn, const TailRow*> entries;
    for (const TailRow& r : rows)
        if (r.row->resume == 0) entries[r.row->fn] = &r;
    const std::set<u32> members = [] {
        std::set<u32> s;
        for (const Member& m : k_members) s.insert(m.entry);
        return s;
    }();
    for (const TailRow& r : rows) {
        const u32 a = r.row->address;
        SCOPED_TRACE(testing::Message() << std::hex << "row 0x" << a);
        EXPECT_EQ(r.row->range_count, 1u);
        EXPECT_TRUE(r.row->resume == 0 || r.row->resume == a);
        EXPECT_EQ(index_of(a), r.index + 1) << "the index names the row";
        EXPECT_LE(a, k_last_dispatchable);
        EXPECT_FALSE(uncovered(a)) << "a row in a stretch without code";
        const u32 end = r.range.start + r.range.length;
        if (r.row->resume == 0) {
            EXPECT_EQ(r.range.start, a) << "a code range starts at its function's entry";
        } else {
            auto e = entries.find(r.row->fn);
            // This must abort the test, since the lines below dereference what was found.
            ASSERT_NE(e, entries.end()) << "a resume point without its function's row";
            EXPECT_EQ(r.range.start, e->second->range.start);
            EXPECT_EQ(r.range.length, e->second->range.length);
            EXPECT_GT(a, r.range.start);
            EXPECT_LT(a, end) << "a resume point outside its function's range";
        }
        // From the second file's first entry onward lies the storage, where each row must be one
        // of the listed members and its range must reach the end of the text.
        if (a >= k_files[1].first_entry) {
            EXPECT_EQ(r.row->resume, 0u) << "the storage has no resume points";
            EXPECT_TRUE(members.count(a)) << "a row in the storage that is no straight run";
            EXPECT_EQ(end, k_text_end) << "a straight run ends with the text";
        } else {
            EXPECT_LE(end, 0x800393E4u) << "a range of SLUS_900.00_full_12 past its last routine";
            // Ends are exclusive, so a range may touch an uncovered stretch but not share a word
            // with it.
            for (const auto& s : k_uncovered)
                EXPECT_TRUE(end <= s[0] || r.range.start >= s[1]) << "a range over words without code";
        }
    }
}

TEST(TailRows, EachFileHoldsNoMoreThanItsInventoryAndTheTotalsHoldOnceComplete) {
    std::map<const File*, u32> functions, resumes;
    for (const TailRow& r : tail_rows()) {
        const File* f = file_of(r.row->address);
        ASSERT_NE(f, nullptr);
        // A nonzero resume value counts the row as a resume point, zero as a function. A missing
        // key starts at 0.
        ++(r.row->resume ? resumes : functions)[f];
    }
    u32 all_functions = 0, all_resumes = 0;
    // Iterates by reference because the counts are keyed by the address of the inventory entry; a
    // copy would match no key.
    for (const File& f : k_files) {
        SCOPED_TRACE(f.name);
        EXPECT_LE(functions[&f], f.functions);
        EXPECT_LE(resumes[&f], f.resume_points);
        // The first file may hold fewer functions than its inventory, but the others must be
        // complete.
        if (&f != &k_files[0]) {
            EXPECT_EQ(functions[&f], f.functions) << "every straight run is in";
        }
        all_functions += functions[&f];
        all_resumes += resumes[&f];
    }
    if (functions[&k_files[0]] == k_files[0].functions) {  // the tail's routines are all in
        EXPECT_EQ(all_functions, k_functions);
        EXPECT_EQ(all_resumes, k_resume_points);
        EXPECT_EQ(all_functions + all_resumes, 627u);
    }
    // A fall-through link's target is always entered at its entry.
    for (u32 t : k_link_targets) {
        const u16 i = index_of(t);
        // Zero means the target has no row, and the check is skipped for it.
        if (i) {
            EXPECT_EQ(k_psx_game_dispatch[i - 1].resume, 0u) << std::hex << t;
        }
    }
}

TEST(TailRows, WordsWithoutCodeAndTheEndOfTheTextHaveNoRow) {
    for (const auto& s : k_uncovered)
        for (u32 a = s[0]; a < s[1]; a += 4) EXPECT_EQ(index_of(a), 0u) << std::hex << a;
    for (u32 a : k_stubs) EXPECT_EQ(index_of(a), 0u) << std::hex << a;
    // Together with the next check this fixes the index's size exactly: it can be no longer than
    // up to the last dispatchable word, and that word must be inside it.
    EXPECT_LE(k_psx_game_dispatch_index_count, (k_last_dispatchable - game_test::k_text) / 4 + 1);
    EXPECT_NE(index_of(k_last_dispatchable), 0u);
}

class TailStubs : public game_test::GameTest {};

TEST_F(TailStubs, NoneIsDispatchedOrLinkedTo) {
    use_text();
    for (u32 a : k_stubs) {
        SCOPED_TRACE(testing::Message() << std::hex << a);
        EXPECT_EQ(psx_game_text_native_ok(a), 0);
        cpu.pc = 0;
        EXPECT_EQ(psx_dispatch_game_compiled(&cpu, a), 0) << "the run loop interprets it";
    }
    EXPECT_EQ(psx_game_text_native_ok(k_text_end), 0);
    // The positive counterpart: the last dispatchable address is accepted, so the refusals above
    // are not due to the text being absent.
    EXPECT_EQ(psx_game_text_native_ok(k_last_dispatchable), 1);
}

TEST(TailStubBodies, EachOnlyReportsAnUnknownDispatch) {
    const std::vector<void (*)(CPUState*)> stubs = {
#define STUB_FN(a) R_func_##a,
        TAIL_STUBS(STUB_FN)
#undef STUB_FN
    };
    // Stubs and inventory are paired by position, so both lists must have the same length and
    // order.
    ASSERT_EQ(stubs.size(), std::size(k_stubs));
    for (size_t i = 0; i < stubs.size(); ++i) {
        formrec::reset();
        CPUState c{};
        formrec::init_cpu(&c);
        stubs[i](&c);
        char want[40];
        // The report names the address and its form without the segment bits: 0x800369C8 gives
        // "unknown 800369C8 000369C8". Comparing the whole event list also catches any further
        // recorded call.
        std::snprintf(want, sizeof want, "unknown %08X %08X", k_stubs[i], k_stubs[i] & 0x1FFFFFFFu);
        EXPECT_EQ(formrec::g_events, std::vector<std::string>{want});
    }
}

}  // namespace

}  // namespace game_tail_rows_test
