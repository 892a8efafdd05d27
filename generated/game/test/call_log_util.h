// A log of stood-in calls kept in guest RAM, so that the generated and the interpreted run must
// leave the same one: per call the routine, a0-a3 and the two stack words at sp+16 and sp+20.
// Each logged routine answers from a list of its own (used first, one entry a call) or else from
// its answer word.
#pragma once

#include <cstring>
#include <ostream>
#include <vector>

#include "generated/game/test/game_test_util.h"

namespace call_log {

struct Call {
    u32 routine, a0, a1, a2, a3, arg5, arg6;
    bool operator==(const Call&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << std::hex << "{" << c.routine << " " << c.a0 << " " << c.a1 << " " << c.a2 << " " << c.a3 << " "
              << c.arg5 << " " << c.arg6 << "}";
}

// The log at `log` (a count, then 28 bytes a call) and the answers at `answers` (a word per
// routine index; the lists from +0x100, 0x40 bytes each: a count used, then values + 1, 0 ending).
struct Log {
    u32 log, answers;

    void record(u32 routine, u32 index, CPUState& c) const {
        const u32 n = psx_read_word(log), e = log + 4 + 28 * n;
        psx_write_word(e, routine);
        for (u32 r = 0; r < 4; ++r) psx_write_word(e + 4 + 4 * r, c.gpr[4 + r]);
        psx_write_word(e + 20, psx_read_word(c.gpr[29] + 16));
        psx_write_word(e + 24, psx_read_word(c.gpr[29] + 20));
        psx_write_word(log, n + 1);
        const u32 list = answers + 0x100 + 0x40 * index, used = psx_read_word(list);
        const u32 next = psx_read_word(list + 4 + 4 * used);
        c.gpr[2] = next ? next - 1 : psx_read_word(answers + 4 * index);
        if (next) psx_write_word(list, used + 1);
    }
    void answer(u32 index, u32 value) const { psx_write_word(answers + 4 * index, value); }
    void answer_list(u32 index, std::initializer_list<u32> values) const {
        u32 i = 0;
        for (u32 v : values) psx_write_word(answers + 0x100 + 0x40 * index + 4 + 4 * i++, v + 1);
    }
    std::vector<Call> calls(const game_test::Snapshot& o) const {
        auto word = [&](u32 a) {
            u32 v;
            std::memcpy(&v, o.ram.data() + (a & g_psx_ram_mask), 4);
            return v;
        };
        std::vector<Call> v;
        for (u32 i = 0; i < word(log); ++i) {
            const u32 e = log + 4 + 28 * i;
            v.push_back({word(e), word(e + 4), word(e + 8), word(e + 12), word(e + 16), word(e + 20), word(e + 24)});
        }
        return v;
    }
    std::vector<u32> routines(const game_test::Snapshot& o) const {
        std::vector<u32> v;
        for (const Call& c : calls(o)) v.push_back(c.routine);
        return v;
    }
};

}  // namespace call_log
