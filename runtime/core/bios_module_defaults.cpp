// PLACEHOLDER retail BIOS module service: this build has no module toolchain, so retail images
// are never buildable and only the built-in back end runs. The definitions are weak, so the
// module service replaces them without an edit here; delete this file once it exists.
#include <cstdio>

#include "runtime/core/bios_module.h"

__attribute__((weak)) int psx_bios_module_supported(const char*) { return 0; }

__attribute__((weak)) int psx_bios_module_is_cached(const char*, const char*) { return 0; }

__attribute__((weak)) psx_bios_backend* psx_bios_module_acquire(const char*, const char*, int, char* error,
                                                                size_t error_size) {
    if (error && error_size > 0) std::snprintf(error, error_size, "%s", "no overlay toolchain beside the executable (or no compiler)");
    return nullptr;
}

__attribute__((weak)) void psx_bios_module_set_progress(PsxBiosModuleProgressFn, void*) {}
