// The game's formatted print into a buffer, run generated and interpreted from one snapshot: one
// table over its flags, widths, precisions and conversions, the stop at an unknown conversion,
// and a resume at each entry of its conversion table.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "generated/game/test/format_print_fixture.h"
#include "generated/game/test/game_test_util.h"
#include "runtime/bus/bus.h"
#include "tools/recompiler/form_recorder.h"

void func_8001D948(CPUState* cpu);
void func_8001D954(CPUState* cpu);
void func_8001D960(CPUState* cpu);
void func_8001D98C(CPUState* cpu);
void func_8001D9E4(CPUState* cpu);
void func_8001DB04(CPUState* cpu);
void func_8001DC04(CPUState* cpu);
void func_8001DC18(CPUState* cpu);
void func_8001DC24(CPUState* cpu);
void func_8001DD30(CPUState* cpu);
void func_8001DD50(CPUState* cpu);
void func_8001DDDC(CPUState* cpu);
void func_8001DE10(CPUState* cpu);
void R_func_8001D694(CPUState* cpu);
void R_func_8001DC04(CPUState* cpu);

namespace game_format_print_test {

namespace {

using namespace print_fixture;

constexpr u32 k_count_at = 0x80103000u;

class FormatPrint : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        stand_in(k_move, print_fixture::move);
        stand_in(k_search, print_fixture::search);
    }
    void place(const std::string& format, const std::vector<Arg>& args) { print_fixture::place(cpu, format, args); }

    static std::string out(const game_test::Snapshot& o, u32 n) {
        std::string s;
        for (u32 i = 0; i < n; ++i) s += static_cast<char>(o.ram[(k_buffer + i) & g_psx_ram_mask]);
        return s;
    }

    // The state the interpreter reaches at `stop` on its way through `format`: the setup of a
    // run that starts there.
    std::function<void()> state_at(const std::string& format, const std::vector<Arg>& args, u32 stop) {
        fresh([&] { place(format, args); });
        u32 loads = 0;
        const u32 at = advance(false, k_print, stop, loads);
        EXPECT_EQ(at, stop) << std::hex << "the print never reaches 0x" << stop;
        const CPUState saved = cpu;
        const std::vector<u8> ram(memory_get_ram_ptr(), memory_get_ram_ptr() + g_psx_ram_size);
        return [this, saved, ram] {
            std::memcpy(memory_get_ram_ptr(), ram.data(), ram.size());
            std::memcpy(cpu.gpr, saved.gpr, sizeof cpu.gpr);
            cpu.hi = saved.hi;
            cpu.lo = saved.lo;
        };
    }
};

struct Case {
    const char* format;
    std::vector<Arg> args;
    std::string expected;  // the text written before the zero byte
};

TEST_F(FormatPrint, FlagsWidthsPrecisionsAndConversions) {
    const Case cases[] = {
        {"", {}, ""},
        {"a%%b", {}, "a%b"},
        {"%-+ #08.3%|", {}, "%|"},                     // flags, width and precision ignored
        {"%5d|", {static_cast<u32>(-42)}, "  -42|"},
        {"%05d|", {static_cast<u32>(-42)}, "-0042|"},   // precision = width - 1, then the sign
        {"%-5d|", {static_cast<u32>(-42)}, "-42  |"},
        {"%-05d|", {7u}, "7    |"},                     // '-' overrides '0'
        {"%d", {0x80000000u}, "-2147483648"},
        {"%i %u", {123u, 0xFFFFFFFFu}, "123 4294967295"},
        {"%d|%.0d|%+.0d|% .0d", {0u, 0u, 0u, 0u}, "0||+| "},
        {"%10.4d|", {42u}, "      0042|"},
        {"%+d % d %+ d", {5u, 5u, 5u}, "+5  5 +5"},
        {"% u%+u", {5u, 5u}, "55"},                     // no sign for the unsigned entry
        {"%hd %hu %ld %Ld", {0x1FFFFu, 0x12345u, 7u, 8u}, "-1 9029 7 8"},
        {"%x %X %08x %#08x", {0xDEADBEEFu, 0xDEADBEEFu, 0x1Fu, 0x1Fu}, "deadbeef DEADBEEF 0000001f 0x00001f"},
        {"%#x|%#X|%x", {0u, 0u, 0u}, "0x0|0X0|0"},
        {"%p|%#p|%3p|%hx", {0x1234u, 0xABu, 1u, 0x12345u}, "00001234|0p000000AB|00000001|2345"},
        {"%o %#o %#o %#5o|%.4o", {8u, 8u, 0u, 8u, 8u}, "10 010 0   010|0010"},
        {"%*d|%-*d|", {static_cast<u32>(-6), 42u, 4u, 1u}, "42    |1   |"},
        {"%.*d|%05.*d|%.*d", {static_cast<u32>(-3), 7u, static_cast<u32>(-1), 42u, 3u, 5u}, "7|00042|005"},
        {"%5s|%-5s|%05s|%.2s", {"ab", "cd", "ef", "ghij"}, "   ab|cd   |   ef|gh"},
        {"%#s|%#.3s|%#.9s", {std::string("\x05hello"), std::string("\x05hello"), std::string("\x02hi")}, "hello|hel|hi"},
        {"%c%3c%-3c|", {0x141u, 0x42u, 0x43u}, "A  BC  |"},
        {"ab%zcd", {}, "ab"},                           // an unknown conversion ends the text
        {"ab%", {}, "ab"},
        {"x%5", {}, "x"},
        {"%s|", {0u}, "|"},                             // a null string without precision: empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const game_test::Snapshot g = both(k_print, [&] { place(c.format, c.args); });
        const u32 n = static_cast<u32>(c.expected.size());
        EXPECT_EQ(g.cpu.gpr[2], n);
        EXPECT_EQ(out(g, n + 2), c.expected + std::string("\0\xEE", 2));
        EXPECT_EQ(g.cpu.pc, k_return);
        EXPECT_EQ(g.cpu.gpr[29], k_sp);
        for (u32 s = 16; s <= 22; ++s) EXPECT_EQ(g.cpu.gpr[s], cpu.gpr[s]) << "register " << s;
    }
}

// The flag '0' makes the width the precision, and a precision that is not above 0 becomes 1,
// whatever precision the template at 0x8002F7E8 gives a conversion without a '.'.
TEST_F(FormatPrint, TheZeroFlagTakesTheWidthOverTheTemplatesPrecision) {
    constexpr u32 k_template = 0x8002F7E8u;
    const Case cases[] = {
        {"%0o|%0x|%0d|%o", {9u, 9u, 9u, 9u}, "11|9|9|00011"},
        {"%03o|%03x|%03d", {9u, 9u, 9u}, "011|009|009"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const game_test::Snapshot g = both(k_print, [&] {
            place(c.format, c.args);
            psx_write_word(k_template + 8, 5);  // a precision of 5 without a '.'
        });
        const u32 n = static_cast<u32>(c.expected.size());
        EXPECT_EQ(g.cpu.gpr[2], n);
        EXPECT_EQ(out(g, n + 1), c.expected + std::string("\0", 1));
    }
}

// A search that finds no zero byte makes the precision the length: a null string with a
// precision copies that many bytes from address 0.
TEST_F(FormatPrint, ANullStringWithAPrecisionCopiesFromAddressZero) {
    const game_test::Snapshot g = both(k_print, [&] {
        place("%.3s", {0u});
        psx_write_byte(0, 'q');
        psx_write_byte(1, 'r');
        psx_write_byte(2, 's');
    });
    EXPECT_EQ(g.cpu.gpr[2], 3u);
    EXPECT_EQ(out(g, 4), std::string("qrs\0", 4));
    EXPECT_EQ(g.calls, (std::vector<u32>{k_search, k_move}));
}

TEST_F(FormatPrint, TheCountStoreWritesAWordOrAHalfword) {
    const game_test::Snapshot g = both(k_print, [&] {
        place("abc%nde%hn", {k_count_at, k_count_at + 4});
        psx_write_word(k_count_at, 0xFFFFFFFFu);
        psx_write_word(k_count_at + 4, 0xFFFFFFFFu);
    });
    EXPECT_EQ(g.cpu.gpr[2], 5u);
    EXPECT_EQ(word(g, k_count_at), 3u);
    EXPECT_EQ(word(g, k_count_at + 4), 0xFFFF0005u);
}

// A field longer than the 512-byte conversion area runs on below it, into the frame's low words.
TEST_F(FormatPrint, ALongFieldRunsBelowTheConversionArea) {
    const game_test::Snapshot g = both(k_print, [&] { place("%.520d", {1u}); });
    EXPECT_EQ(g.cpu.gpr[2], 520u);
    std::string expected(519, '0');
    expected += '1';
    EXPECT_EQ(out(g, 520), expected);
}

// Every entry of the conversion table, entered as the table jump enters it (resume word 0) and
// resumed at the next resume point the interpreter reaches after it, runs on to the same end.
TEST_F(FormatPrint, EveryTableEntryResumesInTheBody) {
    struct Entry {
        u32 address;
        void (*fn)(CPUState*);
        const char* format;
        std::vector<Arg> args;
    };
    const std::vector<Entry> entries = {
        {0x8001D948u, func_8001D948, "%hd!", {0x1FFFFu}},
        {0x8001D954u, func_8001D954, "%ld!", {3u}},
        {0x8001D960u, func_8001D960, "%Lx!", {3u}},
        {0x8001D98Cu, func_8001D98C, "%+5d!", {12u}},
        {0x8001D9E4u, func_8001D9E4, "%05u!", {12u}},
        {0x8001DB04u, func_8001DB04, "%#o!", {9u}},
        {0x8001DC04u, func_8001DC04, "%p!", {0xBEEFu}},
        {0x8001DC18u, func_8001DC18, "%#X!", {0xBEEFu}},
        {0x8001DC24u, func_8001DC24, "%-6x!", {0xBEEFu}},
        {0x8001DD30u, func_8001DD30, "%3c!", {0x5Au}},
        {0x8001DD50u, func_8001DD50, "%.2s!", {"xyz"}},
        {0x8001DDDCu, func_8001DDDC, "ab%n!", {k_count_at}},
        {0x8001DE10u, func_8001DE10, "ab%z!", {}},
    };
    // The body's resume points: every block start the dispatch table routes to the first entry.
    std::set<u32> resume;
    for (u32 i = 0; i < k_psx_game_dispatch_count; ++i) {
        const psx_game_dispatch_entry& e = k_psx_game_dispatch[i];
        if (e.fn == func_8001D948 && e.resume != 0) resume.insert(e.resume);
    }
    ASSERT_EQ(resume.size(), 107u);
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.format);
        both(e.address, state_at(e.format, e.args, e.address));
        // The first resume point after the entry, as the interpreter passes it.
        fresh(state_at(e.format, e.args, e.address));
        u32 pc = e.address, loads = 0;
        for (int n = 0; n < 100000 && (n == 0 || !resume.count(pc)); ++n) dazedude_test::interpret_step(cpu, pc, loads);
        dazedude_test::end_run(cpu, pc, false);
        ASSERT_TRUE(resume.count(pc)) << std::hex << pc;
        const u32 point = pc;
        const auto at_point = state_at(e.format, e.args, point);
        fresh(at_point);
        cpu.pc = point;
        e.fn(&cpu);
        const game_test::Snapshot g = run(true, cpu.pc);
        fresh(at_point);
        const game_test::Snapshot in = run(false, point);
        expect_same(g, in);
        EXPECT_EQ(g.cpu.pc, k_return) << std::hex << "resumed at 0x" << point;
    }
}

// The charges of the routine's first blocks, the print's own function resumed at entries of the
// table (any block start), and the pointer entry's five words that run into the upper-case
// table's entry with no interrupt check between (one block in the print's own function, two in
// the alias body).
TEST(FormatPrintRecording, ChargesAndThePointerEntrysFallIntoTheUpperCaseEntry) {
    struct Row {
        void (*fn)(CPUState*);
        u32 resume;
        std::vector<std::string> first;
    };
    const Row rows[] = {
        {R_func_8001D694, 0, {"charge 19"}},                  // 17 words, the first format byte
        {R_func_8001D694, 0x8001D6D8u, {"charge 4"}},
        {R_func_8001D694, 0x8001DC04u, {"charge 10"}},       // a table entry: one block of 8 words
        {R_func_8001D694, 0x8001DDDCu, {"charge 15"}},
        {R_func_8001DC04, 0, {"charge 7", "charge 3"}},       // the flags' load, then 0x8001DC18
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.first.front());
        formrec::reset();
        CPUState c{};
        formrec::init_cpu(&c);
        c.gpr[29] = k_sp;
        c.pc = r.resume;
        r.fn(&c);
        std::vector<std::string> events = formrec::events_starting_with({"charge", "check"});
        ASSERT_GE(events.size(), r.first.size());
        events.resize(r.first.size());
        EXPECT_EQ(events, r.first);
    }
}

}  // namespace

}  // namespace game_format_print_test
