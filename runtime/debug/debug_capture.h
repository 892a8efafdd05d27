// The capture commands' file writing: a PNG goes to the debug output folder under a temporary
// name and is renamed over the target only once it is whole.
#pragma once

#include <cstdio>

#include "psx_types.h"

// Writes RGB rows as the PNG `name` in the debug output folder; null on success, else
// `refused` when the name is refused or the file cannot be written, `encode_failed` when the
// encoder fails.
const char* debug_capture_write_png(const char* name, const u8* rgb, int width, int height, const char* refused,
                                    const char* encode_failed);
// Whether the debug output folder accepts `name`.
bool debug_capture_name_ok(const char* name);

// Test support: the encoder the captures use (null puts png_write_channels back).
void debug_capture_set_encoder_for_tests(int (*encoder)(std::FILE*, const u8*, int, int));
