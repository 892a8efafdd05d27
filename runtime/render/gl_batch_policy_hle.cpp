// The batching policy in use: without the mask check, opaque draws and every mode but
// subtraction share the dual-source class and one pass.
#include "runtime/render/gpu_gl_internal.h"

GlBatchClass gl_batch_policy_hle(int semi, int check, int bank_batchable) {
    if (!check && semi != 2) return {4, 0};
    return gl_batch_policy_lle(semi, check, bank_batchable);
}
