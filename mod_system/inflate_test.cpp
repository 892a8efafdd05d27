#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "mod_system/inflate.h"

namespace HalcyneV4 {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes raw_deflate(const Bytes& input, int level, int strategy) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy), Z_OK);
    Bytes out(deflateBound(&z, input.size()) + 16);
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Text with long and short repeats, then noise, then a run: every kind of block gets used.
Bytes sample(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes out;
    const std::string words[] = {"manifest ", "feature ", "option ", "overlay ", "patch ", "\n"};
    while (out.size() < size / 2) {
        const std::string& w = words[rng() % 6];
        out.insert(out.end(), w.begin(), w.end());
    }
    while (out.size() < size * 3 / 4) out.push_back(static_cast<std::uint8_t>(rng()));
    while (out.size() < size) out.push_back(0x5a);
    return out;
}

TEST(Inflate, MatchesZlibAtEveryLevelAndStrategy) {
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(700), std::size_t(300000)}) {
        const Bytes input = sample(size, static_cast<unsigned>(size));
        for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE}) {
            for (int level = 0; level <= 9; ++level) {
                SCOPED_TRACE(testing::Message() << "size " << size << " level " << level << " strategy " << strategy);
                const Bytes packed = raw_deflate(input, level, strategy);
                Bytes out;
                ASSERT_TRUE(inflate_deflate(packed.data(), packed.size(), input.size(), out));
                ASSERT_EQ(out, input);
                EXPECT_EQ(out.capacity(), input.size()) << "reserved once, never grown";
                if (size == 0) continue;
                // One byte short, one byte long, and a stream cut before its end.
                EXPECT_FALSE(inflate_deflate(packed.data(), packed.size(), input.size() - 1, out));
                EXPECT_FALSE(inflate_deflate(packed.data(), packed.size(), input.size() + 1, out));
                EXPECT_FALSE(inflate_deflate(packed.data(), packed.size() - 1 - packed.size() / 2, input.size(), out));
                // Whatever follows the final block does not matter.
                Bytes trailing = packed;
                trailing.insert(trailing.end(), {0xff, 0x00, 0x13});
                EXPECT_TRUE(inflate_deflate(trailing.data(), trailing.size(), input.size(), out));
            }
        }
    }
}

// Bits least significant first; Huffman codes go in most significant bit first.
struct BitWriter {
    Bytes bytes;
    int used = 8;
    void bits(std::uint32_t value, int n) {
        for (int i = 0; i < n; ++i) put(value >> i & 1);
    }
    void code(std::uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) put(value >> i & 1);
    }
    void put(std::uint32_t bit) {
        if (used == 8) {
            bytes.push_back(0);
            used = 0;
        }
        bytes.back() |= static_cast<std::uint8_t>(bit << used++);
    }
};

// A dynamic block of the literal 'a' and the end code (one bit each) with a distance code of
// one length `distance_length` (0: none at all).
Bytes literal_only_dynamic_block(int distance_length) {
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);
    w.bits(0, 5);   // HLIT 257
    w.bits(0, 5);   // HDIST 1
    w.bits(14, 4);  // HCLEN 18: the order's positions up to symbol 1
    // Code-length code: 18 of length 1 (code 0), 0 and 1 of length 2 (codes 10 and 11).
    const int lengths[18] = {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    for (int l : lengths) w.bits(static_cast<std::uint32_t>(l), 3);
    const auto zeros = [&](int n) {  // 11 to 138 zeros per code 18
        while (n > 0) {
            const int run = n > 138 ? 138 : n;
            w.code(0, 1);
            w.bits(static_cast<std::uint32_t>(run - 11), 7);
            n -= run;
        }
    };
    zeros(97);
    w.code(3, 2);  // 'a': length 1
    zeros(158);
    w.code(3, 2);  // 256: length 1
    w.code(distance_length == 0 ? 2 : 3, 2);
    // Literal code: 'a' is 0, the end of block is 1.
    w.code(0, 1);
    w.code(1, 1);
    return w.bytes;
}

TEST(Inflate, RefusesBrokenStreams) {
    Bytes out;
    const auto refused = [&](const Bytes& stream, std::uint64_t expected) {
        return !inflate_deflate(stream.data(), stream.size(), expected, out);
    };
    // An empty final stored block is an empty output.
    EXPECT_FALSE(refused({0x01, 0x00, 0x00, 0xff, 0xff}, 0));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(refused({0x01, 0x00, 0x00, 0xff, 0xfe}, 0)) << "NLEN is not the complement of LEN";
    EXPECT_TRUE(refused({0x01, 0x01, 0x00, 0xfe, 0xff}, 1)) << "a stored byte missing";
    EXPECT_TRUE(refused({0x07}, 0)) << "block type 3";
    EXPECT_TRUE(refused({}, 0)) << "no input at all";

    // A fixed block starting with a back reference: nothing to refer to yet.
    BitWriter far;
    far.bits(1, 1);
    far.bits(1, 2);
    far.code(1, 7);  // 257: length 3
    far.code(0, 5);  // distance 1
    far.code(0, 7);  // end of block
    EXPECT_TRUE(refused(far.bytes, 3)) << "distance past the start";
    BitWriter near;
    near.bits(1, 1);
    near.bits(1, 2);
    near.code(0x30 + 'x', 8);
    near.code(1, 7);
    near.code(0, 5);
    near.code(0, 7);
    EXPECT_FALSE(refused(near.bytes, 4));
    EXPECT_EQ(out, (Bytes{'x', 'x', 'x', 'x'})) << "an overlapping copy repeats the byte";
    EXPECT_TRUE(refused(near.bytes, 3)) << "a copy past the expected size";

    // A distance symbol the format does not define (30) in a fixed block.
    BitWriter undefined;
    undefined.bits(1, 1);
    undefined.bits(1, 2);
    undefined.code(0x30 + 'x', 8);
    undefined.code(1, 7);
    undefined.code(30, 5);
    EXPECT_TRUE(refused(undefined.bytes, 4));

    // Dynamic blocks: the first code-length symbol a repeat of nothing.
    BitWriter repeat;
    repeat.bits(1, 1);
    repeat.bits(2, 2);
    repeat.bits(0, 5);
    repeat.bits(0, 5);
    repeat.bits(0, 4);               // HCLEN 4: symbols 16, 17, 18, 0
    for (int l : {1, 0, 0, 1}) repeat.bits(static_cast<std::uint32_t>(l), 3);
    repeat.code(1, 1);               // 16
    repeat.bits(0, 2);
    EXPECT_TRUE(refused(repeat.bytes, 1));
    // An over-subscribed code-length code: three codes of one bit.
    BitWriter over;
    over.bits(1, 1);
    over.bits(2, 2);
    over.bits(0, 10);
    over.bits(0, 4);
    for (int l : {1, 1, 1, 0}) over.bits(static_cast<std::uint32_t>(l), 3);
    EXPECT_TRUE(refused(over.bytes, 1));
    // Only literals, but no distance code at all: refused; with one distance code: "a".
    EXPECT_TRUE(refused(literal_only_dynamic_block(0), 1));
    EXPECT_FALSE(refused(literal_only_dynamic_block(1), 1));
    EXPECT_EQ(out, Bytes{'a'});
}

TEST(Inflate, CanonicalTables) {
    DeflateHuffman table;
    EXPECT_FALSE(build_huffman({0, 0, 0}, table)) << "no code at all";
    EXPECT_FALSE(build_huffman({16}, table)) << "a length past 15";
    EXPECT_FALSE(build_huffman({1, 1, 1}, table)) << "over-subscribed";
    ASSERT_TRUE(build_huffman({2, 1, 3, 3, 0}, table)) << "complete";
    EXPECT_EQ(table.symbols, (std::vector<std::uint16_t>{1, 0, 2, 3}));
    ASSERT_TRUE(build_huffman({0, 2}, table)) << "an incomplete code is accepted";
    // Code 00 is symbol 1; code 01 is past the symbols and fails to decode.
    const std::uint8_t zeros[] = {0x00};
    DeflateBits bits{zeros, zeros + 1, 0, 0};
    std::uint16_t symbol = 0;
    EXPECT_TRUE(decode_symbol(bits, table, symbol));
    EXPECT_EQ(symbol, 1);
    const std::uint8_t high[] = {0x02};
    DeflateBits other{high, high + 1, 0, 0};
    EXPECT_FALSE(decode_symbol(other, table, symbol));
}

}  // namespace
}  // namespace HalcyneV4
