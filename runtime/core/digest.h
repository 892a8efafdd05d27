// CRC-32 (ISO-HDLC, reflected polynomial 0xEDB88320) and SHA-256 (FIPS 180-4).
#pragma once

#include "psx_types.h"

#include <cstddef>

// Advances a raw CRC register (no pre- or post-inversion).
u32 crc32_update(u32 crc, const void* data, u64 len);
// The standard CRC-32 of a buffer.
u32 crc32_compute(const void* data, u64 len);

struct PsxSha256Context {
    u32 state[8];
    u64 total;
    u8 block[64];
    u64 buffered;
};

void psx_sha256_init(PsxSha256Context* ctx);
void psx_sha256_update(PsxSha256Context* ctx, const void* data, u64 len);
void psx_sha256_final(PsxSha256Context* ctx, u8 digest[32]);
void psx_sha256_compute(const void* data, u64 len, u8 digest[32]);
