// The HD texture session as the plugin host and the mod runtime drive it.
#pragma once

#include "psx_types.h"

struct GpuHdTexturesDiag {
    const char* pack;  // the active pack; null or empty when none is active
};

// 0 with a message in `error` on failure.
int gpu_hd_textures_configure(const char* pack_path, int replacements, int dump, char* error, u32 capacity);
int gpu_hd_textures_reload(char* error, u32 capacity);
void gpu_hd_textures_set_dump_enabled(int enabled);
void gpu_hd_textures_get_diag(GpuHdTexturesDiag* out);
// Drops the session: at every plugin activation.
void gpu_hd_textures_shutdown();
// Non-zero when the folder holds a usable pack for the game id; the message is written either way.
int gpu_hd_textures_validate_install(const char* folder, const char* game_id, char* detail, u32 detail_size,
                                     char* message, u32 message_size);
