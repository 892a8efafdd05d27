// Stand-in CRC-32 and SHA-256 (plain byte-at-a-time forms) until the execution core's digest
// module lands; it replaces this file whole. Results are the standard ones either way.
#include "runtime/core/digest.h"

#include <cstring>

// Computes two unrelated digests over byte buffers. The CRC side holds nothing between calls but a
// constant lookup table: the caller passes the raw register in and gets it back, so data can be
// fed in pieces, and the one-shot form adds the inversions. The SHA side keeps its progress in a
// caller-owned context that goes through init, then updates, then final. Updates gather bytes into
// 64-byte blocks and fold each full block into the eight state words.
u32 crc32_update(u32 crc, const void* data, u64 len) {
    static const auto table = [] {
        struct T { u32 v[256]; } t{};
        for (u32 i = 0; i < 256; ++i) {
            u32 c = i;
            // Bits leave from the low end, as the reflected polynomial needs. Entry 128 shifts
            // down to 1 in seven steps, and the eighth yields 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t.v[i] = c;
        }
        return t;
    }();
    const u8* p = static_cast<const u8*>(data);
    for (u64 i = 0; i < len; ++i) crc = table.v[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

u32 crc32_compute(const void* data, u64 len) { return ~crc32_update(0xFFFFFFFFu, data, len); }

namespace {

const u32 kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

u32 rotr(u32 x, int n) { return (x >> n) | (x << (32 - n)); }

void sha256_block(u32 st[8], const u8* b) {
    u32 w[64];
    // Assembled big-endian whatever the host order: bytes 61 62 63 80 become 0x61626380.
    for (int i = 0; i < 16; ++i) w[i] = static_cast<u32>(b[4 * i]) << 24 | static_cast<u32>(b[4 * i + 1]) << 16 | static_cast<u32>(b[4 * i + 2]) << 8 | b[4 * i + 3];
    for (int i = 16; i < 64; ++i) {
        u32 s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        u32 s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    u32 a = st[0], b2 = st[1], c = st[2], d = st[3], e = st[4], f = st[5], g = st[6], h = st[7];
    for (int i = 0; i < 64; ++i) {
        u32 t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kK[i] + w[i];
        u32 t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b2) ^ (a & c) ^ (b2 & c));
        // Runs from h down to a so that each variable takes its neighbour's old value; e must read
        // d before d is overwritten.
        h = g; g = f; f = e; e = d + t1; d = c; c = b2; b2 = a; a = t1 + t2;
    }
    st[0] += a; st[1] += b2; st[2] += c; st[3] += d; st[4] += e; st[5] += f; st[6] += g; st[7] += h;
}

}  // namespace

void psx_sha256_init(PsxSha256Context* ctx) {
    static const u32 kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(ctx->state, kInit, sizeof(kInit));
    ctx->total = 0;
    ctx->buffered = 0;
}

void psx_sha256_update(PsxSha256Context* ctx, const void* data, u64 len) {
    const u8* p = static_cast<const u8*>(data);
    ctx->total += len;
    while (len > 0) {
        // With 60 bytes buffered and 10 arriving, 4 complete the block and 6 start the next.
        u64 take = 64 - ctx->buffered < len ? 64 - ctx->buffered : len;
        std::memcpy(ctx->block + ctx->buffered, p, static_cast<size_t>(take));
        ctx->buffered += take;
        p += take;
        len -= take;
        // A full block is folded at once, so between calls the buffer holds 0 to 63 bytes, which
        // the padding arithmetic in final relies on.
        if (ctx->buffered == 64) {
            sha256_block(ctx->state, ctx->block);
            ctx->buffered = 0;
        }
    }
}

void psx_sha256_final(PsxSha256Context* ctx, u8 digest[32]) {
    // Taken before the padding passes through update, which adds to the total.
    u64 bits = ctx->total * 8;
    u8 pad[72] = {0x80};
    // Leaves exactly 8 bytes for the length: 3 buffered gives 53, ending at 64; 60 buffered gives
    // 60, ending at 128. The longest case, 56 buffered, fills all 72 bytes of pad.
    u64 pad_len = (ctx->buffered < 56) ? 56 - ctx->buffered : 120 - ctx->buffered;
    for (int i = 0; i < 8; ++i) pad[pad_len + i] = static_cast<u8>(bits >> (56 - 8 * i));
    u64 total = ctx->total;
    psx_sha256_update(ctx, pad, pad_len + 8);
    // Only the byte count is put back; the state has absorbed the padding, so a new message needs
    // init.
    ctx->total = total;
    for (int i = 0; i < 8; ++i) {
        digest[4 * i] = static_cast<u8>(ctx->state[i] >> 24);
        digest[4 * i + 1] = static_cast<u8>(ctx->state[i] >> 16);
        digest[4 * i + 2] = static_cast<u8>(ctx->state[i] >> 8);
        digest[4 * i + 3] = static_cast<u8>(ctx->state[i]);
    }
}

void psx_sha256_compute(const void* data, u64 len, u8 digest[32]) {
    PsxSha256Context ctx;
    psx_sha256_init(&ctx);
    psx_sha256_update(&ctx, data, len);
    psx_sha256_final(&ctx, digest);
}
