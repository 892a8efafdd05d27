// The fake drive's log, read back from a run's RAM: the commands it was sent and the callbacks
// run, for the tests of the command layer.
#pragma once

#include <cstring>
#include <vector>

#include "generated/game/test/command_queue_test_util.h"
#include "generated/game/test/game_test_util.h"

namespace command_queue_test {

// The commands the fake drive was sent and the callbacks run, from a run's RAM.
inline u32 ram_word(const game_test::Snapshot& o, u32 a) {
    u32 v;
    std::memcpy(&v, o.ram.data() + (a & g_psx_ram_mask), 4);
    return v;
}
struct Sent {
    u32 code, param;
    bool operator==(const Sent&) const = default;
};
struct Ran {
    u32 routine, a0, a1;
    bool operator==(const Ran&) const = default;
};
inline std::vector<Sent> sent(const game_test::Snapshot& o) {
    std::vector<Sent> v;
    for (u32 i = 0; i < ram_word(o, k_sent); ++i) v.push_back({ram_word(o, k_sent + 4 + 8 * i), ram_word(o, k_sent + 8 + 8 * i)});
    return v;
}
inline std::vector<Ran> ran(const game_test::Snapshot& o) {
    std::vector<Ran> v;
    for (u32 i = 0; i < ram_word(o, k_ran); ++i)
        v.push_back({ram_word(o, k_ran + 4 + 12 * i), ram_word(o, k_ran + 8 + 12 * i), ram_word(o, k_ran + 12 + 12 * i)});
    return v;
}

}  // namespace command_queue_test
