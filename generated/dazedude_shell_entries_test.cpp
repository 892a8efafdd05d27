// The boot shell's continuation entries (ROM 0x1FC0A500-0x1FC0E05B, run from RAM 0x80030000)
// against their committed list (testdata/): the manifest's resume lists and the dispatch rows of
// the committed sources (keys, names, order, stub or copy of the parent's code); then what an
// entry does when the dispatcher calls it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "generated/test/dazedude_test_util.h"
#include "generated/test/resume_list_test_util.h"
#include "runtime/hle/bios_backend.h"

void DazeDUDE_func_1FC0A500_cont_BFC0A544(CPUState* cpu);
void DazeDUDE_func_1FC0A500_cont_BFC0A554(CPUState* cpu);
void DazeDUDE_func_1FC0B39C_cont_BFC0B3D4(CPUState* cpu);
void DazeDUDE_func_1FC0B160_cont_BFC0B17C(CPUState* cpu);

namespace dazedude_shell_entries_test {

namespace {

using resume_list::hex8;
using resume_list::Label;
using resume_list::List;

constexpr u32 k_shell_lo = 0x1FC0A500u, k_shell_hi = 0x1FC0E05Cu;  // the shell's code
constexpr u32 k_ram_lo = 0x80030000u, k_ram_hi = 0x80033B5Cu;
constexpr u32 ram_of(u32 key) { return key - k_shell_lo + k_ram_lo; }
constexpr u32 key_of(u32 ram) { return ram - k_ram_lo + k_shell_lo; }

List read_list() { return resume_list::read_list(HALCYNE_GENERATED_DIR "/testdata/shell_resume_entries.txt"); }

TEST(DazeDudeShellEntries, TheListHoldsTheShellsEntries) {
    const List list = read_list();
    size_t entries = 0, copies = 0;
    for (const auto& [parent, labels] : list.parents) {
        SCOPED_TRACE(hex8(parent));
        EXPECT_GE(parent, k_shell_lo);
        EXPECT_LT(parent, k_shell_hi);
        EXPECT_FALSE(list.none.count(parent));
        u32 previous = parent;
        for (const Label& l : labels) {
            EXPECT_GT(l.key, previous) << "inside the parent, ascending";
            EXPECT_LT(l.key, k_shell_hi);
            previous = l.key;
        }
        entries += labels.size();
        for (const Label& l : labels) copies += l.copy;
    }
    // Each resume point lies before the next routine's entry.
    std::set<u32> routines(list.none);
    for (const auto& [parent, labels] : list.parents) routines.insert(parent);
    for (const auto& [parent, labels] : list.parents) {
        const auto next = routines.upper_bound(parent);
        if (next != routines.end() && !labels.empty()) {
            EXPECT_LT(labels.back().key, *next) << hex8(parent);
        }
    }
    EXPECT_EQ(list.parents.size(), 71u);
    EXPECT_EQ(list.none.size(), 31u);
    EXPECT_EQ(entries, 632u);
    EXPECT_EQ(copies, 0u);
}

TEST(DazeDudeShellEntries, TheManifestHoldsTheListedResumePoints) {
    const List list = read_list();
    const auto manifest = resume_list::read_manifest(k_ram_lo, k_ram_hi);
    EXPECT_EQ(manifest.size(), list.parents.size() + list.none.size());
    size_t held = 0;
    for (const auto& [entry, points] : manifest) {
        const u32 key = key_of(entry);
        SCOPED_TRACE(hex8(key));
        const auto it = list.parents.find(key);
        if (it == list.parents.end()) {
            EXPECT_TRUE(list.none.count(key)) << "a shell routine the list does not know";
            EXPECT_TRUE(points.empty());
            continue;
        }
        std::vector<u32> listed;
        for (const Label& l : it->second) listed.push_back(ram_of(l.key));
        EXPECT_EQ(points, listed);
        ++held;
    }
    EXPECT_EQ(held, list.parents.size());
}

TEST(DazeDudeShellEntries, EveryShellRoutineHasItsListedEntries) {
    const List list = read_list();
    const auto rows = resume_list::read_table();
    ASSERT_EQ(rows.size(), dispatch_table_count);
    const std::string functions = resume_list::read(HALCYNE_GENERATED_DIR "/DazeDUDE_read_selected.cpp");
    size_t routines = 0, entries = 0, held_entries = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& [key, name] = rows[i];
        // No row is keyed by the shell's RAM form: the dispatcher folds it first.
        EXPECT_EQ(key & 0xE0000000u, 0u) << hex8(key);
        EXPECT_FALSE(key >= 0x00030000u && key < 0x00044000u) << hex8(key);
        if (i > 0) {
            EXPECT_GT(key, rows[i - 1].first);
        }
        if (key < k_shell_lo || key >= k_shell_hi || name.find("_cont_") != std::string::npos) continue;
        SCOPED_TRACE(name);
        EXPECT_EQ(name, "DazeDUDE_func_" + hex8(key));
        ++routines;
        const std::vector<Label> found = resume_list::continuation_rows(rows, i, functions);
        entries += found.size();
        const auto it = list.parents.find(key);
        if (it == list.parents.end()) {
            EXPECT_TRUE(list.none.count(key)) << "a shell routine the list does not know";
            EXPECT_TRUE(found.empty());
        } else {
            EXPECT_EQ(found, it->second);
            held_entries += found.size();
        }
    }
    EXPECT_EQ(routines, 102u);
    size_t listed = 0;
    for (const auto& [parent, labels] : list.parents) listed += labels.size();
    EXPECT_EQ(held_entries, listed);
    EXPECT_EQ(entries, 632u);
}

// ---- What an entry does ----

class DazeDudeShellEntryRun : public dazedude_test::KernelTest {
protected:
    static constexpr u32 k_ret = 0x80004000u;  // a return address outside the shell

    struct Seen {
        u32 pc, last_entry, depth;
    };
    static inline std::vector<Seen> s_seen;
    static inline CPUState* s_cpu = nullptr;

    // The shell as the loader leaves it; every word store is recorded with the state it saw.
    void shell_state() {
        std::memcpy(memory_get_ram_ptr() + 0x30000, memory_get_bios_rom() + 0xA500, 0x13D44);
        cpu.gpr[29] = 0x801FFE00u;
        cpu.gpr[31] = k_ret;
        s_seen.clear();
        s_cpu = &cpu;
        cpu.write_word = [](u32 a, u32 v) {
            s_seen.push_back({s_cpu->pc, g_psx_last_fn_entry, g_psx_cyc_bb_defer});
            psx_write_word(a, v);
        };
    }
};

TEST_F(DazeDudeShellEntryRun, AnEntryResumesItsParentAsTheParent) {
    // The clear loop of the shell entry (0x80030044) with two words left, then the jump to the
    // main routine (0x80030054).
    fresh([&] { shell_state(); });
    cpu.gpr[8] = 0x80045080u;  // t0
    cpu.gpr[9] = 0x80045088u;  // t1: the end
    poke(0x45080, 0xA5A5A5A5u);
    poke(0x45084, 0xA5A5A5A5u);
    g_psx_last_fn_entry = 0x12345678u;
    g_psx_cyc_bb_defer = 1;  // a caller's level
    DazeDUDE_func_1FC0A500_cont_BFC0A544(&cpu);
    ASSERT_EQ(s_seen.size(), 2u);
    for (const Seen& s : s_seen) {
        EXPECT_EQ(s.pc, 0u) << "the resume word is cleared before the resumed code runs";
        EXPECT_EQ(s.last_entry, 0x1FC0A500u) << "the parent's entry, not the resume point";
        EXPECT_EQ(s.depth, 2u);
    }
    EXPECT_EQ(peek(0x45080), 0u);
    EXPECT_EQ(peek(0x45084), 0u);
    EXPECT_EQ(cpu.pc, 0x80030064u);
    EXPECT_EQ(cpu.gpr[4], 1u);
    EXPECT_EQ(cpu.gpr[5], 0x80033B5Cu);
    EXPECT_EQ(g_psx_cyc_bb_defer, 1u) << "the exit step takes the level back";

    fresh([&] { shell_state(); });
    g_psx_last_fn_entry = 0x12345678u;
    DazeDUDE_func_1FC0A500_cont_BFC0A554(&cpu);
    EXPECT_TRUE(s_seen.empty());
    EXPECT_EQ(g_psx_last_fn_entry, 0x1FC0A500u);
    EXPECT_EQ(cpu.pc, 0x80030064u);
    EXPECT_EQ(cpu.gpr[4], 1u);
    EXPECT_EQ(cpu.gpr[5], 0x80033B5Cu);
    EXPECT_EQ(cpu.gpr[31], k_ret);
    EXPECT_EQ(g_psx_cyc_bb_defer, 0u);
}

TEST_F(DazeDudeShellEntryRun, APointReachedFromAnotherRoutineBelongsToTheRoutineThatHoldsIt) {
    // 0x80030ED4 is a branch target of the service routine's head (0x80030DB0) inside the DMA
    // completion step (0x80030E9C): its key finds that routine's entry.
    const u32 key = psx_dispatch_fold_key(0x80030ED4u);
    EXPECT_EQ(key, 0x1FC0B3D4u);
    EXPECT_EQ(dazedude_test::find_fn(key), &DazeDUDE_func_1FC0B39C_cont_BFC0B3D4);
    EXPECT_EQ(psx_dispatch_fold_key(0xA0030ED4u), key);
    EXPECT_EQ(dazedude_test::find_fn(0x80030ED4u), nullptr);
    EXPECT_EQ(dazedude_test::find_fn(0xBFC0B3D4u), nullptr);
    // State 5: past the expiry of state 4, the common exit; state 4: on into the GetID issue.
    for (const auto& [state, next] : {std::pair{5u, 0x80030E78u}, std::pair{4u, 0x80030EE0u}}) {
        fresh([&] { shell_state(); });
        cpu.gpr[2] = state;
        DazeDUDE_func_1FC0B39C_cont_BFC0B3D4(&cpu);
        EXPECT_EQ(g_psx_last_fn_entry, 0x1FC0B39Cu);
        EXPECT_EQ(cpu.pc, next) << state;
        EXPECT_EQ(g_psx_cyc_bb_defer, 0u);
    }
}

TEST_F(DazeDudeShellEntryRun, ReenteringTheFillLoopFinishesItInOneCall) {
    // The fill's store at 0x80030C7C with the pointer already past its byte: the rest of the
    // bytes and the return, with no exit in between.
    fresh([&] { shell_state(); });
    const u32 base = 0x80100000u;
    for (u32 i = 0; i < 16; ++i) memory_get_ram_ptr()[0x100000 + i] = 0xEE;
    cpu.gpr[2] = base;        // v0: the result, set at the entry
    cpu.gpr[3] = base + 4;    // v1: byte 3 is next to store
    cpu.gpr[5] = 0x1234u;     // a1: the byte 0x34
    cpu.gpr[6] = base + 12;   // a2: the end
    const u64 c0 = psx_get_cycle_count();
    DazeDUDE_func_1FC0B160_cont_BFC0B17C(&cpu);
    psx_cyc_batch_flush();
    EXPECT_EQ(cpu.pc, k_ret) << "the only exit is the return through ra";
    EXPECT_EQ(g_psx_last_fn_entry, 0x1FC0B160u);
    EXPECT_EQ(cpu.gpr[2], base);
    EXPECT_EQ(cpu.gpr[3], base + 13);
    const u8* ram = memory_get_ram_ptr() + 0x100000;
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(ram[i], i >= 3 && i < 12 ? 0x34 : 0xEE) << i;
    // Nine rounds of the store (2 words) and the test (2 words), then the return (2 words).
    EXPECT_EQ(psx_get_cycle_count() - c0, 9u * 4u + 2u);
}

}  // namespace

}  // namespace dazedude_shell_entries_test
