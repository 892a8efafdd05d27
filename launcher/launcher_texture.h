// Pictures as OpenGL textures for the launcher (box art, brand and pad pictures, flags). Main
// thread, with the launcher's GL context current. JPEG, PNG and TGA files are read.
#pragma once

#include "psx_types.h"

// A texture name and its size; all zero when nothing loaded.
struct LauncherTexture {
    u32 id;
    int width, height;
};

// Loads a picture; any failure (missing, unreadable, corrupt, over 16,777,216 pixels or larger
// than the driver's biggest texture) leaves the texture empty, silently.
void launcher_texture_load(LauncherTexture* texture, const char* path);
// The same, with every pixel within `tolerance` (per channel) of the top-left pixel's colour made
// transparent; a negative tolerance counts as 0.
void launcher_texture_load_colorkey(LauncherTexture* texture, const char* path, int tolerance);
// As launcher_texture_load, with `max_pixels` (width x height) in place of the usual limit.
void launcher_texture_load_within(LauncherTexture* texture, const char* path, long long max_pixels);
// A picture's size from its header, without decoding it; false when the file is not a picture
// the loader reads.
bool launcher_texture_info(const char* path, int* width, int* height);
// Deletes the GL texture once; the size is kept.
void launcher_texture_free(LauncherTexture* texture);
