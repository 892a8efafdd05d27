// The console routines the game's text output and formatter print through, stood in: every
// character a run sends and its flushes, per run, so that a test can compare the generated and
// the interpreted run's output; the string routines the formatter calls; the character classes.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "generated/game/test/game_test_util.h"

namespace game_test {

inline constexpr u32 k_put_char = 0x8002C380u, k_flush = 0x8002C47Cu;
inline constexpr u32 k_strlen = 0x8001C4F8u, k_zero_search = 0x80027CECu;
inline constexpr u32 k_char_classes = 0x8003091Du;

class ConsoleTest : public GameTest {
protected:
    struct Console {
        std::string text;  // the characters' low bytes
        std::vector<u32> chars;
        int flushes = 0;
    };
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        stand_in(k_put_char, [this](CPUState& c) {
            runs_.back().chars.push_back(c.gpr[4]);
            runs_.back().text += static_cast<char>(c.gpr[4]);
        });
        stand_in(k_flush, [this](CPUState&) { ++runs_.back().flushes; });
        stand_in(k_strlen, [](CPUState& c) {
            u32 n = 0;
            while (psx_read_byte(c.gpr[4] + n)) ++n;
            c.gpr[2] = n;
        });
        // a0 = text, a1 = the byte sought, a2 = bytes to look at: its address, or 0.
        stand_in(k_zero_search, [](CPUState& c) {
            c.gpr[2] = 0;
            for (u32 i = 0; i < c.gpr[6]; ++i)
                if (psx_read_byte(c.gpr[4] + i) == (c.gpr[5] & 0xFFu)) {
                    c.gpr[2] = c.gpr[4] + i;
                    break;
                }
        });
    }
    // The case's own setup for one run: a fresh console record, the digit class bits.
    void begin_run() {
        runs_.emplace_back();
        for (u32 ch = '0'; ch <= '9'; ++ch) psx_write_byte(k_char_classes + ch, 0x04);
    }
    // After both(): the generated run's console, which the interpreted one must equal.
    Console seen() {
        EXPECT_GE(runs_.size(), 2u);
        if (runs_.size() < 2) return {};
        EXPECT_EQ(runs_[0].chars, runs_[1].chars) << "both runs print the same";
        EXPECT_EQ(runs_[0].flushes, runs_[1].flushes);
        Console c = runs_[0];
        runs_.clear();
        return c;
    }
    std::vector<Console> runs_;
};

}  // namespace game_test
