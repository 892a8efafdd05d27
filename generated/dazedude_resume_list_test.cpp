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

#include "runtime/core/bios_backend.h"

namespace {

constexpr u32 k_lib_lo = 0x1FC05000u, k_lib_hi = 0x1FC0A500u;

struct Label {
    u32 key;
    bool copy;
    bool operator==(const Label&) const = default;
};

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The list: "1FC07390: 73A8+ 73B8+ ..." a parent a line.
std::map<u32, std::vector<Label>> read_list() {
    std::map<u32, std::vector<Label>> list;
    std::istringstream in(read(HALCYNE_GENERATED_DIR "/testdata/rom_library_resume_entries.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string parent, label;
        fields >> parent;
        auto& labels = list[static_cast<u32>(std::stoul(parent, nullptr, 16))];
        while (fields >> label) {
            const bool copy = label.back() == '+';
            labels.push_back({0x1FC00000u | static_cast<u32>(std::stoul(label.substr(0, 4), nullptr, 16)), copy});
        }
    }
    return list;
}

// The dispatch table rows of the committed source, in order: key and function name.
std::vector<std::pair<u32, std::string>> read_table() {
    std::vector<std::pair<u32, std::string>> rows;
    std::istringstream in(read(HALCYNE_GENERATED_DIR "/DazeDUDE_dispatch.cpp"));
    for (std::string line; std::getline(in, line);) {
        unsigned key = 0;
        char name[96];
        if (std::sscanf(line.c_str(), " {0x%8Xu, 0u, %95[A-Za-z0-9_]}", &key, name) == 2) rows.emplace_back(key, name);
    }
    return rows;
}

std::string hex8(u32 v) {
    char b[9];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

TEST(DazeDudeResumeList, TheListHoldsTheRomLibrarysEntries) {
    const auto list = read_list();
    size_t entries = 0, copies = 0;
    for (const auto& [parent, labels] : list) {
        entries += labels.size();
        for (const Label& l : labels) copies += l.copy;
    }
    EXPECT_EQ(list.size(), 104u);
    EXPECT_EQ(entries, 943u);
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
        EXPECT_EQ(stubs, 836u);
        EXPECT_EQ(copies, 107u);
    } else {
        EXPECT_GE(parents, 11u);
    }
}

}  // namespace
