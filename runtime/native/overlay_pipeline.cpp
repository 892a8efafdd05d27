/*
 * Hands start-up a single constant table through which it configures capture, loader and compile
 * tier.
 */
#include "runtime/native/overlay_pipeline.h"

const OverlayPipelineOps& overlay_pipeline_ops() {
    // Filled by position, so this order must follow the fields of OverlayPipelineOps; two entries
    // with the same signature could be swapped and still compile.
    static const OverlayPipelineOps ops = {
        overlay_capture_set_path,         overlay_capture_set_enabled,     overlay_capture_configure_history,
        overlay_loader_init,              overlay_loader_native_block_add_op, overlay_autocapture_set_enabled,
        overlay_loader_codegen_hash,      autocompile_check_toolchain_hash, autocompile_toolchain_available,
        overlay_backend_resolve,          overlay_backend_name,            autocompile_set_cache_paths,
        autocompile_configure,            code_provider_init,
    };
    return ops;
}
