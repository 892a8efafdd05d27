// PLACEHOLDER until the compile side of the native code pipeline is built: no compiler is found,
// so overlays stay with the interpreter.
#include <cstdio>
#include <cstring>

#include "runtime/native/overlay_pipeline.h"

int autocompile_check_toolchain_hash(const char*, u32) { return 1; }
int autocompile_toolchain_available() { return 0; }
int overlay_backend_resolve(const char* backend, int gcc_ok) {
    const char* w = backend ? backend : "";
    if (std::strcmp(w, "gcc") == 0) return 1;
    if (std::strcmp(w, "tcc") == 0 || std::strcmp(w, "auto-no-gcc") == 0) return 3;
    return gcc_ok ? 1 : 3;
}
const char* overlay_backend_name(int tier) { return tier == 3 ? "tcc" : "gcc"; }
void autocompile_set_cache_paths(const char*, const char*) {}
void autocompile_configure(const std::vector<std::string>&, const char*) {}
void code_provider_init(const char*, int) {}

const OverlayPipelineOps& overlay_pipeline_ops() {
    static const OverlayPipelineOps ops = {
        overlay_capture_set_path,         overlay_capture_set_enabled,     overlay_capture_configure_history,
        overlay_loader_init,              overlay_loader_native_block_add_op, overlay_autocapture_set_enabled,
        overlay_loader_codegen_hash,      autocompile_check_toolchain_hash, autocompile_toolchain_available,
        overlay_backend_resolve,          overlay_backend_name,            autocompile_set_cache_paths,
        autocompile_configure,            code_provider_init,
    };
    return ops;
}

void psx_game_codegen_forward_if_built(int, char**) {}
