// PLACEHOLDER texture-pack residency until texture packs run in a session: no pack, so nothing is
// resident (no blob) and every residency file is refused.
#include <cstdio>

#include "runtime/texpack/hd_textures.h"
#include "runtime/texpack/texpack_residency.h"

int gpu_hd_textures_residency_save(u8** blob, size_t* length) {
    if (blob) *blob = nullptr;
    if (length) *length = 0;
    return 0;
}
int gpu_hd_textures_residency_load(const u8*, size_t) { return 0; }

// PLACEHOLDER HD texture session until texture packs run in a session: no pack can be configured,
// reloaded or installed, and none is ever active.
namespace {
void texpack_defaults_message(char* buffer, u32 capacity, const char* text) {
    if (buffer && capacity) std::snprintf(buffer, capacity, "%s", text);
}
}  // namespace

int gpu_hd_textures_configure(const char*, int, int, char* error, u32 capacity) {
    texpack_defaults_message(error, capacity, "HD texture packs are not available in this build");
    return 0;
}
int gpu_hd_textures_reload(char* error, u32 capacity) {
    texpack_defaults_message(error, capacity, "no HD texture pack is configured");
    return 0;
}
void gpu_hd_textures_set_dump_enabled(int) {}
void gpu_hd_textures_get_diag(GpuHdTexturesDiag* out) {
    if (out) *out = GpuHdTexturesDiag{nullptr};
}
void gpu_hd_textures_shutdown() {}
int gpu_hd_textures_validate_install(const char*, const char*, char* detail, u32 detail_size, char* message,
                                     u32 message_size) {
    texpack_defaults_message(detail, detail_size, "");
    texpack_defaults_message(message, message_size, "HD texture packs are not available in this build");
    return 0;
}
