/*
 * Computes CRC-32 and SHA-256 over memory, and SHA-256 over regular files. The CRC side builds its
 * lookup tables on first use under once flags, then reads them without a lock. The SHA-256 side is
 * a streaming context: init, any number of updates, then final, with the one-shot and file
 * functions as wrappers around that sequence. Whole 64-byte blocks go through one dispatcher,
 * which picks the CPU's SHA instructions or the portable loop on each call. Both paths keep the
 * state as the same eight words between calls, so the choice never changes a digest.
 */
#include "runtime/isa/digest.h"

#include <cpuid.h>
#include <fcntl.h>
#include <immintrin.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// ---- CRC-32 ----

constexpr u32 k_crc_poly = 0xEDB88320u;

std::array<std::array<u32, 256>, 8> s_crc_tables;
std::atomic<bool> s_crc_table0_ready{false};
std::atomic<bool> s_crc_sliced_ready{false};
std::once_flag s_crc_once;

std::array<u32, 256> s_crc_ui_table;
std::once_flag s_crc_ui_once;

// Each entry is the CRC register after shifting one byte value through eight steps of the
// reflected polynomial. For i = 128, seven plain shifts bring the bit down to 1 and the eighth
// yields k_crc_poly itself, so t[128] = 0xEDB88320.
void fill_base_table(std::array<u32, 256>& t) {
    for (u32 i = 0; i < 256; ++i) {
        u32 c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ k_crc_poly : c >> 1;
        t[i] = c;
    }
}

void build_crc_tables() {
    std::call_once(s_crc_once, [] {
        fill_base_table(s_crc_tables[0]);
        s_crc_table0_ready.store(true, std::memory_order_release);
        for (int k = 0; k < 7; ++k)
            for (u32 i = 0; i < 256; ++i) {
                // Table k + 1 advances table k's entry by one more zero byte, so table n holds the
                // effect of a byte with n further bytes after it. This needs table 0 complete
                // first.
                u32 v = s_crc_tables[k][i];
                s_crc_tables[k + 1][i] = (v >> 8) ^ s_crc_tables[0][v & 0xFF];
            }
        // Stored last, with release: a thread that sees true through an acquire load also sees
        // every table entry written above.
        s_crc_sliced_ready.store(true, std::memory_order_release);
    });
}

// ---- SHA-256 ----

constexpr u32 k_sha_init[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr u32 k_sha_k[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must stay within 1 to 31; 0 would shift by 32, which is undefined for a 32-bit value.
inline u32 rotr(u32 x, int n) { return (x >> n) | (x << (32 - n)); }

// Portable compression of one 64-byte block. Words are assembled from bytes in big-endian order,
// so p needs no alignment.
void sha_block(u32 state[8], const u8* p) {
    u32 w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = (u32(p[4 * i]) << 24) | (u32(p[4 * i + 1]) << 16) | (u32(p[4 * i + 2]) << 8) | p[4 * i + 3];
    // Each later word depends on those 16, 15, 7 and 2 places back, so the schedule must be filled
    // in ascending order.
    for (int i = 16; i < 64; ++i) {
        u32 s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        u32 s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    u32 a = state[0], b = state[1], c = state[2], d = state[3];
    u32 e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        u32 s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
        u32 ch = (e & f) ^ (~e & g);
        u32 t1 = h + s1 + ch + k_sha_k[i] + w[i];
        u32 s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
        u32 maj = (a & b) ^ (a & c) ^ (b & c);
        u32 t2 = s0 + maj;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The block's result is added to the incoming state rather than replacing it; this chains each
    // block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

// The SHA extensions' form of the same compression over whole blocks. The state lives in the
// two registers as ABEF and CDGH between blocks.
__attribute__((target("sha,sse4.1,ssse3"))) void sha_blocks_ext(u32 state[8], const u8* p, u64 blocks) {
    // Reverses the bytes within each 32-bit lane, since message words are big-endian and the loads
    // are little-endian.
    const __m128i bswap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The shuffles and blend regroup a..d and e..h into the ABEF and CDGH order that the round
    // instruction expects; the end of the function undoes this.
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    __m128i s1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    __m128i s0 = _mm_alignr_epi8(tmp, s1, 8);
    s1 = _mm_blend_epi16(s1, tmp, 0xF0);
    for (; blocks > 0; --blocks, p += 64) {
        const __m128i abef = s0, cdgh = s1;
        __m128i m[4];
#pragma GCC unroll 16
        // Each pass does four rounds, two per sha256rnds2, with s0 and s1 swapping roles. m is a
        // ring of the last 16 schedule words: passes 0 to 3 load it from the block, and later
        // passes overwrite the oldest entry.
        for (int g = 0; g < 16; ++g) {
            if (g < 4) m[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g)), bswap);
            __m128i msg = _mm_add_epi32(m[g & 3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(k_sha_k + 4 * g)));
            s1 = _mm_sha256rnds2_epu32(s1, s0, msg);
            if (g >= 3 && g < 15) {
                __m128i& next = m[(g + 1) & 3];
                // Finishes the four words for the next pass. It must read m[(g + 3) & 3] before
                // the sha256msg1 step below overwrites that entry. At g = 3, for example, it
                // completes m[0], which got its msg1 step at g = 1.
                next = _mm_sha256msg2_epu32(_mm_add_epi32(next, _mm_alignr_epi8(m[g & 3], m[(g + 3) & 3], 4)),
                                            m[g & 3]);
            }
            s0 = _mm_sha256rnds2_epu32(s0, s1, _mm_shuffle_epi32(msg, 0x0E));
            if (g >= 1 && g < 13) m[(g + 3) & 3] = _mm_sha256msg1_epu32(m[(g + 3) & 3], m[g & 3]);
        }
        s0 = _mm_add_epi32(s0, abef);
        s1 = _mm_add_epi32(s1, cdgh);
    }
    tmp = _mm_shuffle_epi32(s0, 0x1B);
    s1 = _mm_shuffle_epi32(s1, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(tmp, s1, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(s1, tmp, 8));
}

// sha_blocks_ext also uses SSSE3 and SSE4.1 instructions, so all three features are required. The
// leaf 1 bits are saved before the leaf 7 query reuses c.
bool cpu_has_sha_ext() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && (b & (1u << 29));
}

const bool s_cpu_sha_ext = cpu_has_sha_ext();
std::atomic<bool> s_sha_portable_forced{false};

void sha_blocks(u32 state[8], const u8* p, u64 blocks) {
    if (psx_digest_sha_ext()) {
        sha_blocks_ext(state, p, blocks);
        return;
    }
    for (; blocks > 0; --blocks, p += 64) sha_block(state, p);
}

// A multiple of 64, so with nothing buffered a full read is compressed straight from the chunk
// instead of being staged in the context's block.
constexpr size_t k_file_chunk = 1u << 20;

}  // namespace

// Works on the raw register: the caller supplies the initial 0xFFFFFFFF and inverts the end
// result, as crc32_compute does. A return value can therefore be passed back in to continue over
// the next piece of data.
u32 crc32_update(u32 crc, const void* data, u64 len) {
    if (!s_crc_sliced_ready.load(std::memory_order_acquire)) build_crc_tables();
    const auto& t = s_crc_tables;
    const u8* p = static_cast<const u8*>(data);
    while (len >= 8) {
        // The 32-bit register overlaps only the first four bytes. p[0] has seven bytes after it in
        // the group and so uses t[7], while p[7] uses t[0].
        u32 lo = crc ^ (u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24));
        u32 hi = u32(p[4]) | (u32(p[5]) << 8) | (u32(p[6]) << 16) | (u32(p[7]) << 24);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        len -= 8;
    }
    while (len--) crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return crc;
}

u32 crc32_compute(const void* data, u64 len) { return ~crc32_update(0xFFFFFFFFu, data, len); }

// Gives the same value as crc32_compute for the same bytes, one byte at a time, using a separate
// table and once flag.
u32 recompui_crc32_compute(const u8* data, u64 len) {
    std::call_once(s_crc_ui_once, [] { fill_base_table(s_crc_ui_table); });
    u32 crc = 0xFFFFFFFFu;
    for (u64 i = 0; i < len; ++i) crc = s_crc_ui_table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool psx_digest_sha_ext() { return s_cpu_sha_ext && !s_sha_portable_forced.load(std::memory_order_relaxed); }
bool psx_digest_cpu_sha_ext() { return s_cpu_sha_ext; }
// May be switched even between updates of one message. Relaxed order is enough because the flag
// publishes no other data.
void psx_digest_force_portable(bool on) { s_sha_portable_forced.store(on, std::memory_order_relaxed); }

void psx_sha256_init(PsxSha256Context* ctx) {
    std::memcpy(ctx->state, k_sha_init, sizeof ctx->state);
    ctx->total_len = 0;
    ctx->buffered = 0;
    std::memset(ctx->block, 0, sizeof ctx->block);
}

// Between calls, buffered stays within 0 to 63. With 10 bytes buffered and 200 arriving, 54
// complete the block, 128 are compressed directly from the input and 18 are kept for later.
void psx_sha256_update(PsxSha256Context* ctx, const void* data, u64 len) {
    const u8* p = static_cast<const u8*>(data);
    ctx->total_len += len;
    if (ctx->buffered > 0) {
        u64 take = std::min<u64>(64 - ctx->buffered, len);
        std::memcpy(ctx->block + ctx->buffered, p, take);
        ctx->buffered += take;
        p += take;
        len -= take;
        if (ctx->buffered < 64) return;
        sha_blocks(ctx->state, ctx->block, 1);
        ctx->buffered = 0;
    }
    if (len >= 64) {
        sha_blocks(ctx->state, p, len / 64);
        p += len & ~u64(63);
        len &= 63;
    }
    if (len > 0) {
        std::memcpy(ctx->block, p, len);
        ctx->buffered = len;
    }
}

// Consumes the context: the state already includes the padding, so init must run before it is used
// for another message.
void psx_sha256_final(PsxSha256Context* ctx, u8 digest[32]) {
    u64 bits = ctx->total_len * 8;
    u64 n = ctx->buffered;
    // Always fits, because an update never leaves a full block behind. With 55 bytes buffered, n
    // becomes 56 and the eight length bytes still fit; with 56 it becomes 57 and a second block is
    // needed.
    ctx->block[n++] = 0x80;
    if (n > 56) {  // no room for the length: it takes a second block
        std::memset(ctx->block + n, 0, 64 - n);
        sha_blocks(ctx->state, ctx->block, 1);
        n = 0;
    }
    std::memset(ctx->block + n, 0, 56 - n);
    for (int i = 0; i < 8; ++i) ctx->block[56 + i] = u8(bits >> (56 - 8 * i));
    sha_blocks(ctx->state, ctx->block, 1);
    ctx->buffered = 0;
    for (int i = 0; i < 8; ++i) {
        digest[4 * i] = u8(ctx->state[i] >> 24);
        digest[4 * i + 1] = u8(ctx->state[i] >> 16);
        digest[4 * i + 2] = u8(ctx->state[i] >> 8);
        digest[4 * i + 3] = u8(ctx->state[i]);
    }
}

void psx_sha256_compute(const void* data, u64 len, u8 digest[32]) {
    PsxSha256Context ctx;
    psx_sha256_init(&ctx);
    psx_sha256_update(&ctx, data, len);
    psx_sha256_final(&ctx, digest);
}

// digest is written only when the result is PSX_FILE_HASH_OK. An empty regular file succeeds with
// the digest of an empty message.
PsxFileHashResult psx_sha256_file(const std::filesystem::path& path, u8 digest[32]) {
    // Opened without waiting (a pipe's opening would wait for a writer) and read no further than
    // the size its status gave: a device has no end, and a file that grows meanwhile is hashed as
    // it was. Only a regular file is hashed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return PSX_FILE_HASH_OPEN_FAILED;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return PSX_FILE_HASH_READ_FAILED;
    }
    PsxSha256Context ctx;
    psx_sha256_init(&ctx);
    std::vector<char> chunk(k_file_chunk);
    u64 left = static_cast<u64>(st.st_size);
    while (left > 0) {
        const ssize_t got = ::read(fd, chunk.data(), static_cast<size_t>(std::min<u64>(left, chunk.size())));
        // A read interrupted by a signal before any data arrived is retried, not reported as a
        // failure.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return PSX_FILE_HASH_READ_FAILED;
        }
        if (got == 0) break;  // cut short meanwhile: what is there
        psx_sha256_update(&ctx, chunk.data(), static_cast<u64>(got));
        left -= static_cast<u64>(got);
    }
    ::close(fd);
    psx_sha256_final(&ctx, digest);
    return PSX_FILE_HASH_OK;
}
