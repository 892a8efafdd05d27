// Bit reader and canonical Huffman decoder of the CHD v5 format (compressed hunk map and the
// "huff" hunk codec).
#pragma once

#include "psx_types.h"

#include <cstddef>
#include <vector>

namespace HalcyneV4 {

// Most significant bit first. Bits past the end read as zero and mark the reader overflowed,
// so a truncated stream is detected after the fact instead of reading out of bounds.
class ChdBitReader {
public:
    ChdBitReader(const u8* data, size_t size) : data_(data), size_(size) {}

    u32 peek(int bits) const;
    void skip(int bits) { pos_ += static_cast<u64>(bits); }
    u32 read(int bits) {
        u32 v = peek(bits);
        skip(bits);
        return v;
    }
    bool overflowed() const { return pos_ > static_cast<u64>(size_) * 8; }
    // Bytes touched so far, rounded up.
    size_t bytes_used() const { return static_cast<size_t>((pos_ + 7) / 8); }

private:
    const u8* data_;
    size_t size_;
    u64 pos_ = 0;
};

class ChdHuffman {
public:
    ChdHuffman(int num_codes, int max_bits);

    // Code lengths as a run-length list (used by the hunk map).
    bool import_tree_rle(ChdBitReader& bits);
    // Code lengths themselves Huffman-coded by a small tree (used by the "huff" codec).
    bool import_tree_huffman(ChdBitReader& bits);
    // Set lengths directly (the small tree of import_tree_huffman, and tests).
    bool set_lengths(const std::vector<u8>& lengths);

    // The next symbol, or -1 for a bit pattern that is no code.
    int decode(ChdBitReader& bits) const {
        u16 e = lookup_[bits.peek(max_bits_)];
        if (e == 0) return -1;
        bits.skip(e & 0x1F);
        return e >> 5;
    }

private:
    bool build();

    int num_codes_;
    int max_bits_;
    std::vector<u8> lengths_;
    // Entry: symbol << 5 | code length; 0 marks an unused pattern.
    std::vector<u16> lookup_;
};

}  // namespace HalcyneV4
