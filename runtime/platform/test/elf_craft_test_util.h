// Copies of a module built with a constructor list (.init_array) whose dynamic table hides that
// list from a reader that does not read the table as the dynamic loader does. The loader still
// finds the list in each, so opening one runs the constructor.
#pragma once

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "psx_types.h"

namespace elf_craft {

enum class Hide {
    zero_size_first,      // a size entry of 0 before the real one (the loader takes the last)
    size_cut_short,       // the list's entries last, the segment's file size cut before them
    clean_copy_appended,  // the file offset at a copy without them, appended (the loader reads the address)
    empty_segment_over_table,  // the table without them; a later load segment of no memory size
                               // maps a copy of its page that holds them over it
};

struct HideCase {
    Hide how;
    const char* name;
};
inline constexpr HideCase k_hide_cases[] = {{Hide::zero_size_first, "a zero size before the real one"},
                                            {Hide::size_cut_short, "the file size cut before the list"},
                                            {Hide::clean_copy_appended, "the file offset at a clean copy"},
                                            {Hide::empty_segment_over_table, "a segment of no memory over the table"}};

inline std::vector<u8> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::vector<u8>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                   static_cast<std::streamsize>(bytes.size()));
}

// Empty when the module has no dynamic table with room for the change.
inline std::vector<u8> hide_constructor(std::vector<u8> b, Hide how) {
    Elf64_Ehdr eh;
    if (b.size() < sizeof eh) return {};
    std::memcpy(&eh, b.data(), sizeof eh);
    u64 at = 0;
    Elf64_Phdr dp{};
    for (u32 i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr p;
        std::memcpy(&p, b.data() + eh.e_phoff + u64{i} * sizeof p, sizeof p);
        if (p.p_type == PT_DYNAMIC) at = eh.e_phoff + u64{i} * sizeof p, dp = p;
    }
    if (!at) return {};
    const u64 room = dp.p_filesz / sizeof(Elf64_Dyn);
    std::vector<Elf64_Dyn> d;
    for (u64 i = 0; i < room; ++i) {
        Elf64_Dyn e;
        std::memcpy(&e, b.data() + dp.p_offset + i * sizeof e, sizeof e);
        if (e.d_tag == DT_NULL) break;
        d.push_back(e);
    }
    auto is_list = [](const Elf64_Dyn& e) { return e.d_tag == DT_INIT_ARRAY || e.d_tag == DT_INIT_ARRAYSZ; };
    if (std::count_if(d.begin(), d.end(), is_list) != 2) return {};
    auto put = [&](const std::vector<Elf64_Dyn>& t, u64 where) {
        for (size_t i = 0; i <= t.size(); ++i) {
            const Elf64_Dyn e = i < t.size() ? t[i] : Elf64_Dyn{};
            std::memcpy(b.data() + where + i * sizeof e, &e, sizeof e);
        }
    };
    switch (how) {
    case Hide::zero_size_first: {
        // Room for one more entry: without its count of relative relocations the loader only
        // relocates more slowly.
        if (d.size() + 2 > room)
            d.erase(std::remove_if(d.begin(), d.end(), [](const Elf64_Dyn& e) { return e.d_tag == DT_RELACOUNT; }),
                    d.end());
        if (d.size() + 2 > room) return {};
        Elf64_Dyn zero{};
        zero.d_tag = DT_INIT_ARRAYSZ;
        d.insert(d.begin(), zero);
        put(d, dp.p_offset);
        break;
    }
    case Hide::size_cut_short: {
        std::stable_partition(d.begin(), d.end(), [&](const Elf64_Dyn& e) { return !is_list(e); });
        put(d, dp.p_offset);
        dp.p_filesz = (d.size() - 2) * sizeof(Elf64_Dyn);
        break;
    }
    case Hide::empty_segment_over_table: {
        // Two program headers the loader can do without (the notes, the unwind table's index)
        // become load segments, after all others: the first maps the copy over the table's
        // pages; the second, empty, at the image's end keeps the loader's reservation as long
        // as the image (it sizes it by the last load segment).
        std::vector<Elf64_Phdr> ph(eh.e_phnum);
        std::memcpy(ph.data(), b.data() + eh.e_phoff, ph.size() * sizeof(Elf64_Phdr));
        const Elf64_Phdr* holder = nullptr;
        u64 top = 0;
        for (const Elf64_Phdr& p : ph) {
            if (p.p_type != PT_LOAD) continue;
            top = std::max<u64>(top, p.p_vaddr + p.p_memsz);
            if (dp.p_vaddr >= p.p_vaddr && dp.p_vaddr + dp.p_filesz <= p.p_vaddr + p.p_filesz) holder = &p;
        }
        std::vector<Elf64_Phdr> kept;
        for (const Elf64_Phdr& p : ph)
            if (p.p_type != PT_NOTE && p.p_type != PT_GNU_EH_FRAME) kept.push_back(p);
        if (!holder || kept.size() + 2 > ph.size()) return {};
        // The pages as the loader maps them: the holder's file pages, its memory past its file
        // bytes zeroed.
        constexpr u64 page = 4096;
        const u64 first = dp.p_vaddr & ~(page - 1), last = (dp.p_vaddr + dp.p_filesz + page - 1) & ~(page - 1);
        const u64 where = (b.size() + page - 1) & ~(page - 1);
        std::vector<u8> copy(last - first, 0);
        const u64 from = (holder->p_offset & ~(page - 1)) + (first - (holder->p_vaddr & ~(page - 1)));
        for (u64 i = 0; i < copy.size() && from + i < b.size(); ++i) copy[i] = b[from + i];
        const u64 data_end = holder->p_vaddr + holder->p_filesz;
        if (holder->p_memsz > holder->p_filesz && data_end < last)
            std::fill(copy.begin() + static_cast<long>(std::max(data_end, first) - first), copy.end(), u8{0});
        const Elf64_Phdr over{PT_LOAD, PF_R | PF_W, where + (dp.p_vaddr - first), dp.p_vaddr, dp.p_vaddr,
                              dp.p_filesz, 0, page};
        const u64 end = (top + page - 1) & ~(page - 1);
        const Elf64_Phdr tail{PT_LOAD, PF_R, 0, end, end, 0, 0, page};
        kept.push_back(over);
        kept.push_back(tail);
        while (kept.size() < ph.size()) kept.push_back(Elf64_Phdr{});  // PT_NULL
        d.erase(std::remove_if(d.begin(), d.end(), is_list), d.end());
        put(d, dp.p_offset);
        b.resize(where + copy.size(), 0);
        std::memcpy(b.data() + where, copy.data(), copy.size());
        std::memcpy(b.data() + eh.e_phoff, kept.data(), kept.size() * sizeof(Elf64_Phdr));
        return b;
    }
    case Hide::clean_copy_appended: {
        d.erase(std::remove_if(d.begin(), d.end(), is_list), d.end());
        const u64 where = (b.size() + 15) & ~u64{15};
        b.resize(where + std::max<u64>(dp.p_filesz, (d.size() + 1) * sizeof(Elf64_Dyn)), 0);
        put(d, where);
        dp.p_offset = where;
        break;
    }
    }
    std::memcpy(b.data() + at, &dp, sizeof dp);
    return b;
}

}  // namespace elf_craft
