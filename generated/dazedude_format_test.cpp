// The ROM library's string-to-integer conversion, its formatted-output engine and the
// expansion-2 print. The engine writes through a capturing output routine, guest code in RAM that
// copies every (bytes, count) call into a log; the print's bytes are taken from the stores to the
// expansion-2 byte port. Every case runs generated and interpreted from the same state and both
// must agree (registers, RAM, the stack), then the case checks what was written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "generated/test/bios_harness_test_util.h"

namespace dazedude_format_test {

namespace {

using namespace bios_harness;

constexpr u32 k_strtol = 0xBFC086E8u, k_engine = 0xBFC088F0u, k_print = 0xBFC091ECu;
constexpr u32 k_run = 0xBFC09198u, k_char = 0xBFC091E0u;
constexpr u32 k_text = 0x8000A000u;   // the string or the format
constexpr u32 k_args = 0x8000A800u;   // argument words
constexpr u32 k_end = 0x8000A400u;    // the end-pointer word
constexpr u32 k_other = 0x8000A200u;  // texts the arguments point at
constexpr u32 k_error_ptr = 0x4B88u, k_error = 0x4C74u, k_error2 = 0x4C70u;

// The capturing output routine at 0x80008000: counts[n] = a1 at 0x9010 + 4n, n at 0x9004, the
// bytes appended at the pointer kept at 0x9000 (from 0x9400), the last a2 at 0x9008.
constexpr u32 k_capture = 0x80008000u, k_log_ptr = 0x9000u, k_log_calls = 0x9004u, k_log_ctx = 0x9008u;
constexpr u32 k_log_counts = 0x9010u, k_log_text = 0x9400u;
constexpr u32 k_capture_code[] = {
    0x3C088001u,  // lui   t0, 0x8001
    0x8D099000u,  // lw    t1, -0x7000(t0)    text pointer
    0x8D0B9004u,  // lw    t3, -0x6FFC(t0)    calls
    0xAD069008u,  // sw    a2, -0x6FF8(t0)
    0x000B6080u,  // sll   t4, t3, 2
    0x01886021u,  // addu  t4, t4, t0
    0xAD859010u,  // sw    a1, -0x6FF0(t4)
    0x256B0001u,  // addiu t3, t3, 1
    0x10A00007u,  // beq   a1, zero, +7
    0xAD0B9004u,  // sw    t3, -0x6FFC(t0)
    0x808A0000u,  // lb    t2, 0(a0)
    0x24840001u,  // addiu a0, a0, 1
    0xA12A0000u,  // sb    t2, 0(t1)
    0x24A5FFFFu,  // addiu a1, a1, -1
    0x14A0FFFBu,  // bne   a1, zero, -5
    0x25290001u,  // addiu t1, t1, 1
    0x03E00008u,  // jr    ra
    0xAD099000u,  // sw    t1, -0x7000(t0)
};

std::string g_port;  // the bytes stored to the expansion-2 byte port
void port_byte(u32 a, u32 v) {
    if ((a & 0x1FFFFFFFu) == 0x1F802080u) g_port += static_cast<char>(v);
    psx_write_byte(a, v);
}

class Format : public RomTest {
protected:
    static RunOptions opt() {
        RunOptions o;
        o.ram_code_lo = k_capture & 0x1FFFFFFFu;
        o.ram_code_hi = o.ram_code_lo + 0x100;
        return o;
    }
    void capture_routine() {
        for (u32 i = 0; i < std::size(k_capture_code); ++i) poke(k_capture + 4 * i, k_capture_code[i]);
        poke(k_log_ptr, 0x80000000u | k_log_text);
    }
    void words(u32 at, std::initializer_list<u32> w) {
        for (u32 v : w) {
            poke(at, v);
            at += 4;
        }
    }
    // The engine on `format` with the argument words `a`, to the capturing routine, context 0x77.
    Outcome engine(const std::string& format, std::initializer_list<u32> a = {},
                   const std::function<void()>& more = {}) {
        return both(
            k_engine,
            [&] {
                capture_routine();
                poke_bytes(k_text, format);
                words(k_args, a);
                set(4, k_capture);
                set(5, 0x77);
                set(6, k_text);
                set(7, k_args);
                if (more) more();
            },
            opt());
    }
    void cpu_write_port() { cpu.write_byte = port_byte; }
    // Both runs of the print from the state `setup` makes; the port's bytes of the generated run
    // (both runs write them, the generated one first).
    std::string print_both(const std::function<void()>& setup, Outcome* out = nullptr) {
        g_port.clear();
        const Outcome o = both(k_print, [&] {
            cpu_write_port();
            setup();
        });
        if (out) *out = o;
        EXPECT_EQ(g_port.size() % 2, 0u);
        return g_port.substr(0, g_port.size() / 2);
    }
    void poke_bytes(u32 at, const std::string& s) {
        for (char c : s) poke_byte(at++, static_cast<u8>(c));
        poke_byte(at, 0);
    }
    static std::string written(const Outcome& o) {
        std::string s;
        for (u32 a = k_log_text, end = o.word(k_log_ptr) & 0x1FFFFFu; a < end; ++a) s += static_cast<char>(o.byte(a));
        return s;
    }
    static std::vector<u32> counts(const Outcome& o) {
        std::vector<u32> c;
        for (u32 i = 0; i < o.word(k_log_calls); ++i) c.push_back(o.word(k_log_counts + 4 * i));
        return c;
    }
};

// ---- string to integer ----

TEST_F(Format, StringToIntegerTable) {
    struct Case {
        const char* s;
        u32 base;
        u32 value;
        int end;      // end pointer - string, or -1: not written
        u32 error;    // both error words afterwards (0: untouched)
    };
    const Case cases[] = {
        {"123", 10, 123, 4, 0},
        {"", 10, 0, 1, 0},
        {"  -42", 10, static_cast<u32>(-42), 6, 0},
        {"\t\n+7", 10, 7, 5, 0},
        {"- 5", 10, 0, 2, 0},
        {"+-1", 10, 0, 2, 0},
        {"010", 0, 8, 4, 0},
        {"08", 0, 0, 2, 0},
        {"0x1F", 0, 11, 5, 0},
        {"0x10", 16, 3344, 5, 0},
        {"z", 36, 15, 2, 0},
        {"a", 16, 0x7FFFFFFFu, 1, 34},  // 'a' is -10: the value wraps below 0
        {"2147483646", 10, 2147483646u, 11, 0},
        {"2147483647", 10, 0x7FFFFFFFu, 10, 34},
        {"-2147483648", 10, 0x80000000u, 11, 34},
        {"12 34", 10, 12, 3, 0},
        {"0kx1", 0, 1, 5, 0},  // 'k' is the digit 0: the value stays 0, so "x" is still a prefix
        {"7\x80", 10, 7, 2, 0},
        {"123", 1, 0, -1, 22},
        {"123", 37, 0, -1, 22},
        {"123", 0xFFFFFFFFu, 0, -1, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.s << "\" base " << c.base);
        const auto o = both(
            k_strtol,
            [&] {
                poke_bytes(k_text, c.s);
                poke(k_error_ptr, k_error2);
                poke(k_end, 0xEEEEEEEEu);
                set(4, k_text);
                set(5, k_end);
                set(6, c.base);
            },
            opt());
        EXPECT_EQ(o.v0(), c.value);
        EXPECT_EQ(o.word(k_end), c.end < 0 ? 0xEEEEEEEEu : k_text + static_cast<u32>(c.end));
        EXPECT_EQ(o.word(k_error), c.error);
        EXPECT_EQ(o.word(k_error2), c.error);
        EXPECT_EQ(o.word(k_error_ptr), k_error2) << "the pointer is read, never written";
        EXPECT_EQ(o.cpu.gpr[29], k_stack) << "no frame";
        EXPECT_EQ(o.h.ended_at, k_return);
    }
}

TEST_F(Format, StringToIntegerWithoutEndPointerWritesOnlyTheErrorWords) {
    for (const char* s : {"99", "2147483647", "-", ""}) {
        SCOPED_TRACE(s);
        const auto o = both(
            k_strtol,
            [&] {
                poke_bytes(k_text, s);
                poke(k_error_ptr, k_error2);
                set(4, k_text);
                set(5, 0);
                set(6, 10);
            },
            opt());
        // Nothing in RAM but the two error words may change.
        u32 changed = 0;
        for (u32 a = 0; a < k_low_end; a += 4)
            if (a != k_error && a != k_error2 && o.word(a) != cpu.read_word(a)) ++changed;
        EXPECT_EQ(changed, 0u);
    }
}

// ---- the engine ----

TEST_F(Format, EngineTable) {
    struct Case {
        const char* name;
        std::string format;
        std::vector<u32> args;
        std::string text;
        u32 result;
        std::vector<u32> calls;  // the counts handed over, when the case checks them
    };
    const u32 S = k_other;
    const std::vector<Case> cases = {
        {"empty", "", {}, "", 0, {}},
        {"three plain characters", "abc", {}, "abc", 3, {3}},
        {"a final lone %", "ab%", {}, "ab%", 0xFFFFFFFFu, {2, 1}},
        {"only %", "%", {}, "%", 0xFFFFFFFFu, {1}},
        {"%d", "x%dy", {0xFFFFFFF9u}, "x-7y", 4, {1, 2, 1}},
        {"%i %u", "%i %u", {5, 0xFFFFFFFFu}, "5 4294967295", 12, {}},
        {"0x80000000 signed", "%d", {0x80000000u}, "-2147483648", 11, {}},
        {"hexadecimal", "%x %X %#x %#X", {0xBEEF, 0xBEEF, 255, 255}, "beef BEEF 0xff 0XFF", 19, {}},
        {"octal", "%o %#o %#o", {8, 8, 0}, "10 010 0", 8, {}},
        {"zero fill with a sign", "%08d|%+08d|% d", {42, 42, 3}, "00000042|+0000042| 3", 20, {}},
        {"precision", "%.3d|%.0d|%5.3d", {7, 0, 7}, "007|0|  007", 11, {}},
        {"length letters are skipped", "%ld|%lld|%hd|%hhu", {9, 9, 9, 9}, "9|9|9|9", 7, {}},
        // Flags, width and precision come in any order, as the console reads them.
        {"flags after the width", "%2d.%2-d|%5+d|%3.2 d", {5, 3, 7, 4}, " 5.3 |   +7| 04", 15, {}},
        {"a zero after a width digit is a digit", "%10d|%2-0d|", {1, 2}, "         1|2                   |", 32, {}},
        {"alternate form of 0", "%#x %#X %#o %#10x|", {0, 0, 0, 0}, "0 0 0          0|", 17, {}},
        {"alternate form, width 10", "%#10x|%#10x", {0x78, 0x12345678u}, "      0x78|0x12345678", 21, {}},
        {"= keeps a negative * width left", "%=*s|", {0xFFFFFFFBu, S}, "Q    |", 6, {}},
        {"width * negative", "%*d|", {0xFFFFFFFDu, 5}, "5  |", 4, {}},
        {"width 91 is 90", "%91d", {1}, std::string(89, ' ') + "1", 90, {52, 37, 1}},
        {"width 90 right-justified", "%*s", {90, S}, std::string(89, ' ') + "Q", 90, {52, 37, 1}},
        {"precision .* negative", "%.*d", {0xFFFFFFFDu, 5}, "005", 3, {}},
        {"precision 61 is 60", "%.61d", {1}, std::string(59, '0') + "1", 60, {}},
        {"precision . alone", "%.d|%.s", {0, S}, "0|", 2, {}},
        {"= with -: centred", "%-=10s|", {S}, "    Q     |", 11, {}},
        {"centring width 10, length 3", "%=10s", {S + 2}, "   abc    ", 10, {3, 3, 4}},
        {"left", "%-5s|", {S}, "Q    |", 6, {}},
        {"left-justified empty fields", "%-5.0s|%-3.0c|%-4n|", {S, 'x', k_other + 0x40}, "     |   ||", 11, {}},
        {"p forces width 8", "%p|%20p", {0x1234, 0x1234}, "  0x1234|  0x1234", 17, {}},
        {"character", "%c%3c%.3c%.0c|", {'A', 'B', 'C', 'D'}, "A  BCCC|", 8, {}},
        {"string cut to the precision", "%.2s", {S + 2}, "ab", 2, {}},
        {"null string", "%s|%.3s", {0, 0}, "(null)|(nu", 10, {}},
        {"percent", "100%%", {}, "100%", 4, {}},
        {"unmatched repeats the last text", "%d%k", {12}, "12%?12", 6, {2, 2, 2}},
        {"unmatched at the end", "a%-", {}, "a%", 2, {}},
        {"skip after an integer", "%d%f|", {7, 0, 1, 2}, "77|", 3, {}},
        {"ordinals", "%r %r %r %r %r %r %r %r %r %r", {1, 2, 3, 11, 12, 13, 21, 101, 111, 0},
         "1st 2nd 3rd 11th 12th 13th 21st 101st 111th 0th", 47, {}},
        {"ordinal precision counts the suffix", "%.4r", {5}, "05th", 4, {}},
        {"escaped", "%v", {S + 6}, "a^_^@b^I", 8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = engine(c.format, {}, [&] {
            u32 a = k_args;
            for (u32 v : c.args) {
                poke(a, v);
                a += 4;
            }
            poke_bytes(S, "Q");
            poke_bytes(S + 2, "abc");
            poke_bytes(S + 6, "a\x7f\x80" "b\t");
        });
        EXPECT_EQ(written(o), c.text);
        EXPECT_EQ(o.v0(), c.result);
        if (!c.calls.empty() || c.text.empty()) {
            EXPECT_EQ(counts(o), c.calls);
        }
        EXPECT_EQ(o.cpu.gpr[29], k_stack) << "the frame is released";
        for (u32 r = 16; r < 24; ++r) EXPECT_EQ(o.cpu.gpr[r], 0x13570000u + 0x111u * r) << "register " << r;
        EXPECT_EQ(o.cpu.gpr[30], 0x13570000u + 0x111u * 30);
        if (o.word(k_log_calls)) {
            EXPECT_EQ(o.word(k_log_ctx), 0x77u) << "the context goes to the output routine";
        }
    }
}

TEST_F(Format, EngineCountStoreAndLongEscapes) {
    // The count of all bytes so far, pad bytes included; nothing is written for it.
    auto o = engine("ab%5s%n!", {k_other, 0x8000A700u}, [&] { poke_bytes(k_other, "c"); });
    EXPECT_EQ(written(o), "ab    c!");
    EXPECT_EQ(o.word(0xA700), 7u);
    // 120 printable bytes escaped are cut to 99; 98 and a control byte make 100.
    o = engine("%v", {k_other}, [&] { poke_bytes(k_other, std::string(120, 'x')); });
    EXPECT_EQ(written(o), std::string(99, 'x'));
    o = engine("%v", {k_other}, [&] { poke_bytes(k_other, std::string(98, 'y') + "\x01"); });
    EXPECT_EQ(written(o), std::string(98, 'y') + "^A");
    // The precision may cut a pair in two.
    o = engine("%.2v", {k_other}, [&] { poke_bytes(k_other, "z\x02"); });
    EXPECT_EQ(written(o), "z^");
}

// ---- the expansion-2 print ----


TEST_F(Format, ExpansionPrintTable) {
    struct Case {
        const char* format;
        std::vector<u32> args;  // a1, a2, a3, then the caller's stack words from sp+0x10
        std::string text;
    };
    const u32 S = k_other;
    const Case cases[] = {
        {"plain", {}, "plain"},
        {"%x|%x|%x", {0x100, 0, 0xDEADBEEFu}, "100|0|deadbeef"},
        {"%p|%p", {0, 0x1234}, "0x00000000|0x00001234"},
        {"%d|%i|%u", {0x80000000u, 0xFFFFFFFBu, 0xFFFFFFFFu}, "-2147483648|-5|4294967295"},
        {"%5s|%1s|%3s|", {S, S, 0}, "   ab|ab|   |"},
        {"%5d|%3x|%4c|%2p", {7, 255, 'A', 1}, "7|ff|A|0x00000001"},
        {"100%%", {}, "100%"},
        {"ab%12", {}, "ab%"},
        {"ab%", {}, "ab%"},
        {"%q!", {}, "[unsupported format: %q]!"},
        {"%ld", {}, "[unsupported format: %l]d"},
        {"%d %d %d %d %d", {1, 2, 3, 4, 5}, "1 2 3 4 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string text = print_both([&] {
            poke_bytes(k_text, c.format);
            poke_bytes(S, "ab");
            set(4, k_text);
            for (size_t i = 0; i < c.args.size(); ++i) {
                if (i < 3) set(5 + static_cast<u32>(i), c.args[i]);
                else poke(k_stack + 0x10 + 4 * static_cast<u32>(i - 3), c.args[i]);
            }
        });
        EXPECT_EQ(text, c.text);
    }
    // A null format writes nothing.
    Outcome o;
    EXPECT_EQ(print_both([&] { set(4, 0); }, &o), "");
    EXPECT_EQ(o.cpu.gpr[29], k_stack);
    // The run and byte routines on their own.
    for (u32 entry : {k_run, k_char}) {
        g_port.clear();
        const auto r = both(entry, [&] {
            poke_bytes(k_text, "xyz\x80");
            cpu.write_byte = port_byte;
            set(4, k_text);
            set(5, 4);
        });
        EXPECT_EQ(g_port.substr(0, g_port.size() / 2), entry == k_run ? "xyz\x80" : "x");
        EXPECT_EQ(r.cpu.gpr[29], k_stack);
    }
}

// "%Ns" counts the string's bytes for its pad, then counts them again before it writes the string:
// with the RAM read watch on, the run that reads through the context's callback reads every byte
// of the string three times (the count, the second count, the write) and its terminator twice.
std::map<u32, u32> g_string_reads;
u32 counting_read_byte(u32 a) {
    if ((a & 0x1FFFFFu) >= (k_other & 0x1FFFFFu) && (a & 0x1FFFFFu) < (k_other & 0x1FFFFFu) + 3) ++g_string_reads[a & 0x1FFFFFu];
    return psx_read_byte(a);
}

TEST_F(Format, ExpansionPrintCountsAStringTwice) {
    for (const char* format : {"%4s|", "%s|"}) {
        SCOPED_TRACE(format);
        g_string_reads.clear();
        g_ram_read_watch_active = 1;
        const std::string text = print_both([&] {
            poke_bytes(k_text, format);
            poke_bytes(k_other, "ab");
            cpu.read_byte = counting_read_byte;
            set(4, k_text);
            set(5, k_other);
        });
        g_ram_read_watch_active = 0;
        EXPECT_EQ(text, std::string(format[1] == '4' ? "  ab|" : "ab|"));
        const u32 s = k_other & 0x1FFFFFu;
        EXPECT_EQ(g_string_reads, (std::map<u32, u32>{{s, 3}, {s + 1, 3}, {s + 2, 2}}));
    }
}

// ---- every key against the interpreter ----

bool is_format_key(u32 key) {
    return (key >= 0x1FC086E8u && key < 0x1FC09108u) || (key >= 0x1FC09198u && key < 0x1FC095F8u);
}

// Every key of these routines, from the first state an interpreted case reaches it in, run
// generated and interpreted. The division guards' BREAKs are not reached.
TEST_F(Format, EveryKeyMatchesTheInterpreterFromTheCases) {
    std::map<u32, Snapshot> kept;
    RunOptions o = opt();
    o.on_step = [&](u32 pc) {
        const u32 key = pc & 0x1FFFFFFFu;
        if (is_format_key(key) && find_fn(key) && !kept.count(key)) kept.emplace(key, snapshot());
    };
    auto run_case = [&](u32 entry, const std::function<void()>& setup) {
        fresh();
        setup();
        const auto r = run(false, entry, o);
        EXPECT_EQ(r.h.failure, "") << std::hex << entry;
    };
    for (const char* s : {"  -0x7f", "+12", "0", "0x", "99999999999", "- 1", "Zz", "\t"})
        for (u32 base : {0u, 10u, 36u, 1u})
            run_case(k_strtol, [&] {
                poke_bytes(k_text, s);
                poke(k_error_ptr, k_error2);
                set(4, k_text);
                set(5, k_end);
                set(6, base);
            });
    const u32 T = k_other, N = 0x8000A700u;
    const std::pair<const char*, std::vector<u32>> formats[] = {
        {"ab%", {}},
        {"%", {}},
        {"x%-#+ 0=*.*ld%c%5c%.2c", {3, 0xFFFFFFFEu, 0x80000000u, 'c', 'd', 'e'}},
        {"%08.3x%-9X%=7o%#o%p|%#x", {0, 8, 0xABCDEFu, 0, 0x1234, 0}},
        {"%s%.1s%s%n%5s%-3s", {T, T, 0, N, T, T}},
        {"%v%.3v%%%k%", {T, T}},
        {"%r%r%r%r%f%e%d%f", {1, 2, 13, 22, 0, 0, 0, 0, 5, 0, 0, 0}},
        {"%90s%-60s%=70s|%=5s", {T, T, T, 0}},
        {"%.*s%*d%.d% d%+d", {1, T, 0xFFFFFFF0u, 5, 0, 7, 9}},
        {"%91d%.61d%r%r%r", {1, 2, 3, 23, 33}},
    };
    for (const auto& [f, a] : formats)
        run_case(k_engine, [&] {
            capture_routine();
            poke_bytes(k_text, f);
            poke_bytes(k_other, "hi\x01");
            u32 at = k_args;
            for (u32 v : a) {
                poke(at, v);
                at += 4;
            }
            set(4, k_capture);
            set(5, 0x77);
            set(6, k_text);
            set(7, k_args);
        });
    const char* prints[] = {"a%5s%x%x%p%c%%", "%d%d%u%i%q%12", "%3s%s%", "%", "a%xb"};
    for (const char* f : prints)
        run_case(k_print, [&] {
            cpu_write_port();
            poke_bytes(k_text, f);
            poke_bytes(k_other, "hi");
            set(4, k_text);
            set(5, k_other);
            set(6, 0x10);
            set(7, 0);
            for (u32 i = 0; i < 8; ++i) poke(k_stack + 0x10 + 4 * i, (i & 1) ? 0x80000000u : k_other);
        });
    run_case(k_print, [&] { set(4, 0); });

    const std::set<u32> breaks = {0x1FC08D28u, 0x1FC08D48u, 0x1FC08D84u, 0x1FC09370u};
    // Blocks no case reaches: the print's spare scan returns, from the state of a return to the
    // scan the cases reach; the character from the format (no record of the image has its kind),
    // from the character handler's state with another kind.
    const std::map<u32, std::pair<u32, u32>> unreached = {  // key: (key whose state, t8 or 0)
        {0x1FC09424u, {0x1FC09584u, 0}}, {0x1FC09488u, {0x1FC09584u, 0}}, {0x1FC09528u, {0x1FC09584u, 0}},
        {0x1FC09530u, {0x1FC09584u, 0}}, {0x1FC09538u, {0x1FC09584u, 0}}, {0x1FC0958Cu, {0x1FC09584u, 0}},
        {0x1FC08F8Cu, {0x1FC08F80u, 4}},
    };
    for (const auto& [key, from] : unreached) {
        ASSERT_TRUE(kept.count(from.first)) << std::hex << from.first;
        Snapshot s = kept.at(from.first);
        if (from.second) s.cpu.gpr[24] = from.second;
        if (key == 0x1FC08F8Cu) {  // past the kind test: its delay slot's load done
            s.cpu.gpr[7] = s.cpu.read_byte(s.cpu.gpr[17] + 1);
        }
        kept.emplace(key, s);
    }
    u32 keys = 0;
    for (u32 i = 0; i < dispatch_table_count; ++i) {
        const u32 key = dispatch_table[i].key;
        if (is_format_key(key) && !breaks.count(key)) {
            ++keys;
            EXPECT_TRUE(kept.count(key)) << "no case reaches 0x" << std::hex << key;
        }
    }
    EXPECT_EQ(keys, 1u + 42u + 9u + 57u + 1u + 55u + 2u + 7u + 7u + 18u - 3u + 3u + 4u + 77u - 1u);
}

}  // namespace

}  // namespace dazedude_format_test
