// Retail BIOS back ends built from the user's own dump: the known retail images, and the module
// service that builds, caches and loads a back end for one of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "psx_types.h"
#include "runtime/hle/bios_backend.h"

// One known retail image: token (data only), model name, CRC-32 of the whole dump, size.
struct psx_known_bios_image {
    const char* token;
    const char* model;
    u32 crc32;
    u32 size;
};
inline constexpr u32 PSX_KNOWN_BIOS_IMAGE_COUNT = 4;
extern const psx_known_bios_image psx_known_bios_images[PSX_KNOWN_BIOS_IMAGE_COUNT];
// The rows the module service identifies images by; null puts the shipped table back (tests
// bring their own rows).
void psx_bios_module_set_known_images(const psx_known_bios_image* rows, u32 count);

// The model name ("SCPH-1001", ...) of a known retail image of that CRC-32 and size, or null.
const char* psx_bios_module_known_id(u32 crc32, u64 size);
// The known-image row of an image (its CRC-32 and size), or null.
const psx_known_bios_image* psx_bios_module_known_row(u32 crc32, u64 size);

// What the module service needs of the native code pipeline; the session installs it. Null
// entries (or a null table) answer "linux-x64", 0, no callbacks, no toolchain.
struct PsxBiosModulePipeline {
    const char* (*arch_abi)();
    u32 (*codegen_hash)();
    const void* (*callbacks)();
    int (*toolchain_available)();
};
void psx_bios_module_set_pipeline(const PsxBiosModulePipeline* pipeline);
// The pipeline set, or null.
const PsxBiosModulePipeline* psx_bios_module_pipeline();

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
// The four entries above as one table: a test installs a stand-in that the entries answer with
// (no defining them again, which a link may reject); null restores the loader's own.
struct PsxBiosModuleService {
    int (*supported)(const char* exe_dir_utf8);
    int (*is_cached)(const char* bios_path_utf8, const char* exe_dir_utf8);
    psx_bios_backend* (*acquire)(const char* bios_path_utf8, const char* exe_dir_utf8, int build, char* error,
                                 size_t error_size);
    void (*set_progress)(PsxBiosModuleProgressFn callback, void* context);
};
void psx_bios_module_set_service_for_tests(const PsxBiosModuleService* service);
const char* psx_bios_module_last_message();
// 1 when the formatted cache path fits the buffer.
int psx_bios_module_cache_path(const char* root, const char* stem, u32 crc, char* buffer, size_t size);
// Loads a module file, checks it and registers its back end; null with a reason.
psx_bios_backend* psx_bios_module_load(const char* path, char* error, size_t error_size);
// One line of the builder's output, as the progress reporter shows it.
void psx_bios_module_progress_line(const char* line);

// The table of host services a module receives; a binary interface with separately built code.
struct psx_bios_host_services {
    u32 size;  // 192
    u32 reserved;
    void (*arith_overflow)(CPUState*);
    void (*break_trap)(CPUState*, u32, u32);
    void (*unaligned_access)(CPUState*, u32, u32);
    void (*rfe_escape_check)(CPUState*);
    int (*dirty_ram_dispatch)(CPUState*, u32, u32);
    bool (*dirty_ram_is_dirty)(u32);
    bool (*dirty_ram_text_native_ok)(u32);
    bool (*kernel_bless_dispatchable)(u32);
    int (*game_address_in_text)(u32);
    bool (*fntrace_is_game_started)();
    void (*fntrace_record)(CPUState*, u32);
    void (*debug_server_trace_dispatch)(u32);
    void (*debug_server_log_probe)();
    void (*segment_miss_record_kind)(u32, u32, u32, u32, u32, u32);
    int (**bios_hle_hook)(CPUState*, u32);
    u32* dispatch_depth;
    u64* dispatch_static_hits;
    u32* debug_current_func_addr;
    u64* bail_flattened;
    u32* ram_mask;
    u64* frame_count;
    u32* mod_guest_functions;
    int (*mod_dispatch_guest_function)(CPUState*, u32);
};
static_assert(sizeof(psx_bios_host_services) == 192);
static_assert(offsetof(psx_bios_host_services, arith_overflow) == 0x08);
static_assert(offsetof(psx_bios_host_services, debug_server_log_probe) == 0x68);
static_assert(offsetof(psx_bios_host_services, bios_hle_hook) == 0x78);
static_assert(offsetof(psx_bios_host_services, frame_count) == 0xA8);
static_assert(offsetof(psx_bios_host_services, mod_dispatch_guest_function) == 0xB8);
void psx_bios_module_fill_callbacks(psx_bios_host_services* table);

// The module's exports.
inline constexpr u32 PSX_BIOS_MODULE_ABI = 0x20002u;
using PsxBiosModuleAbiFn = u32 (*)();
using PsxBiosModuleHashFn = u32 (*)();
using PsxBiosModuleInitFn = int (*)(const void* callbacks, const psx_bios_host_services* services);
using PsxBiosModuleBackendFn = psx_bios_backend* (*)();
