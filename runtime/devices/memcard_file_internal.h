// Card file publishing, shared with the tests.
#pragma once

#include "psx_types.h"

// Writes image + extension to a fresh exclusive temporary file beside the card, commits it to
// disk and renames it over the card, keeping the card's mode (the platform's atomic write). 0 on success; -1 (the old file untouched) on failure.
int publish_card(const char* path, const u8* image, const u8* ext, u32 ext_len);
