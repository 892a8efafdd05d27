// The formatted print into text streams 0x8002101C, generated and interpreted on one fixture:
// stream records, their count and default, and the hex digit characters set up in guest RAM, the
// string-length routine stood in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/game/test/game_test_util.h"

namespace game_stream_print_test {

namespace {

using game_test::Snapshot;

constexpr u32 k_print = 0x8002101Cu, k_strlen = 0x8001C4F8u;
constexpr u32 k_streams = 0x80030A4Cu, k_count = 0x80030BCCu, k_default = 0x80030BD0u;
constexpr u32 k_digits_ptr = 0x800315D8u;
constexpr u32 k_digits = 0x80100000u, k_format = 0x80100100u, k_str = 0x80100200u;
constexpr u32 k_buf0 = 0x80110000u, k_buf2 = 0x80120000u;  // the buffers of streams 0 and 2
constexpr u32 k_sp = 0x801FFF00u;

u32 record(u32 n) { return k_streams + 48 * n; }
void put32(u32 at, u32 v) { std::memcpy(memory_get_ram_ptr() + (at & g_psx_ram_mask), &v, 4); }
void put_text(u32 at, const std::string& s) { std::memcpy(memory_get_ram_ptr() + (at & g_psx_ram_mask), s.c_str(), s.size() + 1); }
std::string bytes(const Snapshot& o, u32 at, u32 n) {
    return {reinterpret_cast<const char*>(o.ram.data() + (at & g_psx_ram_mask)), n};
}

class StreamPrint : public game_test::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        use_text();
        stand_in(k_strlen, [](CPUState& c) {
            u32 n = 0;
            if (c.gpr[4])
                while (memory_get_ram_ptr()[(c.gpr[4] + n) & g_psx_ram_mask]) ++n;
            c.gpr[2] = n;
        });
    }
    struct Stream {
        u32 buffer;
        i32 limit, length;
    };
    // Three streams (the default 2), the digit characters, the format and the caller's argument
    // words from sp+4; a0 = `first`.
    Snapshot print(u32 first, const std::string& format, const std::vector<u32>& args,
                   const std::vector<Stream>& streams = {{k_buf0, 63, 0}, {0, 63, 0}, {k_buf2, 63, 0}},
                   u32 default_stream = 2) {
        return both(k_print, [&] {
            put_text(k_digits, "0123456789abcdef");
            put32(k_digits_ptr, k_digits);
            put32(k_count, static_cast<u32>(streams.size()));
            put32(k_default, default_stream);
            for (u32 n = 0; n < streams.size(); ++n) {
                put32(record(n) + 0x1C, static_cast<u32>(streams[n].limit));
                put32(record(n) + 0x24, streams[n].buffer);
                put32(record(n) + 0x28, static_cast<u32>(streams[n].length));
            }
            put_text(k_format, format);
            put_text(k_str, "abcd");
            put32(k_str + 0x10, 0);  // an empty string
            for (u32 i = 0; i < args.size(); ++i) put32(k_sp + 4 + 4 * i, args[i]);
            cpu.gpr[4] = first;
        });
    }
};

TEST_F(StreamPrint, ConversionsAppendToTheStream) {
    struct Case {
        const char* format;
        std::vector<u32> values;
        std::string text;
    };
    const Case cases[] = {
        {"plain text", {}, "plain text"},
        {"%5d|%05d", {static_cast<u32>(-42), static_cast<u32>(-42)}, "  -42|  -42"},
        {"%04x|%4X", {0x1F, 0x1F}, "001f|  1f"},
        {"%d %x", {0, 0}, "0 0"},
        {"%d", {0x80000000u}, "-2147483648"},
        {"%d,%i", {12345, 7}, "12345,7"},
        {"[%s][%s]", {k_str + 0x10, 0}, "[ ][ ]"},
        {"%3s", {k_str}, "abcd"},
        {"%6s", {k_str}, "  abcd"},
        {"%%%d", {7}, "%7"},
        {"%c%c", {0x41, 0x4242}, "AB"},
        {"%08x", {0xDEADBEEFu}, "deadbeef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<u32> args = {k_format};
        args.insert(args.end(), c.values.begin(), c.values.end());
        const Snapshot o = print(0, c.format, args, {{k_buf0, 63, 3}, {0, 63, 0}, {k_buf2, 63, 0}});
        const u32 n = static_cast<u32>(c.text.size());
        EXPECT_EQ(o.cpu.gpr[2], 3 + n) << "the new length";
        EXPECT_EQ(word(o, record(0) + 0x28), 3 + n);
        EXPECT_EQ(bytes(o, k_buf0 + 3, n + 1), c.text + std::string(1, '\0')) << "appended and terminated";
        for (u32 r : {16u, 17u, 18u, 19u, 20u, 21u, 29u, 31u}) EXPECT_EQ(o.cpu.gpr[r], cpu.gpr[r]) << "register " << r;
    }
}

TEST_F(StreamPrint, AZeroCharacterIsWrittenAndCounted) {
    const Snapshot o = print(0, "%cx", {k_format, 0x100});
    EXPECT_EQ(o.cpu.gpr[2], 2u);
    EXPECT_EQ(bytes(o, k_buf0, 3), std::string("\0x\0", 3));
}

TEST_F(StreamPrint, TheStreamComesFromTheFirstArgumentOrTheDefault) {
    // A format address, negative (KSEG0) or not below the count (KUSEG), goes to the default
    // stream, the values starting at sp+4; sp+0 receives the default's number.
    for (u32 first : {k_format, k_format & 0x1FFFFFFFu}) {
        SCOPED_TRACE(first);
        const Snapshot o = print(first, "v%d", {9});
        EXPECT_EQ(word(o, k_sp), 2u) << "the default stream's number at sp+0";
        EXPECT_EQ(bytes(o, k_buf2, 3), std::string("v9\0", 3));
        EXPECT_EQ(o.cpu.gpr[2], 2u);
    }
    // The default stream without a buffer: -1 and nothing written, sp+0 still set.
    const Snapshot none = print(k_format, "text", {}, {{k_buf0, 63, 0}, {0, 63, 0}}, 1);
    EXPECT_EQ(none.cpu.gpr[2], 0xFFFFFFFFu);
    EXPECT_EQ(word(none, k_sp), 1u);
    EXPECT_EQ(word(none, record(1) + 0x28), 0u);
    // A stream named by number is used even without a buffer: its text lands at guest 0 upward.
    const Snapshot at_zero = print(1, "hi", {k_format});
    EXPECT_EQ(at_zero.cpu.gpr[2], 2u);
    EXPECT_EQ(bytes(at_zero, 0x80000000u, 3), std::string("hi\0", 3));
}

TEST_F(StreamPrint, PassingTheLimitLeavesLimitPlusOneAndFailsAfterwards) {
    const Snapshot o = print(0, "abcdefgh", {k_format}, {{k_buf0, 4, 0}});
    EXPECT_EQ(o.cpu.gpr[2], 0xFFFFFFFFu);
    EXPECT_EQ(word(o, record(0) + 0x28), 5u) << "limit + 1";
    EXPECT_EQ(bytes(o, k_buf0, 6), std::string("abcde\0", 6)) << "no terminating zero, the fifth byte at the limit";
    // The next call finds the length above the limit.
    const Snapshot again = print(0, "x", {k_format}, {{k_buf0, 4, 5}});
    EXPECT_EQ(again.cpu.gpr[2], 0xFFFFFFFFu);
    EXPECT_EQ(word(again, k_buf0), 0u) << "nothing written";
    // Spaces of a field and the copy of a conversion pass it the same way.
    const Snapshot field = print(0, "%9d", {k_format, 5}, {{k_buf0, 3, 0}});
    EXPECT_EQ(field.cpu.gpr[2], 0xFFFFFFFFu);
    EXPECT_EQ(word(field, record(0) + 0x28), 4u);
    const Snapshot copy = print(0, "%s", {k_format, k_str}, {{k_buf0, 1, 0}});
    EXPECT_EQ(copy.cpu.gpr[2], 0xFFFFFFFFu);
    EXPECT_EQ(bytes(copy, k_buf0, 3), std::string("ab\0", 3));
}

TEST_F(StreamPrint, AnUnknownLetterAfterAConversionFillsUpToTheLimit) {
    const Snapshot o = print(0, "%d%2q", {k_format, 7}, {{k_buf0, 40, 0}});
    EXPECT_EQ(o.cpu.gpr[2], 0xFFFFFFFFu);
    EXPECT_EQ(word(o, record(0) + 0x28), 41u);
    EXPECT_EQ(bytes(o, k_buf0, 4), "7   ") << "width + 1 spaces, then frame bytes";
}

}  // namespace

}  // namespace game_stream_print_test
