// The formatted print's fixture, shared by its tests and its benchmark: host stand-ins for the
// memory move and the byte search it calls (doing what those routines are described to do), and
// a caller's side of a call (the format, the argument words from sp + 8, strings they point to).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"

namespace print_fixture {

inline constexpr u32 k_print = 0x8001D694u;
inline constexpr u32 k_move = 0x80027D3Cu, k_search = 0x80027CECu;
inline constexpr u32 k_buffer = 0x80100000u, k_format = 0x80101000u, k_strings = 0x80102000u;
inline constexpr u32 k_sp = 0x801FFF00u;

// a0 = destination, a1 = source, a2 = count: overlapping areas copied the safe way.
inline void move(CPUState& c) {
    const u32 d = c.gpr[4], s = c.gpr[5];
    const i32 n = static_cast<i32>(c.gpr[6]);
    if (n <= 0) {
        c.gpr[2] = d;
        return;
    }
    if (d < s) {
        for (i32 i = 0; i < n; ++i) psx_write_byte(d + i, psx_read_byte(s + i));
        c.gpr[2] = d + n;
    } else {
        for (i32 i = n - 1; i >= 0; --i) psx_write_byte(d + i, psx_read_byte(s + i));
        c.gpr[2] = d;
    }
}

// a0 = area, a1 = byte, a2 = count: the address of the first match, or 0.
inline void search(CPUState& c) {
    const u32 p = c.gpr[4];
    const i32 n = static_cast<i32>(c.gpr[6]);
    c.gpr[2] = 0;
    if (p == 0) return;
    for (i32 i = 0; i < n; ++i)
        if (psx_read_byte(p + i) == (c.gpr[5] & 0xFFu)) {
            c.gpr[2] = p + i;
            return;
        }
}

// An argument word, or a string placed from k_strings on (its address the word).
struct Arg {
    u32 word = 0;
    std::string text;
    bool is_text = false;
    Arg(u32 w) : word(w) {}
    Arg(const char* s) : text(s), is_text(true) {}
    Arg(std::string s) : text(std::move(s)), is_text(true) {}
};

inline void put(u32 address, const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) psx_write_byte(address + static_cast<u32>(i), static_cast<u8>(bytes[i]));
    psx_write_byte(address + static_cast<u32>(bytes.size()), 0);
}

// The caller's side: the format at k_format, the argument words from sp + 8, 64 buffer bytes
// of 0xEE, a0 and a1.
inline void place(CPUState& cpu, const std::string& format, const std::vector<Arg>& args) {
    put(k_format, format);
    u32 strings = k_strings;
    for (size_t i = 0; i < args.size(); ++i) {
        u32 w = args[i].word;
        if (args[i].is_text) {
            w = strings;
            put(strings, args[i].text);
            strings += 0x100;
        }
        psx_write_word(k_sp + 8 + 4 * static_cast<u32>(i), w);
    }
    for (u32 i = 0; i < 64; ++i) psx_write_byte(k_buffer + i, 0xEE);
    cpu.gpr[4] = k_buffer;
    cpu.gpr[5] = k_format;
}

}  // namespace print_fixture
