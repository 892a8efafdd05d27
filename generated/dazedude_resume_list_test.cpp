// The ROM library's resume entries against their committed list (testdata/): for every routine of
// the library (0x1FC05000-0x1FC0A4FF) the image holds, the entries the committed sources give it
// (names, keys, order, and whether each is a stub or a copy of the parent's code).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "generated/test/resume_list_test_util.h"
#include "runtime/hle/bios_backend.h"

namespace dazedude_resume_list_test {

namespace {

constexpr u32 k_lib_lo = 0x1FC05000u, k_lib_hi = 0x1FC0A500u;

using resume_list::hex8;
using resume_list::Label;
using resume_list::read;
using resume_list::read_table;

std::map<u32, std::vector<Label>> read_list() {
    return resume_list::read_list(HALCYNE_GENERATED_DIR "/testdata/rom_library_resume_entries.txt").parents;
}

TEST(DazeDudeResumeList, TheListHoldsTheRomLibrarysEntries) {
    const auto list = read_list();
    size_t entries = 0, copies = 0;
    for (const auto& [parent, labels] : list) {
        entries += labels.size();
        for (const Label& l : labels) copies += l.copy;
    }
    // 104 routines with 943 entries, and the configuration value with its default (0x1FC0748C)
    // with three more.
    EXPECT_EQ(list.size(), 105u);
    EXPECT_EQ(entries, 943u + 3u);
    EXPECT_EQ(copies, 107u);
}

TEST(DazeDudeResumeList, EveryLibraryRoutineOfTheImageHasItsListedEntries) {
    const auto list = read_list();
    const auto rows = read_table();
    ASSERT_EQ(rows.size(), dispatch_table_count);
    const std::string functions = read(HALCYNE_GENERATED_DIR "/DazeDUDE_read_selected.cpp");
    size_t parents = 0, stubs = 0, copies = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& [key, name] = rows[i];
        if (key < k_lib_lo || key >= k_lib_hi || name.find("_cont_") != std::string::npos) continue;
        if (name != "DazeDUDE_func_" + hex8(key)) continue;  // the boot code's entries past 0x1FC05000
        SCOPED_TRACE(name);
        // The function's entries follow it in the table up to the next function, ascending.
        std::vector<Label> found;
        size_t j = i + 1;
        for (; j < rows.size() && rows[j].second.find("_cont_") != std::string::npos; ++j) {
            const u32 k = rows[j].first;
            EXPECT_EQ(rows[j].second, name + "_cont_" + hex8(k | 0xA0000000u));
            EXPECT_GT(k, rows[j - 1].first);
            // A stub sets the pc field and calls the parent; a copy holds the parent's code.
            const std::string stub = "void " + rows[j].second + "(CPUState* cpu) {\n    cpu->pc = 0x" +
                                     hex8(k | 0xA0000000u) + "u;\n    " + name + "(cpu);\n}\n";
            const bool copy = functions.find(stub) == std::string::npos;
            EXPECT_NE(functions.find("void " + rows[j].second + "(CPUState* cpu) {\n"), std::string::npos);
            found.push_back({k, copy});
            (copy ? copies : stubs)++;
        }
        const auto it = list.find(key);
        EXPECT_EQ(found, it == list.end() ? std::vector<Label>{} : it->second);
        parents += it != list.end();
    }
    // The library's other routines come with other parts of the image; once all are there the
    // totals are the list's.
    if (parents == list.size()) {
        EXPECT_EQ(stubs, 836u + 3u);
        EXPECT_EQ(copies, 107u);
    } else {
        EXPECT_GE(parents, 11u);
    }
}

}  // namespace

}  // namespace dazedude_resume_list_test
