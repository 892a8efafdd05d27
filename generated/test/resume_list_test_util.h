// Reading the committed resume-entry lists (generated/testdata/*_resume_entries.txt) and the
// dispatch table rows of the committed generated source, for the tests that hold one against
// the other.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "psx_types.h"

namespace resume_list {

struct Label {
    u32 key;
    bool copy;  // a copy of the parent's code (marked '+'), else a stub
    bool operator==(const Label&) const = default;
};

inline std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct List {
    std::map<u32, std::vector<Label>> parents;
    std::set<u32> none;  // "none:" lines: the functions without resume points
};

// "1FC07390: 73A8+ 73B8+ ..." a parent a line; '#' lines are comments.
inline List read_list(const std::string& path) {
    List list;
    std::istringstream in(read(path));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string parent, label;
        fields >> parent;
        if (parent == "none:") {
            while (fields >> label) list.none.insert(static_cast<u32>(std::stoul(label, nullptr, 16)));
            continue;
        }
        auto& labels = list.parents[static_cast<u32>(std::stoul(parent, nullptr, 16))];
        while (fields >> label) {
            const bool copy = label.back() == '+';
            labels.push_back({0x1FC00000u | static_cast<u32>(std::stoul(label.substr(0, 4), nullptr, 16)), copy});
        }
    }
    return list;
}

// The manifest's resume lists of the functions whose run address lies in [lo, hi): run address
// of the entry to the run addresses of its resume points (empty for a function without any).
inline std::map<u32, std::vector<u32>> read_manifest(u32 lo, u32 hi) {
    std::map<u32, std::vector<u32>> functions;
    const std::string text = read(HALCYNE_GENERATED_DIR "/bios/dazedude.toml");
    size_t at = 0;
    while ((at = text.find("[[function]]", at)) != std::string::npos) {
        const size_t next = std::min(text.find("[[function]]", at + 1), text.size());
        const std::string block = text.substr(at, next - at);
        at = next;
        const size_t e = block.find("entry = ");
        if (e == std::string::npos) continue;
        const u32 entry = static_cast<u32>(std::stoul(block.substr(e + 8), nullptr, 16));
        if (entry < lo || entry >= hi) continue;
        auto& points = functions[entry];
        const size_t r = block.find("resume = [");
        if (r == std::string::npos) continue;
        std::istringstream list(block.substr(r + 10, block.find(']', r) - r - 10));
        for (std::string item; std::getline(list, item, ',');)
            points.push_back(static_cast<u32>(std::stoul(item, nullptr, 16)));
    }
    return functions;
}

// The dispatch table rows of the committed source, in order: key and function name.
inline std::vector<std::pair<u32, std::string>> read_table() {
    std::vector<std::pair<u32, std::string>> rows;
    std::istringstream in(read(HALCYNE_GENERATED_DIR "/DazeDUDE_dispatch.cpp"));
    for (std::string line; std::getline(in, line);) {
        unsigned key = 0;
        char name[96];
        if (std::sscanf(line.c_str(), " {0x%8Xu, 0u, %95[A-Za-z0-9_]}", &key, name) == 2) rows.emplace_back(key, name);
    }
    return rows;
}

inline std::string hex8(u32 v) {
    char b[9];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

// The continuation rows that follow parent row `i` of the dispatch table, each checked to be named
// after its parent and key (the resume value with its top three bits cleared) and to be defined in
// `functions`; a row whose body is not the two-step stub is a copy.
inline std::vector<Label> continuation_rows(const std::vector<std::pair<u32, std::string>>& rows, size_t i,
                                            const std::string& functions) {
    const std::string& name = rows[i].second;
    std::vector<Label> found;
    for (size_t j = i + 1; j < rows.size() && rows[j].second.find("_cont_") != std::string::npos; ++j) {
        const u32 k = rows[j].first;
        EXPECT_EQ(rows[j].second, name + "_cont_" + hex8(k | 0xA0000000u));
        const std::string stub = "void " + rows[j].second + "(CPUState* cpu) {\n    cpu->pc = 0x" +
                                 hex8(k | 0xA0000000u) + "u;\n    " + name + "(cpu);\n}\n";
        const bool copy = functions.find(stub) == std::string::npos;
        EXPECT_NE(functions.find("void " + rows[j].second + "(CPUState* cpu) {\n"), std::string::npos);
        found.push_back({k, copy});
    }
    return found;
}

}  // namespace resume_list
