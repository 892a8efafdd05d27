// CRC-32 (ISO-HDLC) and SHA-256, used for BIOS, disc, mod, state and file identity.
#pragma once

#include <filesystem>

#include "psx_types.h"

// Advances a raw (not inverted) CRC register over the bytes; chain by passing the last result.
u32 crc32_update(u32 crc, const void* data, u64 len);
// The CRC-32 of a buffer (an empty buffer gives 0).
u32 crc32_compute(const void* data, u64 len);
// The same CRC-32 computed byte by byte with a single table (the launcher's copy).
u32 recompui_crc32_compute(const u8* data, u64 len);

struct PsxSha256Context {
    u32 state[8];
    u64 total_len;  // message bytes so far
    u8 block[64];
    u64 buffered;   // bytes waiting in block
};
static_assert(sizeof(PsxSha256Context) == 112);

// Whether the SHA hashes use the processor's SHA extensions (present, and not switched off).
bool psx_digest_sha_ext();
// Whether the processor has them at all.
bool psx_digest_cpu_sha_ext();
// Tests: run the portable code even where the extensions exist.
void psx_digest_force_portable(bool on);

void psx_sha256_init(PsxSha256Context* ctx);
void psx_sha256_update(PsxSha256Context* ctx, const void* data, u64 len);
void psx_sha256_final(PsxSha256Context* ctx, u8 digest[32]);
void psx_sha256_compute(const void* data, u64 len, u8 digest[32]);

enum PsxFileHashResult : int {
    PSX_FILE_HASH_OK = 0,
    PSX_FILE_HASH_OPEN_FAILED = 1,
    PSX_FILE_HASH_READ_FAILED = 2,
};
// SHA-256 of a whole regular file (links followed), read in 1 MiB pieces up to the size its status
// gives; a folder, device or pipe fails to read. The digest is written only on success.
PsxFileHashResult psx_sha256_file(const std::filesystem::path& path, u8 digest[32]);
