// Stand-ins that log their calls in guest RAM, so that the generated and the interpreted run are
// compared on the calls they made along with the rest of RAM: a count at k_call_log, then four
// words a call (what the stand-in chose to keep: usually the routine, then its arguments).
#pragma once

#include <functional>
#include <ostream>
#include <vector>

#include "generated/game/test/game_test_util.h"

namespace game_test {

struct Call {
    u32 what, a, b, c;
    bool operator==(const Call&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Call& c) {
    return o << std::hex << "{" << c.what << ", " << c.a << ", " << c.b << ", " << c.c << "}";
}

class LoggedCalls : public GameTest {
protected:
    static constexpr u32 k_call_log = 0x800F0000u;

    // A stand-in at `address` that runs `fn` (which may answer in registers or memory) and logs
    // what it returns.
    void logging(u32 address, std::function<Call(CPUState&)> fn) {
        stand_in(address, [fn](CPUState& c) {
            const Call k = fn(c);
            const u32 n = psx_read_word(k_call_log);
            const u32 at = k_call_log + 4 + 16 * n;
            psx_write_word(at, k.what);
            psx_write_word(at + 4, k.a);
            psx_write_word(at + 8, k.b);
            psx_write_word(at + 12, k.c);
            psx_write_word(k_call_log, n + 1);
        });
    }

    static std::vector<Call> log_of(const Snapshot& s) {
        std::vector<Call> r;
        const u32 n = word(s, k_call_log);
        for (u32 i = 0; i < n && i < 64; ++i) {
            const u32 at = k_call_log + 4 + 16 * i;
            r.push_back({word(s, at), word(s, at + 4), word(s, at + 8), word(s, at + 12)});
        }
        return r;
    }

    static u32 half(const Snapshot& s, u32 address) {
        return word(s, address & ~3u) >> (8 * (address & 2)) & 0xFFFFu;
    }
    static u32 byte(const Snapshot& s, u32 address) { return word(s, address & ~3u) >> (8 * (address & 3)) & 0xFFu; }
};

}  // namespace game_test
