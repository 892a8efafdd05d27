// What start-up configures in the native code pipeline: where overlay captures are stored, the
// loader's cache and blocklist, the compile tier and the compile command. The session reaches
// these through one table so that its start-up worker can be run against a recording table.
#pragma once

#include <string>
#include <vector>

#include "psx_types.h"
#include "runtime/native/native_dispatch.h"   // the native block list
#include "runtime/native/overlay_capture.h"  // capture and autocapture switches

// 0 when the path is refused (too long for the store).
int overlay_capture_set_path(const char* path);
// `persist_dir` may be null (no immutable history folder).
void overlay_capture_configure_history(int enabled, const char* persist_dir, const char* game_id);
void overlay_loader_init(const char* cache_dir, const char* game_id, u32 config_hash);
// overlay_loader_native_block_add (native_dispatch.h) for the worker table.
void overlay_loader_native_block_add_op(u32 address);
// The code-generation hash this runtime was built with, and the platform tag of its shard cache.
u32 overlay_loader_codegen_hash();
const char* overlay_loader_arch_abi();
// The callback table shard modules and native BIOS modules receive.
struct OverlayShardCallbacks;
const OverlayShardCallbacks* overlay_loader_callbacks();
// Non-zero when the toolchain headers in `include_dir` were made for `hash`.
int autocompile_check_toolchain_hash(const char* include_dir, u32 hash);
// Non-zero when a compiler is on the search path.
int autocompile_toolchain_available();
// The compile tier: 1 gcc, 3 tcc. `backend` may be null.
int overlay_backend_resolve(const char* backend, int gcc_ok);
const char* overlay_backend_name(int tier);
int overlay_backend_active();  // the tier the last resolution chose
void autocompile_set_cache_paths(const char* cache_dir, const char* store);
// The compile command as an argument vector (never run through a shell) and its working folder.
void autocompile_configure(const std::vector<std::string>& command, const char* cwd);
void code_provider_init(const char* backend, int gcc_ok);

struct OverlayPipelineOps {
    int (*capture_set_path)(const char* path);
    void (*capture_set_enabled)(int on);
    void (*capture_configure_history)(int enabled, const char* persist_dir, const char* game_id);
    void (*loader_init)(const char* cache_dir, const char* game_id, u32 config_hash);
    void (*loader_native_block_add)(u32 address);
    void (*autocapture_set_enabled)(int on);
    u32 (*loader_codegen_hash)();
    int (*check_toolchain_hash)(const char* include_dir, u32 hash);
    int (*toolchain_available)();
    int (*backend_resolve)(const char* backend, int gcc_ok);
    const char* (*backend_name)(int tier);
    void (*set_cache_paths)(const char* cache_dir, const char* store);
    void (*configure)(const std::vector<std::string>& command, const char* cwd);
    void (*code_provider_init)(const char* backend, int gcc_ok);
};
// The pipeline's own operations.
const OverlayPipelineOps& overlay_pipeline_ops();
