// Retail BIOS back ends built from the user's own dump: the known retail images, and the module
// service that builds, caches and loads a back end for one of them.
#pragma once

#include <cstddef>

#include "psx_types.h"
#include "runtime/core/bios_backend.h"

// One known retail image: token (data only), model name, CRC-32 of the whole dump, size.
struct psx_known_bios_image {
    const char* token;
    const char* model;
    u32 crc32;
    u32 size;
};
inline constexpr u32 PSX_KNOWN_BIOS_IMAGE_COUNT = 4;
extern const psx_known_bios_image psx_known_bios_images[PSX_KNOWN_BIOS_IMAGE_COUNT];

// The model name ("SCPH-1001", ...) of a known retail image of that CRC-32 and size, or null.
const char* psx_bios_module_known_id(u32 crc32, u64 size);

// Whether retail back ends can be built for this executable folder (UTF-8): a built-in back end
// exists and the toolchain answers. 0 for a null or empty folder.
int psx_bios_module_supported(const char* exe_dir_utf8);
// Whether the file (at most 8 MiB) is a known retail image whose module is already cached under
// the executable folder.
int psx_bios_module_is_cached(const char* bios_path_utf8, const char* exe_dir_utf8);
// The back end for a known retail image: a registered or cached module, or (with `build`) one
// built now, blocking, with progress through the installed callback. Null on failure with a
// one-line reason in `error` (NUL-terminated, truncated to `error_size`).
psx_bios_backend* psx_bios_module_acquire(const char* bios_path_utf8, const char* exe_dir_utf8, int build,
                                          char* error, size_t error_size);
// Installs the build's progress callback (fraction 0..1 and a text); null for both removes it.
using PsxBiosModuleProgressFn = void (*)(void* context, float fraction, const char* text);
void psx_bios_module_set_progress(PsxBiosModuleProgressFn callback, void* context);
