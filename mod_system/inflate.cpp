/*
 * Decodes a raw DEFLATE stream into a byte vector whose final size the caller has to know
 * beforehand. inflate_deflate walks the blocks; each is copied as stored bytes or decoded with a
 * literal and a distance table, which are fixed or read from the stream itself. Input is read
 * through take on one shared DeflateBits, so a step that consumes a wrong number of bits garbles
 * what follows. The output is also the window for back references and must keep what was decoded
 * so far. A failure passes up as false and leaves partial output behind.
 */
#include "mod_system/inflate.h"

namespace HalcyneV4 {

namespace {

// The order in which a dynamic block sends the lengths of its code-length code. The stream may
// leave out the tail, whose lengths then stay zero.
constexpr std::uint8_t k_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
// Indexed by symbol - 257: symbol 266 has base 13 and one extra bit, so it stands for lengths 13
// and 14.
constexpr std::uint16_t k_length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t k_length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t k_distance_base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                               33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t k_distance_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Loads whole bytes, and only as many as n needs, so fewer than 8 bits stay buffered afterwards. n
// = 0 gives 0 without reading input; false means the input ran out.
bool take(DeflateBits& bits, std::uint32_t n, std::uint32_t& value) {
    while (bits.bit_count < n) {
        if (bits.next == bits.end) return false;
        bits.bit_buffer |= std::uint64_t(*bits.next++) << bits.bit_count;
        bits.bit_count += 8;
    }
    value = static_cast<std::uint32_t>(bits.bit_buffer & ((std::uint64_t(1) << n) - 1));
    bits.bit_buffer >>= n;
    bits.bit_count -= n;
    return true;
}

bool stored_block(DeflateBits& bits, std::uint64_t expected, std::vector<std::uint8_t>& out) {
    std::uint32_t skip = 0;
    std::uint32_t len = 0;
    std::uint32_t nlen = 0;
    // Stored data starts at a byte boundary. As bytes are loaded whole, bit_count % 8 is the
    // unread rest of the current byte: with 5 bits buffered, 5 are dropped.
    if (!take(bits, bits.bit_count % 8, skip) || !take(bits, 16, len) || !take(bits, 16, nlen)) return false;
    if (nlen != (len ^ 0xFFFFu) || out.size() + len > expected) return false;
    for (std::uint32_t i = 0; i < len; ++i) {
        std::uint32_t byte = 0;
        if (!take(bits, 8, byte)) return false;
        out.push_back(static_cast<std::uint8_t>(byte));
    }
    return true;
}

bool compressed_block(DeflateBits& bits, const DeflateHuffman& literals, const DeflateHuffman& distances,
                      std::uint64_t expected, std::vector<std::uint8_t>& out) {
    for (;;) {
        std::uint16_t symbol = 0;
        if (!decode_symbol(bits, literals, symbol)) return false;
        if (symbol < 256) {
            if (out.size() >= expected) return false;
            out.push_back(static_cast<std::uint8_t>(symbol));
        } else if (symbol == 256) {
            return true;
        } else if (symbol <= 285) {
            std::uint32_t extra = 0;
            if (!take(bits, k_length_extra[symbol - 257], extra)) return false;
            const std::uint64_t length = k_length_base[symbol - 257] + extra;
            std::uint16_t d = 0;
            // The fixed code also has distance symbols 30 and 31, which have no entry in the
            // tables.
            if (!decode_symbol(bits, distances, d) || d > 29) return false;
            if (!take(bits, k_distance_extra[d], extra)) return false;
            const std::uint64_t distance = k_distance_base[d] + extra;
            if (distance == 0 || distance > out.size() || out.size() + length > expected) return false;
            std::size_t from = out.size() - distance;
            // Copied byte by byte because source and target may overlap: after "x", length 3 at
            // distance 1 reads the byte just written each time and gives "xxxx".
            for (std::uint64_t i = 0; i < length; ++i) out.push_back(out[from++]);
        } else {
            return false;
        }
    }
}

bool fixed_tables(DeflateHuffman& literals, DeflateHuffman& distances) {
    // Symbols 286 and 287 get lengths only to complete the code; compressed_block refuses them.
    std::vector<std::uint8_t> lengths(288);
    for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    return build_huffman(lengths, literals) && build_huffman(std::vector<std::uint8_t>(32, 5), distances);
}

bool dynamic_tables(DeflateBits& bits, DeflateHuffman& literals, DeflateHuffman& distances) {
    std::uint32_t hlit = 0;
    std::uint32_t hdist = 0;
    std::uint32_t hclen = 0;
    if (!take(bits, 5, hlit) || !take(bits, 5, hdist) || !take(bits, 4, hclen)) return false;
    hlit += 257;
    hdist += 1;
    hclen += 4;
    std::vector<std::uint8_t> code_lengths(19);
    for (std::uint32_t i = 0; i < hclen; ++i) {
        std::uint32_t v = 0;
        if (!take(bits, 3, v)) return false;
        code_lengths[k_order[i]] = static_cast<std::uint8_t>(v);
    }
    DeflateHuffman lengths_code;
    if (!build_huffman(code_lengths, lengths_code)) return false;

    std::vector<std::uint8_t> lengths;
    // Both sets of lengths are read as one sequence, because a repeat may run from the literal
    // lengths into the distance lengths. They are split afterwards at hlit.
    lengths.reserve(hlit + hdist);
    while (lengths.size() < hlit + hdist) {
        std::uint16_t symbol = 0;
        if (!decode_symbol(bits, lengths_code, symbol)) return false;
        if (symbol < 16) {
            lengths.push_back(static_cast<std::uint8_t>(symbol));
            continue;
        }
        std::uint32_t extra = 0;
        std::uint8_t value = 0;
        std::uint32_t repeat = 0;
        if (symbol == 16) {
            // 16 repeats the previous length, so it cannot come first. 17 and 18 repeat zero, 3 to
            // 10 and 11 to 138 times.
            if (lengths.empty() || !take(bits, 2, extra)) return false;
            value = lengths.back();
            repeat = 3 + extra;
        } else if (symbol == 17) {
            if (!take(bits, 3, extra)) return false;
            repeat = 3 + extra;
        } else {
            if (!take(bits, 7, extra)) return false;
            repeat = 11 + extra;
        }
        if (lengths.size() + repeat > hlit + hdist) return false;
        lengths.insert(lengths.end(), repeat, value);
    }
    const std::vector<std::uint8_t> literal_lengths(lengths.begin(), lengths.begin() + hlit);
    const std::vector<std::uint8_t> distance_lengths(lengths.begin() + hlit, lengths.end());
    return build_huffman(literal_lengths, literals) && build_huffman(distance_lengths, distances);
}

}  // namespace

// Counts the codes per length, then sorts the symbols by length and value, which is enough to
// define a canonical code. The table is overwritten even when the result is false.
bool build_huffman(const std::vector<std::uint8_t>& lengths, DeflateHuffman& table) {
    for (std::uint16_t& c : table.counts) c = 0;
    table.symbols.clear();
    for (std::uint8_t length : lengths) {
        if (length > 15) return false;
        ++table.counts[length];
    }
    if (table.counts[0] == lengths.size()) return false;
    int left = 1;
    // left is the number of codes still free at length l. Lengths 2, 1, 3, 3 leave 1, 1 and 0;
    // lengths 1, 1, 1 give 2 - 3 = -1, more codes than fit. A remainder is accepted, and
    // decode_symbol fails on the free codes.
    for (int l = 1; l <= 15; ++l) {
        left = 2 * left - table.counts[l];
        if (left < 0) return false;
    }
    std::uint32_t offset[16] = {};
    // offset[l] is where the symbols of length l start: 0, 1 and 2 for lengths 2, 1, 3, 3, which
    // orders the symbols 1, 0, 2, 3.
    for (int l = 1; l < 15; ++l) offset[l + 1] = offset[l] + table.counts[l];
    table.symbols.resize(lengths.size() - table.counts[0]);
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        if (lengths[symbol] != 0) table.symbols[offset[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
    }
    return true;
}

// Extends the code one bit at a time. first is the lowest code of the current length and index its
// place in symbols. With lengths 2, 1, 3, 3, the bits 110 fit neither length 1 nor 2; at length 3,
// first is 6 and index 2, so the result is symbol 2.
bool decode_symbol(DeflateBits& bits, const DeflateHuffman& table, std::uint16_t& symbol) {
    std::uint32_t code = 0;
    std::uint32_t first = 0;
    std::uint32_t index = 0;
    for (int l = 1; l <= 15; ++l) {
        std::uint32_t bit = 0;
        if (!take(bits, 1, bit)) return false;
        code |= bit;
        const std::uint32_t count = table.counts[l];
        if (code < first + count) {
            const std::uint32_t at = index + code - first;
            if (at >= table.symbols.size()) return false;
            symbol = table.symbols[at];
            return true;
        }
        index += count;
        first = 2 * (first + count);
        code <<= 1;
    }
    return false;
}

bool inflate_deflate(const std::uint8_t* input, std::size_t size, std::uint64_t expected,
                     std::vector<std::uint8_t>& output) {
    output.clear();
    // Each append is checked against expected first, so this one reservation is enough.
    if (expected != 0) output.reserve(expected);
    DeflateBits bits;
    bits.next = input;
    bits.end = input + size;
    DeflateHuffman literals;
    DeflateHuffman distances;
    for (;;) {
        std::uint32_t final_block = 0;
        std::uint32_t type = 0;
        if (!take(bits, 1, final_block) || !take(bits, 2, type)) return false;
        // Block type 3 takes none of the branches and is refused through this initial value.
        bool ok = false;
        if (type == 0) {
            ok = stored_block(bits, expected, output);
        } else if (type == 1) {
            ok = fixed_tables(literals, distances) && compressed_block(bits, literals, distances, expected, output);
        } else if (type == 2) {
            ok = dynamic_tables(bits, literals, distances) &&
                 compressed_block(bits, literals, distances, expected, output);
        }
        if (!ok) return false;
        // A long output was refused while decoding; a short one shows only here.
        if (final_block) return output.size() == expected;
    }
}

}  // namespace HalcyneV4
