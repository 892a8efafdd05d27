// The launcher's media hashes: SHA-256 and SHA-1 of whole buffers, and SHA-1 as text.
#pragma once

#include <cstddef>

#include "psx_types.h"

void recompui_sha256_compute(const u8* data, size_t size, u8 out[32]);
void recompui_sha1_compute(const u8* data, size_t size, u8 out[20]);
// The 20 digest bytes as 40 lowercase hexadecimal characters and a terminating zero.
void recompui_sha1_hex(const u8 digest[20], char out[41]);
