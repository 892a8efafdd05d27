/*
 * Hashes a whole buffer in one call. SHA-256 is handed to the runtime's digest code, while SHA-1
 * is done here by one of two interchangeable block functions, picked from what the processor
 * supports. Both take the five state words and a run of 64-byte blocks and update the state in
 * place, so the SHA-1 entry point can feed the full blocks straight from the caller's memory and
 * then a padded tail from the stack.
 */
#include "launcher/launcher_hash.h"

#include <immintrin.h>

#include <cstring>

#include "runtime/isa/digest.h"

namespace {

// n must be 1 to 31 here: with 0 the right shift would be by 32, which is undefined for a 32-bit
// value.
inline u32 rol(u32 x, int n) { return (x << n) | (x >> (32 - n)); }

void sha1_blocks_portable(u32 h[5], const u8* p, size_t blocks) {
    for (; blocks > 0; --blocks, p += 64) {
        u32 w[80];
        for (int i = 0; i < 16; ++i)
            w[i] = (u32(p[4 * i]) << 24) | (u32(p[4 * i + 1]) << 16) | (u32(p[4 * i + 2]) << 8) | p[4 * i + 3];
        for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        u32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        const auto step = [&](u32 f, u32 k, u32 wi) {
            const u32 t = rol(a, 5) + f + e + k + wi;
            e = d;
            d = c;
            c = rol(b, 30);
            b = a;
            a = t;
        };
        for (int i = 0; i < 20; ++i) step((b & c) | (~b & d), 0x5A827999u, w[i]);
        for (int i = 20; i < 40; ++i) step(b ^ c ^ d, 0x6ED9EBA1u, w[i]);
        for (int i = 40; i < 60; ++i) step((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, w[i]);
        for (int i = 60; i < 80; ++i) step(b ^ c ^ d, 0xCA62C1D6u, w[i]);
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
}

// Four rounds of the SHA extensions; the round function is an immediate.
__attribute__((target("sha,sse4.1,ssse3"))) inline __m128i sha1_rounds(__m128i abcd, __m128i e, int group) {
    // The instruction needs a compile-time constant, so the group is mapped to one of four calls,
    // five groups each: group 7 covers rounds 28 to 31 and gets function 1.
    switch (group / 5) {
        case 0: return _mm_sha1rnds4_epu32(abcd, e, 0);
        case 1: return _mm_sha1rnds4_epu32(abcd, e, 1);
        case 2: return _mm_sha1rnds4_epu32(abcd, e, 2);
        default: return _mm_sha1rnds4_epu32(abcd, e, 3);
    }
}

// Twenty groups of four rounds; m[g & 3] holds the words of group g, and the schedule for group
// g + 1 .. g + 3 is advanced one step per group.
__attribute__((target("sha,sse4.1,ssse3"))) void sha1_blocks_ext(u32 h[5], const u8* p, size_t blocks) {
    // Reverses all sixteen bytes, which makes the words big-endian and also puts the first word in
    // the top lane, where the SHA instructions expect it. The 0x1B shuffles do the same reordering
    // for the state.
    const __m128i bswap = _mm_set_epi64x(0x0001020304050607ULL, 0x08090a0b0c0d0e0fULL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(h[4]), 0, 0, 0);
    for (; blocks > 0; --blocks, p += 64) {
        const __m128i abcd_save = abcd, e_save = e0;
        __m128i m[4];
        __m128i prev = abcd, e = e0;
#pragma GCC unroll 20
        for (int g = 0; g < 20; ++g) {
            if (g < 4) m[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g)), bswap);
            // After four rounds the new e is the old a rotated by 30, so sha1nexte derives it from
            // prev, the state before the previous group. Group 0 has no such predecessor and adds
            // e directly.
            e = g == 0 ? _mm_add_epi32(e0, m[0]) : _mm_sha1nexte_epu32(prev, m[g & 3]);
            prev = abcd;
            // Last step for the next group's words. At g = 3 it completes words 16 to 19 in m[0],
            // which msg1 began at g = 1 and the xor continued at g = 2. The bounds stop the work
            // at group 19.
            if (g >= 3 && g <= 18) m[(g + 1) & 3] = _mm_sha1msg2_epu32(m[(g + 1) & 3], m[g & 3]);
            abcd = sha1_rounds(abcd, e, g);
            if (g >= 1 && g <= 16) m[(g + 3) & 3] = _mm_sha1msg1_epu32(m[(g + 3) & 3], m[g & 3]);
            if (g >= 2 && g <= 17) m[(g + 2) & 3] = _mm_xor_si128(m[(g + 2) & 3], m[g & 3]);
        }
        e0 = _mm_sha1nexte_epu32(prev, e_save);
        abcd = _mm_add_epi32(abcd, abcd_save);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(abcd, 0x1B));
    h[4] = static_cast<u32>(_mm_extract_epi32(e0, 3));
}

}  // namespace

void recompui_sha256_compute(const u8* data, size_t size, u8 out[32]) { psx_sha256_compute(data, size, out); }

void recompui_sha1_compute(const u8* data, size_t size, u8 out[20]) {
    u32 h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    auto blocks = psx_digest_sha_ext() ? sha1_blocks_ext : sha1_blocks_portable;
    const size_t whole = size / 64;
    if (whole) blocks(h, data, whole);
    // The tail, the 0x80 marker and the big-endian bit length take one or two more blocks.
    u8 tail[128] = {};
    const size_t rest = size - whole * 64;
    // The guard keeps memcpy from seeing a null pointer when the input is empty.
    if (rest) std::memcpy(tail, data + whole * 64, rest);
    tail[rest] = 0x80;
    // The marker and the length need nine bytes: 55 left over bytes just fill one block, 56 need a
    // second.
    const size_t tail_blocks = rest < 56 ? 1 : 2;
    const u64 bits = static_cast<u64>(size) * 8;
    // Stored backwards from the block's end: 3 input bytes are 24 bits, so tail[63] becomes 0x18.
    for (int i = 0; i < 8; ++i) tail[tail_blocks * 64 - 1 - i] = static_cast<u8>(bits >> (8 * i));
    blocks(h, tail, tail_blocks);
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<u8>(h[i] >> (24 - 8 * b));
}

void recompui_sha1_hex(const u8 digest[20], char out[41]) {
    static const char k_hex[] = "0123456789abcdef";
    for (int i = 0; i < 20; ++i) {
        out[2 * i] = k_hex[digest[i] >> 4];
        out[2 * i + 1] = k_hex[digest[i] & 15];
    }
    out[40] = '\0';
}
