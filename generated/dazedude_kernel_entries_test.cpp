// The kernel module's shape against what it must be: the high half's continuation entries
// against their committed list (testdata/: keys, names, order, stub or copy of the parent's
// code), both halves' counts of entry functions, stubs, copies and keys, and the kernel body
// records that kernel-bless compares. A regenerated source always equals itself; these hold the
// image's layout to the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "generated/test/resume_list_test_util.h"
#include "runtime/hle/bios_backend.h"

extern psx_bios_backend DazeDUDE_psx_bios_backend;

namespace dazedude_kernel_entries_test {

namespace {

using resume_list::hex8;
using resume_list::Label;
using resume_list::read;
using resume_list::read_table;

constexpr u32 k_low_lo = 0x500u, k_high_lo = 0x2000u, k_high_hi = 0x4BA0u;
constexpr u32 k_label_offset = 0xBFC1DFD4u;  // RAM address to the resume label of the switch

struct KernelList {
    std::map<u32, std::vector<Label>> parents;
    std::set<u32> none, untranslated;
};

// "2088: 2090 209C+ ..." a parent a line (RAM keys); "none:" and "untranslated:" lines.
KernelList read_list() {
    KernelList list;
    std::istringstream in(read(HALCYNE_GENERATED_DIR "/testdata/kernel_high_resume_entries.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string head, word;
        fields >> head;
        std::set<u32>* set = head == "none:" ? &list.none : head == "untranslated:" ? &list.untranslated : nullptr;
        std::vector<Label>* labels = set ? nullptr : &list.parents[static_cast<u32>(std::stoul(head, nullptr, 16))];
        while (fields >> word) {
            const bool copy = word.back() == '+';
            const u32 key = static_cast<u32>(std::stoul(copy ? word.substr(0, word.size() - 1) : word, nullptr, 16));
            if (set)
                set->insert(key);
            else
                labels->push_back({key, copy});
        }
    }
    return list;
}

bool is_function_row(const std::string& name) { return name.find("_cont_") == std::string::npos; }

// The continuation rows after parent row `i`: each named after its parent and resume label,
// defined in `functions`, a stub when its body only sets the label and calls the parent.
std::vector<Label> continuations(const std::vector<std::pair<u32, std::string>>& rows, size_t i,
                                 const std::string& functions) {
    const std::string& name = rows[i].second;
    std::vector<Label> found;
    for (size_t j = i + 1; j < rows.size() && !is_function_row(rows[j].second); ++j) {
        const u32 key = rows[j].first;
        const std::string label = hex8(key + k_label_offset);
        EXPECT_EQ(rows[j].second, name + "_cont_" + label);
        EXPECT_GT(key, rows[j - 1].first);
        const std::string stub =
            "void " + rows[j].second + "(CPUState* cpu) {\n    cpu->pc = 0x" + label + "u;\n    " + name + "(cpu);\n}\n";
        EXPECT_NE(functions.find("void " + rows[j].second + "(CPUState* cpu) {\n"), std::string::npos);
        found.push_back({key, functions.find(stub) == std::string::npos});
    }
    return found;
}

bool untranslated(const std::string& functions, const std::string& name, u32 key) {
    return functions.find("void " + name + "(CPUState* cpu) { psx_unknown_dispatch(cpu, 0x" + hex8(key + k_label_offset) +
                          "u, 0x" + hex8(key) + "u); }") != std::string::npos;
}

TEST(DazeDudeKernelEntries, TheListHoldsTheHighHalfsEntries) {
    const KernelList list = read_list();
    size_t entries = 0, copies = 0;
    for (const auto& [parent, labels] : list.parents) {
        entries += labels.size();
        for (const Label& l : labels) copies += l.copy;
    }
    EXPECT_EQ(list.parents.size() + list.none.size(), 138u) << "entry functions";
    EXPECT_EQ(list.untranslated, (std::set<u32>{0x46A0u, 0x4800u, 0x4810u}));
    EXPECT_EQ(entries - copies, 290u) << "stubs";
    EXPECT_EQ(copies, 67u);
    EXPECT_EQ(list.parents.size() + list.none.size() + list.untranslated.size() + entries, 498u) << "keys";
}

TEST(DazeDudeKernelEntries, EveryHighHalfRoutineHasItsListedEntries) {
    const KernelList list = read_list();
    const auto rows = read_table();
    const std::string functions = read(HALCYNE_GENERATED_DIR "/DazeDUDE_read_selected.cpp");
    std::set<u32> parents, none, untranslated_seen;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& [key, name] = rows[i];
        if (key < k_high_lo || key >= k_high_hi || !is_function_row(name)) continue;
        SCOPED_TRACE(name);
        EXPECT_EQ(name, "DazeDUDE_func_" + hex8(key));
        const std::vector<Label> found = continuations(rows, i, functions);
        if (untranslated(functions, name, key)) {
            untranslated_seen.insert(key);
            EXPECT_TRUE(found.empty());
            continue;
        }
        if (found.empty()) {
            none.insert(key);
            continue;
        }
        parents.insert(key);
        const auto it = list.parents.find(key);
        EXPECT_EQ(found, it == list.parents.end() ? std::vector<Label>{} : it->second);
    }
    EXPECT_EQ(none, list.none);
    EXPECT_EQ(untranslated_seen, list.untranslated);
    std::set<u32> listed;
    for (const auto& [parent, labels] : list.parents) listed.insert(parent);
    EXPECT_EQ(parents, listed);
}

// Entry functions, untranslated entries, stubs, copies and keys of each half; the body records
// (a routine's body ends where the next begins, a continuation key maps to its parent's body).
TEST(DazeDudeKernelEntries, TheModuleHasItsSizeAndItsBodyRecords) {
    struct Half {
        u32 functions = 0, untranslated = 0, stubs = 0, copies = 0, keys = 0;
    };
    const auto rows = read_table();
    const std::string functions = read(HALCYNE_GENERATED_DIR "/DazeDUDE_read_selected.cpp");
    Half half[2];
    std::map<u32, u32> parent_of;  // kernel key to its routine's entry
    std::vector<u32> entries;      // the translated routines' entries, ascending
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& [key, name] = rows[i];
        if (key < k_low_lo || key >= k_high_hi || !is_function_row(name)) continue;
        Half& h = half[key >= k_high_lo];
        const std::vector<Label> found = continuations(rows, i, functions);
        parent_of[key] = key;
        if (untranslated(functions, name, key)) {
            ++h.untranslated;
        } else {
            ++h.functions;
            entries.push_back(key);
        }
        h.keys += 1 + static_cast<u32>(found.size());
        for (const Label& l : found) {
            (l.copy ? h.copies : h.stubs)++;
            parent_of[l.key] = key;
        }
    }
    EXPECT_EQ(half[0].functions, 125u);
    EXPECT_EQ(half[0].untranslated, 0u);
    EXPECT_EQ(half[0].stubs, 219u);
    EXPECT_EQ(half[0].copies, 66u);
    EXPECT_EQ(half[0].keys, 410u);
    EXPECT_EQ(half[1].functions, 138u);
    EXPECT_EQ(half[1].untranslated, 3u);
    EXPECT_EQ(half[1].stubs, 290u);
    EXPECT_EQ(half[1].copies, 67u);
    EXPECT_EQ(half[1].keys, 498u);

    const psx_bios_backend& b = DazeDUDE_psx_bios_backend;
    ASSERT_EQ(b.kernel_body_count, 908u);
    ASSERT_EQ(parent_of.size(), 908u);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front(), 0x540u);
    u32 last = 0;
    for (u32 i = 0; i < b.kernel_body_count; ++i) {
        const psx_bios_kernel_body& r = b.kernel_bodies[i];
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << r.entry);
        EXPECT_GT(r.entry, last) << "sorted by key";
        last = r.entry;
        const auto it = parent_of.find(r.entry);
        ASSERT_NE(it, parent_of.end()) << "a record for every kernel key, and no other";
        EXPECT_EQ(r.body_start, it->second);
        const auto next = std::upper_bound(entries.begin(), entries.end(), it->second);
        if (std::find(entries.begin(), entries.end(), it->second) == entries.end()) {
            EXPECT_EQ(r.body_end, r.body_start + 4) << "an untranslated entry's one word";
        } else {
            EXPECT_EQ(r.body_end, next == entries.end() ? 0x45ECu : *next) << "up to the next routine";
        }
    }
    ASSERT_EQ(b.patch_range_count, 3u);
    const u32 ranges[3][2] = {{0x27B4, 0x27E4}, {0x281C, 0x282C}, {0x357C, 0x358C}};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(b.patch_ranges[i].lo, ranges[i][0]);
        EXPECT_EQ(b.patch_ranges[i].hi, ranges[i][1]);
    }
}

}  // namespace

}  // namespace dazedude_kernel_entries_test
