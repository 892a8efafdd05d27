// The catalog's own DEFLATE decoder (raw streams, no zlib or gzip wrapper) for mod archives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace HalcyneV4 {

// The bit reader: least significant bit first.
struct DeflateBits {
    const std::uint8_t* next = nullptr;
    const std::uint8_t* end = nullptr;
    std::uint64_t bit_buffer = 0;
    std::uint32_t bit_count = 0;
};

// A canonical code: counts[L] symbols of length L (counts[0]: symbols without a code), the
// symbols ordered by length, then by value.
struct DeflateHuffman {
    std::uint16_t counts[16] = {};
    std::vector<std::uint16_t> symbols;
};

bool build_huffman(const std::vector<std::uint8_t>& lengths, DeflateHuffman& table);
bool decode_symbol(DeflateBits& bits, const DeflateHuffman& table, std::uint16_t& symbol);

// Decodes a complete stream to exactly `expected` bytes; false on any error, a short or a long
// output. Input after the final block is ignored.
bool inflate_deflate(const std::uint8_t* input, std::size_t size, std::uint64_t expected,
                     std::vector<std::uint8_t>& output);

}  // namespace HalcyneV4
