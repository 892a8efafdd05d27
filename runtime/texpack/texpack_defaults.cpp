// PLACEHOLDER texture-pack residency until texture packs run in a session: no pack, so nothing is
// resident (no blob) and every residency file is refused.
#include "runtime/texpack/texpack_residency.h"

int gpu_hd_textures_residency_save(u8** blob, size_t* length) {
    if (blob) *blob = nullptr;
    if (length) *length = 0;
    return 0;
}
int gpu_hd_textures_residency_load(const u8*, size_t) { return 0; }
