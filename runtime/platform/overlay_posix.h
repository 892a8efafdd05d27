// What the shard loader needs of the platform: listing the cache folders, and opening a shard
// module, looking up its exports, walking its exported names and releasing it.
#pragma once

#include <string>
#include <vector>

#include "runtime/platform/module.h"

// File names in the folder that look like shard modules ("*_*.so"), in byte order; nothing when
// the folder cannot be listed.
std::vector<std::string> psx_overlay_posix_scan_cache_dir(const char* folder);
// Names of the sub-folders "cg*" of a tier folder other than `own_tag` that hold at least one
// "*_*.so" file, in byte order.
std::vector<std::string> psx_overlay_posix_find_other_cache_tag(const char* tier_folder, const char* own_tag);

PsxModule* psx_overlay_posix_library_open(const char* path, std::string* error);
void* psx_overlay_posix_library_symbol(PsxModule* module, const char* name);
struct PsxModuleExport {
    std::string name;
    void* address;
};
// The module's exported names in byte order with their addresses in the loaded image; false
// when its file has no export table.
bool psx_overlay_posix_library_entry(PsxModule* module, std::vector<PsxModuleExport>* out);
void psx_overlay_posix_library_close(PsxModule* module);
