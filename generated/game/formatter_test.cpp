// The formatted console output 0x80023310 and its handlers (the alias family), generated and
// interpreted on one fixture, the console routines stood in; and a guest driver printing through
// the print entry onto the substitute BIOS's console.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "generated/game/test/console_fixture.h"

namespace game_formatter_test {

namespace {

using game_test::Snapshot;

constexpr u32 k_formatter = 0x80023310u;
constexpr u32 k_format = 0x80100000u, k_args = 0x80100100u, k_str = 0x80100200u, k_target = 0x80100300u;

class Formatter : public game_test::ConsoleTest {
protected:
    // Both runs of the formatter over `format` with the argument words `args`.
    Console print(const std::string& format, const std::vector<u32>& args, Snapshot* out = nullptr, bool null_format = false) {
        const Snapshot o = both(k_formatter, [&] {
            begin_run();
            std::memcpy(memory_get_ram_ptr() + (k_format & g_psx_ram_mask), format.c_str(), format.size() + 1);
            for (u32 i = 0; i < args.size(); ++i) psx_write_word(k_args + 4 * i, args[i]);
            std::memcpy(memory_get_ram_ptr() + (k_str & g_psx_ram_mask), "hello", 6);
            cpu.gpr[4] = 1;
            cpu.gpr[5] = null_format ? 0 : k_format;
            cpu.gpr[6] = k_args;
            if (extra_) extra_();
        });
        for (u32 r : {16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 29u, 30u, 31u})
            EXPECT_EQ(o.cpu.gpr[r], cpu.gpr[r]) << "register " << r << " restored";
        if (out) *out = o;
        return seen();
    }
    std::function<void()> extra_;  // more setup of the next prints
};

u32 u(i32 v) { return static_cast<u32>(v); }

TEST_F(Formatter, ConversionsByHandlerRole) {
    struct Case {
        const char* format;
        std::vector<u32> args;
        std::string text;
        u32 count;
    };
    const Case cases[] = {
        {"plain\ttext\n", {}, "plain\ttext\n", 0},
        {"%d", {u(-42)}, "-42", 3},
        {"[%5d]", {u(-42)}, "[  -42]", 5},
        {"[%-5d]", {u(-42)}, "[-42  ]", 5},
        {"[%05d]", {u(-42)}, "[-0042]", 5},
        {"%+.3d", {5}, "+05", 3},
        {"% d|% +d|%+ d", {5, 5, 5}, " 5|+5|+5", 6},
        {"[%.0d][%4.0d]", {0, 0}, "[][    ]", 4},
        {"[%*d]", {u(-4), 7}, "[7   ]", 4},
        {"[%.*d]", {u(-1), 7}, "[7]", 1},
        {"[%*d]", {0x80000000u, 7}, "[7]", 1},
        {"%#o|%#o|%#.0o", {8, 0, 0}, "010|0|", 4},
        {"%#x|%#X|%#x|%#p", {0x1F, 0x1F, 0, 0x1F}, "0x1f|0X1F|0|1F", 11},
        {"%#.4x", {0x1F}, "0x1f", 4},
        {"%hx|%p|%hd|%hu", {0xFFFF, 0xFFFF, 0x18000, 0x18000}, "ffffffff|FFFF|-32768|4294934528", 28},
        {"%d|%u|%D|%lo|%U", {0x80000000u, 0x80000000u, 7, 8, 9}, "-2147483648|2147483648|7|10|9", 25},
        {"%s|%.1s|%5.1s|%05s|%-4s|%s", {k_str, k_str, k_str, k_str + 3, k_str + 4, 0}, "hello|h|    h|000lo|o   |(null)", 26},
        {"%c%c|%3c", {0x41, 0x4200, 0x43}, std::string("A\0|  C", 6), 5},
        {"%y%\x80%%", {}, "y\x80%", 3},
        {"ab%", {}, "ab", 0},
        {"%Lx", {0xA}, "a", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Snapshot o;
        const Console seen = print(c.format, c.args, &o);
        EXPECT_EQ(seen.text, c.text);
        EXPECT_EQ(seen.flushes, 1);
        EXPECT_EQ(o.cpu.gpr[2], c.count) << "the count";
    }
}

TEST_F(Formatter, BytesArriveAsTheirStepsLoadThem) {
    // Ordinary bytes go out zero-extended, the default handler's and the text's sign-extended.
    const Console c = print("\xE9%\xE9%s", {k_str + 0x10});  // an empty string
    EXPECT_EQ(c.chars, (std::vector<u32>{0xE9u, 0xFFFFFFE9u}));
    const Console t = print("%s", {k_format + 0x20});
    EXPECT_TRUE(t.chars.empty());
}

TEST_F(Formatter, CountStoreAndANullFormat) {
    Snapshot o;
    extra_ = [] { psx_write_word(k_target + 8, 0xFFFFFFFFu); };
    const Console c = print("ab%dcd%n|%hn|%ln", {1234, k_target, k_target + 8, k_target + 12}, &o);
    extra_ = nullptr;
    EXPECT_EQ(c.text, "ab1234cd||");
    u32 w = 0, h = 0, l = 0;
    std::memcpy(&w, o.ram.data() + (k_target & g_psx_ram_mask), 4);
    std::memcpy(&h, o.ram.data() + ((k_target + 8) & g_psx_ram_mask), 4);
    std::memcpy(&l, o.ram.data() + ((k_target + 12) & g_psx_ram_mask), 4);
    EXPECT_EQ(w, 4u) << "only conversions count";
    EXPECT_EQ(h, 0xFFFF0004u) << "a halfword";
    EXPECT_EQ(l, 4u);
    const Console none = print("x", {}, &o, true);
    EXPECT_TRUE(none.chars.empty());
    EXPECT_EQ(none.flushes, 0) << "no format: no flush";
    EXPECT_EQ(o.cpu.gpr[2], 0u);
}

TEST_F(Formatter, TheSecondDigitSetCarriesOverToTheNextNumber) {
    const Console c = print("%.0x|%X|%X", {0, 0xAB, 0xAB}, nullptr);
    EXPECT_EQ(c.text, "|ab|AB");
}

TEST_F(Formatter, AHandlerEnteredWithAResumePointContinuesThere) {
    // The format loop's block, whose dispatch row leads to the first handler's stub with the
    // resume word: the run goes on at the loop with the frame the test built.
    const u32 sp = 0x801FFF00u - 0x78;
    const Snapshot o = both(0x80023360u, [&] {
        begin_run();
        std::memcpy(memory_get_ram_ptr() + (k_format & g_psx_ram_mask), "ok", 3);
        psx_write_word(sp + 0x48, 0x800165DCu);
        psx_write_word(sp + 0x38, 0);
        psx_write_word(sp + 0x74, k_return);
        cpu.gpr[29] = sp;
        cpu.gpr[23] = k_format;  // s7: the format pointer
    });
    const Console c = seen();
    EXPECT_EQ(c.text, "ok");
    EXPECT_EQ(c.flushes, 1);
    EXPECT_EQ(o.cpu.gpr[29], 0x801FFF00u);
}

}  // namespace

}  // namespace game_formatter_test
