// The console text output 0x80023AE0, generated and interpreted on one fixture, with the console
// character and flush routines stood in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/game/test/game_test_util.h"

namespace game_console_output_test {

namespace {

using game_test::Snapshot;

constexpr u32 k_text_out = 0x80023AE0u, k_put_char = 0x8002C380u, k_flush = 0x8002C47Cu;
constexpr u32 k_null_text = 0x800167FCu;
constexpr u32 k_str = 0x80100000u;

class ConsoleOutput : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        stand_in(k_put_char, [this](CPUState& c) { runs_.back().chars.push_back(c.gpr[4]); });
        stand_in(k_flush, [this](CPUState& c) {
            ++runs_.back().flushes;
            c.gpr[2] = 0x77u;
        });
    }
    struct Console {
        std::vector<u32> chars;
        int flushes = 0;
    };
    // Both runs of the text output with the string `s` at k_str (a0 = `a0`); what the console
    // saw in the generated run, which the interpreted one must have seen too.
    Console print(u32 a0, const std::string& s, Snapshot* o) {
        runs_.clear();
        *o = both(k_text_out, [&] {
            std::memcpy(memory_get_ram_ptr() + (k_str & g_psx_ram_mask), s.c_str(), s.size() + 1);
            cpu.gpr[4] = a0;
            runs_.emplace_back();
        });
        EXPECT_EQ(runs_.at(0).chars, runs_.at(1).chars);
        EXPECT_EQ(runs_.at(0).flushes, runs_.at(1).flushes);
        return runs_.at(0);
    }
    std::vector<Console> runs_;  // one per run
};

std::vector<u32> sign_extended(const std::string& s) {
    std::vector<u32> v;
    for (char ch : s) v.push_back(static_cast<u32>(static_cast<i32>(static_cast<signed char>(ch))));
    return v;
}

TEST_F(ConsoleOutput, EveryByteGoesOutSignExtendedThenOneFlush) {
    struct Case {
        const char* what;
        u32 a0;
        std::string s, out;
    };
    const Case cases[] = {
        {"a null string prints the text", 0, "", "(null)"},
        {"empty", k_str, "", ""},
        {"a line end as it is", k_str, "ab\ncd", "ab\ncd"},
        {"bytes from 0x80", k_str, "\xE9\x7F\x80", "\xE9\x7F\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Snapshot o;
        const Console seen = print(c.a0, c.s, &o);
        EXPECT_EQ(seen.chars, sign_extended(c.out));
        EXPECT_EQ(seen.flushes, 1);
        EXPECT_EQ(o.calls.back(), k_flush);
        EXPECT_EQ(o.cpu.gpr[2], 0x77u) << "v0 as the flush leaves it";
        EXPECT_EQ(o.cpu.gpr[16], cpu.gpr[16]) << "s0 restored";
        EXPECT_EQ(o.cpu.gpr[29], 0x801FFF00u);
        EXPECT_EQ(o.cpu.gpr[31], k_return);
    }
    const std::string null_text(reinterpret_cast<const char*>(memory_get_ram_ptr() + (k_null_text & g_psx_ram_mask)));
    EXPECT_EQ(null_text, "(null)");
}

}  // namespace

}  // namespace game_console_output_test
