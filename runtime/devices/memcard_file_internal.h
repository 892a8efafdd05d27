// Card file publishing, shared with the tests.
#pragma once

#include "psx_types.h"

// Writes image + extension to a fresh exclusive temporary file beside the card, commits it to
// disk and renames it over the card. 0 on success; -1 (the old file untouched) on failure.
int publish_card(const char* path, const u8* image, const u8* ext, u32 ext_len);

// Test seam: called after the data is written (stage 1) and after it is committed and closed,
// just before the rename (stage 2). Null in normal runs.
extern void (*g_memcard_publish_stage_hook)(int stage);
