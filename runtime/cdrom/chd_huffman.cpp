/*
 * Turns a list of code lengths into a flat table that decodes a symbol with one probe. Both
 * importers read lengths through the bit reader and, like set_lengths, finish in build, which
 * assigns codes and fills the table. One of them must have returned true before decode is used.
 * The Huffman-coded import runs a second, smaller decoder on the same reader, so the position
 * carries on from one tree into the next.
 */
#include "runtime/cdrom/chd_huffman.h"

#include <algorithm>

namespace HalcyneV4 {

u32 ChdBitReader::peek(int bits) const {
    if (bits <= 0) return 0;
    u64 byte = pos_ >> 3;
    u64 window = 0;
    for (int i = 0; i < 8; ++i) {
        u64 at = byte + static_cast<u64>(i);
        window = (window << 8) | (at < size_ ? data_[at] : 0u);
    }
    // Dropping up to 7 consumed bits leaves at least 57 usable ones, more than the 32 the result
    // can hold.
    window <<= (pos_ & 7);
    return static_cast<u32>(window >> (64 - bits));
}

ChdHuffman::ChdHuffman(int num_codes, int max_bits)
    : num_codes_(num_codes), max_bits_(max_bits), lengths_(static_cast<size_t>(num_codes), 0),
      lookup_(static_cast<size_t>(1) << max_bits, 0) {}

bool ChdHuffman::set_lengths(const std::vector<u8>& lengths) {
    if (lengths.size() != lengths_.size()) return false;
    lengths_ = lengths;
    return build();
}

bool ChdHuffman::import_tree_rle(ChdBitReader& bits) {
    int field = max_bits_ >= 16 ? 5 : (max_bits_ >= 8 ? 4 : 3);
    int cur = 0;
    while (cur < num_codes_) {
        u32 v = bits.read(field);
        if (v != 1) {
            lengths_[static_cast<size_t>(cur++)] = static_cast<u8>(v);
            continue;
        }
        // 1 escapes: "1 1" is a literal 1, "1 n r" is n repeated r + 3 times.
        v = bits.read(field);
        if (v == 1) {
            lengths_[static_cast<size_t>(cur++)] = 1;
            continue;
        }
        u32 repeat = bits.read(field) + 3;
        // With 4-bit fields, 1 5 2 stores length 5 five times. A run past the last symbol fails
        // here, while import_tree_huffman cuts it off.
        if (cur + static_cast<int>(repeat) > num_codes_) return false;
        while (repeat--) lengths_[static_cast<size_t>(cur++)] = static_cast<u8>(v);
    }
    if (bits.overflowed()) return false;
    return build();
}

bool ChdHuffman::import_tree_huffman(ChdBitReader& bits) {
    // A 24-symbol tree of at most 6 bits codes the lengths of the real tree: symbol s > 0 is the
    // length s - 1, symbol 0 repeats the previous length.
    std::vector<u8> small(24, 0);
    small[0] = static_cast<u8>(bits.read(3));
    u32 start = bits.read(3) + 1;
    u32 count = 0;
    for (u32 i = 1; i < 24; ++i) {
        // The 3-bit value 7 ends the list: later symbols get length 0 and take no bits from the
        // stream.
        if (i < start || count == 7) {
            small[i] = 0;
        } else {
            count = bits.read(3);
            small[i] = static_cast<u8>(count == 7 ? 0 : count);
        }
    }
    ChdHuffman small_tree(24, 6);
    if (!small_tree.set_lengths(small)) return false;

    int run_bits = 0;
    for (int t = num_codes_ - 9; t > 0; t >>= 1) ++run_bits;

    int cur = 0;
    u8 last = 0;
    while (cur < num_codes_) {
        int v = small_tree.decode(bits);
        if (v < 0 || bits.overflowed()) return false;
        if (v != 0) {
            last = static_cast<u8>(v - 1);
            lengths_[static_cast<size_t>(cur++)] = last;
            continue;
        }
        u32 run = bits.read(3) + 2;
        if (run == 7 + 2) run += bits.read(run_bits);
        for (; run != 0 && cur < num_codes_; --run) lengths_[static_cast<size_t>(cur++)] = last;
    }
    if (bits.overflowed()) return false;
    return build();
}

bool ChdHuffman::build() {
    // Canonical codes, assigned from the longest length down to the shortest.
    u32 histo[33] = {};
    for (u8 len : lengths_) {
        if (len > max_bits_) return false;
        histo[len]++;
    }
    u32 start = 0;
    // For lengths 1, 2, 2 the two-bit codes start at 0 and the one-bit code is (0 + 2) >> 1 = 1,
    // giving 1, 00 and 01. An odd total above length 1 cannot pair up and is refused; at length 1
    // it passes, so a lone symbol still builds.
    for (int len = 32; len > 0; --len) {
        u32 next = (start + histo[len]) >> 1;
        if (len != 1 && next * 2 != start + histo[len]) return false;
        histo[len] = start;
        start = next;
    }
    std::fill(lookup_.begin(), lookup_.end(), 0);
    for (int sym = 0; sym < num_codes_; ++sym) {
        int len = lengths_[static_cast<size_t>(sym)];
        if (len == 0) continue;
        u32 code = histo[len]++;
        int shift = max_bits_ - len;
        u64 first = static_cast<u64>(code) << shift;
        u64 last = first + (static_cast<u64>(1) << shift);
        if (last > lookup_.size()) return false;
        // The length is at least 1 here, so even symbol 0 gets a nonzero entry that decode can
        // tell from an unused pattern.
        u16 entry = static_cast<u16>(sym << 5 | len);
        for (u64 i = first; i < last; ++i) lookup_[static_cast<size_t>(i)] = entry;
    }
    return true;
}

}  // namespace HalcyneV4
